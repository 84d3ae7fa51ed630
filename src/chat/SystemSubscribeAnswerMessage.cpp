#include "chat/SystemSubscribeAnswerMessage.h"

#include <QLabel>

SystemSubscribeAnswerMessage::SystemSubscribeAnswerMessage(int answer, int id,
                                                           const QDateTime &time, bool outgoing)
    : BaseSystemMessage(SubscribeAnswer, id, time, outgoing)
    , answer(answer)
{
}

QWidget *SystemSubscribeAnswerMessage::createWidget()
{
    return plainLabel(QString());
}
