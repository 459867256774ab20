# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("base")
subdirs("wm")
subdirs("tl")
subdirs("tm")
subdirs("qss")
subdirs("fr")
subdirs("runtime")
subdirs("presentation")
subdirs("tools")
subdirs("tests")
subdirs("assets")
