#pragma once

// Bytes in Base64 as senders lay them out, written by Python's base64 module rather than by the
// client's own encoder: on one line, in MIME's 76-character lines (each ending in a newline), on
// one line with a trailing newline, and in 76-character lines ending in CRLF.
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace base64layouts {

inline QStringList layouts()
{
    return {QStringLiteral("one line"), QStringLiteral("76-character lines"),
            QStringLiteral("trailing newline"), QStringLiteral("CRLF lines")};
}

// Every layout above, by name, in one run of Python; empty when it fails.
inline QHash<QString, QString> laidOut(const QByteArray &bytes)
{
    static const char script[] =
        "import base64, json, sys\n"
        "data = sys.stdin.buffer.read()\n"
        "lines = base64.encodebytes(data)\n"
        "out = {'one line': base64.b64encode(data),\n"
        "       '76-character lines': lines,\n"
        "       'trailing newline': base64.b64encode(data) + b'\\n',\n"
        "       'CRLF lines': lines.replace(b'\\n', b'\\r\\n')}\n"
        "json.dump({k: v.decode('ascii') for k, v in out.items()}, sys.stdout)\n";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    python.write(bytes);
    python.closeWriteChannel();
    QHash<QString, QString> texts;
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return texts;
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        texts.insert(it.key(), it.value().toString());
    return texts;
}

} // namespace base64layouts
