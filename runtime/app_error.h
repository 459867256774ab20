/*
 * app_error.h: the error unit: the framework's error callback turns a failure that carries a text (every
 * failed file open) into a message in the dialog engine's message box and an orderly end with exit code 1;
 * and the modal message box itself.
 * Depends on: runtime (registry, window set-up, dialog machinery, log lines), widget, wm (display modes),
 * fr (measuring lines), base (error word).
 */
#ifndef VELTROM_RUNTIME_APP_ERROR_H
#define VELTROM_RUNTIME_APP_ERROR_H

#include "base/types.h"

/* ---- public functions ---- */

// The error unit's initialisation: installs appOnError as the framework's error callback.
void appErrorUnit(void);
// The framework error callback: closes the window, shows the message and ends the process with exit code 1.
// Returns 0 at once when a report is already under way (a failure while the message box loads or shows).
int32 appOnError(int32 code, const char *text);
// Shows the text (at most 255 characters) in the message box "msgbox.xml", or in the box built into the
// program when that one cannot be used, and waits until the user closes it: 0. -1 when no box can be shown
// (the caller has written the text to standard error).
int32 appMessageBox(const char *text);
// The box of a fatal error (appFatal): the presentation window goes, the text shows in the message box once
// the window manager runs, and no further report starts while it shows. -1 when no box was shown (the window
// manager did not start, or the fatal error came from the box itself).
int32 appFatalBox(const char *text);

#endif
