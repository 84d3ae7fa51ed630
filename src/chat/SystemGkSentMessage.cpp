/*
 * Records who gave the keys to whom as two contact pointers, either of which may be null.
 */
#include "chat/SystemGkSentMessage.h"

#include "contacts/ZD_User.h"

#include "chat/HistoryRows.h"

SystemGkSentMessage::SystemGkSentMessage(int id, const QDateTime &time, const ZD_User *from,
                                         const ZD_User *to)
    : BaseSystemMessage(GkSent, id, time, QVariant::fromValue(GkSentInfo{from, to}))
{
}

int SystemGkSentMessage::recipientId() const
{
    const ZD_User *to = sentInfo().to;
    // Read from the contact at each call, so the contact must still exist then.
    return to ? to->id() : -1;
}

QWidget *SystemGkSentMessage::createWidget()
{
    return HistoryRows::keysSentRow(this);
}
