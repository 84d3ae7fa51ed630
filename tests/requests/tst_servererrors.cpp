/*
 * Checks that a server error code leads to the right record and to the right language. The rows of
 * text() and serverError() first store a language in the shared settings and then look up a code,
 * because the lookup takes the code alone. The raw records hold both languages side by side, so
 * the tests on serverErrorInfo leave the setting alone. The last test walks the data file row by
 * row and compares it with the compiled table. Settings are pointed at a temporary directory
 * before the first test runs.
 */
#include "app/Settings.h"
#include "core/web/ServerError.h"

#include <QtTest>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

class TestServerErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void text_data();
    void text();
    void info();
    void unknownCodeGivesEmptyRecord();
    void serverError_data();
    void serverError();
    void catalogueHoldsEveryRowOfTheDataFile();

private:
    // An empty name removes the setting, leaving the default.
    void setLanguage(const QString &language);

    // Belongs to the test object, so the directory exists for as long as the tests run and is
    // removed with it.
    QTemporaryDir settingsDir;
};

// Qt Test runs this once before the tests and skips them all if the check fails. The path affects
// only QSettings objects created later, so it must be set before the settings are first used.
void TestServerErrors::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

// The value outlives the row that wrote it, so a test that depends on the language sets it itself.
void TestServerErrors::setLanguage(const QString &language)
{
    auto settings = KorvainSettings::Settings::instance();
    if (language.isEmpty())
        settings->remove(QStringLiteral("language"));
    else
        settings->setLanguage(language);
}

void TestServerErrors::text_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    // German, French and no setting at all expect the same English text, so Russian is the one
    // special case among these rows.
    QTest::newRow("file code, English") << 120003 << "English" << "File not found";
    QTest::newRow("file code, German") << 120003 << "German" << "File not found";
    QTest::newRow("file code, French") << 120003 << "French" << "File not found";
    QTest::newRow("file code, no language set") << 120003 << "" << "File not found";
    // No Russian text: no fallback to English or to the title.
    QTest::newRow("file code, Russian") << 120003 << "Russian" << "";
    // Proves that Russian is picked where the record has it, so the empty result for 120003 comes
    // from that record and not from the setting.
    QTest::newRow("policy, Russian")
        << 120101 << "Russian" << QString::fromUtf8("Работа с файлами запрещена сетевой политикой");

    // Misspellings are the server's texts and stay.
    QTest::newRow("typo, Russian")
        << 100003 << "Russian"
        << QString::fromUtf8("Админ не может переместить самого себя в тругой отдел организации");
    QTest::newRow("typo 2, Russian")
        << 100105 << "Russian" << QString::fromUtf8("Логин содержит запрещенный символы");
    QTest::newRow("typo, English") << 119007 << "English" << "Version is already exists";
    QTest::newRow("apostrophe, English")
        << 100020 << "English" << "Organizational unit can't be moved to it's own child";
    // The code of the first Russian typo row again: one record has to serve both languages.
    QTest::newRow("same code, English")
        << 100003 << "English" << "Admin can't move yourself to another organizational unit";

    // The text, not the title.
    QTest::newRow("text differs from title, English")
        << 4 << "English" << "Current module is not allowed";
    QTest::newRow("text differs from title, Russian")
        << 4 << "Russian" << QString::fromUtf8("Данный модуль не доступен");
    QTest::newRow("versions, Russian")
        << 10009 << "Russian" << QString::fromUtf8("Ошибка несоответствия версий");
    QTest::newRow("session, English") << 11004 << "English" << "Server side session OTP is not set";
    // Expects an empty text in both languages, with no title put in its place.
    QTest::newRow("titles only, English") << 122001 << "English" << "";
    QTest::newRow("titles only, Russian") << 122001 << "Russian" << "";

    // A code without a record gives an empty string, zero and negative numbers included.
    QTest::newRow("code 0") << 0 << "English" << "";
    QTest::newRow("unknown code, English") << 7 << "English" << "";
    QTest::newRow("unknown code, Russian") << 7 << "Russian" << "";
    QTest::newRow("negative code") << -1 << "English" << "";
}

void TestServerErrors::text()
{
    QFETCH(int, code);
    QFETCH(QString, language);
    QFETCH(QString, text);

    setLanguage(language);
    QCOMPARE(serverErrorText(code), text);
}

void TestServerErrors::info()
{
    // Title and text differ in both languages for this code, so two swapped columns would show
    // here.
    const ServerErrorInfo info = serverErrorInfo(4);
    QCOMPARE(info.category, 3);
    QCOMPARE(info.reserved1, 0);
    QCOMPARE(info.reserved2, 0);
    QCOMPARE(info.enTitle, QStringLiteral("Module not allowed"));
    QCOMPARE(info.enText, QStringLiteral("Current module is not allowed"));
    QCOMPARE(info.ruTitle, QString::fromUtf8("Модуль не доступен"));
    QCOMPARE(info.ruText, QString::fromUtf8("Данный модуль не доступен"));
}

void TestServerErrors::unknownCodeGivesEmptyRecord()
{
    // 120016 lies between the listed 120003 and 120101, so a lookup that settled for a neighbour
    // would fail.
    for (const int code : {7, 99999, 120016}) {
        const ServerErrorInfo info = serverErrorInfo(code);
        QCOMPARE(info.category, 0);
        QCOMPARE(info.reserved1, 0);
        QCOMPARE(info.reserved2, 0);
        QVERIFY(info.ruTitle.isEmpty() && info.ruText.isEmpty());
        QVERIFY(info.enTitle.isEmpty() && info.enText.isEmpty());
    }
}

void TestServerErrors::serverError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("English") << 100001 << "English" << 8 << "Forbidden operation"
                             << "Admin can't de-admin yourself";
    QTest::newRow("Russian") << 100001 << "Russian" << 8
                             << QString::fromUtf8("Операция запрещена")
                             << QString::fromUtf8("Админ не может лишить самого себя прав");
    // The fallback to English covers the title as well as the text.
    QTest::newRow("German reads English") << 118001 << "German" << 10 << "Protocol error"
                                          << "Invalid storage key";
    QTest::newRow("unknown") << 7 << "Russian" << 0 << "" << "";
}

void TestServerErrors::serverError()
{
    QFETCH(int, code);
    QFETCH(QString, language);
    QFETCH(int, category);
    QFETCH(QString, title);
    QFETCH(QString, text);

    setLanguage(language);
    // Built after the language is set, which then stays unchanged until the last getter has run.
    const ServerError error(code);
    // The code is kept even when it is unknown: 7 comes back as 7 with category 0 and empty
    // strings.
    QCOMPARE(error.code(), code);
    QCOMPARE(error.category(), category);
    QCOMPARE(error.reserved1(), 0);
    QCOMPARE(error.reserved2(), 0);
    QCOMPARE(error.title(), title);
    QCOMPARE(error.text(), text);
}

// The generated table against the data file it is made from, read here independently: catches
// rows lost or texts mangled (quotes, apostrophes, Cyrillic) on the way into C++.
void TestServerErrors::catalogueHoldsEveryRowOfTheDataFile()
{
    QFile file(QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../../src/core/web/ServerErrors.tsv"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Skipping empty parts drops the piece after the final newline, which would otherwise count as
    // a row. A carriage return would stay in the last cell and fail the header check.
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("code\tcategory\ten_title\ten_text\tru_title\tru_text"));

    for (const QString &line : lines.mid(1)) {
        // Empty cells are kept here, so a row without texts still has six.
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 6);
        const int code = cells[0].toInt();
        const auto it = serverErrors.find(code);
        QVERIFY2(it != serverErrors.end(), qPrintable(cells[0]));
        const ServerErrorInfo &info = it->second;
        QCOMPARE(info.category, cells[1].toInt());
        QCOMPARE(info.enTitle, cells[2]);
        QCOMPARE(info.enText, cells[3]);
        QCOMPARE(info.ruTitle, cells[4]);
        QCOMPARE(info.ruText, cells[5]);
    }
    // The loop proves that each row is in the table; equal sizes prove that the table has nothing
    // more. A code listed twice fails too, as two lines would share one entry.
    QCOMPARE(serverErrors.size(), size_t(lines.size() - 1));
    // Catches rows missing from both sides at once. Update it when the data file gains or loses a
    // row.
    QCOMPARE(serverErrors.size(), size_t(115));
}

QTEST_GUILESS_MAIN(TestServerErrors)
#include "tst_servererrors.moc"
