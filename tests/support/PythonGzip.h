#pragma once

#include <QByteArray>
#include <QProcess>

// `bytes` made into gzip by Python's gzip module, an encoder independent of Qt; a null array
// when Python failed.
inline QByteArray pythonGzip(const QByteArray &bytes)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys,gzip;sys.stdout.buffer.write("
                                                       "gzip.compress(sys.stdin.buffer.read()))")});
    python.write(bytes);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput();
}
