/*
 * Checks the list models behind the panel's pages: which rows they hold, which rows the proxies
 * let through and in what order. Many tests read the widget that init() fills from the fixture
 * list, taking a page's source model as role strings or its proxy as titles. Most filter and order
 * tests go round the widget and feed hand-made rows to a proxy in a Page. The later tests change a
 * user, chat or group in the shared ContactList and read the rows straight after, so a change has
 * to arrive without the event loop.
 */
#include "PanelFixtures.h"

#include "contacts/CLWv2ChatsProxyModel.h"
#include "contacts/CLWv2ContactsProxyModel.h"
#include "contacts/CLWv2GroupsProxyModel.h"
#include "contacts/SearchProxyModel.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>

#include <functional>
#include <memory>

using Change = std::function<void(ContactList *)>;
Q_DECLARE_METATYPE(Change)

namespace {
// The roles of a row that the pages read, "-" for a role the row does not set.
QString describe(const QModelIndex &index)
{
    // Rows are compared as one string, so values that could print alike are kept apart: a role not
    // set is "-", an empty text is nothing between two bars, an empty list is "[]".
    const auto role = [&index](int r) {
        const QVariant value = index.data(r);
        if (!value.isValid())
            return QStringLiteral("-");
        // A printed time would depend on the local time zone, so only its validity is kept. "nt"
        // is a role that is set but holds an invalid QDateTime, unlike the "-" of an unset role.
        if (value.userType() == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? QStringLiteral("t") : QStringLiteral("nt");
        if (value.canConvert<QList<int>>() && value.userType() != QMetaType::Int &&
            value.userType() != QMetaType::Bool && value.userType() != QMetaType::QString) {
            QStringList rows;
            for (int row : value.value<QList<int>>())
                rows << QString::number(row);
            return QLatin1Char('[') + rows.join(',') + QLatin1Char(']');
        }
        return value.toString();
    };
    return QStringList{
        index.data().toString(),          role(CLWv2Role::Kind),       role(CLWv2Role::Visible),
        role(CLWv2Role::Expanded),        role(CLWv2Role::MemberRows), role(CLWv2Role::Text),
        role(CLWv2Role::OwnId),           role(CLWv2Role::Id),         role(CLWv2Role::GroupId),
        role(CLWv2Role::AuthType),        role(CLWv2Role::Status),     role(CLWv2Role::Unread),
        role(CLWv2Role::LastMessageTime), role(CLWv2Role::Favorite),   role(CLWv2Role::OwnerId)}
        .join('|');
}

// Walks column 0 in the model's own order. Given a source model it also lists the rows that the
// page's proxy hides, such as members of a folded group.
QStringList describeAll(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << describe(model->index(row, 0));
    return rows;
}

// The item has no owner until appendRow() takes it. The pairs are written role first, while
// setData() wants the value first, hence the swapped order below.
QStandardItem *row(const QString &title, std::initializer_list<std::pair<int, QVariant>> roles)
{
    auto *item = new QStandardItem(title);
    for (const auto &role : roles)
        item->setData(role.second, role.first);
    return item;
}

// A proxy of one page over rows made by the test.
template <class Proxy> struct Page {
    // Declared before the proxy so that it is destroyed after it and the proxy does not outlive
    // its source.
    QStandardItemModel model;
    Proxy proxy;
    Page() { proxy.setSourceModel(&model); }
};

QDateTime at(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate);
}
} // namespace

// init() and cleanup() run round each test and each row of its table, so a test may change the
// shared list without spoiling the next one.
class TestPanelModels : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void contactsModelRows();
    void groupsModelRows();
    void chatsModelRows();
    void noOwnAccountLeavesChatsEmpty();
    void ownOnlyMemberGivesEmptyMemberRows();

    void contactsFilter_data();
    void contactsFilter();
    void contactsOrderIsCodeUnitOrder();
    void chatsFilter_data();
    void chatsFilter();
    void chatsOrder();
    void searchFilter_data();
    void searchFilter();
    void searchOrder();

    void itemChangesReachRows_data();
    void itemChangesReachRows();
    void chatChangesReachTheirRow();
    void renamedContactIsSortedAgain();
    void ownAccountKeepsItsTitle();
    void groupRenameReachesHeader();
    void setDataTwiceWritesOnce();

private:
    std::unique_ptr<ContactListWidgetV2> widget;
    // The testers watch proxies inside the widget; standing after it, they are destroyed first
    // even if cleanup() has not run.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

void TestPanelModels::init()
{
    panel::loadFixtureList();
    widget = std::make_unique<ContactListWidgetV2>();
    // Attached before setData(), so the filling of the pages is checked as well as later changes.
    // In QtTest mode a broken model rule fails the running test.
    for (QSortFilterProxyModel *proxy : widget->findChildren<QSortFilterProxyModel *>())
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            proxy, QAbstractItemModelTester::FailureReportingMode::QtTest));
    widget->setData(ContactList::instance());
}

void TestPanelModels::cleanup()
{
    testers.clear();
    widget.reset();
    fixtures::reset();
}

void TestPanelModels::contactsModelRows()
{
    // The expected rows stand in source order, before the proxy filters or sorts. The own account,
    // id 100, has no row here.
    auto *proxy = panel::proxyOf<CLWv2ContactsProxyModel>(*widget);
    // title|kind|visible|expanded|members|text|own|id|group|auth|status|unread|time|fav|owner
    QCOMPARE(describeAll(proxy->sourceModel()),
             QStringList({"Anna|0|true|-|-|anna|100|5|3|1|1|0|-|-|-",
                          "Boris|0|true|-|-|boris|100|6|4|2|0|0|-|-|-",
                          "Вера|0|true|-|-|vera|100|7|0|1|1|0|-|-|-",
                          "Gleb|0|true|-|-|gleb|100|8|3|0|0|0|-|-|-",
                          "Dmitry|0|true|-|-|dmitry|100|9|4|5|0|0|-|-|-"}));
    // Undefined and deleted contacts have rows the page does not show.
    QCOMPARE(panel::titles(proxy), QStringList({"Anna", "Boris", "Вера"}));
}

void TestPanelModels::groupsModelRows()
{
    // The source is flat: a header is followed by its members, and MemberRows holds their source
    // row numbers. "Friends" is row 4 and lists [5,6], Boris and Dmitry. Gleb, auth type 0, has no
    // row although his group is 3, while deleted Dmitry has one.
    auto *proxy = panel::proxyOf<CLWv2GroupsProxyModel>(*widget);
    QCOMPARE(describeAll(proxy->sourceModel()),
             QStringList({"Без группы|1|true|false|[1]|-|100|0|-|-|-|-|-|-|-",
                          "Вера|0|false|-|-|vera|100|7|0|1|1|0|-|-|-",
                          "Работа|1|true|false|[3]|-|100|3|-|-|-|-|-|-|-",
                          "Anna|0|false|-|-|anna|100|5|3|1|1|0|-|-|-",
                          "Friends|1|true|false|[5,6]|-|100|4|-|-|-|-|-|-|-",
                          "Boris|0|false|-|-|boris|100|6|4|2|0|0|-|-|-",
                          "Dmitry|0|false|-|-|dmitry|100|9|4|5|0|0|-|-|-"}));
    const QModelIndex header = proxy->sourceModel()->index(0, 0);
    QCOMPARE(proxy->sourceModel()->flags(header), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(proxy->sourceModel()->flags(proxy->sourceModel()->index(1, 0)) & Qt::ItemIsEditable);
    // Member rows carry Visible false while their header is folded, so the page starts with the
    // three headers.
    QCOMPARE(panel::titles(proxy), QStringList({"Без группы", "Работа", "Friends"}));
}

void TestPanelModels::chatsModelRows()
{
    auto *proxy = panel::proxyOf<CLWv2ChatsProxyModel>(*widget);
    // The own account leads as "Favorites", with 100 as both Id and OwnId. Chat rows, kind 2, have
    // an owner id in place of group, auth type and status. Their Text is the owner's login: "anna"
    // for owner 5, "me" for owner 100, empty for owner 42, who has no contact row.
    QCOMPARE(describeAll(proxy->sourceModel()),
             QStringList({"Favorites|0|true|-|-|-|100|100|0|1|1|0|nt|true|-",
                          "Anna|0|true|-|-|anna|100|5|3|1|1|0|t|-|-",
                          "Boris|0|true|-|-|boris|100|6|4|2|0|0|t|-|-",
                          "Вера|0|true|-|-|vera|100|7|0|1|1|0|nt|-|-",
                          "Gleb|0|true|-|-|gleb|100|8|3|0|0|0|nt|-|-",
                          "Dmitry|0|true|-|-|dmitry|100|9|4|5|0|0|nt|-|-",
                          "Project|2|true|-|-|anna|100|20|-|-|-|0|t|-|5",
                          "Family|2|true|-|-||100|23|-|-|-|0|nt|-|42",
                          "Empty|2|true|-|-|me|100|24|-|-|-|0|nt|-|100"}));
    const QStringList shown = panel::titles(proxy);
    QCOMPARE(shown.first(), QStringLiteral("Favorites"));
    QVERIFY(!shown.contains("Gleb") && !shown.contains("Dmitry"));
    // Вера has no time at all, which is not the epoch: she is shown.
    QVERIFY(shown.contains("Вера"));
    QCOMPARE(shown.size(), 7);
}

void TestPanelModels::noOwnAccountLeavesChatsEmpty()
{
    // The own id is given as 100, but no user in this list has it. The chats page then stays empty
    // although there is a user and a chat to show.
    fixtures::loadFresh(fixtures::parse(R"({"users":[{"id":5,"name":"Anna","auth":"authed"}],
                                            "chats":[{"id":20,"name":"Project","owner":5}]})"),
                        100);
    widget->setData(ContactList::instance());
    QCOMPARE(panel::proxyOf<CLWv2ChatsProxyModel>(*widget)->sourceModel()->rowCount(), 0);
    // The other pages leave nobody out and know no own id.
    QCOMPARE(describeAll(panel::proxyOf<CLWv2ContactsProxyModel>(*widget)->sourceModel()),
             QStringList({"Anna|0|true|-|-||0|5|0|1|0|0|-|-|-"}));
}

void TestPanelModels::ownOnlyMemberGivesEmptyMemberRows()
{
    // The own account is the single member of group 3. It gets no row, and the header holds an
    // empty list, "[]", not an unset role, which would print "-".
    fixtures::loadFresh(fixtures::parse(R"({"groups":[{"id":3,"name":"Solo"}],
        "users":[{"id":100,"name":"Me","auth":"authed","group_id":3}]})"),
                        100);
    widget->setData(ContactList::instance());
    QCOMPARE(describeAll(panel::proxyOf<CLWv2GroupsProxyModel>(*widget)->sourceModel()),
             QStringList({"Без группы|1|true|false|[]|-|100|0|-|-|-|-|-|-|-",
                          "Solo|1|true|false|[]|-|100|3|-|-|-|-|-|-|-"}));
}

void TestPanelModels::contactsFilter_data()
{
    QTest::addColumn<int>("authType");
    QTest::addColumn<bool>("shown");
    QTest::newRow("undefined") << 0 << false;
    QTest::newRow("authed") << 1 << true;
    QTest::newRow("requested") << 2 << true;
    QTest::newRow("temporary") << 3 << true;
    QTest::newRow("ignore") << 4 << true;
    QTest::newRow("deleted") << 5 << false;
    QTest::newRow("readonly") << 6 << true;
}

void TestPanelModels::contactsFilter()
{
    QFETCH(int, authType);
    // One row is enough: the proxy has one row if its filter takes it and none if not. QTEST
    // compares that with the named column of the current table row.
    Page<CLWv2ContactsProxyModel> page;
    page.model.appendRow(row("X", {{CLWv2Role::Kind, 0}, {CLWv2Role::AuthType, authType}}));
    QTEST(page.proxy.rowCount() == 1, "shown");
}

void TestPanelModels::contactsOrderIsCodeUnitOrder()
{
    // By UTF-16 code unit B is 0x42, b is 0x62 and Б is 0x411, which gives Bob, bob, Борис. The
    // list holds them in another order, so the proxy has to sort.
    fixtures::loadFresh(fixtures::parse(R"({"users":[
        {"id":1,"name":"bob","auth":"authed"},{"id":2,"name":"Борис","auth":"authed"},
        {"id":3,"name":"Bob","auth":"authed"}]})"),
                        100);
    widget->setData(ContactList::instance());
    QCOMPARE(panel::titles(panel::proxyOf<CLWv2ContactsProxyModel>(*widget)),
             QStringList({"Bob", "bob", "Борис"}));
}

void TestPanelModels::chatsFilter_data()
{
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("authType");
    QTest::addColumn<bool>("shown");

    // The rows set the filter's rules against each other. A favourite or a chat is shown despite
    // auth type 0 and the epoch. A contact is hidden by the epoch even when authed, and by auth
    // type 0 or 5 even with a real time.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
    const QDateTime some = at("2021-03-05T10:00:00");
    QTest::newRow("favourite without messages") << true << 0 << epoch << 0 << true;
    QTest::newRow("chat at the epoch") << false << 2 << epoch << 0 << true;
    QTest::newRow("contact at the epoch") << false << 0 << epoch << 1 << false;
    QTest::newRow("contact without a time") << false << 0 << QDateTime() << 1 << true;
    QTest::newRow("contact with a time") << false << 0 << some << 2 << true;
    QTest::newRow("undefined contact") << false << 0 << some << 0 << false;
    QTest::newRow("deleted contact") << false << 0 << some << 5 << false;
}

void TestPanelModels::chatsFilter()
{
    QFETCH(bool, favorite);
    QFETCH(int, kind);
    QFETCH(QDateTime, time);
    QFETCH(int, authType);
    Page<CLWv2ChatsProxyModel> page;
    page.model.appendRow(row("X", {{CLWv2Role::Kind, kind},
                                   {CLWv2Role::LastMessageTime, time},
                                   {CLWv2Role::AuthType, authType},
                                   {CLWv2Role::Favorite, favorite}}));
    QTEST(page.proxy.rowCount() == 1, "shown");
}

void TestPanelModels::chatsOrder()
{
    Page<CLWv2ChatsProxyModel> page;
    QAbstractItemModelTester tester(&page.proxy,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto add = [&](const char *title, int unread, const char *time, bool favorite = false) {
        page.model.appendRow(row(title, {{CLWv2Role::Kind, 2},
                                         {CLWv2Role::Unread, unread},
                                         {CLWv2Role::LastMessageTime, at(time)},
                                         {CLWv2Role::Favorite, favorite}}));
    };
    add("old read", 0, "2021-01-01T10:00:00");
    add("new read", 0, "2021-06-01T10:00:00");
    add("old unread", 4, "2020-01-01T10:00:00");
    add("me", 0, "2019-01-01T10:00:00", true);
    add("new unread", 1, "2021-05-01T10:00:00");
    // The favourite leads though its time is the oldest. Rows with unread messages follow, newest
    // first, and the count does not matter: 1 unread with a later time stands before 4 with an
    // earlier one. Read rows come last, even when newer than the unread ones.
    page.proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(panel::titles(&page.proxy),
             QStringList({"me", "new unread", "old unread", "new read", "old read"}));
}

void TestPanelModels::searchFilter_data()
{
    // Auth type 0 hides a contact, kind 0, in section 1. The same contact passes in section 2, and
    // kinds 2, 3 and 4 pass with auth type 0 in the sections tried here.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("authType");
    QTest::addColumn<bool>("shown");
    QTest::newRow("local undefined contact") << 0 << 1 << 0 << false;
    QTest::newRow("local authed contact") << 0 << 1 << 1 << true;
    QTest::newRow("global undefined contact") << 0 << 2 << 0 << true;
    QTest::newRow("found user") << 4 << 2 << 0 << true;
    QTest::newRow("header") << 3 << 1 << 0 << true;
    QTest::newRow("chat") << 2 << 1 << 0 << true;
}

void TestPanelModels::searchFilter()
{
    QFETCH(int, kind);
    QFETCH(int, section);
    QFETCH(int, authType);
    Page<SearchProxyModel> page;
    // This stops automatic sorting, but the filter still decides when the proxy maps its source
    // rows, so the row count remains a valid answer.
    page.proxy.setDynamicSortFilter(false);
    page.model.appendRow(row("X", {{CLWv2Role::Kind, kind},
                                   {CLWv2Role::SearchSection, section},
                                   {CLWv2Role::AuthType, authType}}));
    QTEST(page.proxy.rowCount() == 1, "shown");
}

void TestPanelModels::searchOrder()
{
    Page<SearchProxyModel> page;
    page.proxy.setDynamicSortFilter(false);
    const auto add = [&](const char *title, int kind, int section) {
        page.model.appendRow(row(title, {{CLWv2Role::Kind, kind},
                                         {CLWv2Role::SearchSection, section},
                                         {CLWv2Role::AuthType, 1}}));
    };
    add("zed", 4, 2);
    add("Найдено Глобально", 3, 2);
    add("bob", 0, 1);
    add("Найдено локально", 3, 1);
    add("Bob", 0, 1);
    add("Чаты", 3, 0);
    add("Вечер", 2, 0);
    // Appended rows stay where they are until the search asks for a sort.
    QCOMPARE(panel::titles(&page.proxy).first(), QStringLiteral("zed"));
    // Sections go 0, 1, 2. Inside a section the header, kind 3, comes first and then the titles by
    // code unit, Bob before bob.
    page.proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(panel::titles(&page.proxy), QStringList({"Чаты", "Вечер", "Найдено локально", "Bob",
                                                      "bob", "Найдено Глобально", "zed"}));
}

void TestPanelModels::itemChangesReachRows_data()
{
    // QtTest fills the table before init() loads the list for the first row, so a row cannot hold
    // a pointer to Anna. It holds a function that looks her up by id 5 when the test calls it.
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("role");
    // What Anna's rows hold afterwards: contacts, chats and groups model.
    QTest::addColumn<QStringList>("values");

    const auto anna = [](ContactList *list) { return list->findUser(5); };
    QTest::newRow("goes offline") << Change([=](ContactList *l) {
        anna(l)->setStatus(CLDeclarations::Offline);
    }) << int(CLWv2Role::Status) << QStringList({"0", "0", "0"});
    QTest::newRow("auth requested")
        << Change([=](ContactList *l) { anna(l)->setAuthType(CLDeclarations::Requested); })
        << int(CLWv2Role::AuthType) << QStringList({"2", "2", "2"});
    QTest::newRow("unread") << Change([=](ContactList *l) { anna(l)->setUnreadCount(3); })
                            << int(CLWv2Role::Unread) << QStringList({"3", "3", "3"});
    QTest::newRow("renamed") << Change([=](ContactList *l) { anna(l)->setName(" Anya "); })
                             << int(Qt::DisplayRole) << QStringList({"Anya", "Anya", "Anya"});
    QTest::newRow("new message") << Change([=](ContactList *l) {
        anna(l)->setLastMessageTime(at("2022-01-02T03:04:05"));
    }) << int(CLWv2Role::LastMessageTime)
                                 << QStringList({"2022-01-02T03:04:05", "2022-01-02T03:04:05",
                                                 "2022-01-02T03:04:05"});
    // The epoch reaches only the contacts row, which does not show the time.
    QTest::newRow("epoch") << Change([=](ContactList *l) {
        // The contacts row takes the epoch, the chats row keeps its time from the fixture, and the
        // groups row still has no time, which prints as empty text.
        anna(l)->setLastMessageTime(QDateTime::fromSecsSinceEpoch(0));
    }) << int(CLWv2Role::LastMessageTime)
                           << QStringList(
                                  {QDateTime::fromSecsSinceEpoch(0).toString(Qt::ISODate),
                                   QDateTime::fromSecsSinceEpoch(1614927600).toString(Qt::ISODate),
                                   ""});
}

void TestPanelModels::itemChangesReachRows()
{
    QFETCH(Change, change);
    QFETCH(int, role);

    auto *chats = panel::proxyOf<CLWv2ChatsProxyModel>(*widget);
    const QStringList before = panel::titles(chats);
    // No event loop runs between this call and the reads below, so the rows must be up to date
    // when the setter returns.
    change(ContactList::instance());

    const auto value = [role](const QAbstractItemModel *model) {
        const QVariant data = panel::rowOf(model, 0, 5).data(role);
        // Formatted by hand to match the Qt::ISODate texts of the table, since QVariant's own text
        // form may carry milliseconds.
        return data.userType() == QMetaType::QDateTime ? data.toDateTime().toString(Qt::ISODate)
                                                       : data.toString();
    };
    QTEST(QStringList({value(panel::proxyOf<CLWv2ContactsProxyModel>(*widget)->sourceModel()),
                       value(chats->sourceModel()),
                       value(panel::proxyOf<CLWv2GroupsProxyModel>(*widget)->sourceModel())}),
          "values");
    // Had the epoch reached the chats row, the filter would drop Anna from the page, as
    // chatsFilter() shows for such a contact.
    if (role == CLWv2Role::LastMessageTime && QTest::currentDataTag() == QLatin1String("epoch"))
        QCOMPARE(panel::titles(chats), before);
}

void TestPanelModels::chatChangesReachTheirRow()
{
    auto *chats = panel::proxyOf<CLWv2ChatsProxyModel>(*widget);
    ZD_Chat *family = ContactList::instance()->findChat(23);
    family->setUnreadCount(2);
    QCOMPARE(panel::titles(chats).mid(0, 2), QStringList({"Favorites", "Family"}));
    // Back to zero, so that the place checked at the end is owed to the time alone.
    family->setUnreadCount(0);
    family->setLastMessageTime(QDateTime::fromSecsSinceEpoch(0));
    QVERIFY(!panel::rowOf(chats->sourceModel(), 2, 23)
                 .data(CLWv2Role::LastMessageTime)
                 .toDateTime()
                 .isValid());
    // No fixture row has unread messages, so the time decides among the rows after the favourite,
    // and the current time is the newest.
    family->setLastMessageTime(QDateTime::currentDateTime());
    QCOMPARE(panel::titles(chats).mid(0, 2), QStringList({"Favorites", "Family"}));
}

void TestPanelModels::renamedContactIsSortedAgain()
{
    // Nobody asks for a sort here: the proxy has to move the row when its title changes. Zed goes
    // behind Boris but before Вера, as Latin code units precede Cyrillic ones.
    ContactList::instance()->findUser(5)->setName(QStringLiteral("Zed"));
    QCOMPARE(panel::titles(panel::proxyOf<CLWv2ContactsProxyModel>(*widget)),
             QStringList({"Boris", "Zed", "Вера"}));
}

void TestPanelModels::ownAccountKeepsItsTitle()
{
    ContactList::currentUser()->setName(QStringLiteral("Renamed Me"));
    QCOMPARE(panel::titles(panel::proxyOf<CLWv2ChatsProxyModel>(*widget)).first(),
             QStringLiteral("Favorites"));
}

void TestPanelModels::groupRenameReachesHeader()
{
    // The header keeps its second place under the new title. Sorting by title would put Friends
    // before Job, so the page follows the source order.
    ContactList::instance()->findGroup(3)->setName(QStringLiteral("Job"));
    QCOMPARE(panel::titles(panel::proxyOf<CLWv2GroupsProxyModel>(*widget)),
             QStringList({"Без группы", "Job", "Friends"}));
}

void TestPanelModels::setDataTwiceWritesOnce()
{
    // init() has already filled the widget from this list. If a second call connected to the users
    // again and kept the old connections, one change would be written twice.
    widget->setData(ContactList::instance());
    QAbstractItemModel *contacts = panel::proxyOf<CLWv2ContactsProxyModel>(*widget)->sourceModel();
    // Set up after the second fill, so that signals from the filling are not counted.
    QSignalSpy written(contacts, &QAbstractItemModel::dataChanged);
    ContactList::instance()->findUser(5)->setStatus(CLDeclarations::Offline);
    QCOMPARE(written.count(), 1);
}

QTEST_MAIN(TestPanelModels)
#include "tst_panelmodels.moc"
