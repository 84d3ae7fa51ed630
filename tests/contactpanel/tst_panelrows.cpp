/*
 * Drives PanelRowsModel, the flat list model behind the panel's pages, through its public calls
 * and compares what it reads back and signals with expected values. Most tests are table-driven: a
 * _data function fills named rows, and its partner builds a fresh model, applies one change and
 * checks the outcome. Layouts are given as short strings, so a row's id equals its position in the
 * string, and many expected numbers depend on that. No state passes from one test to the next,
 * since each model lives inside its test function.
 */
#include "contacts/CLWv2Roles.h"
#include "contacts/PanelRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// The flat rows of the panel's pages: what a row reads back under each role, which writes are
// announced, and where a group's members end.
namespace {
// The id shows in the title, so header(3) is titled "G3" and contact(3) "C3"; tests that write
// "the same title" rely on this.
PanelRow header(int id)
{
    PanelRow row;
    row.setTitle(QStringLiteral("G%1").arg(id)).setKind(CLWv2RowKind::GroupHeader).setId(id);
    return row;
}

PanelRow contact(int id)
{
    PanelRow row;
    row.setTitle(QStringLiteral("C%1").arg(id)).setKind(CLWv2RowKind::Contact).setId(id);
    return row;
}

// "H" a group header, "c" a contact, one letter a row.
QVector<PanelRow> layout(const QString &shape)
{
    QVector<PanelRow> rows;
    // The position becomes the id: "HccHcc" gives contact id 4 at row 4 with the title "C4". Ids
    // restart at 0 for each call, so two layouts appended to one model carry equal ids.
    for (int at = 0; at < shape.size(); ++at)
        rows.append(shape.at(at) == QLatin1Char('H') ? header(at) : contact(at));
    return rows;
}
} // namespace

// Each slot ending in _data supplies rows for the slot of the same name; QtTest pairs them by
// name, so both must be renamed together.
class TestPanelRows : public QObject {
    Q_OBJECT
private slots:
    void memberRowsEndAtTheNextHeader_data();
    void memberRowsEndAtTheNextHeader();
    void writes_data();
    void writes();
    void unsetRoleReadsAsAbsentAndIsNotFound();
    void structureChangesKeepTheModelConsistent();
    void findNamesTheFirstRowAsTheRowsStandNow_data();
    void findNamesTheFirstRowAsTheRowsStandNow();
    void heldChangesAreToldWhenTheLastHoldEnds_data();
    void heldChangesAreToldWhenTheLastHoldEnds();
    void measuredSizesStayWithTheirRows_data();
    void measuredSizesStayWithTheirRows();
};

void TestPanelRows::memberRowsEndAtTheNextHeader_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("header");
    QTest::addColumn<QList<int>>("members");
    // The header at row 0 owns rows 1 and 2 and stops at the H in row 3.
    QTest::newRow("first of two") << "HccHc" << 0 << QList<int>{1, 2};
    QTest::newRow("last runs to the end") << "HccHcc" << 3 << QList<int>{4, 5};
    // Two headers side by side: the first has an empty list, and the contact in row 2 belongs to
    // the second.
    QTest::newRow("empty before another") << "HHc" << 0 << QList<int>{};
    QTest::newRow("empty at the end") << "HcH" << 2 << QList<int>{};
}

void TestPanelRows::memberRowsEndAtTheNextHeader()
{
    QFETCH(QString, shape);
    // This variable hides the helper function header() inside the test; layout() still calls the
    // function, having its own scope.
    QFETCH(int, header);
    PanelRowsModel model;
    model.append(layout(shape));
    QTEST(model.memberRows(header), "members");
    // The same list must come through the role, which is the way a delegate or view gets it.
    QTEST(model.index(header).data(CLWv2Role::MemberRows).value<QList<int>>(), "members");
    // Only headers have members.
    QVERIFY(!model.index(shape.indexOf(QLatin1Char('c'))).data(CLWv2Role::MemberRows).isValid());
}

void TestPanelRows::writes_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    // What data() returns afterwards; an invalid QVariant means the role is absent from the row.
    QTest::addColumn<QVariant>("readBack");
    // The roles a write of that role announces; none when the row already held the value.
    QTest::addColumn<QVector<int>>("announced");

    // Display and edit share one title, so a write to either announces both. The vectors are
    // compared in order, display first.
    const QVector<int> title{Qt::DisplayRole, Qt::EditRole};
    QTest::newRow("title") << int(Qt::DisplayRole) << QVariant("Zed") << QVariant("Zed") << title;
    QTest::newRow("title as edit")
        << int(Qt::EditRole) << QVariant("Zed") << QVariant("Zed") << title;
    // The row under test is contact(1), whose title is already "C1" and whose id is already 1, so
    // writing these values changes nothing.
    QTest::newRow("same title") << int(Qt::DisplayRole) << QVariant("C1") << QVariant("C1")
                                << QVector<int>{};
    QTest::newRow("status") << int(CLWv2Role::Status) << QVariant(1) << QVariant(1)
                            << QVector<int>{CLWv2Role::Status};
    QTest::newRow("same id") << int(CLWv2Role::Id) << QVariant(1) << QVariant(1) << QVector<int>{};
    // A role the row never had is announced even when it gets its type's default.
    QTest::newRow("first unread of zero")
        << int(CLWv2Role::Unread) << QVariant(0) << QVariant(0) << QVector<int>{CLWv2Role::Unread};
    QTest::newRow("unfolded") << int(CLWv2Role::Expanded) << QVariant(true) << QVariant(true)
                              << QVector<int>{CLWv2Role::Expanded};
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1614927600);
    QTest::newRow("time") << int(CLWv2Role::LastMessageTime) << QVariant(time) << QVariant(time)
                          << QVector<int>{CLWv2Role::LastMessageTime};
    QTest::newRow("login") << int(CLWv2Role::Text) << QVariant("anna") << QVariant("anna")
                           << QVector<int>{CLWv2Role::Text};
    // Writing an invalid QVariant removes a role. The title was there, so its removal is
    // announced, while removing a role the row never had is silent.
    QTest::newRow("title removed") << int(Qt::DisplayRole) << QVariant() << QVariant() << title;
    QTest::newRow("absent removed")
        << int(CLWv2Role::Text) << QVariant() << QVariant() << QVector<int>{};
}

void TestPanelRows::writes()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(QVector<int>, announced);
    PanelRowsModel model;
    model.append({contact(1)});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The write must report success even when it changes nothing and so announces nothing.
    QVERIFY(model.setData(model.index(0), value, role));
    QTEST(model.index(0).data(role), "readBack");
    // One signal covers the whole write: a title write names two roles in a single dataChanged,
    // not in two.
    QCOMPARE(changed.count(), announced.isEmpty() ? 0 : 1);
    // Argument 2 of dataChanged is the list of roles, after the first and last index.
    if (!announced.isEmpty())
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), announced);
}

void TestPanelRows::unsetRoleReadsAsAbsentAndIsNotFound()
{
    PanelRowsModel model;
    model.append({contact(1), contact(7)});
    // Besides checking the row, this makes a lookup before the id goes, so a remembered answer
    // would show up in the last find.
    QCOMPARE(model.find(CLWv2RowKind::Contact, 7), 1);
    model.setData(model.index(1), QVariant(), CLWv2Role::Id);
    QVERIFY(!model.index(1).data(CLWv2Role::Id).isValid());
    QCOMPARE(model.find(CLWv2RowKind::Contact, 7), -1);
    // A role that is not the panel's is neither stored nor read.
    QVERIFY(!model.setData(model.index(0), 5, Qt::UserRole + 7));
    QVERIFY(!model.index(0).data(Qt::UserRole + 7).isValid());
    // Favorite is one of the panel's roles but was not set on this row, so it reads as absent, not
    // as false.
    QVERIFY(!model.index(0).data(CLWv2Role::Favorite).isValid());
}

void TestPanelRows::structureChangesKeepTheModelConsistent()
{
    PanelRowsModel model;
    // The tester listens to the model's signals from here on and checks the model at each
    // structural change, so it has to exist before the first append. In this mode a broken rule
    // fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(layout("Hcc"));
    // Rows 3 and 4 get ids 0 and 1, which the first lot already used; the model must not merge or
    // sort them.
    model.append(layout("cH"));
    QCOMPARE(model.rowCount(), 5);
    // The second lot comes after the first, whatever ids it carries.
    QCOMPARE(model.index(4).data(CLWv2Role::Kind).toInt(), int(CLWv2RowKind::GroupHeader));
    // Takes out the two contacts of the first lot, leaving header 0, contact 0 and header 1.
    QVERIFY(model.removeRows(1, 2));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1).data(CLWv2Role::Id).toInt(), 0);
    // Row 2 is the last of three, so a removal of two rows from there runs past the end and must
    // be refused whole.
    QVERIFY(!model.removeRows(2, 2));
    // A header can be selected but not edited, whereas the contact in row 1 can be edited.
    QCOMPARE(model.flags(model.index(0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(model.flags(model.index(1)) & Qt::ItemIsEditable);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.append({});
    QCOMPARE(model.rowCount(), 0);
}

void TestPanelRows::findNamesTheFirstRowAsTheRowsStandNow_data()
{
    // Each change comes after a lookup, so that what was looked up before must not be trusted.
    QTest::addColumn<QString>("change");
    QTest::newRow("rows appended") << "append";
    QTest::newRow("an equal row appended") << "append-equal";
    QTest::newRow("rows removed") << "remove";
    QTest::newRow("an id written") << "id";
    QTest::newRow("a kind written") << "kind";
    QTest::newRow("an id unset") << "unset";
    QTest::newRow("cleared and filled") << "clear";
}

void TestPanelRows::findNamesTheFirstRowAsTheRowsStandNow()
{
    QFETCH(QString, change);
    PanelRowsModel model;
    model.append(layout("HccHcc"));
    // Makes the model look something up before the change, so that an index built here is out of
    // date afterwards.
    QCOMPARE(model.find(CLWv2RowKind::Contact, 4), 4);
    if (change == "append") {
        model.append({contact(20), header(21)});
    } else if (change == "append-equal") {
        // Contacts 4 and 2 now stand twice, at rows 4 and 6 and at rows 2 and 7; the upper row
        // must still be named.
        model.append({contact(4), contact(2)});
    } else if (change == "remove") {
        // Contact 4 moves up from row 4 to row 2, so a remembered row number would be wrong.
        QVERIFY(model.removeRows(1, 2));
    } else if (change == "id") {
        // Row 4 now carries id 2 like row 2. Looking for 2 must give row 2, and looking for 4 must
        // give -1.
        QVERIFY(model.setData(model.index(4), 2, CLWv2Role::Id));
    } else if (change == "kind") {
        QVERIFY(model.setData(model.index(4), int(CLWv2RowKind::Chat), CLWv2Role::Kind));
    } else if (change == "unset") {
        QVERIFY(model.setData(model.index(4), QVariant(), CLWv2Role::Id));
    } else {
        model.clear();
        // The new rows reuse old ids under other kinds: row 0 was header 0 and is now contact 0.
        model.append(layout("cccH"));
    }
    // Against a walk from the top, for every kind and id the rows hold, and a few they don't.
    for (int kind : {int(CLWv2RowKind::GroupHeader), int(CLWv2RowKind::Contact),
                     int(CLWv2RowKind::Chat)}) {
        // The range takes in the appended ids 20 and 21 as well as ids held by no row.
        for (int id = 0; id < 24; ++id) {
            // Stays -1 when nothing matches, which is also what find() returns for an unknown
            // pair.
            int first = -1;
            for (int at = 0; at < model.rowCount() && first < 0; ++at) {
                if (model.at(at).kind == kind && model.at(at).id == id)
                    first = at;
            }
            QCOMPARE(model.find(kind, id), first);
        }
    }
}

void TestPanelRows::heldChangesAreToldWhenTheLastHoldEnds_data()
{
    // "[" a hold begins, "]" one ends, "w" the next row's title is written, "W" the next ten rows'
    // are; each change told follows the step that told it: "3" of row 3, "0-9" of rows 0 to 9.
    // A press on the list holds its page's rows inside a frame's hold of every page.
    QTest::addColumn<QString>("trace");
    // The trace is input and expected result at once: the test acts on the bracket and letter
    // steps, and the numbers must appear where the model's signals put them.
    QTest::newRow("no hold") << "w 0 w 1";
    QTest::newRow("a change inside two holds") << "[ [ w ] ] 0";
    QTest::newRow("a change after the inner hold ended") << "[ [ ] w ] 0";
    // Ending the inner hold tells nothing, since the outer one still stands. The three writes then
    // come out as separate signals in the order they were made.
    QTest::newRow("changes around and inside the inner hold, in order") << "[ w [ w ] w ] 0 1 2";
    // Ten neighbouring rows come out as one dataChanged from row 0 to row 9.
    QTest::newRow("many changes inside two holds, as one range") << "[ [ W ] ] 0-9";
    // Surplus ends must not drive the count of holds below zero; if they did, the later "[" would
    // only bring it back up and the write would be told at once, before "]".
    QTest::newRow("ends of no hold hold nothing after") << "] ] w 0 [ w ] 1";
}

void TestPanelRows::heldChangesAreToldWhenTheLastHoldEnds()
{
    QFETCH(QString, trace);
    PanelRowsModel model;
    // Twelve rows are enough for the longest trace, which writes ten.
    model.append(layout(QStringLiteral("c").repeated(12)));
    QStringList told;
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &first, const QModelIndex &last) {
                told << (first == last ? QString::number(first.row())
                                       : QStringLiteral("%1-%2").arg(first.row()).arg(last.row()));
            });
    // Adds a word that no trace contains, so a model that answered many held changes with a layout
    // change would fail.
    connect(&model, &QAbstractItemModel::layoutChanged, this, [&] { told << "layout"; });
    int next = 0;
    static const QStringList steps{"[", "]", "w", "W"};
    for (const QString &step : trace.split(QLatin1Char(' '))) {
        // The numbers in the trace are expected output, which the lambda above must add to "told"
        // by itself.
        if (!steps.contains(step))
            continue;
        told << step;
        if (step == "[" || step == "]") {
            model.holdChanges(step == "[");
            continue;
        }
        // The end is fixed once, before "next" starts to move: "W" at next 0 writes rows 0 to 9.
        // Each title "W0", "W1" and so on differs from the old "C0", "C1", so every write is a
        // real change.
        for (const int last = next + (step == "W" ? 10 : 1); next < last; ++next)
            QVERIFY(model.setData(model.index(next), QStringLiteral("W%1").arg(next)));
    }
    QCOMPARE(told.join(QLatin1Char(' ')), trace);
}

void TestPanelRows::measuredSizesStayWithTheirRows_data()
{
    // The rows "HccHcc" measured 10 to 15 high, then changed; the height each row reads back
    // after, "-" when it is to be measured again.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("heights");
    QTest::newRow("the first row removed") << "remove 0 1"
                                           << "11 12 13 14 15";
    QTest::newRow("two rows in the middle removed") << "remove 2 2"
                                                    << "10 11 14 15";
    QTest::newRow("the last row removed") << "remove 5 1"
                                          << "10 11 12 13 14";
    // Eight rows after the append, the last two unmeasured. Removing rows 4 to 6 leaves the four
    // measured ones and old row 7, which has no size.
    QTest::newRow("rows removed past those measured") << "append remove 4 3"
                                                      << "10 11 12 13 -";
    QTest::newRow("rows appended") << "append"
                                   << "10 11 12 13 14 15 - -";
    // A new title can change the height, so row 2 alone loses its size; an equal title or a new
    // status keeps it.
    QTest::newRow("a title written") << "title Zed"
                                     << "10 11 - 13 14 15";
    QTest::newRow("the same title written") << "title C2"
                                            << "10 11 12 13 14 15";
    QTest::newRow("a status written") << "status"
                                      << "10 11 12 13 14 15";
    // Sizes are held for one look at a time: keeping a single size under another look drops all
    // those of the old one.
    QTest::newRow("measured under another look") << "look"
                                                 << "- - - - - -";
    QTest::newRow("cleared and filled") << "clear"
                                        << "- - - - - -";
}

// What a view measured of a row is read back for that row, whatever rows above it went.
void TestPanelRows::measuredSizesStayWithTheirRows()
{
    QFETCH(QString, change);
    const int look = 7;
    PanelRowsModel model;
    model.append(layout(QStringLiteral("HccHcc")));
    // Row n is 10 + n high, so each height tells which original row it belongs to.
    for (int row = 0; row < model.rowCount(); ++row)
        model.keepMeasuredSize(row, look, QSize(100, 10 + row));

    const QStringList words = change.split(QLatin1Char(' '));
    if (words.first() == "append")
        model.append({contact(20), contact(21)});
    // Stands apart from the append above, not as its else, because "append remove 4 3" does both
    // in turn.
    if (words.contains("remove")) {
        const int at = words.indexOf("remove");
        QVERIFY(model.removeRows(words.at(at + 1).toInt(), words.at(at + 2).toInt()));
    } else if (words.first() == "title") {
        // No role is given, so setData() uses its default, Qt::EditRole, which writes the title.
        QVERIFY(model.setData(model.index(2), words.at(1)));
    } else if (words.first() == "status") {
        QVERIFY(model.setData(model.index(2), 1, CLWv2Role::Status));
    } else if (words.first() == "look") {
        model.keepMeasuredSize(2, look + 1, QSize(100, 50));
        QCOMPARE(model.measuredSize(2, look + 1), QSize(100, 50));
    } else if (words.first() == "clear") {
        model.clear();
        model.append(layout(QStringLiteral("HccHcc")));
    }

    QStringList heights;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Always asks under the first look, so the "look" case reads back no size even for row 2,
        // which has one under the other.
        const QSize size = model.measuredSize(row, look);
        QVERIFY(!size.isValid() || size.width() == 100);
        heights << (size.isValid() ? QString::number(size.height()) : QStringLiteral("-"));
    }
    QTEST(heights.join(QLatin1Char(' ')), "heights");
}

QTEST_MAIN(TestPanelRows)
#include "tst_panelrows.moc"
