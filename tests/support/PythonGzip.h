#pragma once

#include <QByteArray>
#include <QProcess>

// `bytes` compressed by `function` of Python's standard library (a module's `compress`), an
// encoder independent of Qt; a null array when Python failed.
inline QByteArray pythonCompressed(const QString &function, const QByteArray &bytes)
{
    const QString script =
        QStringLiteral("import sys,gzip,zlib;sys.stdout.buffer.write(%1(sys.stdin.buffer.read()))")
            .arg(function);
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    python.write(bytes);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput();
}

// `bytes` made into gzip by Python's gzip module.
inline QByteArray pythonGzip(const QByteArray &bytes)
{
    return pythonCompressed(QStringLiteral("gzip.compress"), bytes);
}

// `bytes` as HTTP's "deflate" coding has them, the zlib format, made by Python's zlib module.
inline QByteArray pythonDeflate(const QByteArray &bytes)
{
    return pythonCompressed(QStringLiteral("zlib.compress"), bytes);
}
