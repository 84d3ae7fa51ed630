#include "WindowClose.h"

// Apart from the Qt test code: Xlib's macros (Bool, None, Status) clash with Qt's names.
#include <X11/Xlib.h>

bool askWindowToClose(const QString &display, const QString &window)
{
    Display *x = XOpenDisplay(display.toLatin1().constData());
    if (!x)
        return false;
    const Window id = Window(window.toULong());
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, id, False, NoEventMask, &event);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}
