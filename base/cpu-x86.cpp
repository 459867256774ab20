/*
 * cpu-x86.cpp: processor detection: CPUID family, model, stepping and extension flags, the clock rate
 * measured against the time-stamp counter, a friendly name from the vendor and model tables, and the
 * "disable-*" options that switch extensions off. Detected once per process.
 * Depends on: log (lines, error word), cfg (options), time (clock, sleep); <cpuid.h> and __rdtsc on x86.
 */
#include "base/cpu.h"

#include <cstdio>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define SYS_CPU_X86 1
#else
#define SYS_CPU_X86 0
#endif

#include "base/sys.h"

/* ---- types ---- */

enum {
    VENDOR_INTEL,
    VENDOR_UMC,
    VENDOR_AMD,
    VENDOR_CYRIX,
    VENDOR_NEXGEN,
    VENDOR_CENTAUR,
    VENDOR_RISE,
    VENDOR_TRANSMETA,
    VENDOR_COUNT,
};

typedef struct {
    const char *id;         // the 12-character CPUID vendor string
    const char *shortName;  // the short name used in the friendly name
} CpuVendor_t;

typedef struct {
    int32 vendor;  // VENDOR_*
    int32 family;  // base family (0-15)
    int32 model;   // base model (0-15)
    const char *name;
} CpuModel_t;

/* ---- tables ---- */

// CPUID vendor string -> short vendor name (indexed by VENDOR_*).
static const CpuVendor_t cpuVendors[VENDOR_COUNT] = {
    {"GenuineIntel", "Intel"},            // Intel
    {"UMC UMC UMC ", "UMC"},              // United Microelectronics
    {"AuthenticAMD", "AMD"},              // AMD
    {"CyrixInstead", "Cyrix/VIA"},        // Cyrix, later VIA
    {"NexGenDriven", "NexGen"},           // NexGen
    {"CentaurHauls", "IDT/Centaur/VIA"},  // IDT WinChip, VIA C3 and later
    {"RiseRiseRise", "Rise"},             // Rise Technology
    {"GenuineTMx86", "Transmeta"},        // Transmeta
};

// (vendor, base family, base model) -> the maker's model name. Cells not listed hold no name.
static const CpuModel_t cpuModels[] = {
    {VENDOR_INTEL, 4, 0, "i486DX-25/33"},              // Intel 486 DX
    {VENDOR_INTEL, 4, 1, "i486DX-50"},                 // Intel 486 DX 50 MHz
    {VENDOR_INTEL, 4, 2, "i486SX"},                    // Intel 486 SX
    {VENDOR_INTEL, 4, 3, "i486DX2"},                   // Intel 486 DX2
    {VENDOR_INTEL, 4, 4, "i486SL"},                    // Intel 486 SL
    {VENDOR_INTEL, 4, 5, "i486SX2"},                   // Intel 486 SX2
    {VENDOR_INTEL, 4, 7, "i486DX2-WB"},                // Intel 486 DX2 write-back
    {VENDOR_INTEL, 4, 8, "i486DX4"},                   // Intel 486 DX4
    {VENDOR_INTEL, 4, 9, "i486DX4-WB"},                // Intel 486 DX4 write-back
    {VENDOR_INTEL, 5, 0, "Pentium P5 A-step"},         // Intel Pentium early stepping
    {VENDOR_INTEL, 5, 1, "Pentium P5"},                // Intel Pentium 60/66
    {VENDOR_INTEL, 5, 2, "Pentium P54C"},              // Intel Pentium 75-200
    {VENDOR_INTEL, 5, 3, "Pentium OverDrive P24T"},    // Intel Pentium OverDrive for 486
    {VENDOR_INTEL, 5, 4, "Pentium MMX P55C"},          // Intel Pentium MMX
    {VENDOR_INTEL, 5, 7, "Pentium Mobile P54C"},       // Intel mobile Pentium
    {VENDOR_INTEL, 5, 8, "Pentium MMX Mobile P55C"},   // Intel mobile Pentium MMX
    {VENDOR_INTEL, 6, 0, "Pentium Pro A-step"},        // Intel Pentium Pro early stepping
    {VENDOR_INTEL, 6, 1, "Pentium Pro"},               // Intel Pentium Pro
    {VENDOR_INTEL, 6, 3, "Pentium II Klamath"},        // Intel Pentium II 0.35 um
    {VENDOR_INTEL, 6, 5, "Pentium II Deschutes"},      // Intel Pentium II 0.25 um
    {VENDOR_INTEL, 6, 6, "Celeron Mendocino"},         // Intel Celeron with on-die cache
    {VENDOR_INTEL, 6, 7, "Pentium III Katmai"},        // Intel Pentium III 0.25 um
    {VENDOR_INTEL, 6, 8, "Pentium III Coppermine"},    // Intel Pentium III 0.18 um
    {VENDOR_INTEL, 6, 9, "Pentium M Banias"},          // Intel Pentium M 0.13 um
    {VENDOR_INTEL, 6, 10, "Pentium III Xeon Cascades"},  // Intel Pentium III Xeon
    {VENDOR_INTEL, 6, 11, "Pentium III Tualatin"},     // Intel Pentium III 0.13 um
    {VENDOR_INTEL, 6, 13, "Pentium M Dothan"},         // Intel Pentium M 90 nm
    {VENDOR_INTEL, 6, 14, "Core Yonah"},               // Intel Core Solo/Duo
    {VENDOR_INTEL, 6, 15, "Core 2 Merom"},             // Intel Core 2 65 nm
    {VENDOR_INTEL, 7, 0, "Itanium Merced"},            // Intel Itanium running x86 code
    {VENDOR_INTEL, 15, 0, "Pentium 4 Willamette"},     // Intel Pentium 4 0.18 um
    {VENDOR_INTEL, 15, 1, "Pentium 4 Willamette"},     // Intel Pentium 4 0.18 um, later stepping
    {VENDOR_INTEL, 15, 2, "Pentium 4 Northwood"},      // Intel Pentium 4 0.13 um
    {VENDOR_INTEL, 15, 3, "Pentium 4 Prescott"},       // Intel Pentium 4 90 nm
    {VENDOR_INTEL, 15, 4, "Pentium 4 Prescott"},       // Intel Pentium 4 90 nm, 64-bit
    {VENDOR_INTEL, 15, 6, "Pentium 4 Cedar Mill"},     // Intel Pentium 4 65 nm
    {VENDOR_UMC, 4, 1, "U5D"},                         // UMC 486 DX
    {VENDOR_UMC, 4, 2, "U5S"},                         // UMC 486 SX
    {VENDOR_UMC, 4, 3, "U486DX2"},                     // UMC 486 DX2
    {VENDOR_UMC, 4, 5, "U486SX2"},                     // UMC 486 SX2
    {VENDOR_AMD, 4, 3, "Am486DX2-WT"},                 // AMD 486 DX2 write-through
    {VENDOR_AMD, 4, 7, "Am486DX2-WB"},                 // AMD 486 DX2 write-back
    {VENDOR_AMD, 4, 8, "Am486DX4-WT"},                 // AMD 486 DX4 write-through
    {VENDOR_AMD, 4, 9, "Am486DX4-WB"},                 // AMD 486 DX4 write-back
    {VENDOR_AMD, 4, 14, "Am5x86-WT"},                  // AMD 5x86 write-through
    {VENDOR_AMD, 4, 15, "Am5x86-WB"},                  // AMD 5x86 write-back
    {VENDOR_AMD, 5, 0, "K5 SSA5"},                     // AMD K5 first core
    {VENDOR_AMD, 5, 1, "K5 5k86 PR120/133"},           // AMD K5 5k86
    {VENDOR_AMD, 5, 2, "K5 5k86 PR166"},               // AMD K5 5k86
    {VENDOR_AMD, 5, 3, "K5 5k86 PR200"},               // AMD K5 5k86
    {VENDOR_AMD, 5, 6, "K6"},                          // AMD K6 0.30 um
    {VENDOR_AMD, 5, 7, "K6 Little Foot"},              // AMD K6 0.25 um
    {VENDOR_AMD, 5, 8, "K6-2"},                        // AMD K6-2 with 3DNow!
    {VENDOR_AMD, 5, 9, "K6-III"},                      // AMD K6-III with on-die L2
    {VENDOR_AMD, 5, 10, "Geode LX"},                   // AMD Geode LX
    {VENDOR_AMD, 5, 13, "K6-2+/K6-III+"},              // AMD K6 0.18 um
    {VENDOR_AMD, 6, 1, "Athlon Pluto/Argon"},          // AMD Athlon slot A 0.25 um
    {VENDOR_AMD, 6, 2, "Athlon Pluto/Orion"},          // AMD Athlon slot A 0.18 um
    {VENDOR_AMD, 6, 3, "Duron Spitfire"},              // AMD Duron
    {VENDOR_AMD, 6, 4, "Athlon Thunderbird"},          // AMD Athlon with on-die L2
    {VENDOR_AMD, 6, 6, "Athlon Palomino"},             // AMD Athlon XP/MP
    {VENDOR_AMD, 6, 7, "Duron Morgan"},                // AMD Duron with SSE
    {VENDOR_AMD, 6, 8, "Athlon Thoroughbred"},         // AMD Athlon XP 0.13 um
    {VENDOR_AMD, 6, 10, "Athlon Barton"},              // AMD Athlon XP 512 KB L2
    {VENDOR_AMD, 15, 4, "Athlon 64 ClawHammer"},       // AMD Athlon 64 socket 754
    {VENDOR_AMD, 15, 5, "Opteron SledgeHammer"},       // AMD Opteron / Athlon 64 FX
    {VENDOR_AMD, 15, 7, "Athlon 64 San Diego"},        // AMD Athlon 64 socket 939
    {VENDOR_AMD, 15, 8, "Athlon 64 Mobile"},           // AMD mobile Athlon 64
    {VENDOR_AMD, 15, 11, "Athlon 64 Newcastle"},       // AMD Athlon 64 512 KB L2
    {VENDOR_AMD, 15, 12, "Sempron Paris"},             // AMD Sempron socket 754
    {VENDOR_AMD, 15, 15, "Athlon 64 Winchester"},      // AMD Athlon 64 90 nm
    {VENDOR_CYRIX, 4, 4, "MediaGX"},                   // Cyrix MediaGX
    {VENDOR_CYRIX, 4, 9, "5x86"},                      // Cyrix 5x86
    {VENDOR_CYRIX, 5, 2, "6x86 M1"},                   // Cyrix 6x86
    {VENDOR_CYRIX, 5, 4, "MediaGX MMX"},               // Cyrix MediaGX MMX (GXm)
    {VENDOR_CYRIX, 6, 0, "6x86MX M2"},                 // Cyrix 6x86MX / MII
    {VENDOR_CYRIX, 6, 5, "VIA Cyrix M2"},              // VIA-made Cyrix MII
    {VENDOR_CYRIX, 6, 6, "VIA Cyrix III Samuel"},      // VIA Cyrix III
    {VENDOR_CYRIX, 6, 7, "VIA C3 Samuel 2"},           // VIA C3 0.15 um
    {VENDOR_CYRIX, 6, 8, "VIA C3 Ezra-T"},             // VIA C3 0.13 um
    {VENDOR_CYRIX, 6, 9, "VIA C3 Nehemiah"},           // VIA C3 with SSE
    {VENDOR_NEXGEN, 5, 0, "Nx586"},                    // NexGen Nx586
    {VENDOR_CENTAUR, 5, 4, "WinChip C6"},              // IDT WinChip C6
    {VENDOR_CENTAUR, 5, 8, "WinChip 2"},               // IDT WinChip 2 with 3DNow!
    {VENDOR_CENTAUR, 5, 9, "WinChip 3"},               // IDT WinChip 3
    {VENDOR_CENTAUR, 6, 6, "C3 Samuel"},               // VIA C3 first core
    {VENDOR_CENTAUR, 6, 7, "C3 Samuel 2/Ezra"},        // VIA C3 0.15/0.13 um
    {VENDOR_CENTAUR, 6, 8, "C3 Ezra-T"},               // VIA C3 for Tualatin boards
    {VENDOR_CENTAUR, 6, 9, "C3 Nehemiah"},             // VIA C3 with SSE
    {VENDOR_CENTAUR, 6, 10, "C7 Esther"},              // VIA C7
    {VENDOR_CENTAUR, 6, 13, "C7-M"},                   // VIA C7 mobile
    {VENDOR_CENTAUR, 6, 15, "Nano Isaiah"},            // VIA Nano
    {VENDOR_RISE, 5, 0, "mP6 iDragon"},                // Rise mP6 0.25 um
    {VENDOR_RISE, 5, 2, "mP6 iDragon"},                // Rise mP6 0.18 um
    {VENDOR_RISE, 5, 8, "mP6 iDragon II"},             // Rise mP6 II 0.25 um
    {VENDOR_RISE, 5, 9, "mP6 iDragon II"},             // Rise mP6 II 0.18 um
    {VENDOR_TRANSMETA, 5, 4, "Crusoe TM3x00/TM5x00"},  // Transmeta Crusoe
    {VENDOR_TRANSMETA, 15, 2, "Efficeon TM8x00"},      // Transmeta Efficeon 130 nm
    {VENDOR_TRANSMETA, 15, 3, "Efficeon TM8x00"},      // Transmeta Efficeon 90 nm
};

/* ---- state ---- */

static struct CpuState {
    SYS_CPU_t disabled;     // the features the command line switches off: 1 means "treat the processor as without it"
    SYS_CPU_t record;       // what the detection found
    bool detected = false;
} cpuState;

const SYS_Option_t SYS_CpuOptions[] = {
    {"disable-mmx", SYS_CFG_PRESENCE, 0, &cpuState.disabled.mmx, nullptr, nullptr, "treat the processor as without MMX"},
    {"disable-mmxext", SYS_CFG_PRESENCE, 0, &cpuState.disabled.mmxext, nullptr, nullptr, "treat the processor as without AMD's MMX extensions"},
    {"disable-sse", SYS_CFG_PRESENCE, 0, &cpuState.disabled.sse, nullptr, nullptr, "treat the processor as without SSE"},
    {"disable-sse2", SYS_CFG_PRESENCE, 0, &cpuState.disabled.sse2, nullptr, nullptr, "treat the processor as without SSE2"},
    {"disable-sse3", SYS_CFG_PRESENCE, 0, &cpuState.disabled.sse3, nullptr, nullptr, "treat the processor as without SSE3"},
    {"disable-3dnow", SYS_CFG_PRESENCE, 0, &cpuState.disabled._3dnow, nullptr, nullptr, "treat the processor as without 3DNow!"},
    {"disable-3dnowext", SYS_CFG_PRESENCE, 0, &cpuState.disabled._3dnowext, nullptr, nullptr,
     "treat the processor as without the 3DNow! extensions"},
    SYS_CFG_END,
};

// The flags those options may clear.
static int32 SYS_CPU_t::*const cpuSwitchable[] = {
    &SYS_CPU_t::mmx, &SYS_CPU_t::mmxext, &SYS_CPU_t::sse, &SYS_CPU_t::sse2,
    &SYS_CPU_t::sse3, &SYS_CPU_t::_3dnow, &SYS_CPU_t::_3dnowext,
};

// Flag -> its mark in the flag line, in the order the line lists them.
static const struct {
    int32 SYS_CPU_t::*flag;
    const char *mark;
} cpuFlagMarks[] = {
    {&SYS_CPU_t::mmx, "[mmx] "},             // MMX
    {&SYS_CPU_t::mmxext, "[mmx2] "},         // AMD MMX extensions
    {&SYS_CPU_t::sse, "[sse] "},             // SSE
    {&SYS_CPU_t::sse2, "[sse2] "},           // SSE2
    {&SYS_CPU_t::sse3, "[sse3] "},           // SSE3
    {&SYS_CPU_t::_3dnow, "[3dnow] "},        // 3DNow!
    {&SYS_CPU_t::_3dnowext, "[3dnowext]"},   // 3DNow! extensions
};

/* ---- internal functions ---- */

static int32 _CpuVendorIndex(const char *vendor) {
    if (vendor == nullptr) return -1;
    for (int32 i = 0; i < VENDOR_COUNT; i++)
        if (strcmp(cpuVendors[i].id, vendor) == 0) return i;
    return -1;
}

static const char *_CpuModelCell(int32 vendor, int32 family, int32 model) {
    for (const CpuModel_t &row : cpuModels)
        if (row.vendor == vendor && row.family == family && row.model == model) return row.name;
    return "";
}

#if SYS_CPU_X86

// CPUID exists when bit 21 of the flags register (ID) can be toggled; every x86-64 processor has it.
static bool _CpuHasCpuid(void) {
#if defined(__x86_64__)
    return true;
#else
    uint32 changed, original;
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %0\n\t"
        "pushl %0\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "popfl\n\t"
        : "=&r"(changed), "=&r"(original)
        :
        : "cc");
    return ((changed ^ original) & 0x200000) != 0;
#endif
}

// Leaf 1 EAX split into its fields.
typedef struct {
    int32 stepping, model, family, type, extModel, extFamily;
} CpuSignature_t;

static CpuSignature_t _CpuSignature(uint32 eax) {
    CpuSignature_t s;
    s.stepping = eax & 0xF;
    s.model = (eax >> 4) & 0xF;
    s.family = (eax >> 8) & 0xF;
    s.type = (eax >> 12) & 0x3;
    s.extModel = (eax >> 16) & 0xF;
    s.extFamily = (eax >> 20) & 0xFF;
    return s;
}

// Clock rate in MHz: time-stamp ticks against the millisecond clock over five 50 ms sleeps.
static float _CpuMeasureMhz(void) {
    double sum = 0.0;
    int32 samples = 0;
    for (int32 i = 0; i < 5; i++) {
        uint64 ticks0 = __rdtsc();
        uint32 ms0 = SYS_Clock();
        SYS_Sleep(50);
        uint64 ticks1 = __rdtsc();
        uint32 ms1 = SYS_Clock();
        uint32 elapsed = ms1 - ms0;
        if (elapsed == 0) continue;  // a clock that did not move gives no sample
        sum += (double)(ticks1 - ticks0) / elapsed / 1000.0;
        samples++;
    }
    return samples > 0 ? (float)(sum / samples) : 0.0f;
}

// The 12-character vendor string of leaf 0 (EBX, EDX, ECX), terminated.
static void _CpuVendorString(char vendor[13]) {
    uint32 eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    memcpy(vendor, &ebx, 4);
    memcpy(vendor + 4, &edx, 4);
    memcpy(vendor + 8, &ecx, 4);
    vendor[12] = '\0';
}

static void _GetCpuFriendlyName(SYS_CPU_t *cpu, const CpuSignature_t *sig, const char *rate) {
    char vendor[13];
    _CpuVendorString(vendor);
    cpu->name[0] = '\0';
    int32 index = _CpuVendorIndex(vendor);
    if (index >= 0) {
        // The table is indexed by base family and model; a processor with extended family or model bits
        // is a later design the table does not describe.
        const char *cell = "";
        if (sig->extFamily == 0 && sig->extModel == 0) cell = _CpuModelCell(index, sig->family, sig->model);
        const char *maker = cpuVendors[index].shortName;
        if (cell[0] != '\0') {
            snprintf(cpu->name, sizeof(cpu->name), "%s %s%s", maker, cell, rate);
        } else {
            snprintf(cpu->name, sizeof(cpu->name), "unknown %s %d. Generation CPU%s", maker, cpu->family, rate);
            int32 level = 2 * SYS_dbgCpu;
            SYS_MSG(level, "cpu", "unknown %s CPU:\n", maker);
            SYS_MSG(level, "cpu", "Vendor:   %s\n", vendor);
            SYS_MSG(level, "cpu", "Type:     %d\n", sig->type);
            SYS_MSG(level, "cpu", "Family:   %d (ext: %d)\n", sig->family, sig->extFamily);
            SYS_MSG(level, "cpu", "Model:    %d (ext: %d)\n", sig->model, sig->extModel);
            SYS_MSG(level, "cpu", "Stepping: %d\n", sig->stepping);
        }
    }
    SYS_MSG(2 * SYS_dbgCpu, "cpu", "%s (%d:%d:%d)\n", cpu->name, cpu->family, cpu->model, cpu->stepping);
}

// Fills the record from CPUID and the time-stamp counter.
static void _CpuDetect(SYS_CPU_t *cpu) {
    uint32 eax, ebx, ecx, edx;
    CpuSignature_t sig = {0, 0, 0, 0, 0, 0};
    char rate[32] = "";
    if (__get_cpuid_max(0, nullptr) >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        sig = _CpuSignature(eax);
        cpu->family = sig.family == 15 ? 15 + sig.extFamily : sig.family;
        cpu->model = sig.model;
        cpu->stepping = sig.stepping;
        cpu->mmx = (edx >> 23) & 1;
        cpu->sse = (edx >> 25) & 1;
        cpu->sse2 = (edx >> 26) & 1;
        cpu->sse3 = ecx & 1;
        cpu->tsc = (edx >> 4) & 1;
        if (cpu->tsc) {
            cpu->mhz = _CpuMeasureMhz();
            snprintf(rate, sizeof(rate), " %.2f MHz", cpu->mhz);
        }
    }
    _GetCpuFriendlyName(cpu, &sig, rate);
    if ((uint32)__get_cpuid_max(0x80000000, nullptr) >= 0x80000001u) {
        __cpuid(0x80000001, eax, ebx, ecx, edx);
        cpu->mmx |= (edx >> 23) & 1;
        cpu->mmxext = (edx >> 22) & 1;
        cpu->_3dnow = (edx >> 31) & 1;
        cpu->_3dnowext = (edx >> 30) & 1;
    }
}

#else

static bool _CpuHasCpuid(void) {
    return false;
}

static void _CpuDetect(SYS_CPU_t *) {}

#endif

static void _CpuApplyDisableOptions(SYS_CPU_t *cpu) {
    SYS_CfgRead(SYS_CpuOptions);
    for (int32 SYS_CPU_t::*flag : cpuSwitchable)
        if (cpuState.disabled.*flag) cpu->*flag = 0;
    errClear();
}

// "[cpu][...]  - [mmx] [sse] ...": the prefix as a module line, the marks as raw text after it. The marks
// follow only when the prefix was written, so a switched-off module leaves no stray half line.
static void _CpuLogFlags(const SYS_CPU_t *cpu) {
    int32 level = 2 * SYS_dbgCpu;
    SYS_MSG(level, "cpu", " - ");
    if (level == 0 && !SYS_dbgAll) return;
    bool any = false;
    for (const auto &row : cpuFlagMarks) {
        if (cpu->*row.flag == 0) continue;
        SYS_DbgPrintf(0, "%s", row.mark);
        any = true;
    }
    if (!any) SYS_DbgPrintf(0, "instruction set extensions not found.");
    SYS_DbgPrintf(0, "\n");
}

/* ---- public functions ---- */

const char *_SYS_CpuVendorName(const char *vendor) {
    int32 index = _CpuVendorIndex(vendor);
    return index >= 0 ? cpuVendors[index].shortName : nullptr;
}

const char *_SYS_CpuModelName(const char *vendor, int32 family, int32 model) {
    return _CpuModelCell(_CpuVendorIndex(vendor), family, model);
}

SYS_PCPU_t SYS_GetCPU(void) {
    errClear();
    if (cpuState.detected) return &cpuState.record;
    if (!_CpuHasCpuid()) {
        SYS_MSG(2 * SYS_dbgCpu, "cpu", "This processor dosent have CPUID instruction.\n");
        errSetLastError(ERR_NO_CPUID);
        return nullptr;
    }
    memset(&cpuState.record, 0, sizeof(cpuState.record));
    SYS_MSG(2 * SYS_dbgCpu, "cpu", "--- CPU\n");
    _CpuDetect(&cpuState.record);
    _CpuApplyDisableOptions(&cpuState.record);
    _CpuLogFlags(&cpuState.record);
    cpuState.detected = true;
    errClear();
    return &cpuState.record;
}
