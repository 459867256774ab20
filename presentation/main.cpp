/*
 * main.cpp: the veltrom program: the presentation's main program (unit initialisation, the start list, the
 * window, loading, the frame loop or an offline capture, the normal end).
 * Depends on: presentation (pres_Main).
 */
#include "presentation/pres.h"

int main(int argc, char **argv) { return pres_Main(argc, argv); }
