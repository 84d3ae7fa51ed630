/*
 * Maps a history widget's style path into the Qt resources and reads sheets from there as text.
 */
#include "chat/HistoryStyle.h"

#include "common/Helpers.h"

QString historyStylePath(const QString &path)
{
    return QStringLiteral(":/style/newStyle") + path;
}

QString historyStyleSheet(const QString &path)
{
    const QByteArray bytes = readFile(historyStylePath(path));
    // Without a zero byte indexOf gives -1, and the whole file is kept.
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}
