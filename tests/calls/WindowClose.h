#pragma once

#include <QString>

// Asks a top-level window to close as a window manager's close button does (WM_DELETE_WINDOW),
// on the X display given (":1234"); the window is xdotool's decimal id. False when the display
// cannot be reached.
bool askWindowToClose(const QString &display, const QString &window);
