// The main window's session states without a server: start-up, the lock triggers in each state,
// the server's "auth" codes, unlocking, and the platform's notices and the inactivity time-out
// as Application delivers them; where the window goes when it collapses with and without a tray,
// and how it comes back.
#include "MainWindowTestMain.h"
#include "PagesFit.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "contacts/ContactList.h"
#include "core/web/WSClient.h"
#include "platform/SessionEventsInjector.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSystemTray.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/InactivityMonitor.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_Loading.h"
#include "ui/main/Wnd_PinCode.h"

#include <QLabel>
#include <QStackedWidget>

#include <functional>
#include <memory>

using Trigger = std::function<void(MainWindow &)>;
Q_DECLARE_METATYPE(Trigger)

namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void injectAuth(const char *code)
{
    WSClient::instance()->injectFrame(
        QStringLiteral(R"({"command":"auth","code":"%1","uup_id":1001})").arg(QLatin1String(code)));
}

int pinPages(const MainWindow &window)
{
    int count = 0;
    for (int i = 0; i < window.pageStack()->count(); ++i)
        count += qobject_cast<Wnd_PinCode *>(window.pageStack()->widget(i)) ? 1 : 0;
    return count;
}

// Brings a fresh window into a state: 0 on the log-in page, 1 application shown, 2 locked.
void enterState(MainWindow &window, int state)
{
    window.show();
    QCoreApplication::processEvents(); // afterConstruction
    if (state == 0)
        window.showAuthorisation();
    if (state >= 1)
        window.showDoubleWidget();
    if (state == 2)
        window.showPincode();
    flushDeletes();
}

} // namespace

class TestMainWindowStates : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void lockTriggers_data();
    void lockTriggers();
    void collapsedWindowStaysWithinReach_data();
    void collapsedWindowStaysWithinReach();
    void closingEndsTheProgramUnlessTheTrayKeepsIt_data();
    void closingEndsTheProgramUnlessTheTrayKeepsIt();
    void authCodes_data();
    void authCodes();
    void unlockReturnsToTheSameApplicationPage();
    void leavingTheSessionDropsThePageAndTheKeys();
    void platformAndInactivityLockThroughApplication_data();
    void platformAndInactivityLockThroughApplication();
    void connectionBannerWrapsInsideTheWindow_data();
    void connectionBannerWrapsInsideTheWindow();

private:
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
};

void TestMainWindowStates::init()
{
    settings->setLastConnectedServer(QString());
    for (const QString &server : settings->servers())
        settings->removeServer(server);
}

void TestMainWindowStates::cleanup()
{
    WSClient::instance()->stop();
    flushDeletes();
    QCoreApplication::processEvents();
    flushDeletes();
}

void TestMainWindowStates::startUp_data()
{
    QTest::addColumn<QString>("lastServer");
    QTest::addColumn<QStringList>("servers");

    QTest::newRow("first start") << QString() << QStringList();
    QTest::newRow("shorter than the scheme")
        << QStringLiteral("wss:") << QStringList{"wss:", "127.0.0.1:1"};
    QTest::newRow("other letter case")
        << QStringLiteral("wss://LOCALHOST:1") << QStringList{"localhost:1"};
    // Refused at once on loopback: the attempt fails while the selector was the page before.
    QTest::newRow("connection refused")
        << QStringLiteral("wss://127.0.0.1:1") << QStringList{"127.0.0.1:1"};
}

void TestMainWindowStates::startUp()
{
    QFETCH(QString, lastServer);
    QFETCH(QStringList, servers);
    for (const QString &server : servers)
        settings->addServer(server);
    settings->setLastConnectedServer(lastServer);

    MainWindow window;
    // The first page comes straight away: the selector, unless the last server is connected to
    // again, and then no selector is shown before the loading page.
    const bool resumes = QByteArray(QTest::currentDataTag()) == "connection refused";
    if (resumes)
        QVERIFY(qobject_cast<Wnd_Loading *>(window.currentPage()));
    else
        QCOMPARE(window.currentPage(), window.serverSelector());
    QCOMPARE(window.findChildren<Wnd_Loading *>().size(), resumes ? 1 : 0);
    QSignalSpy locked(&window, &MainWindow::sessionLocked);
    QSignalSpy errors(WSClient::instance(), &WSClient::connectionError);
    QCoreApplication::processEvents();

    if (QByteArray(QTest::currentDataTag()) == "connection refused") {
        QVERIFY(qobject_cast<Wnd_Loading *>(window.currentPage()));
        QVERIFY(errors.wait(10000));
    }
    QCOMPARE(window.currentPage(), window.serverSelector());
    QCOMPARE(window.sessionState(), 0);
    QVERIFY(locked.count() >= 1);
    if (!errors.isEmpty()) {
        QCOMPARE(window.serverSelector()->findChild<QLabel *>(QStringLiteral("errorLabel"))->text(),
                 errors.first().first().toString());
        QVERIFY(settings->lastConnectedServer().isEmpty());
    }
}

void TestMainWindowStates::lockTriggers_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<bool>("hidden");

    const Trigger collapse = [](MainWindow &w) { w.makeCollapse(); };
    const Trigger hibernation = [](MainWindow &w) { w.hibernationCollapse(); };
    const Trigger minimise = [](MainWindow &w) { w.setWindowState(Qt::WindowMinimized); };
    const Trigger close = [](MainWindow &w) { w.close(); };
    const Trigger serverLocked = [](MainWindow &) { injectAuth("locked"); };

    QTest::newRow("inactivity, logged out") << 0 << collapse << 0 << false;
    QTest::newRow("inactivity, shown") << 1 << collapse << 2 << true;
    QTest::newRow("inactivity, locked") << 2 << collapse << 2 << false;
    QTest::newRow("platform notice, logged out") << 0 << hibernation << 0 << false;
    QTest::newRow("platform notice, shown") << 1 << hibernation << 2 << false;
    QTest::newRow("minimised, logged out") << 0 << minimise << 0 << false;
    QTest::newRow("minimised, shown") << 1 << minimise << 2 << false;
    QTest::newRow("closed, logged out") << 0 << close << 0 << true;
    QTest::newRow("closed, shown") << 1 << close << 2 << true;
    QTest::newRow("closed, locked") << 2 << close << 2 << true;
    QTest::newRow("server locked, logged out") << 0 << serverLocked << 2 << false;
    QTest::newRow("server locked twice") << 2 << serverLocked << 2 << false;
    QTest::newRow("server locked, shown") << 1 << serverLocked << 1 << false;
}

void TestMainWindowStates::lockTriggers()
{
    QFETCH(int, state);
    QFETCH(Trigger, trigger);
    QFETCH(int, expectedState);
    QFETCH(bool, hidden);

    MainWindow window;
    // Hiding is for a desktop with a tray; without one, see collapsedWindowStaysWithinReach.
    window.tray()->setAvailability([] { return true; });
    enterState(window, state);
    QWidget *page = window.applicationPage();
    QSignalSpy locked(&window, &MainWindow::sessionLocked);
    QSignalSpy started(&window, &MainWindow::sessionStarted);

    trigger(window);
    flushDeletes();

    QCOMPARE(window.sessionState(), expectedState);
    QCOMPARE(window.isHidden(), hidden);
    QCOMPARE(started.count(), 0);
    const bool enteredLock = expectedState == 2 && state != 2;
    QCOMPARE(locked.count(), enteredLock ? 1 : 0);
    QCOMPARE(pinPages(window), expectedState == 2 ? 1 : 0);
    if (expectedState == 2)
        QVERIFY(qobject_cast<Wnd_PinCode *>(window.currentPage()));
    // Locking keeps the application page behind the PIN page.
    QCOMPARE(window.applicationPage(), page);
    // Closing ends the program only when nobody is logged in.
    if (QByteArray(QTest::currentDataTag()).startsWith("closed"))
        QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), state == 0);
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindowStates::collapsedWindowStaysWithinReach_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<int>("collapseType"); // 0 to the tray, 1 to the task bar
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("hidden");       // else minimised
    QTest::addColumn<bool>("otherInFront"); // another window of ours takes the focus meanwhile

    const Trigger collapse = [](MainWindow &w) { w.makeCollapse(); };
    const Trigger close = [](MainWindow &w) { w.close(); };
    QTest::newRow("inactivity, to the tray") << collapse << 0 << true << true << true;
    QTest::newRow("inactivity, to the tray, alone") << collapse << 0 << true << true << false;
    QTest::newRow("inactivity, to the tray, no tray") << collapse << 0 << false << false << true;
    QTest::newRow("inactivity, to the task bar") << collapse << 1 << true << false << true;
    QTest::newRow("inactivity, to the task bar, alone") << collapse << 1 << true << false << false;
    QTest::newRow("inactivity, to the task bar, no tray")
        << collapse << 1 << false << false << true;
    QTest::newRow("closed") << close << 0 << true << true << true;
}

// A hidden window comes back only through the tray (or another start); where there is none, it
// is minimised instead (closing it then ends the program: closingEndsTheProgramUnlessTheTrayKeepsIt). Either way showApplication brings it back in front of other windows.
void TestMainWindowStates::collapsedWindowStaysWithinReach()
{
    QFETCH(Trigger, trigger);
    QFETCH(int, collapseType);
    QFETCH(bool, tray);
    QFETCH(bool, hidden);
    QFETCH(bool, otherInFront);
    settings->setCollapseType(collapseType);
    const auto restore = qScopeGuard([this] {
        settings->setCollapseType(0);
        QGuiApplication::setQuitOnLastWindowClosed(false);
    });

    MainWindow window;
    window.tray()->setAvailability([tray] { return tray; });
    enterState(window, 1);
    trigger(window);
    flushDeletes();

    QCOMPARE(window.sessionState(), 2);
    QVERIFY(qobject_cast<Wnd_PinCode *>(window.currentPage()));
    QCOMPARE(window.isHidden(), hidden);
    QCOMPARE(window.isMinimized(), !hidden);

    QWidget other;
    if (otherInFront) {
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    }

    window.showApplication();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
    // Still locked: coming back shows the PIN page.
    QCOMPARE(window.sessionState(), 2);
    QVERIFY(qobject_cast<Wnd_PinCode *>(window.currentPage()));
}

void TestMainWindowStates::closingEndsTheProgramUnlessTheTrayKeepsIt_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("tray");

    QTest::newRow("logged out") << 0 << true;
    QTest::newRow("logged out, no tray") << 0 << false;
    QTest::newRow("shown, no tray") << 1 << false;
    QTest::newRow("locked, no tray") << 2 << false;
}

// Without a tray a closed window could come back from nowhere, so closing it ends the program in
// every state; the window's geometry is kept for the next start either way. (With a tray and a
// session the program lives on: lockTriggers.)
void TestMainWindowStates::closingEndsTheProgramUnlessTheTrayKeepsIt()
{
    QFETCH(int, state);
    QFETCH(bool, tray);
    const auto restore = qScopeGuard([] { QGuiApplication::setQuitOnLastWindowClosed(false); });

    MainWindow window;
    window.tray()->setAvailability([tray] { return tray; });
    enterState(window, state);
    window.resize(913, 655);

    // The program's own event loop, as main runs it: only an end of the program returns 0.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer hung; // only ends a run where nothing ended the loop
    hung.setSingleShot(true);
    connect(&hung, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    hung.start(60000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(!window.isVisible());
    QWidget stored;
    stored.setObjectName(QStringLiteral("MainWindow"));
    settings->restoreGeometry(&stored);
    QCOMPARE(stored.size(), QSize(913, 655));
}

void TestMainWindowStates::authCodes_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("pinPage");
    QTest::addColumn<QString>("error");

    QTest::newRow("ok") << QByteArray("ok") << false << QString();
    QTest::newRow("locked") << QByteArray("locked") << true << QString();
    QTest::newRow("unknown") << QByteArray("OK") << false
                             << QStringLiteral("Unknown authorisation command");
}

void TestMainWindowStates::authCodes()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, pinPage);
    QFETCH(QString, error);

    MainWindow window;
    QCoreApplication::processEvents();
    QSignalSpy fake(&window, &MainWindow::fakeRelogin);
    injectAuth(code.constData());
    flushDeletes();

    if (pinPage) {
        QVERIFY(qobject_cast<Wnd_PinCode *>(window.currentPage()));
    } else {
        QCOMPARE(window.currentPage(), window.authorisationPage());
        QCOMPARE(
            window.authorisationPage()->findChild<QLabel *>(QStringLiteral("errLabel"))->text(),
            error);
    }
    QCOMPARE(fake.count(), 0);

    // While the application is shown and nobody asked to reconnect, a greeting changes nothing.
    window.showDoubleWidget();
    QWidget *page = window.currentPage();
    injectAuth(code.constData());
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.sessionState(), 1);
    QCOMPARE(fake.count(), 0);
}

void TestMainWindowStates::unlockReturnsToTheSameApplicationPage()
{
    MainWindow window;
    enterState(window, 2);
    QPointer<QWidget> pin = window.currentPage();
    QWidget *application = window.applicationPage();
    QSignalSpy started(&window, &MainWindow::sessionStarted);

    // The server accepted the password of the PIN page.
    emit WSClient::instance()->loginSuccess();
    flushDeletes();

    QCOMPARE(window.sessionState(), 1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(window.currentPage(), application);
    QVERIFY(pin.isNull());
}

void TestMainWindowStates::leavingTheSessionDropsThePageAndTheKeys()
{
    MainWindow window;
    enterState(window, 1);
    QPointer<DoubleWidget> page = window.applicationPage();
    ServerParameters::instance()->setPrivateKey("key");
    ServerParameters::instance()->setPrivateKeyKey("key of the key");

    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(window.currentPage(), window.authorisationPage());
    QCOMPARE(window.sessionState(), 0);
    QVERIFY(!window.applicationPage());
    // The page goes first, then the list and the keys.
    QVERIFY(!page.isNull());
    QCOMPARE(ServerParameters::instance()->privateKey(), QByteArray("key"));
    flushDeletes();
    QVERIFY(page.isNull());
    QCOMPARE(ServerParameters::instance()->privateKey(), QByteArray("key"));
    QCoreApplication::processEvents();
    QVERIFY(ServerParameters::instance()->privateKey().isEmpty());
    QVERIFY(ServerParameters::instance()->privateKeyKey().isEmpty());

    // Every way back to the selector or the log-in page is safe without a page.
    window.showServerSelector();
    window.showAuthorisation();
    window.resetDoubleWidget();
}

void TestMainWindowStates::platformAndInactivityLockThroughApplication_data()
{
    QTest::addColumn<QString>("notice");
    QTest::newRow("suspending") << QStringLiteral("suspending");
    QTest::newRow("session unlocked") << QStringLiteral("unlocked");
    QTest::newRow("inactivity time-out") << QStringLiteral("inactivity");
}

void TestMainWindowStates::platformAndInactivityLockThroughApplication()
{
    QFETCH(QString, notice);
    SessionEventsInjector *injector = nullptr;
    SessionEvents::setFactory([&injector](QObject *parent) {
        injector = new SessionEventsInjector(parent);
        return injector;
    });
    Application *application = Singletone<Application>::Get();

    int stateAfter = -1;
    bool monitoredWhileShown = false;
    bool monitoredAfter = true;
    QTimer::singleShot(0, [&] {
        auto *window = static_cast<MainWindow *>(application->window());
        window->showDoubleWidget();
        monitoredWhileShown = application->inactivityMonitor() != nullptr;
        if (notice == QLatin1String("suspending"))
            injector->suspend();
        else if (notice == QLatin1String("unlocked"))
            injector->unlock();
        else
            emit application->inactivityMonitor()->triggered();
        stateAfter = window->sessionState();
        monitoredAfter = application->inactivityMonitor() != nullptr;
        QCoreApplication::exit(0);
    });
    QCOMPARE(application->run(), 0);
    SessionEvents::setFactory(nullptr);

    QVERIFY(monitoredWhileShown);
    QCOMPARE(stateAfter, 2);
    QVERIFY(!monitoredAfter);
}

void TestMainWindowStates::connectionBannerWrapsInsideTheWindow_data()
{
    QTest::addColumn<bool>("russian");
    QTest::newRow("English") << false;
    QTest::newRow("Russian") << true;
}

void TestMainWindowStates::connectionBannerWrapsInsideTheWindow()
{
    QFETCH(bool, russian);
    std::unique_ptr<pagesfit::Russian> inRussian;
    if (russian)
        inRussian = std::make_unique<pagesfit::Russian>();
    MainWindow window;
    // Shown after the log-in page, as after a log-in: an error now goes to the alert bar.
    enterState(window, 0);
    window.showDoubleWidget();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // At its least size, where the banner has the least room.
    window.resize(800, 600);
    QCoreApplication::processEvents();
    QCOMPARE(window.minimumSize(), QSize(800, 600));
    QCOMPARE(window.size(), QSize(800, 600));

    // As long as a network's error reads at times.
    const QString error =
        QStringLiteral("The remote host closed the connection before it answered. ").repeated(6);
    window.onConnectionError(error);
    auto *label = window.findChild<QLabel *>(QStringLiteral("helpErrorLabel"));
    QVERIFY(label);
    QTRY_VERIFY(label->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    // Not a pixel larger, nor a larger least size.
    QCOMPARE(window.size(), QSize(800, 600));
    QCOMPARE(window.minimumSize(), QSize(800, 600));
    QCOMPARE(label->text(), error);
    // Wrapped into the room it has, none of it cut off, all of it inside the window.
    QVERIFY(label->width() >= label->minimumSizeHint().width());
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    const QRect inWindow(label->mapTo(&window, QPoint()), label->size());
    QVERIFY2(window.rect().contains(inWindow), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(inWindow.x())
                                                              .arg(inWindow.y())
                                                              .arg(inWindow.width())
                                                              .arg(inWindow.height())));
    if (qEnvironmentVariableIsSet("KORVAIN_SHOTS"))
        window.grab().save(qEnvironmentVariable("KORVAIN_SHOTS") + QStringLiteral("/banner-") +
                           QLatin1String(QTest::currentDataTag()) + QStringLiteral(".png"));
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestMainWindowStates)
#include "tst_mainwindowstates.moc"
