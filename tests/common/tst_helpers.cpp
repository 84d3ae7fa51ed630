/*
 * Checks the helper functions declared in common/Helpers.h: reading numbers, texts, flags and
 * times out of JSON values, formatting file sizes, reading files, naming languages and tinting
 * icons. Most checks are tables: a slot whose name ends in _data fills rows, and Qt Test then runs
 * the slot of the same name once for each row, which fetches the columns and compares the helper's
 * answer with the expected one. The time zone is fixed before the first check, because the date
 * rows rely on it. File and icon checks work in temporary directories that vanish when the check
 * ends.
 */
#include "common/Helpers.h"

#include <QtTest>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTranslator>

#include <climits>
#include <cmath>
#include <ctime>
#include <limits>

// Table columns are stored as QVariant, so the enumeration has to be known as a metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Fraction)

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // Qt Test finds a table by name alone: checkedInteger takes its rows from checkedInteger_data.
    // Renaming one of a pair without the other leaves the check without its rows.
    void checkedInteger_data();
    void checkedInteger();
    void jsonToInteger_data();
    void jsonToInteger();
    void jsonToSeconds_data();
    void jsonToSeconds();
    void secondsAsAVariantReadsThem_data();
    void secondsAsAVariantReadsThem();
    void jsonToInt_data();
    void jsonToInt();
    void jsonNumberToInt_data();
    void jsonNumberToInt();
    void jsonToString_data();
    void jsonToString();
    void jsonToBool_data();
    void jsonToBool();
    void jsonToByteArray_data();
    void jsonToByteArray();
    void jsonToDateTime_data();
    void jsonToDateTime();

    void textToHtml();
    void isExistingFile();
    void sanitizeFileName_data();
    void sanitizeFileName();
    void joinNumbers();
    void variantToInt_data();
    void variantToInt();
    void fileSizeText_data();
    void fileSizeText();
    void fileSizeUnitsFollowTheLanguage_data();
    void fileSizeUnitsFollowTheLanguage();
    void readFile();
    void languages_data();
    void languages();
    void languageFromOtherNames_data();
    void languageFromOtherNames();
    void languageNameOfUnknownNumber();

    void tintedPixmapKeepsShape();
    void tintedPixmapOfMissingIcon();
    void drawTintedIconScalesIntoRect();

private:
    // Kept out of the slots section so that Qt Test does not take it for a check. The file it
    // writes lives only as long as the caller's directory object.
    QString writeHalfOpaqueIcon(const QTemporaryDir &dir);
};

// Local time matters for jsonToDateTime: a zone with an odd offset and no daylight saving
// (UTC+05:45) shows any confusion between UTC and local time.
void TestHelpers::initTestCase()
{
    // POSIX writes the offset with the opposite sign, as what must be added to local time to reach
    // UTC, so -05:45 means a zone 5 hours 45 minutes ahead of UTC.
    qputenv("TZ", "KVN-05:45");
    // Makes the C library read TZ again; it has to follow the assignment and come before local
    // times are converted.
    tzset();
    // Expects 20700 seconds. If the platform did not take the zone, this fails here and Qt Test
    // skips the checks, instead of the date rows failing for an unclear reason.
    QCOMPARE(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)).offsetFromUtc(), 5 * 3600 + 45 * 60);
}

// A present result as its number, an absent one as "absent".
template <class T> QString shown(const std::optional<T> &number)
{
    return number ? QString::number(*number) : QStringLiteral("absent");
}

// Each row is read at both widths, so one expected text shows where they part: 2147483648 is
// present as qint64 and absent as int.
void TestHelpers::checkedInteger_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<Fraction>("fraction");
    QTest::addColumn<QString>("expected"); // as qint64, then as int

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Fraction cut = Fraction::Cut;
    const Fraction rounded = Fraction::Rounded;
    const Fraction refused = Fraction::Refused;
    // 1e19 is above 2^63, about 9.22e18. Converting such a double to a 64-bit integer is undefined
    // in C++, so the range has to be tested on the double first.
    QTest::newRow("1e19") << 1e19 << cut << "absent absent";
    QTest::newRow("-1e19") << -1e19 << cut << "absent absent";
    QTest::newRow("1e19, rounded") << 1e19 << rounded << "absent absent";
    // NaN compares false with every number, so a range test written as "too small or too large"
    // would let it through. The three NaN rows cover each way of treating fractions.
    QTest::newRow("NaN") << nan << cut << "absent absent";
    QTest::newRow("NaN, fractions refused") << nan << refused << "absent absent";
    QTest::newRow("NaN, rounded") << nan << rounded << "absent absent";
    QTest::newRow("inf") << inf << cut << "absent absent";
    QTest::newRow("-inf") << -inf << cut << "absent absent";
    QTest::newRow("-inf, rounded") << -inf << rounded << "absent absent";
    // The greatest qint64 is 2^63 - 1, which no double can hold: converted to double it becomes
    // 2^63. A test for "not greater than the maximum" would therefore accept this value, so the
    // upper bound has to be exclusive.
    QTest::newRow("2^63") << 9223372036854775808.0 << cut << "absent absent";
    QTest::newRow("2^63, rounded") << 9223372036854775808.0 << rounded << "absent absent";
    // The lower bound is inclusive, unlike the upper one: -2^63 is both a valid qint64 and an
    // exact double.
    QTest::newRow("-2^63") << -9223372036854775808.0 << cut << "-9223372036854775808 absent";
    // The greatest double below 2^63.
    QTest::newRow("2^63 - 1024") << 9223372036854774784.0 << cut << "9223372036854774784 absent";
    QTest::newRow("2^31") << 2147483648.0 << cut << "2147483648 absent";
    QTest::newRow("2^31 - 1") << 2147483647.0 << cut << "2147483647 2147483647";
    QTest::newRow("-2^31") << -2147483648.0 << cut << "-2147483648 -2147483648";
    QTest::newRow("-2^31 - 1") << -2147483649.0 << cut << "-2147483649 absent";
    // The range applies to the number after its fraction is gone: -2147483648.5 is below the least
    // int, but cutting gives -2147483648, which fits.
    QTest::newRow("a fraction below -2^31 cut into range")
        << -2147483648.5 << cut << "-2147483648 -2147483648";
    // Halves go up, as qRound64 takes them.
    QTest::newRow("a half below -2^31 rounded into range")
        << -2147483648.5 << rounded << "-2147483648 -2147483648";
    // The opposite case: 2147483647.5 becomes 2147483648, which qint64 holds and int does not.
    // Testing the range before rounding would miss it.
    QTest::newRow("a half below 2^31 rounded out of range")
        << 2147483647.5 << rounded << "2147483648 absent";
    QTest::newRow("a fraction cut") << 7.9 << cut << "7 7";
    // Cutting goes toward zero, so -7.9 gives -7 and not the -8 that rounding down would give.
    QTest::newRow("a negative fraction cut") << -7.9 << cut << "-7 -7";
    QTest::newRow("a fraction rounded up") << 7.9 << rounded << "8 8";
    QTest::newRow("a fraction rounded down") << 7.4 << rounded << "7 7";
    QTest::newRow("a negative fraction rounded") << -7.9 << rounded << "-8 -8";
    QTest::newRow("a half rounded up") << 7.5 << rounded << "8 8";
    // Here std::round would give -8, as it takes halves away from zero; the expected -7 needs
    // halves to go toward positive infinity.
    QTest::newRow("a negative half rounded up") << -7.5 << rounded << "-7 -7";
    QTest::newRow("-0.5 rounded up") << -0.5 << rounded << "0 0";
    QTest::newRow("a fraction refused") << 7.9 << refused << "absent absent";
    QTest::newRow("a whole number, fractions refused") << 7.0 << refused << "7 7";
    // Negative zero equals zero and has no fraction, so it passes even where fractions are
    // refused, and the integer loses the sign.
    QTest::newRow("-0") << -0.0 << refused << "0 0";
}

void TestHelpers::checkedInteger()
{
    QFETCH(double, number);
    QFETCH(Fraction, fraction);
    QFETCH(QString, expected);
    // The leading :: is needed here and in the other checks: inside the class, the slot of the
    // same name hides the free function.
    QCOMPARE(shown(::checkedInteger<qint64>(number, fraction)) + QLatin1Char(' ') +
                 shown(::checkedInteger<int>(number, fraction)),
             expected);
}

// As with checkedInteger_data, the expected text joins the 64-bit and the int reading of one
// value.
void TestHelpers::jsonToInteger_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected"); // as qint64, then as int

    QTest::newRow("number") << QJsonValue(1700000000) << "1700000000 1700000000";
    QTest::newRow("1e19") << QJsonValue(1e19) << "absent absent";
    // Keeping only the low 32 bits of 4294967301 would give 5. The int reading must be absent
    // instead of that wrong number.
    QTest::newRow("2^32 + 5") << QJsonValue(4294967301.0) << "4294967301 absent";
    // Held by Qt as a 64-bit integer: exact, where its double would be 2^53.
    QTest::newRow("2^53 + 1") << QJsonValue(qint64(9007199254740993)) << "9007199254740993 absent";
    // Fractions of JSON numbers are cut toward zero here; jsonToSeconds rounds them and jsonToInt
    // refuses them.
    QTest::newRow("fraction") << QJsonValue(-12.5) << "-12 -12";
    // Blanks around the digits are tolerated in text.
    QTest::newRow("text") << QJsonValue(" 42") << "42 42";
    QTest::newRow("text of -2^63")
        << QJsonValue("-9223372036854775808") << "-9223372036854775808 absent";
    // One more than the greatest qint64, while the text of -2^63 above is still in range.
    QTest::newRow("text of 2^63") << QJsonValue("9223372036854775808") << "absent absent";
    QTest::newRow("text of 2^31") << QJsonValue("2147483648") << "2147483648 absent";
    QTest::newRow("text in exponent form") << QJsonValue("1e19") << "absent absent";
    // Text has to be a whole number as written: "4.5" is absent although the JSON number -12.5 is
    // cut to -12.
    QTest::newRow("text with a fraction") << QJsonValue("4.5") << "absent absent";
    QTest::newRow("text with a letter") << QJsonValue("12x") << "absent absent";
    QTest::newRow("empty text") << QJsonValue("") << "absent absent";
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "absent absent";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "absent absent";
    QTest::newRow("true") << QJsonValue(true) << "absent absent";
    // A container is not unwrapped, even when it holds a single number.
    QTest::newRow("array") << QJsonValue(QJsonArray{5}) << "absent absent";
    QTest::newRow("object") << QJsonValue(QJsonObject{{"n", 5}}) << "absent absent";
}

void TestHelpers::jsonToInteger()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(shown(::jsonToInteger<qint64>(value)) + QLatin1Char(' ') +
                 shown(::jsonToInteger<int>(value)),
             expected);
}

void TestHelpers::jsonToSeconds_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    // The last second whose milliseconds fit 64 bits, and the next.
    QTest::newRow("the last time") << QJsonValue("9223372036854775") << "9223372036854775";
    // Times are kept in milliseconds, at most 9223372036854775807 of them. The row above gives
    // 9223372036854775000, which fits; this one would give 9223372036854776000, which does not.
    QTest::newRow("past the last time") << QJsonValue("9223372036854776") << "absent";
    QTest::newRow("before the first time") << QJsonValue("-9223372036854776") << "absent";
    // The seconds themselves fit 64 bits, but 1e17 * 1000 = 1e20 milliseconds do not, so the limit
    // has to be tested before multiplying.
    QTest::newRow("1e17") << QJsonValue(1e17) << "absent";
    QTest::newRow("1e19") << QJsonValue(1e19) << "absent";
    QTest::newRow("a time with a fraction, rounded") << QJsonValue(1600000000.7) << "1600000001";
    QTest::newRow("a time with a half, rounded up") << QJsonValue(1600000000.5) << "1600000001";
    // Halves go up on the number line, not away from zero: -1600000000.5 becomes -1600000000,
    // while -1600000000.7 in the next row is nearer to -1600000001.
    QTest::newRow("a time before 1970 with a half, rounded up")
        << QJsonValue(-1600000000.5) << "-1600000000";
    QTest::newRow("a time before 1970 with a fraction, rounded")
        << QJsonValue(-1600000000.7) << "-1600000001";

    // Only numbers and their texts count as seconds. The same text is a valid time for
    // jsonToDateTime, which reads it as a date.
    QTest::newRow("text of a date") << QJsonValue("2020-01-02 03:04:05") << "absent";
}

void TestHelpers::jsonToSeconds()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(shown(::jsonToSeconds(value)), expected);
}

void TestHelpers::secondsAsAVariantReadsThem_data()
{
    // The column holds JSON source and not a ready QJsonValue, so that the parser chooses how each
    // number is stored, as it does for real input.
    QTest::addColumn<QByteArray>("json");
    // Halves either side of zero, the double just below a half, fractions near 2^52 and whole
    // numbers past 2^53, numbers in other forms, and texts.
    const char *const numbers[] = {"1600000000.7",
                                   "1600000000.5",
                                   "1600000000.4",
                                   "-1600000000.5",
                                   "-1600000000.7",
                                   "0.5",
                                   "-0.5",
                                   "-1.5",
                                   "-2.5",
                                   "0.49999999999999994",
                                   "-0.49999999999999994",
                                   "4503599627370495.5",
                                   "-4503599627370495.5",
                                   "4503599627370497",
                                   "9007199254740993",
                                   "-9007199254740993",
                                   "9223372036854775",
                                   "-9223372036854775",
                                   "1.6e9",
                                   "16e8",
                                   "1600000000.0",
                                   "-0",
                                   "\"1600000000\"",
                                   "\" 42 \"",
                                   "\"+42\"",
                                   "\"1600000000.7\"",
                                   "\"1.6e9\"",
                                   "\"\""};
    // The JSON source doubles as the row's name, so a failure shows the very text that was read.
    for (const char *number : numbers)
        QTest::newRow(number) << QByteArray(number);
}

// Seconds read as reading the value through QVariant as a 64-bit integer reads them, wherever
// that gives a time.
void TestHelpers::secondsAsAVariantReadsThem()
{
    QFETCH(QByteArray, json);
    // Wrapped in an array because a bare number or string is not accepted as a whole document by
    // every Qt version.
    const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
    // Text that fails to parse would come out as Undefined. Both readings could then be "absent"
    // and agree, and the row would pass without testing its number.
    QVERIFY(!value.isUndefined());
    bool ok = false;
    // The flag tells a failed conversion from a real zero: the empty text and -0 both yield 0, but
    // only -0 sets ok.
    const qlonglong variant = value.toVariant().toLongLong(&ok);
    QCOMPARE(shown(::jsonToSeconds(value)),
             ok ? QString::number(variant) : QStringLiteral("absent"));
}

// The result is a plain int with no room for "absent", so whatever cannot be read is expected as
// 0.
void TestHelpers::jsonToInt_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("number") << QJsonValue(7) << 7;
    QTest::newRow("negative number") << QJsonValue(-12) << -12;
    QTest::newRow("numeric string") << QJsonValue("42") << 42;
    QTest::newRow("negative numeric string") << QJsonValue("-42") << -42;
    QTest::newRow("string with trailing letter") << QJsonValue("4x") << 0;
    QTest::newRow("string with decimals") << QJsonValue("4.5") << 0;
    // Refused, not cut to 7: a number with a fraction counts as unreadable here.
    QTest::newRow("fractional number") << QJsonValue(7.5) << 0;
    QTest::newRow("number beyond int") << QJsonValue(3000000000.0) << 0;
    // The low 32 bits of 4294967301 are 5; the name warns that this wrapped number must not come
    // out.
    QTest::newRow("2^32 + 5, no 5") << QJsonValue(4294967301.0) << 0;
    QTest::newRow("1e19") << QJsonValue(1e19) << 0;
    QTest::newRow("-1e19") << QJsonValue(-1e19) << 0;
    QTest::newRow("text beyond int") << QJsonValue("3000000000") << 0;
    QTest::newRow("true") << QJsonValue(true) << 0;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0;
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("array") << QJsonValue(QJsonArray{5}) << 0;
    QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 5}}) << 0;
}

void TestHelpers::jsonToInt()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, expected);
    QCOMPARE(::jsonToInt(value), expected);
}

void TestHelpers::jsonNumberToInt_data()
{
    QTest::addColumn<QJsonValue>("value");
    // Gives the first element of a one-element array, so that each text goes through the JSON
    // parser on its way into the table.
    const auto parsed = [](const char *json) {
        return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
    };
    // Covers both sides of each int bound, whole numbers in other spellings such as 7.0 and
    // 2.147483647e9, and values that are not numbers. 4294967303 is 2^32 + 7 and would wrap to 7.
    const char *const numbers[] = {"7",          "-12",        "0",           "-0",
                                   "2147483647", "2147483648", "-2147483648", "-2147483649",
                                   "4294967303", "1e19",       "-1e19",       "7.5",
                                   "-7.5",       "7.0",        "1e-300",      "2.147483647e9",
                                   "\"42\"",     "true",       "null",        "[5]",
                                   "{\"a\":5}"};
    for (const char *number : numbers) {
        // A mistyped entry would parse to Undefined and then yield the fallback on both sides, so
        // it is caught while the table is filled.
        QVERIFY(!parsed(number).isUndefined());
        QTest::newRow(number) << parsed(number);
    }
    // What no JSON text holds, but a value can.
    QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN());
    // JSON has no spelling for infinity or NaN, so these rows build the value directly from a
    // double.
    QTest::newRow("inf") << QJsonValue(std::numeric_limits<double>::infinity());
    QTest::newRow("-inf") << QJsonValue(-std::numeric_limits<double>::infinity());
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
}

// Numbers from outside read as QJsonValue::toInt read them before, whatever the fallback.
void TestHelpers::jsonNumberToInt()
{
    QFETCH(QJsonValue, value);
    // One fallback could hide a mistake: with 0 alone, a value that reads as 0 looks the same as
    // one that was refused. The expected number comes from Qt itself, so the check holds the two
    // functions equal rather than fixing numbers by hand.
    for (const int fallback : {0, -1, 77})
        QCOMPARE(::jsonNumberToInt(value, fallback), value.toInt(fallback));
}

void TestHelpers::jsonToString_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    // Blanks at both ends and letters outside ASCII have to survive: the text is neither trimmed
    // nor converted.
    QTest::newRow("string") << QJsonValue(" Текст ") << QStringLiteral(" Текст ");
    QTest::newRow("number") << QJsonValue(7) << QStringLiteral("7");
    QTest::newRow("negative number") << QJsonValue(-3) << QStringLiteral("-3");
    // QJsonObject keeps its keys sorted, so the expected layout does not depend on the order of
    // insertion. The closing line break is part of the result.
    QTest::newRow("object as indented json")
        << QJsonValue(QJsonObject{{"a", 1}, {"b", "x"}})
        << QStringLiteral("{\n    \"a\": 1,\n    \"b\": \"x\"\n}\n");
    // Booleans and arrays have no text form here and give an empty string, unlike numbers and
    // objects.
    QTest::newRow("true") << QJsonValue(true) << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray{"a"}) << QString();
}

void TestHelpers::jsonToString()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    // QString treats null and empty as equal, so the empty rows do not settle which of the two
    // comes back.
    QCOMPARE(::jsonToString(value), expected);
}

void TestHelpers::jsonToBool_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("false") << QJsonValue(false) << false;
    // Text counts as true only when it spells the word, in whichever case; "1", "yes" and a
    // trailing blank all read as false.
    QTest::newRow("string true") << QJsonValue("true") << true;
    QTest::newRow("string TRUE") << QJsonValue("TRUE") << true;
    QTest::newRow("string True") << QJsonValue("True") << true;
    QTest::newRow("string 1") << QJsonValue("1") << false;
    QTest::newRow("string yes") << QJsonValue("yes") << false;
    QTest::newRow("string with blank") << QJsonValue("true ") << false;
    // Numbers are not turned into flags, so 1 is false as well.
    QTest::newRow("number 1") << QJsonValue(1) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("object") << QJsonValue(QJsonObject{{"true", true}}) << false;
}

void TestHelpers::jsonToBool()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, expected);
    QCOMPARE(::jsonToBool(value), expected);
}

void TestHelpers::jsonToByteArray_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("expected");

    // The test runs with a UTF-8 locale, so local 8-bit is UTF-8.
    QTest::newRow("string") << QJsonValue("ключ") << QByteArray("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87");
    QTest::newRow("number") << QJsonValue(1234) << QByteArray("1234");
    QTest::newRow("object as indented json")
        << QJsonValue(QJsonObject{{"k", true}}) << QByteArray("{\n    \"k\": true\n}\n");
    // Values without a text form are expected as an empty array that is not null, which the check
    // tests separately.
    QTest::newRow("bool") << QJsonValue(true) << QByteArray("");
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QByteArray("");
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QByteArray("");
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << QByteArray("");
}

void TestHelpers::jsonToByteArray()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, expected);

    const QByteArray result = ::jsonToByteArray(value);
    QCOMPARE(result, expected);
    // Needed beside the comparison, because QByteArray compares null and empty as equal and a null
    // result would pass it.
    QVERIFY(!result.isNull());
}

void TestHelpers::jsonToDateTime_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid: an invalid result is expected

    // Expected times are mostly given in UTC, so their instants do not shift with the zone set in
    // initTestCase.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    // The date and time of second 1600000000.
    const QDateTime september(QDate(2020, 9, 13), QTime(12, 26, 40), Qt::UTC);

    // Zero is a real time, the start of 1970, and must not be mistaken for a missing value.
    QTest::newRow("zero") << QJsonValue(0) << epoch;
    QTest::newRow("seconds as number") << QJsonValue(1600000000) << september;
    QTest::newRow("seconds as text") << QJsonValue("1600000000") << september;
    QTest::newRow("zero as text") << QJsonValue("0") << epoch;
    // 4102444800 is past 2147483647, the greatest signed 32-bit number, so seconds kept in an int
    // would break here.
    QTest::newRow("seconds beyond 32 bits")
        << QJsonValue(4102444800.0) << QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    // The seconds fit 64 bits, but the 1e20 milliseconds do not; the result has to be invalid and
    // not a wrapped date.
    QTest::newRow("milliseconds beyond 64 bits") << QJsonValue(1e17) << QDateTime();
    QTest::newRow("seconds beyond 64 bits") << QJsonValue(1e19) << QDateTime();
    QTest::newRow("seconds before 64 bits") << QJsonValue(-1e19) << QDateTime();
    QTest::newRow("milliseconds beyond 64 bits as text")
        << QJsonValue("-99999999999999999") << QDateTime();
    // Text is taken as local time: 03:04:05 at UTC+05:45 is 21:19:05 UTC on the day before.
    // Reading it as UTC would be off by 20700 seconds.
    QTest::newRow("local text") << QJsonValue("2020-01-02 03:04:05")
                                << QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    // Only the form with a blank between date and time is read; the ISO separator and a date alone
    // give an invalid result.
    QTest::newRow("ISO text") << QJsonValue("2020-01-02T03:04:05") << QDateTime();
    QTest::newRow("date only") << QJsonValue("2020-01-02") << QDateTime();
    QTest::newRow("empty text") << QJsonValue("") << QDateTime();
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QDateTime();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QDateTime();
    QTest::newRow("object") << QJsonValue(QJsonObject{{"t", 0}}) << QDateTime();
    QTest::newRow("array") << QJsonValue(QJsonArray{0}) << QDateTime();
    QTest::newRow("bool") << QJsonValue(true) << QDateTime();
}

void TestHelpers::jsonToDateTime()
{
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);

    const QDateTime result = ::jsonToDateTime(value);
    QCOMPARE(result.isValid(), expected.isValid());
    // An invalid result has no instant or zone worth comparing, so those rows end here.
    if (!expected.isValid())
        return;
    // Results come back in local time even when the input was a count of seconds.
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    // Compared as instants, so an expected time in UTC can match a result in local time.
    QCOMPARE(result.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void TestHelpers::textToHtml()
{
    // Markup characters are escaped and each line break becomes a <br/>, the last one too. The
    // breaks must be put in after escaping, or their own brackets would be escaped. The single
    // backslash of the input comes out doubled.
    QCOMPARE(::textToHtml(QStringLiteral("a<b> & \"c\"\nd\\e\n")),
             QStringLiteral("a&lt;b&gt; &amp; &quot;c&quot;<br/>d\\\\e<br/>"));
    // Single quotes stay as they are, unlike double ones.
    QCOMPARE(::textToHtml(QStringLiteral("plain 'text'")), QStringLiteral("plain 'text'"));
}

void TestHelpers::isExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("present.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QVERIFY(::isExistingFile(file.fileName()));
    // The directory exists, but a path counts only when it names a file.
    QVERIFY(!::isExistingFile(dir.path()));
    QVERIFY(!::isExistingFile(dir.filePath("missing.txt")));
    QVERIFY(!::isExistingFile(QString()));
}

void TestHelpers::sanitizeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon and plus") << "notes: C++.txt"
                                    << "notes- C--.txt";
    // Ten characters give ten hyphens: each one is replaced by itself and runs are not merged.
    QTest::newRow("every forbidden character") << "\\/:*?\"<>|+"
                                               << "----------";
    // Separators are replaced and dots are kept, so the result is a single name that no longer
    // climbs out of a directory.
    QTest::newRow("path") << "../etc/passwd"
                          << "..-etc-passwd";
    QTest::newRow("nothing to replace") << "Отчёт (1) [v2]_final-#3.pdf"
                                        << "Отчёт (1) [v2]_final-#3.pdf";
    QTest::newRow("empty") << QString() << QString();
}

void TestHelpers::sanitizeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(::sanitizeFileName(name), expected);
}

void TestHelpers::joinNumbers()
{
    QCOMPARE(::joinNumbers(QStringLiteral(", "), {1, -2, 30}), QStringLiteral("1, -2, 30"));
    QCOMPARE(::joinNumbers(QStringLiteral(","), {5}), QStringLiteral("5"));
    // An empty list gives an empty text, with no stray separator.
    QCOMPARE(::joinNumbers(QStringLiteral(","), {}), QString());
}

void TestHelpers::variantToInt_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("int") << QVariant(5) << 5;
    QTest::newRow("numeric text") << QVariant(QStringLiteral("12")) << 12;
    QTest::newRow("other text") << QVariant(QStringLiteral("x12")) << -1;
    QTest::newRow("invalid") << QVariant() << -1;
    // A value of 0 has to come back as 0; -1 is only for values that cannot be converted.
    QTest::newRow("zero is not the fallback") << QVariant(0) << 0;
}

void TestHelpers::variantToInt()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QCOMPARE(::variantToInt(value, -1), expected);
}

void TestHelpers::fileSizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << qint64(0) << "0b";
    QTest::newRow("1023") << qint64(1023) << "1023b";
    QTest::newRow("1024") << qint64(1024) << "1Kb";
    QTest::newRow("1535") << qint64(1535) << "1Kb";
    // Sizes are cut, never rounded up: 1048575 / 1024 is just under 1024 and shows as 1023Kb, so
    // "1024Kb" does not appear before the step to 1Mb.
    QTest::newRow("1048575") << qint64(1048575) << "1023Kb";
    QTest::newRow("1048576") << qint64(1048576) << "1Mb";
    QTest::newRow("104857600") << qint64(104857600) << "100Mb";
    QTest::newRow("1073741823") << qint64(1073741823) << "1023Mb";
    // A server's file limit may be larger: its sentence names it.
    QTest::newRow("1073741824") << qint64(1073741824) << "1Gb";
    QTest::newRow("INT_MAX") << qint64(INT_MAX) << "1Gb";
    QTest::newRow("2^31") << qint64(2147483648) << "2Gb";
    // Gigabytes are the largest unit, so the number just grows: 2^53 / 2^30 = 2^23 = 8388608.
    QTest::newRow("2^53") << (qint64(1) << 53) << "8388608Gb";
    // The greatest qint64 gives 2^33 - 1 after cutting; a sum that rounds by adding first would
    // overflow here.
    QTest::newRow("2^63 - 1") << std::numeric_limits<qint64>::max() << "8589934591Gb";
    // Below zero the size stays in bytes and keeps its sign.
    QTest::newRow("negative") << qint64(-5) << "-5b";
}

void TestHelpers::fileSizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(::fileSizeText(bytes), expected);
}

void TestHelpers::fileSizeUnitsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("translations"); // as the application loads them
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("expected");

    // The Russian texts differ in more than the unit: they put a blank before it, so the whole
    // pattern has to come from the translation.
    QTest::newRow("Russian, bytes") << "ru" << 55 << "55 байт";
    QTest::newRow("Russian, kilobytes") << "ru" << 1024 << "1 Кб";
    QTest::newRow("Russian, megabytes") << "ru" << 104857600 << "100 Мб";
    QTest::newRow("Russian, 1 GiB") << "ru" << 1073741824 << "1 Гб";
    QTest::newRow("English, bytes") << "en" << 55 << "55b";
    QTest::newRow("English, kilobytes") << "en" << 1024 << "1Kb";
    QTest::newRow("English, megabytes") << "en" << 104857600 << "100Mb";
    QTest::newRow("English, gigabytes") << "en" << 2147483647 << "1Gb";
}

void TestHelpers::fileSizeUnitsFollowTheLanguage()
{
    QFETCH(QString, translations);
    QFETCH(int, bytes);
    QFETCH(QString, expected);
    QTranslator translator;
    // Without this test a missing translation would show up only as wrong unit texts.
    QVERIFY(translator.load(QStringLiteral(":/translations/%1.qm").arg(translations)));
    QCoreApplication::installTranslator(&translator);
    const QString shown = ::fileSizeText(bytes);
    // Removed before comparing, because a failing QCOMPARE returns from the function at once.
    // Later checks expect texts without a translator.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(shown, expected);
}

void TestHelpers::readFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The length is given because the content holds a zero byte: 7 + 6 + 1 + 4 = 18. Without it
    // the array would end before "tail", and a reader that stops at zero would go unnoticed.
    const QByteArray content("line 1\nline 2\0tail", 18);
    QFile file(dir.filePath("style.qss"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    // Closing flushes what was written, so that the helpers find the complete content on disk.
    file.close();

    QCOMPARE(::readFile(file.fileName()), content);
    QCOMPARE(::readFileToByteArray(file.fileName()), content);

    const QString missing = dir.filePath("missing.qss");
    // The two readers differ on a missing file: readFile gives null, while readFileToByteArray
    // gives an empty array that is not null.
    QVERIFY(::readFile(missing).isNull());
    const QByteArray empty = ::readFileToByteArray(missing);
    QVERIFY(empty.isEmpty());
    QVERIFY(!empty.isNull());
}

void TestHelpers::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");

    // The numbers stand for the languages in both directions, so changing one changes what
    // languageName and languageFromName must return.
    QTest::newRow("English") << 0 << "English";
    QTest::newRow("Russian") << 1 << "Russian";
    QTest::newRow("German") << 2 << "German";
    QTest::newRow("French") << 3 << "French";
}

void TestHelpers::languages()
{
    QFETCH(int, language);
    QFETCH(QString, name);

    QCOMPARE(::languageName(language), name);
    QCOMPARE(::languageFromName(name), language);
    // The case of the letters does not matter when a name is looked up.
    QCOMPARE(::languageFromName(name.toUpper()), language);
}

void TestHelpers::languageFromOtherNames_data()
{
    QTest::addColumn<QString>("name");

    // Names that are not recognised give 0, the same number as English, so a caller cannot tell
    // the two apart from the result.
    QTest::newRow("System") << "System";
    QTest::newRow("empty") << QString();
    QTest::newRow("Russian with blank") << "Russian ";
    QTest::newRow("native name") << "Русский";
}

void TestHelpers::languageFromOtherNames()
{
    QFETCH(QString, name);
    QCOMPARE(::languageFromName(name), 0);
}

void TestHelpers::languageNameOfUnknownNumber()
{
    // 4 is the first number past the languages of the table and -1 the first before it; both give
    // an empty name.
    QCOMPARE(::languageName(4), QString());
    QCOMPARE(::languageName(-1), QString());
}

// An 8x8 icon whose left half is opaque red and right half fully transparent.
QString TestHelpers::writeHalfOpaqueIcon(const QTemporaryDir &dir)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the right half has to be cleared explicitly.
    image.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 0));
    const QString path = dir.filePath("icon.png");
    // An empty path reports that saving failed; callers test it before they use the icon.
    return image.save(path) ? path : QString();
}

void TestHelpers::tintedPixmapKeepsShape()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString icon = writeHalfOpaqueIcon(dir);
    QVERIFY(!icon.isEmpty());

    const QColor blue(0, 0, 255);
    // Drawn at the icon's own size, so no scaling blurs the edge between column 3, the last opaque
    // one, and column 4, the first transparent one.
    const QImage tinted = ::tintedPixmap(icon, QSize(8, 8), blue).toImage();
    QCOMPARE(tinted.size(), QSize(8, 8));
    QCOMPARE(tinted.pixelColor(0, 0), blue);
    QCOMPARE(tinted.pixelColor(3, 7), blue);
    // Only the alpha is compared, as the colour of a fully transparent pixel has no visible
    // meaning.
    QCOMPARE(tinted.pixelColor(4, 0).alpha(), 0);
    QCOMPARE(tinted.pixelColor(7, 7).alpha(), 0);
}

void TestHelpers::tintedPixmapOfMissingIcon()
{
    // An icon that cannot be loaded gives a null pixmap, not a filled rectangle of the requested
    // size.
    QVERIFY(::tintedPixmap(QStringLiteral(":/no/such/icon.png"), QSize(8, 8), Qt::blue).isNull());
}

void TestHelpers::drawTintedIconScalesIntoRect()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString icon = writeHalfOpaqueIcon(dir);
    QVERIFY(!icon.isEmpty());

    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    // White under the icon makes both faults visible: paint outside the rectangle, and a
    // transparent half that covers what lies beneath.
    canvas.fill(Qt::white);
    const QColor green(0, 128, 0);
    {
        // The inner block ends the painter before the canvas is read, so that painting is finished
        // by then.
        QPainter painter(&canvas);
        ::drawTintedIcon(&painter, icon, QRect(2, 4, 16, 16), green);
    }
    QCOMPARE(canvas.pixelColor(1, 10), QColor(Qt::white)); // left of the rectangle
    // The rectangle covers columns 2 to 17 and rows 4 to 19. The 8x8 icon doubles in size, so its
    // opaque half fills columns 2 to 9 and its transparent half columns 10 to 17.
    QCOMPARE(canvas.pixelColor(3, 5), green);              // the icon's opaque half
    // The last opaque column and the last row of the rectangle, which stay white if the icon is
    // drawn unscaled.
    QCOMPARE(canvas.pixelColor(9, 19), green);
    QCOMPARE(canvas.pixelColor(11, 10), QColor(Qt::white)); // its transparent half
    QCOMPARE(canvas.pixelColor(10, 2), QColor(Qt::white));  // above the rectangle
}

// Supplies main with an application object, which QPixmap and the translator calls need. The moc
// output is included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
