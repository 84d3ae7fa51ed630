#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

// Polls the global cursor position and reports every move, so that moving the mouse anywhere
// on the desktop postpones the inactivity lock.
class CursorChecker : public QObject {
    Q_OBJECT
public:
    CursorChecker(int period, QObject *parent = nullptr);
    ~CursorChecker() override;

    // From (0, 0), as wide as all screens side by side and as high as all stacked.
    static QRect screenArea(const QList<QRect> &screenGeometries);
    // Only the upper bounds count: screens left of or above the primary one give negative
    // positions, which pass.
    static bool isInArea(const QPoint &position, const QRect &area);

signals:
    void cursorPositionChanged();

private slots:
    void checkCursorPos();

private:
    int period;
    QTimer pollTimer;
    QPoint lastPosition;
    QRect area; // taken once: screens added later do not change it
};
