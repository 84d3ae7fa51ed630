// The group call window: the page's states, the talk time, the companion rows, the buttons and
// the sounds as the run's sound server plays them, on the software Quick backend. With
// KORVAIN_SHOTS_DIR set, it also saves a picture of every state in Russian and English there.
#include "SandboxTestMain.h"

#include "AudioTestTools.h"
#include "calls/ChatCallWidget.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QDir>
#include <QJSValue>
#include <QJsonArray>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

using Calls::ChatCallWidget;

namespace {

// The chat that initTestCase puts in the contact list; a test that wants a chat nobody knows
// passes 999 instead.
constexpr int ChatId = 40;

// Searches the whole tree under the page's root by objectName and gives null when nothing bears
// the name. The helpers below use the result unchecked, apart from click, so renaming an item in
// the page crashes its tests rather than failing them.
QQuickItem *item(ChatCallWidget *window, const char *name)
{
    return window->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
}

QString text(ChatCallWidget *window, const char *name)
{
    return item(window, name)->property("text").toString();
}

QString pageState(ChatCallWidget *window)
{
    // An item in its base state reports an empty string. The tests read that as the talking page,
    // so they compare with QString() once a connection is up.
    return window->rootObject()->property("state").toString();
}

QString micPicture(ChatCallWidget *window)
{
    QQuickItem *button = item(window, "microphone");
    // The picture is found by position, not by name: it has to stay the first child of the button,
    // or another item's source is read here.
    return button->childItems().first()->property("source").toUrl().toString();
}

// The sound the player was last given, as "<file> loop|once".
QString sound(ChatCallWidget *window)
{
    const Calls::SoundPlayer::Sound given = window->player()->sound();
    return given.source.toString() + (given.loop ? " loop" : " once");
}

// One second of the talk timer, without waiting for it.
void tick(ChatCallWidget *window)
{
    // The signal is raised by name because QTimer keeps timeout private. The direct call has run
    // the emission by the time it returns, so a test can read the new time on its next line.
    QMetaObject::invokeMethod(window->talkTimer(), "timeout", Qt::DirectConnection);
}

// A click in the middle of a page item, as the user makes it.
void click(ChatCallWidget *window, const char *name)
{
    window->grabFramebuffer(); // lays the page out as it is shown
    QQuickItem *target = item(window, name);
    // A failed check here leaves only this helper, not the test that called it. The test goes on
    // without the click and fails again at its own next check.
    QVERIFY(target && target->isVisible());
    // Scene coordinates serve as widget coordinates because the scene starts at the widget's top
    // left corner.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace

// What the director does to the window.
using Steps = std::function<void(ChatCallWidget *)>;
// Lets a std::function travel in a test data column. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Steps)

class TestChatCallWidget : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once, but init and cleanup around every data row, so the contacts
    // are shared by all tests while each row gets a window of its own.
    void initTestCase();
    void init();
    void cleanup();

    void initials_data();
    void initials();
    void showCall_data();
    void showCall();
    void connectedTalkTime();
    void companionStates_data();
    void companionStates();
    void microphoneTwice();
    void declineRing();
    void acceptRing();
    void companionPanel();
    void clickOnShortListCloses_data();
    void clickOnShortListCloses();
    void soundsAreHeard_data();
    void soundsAreHeard();
    void screenshots();

private:
    // The companion list as the page holds it, one "login: status" string for each row, from the
    // top.
    QStringList rows() const;

    std::unique_ptr<ChatCallWidget> window;
};

void TestChatCallWidget::initTestCase()
{
    ContactList *list = ContactList::instance();
    // Name and login differ on purpose: companionStates expects the login in the rows, so "boris"
    // and not "Борис" shows that the right field was taken.
    list->addUser(new ZD_User(QJsonObject{{"id", 7}, {"name", "Борис"}, {"login", "boris"}}));
    list->addUser(new ZD_User(QJsonObject{{"id", 9}, {"name", "Вера"}, {"login", "vera"}}));
    auto *chat = new ZD_Chat(QJsonObject{
        {"id", ChatId}, {"name", "Отдел продаж"}, {"owner", 7}, {"users", QJsonArray{7, 9}}});
    list->addChat(chat);
    // A member of the chat who is no contact: the server told us who he is for the chat.
    list->addChatMemberWhenKnown(chat, 11);
    list->resolvePendingChatMember(
        new ZD_User(QJsonObject{{"id", 11}, {"name", "Глеб"}, {"login", "gleb"}}));
}

void TestChatCallWidget::init()
{
    window = std::make_unique<ChatCallWidget>();
    // The page is compiled by now. Were it broken, there would be no root object for the helpers
    // to search, so the test stops here with a plain failure.
    QCOMPARE(window->status(), QQuickWidget::Ready);
    // The panel heights and the click positions in the list are checked at this size; change it
    // and they need checking again.
    window->resize(400, 600);
}

void TestChatCallWidget::cleanup()
{
    window.reset();
}

void TestChatCallWidget::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");

    // The first letters of the first two words, with their case kept: "Отдел продаж" gives "О" and
    // "п".
    QTest::newRow("two words") << "Отдел продаж"
                               << "Оп";
    // Runs of spaces make no empty words and a third word is left out, so "demo", "Chat", "room"
    // give "dC".
    QTest::newRow("three words, extra spaces") << "  demo   Chat room "
                                               << "dC";
    // A single word lends its first two letters instead, or its only one, as in the next row.
    QTest::newRow("one word") << "Demo"
                              << "De";
    QTest::newRow("one letter") << "Я"
                                << "Я";
    QTest::newRow("spaces only") << "   "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestChatCallWidget::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(ChatCallWidget::initials(name), initials);
}

void TestChatCallWidget::showCall_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("chat");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("shown"); // of accept, microphone, time, status, panel

    QTest::newRow("incoming") << true << ChatId << "incoming"
                              << "Входящий групповой звонок"
                              << "Отдел продаж"
                              << "Оп" << QStringList{"accept"};
    // The state is spelled "outcoming" in the page, and the string has to match it. None of the
    // five optional parts is shown while the others are being rung.
    QTest::newRow("outgoing") << false << ChatId << "outcoming"
                              << "Исходящий групповой звонок"
                              << "Отдел продаж"
                              << "Оп" << QStringList();
    QTest::newRow("unknown chat") << true << 999 << "incoming"
                                  << "Входящий групповой звонок"
                                  << "Неизвестный чат"
                                  << "Нч" << QStringList{"accept"};
}

void TestChatCallWidget::showCall()
{
    QFETCH(bool, incoming);
    QFETCH(int, chat);
    QFETCH(QString, state);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QFETCH(QStringList, shown);

    // Nothing of the sound player runs before the first sound.
    QVERIFY(!window->player()->playbackThread());
    if (incoming)
        window->showIncomingCall(chat, false);
    else
        window->showOutcomingCall(chat, false);

    QVERIFY(window->isVisible());
    QCOMPARE(pageState(window.get()), state);
    QCOMPARE(text(window.get(), "title"), title);
    QCOMPARE(text(window.get(), "name"), name);
    QCOMPARE(text(window.get(), "icon"), icon);
    QStringList visible;
    for (const char *part : {"accept", "microphone", "time", "status", "companionPanel"})
        if (item(window.get(), part)->isVisible())
            visible << QLatin1String(part);
    // The lists are compared in order, so the expected parts have to be named in the order the
    // loop above visits them.
    QCOMPARE(visible, shown);
    QCOMPARE(sound(window.get()),
             QString(incoming ? "qrc:/mp3/ring.mp3 loop" : "qrc:/mp3/tone.wav loop"));
    QCOMPARE(window->player()->state(), Calls::SoundPlayer::PlayingState);
    // Half of the full volume; soundsAreHeard measures the same half as a level of 0.5 at the
    // sound server.
    QCOMPARE(window->player()->volume(), 50);
    // The talk time belongs to the connection, not to the ringing, so nothing counts yet.
    QVERIFY(!window->talkTimer()->isActive());
}

void TestChatCallWidget::connectedTalkTime()
{
    window->showOutcomingCall(ChatId, false);
    window->connectionEstablished();

    QCOMPARE(pageState(window.get()), QString());
    QCOMPARE(text(window.get(), "title"), QStringLiteral("Групповой звонок"));
    QCOMPARE(text(window.get(), "time"), QStringLiteral("00:00:00"));
    QVERIFY(window->microphoneOn());
    QCOMPARE(micPicture(window.get()), QStringLiteral("qrc:/style/newStyle/pics/call/mic_on.png"));
    QCOMPARE(window->talkTimer()->interval(), 1000);
    QVERIFY(window->talkTimer()->isActive());
    // The dial tone loops, so it would go on under the talk if the connection did not stop it.
    QCOMPARE(window->player()->state(), Calls::SoundPlayer::StoppedState);

    tick(window.get());
    QCOMPARE(text(window.get(), "time"), QStringLiteral("00:00:01"));

    window->callEnd();
    QVERIFY(window->isHidden());
    QVERIFY(!window->talkTimer()->isActive());
    // The end sound is given to the player although the window is already hidden: hiding must not
    // silence it.
    QCOMPARE(sound(window.get()), QStringLiteral("qrc:/mp3/call_end.mp3 once"));
}

void TestChatCallWidget::companionStates_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("talking");
    QTest::addColumn<bool>("timeResets");

    QTest::newRow("outgoing view: the first news starts the talk") << true << false << true;
    // Here the clock has been moved on by a tick before the news comes, so a restart would show as
    // a fall back to 00:00:00.
    QTest::newRow("already talking: the time runs on") << true << true << false;
    // News that arrives after the window was closed must not start the clock or change the page,
    // which stays "outcoming".
    QTest::newRow("hidden window: nothing starts") << false << false << false;
}

void TestChatCallWidget::companionStates()
{
    QFETCH(bool, visible);
    QFETCH(bool, talking);
    QFETCH(bool, timeResets);

    window->showOutcomingCall(ChatId, false);
    if (talking) {
        window->connectionEstablished();
        tick(window.get());
    }
    if (!visible)
        window->hide();
    // Taken after the tick, so in the talking case it holds the advanced time that the news has to
    // leave alone.
    const QString timeBefore = text(window.get(), "time");

    // A stranger gets no row, but the news still counts; a member who is no contact gets one.
    window->updateConnectionState(123456, QStringLiteral("ожидается публичный ключ"));
    window->updateConnectionState(7, QStringLiteral("ожидается публичный ключ"));
    window->updateConnectionState(9, QStringLiteral("pub_key получен"));
    window->updateConnectionState(7, QStringLiteral("соединение установлено"));
    window->updateConnectionState(11, QStringLiteral("offer отправлен"));

    // Five reports leave three rows: the stranger has none, and the second report on 7 replaces
    // the status of the first instead of adding a row. This holds for the hidden window too.
    QCOMPARE(rows(), (QStringList{"boris: соединение установлено", "vera: pub_key получен",
                                  "gleb: offer отправлен"}));
    QCOMPARE(window->talkTimer()->isActive(), visible);
    QCOMPARE(pageState(window.get()), visible ? QString() : QStringLiteral("outcoming"));
    QCOMPARE(text(window.get(), "time"), timeResets ? QStringLiteral("00:00:00") : timeBefore);
}

QStringList TestChatCallWidget::rows() const
{
    QObject *model =
        qvariant_cast<QObject *>(item(window.get(), "companionList")->property("model"));
    QStringList found;
    const int count = model->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QJSValue row;
        // The list model's class is not public in Qt, so its get() is called by name. The return
        // type must be given exactly as the method declares it, or the call fails and the row
        // stays undefined.
        QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QJSValue, row), Q_ARG(int, i));
        found << row.property("name").toString() + QStringLiteral(": ") +
                     row.property("status").toString();
    }
    return found;
}

void TestChatCallWidget::microphoneTwice()
{
    window->showIncomingCall(ChatId, false);
    window->connectionEstablished();
    // Set up after the connection, so that only what the two clicks send is counted.
    QSignalSpy mic(window.get(), &ChatCallWidget::micStateChange);
    const QString onPicture = micPicture(window.get());

    click(window.get(), "microphone");
    QCOMPARE(micPicture(window.get()), QStringLiteral("qrc:/style/newStyle/pics/call/mic_off.png"));
    QVERIFY(!window->microphoneOn());
    click(window.get(), "microphone");

    QCOMPARE(micPicture(window.get()), onPicture);
    QVERIFY(window->microphoneOn());
    QCOMPARE(mic.count(), 2);
    // The signal carries the new state: false for the click that mutes, true for the one that
    // brings the microphone back.
    QCOMPARE(mic.at(0).at(0).toBool(), false);
    QCOMPARE(mic.at(1).at(0).toBool(), true);
}

void TestChatCallWidget::declineRing()
{
    window->showIncomingCall(ChatId, false);
    QSignalSpy reject(window.get(), &ChatCallWidget::requestReject);
    // The director answers the request with its callEnd.
    connect(window.get(), &ChatCallWidget::requestReject, window.get(), &ChatCallWidget::callEnd);

    // The same button declines a ring and ends a talk. The request and the callEnd connected to it
    // run within the click, so the results can be checked right after it.
    click(window.get(), "hangup");

    QCOMPARE(reject.count(), 1);
    QVERIFY(window->isHidden());
    QCOMPARE(sound(window.get()), QStringLiteral("qrc:/mp3/call_end.mp3 once"));
    QVERIFY(!window->talkTimer()->isActive());
}

void TestChatCallWidget::acceptRing()
{
    window->showIncomingCall(ChatId, false);
    QSignalSpy accept(window.get(), &ChatCallWidget::requestAccept);

    click(window.get(), "accept");

    QCOMPARE(accept.count(), 1);
    // A step between ringing and talking: the ring has stopped, but the participants stay hidden
    // until a connection is reported.
    QCOMPARE(pageState(window.get()), QStringLiteral("accepted"));
    QCOMPARE(text(window.get(), "status"), QStringLiteral("Обмен данными"));
    QVERIFY(item(window.get(), "status")->isVisible());
    QVERIFY(!item(window.get(), "companionPanel")->isVisible());
    QCOMPARE(window->player()->state(), Calls::SoundPlayer::StoppedState);
    // An unanswered ring stays as it is: nothing times it out.
    QVERIFY(window->isVisible());
}

void TestChatCallWidget::companionPanel()
{
    window->showOutcomingCall(ChatId, false);
    window->connectionEstablished();
    QQuickItem *panel = item(window.get(), "companionPanel");
    QCOMPARE(panel->height(), 56.0);

    click(window.get(), "companionPanel");
    QCOMPARE(pageState(window.get()), QStringLiteral("interlocutor_list"));
    // Read straight after the click, with no waiting, so the page has to change the height at
    // once; an animated one would still be on its way.
    QCOMPARE(panel->height(), 349.0);
    QVERIFY(item(window.get(), "companionList")->isVisible());

    // The list fills the open panel and scrolls; its title closes it.
    click(window.get(), "companionTitle");
    QCOMPARE(pageState(window.get()), QString());
    QCOMPARE(panel->height(), 56.0);
}

// With every row in view, a click on the open list, on a row or below the last, closes it as
// any click on the panel does.
void TestChatCallWidget::clickOnShortListCloses_data()
{
    QTest::addColumn<double>("y"); // in the list, from its top

    // With two companions in the list, 26 falls on the first row and 200 in the empty space under
    // the second.
    QTest::newRow("on the first row") << 26.0;
    QTest::newRow("below the last row") << 200.0;
}

void TestChatCallWidget::clickOnShortListCloses()
{
    QFETCH(double, y);
    window->showOutcomingCall(ChatId, false);
    window->connectionEstablished();
    window->updateConnectionState(7, QStringLiteral("соединение установлено"));
    window->updateConnectionState(9, QStringLiteral("соединение установлено"));
    click(window.get(), "companionPanel");
    QCOMPARE(pageState(window.get()), QStringLiteral("interlocutor_list"));
    // Lays the page out again with the panel open; the height and the position of the list are
    // read from that layout.
    window->grabFramebuffer();
    QQuickItem *list = item(window.get(), "companionList");
    QVERIFY(list->height() > y);

    const QPointF at = list->mapToScene(QPointF(list->width() / 2, y));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, at.toPoint());

    QCOMPARE(pageState(window.get()), QString());
    QCOMPARE(item(window.get(), "companionPanel")->height(), 56.0);
}

void TestChatCallWidget::soundsAreHeard_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("sound");
    // The lambda is wrapped in Steps because the type streamed into a row has to be the column's
    // own type, and a bare lambda has another.
    QTest::newRow("ring") << Steps([](ChatCallWidget *w) { w->showIncomingCall(ChatId, false); })
                          << "qrc:/mp3/ring.mp3 loop";
    QTest::newRow("dial tone") << Steps([](ChatCallWidget *w) {
        w->showOutcomingCall(ChatId, false);
    }) << "qrc:/mp3/tone.wav loop";
    // The dial tone starts and stops on the way here; only the last sound given is compared.
    QTest::newRow("end") << Steps([](ChatCallWidget *w) {
        w->showOutcomingCall(ChatId, false);
        w->connectionEstablished();
        w->callEnd();
    }) << "qrc:/mp3/call_end.mp3 once";
}

// Each sound at half the volume where it is heard, one played once to its end.
void TestChatCallWidget::soundsAreHeard()
{
    QFETCH(Steps, steps);
    QFETCH(QString, sound);
    // Without a server this fails rather than skips, so a run that heard nothing cannot pass.
    QVERIFY2(AudioTest::soundServerRuns(), "no PulseAudio server: run through scripts/test.sh");
    const AudioTest::Listened listened =
        AudioTest::listen(*window->player(), [&] { steps(window.get()); });
    // The leading colons reach the helper function, which the fetched column of the same name
    // hides here.
    QCOMPARE(::sound(window.get()), sound);
    QVERIFY2(listened.failure.isEmpty(), listened.failure.constData());
    // The window's volume of 50 should arrive as 0.5, so levels between 0.45 and 0.55 pass.
    QVERIFY2(std::abs(listened.heard.level - 0.5) < 0.05, listened.heard.report.constData());
    // Only a sound played once has an end that could be cut off.
    if (!listened.loop)
        QVERIFY2(listened.heard.missingEnd < 0.02, listened.heard.report.constData());
}

void TestChatCallWidget::screenshots()
{
    const QString dir = qEnvironmentVariable("KORVAIN_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("KORVAIN_SHOTS_DIR names no folder for the pictures");
    QVERIFY(QDir().mkpath(dir));
    for (const QString &language : {QStringLiteral("ru"), QStringLiteral("en")}) {
        QTranslator translator;
        // The texts in the source are Russian, so only English needs a translator. It is installed
        // before the window is made, so that the page is built with it.
        if (language == QLatin1String("en")) {
            QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        window = std::make_unique<ChatCallWidget>();
        window->resize(400, 600);
        const auto shot = [&](const QString &name) {
            // A failed save is recorded but leaves only the lambda, so the remaining pictures are
            // still taken.
            QVERIFY(window->grabFramebuffer().save(
                QStringLiteral("%1/%2-%3.png").arg(dir, name, language)));
        };
        window->showIncomingCall(ChatId, false);
        shot(QStringLiteral("incoming"));
        window->showOutcomingCall(999, false);
        shot(QStringLiteral("outgoing-unknown-chat"));
        // The same window is rung again, since the accept button shows only for an incoming call.
        window->showIncomingCall(ChatId, false);
        click(window.get(), "accept");
        shot(QStringLiteral("accepted"));
        // Status texts are translated under this context. In the Russian round no translator is
        // installed, and the same call returns the text as written.
        const char *const link = "Calls::ChatCallConnection";
        window->updateConnectionState(7,
                                      QCoreApplication::translate(link, "соединение установлено"));
        window->updateConnectionState(
            9, QCoreApplication::translate(link, "ожидается публичный ключ"));
        tick(window.get());
        shot(QStringLiteral("talking"));
        click(window.get(), "microphone");
        shot(QStringLiteral("microphone-off"));
        click(window.get(), "companionTitle");
        shot(QStringLiteral("companions"));
        // The window goes before its translator does, so it never has to change language while
        // alive, and the next round starts with neither.
        window.reset();
        QCoreApplication::removeTranslator(&translator);
    }
}

// The main for tests that play sound: the sandbox moves the runtime folder, and soundsAreHeard
// still has to find the sound server.
KORVAIN_SOUND_TEST_MAIN(TestChatCallWidget)
#include "tst_chatcallwidget.moc"
