// The tray: the badge's size and text by count, blinking while messages are unread, which
// messages notify, the own pop-ups stacking and closing, balloons and clicks, the icon's clicks,
// and the pop-ups' sound as the run's sound server plays it.
#include "MainWindowTestMain.h"

#include "AudioTestTools.h"
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "ui/main/AppSystemTray.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int OwnId = 1001;
constexpr int ContactId = 1002;
constexpr int ChatId = 7;
const QColor Red(238, 0, 0);

QImage trayImage(const AppSystemTray &tray)
{
    return tray.icon().pixmap(64, 64).toImage();
}

bool badgeShown(const AppSystemTray &tray)
{
    // A corner of the badge, clear of the digits.
    return trayImage(tray).pixelColor(34, 29) == Red;
}

bool hasBadge(const QIcon &icon)
{
    return icon.pixmap(64, 64).toImage().pixelColor(34, 29) == Red;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestTray : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void badge_data();
    void badge();
    void blinksWhileUnread();
    void onlyShownWindowsBlink();
    void notifications_data();
    void notifications();
    void popupsStackAndCloseUp();
    void popupClickOpensItsConversation();
    void balloonRemembersItsConversation();
    void iconClicks_data();
    void iconClicks();
    void menu();
    void popupsPlayTheSound();

private:
    QPointer<ZD_User> contact;
    QPointer<ZD_Chat> chat;
};

void TestTray::initTestCase()
{
    ServerParameters::instance()->setMyUserId(OwnId);
    ContactList *list = ContactList::instance();
    list->setMyId(OwnId);
    contact = new ZD_User(QJsonObject{{"id", ContactId}, {"name", "Bob"}, {"auth", 1}});
    list->addUser(contact);
    chat = new ZD_Chat(QJsonObject{{"id", ChatId}, {"name", "Team"}});
    list->addChat(chat);
}

void TestTray::cleanupTestCase()
{
    ContactList::instance()->clearAtLogout();
    flushDeletes();
}

void TestTray::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("textWidth");
    QTest::newRow("one digit") << 5 << 32 << QStringLiteral("5") << 32;
    QTest::newRow("two digits") << 42 << 40 << QStringLiteral("42") << 32;
    QTest::newRow("a hundred and more") << 250 << 48 << QStringLiteral("99+") << 48;
}

void TestTray::badge()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(int, textWidth);

    QPixmap pixmap(100, 40);
    pixmap.fill(Qt::transparent);
    AppSystemTray::drawBadge(pixmap, 4, 2, count);
    const QImage image = pixmap.toImage();
    // Outlined in white, filled red, exactly `width` by 32 from (4, 2).
    QCOMPARE(image.pixelColor(4, 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(4 + width - 1, 2 + 31), QColor(Qt::white));
    QCOMPARE(image.pixelColor(4 + width, 2 + 16).alpha(), 0);
    QCOMPARE(image.pixelColor(4, 2 + 32).alpha(), 0);
    QCOMPARE(image.pixelColor(4 + width - 3, 4), Red);

    // The text, centred in its own rectangle, drawn the same way on a plain red badge.
    QPixmap expected(100, 40);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setBrush(Red);
        painter.setPen(Qt::white);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(24);
        painter.setFont(font);
        painter.drawRect(QRect(4, 2, width, 32).adjusted(0, 0, -1, -1));
        painter.drawText(QRect(4, 2, textWidth, 32), Qt::AlignCenter, text);
    }
    QCOMPARE(image, expected.toImage());
}

void TestTray::blinksWhileUnread()
{
    AppSystemTray tray;
    tray.setUnreadCount(3);
    QVERIFY(tray.isBlinking());
    tray.blinkTimer();
    const bool first = badgeShown(tray);
    tray.blinkTimer();
    QCOMPARE(badgeShown(tray), !first);
    // The application's icon, which windows off the screen keep, shows the badge steadily.
    QVERIFY(hasBadge(QGuiApplication::windowIcon()));
    // Twice a second for as long as messages are unread: the two pictures are made once and
    // shown in turn, and a new count gets a badge of its own.
    const qint64 second = tray.icon().cacheKey();
    tray.blinkTimer();
    const qint64 third = tray.icon().cacheKey();
    QVERIFY(third != second);
    tray.blinkTimer();
    QCOMPARE(tray.icon().cacheKey(), second);
    tray.blinkTimer();
    QCOMPARE(tray.icon().cacheKey(), third);
    if (!badgeShown(tray))
        tray.blinkTimer();
    const QImage three = trayImage(tray);
    tray.setUnreadCount(12);
    tray.blinkTimer();
    if (!badgeShown(tray))
        tray.blinkTimer();
    QVERIFY(trayImage(tray) != three);
    tray.setUnreadCount(3);
    tray.blinkTimer();
    if (!badgeShown(tray))
        tray.blinkTimer();
    QCOMPARE(trayImage(tray), three);

    // Back to none while the badge shows: the plain icon at once.
    if (!badgeShown(tray))
        tray.blinkTimer();
    QVERIFY(badgeShown(tray));
    tray.setUnreadCount(0);
    QVERIFY(!tray.isBlinking());
    QVERIFY(!badgeShown(tray));
    QVERIFY(!trayImage(tray).isNull());
}

// A window's icon change comes back from the X server as an event to wake the program: windows
// that are not on the screen (the call windows, made ahead of their first call) keep the
// application's icon, changed with the count only, and the ones shown blink.
void TestTray::onlyShownWindowsBlink()
{
    QWidget shown;
    shown.show();
    QWidget hidden;
    hidden.winId();
    AppSystemTray tray;
    tray.setUnreadCount(2);
    QList<bool> shownSteps;
    QList<bool> hiddenSteps;
    for (int i = 0; i < 4; ++i) {
        tray.blinkTimer();
        shownSteps << hasBadge(shown.windowHandle()->icon());
        hiddenSteps << hasBadge(hidden.windowHandle()->icon());
    }
    QCOMPARE(shownSteps,
             (QList<bool>{shownSteps[0], !shownSteps[0], shownSteps[0], !shownSteps[0]}));
    QCOMPARE(hiddenSteps, (QList<bool>{true, true, true, true}));

    // Shown later, a window blinks from the next step on.
    hidden.show();
    tray.blinkTimer();
    const bool badged = hasBadge(hidden.windowHandle()->icon());
    tray.blinkTimer();
    QCOMPARE(hasBadge(hidden.windowHandle()->icon()), !badged);

    // All read: the plain icon everywhere, whatever the step showed.
    hidden.hide();
    if (!hasBadge(shown.windowHandle()->icon()))
        tray.blinkTimer();
    tray.setUnreadCount(0);
    QVERIFY(!hasBadge(shown.windowHandle()->icon()));
    QVERIFY(!hasBadge(hidden.windowHandle()->icon()));
    QVERIFY(!hasBadge(QGuiApplication::windowIcon()));
}

void TestTray::notifications_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<bool>("notified");

    const auto message = [](QJsonValue from, QJsonValue to, const char *command, int chatId = 0) {
        QJsonObject json{{"from", from}, {"to", to}, {"command", command}};
        if (chatId)
            json.insert("chat_id", chatId);
        return json;
    };
    QTest::newRow("message from a contact") << message(ContactId, OwnId, "message") << true;
    QTest::newRow("ids as decimal text")
        << message(QString::number(ContactId), QString::number(OwnId), "message") << true;
    QTest::newRow("file in a group chat")
        << message(ContactId, OwnId, "chat_file_sent", ChatId) << true;
    QTest::newRow("from oneself") << message(OwnId, OwnId, "message") << false;
    QTest::newRow("to someone else") << message(ContactId, 1003, "message") << false;
    QTest::newRow("from a stranger") << message(4242, OwnId, "message") << false;
    QTest::newRow("unknown chat") << message(ContactId, OwnId, "chat_message", 99) << false;
}

void TestTray::notifications()
{
    QFETCH(QJsonObject, message);
    QFETCH(bool, notified);

    AppSystemTray tray;
    tray.setMessageSupport([] { return false; });
    QSignalSpy flash(&tray, &AppSystemTray::flashWindow);
    tray.showNotification(&message);
    QCOMPARE(flash.count(), notified ? 1 : 0);
    QCOMPARE(tray.popups().size(), notified ? 1 : 0);
}

void TestTray::popupsStackAndCloseUp()
{
    AppSystemTray tray;
    tray.setMessageSupport([] { return false; });
    QJsonObject message{{"from", ContactId}, {"to", OwnId}, {"command", "message"}};
    for (int i = 0; i < 3; ++i)
        tray.showNotification(&message);
    QList<QWidget *> popups = tray.popups();
    QCOMPARE(popups.size(), 3);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto place = [&screen](int i) {
        return QRect(screen.width() - 210, screen.height() - 50 * (i + 1) - 50, 200, 50);
    };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(popups.at(i)->geometry(), place(i));
        QVERIFY(popups.at(i)->isVisible());
        QCOMPARE(popups.at(i)->findChild<QLabel *>(QStringLiteral("msg_text"))->text(),
                 QStringLiteral("You have a new message"));
    }

    // The oldest one's time is up: the others move down.
    QPointer<QWidget> oldest = popups.first();
    QMetaObject::invokeMethod(oldest, "timer");
    flushDeletes();
    QVERIFY(oldest.isNull());
    QCOMPARE(tray.popups(), popups.mid(1));
    QCOMPARE(popups.at(1)->geometry(), place(0));
    QCOMPARE(popups.at(2)->geometry(), place(1));
}

void TestTray::popupClickOpensItsConversation()
{
    AppSystemTray tray;
    tray.setMessageSupport([] { return false; });
    QJsonObject message{
        {"from", ContactId}, {"to", OwnId}, {"chat_id", ChatId}, {"command", "chat_message"}};
    tray.showNotification(&message);
    QSignalSpy clicked(&tray, &AppSystemTray::notificationMessageClicked);
    QMetaObject::invokeMethod(tray.popups().first(), "clicked");
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<ZDBaseChat *>(), static_cast<ZDBaseChat *>(chat.data()));
    // It stays until its time is up.
    QCOMPARE(tray.popups().size(), 1);
}

void TestTray::balloonRemembersItsConversation()
{
    AppSystemTray tray;
    tray.setMessageSupport([] { return true; });
    QJsonObject message{{"from", ContactId}, {"to", OwnId}, {"command", "dialog_file_sent"}};
    QSignalSpy flash(&tray, &AppSystemTray::flashWindow);
    tray.showNotification(&message);
    QCOMPARE(flash.count(), 1);
    QVERIFY(tray.popups().isEmpty());

    QSignalSpy clicked(&tray, &AppSystemTray::notificationMessageClicked);
    QSignalSpy toggled(&tray, &AppSystemTray::toggleApplication);
    emit tray.messageClicked();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<ZDBaseChat *>(),
             static_cast<ZDBaseChat *>(contact.data()));
    QCOMPARE(toggled.count(), 1);
}

void TestTray::iconClicks_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("menus");
    QTest::addColumn<int>("toggles");
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << 1 << 0;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 0 << 1;
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << 0 << 0;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0 << 0;
}

void TestTray::iconClicks()
{
    QFETCH(int, reason);
    QFETCH(int, menus);
    QFETCH(int, toggles);
    AppSystemTray tray;
    QSignalSpy menu(&tray, &AppSystemTray::contextMenu);
    QSignalSpy toggle(&tray, &AppSystemTray::toggleApplication);
    emit tray.activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(menu.count(), menus);
    QCOMPARE(toggle.count(), toggles);
}

void TestTray::menu()
{
    AppSystemTray tray;
    QCOMPARE(tray.QSystemTrayIcon::contextMenu(), tray.menu());
    const QList<QAction *> actions = tray.menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Korvain"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Quit"));
    QSignalSpy toggle(&tray, &AppSystemTray::toggleApplication);
    QSignalSpy exit(&tray, &AppSystemTray::exitApplication);
    actions.at(0)->trigger();
    actions.at(1)->trigger();
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(exit.count(), 1);
}

KORVAIN_MAINWINDOW_SOUND_TEST_MAIN(TestTray)
#include "tst_tray.moc"

// Nothing of the player runs before the first pop-up; its tone plays once, at full volume on
// the run's null sink, to its end, without an error.
void TestTray::popupsPlayTheSound()
{
    AppSystemTray tray;
    Calls::SoundPlayer *player = tray.soundPlayer();
    QSignalSpy states(player, &Calls::SoundPlayer::stateChanged);
    QSignalSpy errors(player, &Calls::SoundPlayer::error);
    QJsonObject message{{"from", ContactId}, {"to", OwnId}, {"command", "message"}};
    tray.setMessageSupport([] { return true; });
    tray.showNotification(&message);
    QVERIFY2(!player->playbackThread(), "balloons make no sound of their own");
    QVERIFY(states.isEmpty());

    tray.setMessageSupport([] { return false; });
    Calls::SoundPlayer::State shown = Calls::SoundPlayer::StoppedState;
    const AudioTest::Listened listened = AudioTest::listen(*player, [&] {
        tray.showNotification(&message);
        shown = player->state();
    });
    QVERIFY(player->playbackThread());
    QCOMPARE(player->sound().source, QUrl(QStringLiteral("qrc:/mp3/newmsg3.mp3")));
    QVERIFY(!player->sound().loop);
    QCOMPARE(shown, Calls::SoundPlayer::PlayingState);
    QTRY_VERIFY(!errors.isEmpty() || player->state() == Calls::SoundPlayer::StoppedState);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QVERIFY2(listened.failure.isEmpty(), listened.failure.constData());
    QCOMPARE(player->state(), Calls::SoundPlayer::StoppedState);
    QVERIFY2(std::abs(listened.heard.level - 1) < 0.1, listened.heard.report.constData());
    QVERIFY2(listened.heard.missingEnd < 0.02, listened.heard.report.constData());
}
