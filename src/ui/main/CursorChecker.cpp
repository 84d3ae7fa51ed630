/*
 * Samples the cursor position every period milliseconds and emits cursorPositionChanged() when it
 * differs from the last one reported. The constructor measures the screens once and makes the
 * first check itself, which also starts the timer.
 */
#include "ui/main/CursorChecker.h"

#include "ui/main/Logging.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

CursorChecker::CursorChecker(int period, QObject *parent)
    : QObject(parent)
    , period(period)
    , pollTimer(this)
    , lastPosition(QCursor::pos())
{
    QList<QRect> geometries;
    for (const QScreen *screen : QGuiApplication::screens())
        geometries << screen->geometry();
    // Sums rather than the true desktop outline: two screens of 1920x1080 side by side give
    // 3840x2160.
    area = screenArea(geometries);
    qCInfo(lcInactivityCursor).noquote() << "CursorChecker::CursorChecker(int, QObject*)" << period;
    connect(&pollTimer, &QTimer::timeout, this, &CursorChecker::checkCursorPos);
    checkCursorPos();
}

CursorChecker::~CursorChecker()
{
    qCInfo(lcInactivityCursor).noquote() << "virtual CursorChecker::~CursorChecker()";
}

QRect CursorChecker::screenArea(const QList<QRect> &screenGeometries)
{
    int width = 0;
    int height = 0;
    for (const QRect &geometry : screenGeometries) {
        width += geometry.width();
        height += geometry.height();
    }
    return QRect(0, 0, width, height);
}

bool CursorChecker::isInArea(const QPoint &position, const QRect &area)
{
    return position.x() <= area.width() && position.y() <= area.height();
}

void CursorChecker::checkCursorPos()
{
    const QPoint position = QCursor::pos();
    // A position beyond the area is neither reported nor remembered, so coming back to the old
    // spot does not count as a move.
    if (isInArea(position, area) && position != lastPosition) {
        emit cursorPositionChanged();
        lastPosition = position;
    }
    pollTimer.start(period);
}
