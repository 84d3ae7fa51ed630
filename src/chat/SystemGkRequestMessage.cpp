/*
 * Packs a key request into one payload record, from which keyRequestRow builds the row.
 */
#include "chat/SystemGkRequestMessage.h"

#include "chat/HistoryRows.h"

// Starts out pending; an answer stores a copy with pending cleared, so a rebuilt row has no
// buttons.
SystemGkRequestMessage::SystemGkRequestMessage(int id, const QDateTime &time, bool outgoing,
                                               bool mayAnswer, int senderId,
                                               const QString &senderName)
    : BaseSystemMessage(
          GkRequest, id, time,
          QVariant::fromValue(GkRequestInfo{outgoing, mayAnswer, senderId, senderName, true}))
{
}

QWidget *SystemGkRequestMessage::createWidget()
{
    return HistoryRows::keyRequestRow(this);
}
