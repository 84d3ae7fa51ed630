/*
 * Tests the contact list panel from outside: clicks, presses and updates go in, and the rows,
 * signals, menus and message boxes that result are checked. init() loads the fixture list, builds
 * a panel over it and connects the answers the application's flow would give; cleanup() takes
 * these down again. A test usually picks a page with setViewMode(), finds a row by kind and id
 * through shownRow(), acts on the view's viewport and compares row titles or recorded signals. The
 * pages share one list view whose model changes with the page, so indexes and positions have to be
 * fetched again after a change of page or of the list.
 */
#include "PanelFixtures.h"

#include "contacts/AbstractContactListItemView.h"
#include "contacts/CLWv2ChatsProxyModel.h"
#include "contacts/CLWv2ContactsProxyModel.h"
#include "contacts/CLWv2GroupsProxyModel.h"
#include "contacts/CLWv2ItemDelegate.h"
#include "contacts/ContactListWidget.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/SearchProxyModel.h"
#include "contacts/ZDBaseChat.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdGroupView.h"
#include "contacts/ZdUserView.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ZDTextIconButton.h"

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

// A change of the contact list, applied as the flow applies what the server reports.
using PanelChange = std::function<void(ContactListWidgetV2 *, ContactList *)>;
// The declaration lets a std::function be a column of a test table: addColumn() and QFETCH pass
// values through QVariant, which needs the type known to the meta-type system.
Q_DECLARE_METATYPE(PanelChange)
// What ends a press on the list, instead of its release.
using PressEnd = std::function<void(ContactListWidgetV2 *, QWidget *viewport, QPoint at)>;
Q_DECLARE_METATYPE(PressEnd)

namespace {
// Turns recorded sgOpenChat signals into "class:id" texts joined by commas, such as "ZD_User:5",
// and an empty text when nothing was opened. An item opened twice gives "ZD_User:5,ZD_User:5", so
// one comparison checks the number of signals too. The items are read here, not when the signal
// came, so they must still exist.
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

// The helpers below the slots all read the page that is shown at the moment of the call. The panel
// is held by a unique_ptr, so a test that gives it a parent has to take it back before that parent
// is destroyed.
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
    void favouritesOpensWhateverTheServerSaysOfItsAuth_data();
    void favouritesOpensWhateverTheServerSaysOfItsAuth();
    void rightClickOnlyShowsTheMenu_data();
    void rightClickOnlyShowsTheMenu();
    void pressAndReleaseAreOneClickOnTheRowPressed_data();
    void pressAndReleaseAreOneClickOnTheRowPressed();
    void aPressWhoseReleaseNeverComesHoldsNothing_data();
    void aPressWhoseReleaseNeverComesHoldsNothing();
    void updatesKeepUnfoldedGroupsAndSelection_data();
    void updatesKeepUnfoldedGroupsAndSelection();
    void chatsUpdateKeepsSelection();
    void selectItem_data();
    void selectItem();
    void viewKeepsOneSelectionModel();
    void newListLeavesNoViewHoldingAnItem_data();
    void newListLeavesNoViewHoldingAnItem();
    void hiddenPanelMovedUnderStyleSheetsIsLaidOutOnce();
    void aRowIsMeasuredAgainWhenItsTitleOrLookChanges_data();
    void aRowIsMeasuredAgainWhenItsTitleOrLookChanges();
    void aFramesChangesAreSortedOnce_data();
    void aFramesChangesAreSortedOnce();

private:
    QModelIndex shownRow(int kind, int id);
    QString rowAt(const QPoint &at);
    void rightClick(const QModelIndex &index);
    QList<int> unfoldedGroups();
    QStringList selectedRows();
    std::unique_ptr<ContactListWidgetV2> widget;
};

// The list is loaded before the panel gets it, and the answers of the flow are connected before
// the first data arrive.
void TestContactPanel::init()
{
    panel::loadFixtureList();
    widget = std::make_unique<ContactListWidgetV2>();
    panel::answerLikeTheFlow(widget.get());
    widget->setData(ContactList::instance());
}

// The hooks go first, and the panel is destroyed before the fixtures are reset, so it does not
// outlive the list it shows.
void TestContactPanel::cleanup()
{
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
    widget.reset();
    fixtures::reset();
}

// Finds a row in the source model and maps it to the page's proxy. The result is invalid when
// there is no such row or when the page filters it out, for example a member of a folded group;
// callers use this to ask whether a row is shown. Kind is 0 for a contact, 1 for a group header, 2
// for a chat and 3 for a header on the search page.
QModelIndex TestContactPanel::shownRow(int kind, int id)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(panel::viewOf(*widget)->model());
    return proxy->mapFromSource(panel::rowOf(proxy->sourceModel(), kind, id));
}

// Uses a panel of its own that was given no list, so what is checked is the state the constructor
// leaves: the contacts page, its button checked, both create buttons hidden and the tab bar there.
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

// The modes are 0 contacts, 1 groups, 2 chats and 3 search. A create button belongs to one page
// each, and the tab bar is there only on the two pages it switches between.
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
    // The two create buttons are told apart by their order among the panel's children: first the
    // one for chats, then the one for groups. createButtons() relies on the same order, so a
    // change in how the panel builds them shows up in both tests.
    const auto buttons = widget->findChildren<ZDTextIconButton *>();
    QTEST(!buttons.at(0)->isHidden(), "chatButton");
    QTEST(!buttons.at(1)->isHidden(), "groupButton");
    QTEST(!widget->findChild<QToolButton *>("contacts_btn")->parentWidget()->isHidden(), "tabBar");
    QTEST(QString(panel::viewOf(*widget)->model()->metaObject()->className()), "proxy");
}

// The page follows the button and the button follows the page.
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
    // The chats page has no button in the tab bar, so the groups button stays checked from the
    // page before.
    widget->setViewMode(2);
    QVERIFY(groups->isChecked());
}

// A click on a header unfolds its group and opens no conversation. Here Friends, id 4, gets its
// members Boris and Dmitry below it.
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
    // Leaving the page and coming back folds the groups again; contrast
    // updatesKeepUnfoldedGroupsAndSelection(), where an update in place keeps them open.
    widget->setViewMode(0);
    widget->setViewMode(1);
    QCOMPARE(panel::titles(view->model()), QStringList({"Без группы", "Работа", "Friends"}));
    QVERIFY(!shownRow(1, 4).data(CLWv2Role::Expanded).toBool());
}

// Typing opens the search page by itself. Opening that page again keeps the text, while any move
// to page 0 empties the line, and emptying it must not lead back to the search page.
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

// Neither an update of the contacts nor an emptied search line leaves the search page, and with
// the line empty the page still shows rows.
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

// An update for one page must not open it. The new group is looked for in the proxy of the groups
// page while the chats page is the one shown, so a hidden page has to be kept up to date as well.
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

// Each button is clicked on the page where it is visible.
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
    // A null group in the signal says that there is nothing to rename: a new group is wanted.
    QCOMPARE(createGroup.first().at(0).value<ZD_Group *>(), nullptr);
}

// The opened column holds what openedItem() should return, so an empty text means that the click
// opens nothing, as on both kinds of header. No row expects a message box.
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

// The answers for message boxes are in place before the click, so an unexpected box is recorded as
// a failure instead of blocking the run.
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
    // A row that is not shown has no rectangle, and the click would land somewhere else; it is
    // better to stop here.
    QVERIFY(index.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTEST(openedItem(opened), "opened");
    QTEST(!boxes.asked.isEmpty(), "asked");
}

// The own account's entry comes from the server without an authorisation of its own.
void TestContactPanel::favouritesOpensWhateverTheServerSaysOfItsAuth_data()
{
    QTest::addColumn<int>("auth");
    QTest::newRow("none, as the server sends it") << int(CLDeclarations::Undefined);
    QTest::newRow("authed") << int(CLDeclarations::Authed);
}

// The own account has id 100 and appears on the chats page as "Favorites". Boxes are answered with
// Yes here, so had the panel asked about authorisation and acted on the answer, the added signal
// would show it as well.
void TestContactPanel::favouritesOpensWhateverTheServerSaysOfItsAuth()
{
    QFETCH(int, auth);
    ContactList *list = ContactList::instance();
    list->findUser(100)->setAuthType(CLDeclarations::AuthType(auth));
    widget->setViewMode(2);
    widget->updateChats(list);
    panel::BoxAnswers boxes(QMessageBox::Yes);
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);
    QSignalSpy added(widget.get(), &ContactListWidgetV2::sgAddContact);
    QListView *view = panel::viewOf(*widget);
    // Fetched after updateChats(), which may have rebuilt the rows.
    const QModelIndex favourites = shownRow(0, 100);
    QCOMPARE(favourites.data().toString(), QStringLiteral("Favorites"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(favourites).center());
    QCOMPARE(openedItem(opened), QStringLiteral("ZD_User:100"));
    QCOMPARE(boxes.asked, QStringList());
    QCOMPARE(added.count(), 0);
}

void TestContactPanel::rightClick(const QModelIndex &index)
{
    // What a right click does: the press makes the row current and selects it, then the
    // context-menu request follows.
    QListView *view = panel::viewOf(*widget);
    const QPoint at = view->visualRect(index).center();
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    // The request is sent as an event of its own to the viewport, at the same point in local and
    // in global coordinates. The test then expects exactly one menu for the whole sequence.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
}

// Entries are written as the recorder gives them, a submenu as "title>[entries]". The submenu for
// moving leaves out the group the contact is in: Anna is offered Friends but not Работа, Boris the
// other way round.
void TestContactPanel::rightClickOnlyShowsTheMenu_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("contacts: contact")
        << 0 << 0 << 5 << ""
        << QStringList({"Удалить", "Переместить в группу>[Без группы,Friends]"});
    QTest::newRow("groups: header") << 1 << 1 << 3 << "" << QStringList({"Изменить", "Удалить"});
    QTest::newRow("chats: chat") << 2 << 2 << 24 << ""
                                 << QStringList({"Редактировать чат", "Удалить чат",
                                                 "Очистить переписку", "Пометить как прочитанное",
                                                 "Информация о чате"});
    QTest::newRow("chats: favourites")
        << 2 << 0 << 100 << "" << QStringList({"Очистить переписку", "Пометить как прочитанное"});
    QTest::newRow("search: contact")
        << 3 << 0 << 6 << "bor"
        << QStringList({"Удалить", "Переместить в группу>[Без группы,Работа]", "Очистить переписку",
                        "Пометить как прочитанное", "Запросить авторизацию"});
}

// Opening a chat, folding a group or asking for authorisation belongs to the left button; the
// right one may only bring up the menu.
void TestContactPanel::rightClickOnlyShowsTheMenu()
{
    QFETCH(int, page);
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(QString, search);
    widget->setViewMode(page);
    if (!search.isEmpty())
        widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(search);
    panel::MenuRecorder menu;
    panel::BoxAnswers boxes(QMessageBox::Yes);
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);
    QSignalSpy added(widget.get(), &ContactListWidgetV2::sgAddContact);
    const QModelIndex index = shownRow(kind, id);
    QVERIFY(index.isValid());
    // Remembered before the click so that a header folded or unfolded by the right button is
    // noticed. The row is looked up anew afterwards instead of reusing the old index.
    const bool wasExpanded = index.data(CLWv2Role::Expanded).toBool();
    rightClick(index);

    QCOMPARE(menu.shown, 1);
    QTEST(menu.entries, "entries");
    QCOMPARE(opened.count(), 0);
    QCOMPARE(added.count(), 0);
    QCOMPARE(boxes.asked, QStringList());
    QCOMPARE(shownRow(kind, id).data(CLWv2Role::Expanded).toBool(), wasExpanded);
}

// "kind:id" of the row shown at a point of the list's viewport; empty over no row.
QString TestContactPanel::rowAt(const QPoint &at)
{
    // The point is in viewport coordinates, the same ones the mouse events use.
    const QModelIndex index = panel::viewOf(*widget)->indexAt(at);
    if (!index.isValid())
        return QString();
    return QStringLiteral("%1:%2")
        .arg(index.data(CLWv2Role::Kind).toInt())
        .arg(index.data(CLWv2Role::Id).toInt());
}

// The server's changes go on while the user holds the button on a row; what is opened on the
// release is the row pressed, and what moves, moves on the release.
void TestContactPanel::pressAndReleaseAreOneClickOnTheRowPressed_data()
{
    // Each row of the table presses one row, lets a change arrive, releases at a place and says
    // what was opened and how the page is ordered in the end. Kinds and ids are written as rowAt()
    // gives them.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pressed");    // "kind:id"
    QTest::addColumn<PanelChange>("change"); // what arrives between press and release
    QTest::addColumn<QString>("releasedOn"); // the row whose place (at the press) is released on
    QTest::addColumn<bool>("stays");         // the row pressed stays under the pointer
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("order"); // the page after the release
    QTest::addColumn<QString>("search");

    // As the conversation window takes a message for a conversation not in front.
    const auto message = [](bool chat, int id) {
        // Carries the ids and not the items, which are looked up in the list when the change is
        // applied. The newer time is what moves the conversation up, and the counter grows by one
        // as it would for a real message.
        return PanelChange([chat, id](ContactListWidgetV2 *, ContactList *list) {
            ZDBaseChat *conversation = chat ? static_cast<ZDBaseChat *>(list->findChat(id))
                                            : static_cast<ZDBaseChat *>(list->findUser(id));
            conversation->setLastMessageTime(QDateTime::currentDateTime());
            conversation->setUnreadCount(conversation->unreadCount() + 1);
        });
    };
    // The order before any change. Favorites stays on top whatever arrives, so a conversation with
    // a fresh message becomes second: a message for Family turns this list into the next one.
    const QStringList chats{"Favorites", "Project", "Boris", "Anna", "Вера", "Family", "Empty"};
    const QStringList familyFirst{"Favorites", "Family", "Project", "Boris",
                                  "Anna",      "Вера",   "Empty"};

    QTest::newRow("chats: a group message moves the rows above the contact pressed")
        << 2 << "0:6" << message(true, 23) << "0:6" << true << "ZD_User:6" << familyFirst
        << QString();
    // The pressed row itself is the one that would jump from the fourth place to the second. It
    // has to stay until the release, which opens it, and only then moves.
    QTest::newRow("chats: a message for the contact pressed would move it up")
        << 2 << "0:5" << message(false, 5) << "0:5" << true << "ZD_User:5"
        << QStringList{"Favorites", "Anna", "Project", "Boris", "Вера", "Family", "Empty"}
        << QString();
    QTest::newRow("chats: a group message for the chat pressed would move it up")
        << 2 << "2:23" << message(true, 23) << "2:23" << true << "ZD_Chat:23" << familyFirst
        << QString();
    // The new chat is newer than the others, so it lands right behind Favorites. mid(1) supplies
    // the rest of the old order without its first entry.
    QTest::newRow("chats: a new chat rebuilds the page")
        << 2 << "2:20" << PanelChange([](ContactListWidgetV2 *panel, ContactList *list) {
               auto *chat = new ZD_Chat(QJsonObject{{"id", 30}, {"name", "Свежий"}, {"owner", 5}});
               chat->setLastMessageTime(QDateTime::currentDateTime());
               list->addChat(chat);
               panel->updateChats(list);
           })
        << "2:20" << true << "ZD_Chat:20" << QStringList{"Favorites", "Свежий"} + chats.mid(1)
        << QString();
    // The empty function stands for a quiet list: the test skips it, and this row is the plain
    // click to compare the others with.
    QTest::newRow("chats: nothing arrives")
        << 2 << "0:7" << PanelChange() << "0:7" << true << "ZD_User:7" << chats << QString();
    // Pressed on Boris and released where Project was: no click on either, yet the held move of
    // Family is still carried out.
    QTest::newRow("chats: released on another row")
        << 2 << "0:6" << message(true, 23) << "2:20" << true << QString() << familyFirst
        << QString();
    // The new name puts contact 6 at the end, below the pressed Вера. On the release the rows take
    // that order, and the pressed contact is the one opened.
    QTest::newRow("contacts: a renamed contact sorts above the contact pressed")
        << 0 << "0:7" << PanelChange([](ContactListWidgetV2 *, ContactList *list) {
               list->findUser(6)->setName(QStringLiteral("Ян"));
           })
        << "0:7" << true << "ZD_User:7" << QStringList{"Anna", "Вера", "Ян"} << QString();
    // The click on the Friends header opens no conversation but still unfolds the group, which is
    // why its two members stand between it and the new group in the final order.
    QTest::newRow("groups: a new group rebuilds the page")
        << 1 << "1:4" << PanelChange([](ContactListWidgetV2 *panel, ContactList *list) {
               list->addGroup(new ZD_Group(QJsonObject{{"id", 50}, {"name", "Новая"}}));
               panel->updateGroup(list);
           })
        << "1:4" << true << QString()
        << QStringList{"Без группы", "Работа", "Friends", "Boris", "Dmitry", "Новая"} << QString();
    // A row that goes is not held back: the row pressed moves up, and is still the one clicked.
    QTest::newRow("search: a row above the contact pressed goes")
        << 3 << "0:7" << PanelChange([](ContactListWidgetV2 *panel, ContactList *list) {
               // Contact 5 leaves the results at once, so the row under the pointer changes while
               // the button is down; that is why this row expects no staying in place.
               panel->removeSearchItem(list->findUser(5));
           })
        << "0:7" << false << "ZD_User:7"
        << QStringList{"Чаты", "Family", "Найдено локально", "Вера"} << QStringLiteral("a");
}

// The press, the change and the release are separate steps here, since a ready-made mouse click
// would leave no moment for the change.
void TestContactPanel::pressAndReleaseAreOneClickOnTheRowPressed()
{
    QFETCH(int, page);
    QFETCH(QString, search);
    QFETCH(QString, pressed);
    QFETCH(PanelChange, change);
    QFETCH(QString, releasedOn);
    QFETCH(bool, stays);
    ContactList *list = ContactList::instance();
    // The panel gets a fixed size and is shown, so that the rows have real places and the pressed
    // one lies inside the viewport.
    widget->resize(320, 720);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    widget->setViewMode(page);
    if (!search.isEmpty())
        widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(search);
    QListView *view = panel::viewOf(*widget);
    // Turns a text such as "2:20" into kind 2 and id 20 and gives the centre of that row, or (-1,
    // -1) when the page does not show it.
    const auto placeOf = [this, view](const QString &row) {
        const QStringList kindAndId = row.split(':');
        const QModelIndex index = shownRow(kindAndId.at(0).toInt(), kindAndId.at(1).toInt());
        return index.isValid() ? view->visualRect(index).center() : QPoint(-1, -1);
    };
    const QPoint at = placeOf(pressed);
    // Both places are taken before the press: afterwards the change may have moved the rows, and
    // the pointer of a user would not follow them.
    const QPoint releaseAt = placeOf(releasedOn);
    QVERIFY(view->viewport()->rect().contains(at));
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    if (change)
        change(widget.get(), list);
    // Checked between press and release, because this is the only moment at which a row that is
    // not held would show itself.
    if (stays)
        QCOMPARE(rowAt(at), pressed);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, releaseAt);

    QTEST(openedItem(opened), "opened");
    // The order is read after the release, so it holds both the moves that were kept back and
    // whatever the click itself did.
    QTEST(panel::titles(view->model()), "order");
}

// The release goes elsewhere (the section is left, a window takes the mouse): the rows do not
// stay held, and no late release clicks.
void TestContactPanel::aPressWhoseReleaseNeverComesHoldsNothing_data()
{
    using End = PressEnd;
    QTest::addColumn<End>("end");
    // Only the page is changed here; the test goes back to the chats page afterwards and must find
    // its rows free to move.
    QTest::newRow("another page") << End(
        [](ContactListWidgetV2 *panel, QWidget *, QPoint) { panel->setViewMode(0); });
    QTest::newRow("the list hidden")
        << End([](ContactListWidgetV2 *panel, QWidget *, QPoint) { panel->hide(); });
    QTest::newRow("the pointer moves with the button up")
        << End([](ContactListWidgetV2 *, QWidget *viewport, QPoint at) {
               // A move with no button down tells the list that the release took place elsewhere.
               QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                                Qt::NoButton, Qt::NoModifier);
               QApplication::sendEvent(viewport, &move);
           });
}

// First ends a press in one of the ways of the table, then lets a message arrive and looks whether
// the rows follow at once, and at last sends the release that comes too late.
void TestContactPanel::aPressWhoseReleaseNeverComesHoldsNothing()
{
    QFETCH(PressEnd, end);
    widget->resize(320, 720);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    widget->setViewMode(2);
    QListView *view = panel::viewOf(*widget);
    const QPoint at = view->visualRect(shownRow(0, 6)).center();
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    end(widget.get(), view->viewport(), at);

    // Brings back the chats page after the case that left it; in the other two cases the page is
    // this one already.
    widget->setViewMode(2);
    ZD_Chat *family = ContactList::instance()->findChat(23);
    family->setLastMessageTime(QDateTime::currentDateTime());
    family->setUnreadCount(1);
    // No release has come yet, but Family is already second, so the press no longer holds the
    // order.
    QCOMPARE(panel::titles(view->model()),
             QStringList({"Favorites", "Family", "Project", "Boris", "Anna", "Вера", "Empty"}));
    // The pointer is back where the press was, the very place where a press still remembered would
    // now count as a click.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(openedItem(opened), QString());
}

// Ids of the unfolded groups in the order shown. Rows of other kinds are skipped, so a page
// without group headers gives an empty list.
QList<int> TestContactPanel::unfoldedGroups()
{
    QList<int> ids;
    const QAbstractItemModel *model = panel::viewOf(*widget)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(CLWv2Role::Kind).toInt() == CLWv2RowKind::GroupHeader &&
            index.data(CLWv2Role::Expanded).toBool())
            ids << index.data(CLWv2Role::Id).toInt();
    }
    return ids;
}

// "kind:id" of the selected rows.
QStringList TestContactPanel::selectedRows()
{
    // Rows outside the selection model of the current page are not seen, and nothing selected
    // gives an empty list.
    QStringList rows;
    QListView *view = panel::viewOf(*widget);
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
        rows << QStringLiteral("%1:%2")
                    .arg(index.data(CLWv2Role::Kind).toInt())
                    .arg(index.data(CLWv2Role::Id).toInt());
    return rows;
}

// Each row unfolds some groups, selects a contact, applies a change and names the groups and the
// selection expected afterwards.
void TestContactPanel::updatesKeepUnfoldedGroupsAndSelection_data()
{
    using Change = PanelChange;
    QTest::addColumn<QList<int>>("unfold");
    QTest::addColumn<int>("select"); // a contact
    QTest::addColumn<Change>("change");
    QTest::addColumn<QList<int>>("unfolded");
    QTest::addColumn<QStringList>("selected");

    // As the flow applies a move that the server confirmed.
    const auto move = [](int userId, int groupId) {
        return Change([userId, groupId](ContactListWidgetV2 *panel, ContactList *list) {
            ZD_User *user = list->findUser(userId);
            // The contact leaves its old group first: once fromJson() has set the new group id,
            // groupId() would name the group it is moving to.
            list->findGroup(user->groupId())->removeMember(user);
            user->fromJson(QJsonObject{{"group_id", groupId}});
            list->findGroup(groupId)->addMember(user);
            panel->updateGroup(list);
        });
    };
    QTest::newRow("another contact moves")
        << QList<int>{3, 4} << 6 << move(5, 4) << QList<int>{3, 4} << QStringList{"0:6"};
    // Group 4 starts folded and ends unfolded: the selected contact moves into it, and its row has
    // to remain visible to remain selected. In the row before, group 4 is open already and the
    // contact that moves is not the selected one.
    QTest::newRow("the selected contact moves into a folded group")
        << QList<int>{3} << 5 << move(5, 4) << QList<int>{3, 4} << QStringList{"0:5"};
    // A new group arrives folded and leaves the open ones as they are.
    QTest::newRow("a group is created")
        << QList<int>{4} << 6 << Change([](ContactListWidgetV2 *panel, ContactList *list) {
               list->addGroup(new ZD_Group(QJsonObject{{"id", 50}, {"name", "Новая"}}));
               panel->updateGroup(list);
           })
        << QList<int>{4} << QStringList{"0:6"};
    QTest::newRow("a group is deleted")
        << QList<int>{3, 4} << 6 << Change([](ContactListWidgetV2 *panel, ContactList *list) {
               list->removeGroup(list->findGroup(3));
               // The deleted group is really gone before the panel hears of the change, so an
               // update that went back to the old item would be caught.
               fixtures::flushDeletes();
               panel->updateGroup(list);
           })
        << QList<int>{4} << QStringList{"0:6"};
    QTest::newRow("a contact is deleted")
        << QList<int>{3, 4} << 6 << Change([](ContactListWidgetV2 *panel, ContactList *list) {
               list->deleteUser(list->findUser(5));
               panel->updateContact(list);
           })
        << QList<int>{3, 4} << QStringList{"0:6"};
    // When the selected contact goes, no neighbour takes over the selection.
    QTest::newRow("the selected contact is deleted")
        << QList<int>{3, 4} << 6 << Change([](ContactListWidgetV2 *panel, ContactList *list) {
               list->deleteUser(list->findUser(6));
               panel->updateContact(list);
           })
        << QList<int>{3, 4} << QStringList{};
}

// The update may rebuild the page, so the state is compared by ids and not by indexes from before.
void TestContactPanel::updatesKeepUnfoldedGroupsAndSelection()
{
    QFETCH(QList<int>, unfold);
    QFETCH(int, select);
    QFETCH(PanelChange, change);
    widget->setViewMode(1);
    QListView *view = panel::viewOf(*widget);
    // The place of each header is looked up just before its click, because unfolding one group
    // pushes the headers below it down.
    for (int group : unfold)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(shownRow(1, group)).center());
    QSignalSpy opened(widget.get(), &ContactListWidgetV2::sgOpenChat);
    // Selected through the selection model and not with a click, so that a conversation opened
    // later in the test can only come from the update.
    view->selectionModel()->setCurrentIndex(shownRow(0, select),
                                            QItemSelectionModel::ClearAndSelect);
    QCOMPARE(selectedRows(), QStringList{QStringLiteral("0:%1").arg(select)});

    change(widget.get(), ContactList::instance());

    QCOMPARE(widget->viewMode(), 1);
    QTEST(unfoldedGroups(), "unfolded");
    QTEST(selectedRows(), "selected");
    // The members of every unfolded group are shown, and only those.
    ContactList *list = ContactList::instance();
    // Goes through the list itself and asks for each member whether its row is there exactly when
    // its group is unfolded. The own account, id 100, is left out of the comparison.
    for (ZD_Group *group : list->groups()) {
        for (ZD_User *member : group->members()) {
            if (member->id() != 100)
                QCOMPARE(shownRow(0, member->id()).isValid(),
                         unfoldedGroups().contains(group->id()));
        }
    }
    QCOMPARE(opened.count(), 0);
    // Opening the page afresh still shows every group folded.
    widget->setViewMode(0);
    // Unlike an update, a change of page and back discards what was unfolded.
    widget->setViewMode(1);
    QCOMPARE(unfoldedGroups(), QList<int>());
}

// Two different updates follow each other, a new chat and a renamed contact, and the selected chat
// has to come through both.
void TestContactPanel::chatsUpdateKeepsSelection()
{
    ContactList *list = ContactList::instance();
    widget->setViewMode(2);
    widget->selectItem(list->findChat(20));
    list->addChat(new ZD_Chat(QJsonObject{{"id", 30}, {"name", "Свежий"}, {"owner", 100}}));
    widget->updateChats(list);
    list->findUser(5)->setName(QStringLiteral("Анна"));
    widget->updateContact(list);
    QCOMPARE(selectedRows(), QStringList{"2:20"});
    // The current row is checked besides the selected one, since a view keeps the two apart and a
    // rebuild could bring back only one of them.
    QCOMPARE(panel::viewOf(*widget)->currentIndex().data(CLWv2Role::Id).toInt(), 20);
}

// An item is selected on the chats page and only if it is a chat or a contact; the same contact on
// the contacts page, or a group, leaves the selection empty.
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
    // The three finders return different types, and the conditional operator needs a common one,
    // hence the casts to QObject.
    QObject *item = kind == 0   ? static_cast<QObject *>(list->findUser(id))
                    : kind == 2 ? static_cast<QObject *>(list->findChat(id))
                                : static_cast<QObject *>(list->findGroup(id));
    widget->setViewMode(page);
    widget->selectItem(item);
    // A null item must leave things as they are: the rows that expect a selection still expect it
    // after this call.
    widget->selectItem(nullptr);
    const QModelIndexList selected = panel::viewOf(*widget)->selectionModel()->selectedIndexes();
    QTEST(!selected.isEmpty(), "selected");
    if (!selected.isEmpty()) {
        QCOMPARE(selected.first().data(CLWv2Role::Id).toInt(), id);
        widget->clearSelection();
        QVERIFY(panel::viewOf(*widget)->selectionModel()->selectedIndexes().isEmpty());
    }
}

// A view creates a new selection model with each setModel() and leaves the old one to its caller.
// With one model per page these would pile up as children of the view if the panel did not dispose
// of them.
void TestContactPanel::viewKeepsOneSelectionModel()
{
    QListView *view = panel::viewOf(*widget);
    // Twenty changes take the panel through each of its four pages five times.
    for (int i = 0; i < 20; ++i)
        widget->setViewMode(i % 4);
    // Selection models waiting to be deleted later are deleted now, so the count below takes in
    // only what would really stay.
    fixtures::flushDeletes();
    QCOMPARE(view->findChildren<QItemSelectionModel *>().size(), 1);
}

void TestContactPanel::newListLeavesNoViewHoldingAnItem_data()
{
    QTest::addColumn<bool>("otherAccount"); // else a log-out
    QTest::newRow("contact list of another account") << true;
    QTest::newRow("log-out") << false;
}

// The items of the old list are destroyed while several views show them. Each view has to let go
// in time, survive painting without an item, and work again with the new list.
void TestContactPanel::newListLeavesNoViewHoldingAnItem()
{
    QFETCH(bool, otherAccount);
    ContactList *list = ContactList::instance();

    // Every view that shows items: the panel, the older list and the picker, a group row.
    ContactListWidget older;
    // This list shows the members of one chat, the next one all contacts. They part ways later:
    // the first is empty after the change, the second follows the new contacts.
    older.setContacts(list->findChat(20)->members());
    ContactListWidget all;
    all.showAllContactList();
    ContactSelectionWidget picker;
    picker.init();
    picker.setSelectedIds({list->findUser(5)});
    // The spy starts after the selection is made, so the one signal expected below is the picker
    // reporting that its count fell to 0.
    QSignalSpy count(&picker, &ContactSelectionWidget::countChanged);
    ZdGroupView groupRow(list->findGroup(4));
    ZdUserView userRow(list->findUser(5));
    // The search page is opened on the way and left again, so that it too has been used before the
    // items go.
    widget->setViewMode(2);
    widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText("a");
    widget->setViewMode(2);
    widget->show();
    older.show();
    all.show();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));

    if (otherAccount) {
        // The new own id is set before the list is loaded, so that user 200 is already known as
        // the own account when the entries are read.
        ServerParameters::instance()->setMyUserId(200);
        list->loadContactList(fixtures::parse(R"({"users":[
            {"id":200,"name":"Other","auth":"authed"},{"id":5,"name":"Anna","auth":"authed"}]})"));
    } else {
        list->clearAtLogout();
    }
    // Until here old items may only be marked for deletion; from here on a pointer kept by a view
    // would lead to freed memory.
    fixtures::flushDeletes();

    // The views paint, click and follow new items without touching what is gone.
    QCOMPARE(panel::viewOf(*widget)->model()->rowCount(), 0);
    QCOMPARE(older.findChild<QListWidget *>()->count(), 0);
    // The list of all contacts follows the new list's contacts, and only those.
    auto *allRows = all.findChild<QListWidget *>();
    // The two users of the new list, or none after a log-out.
    QCOMPARE(allRows->count(), otherAccount ? 2 : 0);
    for (int i = 0; i < allRows->count(); ++i) {
        auto *row =
            qobject_cast<AbstractContactListItemView *>(allRows->itemWidget(allRows->item(i)));
        // Each row must have its own widget and that widget an item, so a row left over from the
        // old list fails here.
        QVERIFY(row && row->model());
    }
    QCOMPARE(picker.findChild<QListWidget *>()->count(), 0);
    QVERIFY(picker.selectedIds().isEmpty());
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.first().at(0).toInt(), 0);
    QVERIFY(!groupRow.model());
    QVERIFY(!userRow.model());
    // Rendering a row without an item must work, as a paint event can still come to a view that
    // has lost its item.
    groupRow.grab();
    userRow.grab();
    widget->grab();

    widget->setData(list);
    widget->setViewMode(2);
    // The panel was empty above and shows the new list only once it is given to it: the own
    // account's entry and Anna.
    QCOMPARE(panel::viewOf(*widget)->model()->rowCount(), otherAccount ? 2 : 0);
    if (otherAccount) {
        // The panel has to be connected to the new items as well, so a change of status must reach
        // the model behind the contacts page.
        list->findUser(5)->setStatus(CLDeclarations::Online);
        QCOMPARE(panel::rowOf(panel::proxyOf<CLWv2ContactsProxyModel>(*widget)->sourceModel(), 0, 5)
                     .data(CLWv2Role::Status)
                     .toInt(),
                 1);
    }
    // The remaining views are filled and painted again, which would bring to light anything still
    // tied to the old items.
    picker.init();
    all.showAllContactList();
    older.grab();
    all.grab();
    picker.grab();
}

// The application page is built hidden and moved under two style sheets before it is shown:
// each move restyles the list, which must not lay out every row again (a size hint each).
void TestContactPanel::hiddenPanelMovedUnderStyleSheetsIsLaidOutOnce()
{
    // Counts the size hints, which is how the test sees a layout. The counter is mutable because
    // sizeHint() is const.
    struct CountingDelegate : QStyledItemDelegate {
        mutable int sizeHints = 0;
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
        {
            ++sizeHints;
            return QStyledItemDelegate::sizeHint(option, index);
        }
    };
    QListView *view = panel::viewOf(*widget);
    auto *delegate = new CountingDelegate;
    // The view does not take ownership of a delegate, so the parent is what frees it.
    delegate->setParent(view);
    view->setItemDelegate(delegate);
    const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
    // With a single row the limits below would leave no room for the extra question about the
    // first row, so at least two are needed.
    QVERIFY(last.row() > 0);
    view->doItemsLayout();
    const int rows = last.row() + 1;
    // A layout asks each row once, and the first again for the scroll steps.
    const auto laidOutOnce = [&] {
        // With 5 rows 5 to 9 questions pass as one layout; 10 would mean that each row was asked
        // twice.
        return delegate->sizeHints >= rows && delegate->sizeHints < 2 * rows;
    };
    QVERIFY(laidOutOnce());
    const QRect lastRect = view->visualRect(last);
    QVERIFY(lastRect.isValid());
    // Only the top and the height are compared, as the width depends on the window the panel is
    // put in.
    const auto laidOutAsBefore = [&] {
        const QRect rect = view->visualRect(last);
        return rect.top() == lastRect.top() && rect.height() == lastRect.height();
    };

    // Declared before the scope guard, so the guard runs first and takes the panel out again.
    // Otherwise the window would delete the panel as its child and the unique_ptr would delete it
    // a second time.
    QWidget window;
    window.setStyleSheet(QStringLiteral("QLabel { color: #654321; }"));
    new QVBoxLayout(&window);
    auto *page = new QWidget;
    page->setStyleSheet(QStringLiteral("QWidget { color: #123456; }"));
    new QVBoxLayout(page);
    page->layout()->addWidget(widget.get());
    // The panel belongs to the test's fixture, whatever happens below.
    const auto giveBack = qScopeGuard([this] { widget->setParent(nullptr); });
    // Counting starts anew after the panel was put in the page, so the zero below is about the
    // move of the page into the window.
    delegate->sizeHints = 0;
    window.layout()->addWidget(page);
    QCOMPARE(delegate->sizeHints, 0);

    // Asked where a row is, the view lays its rows out, once.
    QVERIFY(laidOutAsBefore());
    // The question just asked caused this layout; showing the window afterwards must not shift the
    // last row.
    QVERIFY(laidOutOnce());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(laidOutAsBefore());
}

// The numbers are the cases of the switch in the test. The last one needs a sheet already in
// place, which the test sets before its first measurement.
void TestContactPanel::aRowIsMeasuredAgainWhenItsTitleOrLookChanges_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("renamed") << 0;
    QTest::newRow("a larger font") << 1;
    QTest::newRow("a style sheet") << 2;
    QTest::newRow("another style sheet, same font") << 3;
}

// A row's measured size may be kept only while title and look stay the same. The test compares
// what the panel's delegate reports before and after a change with what a new delegate would say.
void TestContactPanel::aRowIsMeasuredAgainWhenItsTitleOrLookChanges()
{
    QFETCH(int, change);
    QListView *view = panel::viewOf(*widget);
    const auto measured = [&] {
        return view->sizeHintForIndex(shownRow(CLWv2RowKind::Contact, 5));
    };
    // What a delegate that measured nothing yet reports.
    const auto measuredAfresh = [&] {
        // The panel's own delegate is put back before the new one goes out of scope, so the view
        // is not left with a destroyed delegate.
        QAbstractItemDelegate *kept = view->itemDelegate();
        CLWv2ItemDelegate fresh(widget.get());
        view->setItemDelegate(&fresh);
        const QSize size = measured();
        view->setItemDelegate(kept);
        return size;
    };
    // The list keeps the style its first sheet made: only the style's change event tells of
    // the second.
    if (change == 3)
        view->setStyleSheet(QStringLiteral("QListView::item { padding: 1px; }"));
    const QSize before = measured();
    QVERIFY(before.isValid());
    QCOMPARE(measuredAfresh(), before);
    // Measured once more after the swap, so that a later difference can be put down to the change
    // and not to the exchange of delegates.
    QCOMPARE(measured(), before);

    switch (change) {
    case 0:
        ContactList::instance()->findUser(5)->setName(
            QStringLiteral("Anna Konstantinovna Vorontsova-Dashkova"));
        break;
    case 1: {
        QFont larger = view->font();
        // The size comes from QFontInfo because QFont::pixelSize() is -1 for a font set in points.
        // Three times the size is sure to need a taller row.
        larger.setPixelSize(3 * QFontInfo(larger).pixelSize());
        view->setFont(larger);
        break;
    }
    case 2:
        view->setStyleSheet(QStringLiteral("QListView { font-size: 40px; }"));
        break;
    default:
        view->setStyleSheet(QStringLiteral("QListView::item { padding: 14px; }"));
        break;
    }
    const QSize after = measured();
    // A size kept from before would equal the old one and fail here; the next check makes sure
    // that the new size is also the right one.
    QVERIFY2(after != before,
             qPrintable(QStringLiteral("%1x%2").arg(after.width()).arg(after.height())));
    QCOMPARE(after, measuredAfresh());
}

// The frame is a template: the test puts either the counters by contact id or a whole list of
// users in place of %1. The role tells which of the two it is and where the result is read.
void TestContactPanel::aFramesChangesAreSortedOnce_data()
{
    QTest::addColumn<QString>("frame"); // with the list's contacts as %1
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("value"); // of every contact's row afterwards
    QTest::newRow("unread counters")
        << QStringLiteral("{\"command\":\"unreaded\",\"info\":{\"user\":%1}}")
        << int(CLWv2Role::Unread) << 3;
    QTest::newRow("the list again, everybody online")
        << QStringLiteral("{\"command\":\"contact_list\",\"users\":%1}") << int(CLWv2Role::Status)
        << int(CLDeclarations::Online);
}

// A frame that changes the rows of many contacts: the page's proxy and view are told once, and
// sort and lay out the rows once; told a row at a time, each of them took work as long as the
// page (seconds for the counters of a few thousand contacts).
void TestContactPanel::aFramesChangesAreSortedOnce()
{
    // The changes come in as one frame through the client, and the model behind the page has to
    // report them with a single signal however many rows they touch.
    QFETCH(QString, frame);
    QFETCH(int, role);
    QFETCH(int, value);
    constexpr int Contacts = 40;
    const auto users = [](const QString &status) {
        // The own account comes first and is no row of the contacts page: 41 users give the 40
        // rows expected below. The names count down, from "Контакт 40" for id 1000 to "Контакт 1"
        // for id 1039, so the ids and the names run in opposite directions.
        QJsonArray list{QJsonObject{{"id", 100}, {"name", "Me Myself"}, {"auth", "authed"}}};
        for (int i = 0; i < Contacts; ++i)
            list << QJsonObject{{"id", 1000 + i},
                                {"name", QStringLiteral("Контакт %1").arg(Contacts - i)},
                                {"auth", "authed"},
                                {"status", status}};
        return list;
    };
    ContactList *list = fixtures::loadFresh(
        QJsonObject{{"command", "contact_list"}, {"users", users("offline")}}, 100);
    widget->setData(list);
    widget->setViewMode(0);
    auto *proxy = panel::proxyOf<CLWv2ContactsProxyModel>(*widget);
    const QStringList order = panel::titles(proxy);
    QCOMPARE(order.size(), Contacts);

    QJsonObject counters;
    // The counters are an object keyed by id, {"1000": 3, "1001": 3} and so on.
    for (int i = 0; i < Contacts; ++i)
        counters.insert(QString::number(1000 + i), 3);
    const QJsonValue named =
        role == CLWv2Role::Unread ? QJsonValue(counters) : QJsonValue(users("online"));
    // QJsonDocument takes an object or an array but no bare value, hence the two branches.
    const QString text = frame.arg(QString::fromUtf8(
        named.isObject() ? QJsonDocument(named.toObject()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(named.toArray()).toJson(QJsonDocument::Compact)));
    // The spy sits on the source model, whose signals are what makes the proxy sort and the view
    // lay out. It is set after the list is loaded, so only the frame counts.
    QSignalSpy told(proxy->sourceModel(), &QAbstractItemModel::dataChanged);
    WSClient::instance()->injectFrame(text);
    QCOMPARE(told.count(), 1);
    // Neither counters nor status may alter the order by name, and the loop below makes sure that
    // the single signal did not leave some rows behind.
    QCOMPARE(panel::titles(proxy), order);
    for (int row = 0; row < proxy->rowCount(); ++row)
        QCOMPARE(proxy->index(row, 0).data(role).toInt(), value);
}

// QTEST_MAIN creates the QApplication that widgets need before the first test builds a panel.
QTEST_MAIN(TestContactPanel)
#include "tst_contactpanel.moc"
