/*
 * Checks the shared font set by value and the bundled Open Sans faces by loading them. One
 * data-driven test runs an accessor per row and compares family, pixel size and weight; another
 * changes a fetched font and reads it again. The last loads each face from a resource path and
 * looks it up in the font database.
 */
#include "common/Fonts.h"

#include <QFontDatabase>
#include <QtTest>

#include <functional>

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void fonts_data();
    void fonts();
    void accessorsReturnCopies();
    void facesAreBuiltIn_data();
    void facesAreBuiltIn();
};

using FontGetter = std::function<QFont(const Fonts *)>;
// QTest keeps column values in a QVariant, so addColumn and QFETCH need this type declared as a
// metatype first.
Q_DECLARE_METATYPE(FontGetter)

void TestFonts::fonts_data()
{
    QTest::addColumn<FontGetter>("font");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("weight");

    QTest::newRow("normal") << FontGetter([](const Fonts *f) { return f->normalFont(); }) << 14
                            << int(QFont::Normal);
    QTest::newRow("small") << FontGetter([](const Fonts *f) { return f->smallFont(); }) << 12
                           << int(QFont::Normal);
    QTest::newRow("bold") << FontGetter([](const Fonts *f) { return f->boldFont(); }) << 15 << 75;
    QTest::newRow("large") << FontGetter([](const Fonts *f) { return f->largeFont(); }) << 15
                           << int(QFont::Normal);
}

void TestFonts::fonts()
{
    QFETCH(FontGetter, font);
    QFETCH(int, pixelSize);
    QFETCH(int, weight);

    const QFont f = font(Fonts::instance());
    // family() gives the name asked for, not the face matched, so this holds even where Open Sans
    // is not loaded.
    QCOMPARE(f.family(), QStringLiteral("Open Sans"));
    QCOMPARE(f.pixelSize(), pixelSize);
    QCOMPARE(f.weight(), weight);
}

void TestFonts::accessorsReturnCopies()
{
    QCOMPARE(Fonts::instance(), Fonts::instance());

    QFont changed = Fonts::instance()->normalFont();
    changed.setPixelSize(30);
    changed.setBold(true);
    // The local font is now 30 pixels and bold; a fresh read must still give 14.
    QCOMPARE(Fonts::instance()->normalFont().pixelSize(), 14);
    QCOMPARE(Fonts::instance()->normalFont().weight(), int(QFont::Normal));
}

void TestFonts::facesAreBuiltIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("style");
    QTest::newRow("regular") << QStringLiteral(":/ttf/OpenSans-Regular.ttf") << QStringLiteral("Regular");
    QTest::newRow("semibold") << QStringLiteral(":/ttf/OpenSans-SemiBold.ttf")
                              << QStringLiteral("Semibold");
}

// The faces the application adds at start-up come from the program itself, not from the system.
void TestFonts::facesAreBuiltIn()
{
    QFETCH(QString, path);
    QFETCH(QString, style);
    const int id = QFontDatabase::addApplicationFont(path);
    // addApplicationFont gives -1 when the file can't be loaded, so the id is checked before its
    // families are read.
    QVERIFY2(id >= 0, qPrintable(path));
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Open Sans")});
    QVERIFY(QFontDatabase().styles(QStringLiteral("Open Sans")).contains(style));
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
