/*
 * Formats a time once, at construction, and shows it as plain label text. The date-time
 * constructor drops the date and delegates, so setUp runs once; 9:05 in the morning gives "09:05".
 */
#include "chat/TimeLabel.h"

#include <QDateTime>

namespace {

void setUp(QLabel *label)
{
    label->setContentsMargins(0, 0, 0, 0);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
}

} // namespace

TimeLabel::TimeLabel(QWidget *parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
    setUp(this);
}

TimeLabel::TimeLabel(const QDateTime &time, QWidget *parent, Qt::WindowFlags f)
    : TimeLabel(time.time(), parent, f)
{
}

TimeLabel::TimeLabel(const QTime &time, QWidget *parent, Qt::WindowFlags f)
    : QLabel(time.toString(QStringLiteral("HH:mm")), parent, f)
{
    setUp(this);
}
