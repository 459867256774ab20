/*
 * app_tm.h: the presentation's texture units: the texture-loader unit (registry slot 4: the texture
 * library's start with the framework file input; appLoadBitmap) and the texture table of 1000 slots keyed
 * by file name and mode, which uploads through the presentation GL table within the driver's limits.
 * Depends on: app (registry, fatal end, log, runtime strings), app_gl (GL table, capability flags), tl.
 */
#ifndef VELTROM_RUNTIME_APP_TM_H
#define VELTROM_RUNTIME_APP_TM_H

#include "base/types.h"
#include "runtime/app.h"
#include "tl/TL.h"

/* ---- types ---- */

#define APP_TEX_SLOTS 1000

typedef struct appTexEntry_s {
    char name[APP_STRING_MAX + 1];  // file name, "empty" while the slot is free
    uint32 texture;                 // GL texture name
    bool loaded;                    // the texture has been created
    bool free;                      // the slot holds no texture
    int32 mode;                     // mode it was loaded with (3 after reset)
    int32 refs;                     // loads that returned it
    int32 bits;                     // bits per pixel of the loaded image
} appTexEntry;

/* ---- texture-loader unit ---- */

// Registers "Texture loader ..." / "Uninit texture loader ..." in slot 4.
void appTlUnit(void);
// txLoad of a runtime string.
pxBitmap appLoadBitmap(const app_string_t *name);

/* ---- texture table ---- */

// The texture-management unit: resets the table.
void appTmUnit(void);
void appTexInit(void);
// The GL texture of the file in that mode, loaded and uploaded on first use; a file that does not load
// (or a full table) ends the program through appFatal.
uint32 appTexLoad(const app_string_t *name, int32 mode);
// The same without ending the program: 0 when the table is full or the picture does not load (error word set).
uint32 appTexTryLoad(const app_string_t *name, int32 mode);
// Loads the file again into every texture of that name already in the table (same GL names, so all users
// see the new picture): the number of textures refreshed, 0 when none has the name, -1 when the picture does
// not load (the old pictures stay).
int32 appTexReload(const char *name);
// The table (read by tests and the debug overlay).
const appTexEntry *appTexTable(void);

#endif
