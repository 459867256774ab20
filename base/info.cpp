/*
 * info.cpp: the system description (OS type from uname, distribution from /etc/os-release, kernel
 * release, physical memory, as the platform names them) logged at start-up and kept for SYS_GetString, and the code-set converter
 * SYS_IConvToUCS over the tables of iconv-tables.cpp.
 * Depends on: log, cfg, mem, cpu, iconv, os.
 */
#include "base/info.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform/os.h"
#include "base/sys.h"

/* ---- state ---- */

static struct InfoState {
    char *osType = nullptr;   // "Linux"
    char *distrib = nullptr;  // "Debian GNU/Linux 12 (bookworm)", or "unknown"
    char *kernel = nullptr;   // "6.1.0-18-amd64", or "unknown"
    char cpuMhzText[32];      // "%.2f MHz" of the processor record
} info;

/* ---- internal functions ---- */

static void _InfoBuildStrings(void) {
    if (info.osType != nullptr) return;
    std::string type, distribution, release;
    osSystemNames(&type, &distribution, &release);
    info.osType = SYS_StrDup(type.c_str());
    info.distrib = SYS_StrDup(distribution.c_str());
    info.kernel = SYS_StrDup(release.c_str());
}

static const SYS_IConv_t *_IConvFind(int32 source, int32 target) {
    for (const SYS_IConv_t &row : SYS_IConvList)
        if (row.source == source && row.target == target && row.table != nullptr) return &row;
    return nullptr;
}

/* ---- public functions ---- */

int32 SYS_DetectSystem(void) {
    errClear();
    _InfoBuildStrings();
    int32 level = 2 * SYS_dbgInfo;
    SYS_MSG(level, "info", "OS type: %s\n", info.osType ? info.osType : "");
    SYS_MSG(level, "info", "Distrib: %s\n", info.distrib ? info.distrib : "");
    SYS_MSG(level, "info", "Kernel version: %s\n", info.kernel ? info.kernel : "");
    uint64 total, avail;
    osMemory(&total, &avail);
    SYS_MSG(level, "info", "Total memory: %llu KB\n", (unsigned long long)(total / 1024));
    SYS_MSG(level, "info", "Free memory: %llu KB\n", (unsigned long long)(avail / 1024));
    SYS_GetCPU();
    errClear();
    return 0;
}

void *SYS_GetString(int32 kind) {
    errClear();
    SYS_PCPU_t cpu = nullptr;
    switch (kind) {
    case SYS_INFO_OS_TYPE:
    case SYS_INFO_DISTRIB:
    case SYS_INFO_KERNEL:
        _InfoBuildStrings();
        return kind == SYS_INFO_OS_TYPE ? info.osType : kind == SYS_INFO_DISTRIB ? info.distrib : info.kernel;
    case SYS_INFO_CPU_NAME:
    case SYS_INFO_CPU_MHZ:
    case SYS_INFO_CPU_RECORD:
        cpu = SYS_GetCPU();  // code 100 and null without a processor record
        if (cpu == nullptr) return nullptr;
        if (kind == SYS_INFO_CPU_NAME) return cpu->name;
        if (kind == SYS_INFO_CPU_RECORD) return cpu;
        snprintf(info.cpuMhzText, sizeof(info.cpuMhzText), "%.2f MHz", cpu->mhz);
        return info.cpuMhzText;
    default:
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
}

void SYS_InfoDone(void) {
    errClear();
    if (info.osType != nullptr) SYS_MemFree(&info.osType);
    if (info.distrib != nullptr) SYS_MemFree(&info.distrib);
    if (info.kernel != nullptr) SYS_MemFree(&info.kernel);
}

int32 SYS_IConvToUCS(int32 source, int32 target, const uint8 *bytes, int32 count, uint8 *output,
                     int32 *outLength) {
    errClear();
    const SYS_IConv_t *conv = _IConvFind(source, target);
    if (conv == nullptr) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    int32 unit = target == SYS_ICONV_UCS4 ? 4 : 2;
    if (count < 0 || count > INT32_MAX / unit || (count > 0 && (bytes == nullptr || output == nullptr))) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    for (int32 i = 0; i < count; i++) {
        uint32 point = conv->table[bytes[i]];
        uint8 *out = output + (size_t)i * unit;
        for (int32 b = 0; b < unit; b++) out[b] = (uint8)(point >> (8 * (unit - 1 - b)));  // high byte first
    }
    if (outLength != nullptr) *outLength = count * unit;
    return 0;
}
