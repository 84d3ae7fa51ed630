/*
 * Exercises the list model behind its QAbstractItemModel interface: rows, signals, roles and the
 * optional callbacks for filtering, changes and clearing. The bool passed to append() and clear()
 * decides whether the callbacks are used, and several tests compare both values. The objects
 * belong to the tests, not to the model, and may be destroyed while they are still listed. The
 * tests share no state.
 */
#include "SandboxTestMain.h"

#include "ui/main/ObjectListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

class TestObjectListModel : public QObject {
    Q_OBJECT
private slots:
    void keepsTheModelContractThroughItsLife();
    void appendAnnouncesExactlyTheNewRow();
    void filterAndChangeCallbackOnlyWhenNotifying_data();
    void filterAndChangeCallbackOnlyWhenNotifying();
    void aGoneObjectLeavesANullRow();
    void notifyingClearCallsBackInsideTheReset();
    void onlyTheItemRoleHasData();
};

void TestObjectListModel::keepsTheModelContractThroughItsLife()
{
    ObjectListModel model;
    // The tester follows the model's signals and checks its answers after each change. In QtTest
    // mode it records a violation as a test failure but does not leave this function, hence the
    // explicit checks of currentTestFailed().
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject first, second;
    auto third = std::make_unique<QObject>();
    model.append(&first, false);
    model.append(&second, true);
    model.append(third.get(), true);
    // Destroys an object whose row is still in the model, so the following clear() meets a row
    // without an object.
    third.reset();
    QVERIFY(!QTest::currentTestFailed());
    model.clear(true);
    model.append(&first, false);
    model.clear(false);
    QVERIFY(!QTest::currentTestFailed());
}

void TestObjectListModel::appendAnnouncesExactlyTheNewRow()
{
    ObjectListModel model;
    QObject first, second;
    model.append(&first, false);
    // Attached after the first append, so the spy counts just the second one. Arguments 1 and 2 of
    // the signal are the first and last new row; both are 1, as row 0 was already there.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.append(&second, false);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 1);
    QCOMPARE(model.at(1), &second);
}

void TestObjectListModel::filterAndChangeCallbackOnlyWhenNotifying_data()
{
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("filterCalls");
    QTest::addColumn<int>("changes");
    QTest::newRow("notifying, accepted") << true << true << 1 << 1 << 1;
    QTest::newRow("notifying, refused") << true << false << 0 << 1 << 0;
    // The filter would refuse this object, yet the row is added, because a quiet append neither
    // asks the filter nor reports a change.
    QTest::newRow("quiet, filter not asked") << false << false << 1 << 0 << 0;
}

void TestObjectListModel::filterAndChangeCallbackOnlyWhenNotifying()
{
    QFETCH(bool, notify);
    QFETCH(bool, accepted);
    QFETCH(int, rows);
    QFETCH(int, filterCalls);
    QFETCH(int, changes);

    int asked = 0;
    int changed = 0;
    ObjectListModel model(
        [&](QObject *) {
            ++asked;
            return accepted;
        },
        [&] { ++changed; });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QObject object;
    model.append(&object, notify);
    QCOMPARE(model.rowCount(), rows);
    // The expected number of rows serves for the signal too: a refused object must not announce an
    // insertion.
    QCOMPARE(inserted.count(), rows);
    QCOMPARE(asked, filterCalls);
    QCOMPARE(changed, changes);
}

void TestObjectListModel::aGoneObjectLeavesANullRow()
{
    ObjectListModel model;
    auto object = std::make_unique<QObject>();
    model.append(object.get(), false);
    object.reset();
    QCOMPARE(model.rowCount(), 1);
    const QVariant item = model.data(model.index(0), ObjectListModel::ItemRole);
    // The row remains and its variant is valid but holds a null pointer, so a view must be ready
    // for an item that is null.
    QVERIFY(item.isValid());
    QCOMPARE(item.value<QObject *>(), nullptr);
    QCOMPARE(model.at(0), nullptr);
}

void TestObjectListModel::notifyingClearCallsBackInsideTheReset()
{
    QStringList events;
    ObjectListModel model(
        ObjectListModel::Filter(), [&] { events << QStringLiteral("changed"); },
        [&] { events << QStringLiteral("cleared"); });
    connect(&model, &QAbstractItemModel::modelAboutToBeReset,
            [&] { events << QStringLiteral("begin"); });
    connect(&model, &QAbstractItemModel::modelReset, [&] { events << QStringLiteral("end"); });
    QObject object;
    // Added quietly, so no "changed" is in the list before the clear() under test.
    model.append(&object, false);

    model.clear(true);
    // Both callbacks run between the two reset signals, "cleared" before "changed". Code in them
    // therefore runs while attached views are still in the middle of the reset.
    QCOMPARE(events, (QStringList{QStringLiteral("begin"), QStringLiteral("cleared"),
                                  QStringLiteral("changed"), QStringLiteral("end")}));
    QCOMPARE(model.rowCount(), 0);

    events.clear();
    // The model is already empty here, and the reset is signalled all the same; just the callbacks
    // are left out.
    model.clear(false);
    QCOMPARE(events, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
}

void TestObjectListModel::onlyTheItemRoleHasData()
{
    ObjectListModel model;
    QObject object;
    model.append(&object, false);
    // The role is written as the number 1 and not as ItemRole, so changing the enum's value would
    // fail here.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{1, QByteArrayLiteral("item")}}));
    QCOMPARE(model.data(model.index(0), 1).value<QObject *>(), &object);
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    // Row 1 does not exist, so index(1) is invalid and data() has to answer it with an invalid
    // variant.
    QVERIFY(!model.data(model.index(1), 1).isValid());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestObjectListModel)
#include "tst_objectlistmodel.moc"
