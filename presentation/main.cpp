/*
 * main.cpp: the veltrom program. Starts and stops the framework with the command line.
 */
#include "base/sys.h"

int main(int argc, char **argv) {
    SYS_BaseInit(nullptr, argc, argv, nullptr);
    SYS_BaseDone();
    return 0;
}
