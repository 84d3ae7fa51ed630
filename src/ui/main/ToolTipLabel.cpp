/*
 * Shows a tool tip through QToolTip after a wait that starts when the mouse enters the label. A
 * single-shot timer links entry to showToolTip(), which takes the text from the provider if one is
 * set and from the stored string otherwise. Leaving the label ends whichever stage was reached,
 * the wait or the shown tip.
 */
#include "ui/main/ToolTipLabel.h"

#include <QTimer>
#include <QToolTip>

#include <climits>

ToolTipLabel::ToolTipLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    init();
}

ToolTipLabel::ToolTipLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    init();
}

ToolTipLabel::ToolTipLabel(ToolTipFunction provider, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
    , provider(std::move(provider))
{
    init();
}

void ToolTipLabel::init()
{
    // INT_MAX milliseconds is about 24 days, so in practice the tip ends by leaving the label and
    // not by timing out.
    displayMilliseconds = INT_MAX;
    delay = 5000;
    delayTimer = new QTimer(this);
    delayTimer->setSingleShot(true);
    delayTimer->setInterval(delay);
    connect(delayTimer, &QTimer::timeout, this, &ToolTipLabel::showToolTip);
}

void ToolTipLabel::setToolTipFunction(ToolTipFunction provider)
{
    this->provider = std::move(provider);
}

void ToolTipLabel::setToolTipText(const QString &text)
{
    toolTipText = text;
}

void ToolTipLabel::setDisplayTime(int milliseconds)
{
    displayMilliseconds = milliseconds;
}

int ToolTipLabel::displayTime() const
{
    return displayMilliseconds;
}

void ToolTipLabel::setShowDelay(int milliseconds)
{
    delay = milliseconds;
}

int ToolTipLabel::showDelay() const
{
    return delay;
}

QString ToolTipLabel::shownToolTipText() const
{
    return QToolTip::text();
}

void ToolTipLabel::enterEvent(QEvent *event)
{
    delayTimer->start();
    QLabel::enterEvent(event);
}

void ToolTipLabel::leaveEvent(QEvent *event)
{
    // An active timer means that this visit has shown nothing yet, so stopping it is enough.
    // Otherwise a tip may be up, and showText() with an empty string hides it.
    if (delayTimer->isActive())
        delayTimer->stop();
    else
        QToolTip::showText(QPoint(), QString());
    QLabel::leaveEvent(event);
}

void ToolTipLabel::showToolTip()
{
    // An empty result shows nothing, because QToolTip treats empty text as a request to hide.
    const QString text = provider ? provider() : toolTipText;
    QToolTip::showText(mapToGlobal(QPoint(0, 0)), text, this, QRect(0, 0, width(), height()),
                       displayMilliseconds);
}
