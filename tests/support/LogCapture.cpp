/*
 * Gathers Qt's log messages into two lists shared by every capture object in the program, the
 * critical ones in both, and keeps them from the earlier handler until destruction.
 */
#include "LogCapture.h"

#include <QLoggingCategory>
#include <QMutex>

namespace {
QMutex mutex;
QStringList all;
QStringList critical;
} // namespace

LogCapture::LogCapture()
{
    clear();
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=true"));
    previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
    // Clears the rules rather than restoring earlier ones.
    QLoggingCategory::setFilterRules(QString());
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Messages can arrive from several threads at once.
    QMutexLocker lock(&mutex);
    all << text;
    if (type == QtCriticalMsg)
        critical << text;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    return all;
}

QStringList LogCapture::criticalLines() const
{
    QMutexLocker lock(&mutex);
    return critical;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    all.clear();
    critical.clear();
}
