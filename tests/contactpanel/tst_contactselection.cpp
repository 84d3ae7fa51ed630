/*
 * Drives a ContactSelectionWidget through its search line, rows and check boxes, and compares what
 * it shows with the contacts it reports as chosen. Each test runs between init(), which loads the
 * same small contact list and builds a new picker, and cleanup(), which takes both down. The
 * picker starts without rows, so a test has to call picker->init() or type a search before it can
 * touch one. rows() reads the ticks on screen while selectedIds() gives the choice itself, and the
 * two may differ when a chosen contact is filtered out or unticked.
 */
#include "PanelFixtures.h"

#include "contacts/AbstractContactListItemView.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/ContactSelectionWidgetItem.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

namespace {
// Account 100 with authorised Anna, IVAN, Peter and Zoe, requested Rita, undefined Sam.
const char pickerList[] = R"({"users":[
    {"id":100,"name":"Me","auth":"authed"},
    {"id":1,"name":"Peter","auth":"authed"},
    {"id":2,"name":"IVAN","auth":"authed"},
    {"id":3,"name":"Anna","auth":"authed"},
    {"id":4,"name":"Rita","auth":"requested"},
    {"id":5,"name":"Sam"},
    {"id":6,"name":"Zoe","auth":"authed"}]})";

// Reads the ContactList singleton, so the list must be loaded first. The order of the ids is kept.
QVector<ZDModelAbstract *> users(std::initializer_list<int> ids)
{
    QVector<ZDModelAbstract *> items;
    for (int id : ids)
        items << ContactList::instance()->findUser(id);
    return items;
}

// Keeps the order of the items, so a comparison with selectedIds() also checks the order of
// choosing.
QStringList names(const QVector<ZDModelAbstract *> &items)
{
    QStringList result;
    for (const ZDModelAbstract *item : items)
        result << item->name();
    return result;
}
} // namespace

class TestContactSelection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyUntilInit();
    void showsAuthorisedContactsBySearch_data();
    void showsAuthorisedContactsBySearch();
    void choicesSurviveTheSearch();
    void checkBoxAndRowEachToggleOnce();
    void setSelectedIdsTicksOnlyShownRows();
    void resetEmptiesSilently();

private:
    // Found by object name: if the widget's child is renamed, this returns null and the tests
    // dereference it.
    QListWidget *list() const
    {
        return picker->findChild<QListWidget *>(QStringLiteral("listWidget"));
    }
    QLineEdit *search() const
    {
        return picker->findChild<QLineEdit *>(QStringLiteral("searchLine"));
    }
    // The index counts the rows shown now, so a search can give the same contact another index.
    ContactSelectionWidgetItem *row(int index) const;
    QStringList rows() const; // "name" or "name*" when ticked

    std::unique_ptr<ContactSelectionWidget> picker;
};

void TestContactSelection::init()
{
    fixtures::loadFresh(fixtures::parse(pickerList), 100);
    picker = std::make_unique<ContactSelectionWidget>();
}

void TestContactSelection::cleanup()
{
    // The picker goes first, so that none is alive when the contact list under it is reset.
    picker.reset();
    fixtures::reset();
}

ContactSelectionWidgetItem *TestContactSelection::row(int index) const
{
    return qobject_cast<ContactSelectionWidgetItem *>(list()->itemWidget(list()->item(index)));
}

QStringList TestContactSelection::rows() const
{
    QStringList result;
    for (int i = 0; i < list()->count(); ++i)
        result << row(i)->view()->model()->name() + (row(i)->isChecked() ? "*" : "");
    return result;
}

void TestContactSelection::emptyUntilInit()
{
    QCOMPARE(picker->objectName(), QStringLiteral("ContactSelectionWidget"));
    QCOMPARE(search()->placeholderText(), QStringLiteral("Поиск"));
    QCOMPARE(list()->count(), 0);
    picker->init();
    QCOMPARE(rows(), QStringList({"Anna", "IVAN", "Peter", "Zoe"}));
    // The check box sits at the right end of the row.
    ContactSelectionWidgetItem *first = row(0);
    QCOMPARE(first->findChild<QCheckBox *>()->layoutDirection(), Qt::RightToLeft);
    QVERIFY(first->view()->maximumWidth() == 350);
}

void TestContactSelection::showsAuthorisedContactsBySearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("an, any case, anywhere") << "an" << QStringList({"Anna", "IVAN"});
    QTest::newRow("no match") << "q" << QStringList();
    // Rita has an "i" too, but she is only requested, so IVAN stands alone.
    QTest::newRow("requested and undefined never") << "i" << QStringList({"IVAN"});
}

void TestContactSelection::showsAuthorisedContactsBySearch()
{
    QFETCH(QString, text);
    // picker->init() is not called here: typing by itself has to fill the list.
    QTest::keyClicks(search(), text);
    QTEST(rows(), "shown");
}

void TestContactSelection::choicesSurviveTheSearch()
{
    QSignalSpy count(picker.get(), &ContactSelectionWidget::countChanged);
    picker->init();
    // The signal is emitted directly, so no window or mouse position is needed. Zoe is clicked
    // before Anna to tell the order of choosing from the order of the rows.
    emit list()->itemClicked(list()->item(3)); // Zoe
    emit list()->itemClicked(list()->item(0)); // Anna
    QCOMPARE(names(picker->selectedIds()), QStringList({"Zoe", "Anna"}));

    count.clear();
    QTest::keyClicks(search(), QStringLiteral("an"));
    QCOMPARE(rows(), QStringList({"Anna*", "IVAN"}));
    // The spy was cleared, so last() needs the search itself to emit countChanged; the 2 includes
    // Zoe, whose row is hidden.
    QCOMPARE(count.last().at(0).toInt(), 2);
    search()->clear();
    QTest::keyClick(search(), Qt::Key_Return);
    QCOMPARE(rows(), QStringList({"Anna*", "IVAN", "Peter", "Zoe*"}));
    QCOMPARE(names(picker->selectedIds()), QStringList({"Zoe", "Anna"}));
}

void TestContactSelection::checkBoxAndRowEachToggleOnce()
{
    QSignalSpy count(picker.get(), &ContactSelectionWidget::countChanged);
    picker->init();
    // Drops whatever init() emitted, so that entries 0 and 1 below belong to the two clicks.
    count.clear();
    picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker.get()));
    // The box itself.
    row(1)->findChild<QCheckBox *>()->click();
    QCOMPARE(rows(), QStringList({"Anna", "IVAN*", "Peter", "Zoe"}));
    // Elsewhere on the same row: a click on the list.
    const QRect rect = list()->visualItemRect(list()->item(1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 20, rect.center().y()));
    QCOMPARE(rows(), QStringList({"Anna", "IVAN", "Peter", "Zoe"}));
    // One signal for each click, 1 and then 0. A click handled by both the box and the list would
    // toggle twice and add signals.
    QCOMPARE(count.count(), 2);
    QCOMPARE(count.at(0).at(0).toInt(), 1);
    QCOMPARE(count.at(1).at(0).toInt(), 0);
    QVERIFY(picker->selectedIds().isEmpty());
    QVERIFY(picker->grab().save(panel::pictureDir().filePath("picker.png"), "PNG"));
}

void TestContactSelection::setSelectedIdsTicksOnlyShownRows()
{
    QSignalSpy count(picker.get(), &ContactSelectionWidget::countChanged);
    picker->init();
    emit list()->itemClicked(list()->item(2)); // Peter
    count.clear();
    // A chat's members: Anna and IVAN authorised, Rita requested, Sam undefined.
    picker->setSelectedIds(users({3, 4, 2, 5}));
    QCOMPARE(rows(), QStringList({"Anna*", "IVAN*", "Peter", "Zoe"}));
    // Peter's row is unticked, yet he stays chosen.
    QCOMPARE(names(picker->selectedIds()), QStringList({"Peter", "Anna", "IVAN"}));
    // One signal for the whole call: Peter from before plus Anna and IVAN make 3, while Rita and
    // Sam, who have no row, add nothing.
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.first().at(0).toInt(), 3);
}

void TestContactSelection::resetEmptiesSilently()
{
    picker->init();
    picker->setSelectedIds(users({1}));
    QTest::keyClicks(search(), QStringLiteral("p"));
    // Created after the setup, so it hears reset() alone. Clearing the search text must neither
    // emit a count nor refill the list.
    QSignalSpy count(picker.get(), &ContactSelectionWidget::countChanged);
    picker->reset();
    QVERIFY(picker->selectedIds().isEmpty());
    QCOMPARE(list()->count(), 0);
    QCOMPARE(search()->text(), QString());
    QCOMPARE(count.count(), 0);
}

QTEST_MAIN(TestContactSelection)
#include "tst_contactselection.moc"
