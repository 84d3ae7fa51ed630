#pragma once

#include <QStringList>
#include <QtMessageHandler>

// Collects every log line written while it lives, with all korvain categories enabled.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    QStringList criticalLines() const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);
    QtMessageHandler previous;
};
