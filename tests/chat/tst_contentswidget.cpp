// The virtualised history column: row heights and their total, and a seeded walk of random row
// operations checked after every step against a plain list of heights.
#include "SandboxTestMain.h"

#include "chat/ContentsWidget.h"
#include "chat/MessageWidget.h"
#include "chat/SizeHintsController.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

// A row of a fixed height that can announce a new one, as a row losing its buttons does.
class FixedRow : public MessageWidget {
public:
    FixedRow(int serial, int height)
        : serial(serial)
        , rowHeight(height)
    {
    }
    // The width of 40 is only a hint: mismatch() expects a live row to be as wide as the column,
    // so the height alone counts.
    QSize sizeHint() const override { return QSize(40, rowHeight); }
    void setRowHeight(int height)
    {
        // The height is stored before the signal goes out, so a slot that asks for sizeHint()
        // while handling it already gets the new one.
        rowHeight = height;
        emit updateLayout();
    }
    // The row's identity. Two rows may share a height, so mismatch() compares serials to tell
    // whether the right row is on show.
    const int serial;

private:
    int rowHeight;
};

// The column with the part of the view that builds rows, over a plain list of rows.
struct Harness {
    struct Row {
        int serial;
        int height;
    };
    // The reference the column is checked against. The builder callback reads it too, so it has to
    // be changed before the column is told of a change.
    QVector<Row> rows;
    int nextSerial = 1;
    // Counts widgets built on the column's request. Those that make() hands in with an insert or a
    // change are not counted.
    int built = 0;
    std::unique_ptr<QWidget> view;
    ContentsWidget *column;

    Harness()
        : view(new QWidget)
    {
        // The callback captures this, so a Harness must stay at its address while the column
        // lives. It reads column only when called, as the pointer is not assigned until the
        // constructor has returned.
        column = new ContentsWidget(view.get(), [this](int row) {
            ++built;
            // The widget takes the serial stored for the row, so a row built again is still
            // recognised as the same one although its widget is new.
            column->insertRowWidget(new FixedRow(rows.at(row).serial, rows.at(row).height), row);
        });
        // Tests that scroll rows of 96 px count on this window height of 200.
        column->setGeometry(0, 0, 300, 200);
        view->resize(300, 200);
        view->show();
        column->show();
    }

    FixedRow *make(int height)
    {
        const int serial = nextSerial++;
        return new FixedRow(serial, height);
    }
    // Each row change is a turn of the event loop of its own, unless made inside oneTurn().
    void insert(int row, int height)
    {
        FixedRow *widget = make(height);
        // The list goes first: if the column builds rows while handling the insertion, the
        // callback must find them under their new numbers.
        rows.insert(row, Row{widget->serial, height});
        column->onRowInserted(widget, row);
        endTurn();
    }
    void remove(int first, int last)
    {
        // Both ends are included, as in onRowRemoved(): rows 2 to 3 are 3 - 2 + 1 = 2 rows.
        rows.remove(first, last - first + 1);
        column->onRowRemoved(first, last);
        endTurn();
    }
    void change(int row, int height)
    {
        // A changed row gets a new serial even at the same height, so a column that kept the old
        // widget would show up in mismatch().
        FixedRow *widget = make(height);
        rows[row] = Row{widget->serial, height};
        column->onRowChanged(widget, row);
        endTurn();
    }
    // Changes made together, then what the view does before the turn ends (scrolling).
    void oneTurn(const std::function<void()> &changes, const std::function<void()> &view)
    {
        // While the flag is set, the endTurn() calls inside insert(), remove() and change() do
        // nothing. It is cleared before the last endTurn(), which then delivers what was posted by
        // the changes and the view together.
        inTurn = true;
        changes();
        inTurn = false;
        view();
        endTurn();
    }
    void endTurn()
    {
        // Stands in for the event loop coming round: events posted so far are delivered here,
        // which is when work put off to the end of the turn gets done.
        if (!inTurn)
            QCoreApplication::sendPostedEvents();
    }
    bool inTurn = false;

    // Sums the rows above, with a gap of 4 px after each: for rows of 96 px, top(3) is 3 * 100 =
    // 300. Adding up from scratch is slow but shares nothing with the column's own reckoning.
    int top(int row) const
    {
        int y = 0;
        for (int r = 0; r < row; ++r)
            y += rows.at(r).height + 4;
        return y;
    }
    // There is no gap after the last row: heights 50 and 30 give 54 + 30 = 84. An empty list is
    // handled apart because it has no last row.
    int total() const { return rows.isEmpty() ? 0 : top(rows.size() - 1) + rows.last().height; }

    // Empty when the column agrees with the plain list.
    QString mismatch() const
    {
        if (column->contentsHeight() != total())
            return QStringLiteral("total %1, expected %2").arg(column->contentsHeight()).arg(total());
        // The window is taken from the column itself, so the check holds for whatever offset and
        // size it has after an operation. Both edges count as inside.
        const int windowTop = column->offset();
        const int windowBottom = windowTop + column->height();
        QList<int> expected;
        for (int r = 0; r < rows.size(); ++r) {
            if (top(r) + rows.at(r).height >= windowTop && top(r) <= windowBottom)
                expected << r;
        }
        // QMap gives its keys in ascending order and expected is filled in that order too, so the
        // lists can be compared as they are.
        const QList<int> live = column->liveRows().keys();
        if (live != expected) {
            QStringList a, b;
            for (int r : live)
                a << QString::number(r);
            for (int r : expected)
                b << QString::number(r);
            return QStringLiteral("live rows %1, expected %2").arg(a.join(","), b.join(","));
        }
        for (int r : live) {
            auto *row = static_cast<FixedRow *>(column->liveRows().value(r));
            // Positions are relative to the window, so a row cut off at the top has a negative y:
            // row 0 at offset 96 is expected at y = -96.
            const QRect expectedGeometry(0, top(r) - windowTop, column->width(), rows.at(r).height);
            if (row->serial != rows.at(r).serial)
                return QStringLiteral("row %1 shows serial %2, expected %3")
                    .arg(r)
                    .arg(row->serial)
                    .arg(rows.at(r).serial);
            // isVisibleTo() asks whether the row would show if the column did, so the answer does
            // not depend on the state of the top-level window.
            if (row->geometry() != expectedGeometry || !row->isVisibleTo(column))
                return QStringLiteral("row %1 at %2,%3 %4x%5, expected %6,%7 %8x%9")
                    .arg(r)
                    .arg(row->x())
                    .arg(row->y())
                    .arg(row->width())
                    .arg(row->height())
                    .arg(expectedGeometry.x())
                    .arg(expectedGeometry.y())
                    .arg(expectedGeometry.width())
                    .arg(expectedGeometry.height());
        }
        return QString();
    }
};

} // namespace

class TestContentsWidget : public QObject {
    Q_OBJECT
private slots:
    void sizeHints_data();
    void sizeHints();
    void heightSignalOnEveryChange();
    void edgeRowsAreVisible_data();
    void edgeRowsAreVisible();
    void randomOperationsMatchReference_data();
    void randomOperationsMatchReference();
    void insertedBelowWindowOnlyAddsHeight();
    void changesOfOneTurnLaidOutOnce_data();
    void changesOfOneTurnLaidOutOnce();
    void resetDropsEverything();
    void forwardsRowSignals();
};

void TestContentsWidget::sizeHints_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("one row, no gap") << QList<int>{50} << 50 << 0 << 0 << 50;
    QTest::newRow("50 and 30") << QList<int>{50, 30} << 84 << 1 << 54 << 84;
    // Row 2 does not exist in a list of two; the span asked for is then that of row 1, 54 to 84.
    QTest::newRow("span past the end is the last row") << QList<int>{50, 30} << 84 << 2 << 54 << 84;
    QTest::newRow("three") << QList<int>{10, 20, 30} << 68 << 2 << 38 << 68;
}

void TestContentsWidget::sizeHints()
{
    QFETCH(QList<int>, heights);
    SizeHintsController controller;
    // Inserting at count() appends, so the rows keep the order of the list.
    for (int h : heights)
        controller.insertRow(controller.count(), QSize(10, h));
    QTEST(controller.height(), "total");
    QFETCH(int, row);
    QTEST(controller.rowSpan(row).first, "top");
    QTEST(controller.rowSpan(row).second, "bottom");
    // Taking the rows out again, from the front, brings the total back to nothing.
    while (controller.count())
        controller.removeRow(0);
    QCOMPARE(controller.height(), 0);
}

void TestContentsWidget::heightSignalOnEveryChange()
{
    SizeHintsController controller;
    QSignalSpy spy(&controller, &SizeHintsController::heightChanged);
    controller.insertRow(0, QSize(1, 50));
    controller.insertRow(0, QSize(1, 30));
    // 30 for the row now in front, plus the gap of 4.
    QCOMPARE(controller.rowTop(1), 34);
    controller.replaceRow(1, QSize(1, 50)); // same height: still announced
    controller.replaceRow(0, QSize(1, 10));
    QCOMPARE(controller.rowTop(1), 14);
    controller.removeRow(0);
    controller.clear();
    QCOMPARE(spy.size(), 6);
    QList<int> totals;
    for (const QList<QVariant> &args : spy)
        totals << args.at(0).toInt();
    // In order: 50; 30 + 4 + 50 = 84; 84 again for the replacement of equal height; 10 + 4 + 50 =
    // 64; 50 once the front row is gone; 0 after clear().
    QCOMPARE(totals, (QList<int>{50, 84, 84, 64, 50, 0}));
}

// A row whose bottom line meets the window's top, or whose top meets its bottom, still counts.
void TestContentsWidget::edgeRowsAreVisible_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QList<int>>("live");
    // Rows of 96 px: tops 0, 100, 200, 300, 400; the window is 200 px high.
    QTest::newRow("top") << 0 << QList<int>{0, 1, 2};
    // Row 0 spans 0 to 96, so its bottom just touches the window of 96 to 296. Row 3 starts at 300
    // and stays out.
    QTest::newRow("bottom of row 0 meets the window top") << 96 << QList<int>{0, 1, 2};
    QTest::newRow("one past") << 97 << QList<int>{1, 2};
    // The window is 100 to 300 and row 3 starts at exactly 300.
    QTest::newRow("top of row 3 meets the window bottom") << 100 << QList<int>{1, 2, 3};
    // The offset lies past 496 - 200 = 296, the last one that fills the window. The expected rows
    // hold only if it is taken as given: at 296 the bottom of row 2 would still touch the window.
    QTest::newRow("far jump") << 300 << QList<int>{3, 4};
}

void TestContentsWidget::edgeRowsAreVisible()
{
    QFETCH(int, offset);
    Harness h;
    for (int i = 0; i < 5; ++i)
        h.insert(i, 96);
    h.column->scrollContentsTo(offset);
    QTEST(h.column->liveRows().keys(), "live");
    QCOMPARE(h.mismatch(), QString());
}

void TestContentsWidget::randomOperationsMatchReference_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make a failure repeatable: the data row's name is the seed, and the message
    // gives the step and the operation.
    for (quint32 seed : {1u, 7u, 42u, 2024u, 31337u, 99991u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TestContentsWidget::randomOperationsMatchReference()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    Harness h;
    for (int step = 0; step < 1000; ++step) {
        const int n = h.rows.size();
        // Contents shorter than the window would give a negative limit, which neither bounded()
        // nor clamp() below could use.
        const int maxOffset = std::max(0, h.total() - h.column->height());
        QString what;
        // An empty list can only be inserted into; the other cases draw from bounded(n) and need a
        // row. Two values in seven insert and one removes, so the list tends to grow over the
        // walk.
        switch (n == 0 ? 0 : random.bounded(7)) {
        case 0:
        case 1: {
            const int row = random.bounded(n + 1);
            const int height = 1 + random.bounded(150);
            what = QStringLiteral("insert %1 h%2").arg(row).arg(height);
            h.insert(row, height);
            break;
        }
        case 2: {
            const int first = random.bounded(n);
            // Removes one row or two, cut off at the end of the list.
            const int last = std::min(n - 1, first + random.bounded(2));
            what = QStringLiteral("remove %1-%2").arg(first).arg(last);
            h.remove(first, last);
            break;
        }
        case 3: {
            const int row = random.bounded(n);
            const int height = 1 + random.bounded(150);
            what = QStringLiteral("change %1 h%2").arg(row).arg(height);
            h.change(row, height);
            break;
        }
        // A small step is -130 to 130 px. After a removal the current offset may lie past
        // maxOffset, and the clamp then brings it back into range.
        case 4: {
            // Small steps mostly, sometimes a jump of more than a window.
            const int value = random.bounded(4) == 0
                                  ? random.bounded(maxOffset + 1)
                                  : std::clamp(h.column->offset() + random.bounded(-130, 131), 0,
                                               maxOffset);
            what = QStringLiteral("scroll %1").arg(value);
            h.column->scrollContentsTo(value);
            break;
        }
        case 5: {
            const int width = 200 + random.bounded(700);
            const int height = 40 + random.bounded(500);
            what = QStringLiteral("resize %1x%2").arg(width).arg(height);
            h.column->resize(width, height);
            break;
        }
        case 6: {
            const QList<int> live = h.column->liveRows().keys();
            // The window may lie wholly past the rows, and then no widget is there to announce a
            // height. Nothing has changed, so the check is skipped as well.
            if (live.isEmpty())
                continue;
            const int row = live.at(random.bounded(live.size()));
            const int height = 1 + random.bounded(150);
            what = QStringLiteral("updateLayout %1 h%2").arg(row).arg(height);
            // The reference is updated before the signal, since the column may lay out or build
            // rows in answer to it. No turn is ended afterwards, so the column has to agree
            // straight away.
            h.rows[row].height = height;
            static_cast<FixedRow *>(h.column->liveRows().value(row))->setRowHeight(height);
            break;
        }
        }
        const QString problem = h.mismatch();
        if (!problem.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, problem)));
        // A plain sendPostedEvents() leaves deferred deletions made at this loop level waiting, so
        // they are asked for by type. Doing it now and then also checks rows while dropped widgets
        // still exist.
        if (step % 50 == 0)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Dropped widgets really go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // findChildren() finds widgets that are merely hidden too, so one dropped from the live rows
    // but never deleted would make the counts differ.
    QCOMPARE(h.column->findChildren<FixedRow *>().size(), h.column->liveRows().size());
}

void TestContentsWidget::insertedBelowWindowOnlyAddsHeight()
{
    Harness h;
    for (int i = 0; i < 6; ++i)
        h.insert(i, 96);
    QSignalSpy heights(h.column, &ContentsWidget::sizeHintsChanged);
    const QMap<int, QWidget *> before = h.column->liveRows();
    const int built = h.built;
    h.insert(6, 50);
    // The maps hold pointers, so this asks for the very same widgets, not just the same row
    // numbers.
    QCOMPARE(h.column->liveRows(), before);
    QCOMPARE(h.built, built);
    QCOMPARE(heights.size(), 1);
    QCOMPARE(heights.at(0).at(0).toInt(), 6 * 100 + 50);

    // Above the window: the same rows stay in sight, now one row further down.
    h.column->scrollContentsTo(300);
    // The window is 300 to 500, which takes in rows 3, 4 and 5, the last by its top edge. After
    // the insertion and the scroll to 400 the same rows are 4, 5 and 6.
    const QList<int> shown = h.column->liveRows().keys();
    QList<int> serials;
    for (QWidget *w : h.column->liveRows())
        serials << static_cast<FixedRow *>(w)->serial;
    // insert() ends its turn before the scroll, so rows may leave sight and be built again.
    // Serials are compared here because, unlike pointers, they survive that.
    h.insert(0, 96);
    h.column->scrollContentsTo(400);
    QList<int> serialsAfter;
    for (QWidget *w : h.column->liveRows())
        serialsAfter << static_cast<FixedRow *>(w)->serial;
    QCOMPARE(serialsAfter, serials);
    QCOMPARE(h.column->liveRows().firstKey(), shown.first() + 1);
    QCOMPARE(h.mismatch(), QString());
}

using Changes = std::function<void(Harness &)>;
// Lets the function type be stored in a QVariant, which a test data column and QFETCH need.
Q_DECLARE_METATYPE(Changes)

// Rows changed above the window in one turn, the view keeping its place before the turn ends:
// the rows in sight keep their widgets and nothing is built for rows that only passed through.
void TestContentsWidget::changesOfOneTurnLaidOutOnce_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<int>("shift"); // how far the rows in sight moved down
    // Five rows of 46 px with their gaps: 5 * 50 = 250.
    QTest::newRow("five rows put in above") << Changes([](Harness &h) {
        for (int i = 0; i < 5; ++i)
            h.insert(0, 46);
    }) << 250;
    // Ten rows add 10 * 50 = 500 and the row taken out had 96 + 4 = 100, which leaves 400.
    QTest::newRow("a loading row out, ten rows in") << Changes([](Harness &h) {
        for (int i = 0; i < 10; ++i)
            h.insert(1, 46);
        h.remove(0, 0);
    }) << 400;
    // 200 more, 100 more and 50 less make 250. The number of rows is unchanged here, so only
    // heights move the rest.
    QTest::newRow("rows above grown and shrunk") << Changes([](Harness &h) {
        h.change(0, 296);
        h.change(1, 196);
        h.change(2, 46);
    }) << 250;
}

void TestContentsWidget::changesOfOneTurnLaidOutOnce()
{
    QFETCH(Changes, changes);
    QFETCH(int, shift);
    Harness h;
    for (int i = 0; i < 12; ++i)
        h.insert(i, 96);
    // The window is 800 to 1000: row 7 ends at 796, so rows 8, 9 and 10 are live and all the
    // changes happen above them.
    h.column->scrollContentsTo(800);
    const QMap<int, QWidget *> before = h.column->liveRows();
    QVERIFY(!before.isEmpty());
    const int built = h.built;
    h.oneTurn([&] { changes(h); }, [&] { h.column->scrollContentsTo(800 + shift); });
    QCOMPARE(h.built, built);
    // Only the widgets are compared, in row order, because the row numbers may have shifted.
    QCOMPARE(h.column->liveRows().values(), before.values());
    QCOMPARE(h.mismatch(), QString());
}

void TestContentsWidget::resetDropsEverything()
{
    Harness h;
    for (int i = 0; i < 4; ++i)
        h.insert(i, 30);
    h.column->scrollContentsTo(20);
    QSignalSpy heights(h.column, &ContentsWidget::sizeHintsChanged);
    h.column->resetContents();
    h.rows.clear();
    QVERIFY(h.column->liveRows().isEmpty());
    // One signal for the whole reset, not one for each of the four rows.
    QCOMPARE(heights.size(), 1);
    QCOMPARE(heights.at(0).at(0).toInt(), 0);
    QCOMPARE(h.column->offset(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(h.column->findChildren<FixedRow *>().isEmpty());
    // Usable again afterwards.
    h.insert(0, 40);
    QCOMPARE(h.mismatch(), QString());
}

// Row signals reach the column's own signals; updateLayout ends in the column.
void TestContentsWidget::forwardsRowSignals()
{
    Harness h;
    h.insert(0, 40);
    QSignalSpy sendGk(h.column, SIGNAL(sendGk(int)));
    QSignalSpy updates(h.column, SIGNAL(updateLayout()));
    auto *row = static_cast<FixedRow *>(h.column->liveRows().value(0));
    emit row->sendGk(7);
    QCOMPARE(sendGk.size(), 1);
    QCOMPARE(sendGk.at(0).at(0).toInt(), 7);
    h.rows[0].height = 70;
    row->setRowHeight(70);
    // The row's updateLayout is handled by the column and not passed on, yet the new height is in
    // the total at once, without a turn of the event loop.
    QCOMPARE(updates.size(), 0);
    QCOMPARE(h.column->contentsHeight(), 70);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestContentsWidget)
#include "tst_contentswidget.moc"
