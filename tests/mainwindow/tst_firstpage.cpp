// The main window at a first start, up to its first page, the server selection: nothing the page
// does not show is made before it, none of the other pages either. The packed pictures load no
// image plug-in but the one their name names (Qt's own PNG reader reads the PNG ones); no call
// window or QML screen exists, no sound player runs, no media framework is loaded. The first call
// makes its window, which rings and shows as always; after the log-in the windows are made once
// the application page has been drawn whole.
#include "MainWindowTestMain.h"

#include "../calls/FakeCallPeer.h"
#include "LoadedLibraries.h"
#include "calls/CallWidget.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallWidget.h"
#include "calls/ChatCallsDirector.h"
#include "core/web/WSClient.h"
#include "ui/main/AppSectionPanel.h"
#include "ui/main/AppSystemTray.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerEditor.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"

#include <QJsonArray>
#include <QLabel>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QStackedWidget>

using ShowPage = void (MainWindow::*)();
Q_DECLARE_METATYPE(ShowPage)

namespace {

template <typename T>
QList<T *> everywhere()
{
    QList<T *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *itself = qobject_cast<T *>(window))
            found << itself;
        found << window->findChildren<T *>();
    }
    return found;
}

} // namespace

class TestFirstPage : public QObject {
    Q_OBJECT
private slots:
    void nothingButThePageBeforeIt();
    void aPageComesOnceWhenFirstShown_data();
    void aPageComesOnceWhenFirstShown();
    void theFirstCallsMakeTheirWindows();
    void aCallFromTheServerMakesItsWindow_data();
    void aCallFromTheServerMakesItsWindow();
    void theCallWindowsComeOnceThePageIsDrawn();
};

void TestFirstPage::nothingButThePageBeforeIt()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    QCOMPARE(window.currentPage(), window.serverSelector());

    QVERIFY(everywhere<ServerEditor>().isEmpty());
    QVERIFY(everywhere<Wnd_Auth>().isEmpty());
    QVERIFY(everywhere<Wnd_ResetPwd>().isEmpty());
    QVERIFY(everywhere<Wnd_RegistrationCode>().isEmpty());
    QVERIFY(everywhere<Wnd_Registration>().isEmpty());
    // The tray's picture is an .ico, read by the one plug-in of that name.
    for (const QString &path : loadedLibraries(QStringLiteral("/imageformats/")))
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("libqico.so"));
    QVERIFY(everywhere<Calls::CallWidget>().isEmpty());
    QVERIFY(everywhere<QQuickWidget>().isEmpty());
    QVERIFY(!window.tray()->soundPlayer()->playbackThread());
    QCOMPARE(loadedLibraries(QStringLiteral("/mediaservice/")), QStringList());
    QCOMPARE(loadedLibraries(QStringLiteral("libgst")), QStringList());
}

void TestFirstPage::aPageComesOnceWhenFirstShown_data()
{
    QTest::addColumn<ShowPage>("show");
    QTest::addColumn<QString>("className");
    QTest::newRow("server editor") << ShowPage(&MainWindow::showServerEditor)
                                   << QStringLiteral("ServerEditor");
    QTest::newRow("log-in") << ShowPage(&MainWindow::showAuthorisation)
                            << QStringLiteral("Wnd_Auth");
    QTest::newRow("password reset")
        << ShowPage(&MainWindow::showResetPassword) << QStringLiteral("Wnd_ResetPwd");
    QTest::newRow("registration code")
        << ShowPage(&MainWindow::showRegistrationCode) << QStringLiteral("Wnd_RegistrationCode");
    QTest::newRow("registration") << ShowPage(&MainWindow::showRegistration)
                                  << QStringLiteral("Wnd_Registration");
}

void TestFirstPage::aPageComesOnceWhenFirstShown()
{
    QFETCH(ShowPage, show);
    QFETCH(QString, className);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int before = window.pageStack()->count();

    (window.*show)();
    QWidget *page = window.currentPage();
    QVERIFY(page->inherits(qPrintable(className)));
    QVERIFY(page->isVisible());
    QCOMPARE(window.pageStack()->count(), before + 1);

    window.showServerSelector();
    (window.*show)();
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.pageStack()->count(), before + 1);
}

void TestFirstPage::theFirstCallsMakeTheirWindows()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    emit window.callsDirector()->incomingCall(1002, false);
    QCOMPARE(everywhere<Calls::CallWidget>().size(), 1);
    QVERIFY(window.callWindow()->isVisible());
    QCOMPARE(everywhere<Calls::CallWidget>().first(), window.callWindow());

    emit window.chatCallsDirector()->incomingCall(5, false);
    QCOMPARE(everywhere<Calls::ChatCallWidget>().size(), 1);
    QVERIFY(window.chatCallWindow()->isVisible());
    QCOMPARE(everywhere<Calls::ChatCallWidget>().first(), window.chatCallWindow());
    // Both ring.
    QCOMPARE(window.callWindow()->mediaPlayer()->state(), Calls::SoundPlayer::PlayingState);
    QCOMPARE(window.chatCallWindow()->player()->state(), Calls::SoundPlayer::PlayingState);

    emit window.callsDirector()->callEnd();
    emit window.chatCallsDirector()->callEnd();
}

void TestFirstPage::aCallFromTheServerMakesItsWindow_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("group");
    QTest::newRow("one-to-one invitation")
        << R"({"command":"call_invite","invite_id":"inv-1","from":1002,"to":1001})" << false;
    QTest::newRow("group call ringing")
        << R"({"command":"chatCall.Notification.Ringing","chat_id":5,"user_id":1002})" << true;
}

// What the server says of a call, in a client that has made no call window yet: the call makes
// its window, which shows and rings; the other kind of window is still not made.
void TestFirstPage::aCallFromTheServerMakesItsWindow()
{
    QFETCH(QString, frame);
    QFETCH(bool, group);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The server's ICE servers, as its information brings them; the peers are stand-ins.
    window.callsDirector()->setPeerFactory([](AudioInput *, QJsonObject *ice, QObject *parent) {
        return new FakeCallPeer(ice, 1, parent);
    });
    emit WSClient::instance()->setIceServers(QJsonObject{{"iceServers", QJsonArray()}});
    QVERIFY(everywhere<Calls::CallWidget>().isEmpty());
    QVERIFY(everywhere<Calls::ChatCallWidget>().isEmpty());

    WSClient::instance()->injectFrame(frame);
    if (group) {
        const QList<Calls::ChatCallWidget *> made = everywhere<Calls::ChatCallWidget>();
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first()->isVisible());
        QCOMPARE(made.first()->player()->sound().source, QUrl(QStringLiteral("qrc:/mp3/ring.mp3")));
        QVERIFY(everywhere<Calls::CallWidget>().isEmpty());
        emit made.first()->requestReject();
        QVERIFY(!made.first()->isVisible());
    } else {
        const QList<Calls::CallWidget *> made = everywhere<Calls::CallWidget>();
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first()->isVisible());
        const auto *kind = made.first()->findChild<QLabel *>(QStringLiteral("typeCall"));
        QVERIFY(kind);
        QCOMPARE(kind->text(), QStringLiteral("Incoming call"));
        QCOMPARE(made.first()->mediaPlayer()->sound().source,
                 QUrl(QStringLiteral("qrc:/mp3/ring.mp3")));
        QVERIFY(everywhere<Calls::ChatCallWidget>().isEmpty());
        WSClient::instance()->injectFrame(QStringLiteral(
            R"({"command":"call_reject","invite_id":"inv-1","from":1002,"to":1001})"));
        QVERIFY(!made.first()->isVisible());
    }
}

// Logged in, the application page is drawn whole, its section bar's scene rendered and shown,
// before either call window (and its sound player) is made; then the client makes both, styled,
// with their native windows, laid out and drawn once, hidden, and the first calls show the ones
// made.
void TestFirstPage::theCallWindowsComeOnceThePageIsDrawn()
{
    // Each paint of the page or of its section bar: what it painted, whether the bar's scene had
    // been rendered by then, and how many call windows there were.
    struct Paint {
        bool bar;
        bool rendered;
        int windows;
    };
    struct Paints : QObject {
        QList<Paint> seen;
        bool rendered = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint &&
                (qobject_cast<DoubleWidget *>(watched) || qobject_cast<AppSectionPanel *>(watched)))
                seen << Paint{qobject_cast<AppSectionPanel *>(watched) != nullptr, rendered,
                              int(everywhere<Calls::CallWidget>().size() +
                                  everywhere<Calls::ChatCallWidget>().size())};
            return false;
        }
    } paints;

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    qApp->installEventFilter(&paints);
    window.showDoubleWidget();
    auto *bar = window.applicationPage()->findChild<AppSectionPanel *>();
    QVERIFY(bar);
    connect(
        bar->quickWindow(), &QQuickWindow::afterRendering, &paints,
        [&paints] { paints.rendered = true; }, Qt::DirectConnection);
    const auto drawnWhole = [&paints] {
        return std::find_if(paints.seen.cbegin(), paints.seen.cend(),
                            [](const Paint &p) { return p.bar && p.rendered; });
    };
    QTRY_VERIFY(drawnWhole() != paints.seen.cend());
    QTRY_COMPARE(everywhere<Calls::CallWidget>().size(), 1);
    QTRY_COMPARE(everywhere<Calls::ChatCallWidget>().size(), 1);
    qApp->removeEventFilter(&paints);

    const auto whole = drawnWhole();
    QVERIFY(std::any_of(paints.seen.cbegin(), whole, [](const Paint &p) { return !p.bar; }));
    for (auto it = paints.seen.cbegin(); it != whole + 1; ++it)
        QCOMPARE(it->windows, 0);

    Calls::CallWidget *direct = everywhere<Calls::CallWidget>().first();
    Calls::ChatCallWidget *group = everywhere<Calls::ChatCallWidget>().first();
    QVERIFY(!direct->isVisible());
    QVERIFY(!group->isVisible());
    // Ready as a first show would make them, hidden all the same.
    QTRY_VERIFY(direct->testAttribute(Qt::WA_WState_Created));
    QTRY_VERIFY(group->testAttribute(Qt::WA_WState_Created));
    QVERIFY(direct->testAttribute(Qt::WA_WState_Polished));
    QVERIFY(group->testAttribute(Qt::WA_WState_Polished));
    // Laid out to the size they first show at and drawn once off screen: the group call's scene
    // has been rendered (a scene never rendered grabs as a null image), so a first show does
    // not render it before the window appears.
    QTRY_VERIFY(!direct->testAttribute(Qt::WA_PendingResizeEvent));
    QTRY_VERIFY(!group->testAttribute(Qt::WA_PendingResizeEvent));
    QVERIFY(!group->grabFramebuffer().isNull());
    QVERIFY(!direct->isVisible());
    QVERIFY(!group->isVisible());
    QVERIFY(!direct->mediaPlayer()->playbackThread());
    QVERIFY(!group->player()->playbackThread());

    emit window.callsDirector()->incomingCall(1002, false);
    emit window.chatCallsDirector()->incomingCall(5, false);
    QCOMPARE(everywhere<Calls::CallWidget>(), QList<Calls::CallWidget *>{direct});
    QCOMPARE(everywhere<Calls::ChatCallWidget>(), QList<Calls::ChatCallWidget *>{group});
    QVERIFY(direct->isVisible());
    QVERIFY(group->isVisible());
    emit window.callsDirector()->callEnd();
    emit window.chatCallsDirector()->callEnd();
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestFirstPage)
#include "tst_firstpage.moc"
