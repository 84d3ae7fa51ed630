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

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

class QPainter;

// The one road from a number of the server or a peer to an integer type: nothing when it is not
// finite or its whole part does not fit T, and the reader then treats the field as absent. A
// fraction is cut toward zero (sizes), rounded as Qt's own conversion of a number rounds it
// (times: halves upward), or makes the number absent where only a whole one means anything (ids,
// codes).
enum class Fraction { Cut, Rounded, Refused };

template <class T> std::optional<T> checkedInteger(double number, Fraction fraction = Fraction::Cut)
{
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
    double whole = std::trunc(number);
    if (whole != number) {
        // NaN, or a number with a fraction: below 2^52 in size, where qRound64 cannot overflow.
        if (fraction == Fraction::Refused || std::isnan(number))
            return std::nullopt;
        if (fraction == Fraction::Rounded)
            whole = double(qRound64(number));
    }
    // Both bounds are powers of two, exact as doubles: T's least value and one past its greatest.
    // Infinities fail them.
    constexpr double least = double(std::numeric_limits<T>::min());
    if (!(whole >= least && whole < -least))
        return std::nullopt;
    return T(whole);
}

// The same for a JSON value: a number, or its decimal text (digits only, as the tolerant readers
// below take texts); any other value is absent.
template <class T>
std::optional<T> jsonToInteger(const QJsonValue &value, Fraction fraction = Fraction::Cut)
{
    qint64 number = 0;
    if (value.isDouble()) {
        // Every value of a narrower T is exact as a double. A whole number that Qt holds as a
        // 64-bit one is read exactly, also past 2^53, where a double is not.
        const QVariant held = sizeof(T) < sizeof(qint64) ? QVariant() : value.toVariant();
        if (held.userType() != QMetaType::LongLong)
            return checkedInteger<T>(value.toDouble(), fraction);
        number = held.toLongLong();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        return std::nullopt;
    return T(number);
}

// Seconds since the epoch from outside: as jsonToInteger, a fraction rounded as QVariant rounds it,
// and absent unless they are a time Qt can hold (their milliseconds fit in 64 bits).
std::optional<qint64> jsonToSeconds(const QJsonValue &value);

// A JSON number alone, read as QJsonValue::toInt reads it: `fallback` for a text, any other type
// and any number that is no whole int.
int jsonNumberToInt(const QJsonValue &value, int fallback = 0);

// Tolerant readers of the server's JSON: a number given as text is accepted, a missing or
// mistyped value, or a number that is no whole int, reads as 0, empty or false.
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
// "123b", "4Kb", "5Mb", "6Gb", the unit in the interface language.
QString fileSizeText(qint64 bytes);
// How much of `total` `done` is, in whole percent from 0 to 100, whatever the network layer
// reports; 0 while the total is unknown (not above 0).
int percentOf(qint64 done, qint64 total);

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
