// The call machinery as the main window wires it: the local ICE server file, the shared
// microphone, the call-in-progress callable, and the signals between the directors, the call
// windows and the connection.
#include "MainWindowTestMain.h"

#include "app/Settings.h"
#include "calls/AudioInput.h"
#include "calls/CallWidget.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallWidget.h"
#include "calls/ChatCallsDirector.h"
#include "core/web/WSClient.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QJsonArray>

namespace {

const QJsonObject ServerIce{{"iceServers", QJsonArray{QJsonObject{{"url", "turn:server"}}}}};
const QJsonObject FileIce{{"iceServers", QJsonArray{QJsonObject{{"url", "stun:file"}}}}};

QStringList sentCommands(const QStringList &frames)
{
    QStringList commands;
    for (const QString &frame : frames)
        commands << frame.section(QLatin1Char('='), 0, 0);
    return commands;
}

} // namespace

class TestCallDirectors : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void localIceServers_data();
    void localIceServers();
    void microphoneIsShared_data();
    void microphoneIsShared();
    void callInProgressSeesBothDirectors();
    void directorsTalkToTheConnection();
    void rsaKeyRenewedAtLogoutAndCriticalError();
    void directorsSignalsWhileTheWindowGoes_data();
    void directorsSignalsWhileTheWindowGoes();
};

void TestCallDirectors::cleanup()
{
    QFile::remove(QStringLiteral("webRTC.config"));
    WSClient::instance()->setFrameTap(nullptr);
}

void TestCallDirectors::localIceServers_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QJsonObject>("atStart");
    QTest::addColumn<QJsonObject>("afterServer");

    QTest::newRow("no file") << QByteArray() << QJsonObject() << ServerIce;
    QTest::newRow("file") << QJsonDocument(FileIce).toJson() << FileIce << FileIce;
    // A broken file is ignored with a warning, rather than cutting the server's servers off.
    QTest::newRow("invalid JSON") << QByteArray("{\"iceServers\": [") << QJsonObject() << ServerIce;
}

void TestCallDirectors::localIceServers()
{
    QFETCH(QByteArray, file);
    QFETCH(QJsonObject, atStart);
    QFETCH(QJsonObject, afterServer);
    if (!file.isEmpty()) {
        QFile config(QStringLiteral("webRTC.config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(file);
    }
    if (QByteArray(QTest::currentDataTag()) == "invalid JSON")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("webRTC.config"));

    MainWindow window;
    QCOMPARE(window.callsDirector()->iceServers(), atStart);
    QCOMPARE(window.chatCallsDirector()->iceServers(), atStart);

    emit WSClient::instance()->setIceServers(ServerIce);
    QCOMPARE(window.callsDirector()->iceServers(), afterServer);
    QCOMPARE(window.chatCallsDirector()->iceServers(), afterServer);
}

void TestCallDirectors::microphoneIsShared_data()
{
    QTest::addColumn<bool>("groupWindow");
    QTest::newRow("one-to-one window") << false;
    QTest::newRow("group call window") << true;
}

void TestCallDirectors::microphoneIsShared()
{
    QFETCH(bool, groupWindow);
    KorvainSettings::Settings::instance()->setPreferredAudioInput(QStringLiteral("mic-a"));
    MainWindow window;
    AudioInput *audio = window.audioInput();
    QCOMPARE(window.callsDirector()->audioInput(), audio);
    QCOMPARE(window.chatCallsDirector()->audioInput(), audio);
    QCOMPARE(audio->device(), QStringLiteral("mic-a"));
    KorvainSettings::Settings::instance()->setPreferredAudioInput(QStringLiteral("mic-b"));
    QCOMPARE(audio->device(), QStringLiteral("mic-b"));

    const auto toggle = [&](bool on) {
        if (groupWindow)
            emit window.chatCallWindow()->micStateChange(on);
        else
            emit window.callWindow()->micStateChange(on);
    };
    // The buttons reach the real microphone: it runs when the system has an input device (the
    // preference names none, so the default is used).
    toggle(true);
    QCOMPARE(audio->isRunning(), !QAudioDeviceInfo::defaultInputDevice().isNull());
    QVERIFY(audio->captureObject());
    toggle(false);
    QVERIFY(!audio->isRunning());
}

void TestCallDirectors::callInProgressSeesBothDirectors()
{
    MainWindow window;
    QVERIFY(!window.callsDirector()->othersInCall());
    // A group call rings: asking for a one-to-one call finds a call in progress.
    window.chatCallsDirector()->requestCall(5);
    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"chatCall.GetState","state":0})"));
    QVERIFY(window.callsDirector()->othersInCall());
    QVERIFY(window.chatCallsDirector()->othersInCall());
    emit window.chatCallWindow()->requestReject();
    QVERIFY(!window.callsDirector()->othersInCall());
}

void TestCallDirectors::directorsTalkToTheConnection()
{
    QStringList frames;
    WSClient::instance()->setFrameTap([&frames](const QString &frame) { frames << frame; });
    MainWindow window;
    Calls::CallsDirector *director = window.callsDirector();

    emit director->requestCallInvite(1002, QStringLiteral("streamer"));
    emit director->callAccept(QStringLiteral("invite"), QStringLiteral("streamer"));
    emit director->callReject(QStringLiteral("invite"));
    emit director->sendCallSDP(QStringLiteral("invite"), QStringLiteral("sdp"),
                               QStringLiteral("offer"), QStringLiteral("key"));
    window.chatCallsDirector()->requestCall(5);
    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"chatCall.GetState","state":0})"));
    QCOMPARE(sentCommands(frames), (QStringList{"callInvite", "callAccept", "callReject", "callSdp",
                                                "chatCall.GetState", "chatCall.Ring"}));

    // What the directors are told comes from the connection's commands.
    QSignalSpy directorBusy(director, &Calls::CallsDirector::callBusy);
    QSignalSpy sdp(director, &Calls::CallsDirector::handleCallSDP);
    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"call_busy"})"));
    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"call_sdp","invite_id":"x"})"));
    QCOMPARE(directorBusy.count(), 1);
    QCOMPARE(sdp.count(), 1);
}

void TestCallDirectors::rsaKeyRenewedAtLogoutAndCriticalError()
{
    MainWindow window;
    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(window.callsDirector()->rsaKeyUpdates(), 1);
    emit WSClient::instance()->criticalError(QStringLiteral("broken"));
    QCOMPARE(window.callsDirector()->rsaKeyUpdates(), 2);
}

void TestCallDirectors::directorsSignalsWhileTheWindowGoes_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("whenTheMicrophoneGoes"); // else while its own call window goes
    QTest::newRow("one-to-one, its window going") << false << false;
    QTest::newRow("one-to-one, the microphone going") << false << true;
    QTest::newRow("group, its window going") << true << false;
}

// A call that ends while the main window goes, and its director says so (the call's parts going
// one by one): no call window that went is reached, and none is made.
void TestCallDirectors::directorsSignalsWhileTheWindowGoes()
{
    QFETCH(bool, group);
    QFETCH(bool, whenTheMicrophoneGoes);

    auto *window = new MainWindow;
    Calls::CallsDirector *calls = window->callsDirector();
    Calls::ChatCallsDirector *chatCalls = window->chatCallsDirector();
    QObject *callWindow = group ? static_cast<QObject *>(window->chatCallWindow())
                                : static_cast<QObject *>(window->callWindow());
    QObject *goes = whenTheMicrophoneGoes ? static_cast<QObject *>(window->audioInput()) : callWindow;
    int told = 0;
    connect(goes, &QObject::destroyed, [&told, group, calls, chatCalls] {
        ++told;
        if (group)
            emit chatCalls->callEnd();
        else
            emit calls->callEnd();
    });
    delete window;
    QCOMPARE(told, 1);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<Calls::CallWidget *>(widget)
                     && !qobject_cast<Calls::ChatCallWidget *>(widget),
                 "a call window made while the main window went");
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestCallDirectors)
#include "tst_calldirectors.moc"
