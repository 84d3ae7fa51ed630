#include "chat/UserSimpleMessage.h"

#include <QLabel>

UserSimpleMessage::UserSimpleMessage(int id, const QDateTime &time, bool isFavorites, int readState,
                                     int senderId, const QString &senderName, const QString &text,
                                     const QPixmap &avatar)
    : BaseUserMessage(Simple, id, time, isFavorites, readState, senderId, senderName, avatar, text)
{
}

QWidget *UserSimpleMessage::createWidget()
{
    return plainLabel(text());
}
