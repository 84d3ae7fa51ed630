/*
 * Holds a self-destructing message's state and counts it down. The constructor packs its arguments
 * into the payload record and starts a one-second timer if the text is already readable. Each
 * timeout goes to tick(), which lowers `remaining` and, when nothing is left, stops the timer
 * before it calls `expired`.
 */
#include "chat/UserSdMessage.h"

#include "chat/HistoryRows.h"

namespace {

UserSdMessage::SdInfo makeInfo(bool outgoing, bool started, const QString &text, int secondsLeft)
{
    UserSdMessage::SdInfo info;
    info.outgoing = outgoing;
    info.started = started;
    info.text = text;
    info.secondsLeft = secondsLeft;
    return info;
}

} // namespace

UserSdMessage::UserSdMessage(int id, const QDateTime &time, bool isFavorites, int senderId,
                             const QString &senderName, const QString &text, int secondsLeft,
                             bool outgoing, bool started, const QPixmap &avatar)
    : BaseUserMessage(SelfDestructing, id, time, isFavorites, 0, senderId, senderName, avatar,
                      QVariant::fromValue(makeInfo(outgoing, started, text, secondsLeft)))
{
    countdown.setInterval(1000);
    QObject::connect(&countdown, &QTimer::timeout, [this] { tick(); });
    if ((outgoing && started) || (!outgoing && !text.isEmpty())) {
        remaining = secondsLeft;
        countdown.start();
    }
}

void UserSdMessage::tick()
{
    // A direct call after the countdown has stopped must neither count below zero nor report the
    // end twice.
    if (!countdown.isActive())
        return;
    --remaining;
    // A start value of 0 or less also ends here, at the first tick.
    if (remaining > 0)
        return;
    countdown.stop();
    if (expired)
        expired(id);
}

QWidget *UserSdMessage::createWidget()
{
    return HistoryRows::sdBubble(this);
}
