/*
 * Declares a label whose text is set from a time at construction and does not follow later changes
 * to it. Built without a time, it starts empty.
 */
#pragma once

#include <QLabel>

class QDateTime;
class QTime;

// The "HH:mm" time of a message bubble; not selectable.
class TimeLabel : public QLabel {
    Q_OBJECT
public:
    explicit TimeLabel(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    explicit TimeLabel(const QDateTime &time, QWidget *parent = nullptr,
                       Qt::WindowFlags f = Qt::WindowFlags());
    explicit TimeLabel(const QTime &time, QWidget *parent = nullptr,
                       Qt::WindowFlags f = Qt::WindowFlags());
};
