/*
 * presdisplay.h: the presentation started on the display as the program starts it, for the frame pixel test
 * and the frame benchmark: sound on OpenAL's null device, the data pack mounted, a window of the given size,
 * the seeded random numbers, the loading effect, the texture options, the font texture and the assets.
 */
#ifndef VELTROM_TESTS_PRESENTATION_PRESDISPLAY_H
#define VELTROM_TESTS_PRESENTATION_PRESDISPLAY_H

#include <cstdlib>
#include <string>

#include "base/sys.h"
#include "presentation/ife.h"
#include "presentation/pres.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"
#include "runtime/app_window.h"
#include "testutil.h"
#include "tl/TL.h"

namespace presdisplay {

// Once a process (the runtime starts once): program is the command's name, window the window's title. False
// without a display or when the pack cannot be mounted.
inline bool start(const std::string &program, const char *window, const std::string &pack, int32 width, int32 height,
                  uint32 seed) {
    if (getenv("DISPLAY") == nullptr || !testutil::fileExists(pack)) return false;
    static testutil::Args args({program});
    setenv("ALSOFT_DRIVERS", "null", 1);
    appInitUnits(args.count(), args.argv());
    appInitAll();
    if (SYS_FilePackOpen(pack.c_str()) != 0) return false;
    pres.W = width;
    pres.H = height;
    appOpenWindow(window, width, height, 0, 0);
    pres.noSleep = true;
    pres_Randomize(seed);
    ife_Load(&presAssets.loading, "loading.ife", "");
    txOptions(TX_OPT_BYTE_ORDER, 1);
    txOptions(TX_OPT_QUALITY, 0);
    appTexInit();
    pres_CreateFontTexture();
    pres_LoadAssets();
    pgl::glEnable(GL_NORMALIZE);
    return true;
}

}  // namespace presdisplay

#endif
