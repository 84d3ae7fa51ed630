#include "PanelFixtures.h"

#include "contacts/AbstractContactListItemView.h"
#include "contacts/CLWv2ChatsProxyModel.h"
#include "contacts/CLWv2ContactsProxyModel.h"
#include "contacts/CLWv2GroupsProxyModel.h"
#include "contacts/ContactListWidget.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/SearchProxyModel.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdGroupView.h"
#include "contacts/ZdUserView.h"
#include "ui/widgets/ZDTextIconButton.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {
QString openedItem(const QSignalSpy &spy)
{
    QStringList items;
    for (const QList<QVariant> &args : spy) {
        const auto *item = args.at(0).value<ZDBaseChat *>();
        items << QStringLiteral("%1:%2").arg(item->metaObject()->className()).arg(item->id());
    }
    return items.join(',');
}
} // namespace

class TestContactPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newPanelShowsContacts();
    void pages_data();
    void pages();
    void pageButtons();
    void groupsOpenFolded();
    void otherPageClearsSearchText();
    void updateContactOnSearchPageStaysThere();
    void updateGroupAndChats();
    void createButtons();
    void clicks_data();
    void clicks();
    void rightClickOnHeaderFoldsThenShowsMenu();
    void selectItem_data();
    void selectItem();
    void viewKeepsOneSelectionModel();
    void newListLeavesNoViewHoldingAnItem_data();
    void newListLeavesNoViewHoldingAnItem();

private:
    QModelIndex shownRow(int kind, int id);
    std::unique_ptr<ContactListWidgetV2> widget;
};

void TestContactPanel::init()
{
    panel::loadFixtureList();
    widget = std::make_unique<ContactListWidgetV2>();
    panel::answerLikeTheFlow(widget.get());
    widget->setData(ContactList::instance());
}

void TestContactPanel::cleanup()
{
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
    widget.reset();
    fixtures::reset();
}

QModelIndex TestContactPanel::shownRow(int kind, int id)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(panel::viewOf(*widget)->model());
    return proxy->mapFromSource(panel::rowOf(proxy->sourceModel(), kind, id));
}

void TestContactPanel::newPanelShowsContacts()
{
    ContactListWidgetV2 fresh;
    QCOMPARE(fresh.viewMode(), 0);
    QVERIFY(fresh.findChild<QToolButton *>("contacts_btn")->isChecked());
    QVERIFY(!fresh.findChild<QToolButton *>("groups_btn")->isChecked());
    const auto buttons = fresh.findChildren<ZDTextIconButton *>();
    QCOMPARE(buttons.size(), 2);
    for (ZDTextIconButton *button : buttons)
        QVERIFY(button->isHidden());
    QVERIFY(!fresh.findChild<QToolButton *>("contacts_btn")->parentWidget()->isHidden());
    // The style sheet's colours are in place before the first paint.
    QCOMPARE(fresh.property("item_bg_selected_color").value<QColor>(), QColor(0x37, 0x61, 0xab));
    QCOMPARE(fresh.property("item_header_bg_hover_color").value<QColor>(),
             QColor(119, 119, 119, 33));
}

void TestContactPanel::pages_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("chatButton");
    QTest::addColumn<bool>("groupButton");
    QTest::addColumn<bool>("tabBar");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("contacts") << 0 << false << false << true << "CLWv2ContactsProxyModel";
    QTest::newRow("groups") << 1 << false << true << true << "CLWv2GroupsProxyModel";
    QTest::newRow("chats") << 2 << true << false << false << "CLWv2ChatsProxyModel";
    QTest::newRow("search") << 3 << false << false << false << "SearchProxyModel";
}

void TestContactPanel::pages()
{
    QFETCH(int, mode);
    widget->setViewMode(mode);
    QCOMPARE(widget->viewMode(), mode);
    const auto buttons = widget->findChildren<ZDTextIconButton *>();
    QTEST(!buttons.at(0)->isHidden(), "chatButton");
    QTEST(!buttons.at(1)->isHidden(), "groupButton");
    QTEST(!widget->findChild<QToolButton *>("contacts_btn")->parentWidget()->isHidden(), "tabBar");
    QTEST(QString(panel::viewOf(*widget)->model()->metaObject()->className()), "proxy");
}

void TestContactPanel::pageButtons()
{
    auto *contacts = widget->findChild<QToolButton *>("contacts_btn");
    auto *groups = widget->findChild<QToolButton *>("groups_btn");
    groups->click();
    QCOMPARE(widget->viewMode(), 1);
    QVERIFY(!contacts->isChecked());
    contacts->click();
    QCOMPARE(widget->viewMode(), 0);
    // Opening a page from outside checks its button without re-entering.
    widget->setViewMode(1);
    QVERIFY(groups->isChecked());
    widget->setViewMode(2);
    QVERIFY(groups->isChecked());
}

void TestContactPanel::groupsOpenFolded()
{
    widget->setViewMode(1);
    QListView *view = panel::viewOf(*widget);
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(shownRow(1, 4)).center());
    QCOMPARE(panel::titles(view->model()),
             QStringList({"Без группы", "Работа", "Friends", "Boris", "Dmitry"}));
    QVERIFY(shownRow(1, 4).data(CLWv2Role::Expanded).toBool());
    QCOMPARE(opened.count(), 0);
    widget->setViewMode(0);
    widget->setViewMode(1);
    QCOMPARE(panel::titles(view->model()), QStringList({"Без группы", "Работа", "Friends"}));
    QVERIFY(!shownRow(1, 4).data(CLWv2Role::Expanded).toBool());
}

void TestContactPanel::otherPageClearsSearchText()
{
    auto *line = widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    line->setText(QStringLiteral("an"));
    QCOMPARE(widget->viewMode(), 3);
    widget->setViewMode(3);
    QCOMPARE(line->text(), QStringLiteral("an"));
    widget->setViewMode(0);
    QCOMPARE(line->text(), QString());
    QCOMPARE(widget->viewMode(), 0);
}

void TestContactPanel::updateContactOnSearchPageStaysThere()
{
    auto *line = widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    line->setText(QStringLiteral("an"));
    widget->updateContact(ContactList::instance());
    QCOMPARE(widget->viewMode(), 3);
    line->clear();
    QCOMPARE(widget->viewMode(), 3);
    QVERIFY(panel::viewOf(*widget)->model()->rowCount() > 0);
}

void TestContactPanel::updateGroupAndChats()
{
    ContactList *list = ContactList::instance();
    widget->setViewMode(2);
    list->addGroup(new ZD_Group(QJsonObject{{"id", 50}, {"name", "Новая"}}));
    widget->updateGroup(list);
    QCOMPARE(widget->viewMode(), 2);
    QCOMPARE(panel::titles(panel::proxyOf<CLWv2GroupsProxyModel>(*widget)).last(),
             QStringLiteral("Новая"));
    list->addChat(new ZD_Chat(QJsonObject{{"id", 30}, {"name", "Свежий"}, {"owner", 100}}));
    widget->updateChats(list);
    QCOMPARE(widget->viewMode(), 2);
    QVERIFY(shownRow(2, 30).isValid());
}

void TestContactPanel::createButtons()
{
    QSignalSpy addChat(widget.get(), &ContactListWidgetV2::sgAddChat);
    QSignalSpy createGroup(widget.get(), &ContactListWidgetV2::sgCreateGroupEditBox);
    const auto buttons = widget->findChildren<ZDTextIconButton *>();
    widget->setViewMode(2);
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    widget->setViewMode(1);
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    QCOMPARE(addChat.count(), 1);
    QCOMPARE(createGroup.count(), 1);
    QCOMPARE(createGroup.first().at(0).value<ZD_Group *>(), nullptr);
}

void TestContactPanel::clicks_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("asked");

    QTest::newRow("contacts: contact") << 0 << 0 << 5 << ""
                                       << "ZD_User:5" << false;
    QTest::newRow("groups: header folds") << 1 << 1 << 3 << ""
                                          << "" << false;
    QTest::newRow("chats: favourites") << 2 << 0 << 100 << ""
                                       << "ZD_User:100" << false;
    QTest::newRow("chats: contact") << 2 << 0 << 6 << ""
                                    << "ZD_User:6" << false;
    QTest::newRow("chats: chat") << 2 << 2 << 20 << ""
                                 << "ZD_Chat:20" << false;
    QTest::newRow("search: chat") << 3 << 2 << 20 << "pro"
                                  << "ZD_Chat:20" << false;
    QTest::newRow("search: contact") << 3 << 0 << 6 << "bor"
                                     << "ZD_User:6" << false;
    QTest::newRow("search: header") << 3 << 3 << 0 << "bor"
                                    << "" << false;
}

void TestContactPanel::clicks()
{
    QFETCH(int, page);
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(QString, search);
    panel::BoxAnswers boxes(QMessageBox::No);
    widget->setViewMode(page);
    if (!search.isEmpty())
        widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(search);
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);
    QListView *view = panel::viewOf(*widget);
    const QModelIndex index = shownRow(kind, id);
    QVERIFY(index.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTEST(openedItem(opened), "opened");
    QTEST(!boxes.asked.isEmpty(), "asked");
}

void TestContactPanel::rightClickOnHeaderFoldsThenShowsMenu()
{
    panel::MenuRecorder menu;
    widget->setViewMode(1);
    QListView *view = panel::viewOf(*widget);
    view->setCurrentIndex(shownRow(1, 3));
    QContextMenuEvent event(QContextMenuEvent::Mouse, view->visualRect(shownRow(1, 3)).center(),
                            QPoint(10, 10));
    QApplication::sendEvent(view->viewport(), &event);
    QVERIFY(shownRow(1, 3).data(CLWv2Role::Expanded).toBool());
    QCOMPARE(menu.entries, QStringList({"Изменить", "Удалить"}));
}

void TestContactPanel::selectItem_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind"); // 0 a contact, 2 a chat, 1 a group
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("selected");
    QTest::newRow("chat on the chats page") << 2 << 2 << 20 << true;
    QTest::newRow("contact on the chats page") << 2 << 0 << 5 << true;
    QTest::newRow("contact on the contacts page") << 0 << 0 << 5 << false;
    QTest::newRow("group") << 2 << 1 << 3 << false;
}

void TestContactPanel::selectItem()
{
    QFETCH(int, page);
    QFETCH(int, kind);
    QFETCH(int, id);
    ContactList *list = ContactList::instance();
    QObject *item = kind == 0   ? static_cast<QObject *>(list->findUser(id))
                    : kind == 2 ? static_cast<QObject *>(list->findChat(id))
                                : static_cast<QObject *>(list->findGroup(id));
    widget->setViewMode(page);
    widget->selectItem(item);
    widget->selectItem(nullptr);
    const QModelIndexList selected = panel::viewOf(*widget)->selectionModel()->selectedIndexes();
    QTEST(!selected.isEmpty(), "selected");
    if (!selected.isEmpty()) {
        QCOMPARE(selected.first().data(CLWv2Role::Id).toInt(), id);
        widget->clearSelection();
        QVERIFY(panel::viewOf(*widget)->selectionModel()->selectedIndexes().isEmpty());
    }
}

void TestContactPanel::viewKeepsOneSelectionModel()
{
    QListView *view = panel::viewOf(*widget);
    for (int i = 0; i < 20; ++i)
        widget->setViewMode(i % 4);
    fixtures::flushDeletes();
    QCOMPARE(view->findChildren<QItemSelectionModel *>().size(), 1);
}

void TestContactPanel::newListLeavesNoViewHoldingAnItem_data()
{
    QTest::addColumn<bool>("otherAccount"); // else a log-out
    QTest::newRow("contact list of another account") << true;
    QTest::newRow("log-out") << false;
}

void TestContactPanel::newListLeavesNoViewHoldingAnItem()
{
    QFETCH(bool, otherAccount);
    ContactList *list = ContactList::instance();

    // Every view that shows items: the panel, the older list and the picker, a group row.
    ContactListWidget older;
    older.setContacts(list->findChat(20)->members());
    ContactListWidget all;
    all.showAllContactList();
    ContactSelectionWidget picker;
    picker.init();
    picker.setSelectedIds({list->findUser(5)});
    QSignalSpy count(&picker, &ContactSelectionWidget::countChanged);
    ZdGroupView groupRow(list->findGroup(4));
    ZdUserView userRow(list->findUser(5));
    widget->setViewMode(2);
    widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText("a");
    widget->setViewMode(2);
    widget->show();
    older.show();
    all.show();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));

    if (otherAccount) {
        ServerParameters::instance()->setMyUserId(200);
        list->loadContactList(fixtures::parse(R"({"users":[
            {"id":200,"name":"Other","auth":"authed"},{"id":5,"name":"Anna","auth":"authed"}]})"));
    } else {
        list->clearAtLogout();
    }
    fixtures::flushDeletes();

    // The views paint, click and follow new items without touching what is gone.
    QCOMPARE(panel::viewOf(*widget)->model()->rowCount(), 0);
    QCOMPARE(older.findChild<QListWidget *>()->count(), 0);
    // The list of all contacts follows the new list's contacts, and only those.
    auto *allRows = all.findChild<QListWidget *>();
    QCOMPARE(allRows->count(), otherAccount ? 2 : 0);
    for (int i = 0; i < allRows->count(); ++i) {
        auto *row =
            qobject_cast<AbstractContactListItemView *>(allRows->itemWidget(allRows->item(i)));
        QVERIFY(row && row->model());
    }
    QCOMPARE(picker.findChild<QListWidget *>()->count(), 0);
    QVERIFY(picker.selectedIds().isEmpty());
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.first().at(0).toInt(), 0);
    QVERIFY(!groupRow.model());
    QVERIFY(!userRow.model());
    groupRow.grab();
    userRow.grab();
    widget->grab();

    widget->setData(list);
    widget->setViewMode(2);
    QCOMPARE(panel::viewOf(*widget)->model()->rowCount(), otherAccount ? 2 : 0);
    if (otherAccount) {
        list->findUser(5)->setStatus(CLDeclarations::Online);
        QCOMPARE(panel::rowOf(panel::proxyOf<CLWv2ContactsProxyModel>(*widget)->sourceModel(), 0, 5)
                     .data(CLWv2Role::Status)
                     .toInt(),
                 1);
    }
    picker.init();
    all.showAllContactList();
    older.grab();
    all.grab();
    picker.grab();
}

QTEST_MAIN(TestContactPanel)
#include "tst_contactpanel.moc"
