/*
 * app.h: the presentation runtime's base part: the start and stop lists of subsystem procedures, the order in
 * which the runtime's units initialise, the fatal-error end, and the runtime's small shared services (log
 * lines, runtime strings, tracked memory under the runtime's source tag).
 * Depends on: base (start-up, log, tracked memory, paths, message box).
 */
#ifndef VELTROM_RUNTIME_APP_H
#define VELTROM_RUNTIME_APP_H

#include "base/types.h"

/* ---- registry ---- */

#define APP_SLOTS 32       // slots 0 to 31
#define APP_NAME_MAX 32    // a slot's display name is cut to this many characters

// The slots of the runtime's units: the position fixes the order the start list runs them in (the stop list
// runs backwards). Slots 5 to 31 are free.
enum {
    APP_SLOT_BASE = 0,  // the framework base (stop list only: it is shut down after the stop list)
    APP_SLOT_WM = 1,    // window manager
    APP_SLOT_GL = 2,    // the OpenGL library and its entry points
    APP_SLOT_GLU = 3,   // the GLU library and its entry points
    APP_SLOT_TL = 4,    // texture loader
    APP_SLOT_LAST = APP_SLOTS - 1,
};

typedef void (*app_proc_t)(void);

typedef struct subsys_slot_s {
    int32 active;                // -1 when a procedure is registered, 0 when the slot is empty
    char name[APP_NAME_MAX + 1];
    app_proc_t proc;
} subsys_slot_t;

// Registers the procedure in the slot of the start (stop) list: 0, or -1 with code 10 and a log line when
// the slot lies outside 0 to 31 (nothing is written then).
int32 appAddInit(const char *name, int32 slot, app_proc_t proc);
int32 appAddExit(const char *name, int32 slot, app_proc_t proc);
void appInitAll(void);
// Runs the stop list, shuts the framework down (log end, leak report) and ends the process with the code:
// the one way out of the program, for its normal end as for its fatal errors.
[[noreturn]] void appExitAll(int32 code);
// A fatal error: the text on standard error and in a message box, the log, then appExitAll(1).
[[noreturn]] void appFatal(const char *text);
// Whether anyone watches the run: nobody does an offline capture, nor a run that ends by itself after a few
// frames (a test of the start-up); then messages go to standard error only, never into a box to be closed.
void appSetUnattended(bool unattended);
bool appUnattended(void);

// The start and stop lists (read by tests and the error unit).
const subsys_slot_t *appInitList(void);
const subsys_slot_t *appExitList(void);

// Runs the runtime's unit initialisation in its fixed order: base part (framework start with the command
// line, program directory made current), window-manager, GL, GLU units, then the later units.
void appInitUnits(int argc, char **argv);

// Joins the options of the framework and the runtime (the dialog's "default") into the program's options,
// for --help and the check of the command line.
void appJoinOptions(void);

// The units' own registration steps (called by appInitUnits in this order).
void appBaseUnit(int argc, char **argv);
void appWmUnit(void);
// True once the window manager's start succeeded: windows, GL and the dialog engine can run.
bool appWmStarted(void);
void appGlUnit(void);
void appGluUnit(void);

/* ---- runtime strings ---- */

#define APP_STRING_MAX 255  // a runtime string holds at most 255 characters

// A length-prefixed runtime string.
typedef struct app_string_s {
    uint8 length;
    char chars[APP_STRING_MAX];
} app_string_t;

// A runtime string from a C string (cut to 255 characters).
app_string_t appString(const char *text);
// The runtime string as a NUL-terminated string in the shared buffer; valid until the next conversion.
const char *appCString(const app_string_t *text);

/* ---- key presses ---- */

// Every key press (down event, auto-repeat included) of one message pump waits here for the frame loop, so
// quick presses between two slow frames are all handled, each once.
#define APP_KEY_QUEUE 64  // presses beyond this many in one pump are dropped

void appQueueKey(int32 code);  // remembers a press of a framework key code (0 is ignored)
int32 appNextKey(void);        // the oldest press not yet handled, or 0 when there is none
void appClearKeys(void);       // forgets the presses not handled

/* ---- log and memory ---- */

#define APP_SOURCE_TAG "veltrom"  // the source name of every runtime allocation in the memory report

void appLog(const char *text);      // one line: the text (cut to 255 characters) and a line end
void appLogPart(const char *text);  // the text without a line end
void *appMemGet(size_t size, const char *name);
void appMemFree(void *pointerAddress);

#endif
