#include "contacts/CLWv2Roles.h"
#include "contacts/PanelRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// The flat rows of the panel's pages: what a row reads back under each role, which writes are
// announced, and where a group's members end.
namespace {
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
    for (int at = 0; at < shape.size(); ++at)
        rows.append(shape.at(at) == QLatin1Char('H') ? header(at) : contact(at));
    return rows;
}
} // namespace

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
};

void TestPanelRows::memberRowsEndAtTheNextHeader_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("header");
    QTest::addColumn<QList<int>>("members");
    QTest::newRow("first of two") << "HccHc" << 0 << QList<int>{1, 2};
    QTest::newRow("last runs to the end") << "HccHcc" << 3 << QList<int>{4, 5};
    QTest::newRow("empty before another") << "HHc" << 0 << QList<int>{};
    QTest::newRow("empty at the end") << "HcH" << 2 << QList<int>{};
}

void TestPanelRows::memberRowsEndAtTheNextHeader()
{
    QFETCH(QString, shape);
    QFETCH(int, header);
    PanelRowsModel model;
    model.append(layout(shape));
    QTEST(model.memberRows(header), "members");
    QTEST(model.index(header).data(CLWv2Role::MemberRows).value<QList<int>>(), "members");
    // Only headers have members.
    QVERIFY(!model.index(shape.indexOf(QLatin1Char('c'))).data(CLWv2Role::MemberRows).isValid());
}

void TestPanelRows::writes_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("readBack");
    // The roles a write of that role announces; none when the row already held the value.
    QTest::addColumn<QVector<int>>("announced");

    const QVector<int> title{Qt::DisplayRole, Qt::EditRole};
    QTest::newRow("title") << int(Qt::DisplayRole) << QVariant("Zed") << QVariant("Zed") << title;
    QTest::newRow("title as edit")
        << int(Qt::EditRole) << QVariant("Zed") << QVariant("Zed") << title;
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
    QVERIFY(model.setData(model.index(0), value, role));
    QTEST(model.index(0).data(role), "readBack");
    QCOMPARE(changed.count(), announced.isEmpty() ? 0 : 1);
    if (!announced.isEmpty())
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), announced);
}

void TestPanelRows::unsetRoleReadsAsAbsentAndIsNotFound()
{
    PanelRowsModel model;
    model.append({contact(1), contact(7)});
    QCOMPARE(model.find(CLWv2RowKind::Contact, 7), 1);
    model.setData(model.index(1), QVariant(), CLWv2Role::Id);
    QVERIFY(!model.index(1).data(CLWv2Role::Id).isValid());
    QCOMPARE(model.find(CLWv2RowKind::Contact, 7), -1);
    // A role that is not the panel's is neither stored nor read.
    QVERIFY(!model.setData(model.index(0), 5, Qt::UserRole + 7));
    QVERIFY(!model.index(0).data(Qt::UserRole + 7).isValid());
    QVERIFY(!model.index(0).data(CLWv2Role::Favorite).isValid());
}

void TestPanelRows::structureChangesKeepTheModelConsistent()
{
    PanelRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(layout("Hcc"));
    model.append(layout("cH"));
    QCOMPARE(model.rowCount(), 5);
    // The second lot comes after the first, whatever ids it carries.
    QCOMPARE(model.index(4).data(CLWv2Role::Kind).toInt(), int(CLWv2RowKind::GroupHeader));
    QVERIFY(model.removeRows(1, 2));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1).data(CLWv2Role::Id).toInt(), 0);
    QVERIFY(!model.removeRows(2, 2));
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
    QCOMPARE(model.find(CLWv2RowKind::Contact, 4), 4);
    if (change == "append") {
        model.append({contact(20), header(21)});
    } else if (change == "append-equal") {
        model.append({contact(4), contact(2)});
    } else if (change == "remove") {
        QVERIFY(model.removeRows(1, 2));
    } else if (change == "id") {
        QVERIFY(model.setData(model.index(4), 2, CLWv2Role::Id));
    } else if (change == "kind") {
        QVERIFY(model.setData(model.index(4), int(CLWv2RowKind::Chat), CLWv2Role::Kind));
    } else if (change == "unset") {
        QVERIFY(model.setData(model.index(4), QVariant(), CLWv2Role::Id));
    } else {
        model.clear();
        model.append(layout("cccH"));
    }
    // Against a walk from the top, for every kind and id the rows hold, and a few they don't.
    for (int kind : {int(CLWv2RowKind::GroupHeader), int(CLWv2RowKind::Contact),
                     int(CLWv2RowKind::Chat)}) {
        for (int id = 0; id < 24; ++id) {
            int first = -1;
            for (int at = 0; at < model.rowCount() && first < 0; ++at) {
                if (model.at(at).kind == kind && model.at(at).id == id)
                    first = at;
            }
            QCOMPARE(model.find(kind, id), first);
        }
    }
}

QTEST_MAIN(TestPanelRows)
#include "tst_panelrows.moc"
