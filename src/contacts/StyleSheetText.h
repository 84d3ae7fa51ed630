#pragma once

#include "common/Helpers.h"

#include <QString>

// A style-sheet resource as UTF-8 text up to its first zero byte; empty when it cannot be read.
inline QString styleSheetText(const QString &path)
{
    const QByteArray bytes = readFile(path);
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}
