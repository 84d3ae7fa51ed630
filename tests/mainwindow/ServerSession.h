#pragma once

#include "EventLoopWait.h"
#include "ServerFixture.h"
#include "app/Settings.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Wnd_Auth.h"

#include <QPushButton>
#include <QtTest>

// A test server with the demo accounts, remembered as the last server so that a main window
// connects to it at once, and the log-in through the authorisation page.
namespace ServerSession {

inline KorvainTestServer *start(QObject *parent)
{
    KorvainTestServer *server = ServerFixture::startServer(parent);
    if (!server)
        return nullptr;
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    settings->addServer(server->address());
    settings->setLastConnectedServer(QStringLiteral("wss://") + server->address());
    return server;
}

// Nothing of one test's server and log-in is left for the next.
inline void finish(KorvainTestServer *&server)
{
    ServerFixture::reset(WSClient::instance());
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    for (const QString &address : settings->servers())
        settings->removeServer(address);
    delete server;
    server = nullptr;
}

// True once the application area is the current page of a logged-in window.
inline bool logIn(MainWindow &window, const QString &login, const QString &password)
{
    window.resize(1000, 700);
    window.show();
    // The last server is connected at once and greets with "auth" "ok". The first connection of
    // the process loads the platform's CA certificates, which takes a while under the sanitizers,
    // and longer on a busy machine: the bounds only end a hung run.
    if (!runEventLoopUntil([&] { return window.currentPage() == window.authorisationPage(); },
                           120000)) {
        return false;
    }
    emit window.authorisationPage()->loginData(login, password);
    return runEventLoopUntil(
        [&] {
            return window.sessionState() == 1 && window.applicationPage() &&
                   window.currentPage() == window.applicationPage();
        },
        60000);
}

// The alert bar's button that reads `text` ("RECONNECT", "DISCONNECT"), or none.
inline QPushButton *alertButton(MainWindow &window, const QString &text)
{
    for (QPushButton *button : window.alertBar()->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Makes the section of that title the current one; false when there is none.
inline bool showSection(MainWindow &window, const QString &title)
{
    AppSectionController *controller = window.applicationPage()->sectionController();
    QQmlListProperty<AppSectionInfo> sections = controller->list();
    for (int i = 0; i < sections.count(&sections); ++i) {
        AppSectionInfo *info = sections.at(&sections, i);
        if (info->title() == title) {
            controller->setCurrent(info->id());
            return true;
        }
    }
    return false;
}

} // namespace ServerSession
