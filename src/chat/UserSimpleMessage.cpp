/*
 * Builds a plain text message, whose payload is the bare text rather than a record, and leaves the
 * making of its bubble to HistoryRows.
 */
#include "chat/UserSimpleMessage.h"

#include "chat/HistoryRows.h"

UserSimpleMessage::UserSimpleMessage(int id, const QDateTime &time, bool isFavorites, int readState,
                                     int senderId, const QString &senderName, const QString &text,
                                     const QPixmap &avatar)
    : BaseUserMessage(Simple, id, time, isFavorites, readState, senderId, senderName, avatar, text)
{
}

QWidget *UserSimpleMessage::createWidget()
{
    return HistoryRows::textBubble(this);
}
