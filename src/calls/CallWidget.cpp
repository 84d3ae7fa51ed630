/*
 * Shows the state of one call at a time in a small window that is hidden between calls and used
 * again. Its owner drives it: an incoming or outgoing call is shown, the connection is set up,
 * then talk time counts until the call ends. The user's choices leave as signals, and apart from
 * hiding the accept button a click changes no call state here. One timer counts the talk, another
 * ends the display some time after an error notice. Because widgets keep their state between
 * calls, showing a call sets texts, buttons and timers anew.
 */
#include "calls/CallWidget.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/StyleSheetText.h"
#include "contacts/ZD_User.h"

#include "ui_CallWidget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QScreen>
#include <QStyle>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCallWidget, "korvain.calls.widget", QtInfoMsg)

namespace Calls {

namespace {

const int closeDelayMs = 5000;
const int tickMs = 1000;
const QString timeFormat = QStringLiteral("hh:mm:ss");

} // namespace

CallWidget::CallWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_CallWidget)
{
    ui->setupUi(this);
    ui->login->setTextFormat(Qt::PlainText); // a peer's name or login, or a chat's name
    setStyleSheet(
        styleSheetText(QStringLiteral(":/style/newStyle/qss/Forms/Calls/CallWidget.qss")));
    // CustomizeWindowHint without a close button hint leaves the title bar without that button, so
    // the reject button is the regular way out.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    connect(ui->accept, &QPushButton::clicked, this, &CallWidget::requestAccept);
    // Connected after the signal, so the request goes out first; hiding the button then keeps a
    // second click from asking again.
    connect(ui->accept, &QPushButton::clicked, ui->accept, &QWidget::hide);
    connect(ui->reject, &QPushButton::clicked, this, [this] {
        qCInfo(lcCallWidget) << "reject clicked";
        emit requestReject();
    });

    QIcon microphoneIcon;
    microphoneIcon.addFile(QStringLiteral(":/style/newStyle/pics/call/microphone.png"), QSize(),
                           QIcon::Normal, QIcon::Off);
    // The On picture belongs to the checked button, and checked means muted.
    microphoneIcon.addFile(QStringLiteral(":/style/newStyle/pics/call/microphone_off.png"), QSize(),
                           QIcon::Normal, QIcon::On);
    ui->microphone->setIcon(microphoneIcon);
    connect(ui->microphone, &QPushButton::toggled, this, &CallWidget::microphoneToggled);
    ui->microphone->hide();

    talkTimer = new QTimer(this);
    talkTimer->setObjectName(QStringLiteral("talkTimer"));
    connect(talkTimer, &QTimer::timeout, this, &CallWidget::tick, Qt::DirectConnection);

    // Cheap to make: its thread and stream come with the first sound.
    player = new SoundPlayer(this);
    player->setVolume(50);
    // Without a sound device the window works on in silence.
    connect(player, &SoundPlayer::error, this,
            [](const QString &error) { qCWarning(lcCallWidget) << "sound failed:" << error; });

    // A pending close belongs to the call that showed the notice: a newer call cancels it.
    closeTimer = new QTimer(this);
    closeTimer->setObjectName(QStringLiteral("closeTimer"));
    closeTimer->setSingleShot(true);
    closeTimer->setTimerType(Qt::CoarseTimer);
    closeTimer->setInterval(closeDelayMs);
    connect(closeTimer, &QTimer::timeout, this, &CallWidget::callEnd);
}

CallWidget::~CallWidget()
{
    // The generated object only holds pointers; the widgets themselves are children of this window
    // and go with it.
    delete ui;
}

void CallWidget::tick()
{
    // Each timeout adds one fixed step: 61 of them after 00:00:00 show 00:01:01.
    talkTime = talkTime.addMSecs(tickMs);
    ui->timer->setText(talkTime.toString(timeFormat));
    talkTimer->start(tickMs);
}

void CallWidget::resetMicrophone()
{
    // Unchecking would otherwise emit toggled and, through microphoneToggled, report the
    // microphone as switched on before the new call is connected. With the signal blocked, the
    // tooltip has to be set by hand.
    const QSignalBlocker blocker(ui->microphone);
    ui->microphone->setChecked(false);
    ui->microphone->setToolTip(tr("Выключить микрофон"));
    ui->microphone->hide();
}

void CallWidget::microphoneToggled(bool muted)
{
    ui->microphone->setToolTip(muted ? tr("Включить микрофон") : tr("Выключить микрофон"));
    // The button says muted, the signal says microphone on, hence the negation.
    emit micStateChange(!muted);
}

void CallWidget::showIncomingCall(int interlocutorId, bool isUsedStreamer)
{
    // Without this, a notice shown 3 seconds ago would hide the new call 2 seconds from now.
    closeTimer->stop();
    // Kept until connectionEstablished, which decides by it whether to offer the microphone
    // button.
    streamerCall = isUsedStreamer;
    ui->typeCall->setText(tr("Входящий вызов"));
    player->play(ringPlaylist);
    if (isUsedStreamer) {
        ui->streamerStatus->setText(tr("через Korvain-streamer"));
        ui->callStatus->setText(tr("Инициализациия Korvain-streamer"));
    } else {
        ui->streamerStatus->clear();
        ui->callStatus->clear();
    }
    // Through the streamer the call can be answered only once the streamer is ready.
    ui->accept->setEnabled(!isUsedStreamer);
    showInterlocutor(interlocutorId);
    ui->timer->clear();
    talkTimer->stop();
    resetMicrophone();
    // The window is reused, and accepting, an outgoing call or an error leaves this button hidden.
    ui->accept->show();
    ui->reject->show();
    bringToFront();
}

void CallWidget::showOutcomingCall(int interlocutorId, bool isUsedStreamer)
{
    player->play(tonePlaylist);
    showOutgoing(interlocutorId, isUsedStreamer);
}

void CallWidget::showNotStarted(int interlocutorId)
{
    // The order matters: showOutgoing stops the close timer and writes its own status, so the
    // error text and the countdown must come after it. No dialling tone is played, as no call goes
    // out.
    showOutgoing(interlocutorId, false);
    showError(tr("Нет соединения с сервером: вызов не начат"));
}

void CallWidget::showOutgoing(int interlocutorId, bool isUsedStreamer)
{
    // Common to real and failed outgoing calls; the tone is left to showOutcomingCall.
    closeTimer->stop();
    streamerCall = isUsedStreamer;
    ui->typeCall->setText(tr("Исходящий вызов"));
    if (isUsedStreamer) {
        ui->streamerStatus->setText(tr("через Korvain-streamer"));
        ui->callStatus->setText(tr("Инициализациия Korvain-streamer"));
    } else {
        ui->streamerStatus->clear();
        ui->callStatus->setText(tr("Ожидание ответа"));
    }
    showInterlocutor(interlocutorId);
    ui->timer->clear();
    talkTimer->stop();
    resetMicrophone();
    ui->accept->hide();
    ui->reject->show();
    bringToFront();
}

void CallWidget::showInterlocutor(int interlocutorId)
{
    // A one-to-one call is always with a user, a contact or a member of one of our chats; a chat
    // with the same id is somebody else.
    ContactList *contacts = ContactList::instance();
    const ZD_User *user = contacts->findUser(interlocutorId);
    if (!user)
        user = contacts->findChatOnlyUser(interlocutorId);
    // An id found in neither list still gets a window, under a placeholder name, so the call can
    // be answered or rejected. The avatar takes its initials from the name even where the login is
    // displayed.
    if (user) {
        ui->avatar->setInitials(user->name());
        ui->login->setText(ServerParameters::instance()->hiddenLogins() ? user->name()
                                                                        : user->login());
    } else {
        const QString unknown = tr("Неизвестный");
        ui->avatar->setInitials(unknown);
        ui->login->setText(unknown);
    }
}

void CallWidget::bringToFront()
{
    if (!isActiveWindow())
        activateWindow();
    raise();
    // Centred at its present size: 300x200 on an available area of 1920x1040 at the origin lands
    // at 810,420. With no screen the old position stays.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    show();
}

void CallWidget::streamerReadyToOutcomming()
{
    ui->callStatus->setText(tr("Ожидание ответа"));
}

void CallWidget::streamerReadyToIncomming()
{
    ui->callStatus->clear();
    // Undoes the disabling done by showIncomingCall for a streamer call.
    ui->accept->setEnabled(true);
}

void CallWidget::initConnection()
{
    player->stop();
    ui->callStatus->setText(tr("Обмен данными"));
    // Answered here or from a conversation window: either way there is nothing left to answer.
    ui->accept->hide();
}

void CallWidget::connectionEstablished()
{
    // Repeats the steps of initConnection, so the sound stops and the button goes even if that was
    // not called before.
    player->stop();
    ui->callStatus->setText(tr("Соединение установлено"));
    ui->accept->hide();
    // A default QTime is invalid and addMSecs leaves it so; counting has to start from a valid
    // zero.
    talkTime = QTime::fromString(QStringLiteral("00:00:00"), timeFormat);
    ui->timer->setText(talkTime.toString(timeFormat));
    talkTimer->start(tickMs);
    // The streamer program has the microphone of a streamer call; ours stays closed.
    ui->microphone->setVisible(!streamerCall);
}

void CallWidget::showError(const QString &text)
{
    ui->callStatus->setText(text);
    ui->accept->hide();
    ui->microphone->hide();
    ui->reject->show();
    // Starting a running timer begins its interval again, so a second notice also stays for the
    // full 5000 ms. The reject button remains for leaving sooner.
    closeTimer->start();
}

void CallWidget::callBusy()
{
    player->play(busyPlaylist);
    showError(tr("Абонент сейчас разговаривает..."));
}

void CallWidget::microphoneDetectionError()
{
    showError(tr("Ошибка: Микрофон не найден!"));
}

void CallWidget::streamerNotDetected()
{
    showError(tr("Ошибка: Korvain-streamer не обнаружен!"));
}

void CallWidget::faileContactStreamer()
{
    showError(tr("Ошибка: не удалось обратиться к Korvain-streamer!"));
}

void CallWidget::callEnd()
{
    // An end that arrives during a notice cancels the pending one; otherwise the timeout would run
    // this again and play the end sound twice.
    closeTimer->stop();
    player->play(callEndPlaylist);
    talkTimer->stop();
    ui->accept->setEnabled(true);
    // Hiding sends no close event; close() would run closeEvent and emit requestReject for a call
    // that has already ended.
    hide();
}

void CallWidget::closeEvent(QCloseEvent *event)
{
    qCInfo(lcCallWidget) << "closeEvent" << event->type();
    // Closing the window by other means, such as a keyboard shortcut, counts as pressing reject.
    // Timers and sound are left to callEnd.
    emit requestReject();
    event->accept();
}

} // namespace Calls
