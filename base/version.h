/*
 * version.h: the release this build belongs to, for --version and the log.
 * Depends on: the version header the build writes (the release number from CMake and, in a clone, the git
 * description).
 */
#ifndef VELTROM_BASE_VERSION_H
#define VELTROM_BASE_VERSION_H

// "1.0.0", or "1.0.0 (DESCRIPTION)" when built from a git clone.
const char *SYS_Version(void);

// The --version answer on standard output: "veltrom VERSION" for the program itself, "NAME (veltrom) VERSION"
// for one of its tools.
void SYS_PrintVersion(const char *program);

// For a tool's main: when "--version" stands among the arguments (before a "--" that ends the options), prints
// the answer and returns true; the tool then ends with exit code 0.
bool SYS_VersionAsked(int argc, char **argv, const char *program);

#endif
