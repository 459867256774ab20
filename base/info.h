/*
 * info.h: the system description (OS type, distribution, kernel version, memory) written to the log at
 * start-up and kept for SYS_GetString, plus the processor record and the code-set converters.
 * Depends on: log, cfg, mem, cpu, iconv.
 */
#ifndef VELTROM_BASE_INFO_H
#define VELTROM_BASE_INFO_H

#include "base/types.h"
#include "base/cpu.h"
#include "base/iconv.h"

// Kinds of SYS_GetString.
enum {
    SYS_INFO_OS_TYPE = 0,      // "Linux"
    SYS_INFO_DISTRIB = 1,      // PRETTY_NAME of /etc/os-release, or "unknown"
    SYS_INFO_KERNEL = 2,       // kernel release
    SYS_INFO_CPU_NAME = 3,     // the processor's friendly name
    SYS_INFO_CPU_MHZ = 4,      // the clock rate as "%.2f MHz"
    SYS_INFO_CPU_RECORD = 5,   // the SYS_CPU_t record itself
};

// Builds the system strings, logs the system description and detects the processor. Returns 0.
int32 SYS_DetectSystem(void);
// A string of the kinds above (the record for SYS_INFO_CPU_RECORD); other kinds: code 10, null.
// The strings stay owned by this module.
void *SYS_GetString(int32 kind);
// Releases the system strings.
void SYS_InfoDone(void);

#endif
