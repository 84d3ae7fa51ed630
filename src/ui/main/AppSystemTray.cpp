#include "ui/main/AppSystemTray.h"

#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "ui/widgets/QWidgetClick.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {
const QString IconPath = QStringLiteral(":/style/newStyle/pics/ico/win-64x64.ico");
constexpr int BlinkInterval = 500;
constexpr int NotificationTime = 10000;
constexpr int IconSide = 64;
const char *const ModelProperty = "Model";
const Calls::SoundPlayer::Sound NotificationSound{QUrl(QStringLiteral("qrc:/mp3/newmsg3.mp3")),
                                                  false};

// Inverted by every blink step, never reset.
bool blinkPhase = false;

QPixmap trayPixmap()
{
    return QIcon(IconPath).pixmap(IconSide, IconSide, QIcon::Normal, QIcon::Off);
}
} // namespace

AppSystemTray::AppSystemTray()
    : QSystemTrayIcon(nullptr)
    , trayMenu(new QMenu)
    , player(new Calls::SoundPlayer(this))
{
    QAction *show = trayMenu->addAction(QStringLiteral("Korvain"));
    show->setShortcut(QKeySequence());
    connect(show, &QAction::triggered, this, &AppSystemTray::toggleApplication);
    QAction *quit = trayMenu->addAction(tr("Выход"));
    quit->setShortcut(QKeySequence());
    connect(quit, &QAction::triggered, this, &AppSystemTray::exitApplication);
    setContextMenu(trayMenu);

    connect(this, &QSystemTrayIcon::activated, this, &AppSystemTray::choiceOfAction);
    connect(this, &QSystemTrayIcon::messageClicked, this, &AppSystemTray::onMessageClicked);
    connect(this, &QSystemTrayIcon::messageClicked, this, &AppSystemTray::toggleApplication);
    connect(&blink, &QTimer::timeout, this, &AppSystemTray::blinkTimer);

    const QByteArray forced = qgetenv("KORVAIN_TRAY_AVAILABLE");
    if (forced == "1" || forced == "0")
        availability = [available = forced == "1"] { return available; };
}

bool AppSystemTray::isAvailable() const
{
    return availability ? availability() : QSystemTrayIcon::isSystemTrayAvailable();
}

AppSystemTray::~AppSystemTray()
{
    qDeleteAll(notifies);
    delete trayMenu;
}

void AppSystemTray::setUnreadCount(int count)
{
    unread = count;
    if (count > 0) {
        blink.setInterval(BlinkInterval);
        blink.start();
    } else {
        blink.stop();
        blinkTimer();
    }
}

void AppSystemTray::blinkTimer()
{
    blinkPhase = !blinkPhase;
    // Twice a second for as long as messages are unread: the pictures are made once, the badged
    // one once per count.
    if (plainIcon.isNull())
        plainIcon = QIcon(trayPixmap());
    if (unread != 0 && (badgedIcon.isNull() || badgedCount != unread)) {
        QPixmap pixmap = trayPixmap();
        drawBadge(pixmap, 32, 0, unread);
        badgedIcon = QIcon(pixmap);
        badgedCount = unread;
    }
    const QIcon icon = blinkPhase && unread != 0 ? badgedIcon : plainIcon;
    setIcon(icon);
    // The application's icon, which hidden windows keep, changes with the count only; the
    // windows on the screen blink. Each window's icon change comes back from the X server as an
    // event, waking its event thread and this one: hidden call windows changed theirs twice a
    // second for nobody.
    const QIcon &resting = unread != 0 ? badgedIcon : plainIcon;
    if (QApplication::windowIcon().cacheKey() != resting.cacheKey())
        QApplication::setWindowIcon(resting);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            window->setIcon(icon);
}

void AppSystemTray::drawBadge(QPixmap &pixmap, int x, int y, int count)
{
    QPainter painter(&pixmap);
    painter.setBrush(QColor(238, 0, 0));
    painter.setPen(QColor(255, 255, 255));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(24);
    painter.setFont(font);

    // QRect(x, y, w, h) spans (x, y) to (x + w - 1, y + h - 1); drawRect outlines inside it.
    QRect badge(x, y, 32, 32);
    QRect textRect = badge;
    QString text = QString::number(count);
    if (count >= 100) {
        badge.setWidth(48);
        textRect = badge;
        text = QStringLiteral("99+");
    } else if (count >= 10) {
        badge.setWidth(40);
    }
    painter.drawRect(badge.adjusted(0, 0, -1, -1));
    painter.drawText(textRect, Qt::AlignCenter, text);
}

void AppSystemTray::choiceOfAction(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Context)
        emit contextMenu();
    else if (reason == QSystemTrayIcon::DoubleClick)
        emit toggleApplication();
}

void AppSystemTray::showNotification(QJsonObject *msg)
{
    const int from = jsonToInt(msg->value(QLatin1String("from")));
    const int to = jsonToInt(msg->value(QLatin1String("to")));
    const int chatId = jsonToInt(msg->value(QLatin1String("chat_id")));
    const QString command = jsonToString(msg->value(QLatin1String("command")));
    if (from == to || to != ServerParameters::instance()->myUserId())
        return;

    ZDBaseChat *chat = nullptr;
    QString text;
    if (chatId != 0) {
        chat = ContactList::instance()->findChat(chatId);
        text = command == QLatin1String("chat_file_sent")
                   ? tr("Вам пришел новый файл в групповом чате")
                   : tr("У вас новое сообщение в групповом чате");
    } else {
        chat = ContactList::instance()->findUser(from);
        if (command == QLatin1String("dialog_file_sent"))
            text = tr("Вам пришел новый файл");
        else if (command == QLatin1String("subscribe_request"))
            text = tr("К вам поступил запрос авторизации");
        else
            text = tr("У вас новое сообщение");
    }
    if (!chat)
        return;
    emit flashWindow();

    const bool balloons = messageSupport ? messageSupport() : QSystemTrayIcon::supportsMessages();
    if (balloons) {
        // A QPointer, so that a deleted conversation reads as null.
        setProperty(ModelProperty, QVariant::fromValue(QPointer<QObject>(chat)));
        showMessage(QStringLiteral("Korvain"), text, QIcon(IconPath), NotificationTime);
    } else {
        showPopup(chat);
    }
}

void AppSystemTray::onMessageClicked()
{
    const QObject *held = property(ModelProperty).value<QPointer<QObject>>().data();
    emit notificationMessageClicked(qobject_cast<ZDBaseChat *>(const_cast<QObject *>(held)));
}

void AppSystemTray::playSound()
{
    player->play(NotificationSound);
}

void AppSystemTray::showPopup(ZDBaseChat *chat)
{
    playSound();

    auto *popup = new QWidgetClick;
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setObjectName(QStringLiteral("msg_wrapper"));
    popup->setStyleSheet(QStringLiteral(
        "#msg_wrapper {background: white;border-radius: 20px;border: 1px solid black;}"
        "#msg_header {font-size: 14px;font-weight: bold;margin: 0px 20px 0 20px;color: black;}"
        "#msg_text {font-weight: normal;font-size: 12px;margin: 0px 20px 0 20px;color: black;}"));
    popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    popup->hide();
    notifies.append(popup);

    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(10, 10, 10, 10);
    // The pop-ups are placed at a fixed size, whatever the labels would like.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addStretch(1);
    auto *header = new QLabel(tr("Новое сообщение"), popup);
    header->setObjectName(QStringLiteral("msg_header"));
    layout->addWidget(header);
    auto *body = new QLabel(tr("У вас новое сообщение"), popup);
    body->setObjectName(QStringLiteral("msg_text"));
    layout->addWidget(body);

    reorderNotifies();
    popup->show();
    popup->startTimer(NotificationTime);

    QPointer<ZDBaseChat> conversation(chat);
    connect(popup, &QWidgetClick::clicked, this,
            [this, conversation] { emit notificationMessageClicked(conversation.data()); });
    connect(popup, &QWidgetClick::timer, this, [this, popup] {
        if (!notifies.removeOne(popup))
            return;
        reorderNotifies();
        popup->deleteLater();
    });
}

void AppSystemTray::reorderNotifies()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int width = screen.width();
    const int height = screen.height();
    for (int i = 0; i < notifies.size(); ++i)
        notifies.at(i)->setGeometry(QRect(QPoint(width - 210, height - 50 * (i + 1) - 50),
                                          QPoint(width - 11, height - 50 * (i + 1) - 1)));
}
