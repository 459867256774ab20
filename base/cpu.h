/*
 * cpu.h: the processor record: family, model, stepping, instruction-set extensions, measured clock rate
 * and a friendly name, detected once per process from CPUID and the time-stamp counter.
 * Depends on: log (error word, lines), cfg (the "disable-*" options), time (clock, sleep).
 */
#ifndef VELTROM_BASE_CPU_H
#define VELTROM_BASE_CPU_H

#include "base/cfg.h"
#include "base/types.h"

#define SYS_CPU_NAME_SIZE 256

typedef struct SYS_CPU_s {
    int32 family;     // base family; for base family 15 the displayed family, 15 + extended family
    int32 model;      // base model (leaf 1 EAX bits 4-7)
    int32 stepping;   // leaf 1 EAX bits 0-3
    int32 mmx;        // 0/1 each
    int32 mmxext;
    int32 _3dnow;
    int32 _3dnowext;
    int32 sse;
    int32 sse2;
    int32 sse3;
    int32 tsc;        // time-stamp counter present
    float mhz;        // measured clock rate, 0 without a time-stamp counter
    char name[SYS_CPU_NAME_SIZE];  // friendly name, terminated
} SYS_CPU_t, *SYS_PCPU_t;

// The "disable-*" options, read when the processor is detected.
extern const SYS_Option_t SYS_CpuOptions[];

// Detects the processor on the first call; later calls return the same record. Null with code 100 when
// the processor has no CPUID instruction (every processor that is not x86).
SYS_PCPU_t SYS_GetCPU(void);

// The short vendor name of a 12-character CPUID vendor string ("AuthenticAMD" -> "AMD"), or null.
const char *_SYS_CpuVendorName(const char *vendor);
// The model name of (vendor string, base family, base model), or "" when the table holds none.
const char *_SYS_CpuModelName(const char *vendor, int32 family, int32 model);

#endif
