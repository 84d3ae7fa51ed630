/*
 * Builds the record of a subscription answer: the direction goes into the base payload, the answer
 * code stays in its own field, and HistoryRows makes the row.
 */
#include "chat/SystemSubscribeAnswerMessage.h"

#include "chat/HistoryRows.h"

SystemSubscribeAnswerMessage::SystemSubscribeAnswerMessage(int answer, int id,
                                                           const QDateTime &time, bool outgoing)
    : BaseSystemMessage(SubscribeAnswer, id, time, outgoing)
    , answer(answer)
{
}

QWidget *SystemSubscribeAnswerMessage::createWidget()
{
    return HistoryRows::subscribeAnswerRow(this);
}
