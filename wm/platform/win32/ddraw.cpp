/*
 * win32/ddraw.cpp: the display-driver probe on Windows. DirectDraw (ddraw.dll) reports the video memory and
 * Direct3D 9 (d3d9.dll) the adapters' names; both libraries are opened at run time through the module
 * loader, so a system without them simply has no probe.
 * Depends on: base (module loader, log, tracked memory); ddraw.dll and d3d9.dll when present.
 */
#include "wm/WM.h"

#include <windows.h>
#include <d3d9.h>
#include <ddraw.h>

/* ---- types ---- */

typedef HRESULT(WINAPI *ddDirectDrawCreate_t)(GUID *device, LPDIRECTDRAW *object, IUnknown *outer);
// WINAPI must match the library's stdcall convention on 32-bit Windows; the cast from the untyped
// address in ddInit hides a mismatch from the compiler.
typedef HRESULT(WINAPI *ddEnumerateExA_t)(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
typedef IDirect3D9 *(WINAPI *ddDirect3DCreate9_t)(UINT version);

// Handed to Direct3DCreate9, which returns null when the runtime does not accept the version;
// ddGetDriverName then answers "Unknown".
#define DD_D3D_SDK_VERSION 31

/* ---- state ---- */

static struct DdState {
    // Static storage starts zeroed, so the query functions find null pointers and take their
    // fallback when ddInit has not run.
    void *d3dLibrary;  // "d3d9.dll", null when missing
    void *library;  // "ddraw.dll"
    ddDirectDrawCreate_t directDrawCreate;
    ddEnumerateExA_t directDrawEnumerateExA;
    ddDirect3DCreate9_t direct3DCreate9;
} ddState;

/* ---- public ---- */

int32 ddInit(void) {
    SYS_MSG(2, "wm][ddraw", "lib: d3d9.dll ...\n");
    // A missing d3d9.dll does not fail the probe: it costs only the adapter name, and the video
    // memory query still works through ddraw.dll.
    ddState.d3dLibrary = SYS_DlOpen("d3d9.dll");
    if (ddState.d3dLibrary != nullptr) SYS_MSG(2, "wm][ddraw", "...loaded.\n");
    else SYS_MSG(2, "wm][ddraw", "...failed.\n");

    SYS_MSG(2, "wm][ddraw", "lib: DDraw.dll ...\n");
    ddState.library = SYS_DlOpen("ddraw.dll");
    if (ddState.library == nullptr) {
        SYS_MSG(2, "wm][ddraw", "...failed\n");
        return 1;
    }
    SYS_MSG(2, "wm][ddraw", "...loaded.\n");
    SYS_MSG(2, "wm][ddraw", "%s: 0x%016llx\n", "ddLib", (unsigned long long)(uintptr_t)ddState.library);

    ddState.directDrawCreate = reinterpret_cast<ddDirectDrawCreate_t>(SYS_DlGetProc(ddState.library, "DirectDrawCreate"));
    ddState.directDrawEnumerateExA =
        reinterpret_cast<ddEnumerateExA_t>(SYS_DlGetProc(ddState.library, "DirectDrawEnumerateExA"));
    // Looked up only in a library that opened; null here is not checked below, because
    // ddGetDriverName handles it.
    ddState.direct3DCreate9 = ddState.d3dLibrary != nullptr
        ? reinterpret_cast<ddDirect3DCreate9_t>(SYS_DlGetProc(ddState.d3dLibrary, "Direct3DCreate9"))
        : nullptr;
    if (ddState.directDrawCreate == nullptr || ddState.directDrawEnumerateExA == nullptr) {
        SYS_MSG(2, "wm][ddraw", "DirectDrawCreate function not found.\n");
        return 1;
    }
    return 0;
}

// Returns whole megabytes, or 0 when the entry point is missing or a DirectDraw call fails, so
// callers cannot tell a failure from a total below 1 MB.
int32 ddCheckVideoMemory(void) {
    if (ddState.directDrawCreate == nullptr) return 0;
    LPDIRECTDRAW draw = nullptr;
    // DDCREATE_EMULATIONONLY is a small flag value passed in place of a GUID address, hence the
    // cast; it must not be dereferenced.
    HRESULT result = ddState.directDrawCreate((GUID *)DDCREATE_EMULATIONONLY, &draw, nullptr);
    if (FAILED(result) || draw == nullptr) {
        SYS_MSG(2, "wm][ddraw", "Could not create Direct Draw Instance (%d)\n", (int32)result);
        return 0;
    }
    DDCAPS caps;
    ZeroMemory(&caps, sizeof(caps));
    // GetCaps checks dwSize to learn which structure layout the caller has and rejects a wrong
    // size, so it is set after the clearing and before the call.
    caps.dwSize = sizeof(caps);
    result = draw->GetCaps(&caps, nullptr);
    if (FAILED(result)) {
        SYS_MSG(2, "wm][ddraw", "Could not get caps (%d)\n", (int32)result);
        draw->Release();
        return 0;
    }
    // The field counts bytes in 32 bits, and the shift rounds down to megabytes: 268435456 >> 20
    // gives 256, and no result can exceed 4095.
    SYS_MSG(2, "wm][ddraw", "Total video memory: %d MB\n", (int32)(caps.dwVidMemTotal >> 20));
    SYS_MSG(2, "wm][ddraw", "Free video memory: %d MB\n", (int32)(caps.dwVidMemFree >> 20));
    draw->Release();
    return (int32)(caps.dwVidMemTotal >> 20);
}

// Every path returns a SYS_StrDup copy, "Unknown" included, so the caller can treat the result the
// same way in each case.
char *ddGetDriverName(void) {
    IDirect3D9 *direct3d = ddState.direct3DCreate9 != nullptr ? ddState.direct3DCreate9(DD_D3D_SDK_VERSION) : nullptr;
    if (direct3d == nullptr) return SYS_StrDup("Unknown");
    UINT adapters = direct3d->GetAdapterCount();
    SYS_MSG(2, "wm][ddraw", "Direct3D adapters: %d\n", (int32)adapters);
    D3DADAPTER_IDENTIFIER9 identifier;
    for (UINT i = 0; i < adapters; i++) {
        // Cleared on each pass so that no text from the previous adapter remains.
        ZeroMemory(&identifier, sizeof(identifier));
        if (SUCCEEDED(direct3d->GetAdapterIdentifier(i, 0, &identifier)))
            SYS_MSG(2, "wm][ddraw", " - %d: %s (%s)\n", (int32)i, identifier.Description, identifier.Driver);
    }
    // The loop leaves the last adapter's data here, so adapter 0 is asked again; if that fails, as
    // with no adapters, the name is "Unknown".
    ZeroMemory(&identifier, sizeof(identifier));
    bool named = SUCCEEDED(direct3d->GetAdapterIdentifier(0, 0, &identifier));
    direct3d->Release();
    // The description lives in a local structure, so it must be copied before returning; releasing
    // the Direct3D object first does not affect it.
    return SYS_StrDup(named ? identifier.Description : "Unknown");
}
