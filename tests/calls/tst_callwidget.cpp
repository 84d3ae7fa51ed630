// The one-to-one call window: what each state shows and plays, the talk time, who is shown for
// an id, the buttons, the delayed close after a busy or error notice and its cancelling by a newer
// call, a player that fails, and pictures of every state in both languages. Sounds go to the
// test run's PulseAudio null sink; with no sound server at all the window works on in silence.
// KORVAIN_SHOTS=<folder> keeps the pictures to be looked at.
#include "SandboxTestMain.h"

#include "AudioTestTools.h"
#include "app/ServerParameters.h"
#include "calls/CallWidget.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdIconWidget.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>

using Calls::CallWidget;

namespace {

// Users and chats are numbered apart, so their ids meet: Anna, a contact, and Boris, a member
// of one of our chats but no contact, share their ids with chats; the Budget chat's id is no
// user's we know.
const int annaId = 5;
const int borisId = 30;
const int budgetChatId = 31;
const int strangerId = 999;

// One state of the window: the director's signals (and the user's clicks) that lead there, and
// what the window then shows and plays. "accept" is "shown", "disabled" or "hidden"; "sound" is
// the playlist's file with "loop" or "once", and whether it plays.
struct State {
    const char *name;
    QStringList steps;
    QString typeCall;
    QString streamerStatus;
    QString callStatus;
    QString timer;
    QString accept;
    bool microphone;
    QString sound;
    bool playing;
    bool shown;
};

const QString in = QStringLiteral("Входящий вызов");
const QString out = QStringLiteral("Исходящий вызов");
const QString viaStreamer = QStringLiteral("через Korvain-streamer");
const QString streamerStarts = QStringLiteral("Инициализациия Korvain-streamer");
const QString waiting = QStringLiteral("Ожидание ответа");

const QVector<State> &states()
{
    // clang-format off
    static const QVector<State> table{
        {"incoming", {"incoming"}, in, "", "", "", "shown", false, "ring.mp3 loop", true, true},
        {"incoming, streamer", {"incoming streamer"}, in, viaStreamer, streamerStarts, "",
         "disabled", false, "ring.mp3 loop", true, true},
        {"incoming, streamer ready", {"incoming streamer", "streamerReadyToIncomming"}, in,
         viaStreamer, "", "", "shown", false, "ring.mp3 loop", true, true},
        {"incoming, answered", {"incoming", "click accept"}, in, "", "", "", "hidden", false,
         "ring.mp3 loop", true, true},
        {"outgoing", {"outgoing"}, out, "", waiting, "", "hidden", false, "tone.wav loop", true,
         true},
        {"outgoing, streamer", {"outgoing streamer"}, out, viaStreamer, streamerStarts, "",
         "hidden", false, "tone.wav loop", true, true},
        {"outgoing, streamer ready", {"outgoing streamer", "streamerReadyToOutcomming"}, out,
         viaStreamer, waiting, "", "hidden", false, "tone.wav loop", true, true},
        {"data exchange", {"incoming", "click accept", "initConnection"}, in, "",
         "Обмен данными", "", "hidden", false, "ring.mp3 loop", false, true},
        {"talking, microphone off", {"outgoing", "connectionEstablished", "click microphone"},
         out, "", "Соединение установлено", "00:00:00", "hidden", true, "tone.wav loop", false,
         true},
        // A call answered from a conversation window offers no answer button any more.
        {"answered elsewhere, data exchange", {"incoming", "initConnection"}, in, "",
         "Обмен данными", "", "hidden", false, "ring.mp3 loop", false, true},
        {"answered elsewhere, talking", {"incoming", "connectionEstablished"}, in, "",
         "Соединение установлено", "00:00:00", "hidden", true, "ring.mp3 loop", false, true},
        {"talking", {"outgoing", "initConnection", "connectionEstablished"}, out, "",
         "Соединение установлено", "00:00:00", "hidden", true, "tone.wav loop", false, true},
        // The streamer program has the microphone: the window offers no switch for ours.
        {"talking through the streamer",
         {"incoming streamer", "streamerReadyToIncomming", "click accept", "initConnection",
          "connectionEstablished"},
         in, viaStreamer, "Соединение установлено", "00:00:00", "hidden", false, "ring.mp3 loop",
         false, true},
        {"busy", {"outgoing", "callBusy"}, out, "", "Абонент сейчас разговаривает...", "",
         "hidden", false, "busy.mp3 loop", true, true},
        {"microphone error while talking",
         {"incoming", "click accept", "initConnection", "connectionEstablished",
          "microphoneDetectionError"},
         in, "", "Ошибка: Микрофон не найден!", "00:00:00", "hidden", false, "ring.mp3 loop",
         false, true},
        {"microphone error while ringing", {"incoming", "microphoneDetectionError"}, in, "",
         "Ошибка: Микрофон не найден!", "", "hidden", false, "ring.mp3 loop", true, true},
        {"streamer not found", {"outgoing streamer", "streamerNotDetected"}, out, viaStreamer,
         "Ошибка: Korvain-streamer не обнаружен!", "", "hidden", false, "tone.wav loop", true,
         true},
        {"streamer unreachable", {"incoming streamer", "faileContactStreamer"}, in, viaStreamer,
         "Ошибка: не удалось обратиться к Korvain-streamer!", "", "hidden", false,
         "ring.mp3 loop", true, true},
        {"ended", {"incoming", "click accept", "connectionEstablished", "callEnd"}, in, "",
         "Соединение установлено", "00:00:00", "hidden", true, "call_end.mp3 once", true, false},
        // An incoming streamer call that ended before the streamer was ready leaves nothing
        // disabled for the next one.
        {"incoming after a streamer call", {"incoming streamer", "callEnd", "incoming"}, in, "",
         "", "", "shown", false, "ring.mp3 loop", true, true},
    };
    // clang-format on
    return table;
}

template <typename T> T *part(const CallWidget &window, const char *name)
{
    T *child = window.findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no %s in the call window", name);
    return child;
}

QString text(const CallWidget &window, const char *name)
{
    return part<QLabel>(window, name)->text();
}

void run(CallWidget &window, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step == QLatin1String("incoming"))
            window.showIncomingCall(annaId, false);
        else if (step == QLatin1String("incoming streamer"))
            window.showIncomingCall(annaId, true);
        else if (step == QLatin1String("outgoing"))
            window.showOutcomingCall(annaId, false);
        else if (step == QLatin1String("outgoing streamer"))
            window.showOutcomingCall(annaId, true);
        else if (step == QLatin1String("click accept"))
            part<QPushButton>(window, "accept")->click();
        else if (step == QLatin1String("click microphone"))
            part<QPushButton>(window, "microphone")->click();
        else
            QVERIFY2(QMetaObject::invokeMethod(&window, step.toLatin1().constData()),
                     qPrintable(step));
    }
}

// The sound the player was last given, as "<file> loop|once".
QString sound(CallWidget &window)
{
    const Calls::SoundPlayer::Sound given = window.mediaPlayer()->sound();
    if (given.source.isEmpty())
        return QString();
    return given.source.fileName() + (given.loop ? " loop" : " once");
}

bool withoutSoundServer()
{
    return qEnvironmentVariableIsSet("KORVAIN_TEST_NO_SOUND_SERVER");
}

QString acceptState(const CallWidget &window)
{
    const auto *accept = part<QPushButton>(window, "accept");
    if (!accept->isVisibleTo(&window))
        return QStringLiteral("hidden");
    return accept->isEnabled() ? QStringLiteral("shown") : QStringLiteral("disabled");
}

void fire(QTimer *timer)
{
    QMetaObject::invokeMethod(timer, "timeout");
}

} // namespace

class TestCallWidget : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void state_data();
    void state();
    void soundsPlay_data();
    void soundsPlay();
    void talkTime();
    void talkTimeWrapsAfterADay();
    void interlocutor_data();
    void interlocutor();
    void buttonsAndClosing();
    void microphoneButton();
    void noticeClosesTheWindowLater();
    void newCallCancelsThePendingClose_data();
    void newCallCancelsThePendingClose();
    void failingPlayer();
    void noPlayerBeforeTheFirstSound();
    void pictures_data();
    void pictures();
};

void TestCallWidget::initTestCase()
{
    ContactList *contacts = ContactList::instance();
    contacts->addUser(
        new ZD_User(QJsonObject{{"id", annaId}, {"name", "Anna Petrova"}, {"login", "anna.p"}}));
    for (const auto &[id, name] : {std::pair{annaId, "Sales"}, std::pair{borisId, "Planning"},
                                   std::pair{budgetChatId, "Budget"}})
        contacts->addChat(new ZD_Chat(QJsonObject{{"id", id}, {"name", name}, {"owner", 1}}));
    contacts->resolvePendingChatMember(
        new ZD_User(QJsonObject{{"id", borisId}, {"name", "Boris Kim"}, {"login", "boris.k"}}));
    ServerParameters::instance()->fromJson(QJsonObject());
}

void TestCallWidget::state_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < states().size(); ++i)
        QTest::newRow(states().at(i).name) << i;
}

void TestCallWidget::state()
{
    QFETCH(int, index);
    const State &expected = states().at(index);
    CallWidget window;
    run(window, expected.steps);
    QCOMPARE(text(window, "typeCall"), expected.typeCall);
    QCOMPARE(text(window, "streamerStatus"), expected.streamerStatus);
    QCOMPARE(text(window, "callStatus"), expected.callStatus);
    QCOMPARE(text(window, "timer"), expected.timer);
    QCOMPARE(acceptState(window), expected.accept);
    QVERIFY(part<QPushButton>(window, "reject")->isVisibleTo(&window));
    QCOMPARE(part<QPushButton>(window, "microphone")->isVisibleTo(&window), expected.microphone);
    QCOMPARE(sound(window), expected.sound);
    QCOMPARE(window.mediaPlayer()->state() == Calls::SoundPlayer::PlayingState, expected.playing);
    QCOMPARE(window.isVisible(), expected.shown);
    // The talk time runs only while talking.
    QCOMPARE(window.talkClock()->isActive(), expected.timer == "00:00:00" && expected.shown);
}

void TestCallWidget::soundsPlay_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("file");
    QTest::newRow("ring") << QStringList{"incoming"} << "ring.mp3";
    QTest::newRow("dial tone") << QStringList{"outgoing"} << "tone.wav";
    QTest::newRow("busy") << QStringList{"outgoing", "callBusy"} << "busy.mp3";
    QTest::newRow("end") << QStringList{"incoming", "callEnd"} << "call_end.mp3";
}

// Each sound is packed and heard on the null sink at half the volume, one played once to its
// end; without a sound server it fails in silence and the window goes on.
void TestCallWidget::soundsPlay()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, file);
    QFile packed(QStringLiteral(":/mp3/") + file);
    QVERIFY(packed.open(QIODevice::ReadOnly));
    QVERIFY(packed.size() > 1000);
    CallWidget window;
    if (withoutSoundServer()) {
        QSignalSpy errors(window.mediaPlayer(), &Calls::SoundPlayer::error);
        run(window, steps);
        QVERIFY(sound(window).startsWith(file));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
        QCOMPARE(window.mediaPlayer()->state(), Calls::SoundPlayer::StoppedState);
        QVERIFY(window.isVisible() == (steps.last() != "callEnd"));
        return;
    }
    const AudioTest::Listened listened =
        AudioTest::listen(*window.mediaPlayer(), [&] { run(window, steps); });
    QVERIFY(sound(window).startsWith(file));
    QVERIFY2(listened.failure.isEmpty(), listened.failure.constData());
    QVERIFY2(std::abs(listened.heard.level - 0.5) < 0.05, listened.heard.report.constData());
    if (!listened.loop)
        QVERIFY2(listened.heard.missingEnd < 0.02, listened.heard.report.constData());
}

void TestCallWidget::talkTime()
{
    CallWidget window;
    window.showOutcomingCall(annaId, false);
    window.connectionEstablished();
    QCOMPARE(text(window, "timer"), QStringLiteral("00:00:00"));
    QVERIFY(window.talkClock()->isActive());
    QCOMPARE(window.talkClock()->interval(), 1000);
    fire(window.talkClock());
    QCOMPARE(text(window, "timer"), QStringLiteral("00:00:01"));
    QVERIFY(window.talkClock()->isActive());
    for (int i = 0; i < 59; ++i)
        fire(window.talkClock());
    QCOMPARE(text(window, "timer"), QStringLiteral("00:01:00"));
    // A new connection counts from zero again.
    window.connectionEstablished();
    QCOMPARE(text(window, "timer"), QStringLiteral("00:00:00"));
    // A new call clears the time and stops the clock.
    window.showIncomingCall(annaId, false);
    QCOMPARE(text(window, "timer"), QString());
    QVERIFY(!window.talkClock()->isActive());
}

void TestCallWidget::talkTimeWrapsAfterADay()
{
    CallWidget window;
    window.showIncomingCall(annaId, false);
    window.connectionEstablished();
    for (int i = 0; i < 24 * 3600 - 1; ++i)
        fire(window.talkClock());
    QCOMPARE(text(window, "timer"), QStringLiteral("23:59:59"));
    fire(window.talkClock());
    QCOMPARE(text(window, "timer"), QStringLiteral("00:00:00"));
    fire(window.talkClock());
    QCOMPARE(text(window, "timer"), QStringLiteral("00:00:01"));
}

void TestCallWidget::interlocutor_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<bool>("hiddenLogins");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("initials");
    // clang-format off
    QTest::newRow("contact") << annaId << true << false << "anna.p" << "AP";
    QTest::newRow("contact, logins hidden") << annaId << false << true << "Anna Petrova" << "AP";
    QTest::newRow("chat member, no contact") << borisId << true << false << "boris.k" << "BK";
    QTest::newRow("chat member, logins hidden") << borisId << false << true << "Boris Kim" << "BK";
    QTest::newRow("a chat's id, no user's") << budgetChatId << true << false << "Неизвестный" << "НЕ";
    QTest::newRow("unknown, incoming") << strangerId << true << false << "Неизвестный" << "НЕ";
    QTest::newRow("unknown, outgoing") << strangerId << false << true << "Неизвестный" << "НЕ";
    // clang-format on
}

void TestCallWidget::interlocutor()
{
    QFETCH(int, id);
    QFETCH(bool, incoming);
    QFETCH(bool, hiddenLogins);
    QFETCH(QString, login);
    QFETCH(QString, initials);
    ServerParameters::instance()->fromJson(QJsonObject{{"HIDDEN_LOGINS", hiddenLogins}});
    CallWidget window;
    // A previous call's party must not linger.
    window.showOutcomingCall(borisId == id ? annaId : borisId, false);
    window.callEnd();
    if (incoming)
        window.showIncomingCall(id, false);
    else
        window.showOutcomingCall(id, false);
    ServerParameters::instance()->fromJson(QJsonObject());
    QCOMPARE(text(window, "login"), login);
    QCOMPARE(part<ZdIconWidget>(window, "avatar")->text(), initials);
}

void TestCallWidget::buttonsAndClosing()
{
    CallWidget window;
    QSignalSpy accepted(&window, &CallWidget::requestAccept);
    QSignalSpy rejected(&window, &CallWidget::requestReject);
    window.showIncomingCall(annaId, false);
    QVERIFY(window.isVisible());
    QVERIFY(window.windowFlags().testFlag(Qt::Window));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    part<QPushButton>(window, "accept")->click();
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(rejected.size(), 0);
    QVERIFY(!part<QPushButton>(window, "accept")->isVisibleTo(&window));
    part<QPushButton>(window, "reject")->click();
    QCOMPARE(rejected.size(), 1);
    // The hang-up only asks: the window stays until the director reports the end.
    QVERIFY(window.isVisible());
    // The system's close command asks the same and closes the window; the end sound comes with
    // the director's report.
    QVERIFY(window.close());
    QCOMPARE(rejected.size(), 2);
    QVERIFY(!window.isVisible());
    QCOMPARE(sound(window), QStringLiteral("ring.mp3 loop"));
    window.callEnd();
    QCOMPARE(sound(window), QStringLiteral("call_end.mp3 once"));
    QCOMPARE(accepted.size(), 1);
}

void TestCallWidget::microphoneButton()
{
    CallWidget window;
    QSignalSpy microphone(&window, &CallWidget::micStateChange);
    auto *button = part<QPushButton>(window, "microphone");
    window.showOutcomingCall(annaId, false);
    QVERIFY(!button->isVisibleTo(&window));
    window.connectionEstablished();
    QVERIFY(button->isVisibleTo(&window));
    const QString muteTip = button->toolTip();
    button->click();
    button->click();
    button->click();
    QCOMPARE(microphone.size(), 3);
    QCOMPARE(microphone.at(0).at(0).toBool(), false);
    QCOMPARE(microphone.at(1).at(0).toBool(), true);
    QCOMPARE(microphone.at(2).at(0).toBool(), false);
    QVERIFY(button->isChecked());
    QVERIFY(button->toolTip() != muteTip);
    // The next call starts with the microphone on; the capture follows the call itself, so the
    // button is reset without a word.
    window.callEnd();
    window.showIncomingCall(annaId, false);
    QVERIFY(!button->isChecked());
    QCOMPARE(button->toolTip(), muteTip);
    QVERIFY(!button->isVisibleTo(&window));
    QCOMPARE(microphone.size(), 3);
}

void TestCallWidget::noticeClosesTheWindowLater()
{
    CallWidget window;
    QSignalSpy rejected(&window, &CallWidget::requestReject);
    window.showOutcomingCall(annaId, false);
    window.callBusy();
    QVERIFY(window.pendingClose()->isActive());
    QVERIFY(window.pendingClose()->isSingleShot());
    QCOMPARE(window.pendingClose()->interval(), 5000);
    // Hanging up stays possible meanwhile.
    part<QPushButton>(window, "reject")->click();
    QCOMPARE(rejected.size(), 1);
    window.pendingClose()->stop();
    fire(window.pendingClose());
    QVERIFY(!window.isVisible());
    QCOMPARE(sound(window), QStringLiteral("call_end.mp3 once"));
    QVERIFY(part<QPushButton>(window, "accept")->isEnabled());

    // The director's own end report makes the delayed one moot: the end sound plays once.
    window.showOutcomingCall(annaId, true);
    window.streamerNotDetected();
    window.callEnd();
    QVERIFY(!window.pendingClose()->isActive());
}

void TestCallWidget::newCallCancelsThePendingClose_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("incoming");
    QTest::newRow("busy, then an incoming call") << "callBusy" << true;
    QTest::newRow("busy, then an outgoing call") << "callBusy" << false;
    QTest::newRow("no microphone, then an incoming call") << "microphoneDetectionError" << true;
    QTest::newRow("streamer unreachable, then an outgoing call") << "faileContactStreamer" << false;
}

void TestCallWidget::newCallCancelsThePendingClose()
{
    QFETCH(QString, notice);
    QFETCH(bool, incoming);
    CallWidget window;
    window.showOutcomingCall(annaId, false);
    QVERIFY(QMetaObject::invokeMethod(&window, notice.toLatin1().constData()));
    QVERIFY(window.pendingClose()->isActive());
    if (incoming)
        window.showIncomingCall(borisId, false);
    else
        window.showOutcomingCall(borisId, false);
    // The close meant for the previous call would hang up the new one in the user's face.
    QVERIFY(!window.pendingClose()->isActive());
    QVERIFY(window.isVisible());
    QCOMPARE(text(window, "login"), QStringLiteral("boris.k"));
}

// A player that fails (no sound device, an undecodable file) reports an error; the window goes
// on through its states and gives the next sound to the player.
void TestCallWidget::failingPlayer()
{
    CallWidget window;
    window.showIncomingCall(annaId, false);
    emit window.mediaPlayer()->error(QStringLiteral("no audio output"));
    part<QPushButton>(window, "accept")->click();
    window.initConnection();
    window.connectionEstablished();
    emit window.mediaPlayer()->error(QStringLiteral("the sound cannot be decoded"));
    fire(window.talkClock());
    QCOMPARE(text(window, "callStatus"), QStringLiteral("Соединение установлено"));
    QCOMPARE(text(window, "timer"), QStringLiteral("00:00:01"));
    QVERIFY(window.isVisible());
    window.callEnd();
    QCOMPARE(sound(window), QStringLiteral("call_end.mp3 once"));
    QVERIFY(!window.isVisible());
    window.showOutcomingCall(annaId, false);
    QCOMPARE(sound(window), QStringLiteral("tone.wav loop"));
    QCOMPARE(text(window, "callStatus"), QStringLiteral("Ожидание ответа"));
}

void TestCallWidget::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ru") << QString();
    QTest::newRow("en") << QStringLiteral(":/translations/en.qm");
}

// Every state in each language; the English one must show no Cyrillic but the data's.
void TestCallWidget::pictures()
{
    QFETCH(QString, language);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language));
        QCoreApplication::installTranslator(&translator);
    }
    const QString folder = qEnvironmentVariable("KORVAIN_SHOTS");
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const State &state : states()) {
        CallWidget window;
        run(window, state.steps);
        window.show();
        QCoreApplication::processEvents();
        for (const QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(language.isEmpty() || !label->text().contains(cyrillic),
                     qPrintable(QString::fromLatin1(state.name) + ": " + label->text()));
        for (const QPushButton *button : window.findChildren<QPushButton *>())
            QVERIFY2(language.isEmpty() || !button->toolTip().contains(cyrillic),
                     qPrintable(button->toolTip()));
        const QImage picture = window.grab().toImage();
        QCOMPARE(picture.size(), QSize(300, 400));
        if (!folder.isEmpty()) {
            QString name = QString::fromLatin1(state.name);
            name.replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
            QVERIFY(picture.save(QStringLiteral("%1/%2-%3.png")
                                     .arg(folder, name, QLatin1String(QTest::currentDataTag())),
                                 "PNG"));
        }
        // The unknown party, whose name is translated.
        if (state.steps == QStringList{"incoming"}) {
            window.showIncomingCall(strangerId, false);
            QCOMPARE(text(window, "login"), language.isEmpty() ? QStringLiteral("Неизвестный")
                                                               : QStringLiteral("Unknown"));
            if (!folder.isEmpty())
                QVERIFY(window.grab().save(QStringLiteral("%1/unknown-%2.png")
                                               .arg(folder, QLatin1String(QTest::currentDataTag())),
                                           "PNG"));
        }
    }
    QCoreApplication::removeTranslator(&translator);
}

KORVAIN_SOUND_TEST_MAIN(TestCallWidget)

// Making the window starts nothing of its sound player: its thread (and a stream) come when a
// call first makes a sound.
void TestCallWidget::noPlayerBeforeTheFirstSound()
{
    CallWidget window;
    QVERIFY(!window.mediaPlayer()->playbackThread());
    window.showIncomingCall(annaId, false);
    QVERIFY(window.mediaPlayer()->playbackThread());
}

#include "tst_callwidget.moc"
