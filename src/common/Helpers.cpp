/*
 * Small conversions shared by the program: tolerant JSON readers, text and number formatting, file
 * reading, language numbers and icon tinting. The JSON readers rest on jsonToInteger and
 * checkedInteger, so range and fraction rules are settled there, and each reader adds its own
 * answer for a value that does not fit. Failure is reported by the returned value: a fallback, an
 * empty or null result, or an invalid date.
 */
#include "common/Helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

std::optional<qint64> jsonToSeconds(const QJsonValue &value)
{
    // jsonToDateTime multiplies the result by 1000, so anything beyond 9223372036854775 seconds
    // either way would overflow 64 bits there.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    const std::optional<qint64> seconds = jsonToInteger<qint64>(value, Fraction::Rounded);
    if (!seconds || *seconds > limit || *seconds < -limit)
        return std::nullopt;
    return seconds;
}

int jsonNumberToInt(const QJsonValue &value, int fallback)
{
    // Stricter than jsonToInt: the text "5" gives the fallback here, while jsonToInt reads it as
    // 5. The number 5.5 gives the fallback too.
    if (!value.isDouble())
        return fallback;
    return checkedInteger<int>(value.toDouble(), Fraction::Refused).value_or(fallback);
}

int jsonToInt(const QJsonValue &value)
{
    return jsonToInteger<int>(value, Fraction::Refused).value_or(0);
}

QString jsonToString(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Numbers pass through int, so 7 gives "7", but 1.5 and 3000000000 both give "0".
        return QString::number(jsonToInt(value));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
    default:
        return QString();
    }
}

bool jsonToBool(const QJsonValue &value)
{
    // Text counts as true in any letter case, such as "TRUE"; "1" and the number 1 are both false.
    if (value.isString())
        return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (value.isBool())
        return value.toBool();
    return false;
}

QByteArray jsonToByteArray(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toLocal8Bit();
    case QJsonValue::Double:
        return QString::number(jsonToInt(value)).toLocal8Bit();
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    default:
        // Empty but not null, so callers that tell the two apart see a value.
        return QByteArray("");
    }
}

QDateTime jsonToDateTime(const QJsonValue &value, Qt::TimeSpec spec)
{
    // Only numbers and texts carry a time; a boolean would otherwise convert to 0 or 1 seconds.
    if (!value.isDouble() && !value.isString())
        return QDateTime();

    // Numeric text is tried before the date format: "60" is one minute after the epoch, while
    // "2020-01-02 03:04:05" fails as a number and goes on to the date parser below.
    if (const std::optional<qint64> seconds = jsonToSeconds(value))
        return QDateTime::fromMSecsSinceEpoch(*seconds * 1000, spec);
    // A number out of range, or text that is no number and no date.
    if (!value.isString())
        return QDateTime();
    // The text names a local time whatever `spec` is, so it is parsed as local first and converted
    // afterwards. Text in another format gives an invalid date.
    const QDateTime local =
        QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return spec == Qt::LocalTime ? local : local.toTimeSpec(spec);
}

QString textToHtml(const QString &text)
{
    // Escaping has to come first, or the inserted <br/> would itself be escaped. "a<b", a line
    // break and "c" become "a&lt;b<br/>c". Each backslash is doubled.
    return text.toHtmlEscaped()
        .replace(QLatin1Char('\n'), QLatin1String("<br/>"))
        .replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

bool isExistingFile(const QString &path)
{
    const QFileInfo info(path);
    // A directory exists too, hence the second test.
    return info.exists() && info.isFile();
}

QString sanitizeFileName(const QString &fileName)
{
    // Compiled once and reused. Each forbidden character becomes one dash, so the length stays the
    // same: "a/b:c.txt" gives "a-b-c.txt".
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|+])"));
    return QString(fileName).replace(forbidden, QStringLiteral("-"));
}

QString joinNumbers(const QString &separator, const QList<int> &numbers)
{
    QStringList texts;
    texts.reserve(numbers.size());
    for (int number : numbers)
        texts << QString::number(number);
    return texts.join(separator);
}

int variantToInt(const QVariant &value, int fallback)
{
    // toInt() alone returns 0 on failure, which could not be told from a real 0.
    bool ok = false;
    const int result = value.toInt(&ok);
    return ok ? result : fallback;
}

QString fileSizeText(qint64 bytes)
{
    // The units are words of the interface: the Russian one reads "55 байт", "1 Кб", "1 Мб".
    const auto unit = [](const char *text) {
        return QCoreApplication::translate("QObject", text);
    };
    // The divisions below cut the remainder: 1023 bytes show in bytes, and 2047 as 1 of the next
    // unit. A negative size falls into this first branch.
    if (bytes < 1024)
        return QString::number(bytes) + unit(QT_TRANSLATE_NOOP("QObject", "b"));
    if (bytes < 1048576)
        return QString::number(bytes / 1024) + unit(QT_TRANSLATE_NOOP("QObject", "Kb"));
    if (bytes < 1073741824)
        return QString::number(bytes / 1048576) + unit(QT_TRANSLATE_NOOP("QObject", "Mb"));
    // Limits a server announces reach past 1 GiB: a size left out would leave its sentence cut.
    return QString::number(bytes / 1073741824) + unit(QT_TRANSLATE_NOOP("QObject", "Gb"));
}

int percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    // In floating point: done * 100 may leave qint64, and a quotient past 100 int.
    const long double percent = static_cast<long double>(done) / total * 100;
    // Bounded before the cast, as a huge quotient would not fit int. 1 of 3 gives 33, and 300 of
    // 200 gives 100.
    return int(qBound<long double>(0, percent, 100));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray readFileToByteArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("");
    return file.readAll();
}

QString languageName(int language)
{
    switch (language) {
    case 0:
        return QStringLiteral("English");
    case 1:
        return QStringLiteral("Russian");
    case 2:
        return QStringLiteral("German");
    case 3:
        return QStringLiteral("French");
    default:
        return QString();
    }
}

int languageFromName(const QString &name)
{
    // Letter case is ignored. A name not listed here, the empty one of an unknown number included,
    // reads as 0, English.
    const QString lower = name.toLower();
    if (lower == QLatin1String("russian"))
        return 1;
    if (lower == QLatin1String("german"))
        return 2;
    if (lower == QLatin1String("french"))
        return 3;
    return 0;
}

QPixmap tintedPixmap(const QString &iconPath, const QSize &size, const QColor &color)
{
    QPixmap pixmap = QIcon(iconPath).pixmap(size, QIcon::Normal, QIcon::Off);
    // A missing icon gives a null pixmap, which cannot be painted on.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and takes the colour from the fill, so
    // transparent parts stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

void drawTintedIcon(QPainter *painter, const QString &iconPath, const QRect &rect,
                    const QColor &color)
{
    const QPixmap pixmap = tintedPixmap(iconPath, rect.size(), color);
    // The whole pixmap is scaled to the rectangle, since the icon may have come back in another
    // size than the one asked for.
    painter->drawPixmap(rect, pixmap, pixmap.rect());
}
