/*
 * Stores the fields shared by all messages and builds a parentless, word-wrapped label for
 * subclasses to show.
 */
#include "chat/BaseMessage.h"

#include <QLabel>

BaseMessage::BaseMessage(int kind, int id, const QDateTime &time, const QVariant &payload)
    : kind(kind)
    , id(id)
    , time(time)
    , payload(payload)
{
}

BaseMessage::~BaseMessage() = default;

QLabel *BaseMessage::plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // QLabel's default format would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
