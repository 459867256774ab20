/*
 * pres_entry.cpp: a stand-alone entry to the presentation (veltrom-pres), the same program as veltrom.
 * Depends on: presentation (pres_Main).
 */
#include "presentation/pres.h"

int main(int argc, char **argv) { return pres_Main(argc, argv); }
