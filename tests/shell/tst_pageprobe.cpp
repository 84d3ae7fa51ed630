#include "SandboxTestMain.h"

#include "app/PageProbe.h"

#include <QLineEdit>
#include <QListView>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

const int Window = 1500;

// What the probe wrote, by key.
QMap<QString, qint64> lines(const QString &path)
{
    QMap<QString, qint64> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            found.insert(QString::fromLatin1(parts[0]), parts[1].toLongLong());
    }
    return found;
}

// A page of the parts the client's has: a list, a field above it and a QML bar.
struct Fixture {
    QWidget window;
    QLineEdit *field = new QLineEdit;
    QListView *list = new QListView;
    QQuickWidget *bar = new QQuickWidget;
    QStringListModel rows;
    QTemporaryDir source;

    Fixture()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(list);
        column->addWidget(bar);
        list->setModel(&rows);
        bar->setResizeMode(QQuickWidget::SizeRootObjectToView);
        bar->setMinimumHeight(40);
        window.resize(300, 400);
    }
    void fill() { rows.setStringList({QStringLiteral("Alice"), QStringLiteral("Bob")}); }
    void loadBar()
    {
        QFile qml(source.filePath(QStringLiteral("Bar.qml")));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick 2.12\nRectangle { color: \"teal\" }\n");
        qml.close();
        bar->setSource(QUrl::fromLocalFile(qml.fileName()));
    }
    PageProbe::Page page()
    {
        PageProbe::Page p;
        p.parts = [this] { return QList<QWidget *>{list->viewport(), field, bar}; };
        p.ready = [this](QWidget *part) {
            if (part == list->viewport())
                return rows.rowCount() > 0;
            return part != bar || PageProbe::quickViewWhole(bar);
        };
        return p;
    }
};

} // namespace

class TestPageProbe : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString file() const { return dir.filePath(QStringLiteral("probe")); }

private slots:
    void init() { QFile::remove(file()); }

    void offWithoutTheVariable()
    {
        qunsetenv("KORVAIN_BENCH_PROBE_FILE");
        QVERIFY(!PageProbe::fromEnvironment({}));
        qputenv("KORVAIN_BENCH_PROBE_FILE", QFile::encodeName(file()));
        const std::unique_ptr<PageProbe> probe = PageProbe::fromEnvironment({});
        qunsetenv("KORVAIN_BENCH_PROBE_FILE");
        QVERIFY(probe);
        QTest::qWait(50);
        QVERIFY2(lines(file()).isEmpty(), "nothing is written before the reply");
    }

    // The longest wait of the timer is the longest the thread was held, and only holds after
    // the page count for the page's own figure. The probe reads a clock of the test's own, which
    // moves a tick at each look and as long as the thread is held when it is: what the machine's
    // load adds to the real waits does not count.
    void longestStall_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("while the page is made") << 400 << 0;
        QTest::newRow("once the page is whole") << 0 << 300;
        QTest::newRow("both, the later shorter") << 500 << 200;
    }
    void longestStall()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        Fixture page;
        PageProbe probe(file(), page.page(), Window);
        qint64 nowNs = 0;
        probe.setClockForTesting([&nowNs] { return nowNs += qint64(PageProbe::TickMs) * 1000000; });
        const auto hold = [&nowNs](int ms) { nowNs += qint64(ms) * 1000000; };
        probe.begin();
        QTest::qWait(50);
        hold(before);
        page.fill();
        page.loadBar();
        page.window.show();
        QTRY_VERIFY_WITH_TIMEOUT(lines(file()).contains(QStringLiteral("page")), 20000);
        QTest::qWait(50);
        hold(after);
        QTRY_VERIFY_WITH_TIMEOUT(probe.finished(), 60000);
        const QMap<QString, qint64> found = lines(file());
        const qint64 longest = qMax(before, after);
        QVERIFY2(found.value(QStringLiteral("stall")) >= longest - PageProbe::TickMs,
                 qPrintable(QString::number(found.value(QStringLiteral("stall")))));
        QVERIFY2(found.value(QStringLiteral("stallAfterPage"), -1) >= after - PageProbe::TickMs,
                 qPrintable(QString::number(found.value(QStringLiteral("stallAfterPage")))));
        // What was held while the page was made is not the page's later stall.
        if (before > after + 100)
            QVERIFY2(found.value(QStringLiteral("stallAfterPage")) < before - 100,
                     qPrintable(QString::number(found.value(QStringLiteral("stallAfterPage")))));
        QVERIFY(found.value(QStringLiteral("begin")) <= found.value(QStringLiteral("page")));
    }

    // The page counts as whole only once every part has been painted while it was ready: a
    // window shown before its list is filled, its bar loaded or a part shown is not.
    void pageOnlyWhenWhole_data()
    {
        QTest::addColumn<QString>("late");
        QTest::newRow("rows") << QStringLiteral("rows");
        QTest::newRow("bar") << QStringLiteral("bar");
        QTest::newRow("field") << QStringLiteral("field");
    }
    void pageOnlyWhenWhole()
    {
        QFETCH(QString, late);
        Fixture page;
        if (late != QLatin1String("rows"))
            page.fill();
        if (late != QLatin1String("bar"))
            page.loadBar();
        page.field->setVisible(late != QLatin1String("field"));
        PageProbe probe(file(), page.page(), Window);
        probe.begin();
        page.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QTest::qWait(200);
        QVERIFY2(!lines(file()).contains(QStringLiteral("page")), "stamped before it was whole");

        const qint64 completed = PageProbe::monotonicNs();
        if (late == QLatin1String("rows"))
            page.fill();
        else if (late == QLatin1String("bar"))
            page.loadBar();
        else
            page.field->show();
        QTRY_VERIFY_WITH_TIMEOUT(lines(file()).contains(QStringLiteral("page")), 20000);
        QVERIFY(lines(file()).value(QStringLiteral("page")) >= completed);
    }

    // Calls after the first keep the first reply's clock.
    void beginOnce()
    {
        Fixture page;
        PageProbe probe(file(), page.page(), Window);
        probe.begin();
        const qint64 first = lines(file()).value(QStringLiteral("begin"));
        QTest::qWait(20);
        probe.begin();
        QCOMPARE(lines(file()).value(QStringLiteral("begin")), first);
    }
};

KORVAIN_SANDBOXED_TEST_MAIN(TestPageProbe)
#include "tst_pageprobe.moc"
