/*
 * app_error.h: the error unit: the framework's error callback turns a failure that carries a text (every
 * failed file open) into a message in the dialog engine's message box and an orderly end with exit code 1;
 * and the modal message box itself.
 * Depends on: runtime (registry, window set-up, dialog machinery, log lines), widget, wm (display modes),
 * fr (measuring lines), base (error word, native message box).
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
// Shows the text (at most 255 characters) in the message box "msgbox.xml" and waits until the user closes
// it: 0. When that box cannot be shown the native message box (standard error without a display) shows the
// text instead: -1.
int32 appMessageBox(const char *text);

#endif
