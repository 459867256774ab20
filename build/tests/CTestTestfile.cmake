# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("base")
subdirs("dl")
subdirs("files")
subdirs("fr")
subdirs("info")
subdirs("net")
subdirs("presentation")
subdirs("qss")
subdirs("runtime")
subdirs("soundtrack")
subdirs("tl")
subdirs("tm")
subdirs("wm")
