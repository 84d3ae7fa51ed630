#include "app/QuickBackend.h"

#include <QGuiApplication>
#include <QQuickWindow>

#ifdef KORVAIN_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

// Mesa reads these switches as booleans: "1", "true", "yes" and "y" turn them on.
bool mesaTrue(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    return v == "1" || v == "true" || v == "yes" || v == "y";
}

#ifdef KORVAIN_HAVE_XCB
// Without DRI2 or DRI3 Mesa cannot reach a GPU through this X server (Xvfb, Xvnc, a remote
// display): it falls back to its software rasteriser, or to indirect rendering, slower still.
bool xServerOffersDirectRendering()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return true; // unknown: leave Qt's default
    }
    bool found = false;
    const char *names[] = {"DRI3", "DRI2"};
    xcb_query_extension_cookie_t cookies[2];
    for (int i = 0; i < 2; ++i)
        cookies[i] = xcb_query_extension(connection, uint16_t(std::strlen(names[i])), names[i]);
    for (auto cookie : cookies) {
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
        if (reply && reply->present)
            found = true;
        std::free(reply);
    }
    xcb_disconnect(connection);
    return found;
}
#endif

} // namespace

QString QuickBackend::choose(const Facts &facts)
{
    if (!facts.quickBackend.trimmed().isEmpty() || !facts.qmlsceneDevice.trimmed().isEmpty())
        return QString();
    const QByteArray driver = facts.galliumDriver.trimmed().toLower();
    const bool software = mesaTrue(facts.alwaysSoftware) || driver == "llvmpipe" ||
                          driver == "softpipe" || driver == "swrast" ||
                          (facts.platform == QLatin1String("xcb") && !facts.directRendering);
    return software ? QStringLiteral("software") : QString();
}

QuickBackend::Facts QuickBackend::gather()
{
    Facts facts;
    facts.quickBackend = qgetenv("QT_QUICK_BACKEND");
    facts.qmlsceneDevice = qgetenv("QMLSCENE_DEVICE");
    facts.alwaysSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.galliumDriver = qgetenv("GALLIUM_DRIVER");
    facts.platform = QGuiApplication::platformName();
#ifdef KORVAIN_HAVE_XCB
    // Only asked when it could change the choice.
    if (facts.platform == QLatin1String("xcb") && facts.quickBackend.trimmed().isEmpty() &&
        facts.qmlsceneDevice.trimmed().isEmpty())
        facts.directRendering = xServerOffersDirectRendering();
#endif
    return facts;
}

void QuickBackend::apply()
{
    const QString backend = choose(gather());
    if (!backend.isEmpty())
        QQuickWindow::setSceneGraphBackend(backend);
}
