#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

class QPainter;

// Tolerant readers of the server's JSON: a number given as text is accepted, a missing or
// mistyped value reads as 0, empty or false.
int jsonToInt(const QJsonValue &value);
QString jsonToString(const QJsonValue &value);
bool jsonToBool(const QJsonValue &value);
QByteArray jsonToByteArray(const QJsonValue &value);
// Seconds since the epoch (number or numeric text) or "yyyy-MM-dd HH:mm:ss" local text, in local
// time or in `spec`. UTC where thousands are read at once: each local time costs a look at the
// system's time zone.
QDateTime jsonToDateTime(const QJsonValue &value, Qt::TimeSpec spec = Qt::LocalTime);

QString textToHtml(const QString &text);
bool isExistingFile(const QString &path);
// Replaces the characters that file systems or shells refuse in a name by "-".
QString sanitizeFileName(const QString &fileName);
QString joinNumbers(const QString &separator, const QList<int> &numbers);
int variantToInt(const QVariant &value, int fallback);
// "123b", "4Kb", "5Mb", the unit in the interface language; empty from 1 GiB on.
QString fileSizeText(int bytes);

// Null when the file cannot be opened.
QByteArray readFile(const QString &path);
// Empty but never null when the file cannot be opened.
QByteArray readFileToByteArray(const QString &path);

// Language numbers: 0 English, 1 Russian, 2 German, 3 French.
QString languageName(int language);
int languageFromName(const QString &name);

// The icon's shape (its alpha channel) filled with one colour.
QPixmap tintedPixmap(const QString &iconPath, const QSize &size, const QColor &color);
void drawTintedIcon(QPainter *painter, const QString &iconPath, const QRect &rect,
                    const QColor &color);
