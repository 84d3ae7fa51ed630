#pragma once

#include <QString>

// The history widgets' style resources: ":/style/newStyle" + `path`. A sheet is read as
// Latin-1 text up to its first zero byte; empty when missing.
QString historyStylePath(const QString &path);
QString historyStyleSheet(const QString &path);
