/*
 * main.cpp: the veltrom program. Runs the runtime's unit initialisation (framework start, subsystem
 * registration) and the start list, then ends the framework.
 * Depends on: runtime (registry and units).
 */
#include "base/sys.h"
#include "runtime/app.h"

int main(int argc, char **argv) {
    appInitUnits(argc, argv);
    appInitAll();
    SYS_BaseDone();
    return 0;
}
