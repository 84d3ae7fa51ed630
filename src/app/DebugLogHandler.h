#pragma once

// Sends every log message, as one stamped line, to standard output and to "mirwex.log" in the
// per-user log directory; with a file "debug" beside the program, also to a console window.
// Call once, after the QApplication exists.
void installQDebugHandler();
