// A plug-in module for the module-loader tests: its dllInit looks framework functions up by name and calls
// two of them through the lookup, recording what it found for the test to read.
#include <cstdint>

typedef void *(*lookup_t)(const char *name);

extern "C" {
__attribute__((visibility("default"))) int initCalls = 0;
__attribute__((visibility("default"))) void *foundFileOpen = nullptr;
__attribute__((visibility("default"))) void *foundGetLastError = nullptr;
__attribute__((visibility("default"))) void *foundUnknown = reinterpret_cast<void *>(1);
__attribute__((visibility("default"))) int32_t codeReadBack = 0;

__attribute__((visibility("default"))) int32_t dllInit(lookup_t lookup) {
    initCalls++;
    foundFileOpen = lookup("SYS_FileOpen");
    foundGetLastError = lookup("errGetLastError");
    foundUnknown = lookup("SYS_NoSuchFunction");
    auto setError = reinterpret_cast<void (*)(int32_t)>(lookup("errSetLastError"));
    auto getError = reinterpret_cast<int32_t (*)(void)>(foundGetLastError);
    if (setError != nullptr && getError != nullptr) {
        setError(4711);
        codeReadBack = getError();
    }
    return 0;
}
}
