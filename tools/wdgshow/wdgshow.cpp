/*
 * wdgshow.cpp: shows a widget set (a dialog description) in its own window, for people who write dialogs.
 *
 *   wdgshow [-pack ARCHIVE] [-shot OUT.png] [-events] [-v] [-gl-shaders] FILE.xml
 *
 * FILE.xml is read through the file layer: a loose file, or a member of the pack that -pack mounts first.
 * The set runs until its window is closed or Escape is released. -events prints one line per callback of
 * an input event (key, mouse, window): the widget's id and kind, the event code, the mouse position and
 * buttons, and the widget's value after the event. -shot draws one pass, writes the window's pixels as a
 * PNG picture and exits. Every element the engine leaves out, or cannot use fully, is printed on standard
 * error with the reason. -v writes the framework's log (debug.log); -gl-shaders draws through the shader layer
 * on a GLES 3 context, as VELTROM_GL=gles does. Exit code 0; 1 when the set cannot be
 * loaded, its window is larger than the display or cannot open, or the picture cannot be written; 2 for a
 * wrong command line.
 * Depends on: widget (the engine), wm (windows, GL table), fr, tm, tl (start-up of fonts and textures),
 * base (start-up, file layer, packs), the tools' picture writers.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/sys.h"
#include "base/version.h"
#include "fr/FR.h"
#include "tl/TL.h"
#include "tm/TM.h"
#include "tools/common/imgwrite.h"
#include "widget/widget.h"
#include "wm/WM.h"
#include "wm/gl_stub.h"

/* ---- types ---- */

typedef struct Request_s {
    const char *pack = nullptr;
    const char *shot = nullptr;
    bool events = false;
    bool log = false;
    bool shaders = false;  // -gl-shaders: handed on to the framework
    const char *file = nullptr;
} Request_t;

/* ---- state ---- */

static bool quit = false;
static bool printEvents = false;
static const char *dialogFile = "";

// Kind names by code, for the event lines.
static const char *const kindNames[WDG_KIND_COUNT] = {
    "WINDOW",       // 0
    "BUTTON",       // 1
    "IMG",          // 2
    "FRAME",        // 3
    "LINE",         // 4
    "LABEL",        // 5
    "FONT",         // 6
    "GROUP",        // 7
    "CHECKBOX",     // 8
    "RADIOBUTTON",  // 9
    "STYLE",        // 10
    "PROGRESS",     // 11
};

/* ---- internal ---- */

static int32 usage(const char *problem) {
    if (problem != nullptr) fprintf(stderr, "wdgshow: %s\n", problem);
    fputs("usage: wdgshow [-pack ARCHIVE] [-shot OUT.png] [-events] [-v] [-gl-shaders] FILE.xml\n", stderr);
    return 2;
}

static void help(void) {
    puts("usage: wdgshow [-pack ARCHIVE] [-shot OUT.png] [-events] [-v] [-gl-shaders] FILE.xml\n"
         "\n"
         "Loads a widget set (an XML dialog description) and shows it in its own window until the window\n"
         "is closed or Escape is released.\n"
         "\n"
         "  FILE.xml        the dialog, read through the file layer: a loose file, or a pack member\n"
         "  -pack ARCHIVE   mount this pack archive first (FILE.xml, fonts and pictures may live in it)\n"
         "  -shot OUT.png   draw one pass, write the window's pixels as a PNG picture and exit\n"
         "  -events         print one line per callback of an input event:\n"
         "                  id=ID kind=KIND event=CODE x=X y=Y left=L right=R middle=M value=V\n"
         "                  (event codes: 0 key, 1 mouse, 2 window; x and y as the widget saw them)\n"
         "  -v              write the framework's log (debug.log in the current directory)\n"
         "  -gl-shaders     draw through the shader layer on an OpenGL ES 3 context (also VELTROM_GL=gles)\n"
         "  -h, --help      this text\n"
         "  --version       the version\n"
         "\n"
         "Every element left out (an unknown attribute or value, a font that does not load, a STYLE or FONTID\n"
         "naming nothing, a tag cut off) is printed on standard error with the reason.\n"
         "\n"
         "Exit code 0; 1 when the dialog cannot be loaded, its window is larger than the display or cannot\n"
         "open, or the picture cannot be written; 2 for a wrong command line.");
}

static int32 parseArgs(int argc, char **argv, Request_t *request) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        std::string option = argv[i];
        if (option == "--") {
            i++;
            break;
        }
        if (option == "-events" || option == "-v" || option == "-gl-shaders") {
            (option == "-v" ? request->log : option == "-events" ? request->events : request->shaders) = true;
            continue;
        }
        if (option != "-pack" && option != "-shot") return usage(("unknown option " + option).c_str());
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage(("option " + option + " needs a value").c_str());
        if (option == "-pack") request->pack = argv[++i];
        else request->shot = argv[++i];
    }
    if (argc - i != 1) return usage("expected one FILE.xml");
    request->file = argv[i];
    return 0;
}

// The callback of every widget: Escape released or the window closed ends the run; input lines with -events.
static int32 onEvent(widget_item_t *widget, widget_event_t *event) {
    if (event->type == WMEV_KEY && event->key.action == WMKEY_UP && event->key.code == 1) quit = true;
    if (event->type == WMEV_CONF && event->conf.code == WMCONF_CLOSE) quit = true;
    if (!printEvents || event->type > WMEV_CONF) return 0;
    const char *kind = widget->kind_code >= 0 && widget->kind_code < WDG_KIND_COUNT ? kindNames[widget->kind_code] : "?";
    printf("id=%d kind=%s event=%d x=%d y=%d left=%d right=%d middle=%d value=%d\n", widget->id, kind, event->type,
           event->mouse.x, event->mouse.y, event->mouse.left, event->mouse.right, event->mouse.middle, widget->value);
    fflush(stdout);
    return 0;
}

// The engine's word on an element it left out or could not use fully.
static void onReport(const char *line) { fprintf(stderr, "wdgshow: %s: %s\n", dialogFile, line); }

// A window the display cannot show whole is refused; so is one whose native window did not open.
static bool windowFits(SYS_List_p set, const char *file) {
    widget_item_t *window = wdgFindKind(set, WDG_WINDOW);
    if (window == nullptr) return true;
    int32 screenWidth = (int32)wmOptions(nullptr, WMOPT_SCREEN_WIDTH, 0);
    int32 screenHeight = (int32)wmOptions(nullptr, WMOPT_SCREEN_HEIGHT, 0);
    if (window->width > 0 && window->height > 0 && window->width <= screenWidth && window->height <= screenHeight)
        return true;
    fprintf(stderr, "wdgshow: %s: the window of %d x %d pixels does not fit the display (%d x %d)\n", file,
            (int)window->width, (int)window->height, (int)screenWidth, (int)screenHeight);
    return false;
}

static bool windowOpened(SYS_List_p set, const char *file) {
    widget_item_t *window = wdgFindKind(set, WDG_WINDOW);
    if (window == nullptr || (window->window != nullptr && window->window->hwnd != nullptr)) return true;
    fprintf(stderr, "wdgshow: %s: the window cannot be opened\n", file);
    return false;
}

// Lets the window appear, draws one pass without swapping and writes the back buffer.
static bool shoot(SYS_List_p set, const char *name) {
    widget_item_t *window = wdgFindKind(set, WDG_WINDOW);
    if (window == nullptr || window->window == nullptr) {
        fprintf(stderr, "wdgshow: the dialog has no WINDOW to take a picture of\n");
        return false;
    }
    for (int i = 0; i < 10; i++) {
        wdgProcess(set);
        SYS_Sleep(10);
    }
    wmMakeCurrent(window->window);
    for (SYS_List_p node = set; node != nullptr; node = node->next) {
        widget_item_t *widget = (widget_item_t *)node->data;
        widget_event_t draw{};
        draw.type = WDGEV_DRAW;
        widget->kind->handler(widget, &draw);
    }
    int32 width = (int32)wmOptions(window->window, WMOPT_WIDTH, 0);
    int32 height = (int32)wmOptions(window->window, WMOPT_HEIGHT, 0);
    std::vector<uint8> pixels((size_t)width * height * 4);
    fwgl::glFinish();
    fwgl::glReadBuffer(GL_BACK);
    fwgl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    fwgl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // the window itself is opaque
    if (!imgWritePng(name, width, height, pixels.data(), true)) {
        fprintf(stderr, "wdgshow: cannot write %s\n", name);
        return false;
    }
    return true;
}

static int32 run(const Request_t *request) {
    if (request->pack != nullptr && SYS_FilePackOpen(request->pack) != 0) {
        fprintf(stderr, "wdgshow: cannot mount %s (error %d)\n", request->pack, errGetLastError());
        return 1;
    }
    if (wmInit() != 0) {
        fprintf(stderr, "wdgshow: the window system did not start (error %d)\n", errGetLastError());
        return 1;
    }
    glu_stub();
    ftInit();  // without fonts the texts stay empty
    tmInit();
    txOptions(TX_OPT_BYTE_ORDER, 1);
    wdgInit();
    dialogFile = request->file;
    wdgSetReport(onReport);
    SYS_List_p set = wdgLoad(WDG_SOURCE_FILE, request->file);
    int32 code = errGetLastError();
    if (set == nullptr) {
        fprintf(stderr, "wdgshow: cannot load %s (error %d)\n", request->file, code);
        return 1;
    }
    if (code == ERR_NO_SUCH_ITEM) fprintf(stderr, "wdgshow: %s has no WINDOW; nothing to show\n", request->file);
    if (!windowFits(set, request->file)) {
        wdgUnload(set);
        return 1;
    }
    printEvents = request->events;
    wdgSetCallback(set, onEvent);
    wdgShowSet(set);
    int32 status = 0;
    if (!windowOpened(set, request->file)) {
        status = 1;
    } else if (request->shot != nullptr) {
        status = shoot(set, request->shot) ? 0 : 1;
    } else {
        while (!quit && code != ERR_NO_SUCH_ITEM) {
            wdgProcess(set);
            SYS_Sleep(10);
        }
    }
    wdgHideSet(set);
    wdgUnload(set);
    return status;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    if (SYS_VersionAsked(argc, argv, "wdgshow")) return 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            help();
            return 0;
        }
    }
    Request_t request;
    int32 status = parseArgs(argc, argv, &request);
    if (status != 0) return status;
    // Only the program name (and -v, -gl-shaders) go to the framework: file names must never be read as
    // framework options.
    char verbose[] = "-v", shaders[] = "-gl-shaders";
    char *frameworkArgs[4] = {argv[0], nullptr, nullptr, nullptr};
    int frameworkCount = 1;
    if (request.log) frameworkArgs[frameworkCount++] = verbose;
    if (request.shaders) frameworkArgs[frameworkCount++] = shaders;
    SYS_BaseInit(nullptr, frameworkCount, frameworkArgs, nullptr);
    status = run(&request);
    ftDone();
    SYS_BaseDone();
    return status;
}
