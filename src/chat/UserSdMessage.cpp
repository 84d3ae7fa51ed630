#include "chat/UserSdMessage.h"

#include <QLabel>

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
}

QWidget *UserSdMessage::createWidget()
{
    return plainLabel(sdInfo().text);
}
