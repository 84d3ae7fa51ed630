/*
 * Tests the search page of the contact panel from the outside: text goes into the widget's search
 * line, and the rows of the search proxy, the page number and the questions sent to the server are
 * read back. Each test starts from init(), which loads a small contact list for account 100 and
 * builds a new widget on it, and ends in cleanup(). Server answers are made from JSON and handed
 * to the widget directly. They hold no search text, so the tests also pin how the widget matches
 * an answer to what was typed.
 */
#include "PanelFixtures.h"

#include "contacts/SearchList.h"
#include "contacts/SearchProxyModel.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"

#include <QLineEdit>
#include <QPointer>

namespace {
// Account 100 with contacts Иван (ivan), Мария (login maria.ivanova), Пётр (auth undefined,
// login ivanov) and chats "Вечер Ивана" and "Работа".
const char searchList[] = R"({"users":[
    {"id":100,"name":"Me","login":"ivan.me","auth":"authed"},
    {"id":1,"name":"Иван","login":"ivan","auth":"authed","status":"online"},
    {"id":2,"name":"Мария","login":"maria.ivanova","auth":"requested"},
    {"id":3,"name":"Пётр","login":"ivanov"}],
  "chats":[{"id":20,"name":"Вечер Ивана","owner":1},{"id":21,"name":"Работа","owner":100}]})";

// Gives a row as kind and title. In the expected lists 0 is a contact, 2 a chat, 3 a section
// header and 4 a user found by the server who is not in the list.
QString row(const QModelIndex &index)
{
    return QStringLiteral("%1:%2")
        .arg(index.data(CLWv2Role::Kind).toInt())
        .arg(index.data().toString());
}
} // namespace

// The members are shared by all the tests of the class, so init() has to set each of them anew.
class TestPanelSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void localMatches_data();
    void localMatches();
    void searchRowsHoldTheirRoles();
    void serverAskedFromTheSearchLength_data();
    void serverAskedFromTheSearchLength();
    void emptyingReturnsToThePageBefore();
    void answerAddsGlobalSection();
    void contactsOfTheAnswer_data();
    void contactsOfTheAnswer();
    void answerAfterLeavingIsDropped();
    void answerToAnEarlierTextIsDropped();
    void answerWhenNoSearchStandsForTheText();
    void foundUsersGoWithTheirRows();
    void removeSearchItem();

private:
    void type(const QString &text);
    QStringList shown() const;
    SearchList answer(const char *json) const;

    std::unique_ptr<ContactListWidgetV2> widget;
    // Belongs to the widget and is found by its object name; it dangles once the widget is reset,
    // until the next init().
    QLineEdit *line = nullptr;
    // The texts sent to the server, in order, as the widget's signal reports them.
    QStringList asked;
};

void TestPanelSearch::init()
{
    fixtures::loadFresh(fixtures::parse(searchList), 100);
    // Texts of three or more characters go to the server unless a test sets another length.
    ServerParameters::instance()->fromJson(QJsonObject{{"SEARCH_LENGTH", 3}});
    widget = std::make_unique<ContactListWidgetV2>();
    panel::answerLikeTheFlow(widget.get());
    widget->setData(ContactList::instance());
    line = widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    asked.clear();
    connect(widget.get(), &ContactListWidgetV2::sgGetGlobalSearch, this,
            [this](const QString &text) { asked << text; });
}

void TestPanelSearch::cleanup()
{
    // The widget goes first, while the contacts it shows still exist; fixtures::reset() then
    // empties the list.
    widget.reset();
    ServerParameters::instance()->fromJson(QJsonObject());
    fixtures::reset();
}

// Replaces the whole text in one step, so type("ива") is one change and not three. QLineEdit
// reports no change when the text is the same.
void TestPanelSearch::type(const QString &text)
{
    line->setText(text);
}

// Reads through the proxy, so matches that the filter hides do not appear here, though they are in
// its source model.
QStringList TestPanelSearch::shown() const
{
    QStringList rows;
    QAbstractItemModel *proxy = panel::proxyOf<SearchProxyModel>(*widget);
    for (int i = 0; i < proxy->rowCount(); ++i)
        rows << row(proxy->index(i, 0));
    return rows;
}

SearchList TestPanelSearch::answer(const char *json) const
{
    SearchList list(ContactList::instance());
    list.fromJson(fixtures::parse(json));
    return list;
}

void TestPanelSearch::localMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hiddenLogins");
    QTest::addColumn<QStringList>("rows");

    // "ив" is found in "Иван" and inside "Вечер Ивана" regardless of case. Мария is not matched,
    // as her login is in Latin letters.
    QTest::newRow("name and chat, any case")
        << "ив" << false
        << QStringList({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально", "0:Иван"});
    // Found in the logins ivan and maria.ivanova. The own login ivan.me and Пётр's ivanov contain
    // it too, but neither is shown. No chat matches, so the chat section has no header.
    QTest::newRow("login contains")
        << "IVAN" << false << QStringList({"3:Найдено локально", "0:Иван", "0:Мария"});
    // With logins hidden, a part of a login no longer counts: "Ivan" equals ivan apart from case,
    // while maria.ivanova merely contains it.
    QTest::newRow("hidden logins: only an equal login")
        << "Ivan" << true << QStringList({"3:Найдено локально", "0:Иван"});
    // Пётр matches by name and brings the section header with him, but the filter hides his own
    // row, so the header stands alone.
    QTest::newRow("undefined contact hidden under its header")
        << "пёт" << false << QStringList({"3:Найдено локально"});
    QTest::newRow("own account never") << "me" << false << QStringList();
    QTest::newRow("nothing") << "zzz" << false << QStringList();
}

void TestPanelSearch::localMatches()
{
    QFETCH(QString, text);
    QFETCH(bool, hiddenLogins);
    // Replaces what init() set, before any text is typed.
    ServerParameters::instance()->fromJson(
        QJsonObject{{"SEARCH_LENGTH", 3}, {"HIDDEN_LOGINS", hiddenLogins}});
    type(text);
    // Typing alone must bring up page 3, the search page.
    QCOMPARE(widget->viewMode(), 3);
    QTEST(shown(), "rows");
}

void TestPanelSearch::searchRowsHoldTheirRoles()
{
    type(QStringLiteral("ив"));
    // The roles are read from the source model, where rowOf() finds a row by kind and id.
    QAbstractItemModel *model = panel::proxyOf<SearchProxyModel>(*widget)->sourceModel();
    const QModelIndex contact = panel::rowOf(model, 0, 1);
    QCOMPARE(contact.data(CLWv2Role::Text).toString(), QStringLiteral("ivan"));
    QCOMPARE(contact.data(CLWv2Role::OwnId).toInt(), 100);
    QCOMPARE(contact.data(CLWv2Role::Status).toInt(), 1);
    QCOMPARE(contact.data(CLWv2Role::AuthType).toInt(), 1);
    QCOMPARE(contact.data(CLWv2Role::SearchSection).toInt(), 1);
    const QModelIndex chat = panel::rowOf(model, 2, 20);
    // For a chat this role holds its owner's login. Owner 1 is Иван, hence the same "ivan" as in
    // his own row.
    QCOMPARE(chat.data(CLWv2Role::Text).toString(), QStringLiteral("ivan"));
    QCOMPARE(chat.data(CLWv2Role::OwnerId).toInt(), 1);
    // Sections are numbered in the order they are shown: 0 chats, 1 local contacts, 2 global
    // results.
    QCOMPARE(chat.data(CLWv2Role::SearchSection).toInt(), 0);
}

void TestPanelSearch::serverAskedFromTheSearchLength_data()
{
    QTest::addColumn<int>("searchLength");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("asked");
    // "i" and "iv" are shorter than 3 and stay local; each longer text is asked for once.
    QTest::newRow("length 3") << 3 << QStringList({"i", "iv", "iva", "ivan"})
                              << QStringList({"iva", "ivan"});
    QTest::newRow("length 0 asks for every text")
        << 0 << QStringList({"i", "iv"}) << QStringList({"i", "iv"});
    // "ив" takes four bytes in UTF-8 but is two UTF-16 units, so it is still below 3.
    QTest::newRow("UTF-16 units") << 3 << QStringList({"ив", "ива"}) << QStringList({"ива"});
}

void TestPanelSearch::serverAskedFromTheSearchLength()
{
    QFETCH(int, searchLength);
    QFETCH(QStringList, typed);
    // The widget already exists at this point, so it must go by the length in force when the text
    // is typed.
    ServerParameters::instance()->fromJson(QJsonObject{{"SEARCH_LENGTH", searchLength}});
    for (const QString &text : typed)
        type(text);
    QTEST(asked, "asked");
}

void TestPanelSearch::emptyingReturnsToThePageBefore()
{
    // The page to return to is the one shown before the first letter; the later letters are typed
    // on page 3 and must not replace it with 3.
    widget->setViewMode(2);
    type(QStringLiteral("и"));
    type(QStringLiteral("ив"));
    type(QStringLiteral("ива"));
    QCOMPARE(widget->viewMode(), 3);
    type(QString());
    QCOMPARE(widget->viewMode(), 2);
    // Another page chosen while searching: the text goes and that page shows.
    type(QStringLiteral("ив"));
    // Leaving by choice empties the line, and that emptying must not lead back to the remembered
    // page.
    widget->setViewMode(1);
    QCOMPARE(line->text(), QString());
    QCOMPARE(widget->viewMode(), 1);
    // Emptying an empty line changes nothing.
    type(QString());
    QCOMPARE(widget->viewMode(), 1);
}

void TestPanelSearch::answerAddsGlobalSection()
{
    type(QStringLiteral("ива"));
    // Id 1 is Иван, already found locally, so he must not be listed a second time under the global
    // header.
    widget->setGlobalSearchResponse(
        answer(R"({"search_results":[{"id":77,"name":"ivan smith"},{"id":78,"name":"Ivan B"},
                                     {"id":1}]})"));
    // "Ivan B" stands before "ivan smith" although the answer names them the other way round.
    QCOMPARE(shown(), QStringList({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально", "0:Иван",
                                   "3:Найдено Глобально", "4:Ivan B", "4:ivan smith"}));
    const QModelIndex found =
        panel::rowOf(panel::proxyOf<SearchProxyModel>(*widget)->sourceModel(), 4, 77);
    QCOMPARE(found.data(CLWv2Role::OwnId).toInt(), 100);
    QCOMPARE(found.data(CLWv2Role::SearchSection).toInt(), 2);
}

void TestPanelSearch::contactsOfTheAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    // The server finds contacts 1 and 2 only.
    QTest::newRow("found locally too")
        << "ива" << QStringList({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально", "0:Иван"});
    // Without local matches the answer's contacts appear in the global section, still as kind 0,
    // and Иван comes before Мария although the answer lists 2 first.
    QTest::newRow("nothing local")
        << "xyz" << QStringList({"3:Найдено Глобально", "0:Иван", "0:Мария"});
}

void TestPanelSearch::contactsOfTheAnswer()
{
    QFETCH(QString, text);
    type(text);
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":2},{"id":1}]})"));
    QTEST(shown(), "rows");
}

void TestPanelSearch::answerAfterLeavingIsDropped()
{
    type(QStringLiteral("ива"));
    widget->setViewMode(0);
    // Also three characters long, so a second question is open when the page is left again.
    type(QStringLiteral("zzz"));
    widget->setViewMode(0);
    // Both answers arrive while the contacts page is shown.
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":77,"name":"A"}]})"));
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":78,"name":"B"}]})"));
    // Opens the search page once more to see whether either late answer had been stored.
    widget->setViewMode(3);
    QVERIFY(!shown().contains("4:A") && !shown().contains("4:B"));
}

void TestPanelSearch::answerToAnEarlierTextIsDropped()
{
    // Both texts are asked for, so two answers are due, and the first to arrive belongs to the
    // first text.
    type(QStringLiteral("ива"));
    type(QStringLiteral("иван"));
    // The answer to "ива" arrives while "иван" is shown; then the one to "иван".
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":77,"name":"Иваненко"}]})"));
    const QStringList local({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально", "0:Иван"});
    // The early answer must leave the local rows as they are, without a global header.
    QCOMPARE(shown(), local);
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":78,"name":"Иванов"}]})"));
    QCOMPARE(shown(), local + QStringList({"3:Найдено Глобально", "4:Иванов"}));
}

void TestPanelSearch::answerWhenNoSearchStandsForTheText()
{
    // "ива" went to the server; "ив" is too short to be asked for.
    type(QStringLiteral("ива"));
    type(QStringLiteral("ив"));
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":77,"name":"Иваненко"}]})"));
    // The answer belongs to "ива", which is gone, and "ив" has no question of its own, so only
    // local rows remain.
    QCOMPARE(shown(), QStringList({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально", "0:Иван"}));
    // A new contact list (after a reconnect) starts the count again.
    widget->setData(ContactList::instance());
    type(QStringLiteral("иван"));
    widget->setGlobalSearchResponse(answer(R"({"search_results":[{"id":78,"name":"B"}]})"));
    QVERIFY(shown().contains("4:B"));
}

void TestPanelSearch::foundUsersGoWithTheirRows()
{
    type(QStringLiteral("ива"));
    SearchList shownAnswer = answer(R"({"search_results":[{"id":77,"name":"A"}]})");
    // A QPointer turns null when its object is destroyed, which shows who survives without
    // touching a dead object.
    QPointer<ZD_SearchItem> kept = shownAnswer.globalResults.first();
    widget->setGlobalSearchResponse(shownAnswer);
    SearchList late = answer(R"({"search_results":[{"id":78,"name":"B"}]})");
    QPointer<ZD_SearchItem> dropped = late.globalResults.first();
    // One question was asked and already answered, so this second answer has nowhere to go and its
    // user must be released.
    widget->setGlobalSearchResponse(late);
    // Without a running event loop, deferred deletions happen only when they are flushed by hand.
    // Both SearchList objects are still in scope here, so their end cannot be what deletes the
    // users.
    fixtures::flushDeletes();
    QVERIFY(kept);
    QVERIFY(!dropped);

    // A new text replaces the rows, and the user shown in them goes too.
    type(QStringLiteral("иван"));
    fixtures::flushDeletes();
    QVERIFY(!kept);
}

void TestPanelSearch::removeSearchItem()
{
    type(QStringLiteral("ив"));
    ZD_User *ivan = ContactList::instance()->findUser(1);
    // Мария has no row for "ив", so removing her must change nothing.
    widget->removeSearchItem(ContactList::instance()->findUser(2));
    QCOMPARE(shown(), QStringList({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально", "0:Иван"}));
    widget->removeSearchItem(ivan);
    // The section header stays although its only contact is gone.
    QCOMPARE(shown(), QStringList({"3:Чаты", "2:Вечер Ивана", "3:Найдено локально"}));
    // Only on the search page.
    type(QStringLiteral("иван"));
    // Away from the search page the call must do nothing: Иван's row is still in the source model
    // afterwards.
    widget->setViewMode(0);
    widget->removeSearchItem(ivan);
    QCOMPARE(panel::rowOf(panel::proxyOf<SearchProxyModel>(*widget)->sourceModel(), 0, 1).isValid(),
             true);
}

QTEST_MAIN(TestPanelSearch)
#include "tst_panelsearch.moc"
