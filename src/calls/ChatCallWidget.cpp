/*
 * Shows a group call on a QML page and runs its sounds and talk clock. A call opens in showCall,
 * turns into a conversation in connectionEstablished and closes in callEnd or by the hang-up
 * button. The page's buttons come back as handler calls, which pass the user's wish on as signals.
 * The running timer doubles as the mark that the conversation has begun, so each way out of a call
 * must stop it.
 */
#include "calls/ChatCallWidget.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QLoggingCategory>
#include <QQmlContext>
#include <QQuickItem>
#include <QTimer>

Q_LOGGING_CATEGORY(lcChatCallWidget, "korvain.calls.chatcallwidget", QtInfoMsg)

namespace Calls {

namespace {

const QString TimeFormat = QStringLiteral("hh:mm:ss");

} // namespace

ChatCallWidget::ChatCallWidget()
    : QQuickWidget(nullptr)
{
    // The page looks the controller up while it loads.
    rootContext()->setContextProperty(QStringLiteral("controller"), this);
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setSource(QUrl(QStringLiteral("qrc:/qml/CallQuickWidget.qml")));
    setMinimumSize(300, 600);
    // Closing the window would not emit requestReject, and the call would go on without its
    // window.
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    // Cheap to make: its thread and stream come with the first sound.
    mediaPlayer = new SoundPlayer(this);
    mediaPlayer->setVolume(50);

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ChatCallWidget::tick);
}

// The player and the timer are children.
ChatCallWidget::~ChatCallWidget() = default;

// "Sales Team" gives "ST", "Big Sales Team" gives "BS", and the single word "Sales" gives "Sa".
// Repeated spaces are skipped, letter case is kept, and a blank name gives an empty text.
QString ChatCallWidget::initials(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    if (parts.size() == 1)
        return parts.first().left(2);
    return parts.at(0).left(1) + parts.at(1).left(1);
}

// Functions of the page are looked up by name and number of arguments at run time, so a renamed
// one fails with only a warning. Arguments beyond the second are not passed on.
void ChatCallWidget::callPage(const char *function, const QVariantList &arguments)
{
    // Null when the page failed to load; the call then goes on without it.
    QQuickItem *page = rootObject();
    if (!page)
        return;
    switch (arguments.size()) {
    case 0:
        QMetaObject::invokeMethod(page, function);
        break;
    case 1:
        QMetaObject::invokeMethod(page, function, Q_ARG(QVariant, arguments.at(0)));
        break;
    default:
        QMetaObject::invokeMethod(page, function, Q_ARG(QVariant, arguments.at(0)),
                                  Q_ARG(QVariant, arguments.at(1)));
        break;
    }
}

void ChatCallWidget::showCall(int chatId, bool incoming)
{
    mediaPlayer->play(incoming ? ring : dialTone);
    const ZD_Chat *chat = ContactList::instance()->findChat(chatId);
    const QString name = chat ? chat->name() : tr("Неизвестный чат");
    callPage(incoming ? "showIncomingCall" : "showOutcomingCall", {name, initials(name)});
    show();
}

void ChatCallWidget::showIncomingCall(int interlocutorId, bool isUsedStreamer)
{
    Q_UNUSED(isUsedStreamer)
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::showIncomingCall(int, bool)";
    showCall(interlocutorId, true);
}

void ChatCallWidget::showOutcomingCall(int interlocutorId, bool isUsedStreamer)
{
    Q_UNUSED(isUsedStreamer)
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::showOutcomingCall(int, bool)";
    showCall(interlocutorId, false);
}

void ChatCallWidget::connectionEstablished()
{
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::connectionEstablished()";
    mediaPlayer->stop();
    // Each conversation starts with the microphone shown as on, whatever the last one left.
    micOn = true;
    callPage("micStateChanged", {true});
    // A default QTime is invalid and stays so when time is added, so the clock needs a real
    // midnight to count from.
    talkTime = QTime::fromString(QStringLiteral("00:00:00"), TimeFormat);
    callPage("setTime", {talkTime.toString(TimeFormat)});
    timer->start(1000);
    callPage("connectionEstablished");
}

void ChatCallWidget::tick()
{
    // Counts ticks rather than measuring time, so 00:00:59 becomes 00:01:00 at the next tick.
    // After 23:59:59 it wraps to zero.
    talkTime = talkTime.addMSecs(1000);
    callPage("setTime", {talkTime.toString(TimeFormat)});
}

void ChatCallWidget::callEnd()
{
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::callEnd()";
    mediaPlayer->play(endSound);
    // Were the timer left running, updateConnectionState would take the next call for one already
    // talking and never switch its view.
    timer->stop();
    hide();
}

// Looks for the user among the contacts first, then among the chat-only members. An unknown user's
// state is not shown, but it can still start the talking view. A hidden window ignores that step,
// so a late text from a link being disposed of doesn't restart the clock.
void ChatCallWidget::updateConnectionState(int userId, QString state)
{
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::updateConnectionState(int, QString)"
                             << userId << state;
    ContactList *list = ContactList::instance();
    const ZD_User *user = list->findUser(userId);
    // Members of our chats who are no contacts of ours are in the call all the same.
    const QVector<ZD_User *> members = list->chatOnlyUsers();
    for (auto it = members.cbegin(); !user && it != members.cend(); ++it)
        if ((*it)->id() == userId)
            user = *it;
    if (user)
        callPage("updateCompanion", {user->login(), state});
    // The caller's outgoing view turns into the talking view at the first news of a link.
    if (!timer->isActive() && !isHidden())
        connectionEstablished();
}

void ChatCallWidget::handleAcceptButtonClick()
{
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::handleAcceptButtonClick()";
    mediaPlayer->stop();
    emit requestAccept();
}

void ChatCallWidget::handleHangupButtonClick()
{
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::handleHangupButtonClick()";
    // The listener may end the call during this signal and have callEnd run first; stopping the
    // timer and hiding the window a second time does no harm.
    emit requestReject();
    timer->stop();
    hide();
}

void ChatCallWidget::handleMicButtonClick()
{
    qCInfo(lcChatCallWidget) << "void Calls::ChatCallWidget::handleMicButtonClick()";
    micOn = !micOn;
    // The page and the listeners are told separately, both with the new state.
    callPage("micStateChanged", {micOn});
    emit micStateChange(micOn);
}

} // namespace Calls
