# CMake generated Testfile for 
# Source directory: /work/main/tools
# Build directory: /work/main/build/tools
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("effects")
subdirs("frrender")
subdirs("particles")
subdirs("qlpack")
subdirs("qssplay")
subdirs("qtxwrite")
subdirs("synth")
subdirs("txinfo")
