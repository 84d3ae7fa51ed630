/*
 * Opens the context menu of ContactListWidgetV2 on rows of its pages and checks which entries it
 * offers, which question an entry asks and which signal follows. init() loads the fixture list,
 * builds the widget and turns its signals into texts in "emitted", so that the tests compare plain
 * strings. rightClick() brings up the target's page, makes its row current and sends the event.
 * The menu and any question run inside that call, so panel::MenuRecorder and panel::BoxAnswers,
 * which play the user's part, have to be created before it.
 */
#include "PanelFixtures.h"

#include "contacts/SearchList.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QContextMenuEvent>
#include <QLineEdit>

namespace {
// A row to right-click: on a page, by kind and id; "search" types a text first (page 3), and
// "answer" is then given as the server's answer.
struct Target {
    // Passed to setViewMode(): 0 is contacts, 1 groups, 2 chats, 3 search.
    int page;
    // As the rows below use it: 0 is a contact, 1 a group, 2 a chat, 3 a section header of the
    // search, 4 a user found by the server.
    int kind;
    // Unique only together with the kind; the default group and the section header both use 0.
    int id;
    QString search;
    QByteArray answer;
};
} // namespace
// Lets Target be a test data column for addColumn and QFETCH. The macro has to stand at global
// scope, hence after the namespace is closed.
Q_DECLARE_METATYPE(Target)

class TestPanelMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void entryLeadsToItsSignal_data();
    void entryLeadsToItsSignal();
    void aQuestionWhoseListGoesConfirmsNothing();
    void foundUserIsAddedOnlyFromTheMenu();
    void nothingUnderThePointer();
    void submenusDoNotPileUp();

private:
    void rightClick(const Target &target);

    std::unique_ptr<ContactListWidgetV2> widget;
    // The signals since init(), in order, each written as a call such as "sgMoveUserToGroup(5,4)".
    QStringList emitted;
};

void TestPanelMenu::initTestCase()
{
    // sgReadAll and sgReadAllChat carry a QList<int>; registering the type lets Qt copy such an
    // argument into a queued call or a spy.
    qRegisterMetaType<QList<int>>();
}

void TestPanelMenu::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    panel::loadFixtureList();
    widget = std::make_unique<ContactListWidgetV2>();
    panel::answerLikeTheFlow(widget.get());
    widget->setData(ContactList::instance());
    emitted.clear();
    ContactListWidgetV2 *w = widget.get();
    // The lambdas below take a copy of this one, and it holds only "this", so it stays usable
    // after init() returns. The connections end with the widget that sends the signals, so a new
    // widget in the next init() does not record twice.
    const auto record = [this](const QString &call) { emitted << call; };
    connect(w, &ContactListWidgetV2::deleteContact, this,
            [=](int id) { record(QStringLiteral("deleteContact(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgDeleteHistoryUser, this,
            [=](int id) { record(QStringLiteral("sgDeleteHistoryUser(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgMoveUserToGroup, this, [=](int id, int group) {
        record(QStringLiteral("sgMoveUserToGroup(%1,%2)").arg(id).arg(group));
    });
    connect(w, &ContactListWidgetV2::sgUserSubscribeRequest, this,
            [=](int id) { record(QStringLiteral("sgUserSubscribeRequest(%1)").arg(id)); });
    // Only the number of messages is recorded: "sgReadAll(5,0)" means contact 5 with an empty
    // list.
    connect(w, &ContactListWidgetV2::sgReadAll, this, [=](int id, QList<int> messages) {
        record(QStringLiteral("sgReadAll(%1,%2)").arg(id).arg(messages.size()));
    });
    connect(w, &ContactListWidgetV2::sgGroupEditBox, this,
            [=](int id) { record(QStringLiteral("sgGroupEditBox(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgDeleteGroup, this,
            [=](int id) { record(QStringLiteral("sgDeleteGroup(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgReadAllChat, this, [=](int id, QList<int> messages) {
        record(QStringLiteral("sgReadAllChat(%1,%2)").arg(id).arg(messages.size()));
    });
    connect(w, &ContactListWidgetV2::sgEditChatRequest, this,
            [=](int id) { record(QStringLiteral("sgEditChatRequest(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgClearChat, this,
            [=](int id) { record(QStringLiteral("sgClearChat(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgDeleteChat, this,
            [=](int id) { record(QStringLiteral("sgDeleteChat(%1)").arg(id)); });
    connect(w, &ContactListWidgetV2::sgOpenChatInfo, this,
            [=](int id) { record(QStringLiteral("sgOpenChatInfo(%1)").arg(id)); });
    // The bool is written as a number, so openAfter being true reads "sgAddContact(77,1)".
    connect(w, &ContactListWidgetV2::sgAddContact, this, [=](int id, bool openAfter) {
        record(QStringLiteral("sgAddContact(%1,%2)").arg(id).arg(openAfter));
    });
}

void TestPanelMenu::cleanup()
{
    // nullopt lifts the override, so the online state forced in init() does not outlast the test.
    WSClient::instance()->overrideOnline(std::nullopt);
    // Does nothing when a test has already destroyed the widget, as
    // aQuestionWhoseListGoesConfirmsNothing() does.
    widget.reset();
    fixtures::reset();
}

void TestPanelMenu::rightClick(const Target &target)
{
    // The page and the search come before viewOf(), which is given the widget alone and no page
    // number.
    widget->setViewMode(target.page);
    if (!target.search.isEmpty()) {
        widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(target.search);
        // An answer is used only together with a search text; in a target without one it is
        // ignored.
        if (!target.answer.isEmpty()) {
            SearchList list(ContactList::instance());
            list.fromJson(fixtures::parse(target.answer.constData()));
            widget->setGlobalSearchResponse(list);
        }
    }
    QListView *view = panel::viewOf(*widget);
    // The row is looked up in the source model and then mapped through the filter. A row that
    // exists but is filtered out maps to an invalid index, which is why the two checks have
    // different messages.
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    const QModelIndex source = panel::rowOf(proxy->sourceModel(), target.kind, target.id);
    // A failed check leaves only rightClick(): the failure is recorded, but the calling test runs
    // on.
    QVERIFY2(source.isValid(), "no such row");
    const QModelIndex index = proxy->mapFromSource(source);
    QVERIFY2(index.isValid(), "the row is not shown");
    // The event alone does not set the current row; nothingUnderThePointer() covers the case
    // without one.
    view->setCurrentIndex(index);
    QContextMenuEvent event(QContextMenuEvent::Mouse, view->visualRect(index).center(),
                            QPoint(300, 200));
    // sendEvent() delivers at once, so the menu is over when it returns. Don't use the view after
    // this line: a dialog answerer may have destroyed the widget meanwhile.
    QApplication::sendEvent(view->viewport(), &event);
}

void TestPanelMenu::entries_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QStringList>("entries");

    // A submenu is written as its title, ">" and its entries in brackets. The groups offered
    // depend on the contact: 5 gets Friends, 6 gets Работа.
    const QString move = QStringLiteral("Переместить в группу>[%1]");
    // A chat has the same entries on the chats page and in the search. Only an own chat can be
    // edited or deleted; another's is left instead.
    const QStringList chatOwned{"Редактировать чат", "Удалить чат", "Очистить переписку",
                                "Пометить как прочитанное", "Информация о чате"};
    const QStringList chatOther{"Покинуть чат", "Очистить переписку", "Пометить как прочитанное",
                                "Информация о чате"};

    QTest::newRow("contacts: authed contact")
        << Target{0, 0, 5, {}, {}} << QStringList({"Удалить", move.arg("Без группы,Friends")});
    QTest::newRow("contacts: requested contact")
        << Target{0, 0, 6, {}, {}}
        << QStringList({"Удалить", move.arg("Без группы,Работа"), "Запросить авторизацию"});
    // No entries are expected here, yet entries() still wants the menu to be shown once.
    QTest::newRow("groups: default group") << Target{1, 1, 0, {}, {}} << QStringList();
    QTest::newRow("groups: group")
        << Target{1, 1, 3, {}, {}} << QStringList({"Изменить", "Удалить"});
    QTest::newRow("chats: favourites")
        << Target{2, 0, 100, {}, {}}
        << QStringList({"Очистить переписку", "Пометить как прочитанное"});
    QTest::newRow("chats: contact")
        << Target{2, 0, 5, {}, {}}
        << QStringList(
               {move.arg("Без группы,Friends"), "Очистить переписку", "Пометить как прочитанное"});
    QTest::newRow("chats: own chat") << Target{2, 2, 24, {}, {}} << chatOwned;
    QTest::newRow("chats: another's chat") << Target{2, 2, 20, {}, {}} << chatOther;
    QTest::newRow("search: own chat") << Target{3, 2, 24, "empty", {}} << chatOwned;
    QTest::newRow("search: another's chat") << Target{3, 2, 20, "proj", {}} << chatOther;
    // In the search a contact has the entries of both the contacts page and the chats page.
    QTest::newRow("search: contact")
        << Target{3, 0, 6, "bor", {}}
        << QStringList({"Удалить", move.arg("Без группы,Работа"), "Очистить переписку",
                        "Пометить как прочитанное", "Запросить авторизацию"});
    QTest::newRow("search: section header") << Target{3, 3, 0, "bor", {}} << QStringList();
    // User 77 comes from the server's answer given here, not from a local match.
    QTest::newRow("search: found user")
        << Target{3, 4, 77, "zed", R"({"search_results":[{"id":77,"name":"Zed"}]})"}
        << QStringList({"Добавить в контакт-лист"});
}

void TestPanelMenu::entries()
{
    QFETCH(Target, target);
    panel::BoxAnswers boxes(QMessageBox::No);
    // Without an entry to choose, the recorder only notes what the menu offers, so no action is
    // started.
    panel::MenuRecorder menu;
    rightClick(target);
    QCOMPARE(menu.shown, 1);
    QTEST(menu.entries, "entries");
    // Matters most for the found user: opening the menu must not add him.
    QCOMPARE(emitted.filter(QStringLiteral("sgAddContact")), QStringList());
}

void TestPanelMenu::entryLeadsToItsSignal_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("answer");
    // Each question is expected as "title|text"; an empty list means that the entry acts without
    // asking.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("signals");

    // Entries that ask nothing get a yes as well; an unexpected question would still show up in
    // "asked".
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const QString deleteContact =
        QStringLiteral("Удаление контакта|Вы уверены, что хотите удалить контакт?");
    const QString clearHistory =
        QStringLiteral("Очистить переписку|Вы уверены, что хотите очистить историю переписки?");
    const QString deleteGroup =
        QStringLiteral("Удаление группы|Вы уверены, что хотите удалить группу?");
    const QString deleteChat = QStringLiteral("Удаление чата|Вы уверены, что хотите удалить чат?");
    const Target anna{0, 0, 5, {}, {}};
    const Target annaChats{2, 0, 5, {}, {}};
    const Target group{1, 1, 3, {}, {}};
    const Target ownChat{2, 2, 24, {}, {}};
    const Target otherChat{2, 2, 20, {}, {}};

    QTest::newRow("delete contact, yes") << anna << "Удалить" << yes << QStringList{deleteContact}
                                         << QStringList{"deleteContact(5)"};
    QTest::newRow("delete contact, no")
        << anna << "Удалить" << no << QStringList{deleteContact} << QStringList();
    // The part before ">" names the submenu, the part after it the entry inside. Friends is the
    // group with id 4, hence "(5,4)".
    QTest::newRow("move to group") << anna << "Переместить в группу>Friends" << yes << QStringList()
                                   << QStringList{"sgMoveUserToGroup(5,4)"};
    QTest::newRow("request auth") << Target{0, 0, 6, {}, {}} << "Запросить авторизацию" << yes
                                  << QStringList() << QStringList{"sgUserSubscribeRequest(6)"};
    QTest::newRow("clear contact history")
        << annaChats << "Очистить переписку" << yes << QStringList{clearHistory}
        << QStringList{"sgDeleteHistoryUser(5)"};
    QTest::newRow("mark contact read") << annaChats << "Пометить как прочитанное" << yes
                                       << QStringList() << QStringList{"sgReadAll(5,0)"};
    QTest::newRow("edit group") << group << "Изменить" << yes << QStringList()
                                << QStringList{"sgGroupEditBox(3)"};
    QTest::newRow("delete group, yes")
        << group << "Удалить" << yes << QStringList{deleteGroup} << QStringList{"sgDeleteGroup(3)"};
    QTest::newRow("delete group, no")
        << group << "Удалить" << no << QStringList{deleteGroup} << QStringList();
    QTest::newRow("edit chat") << ownChat << "Редактировать чат" << yes << QStringList()
                               << QStringList{"sgEditChatRequest(24)"};
    QTest::newRow("delete chat") << ownChat << "Удалить чат" << yes << QStringList{deleteChat}
                                 << QStringList{"sgDeleteChat(24)"};
    // Leaving another's chat and deleting an own one share the question and the signal; only the
    // entry's text and the id differ.
    QTest::newRow("leave chat asks the same")
        << otherChat << "Покинуть чат" << yes << QStringList{deleteChat}
        << QStringList{"sgDeleteChat(20)"};
    QTest::newRow("leave chat, no")
        << otherChat << "Покинуть чат" << no << QStringList{deleteChat} << QStringList();
    // The same question as for a contact's history, but a chat leads to sgClearChat, not
    // sgDeleteHistoryUser.
    QTest::newRow("clear chat") << otherChat << "Очистить переписку" << yes
                                << QStringList{clearHistory} << QStringList{"sgClearChat(20)"};
    QTest::newRow("clear chat, no")
        << otherChat << "Очистить переписку" << no << QStringList{clearHistory} << QStringList();
    QTest::newRow("mark chat read") << otherChat << "Пометить как прочитанное" << yes
                                    << QStringList() << QStringList{"sgReadAllChat(20,0)"};
    QTest::newRow("chat info") << otherChat << "Информация о чате" << yes << QStringList()
                               << QStringList{"sgOpenChatInfo(20)"};
}

void TestPanelMenu::entryLeadsToItsSignal()
{
    QFETCH(Target, target);
    QFETCH(QString, entry);
    QFETCH(int, answer);
    panel::BoxAnswers boxes{QMessageBox::StandardButton(answer)};
    panel::MenuRecorder menu(entry);
    rightClick(target);
    QTEST(boxes.asked, "asked");
    // Whatever is asked has to offer Да and Нет; when nothing is asked, the loop has nothing to
    // compare.
    for (const QString &labels : qAsConst(boxes.labels))
        QCOMPARE(labels, QStringLiteral("Да/Нет"));
    QTEST(emitted, "signals");
}

// The list goes (a log-out) while an entry's question is open: the question goes with it, once,
// and the yes given to it does nothing.
void TestPanelMenu::aQuestionWhoseListGoesConfirmsNothing()
{
    panel::MenuRecorder menu(QStringLiteral("Удалить чат"));
    bool asked = false;
    // A fixed answer would not do here: the widget has to be destroyed while the question is still
    // open, and only then is the yes returned.
    ModalHooks::setDialogAnswerer([&](QDialog &) {
        asked = true;
        widget.reset();
        return int(QMessageBox::Yes);
    });
    rightClick(Target{2, 2, 24, {}, {}});
    // The answerer holds references to this function's locals, so it must be removed before they
    // go. This line is reached even if a check inside rightClick() fails.
    ModalHooks::setDialogAnswerer({});
    QVERIFY(asked);
    QVERIFY(!widget);
    QCOMPARE(emitted, QStringList());
}

void TestPanelMenu::foundUserIsAddedOnlyFromTheMenu()
{
    // Used twice, each time in a block of its own, so that the first recorder is gone before the
    // second one is created.
    const Target found{3, 4, 77, "zed", R"({"search_results":[{"id":77,"name":"Zed"}]})"};
    {
        // The right click only shows the menu: no question; dismissing it adds nothing.
        panel::BoxAnswers boxes(QMessageBox::Yes);
        panel::MenuRecorder menu;
        rightClick(found);
        QCOMPARE(menu.entries, QStringList{"Добавить в контакт-лист"});
        QCOMPARE(boxes.asked, QStringList());
        QCOMPARE(emitted, QStringList());
        // Dismissing the menu leaves the user on the search page.
        QCOMPARE(widget->viewMode(), 3);
    }
    // rightClick() goes back to page 3 by itself, so the 0 checked at the end can only come from
    // choosing the entry.
    widget->setViewMode(0);
    {
        // The menu's entry adds without asking, clears the search and leaves the search page.
        panel::BoxAnswers boxes(QMessageBox::No);
        panel::MenuRecorder menu(QStringLiteral("Добавить в контакт-лист"));
        rightClick(found);
        QCOMPARE(boxes.asked, QStringList());
        QCOMPARE(emitted, QStringList{"sgAddContact(77,1)"});
        QCOMPARE(widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->text(),
                 QString());
        QCOMPARE(widget->viewMode(), 0);
    }
}

void TestPanelMenu::nothingUnderThePointer()
{
    // No current row on the chats page: neither a question nor entries for a row "0".
    panel::BoxAnswers boxes(QMessageBox::Yes);
    // The recorder is told to choose an entry that would ask a question, so a menu wrongly filled
    // for no row would show in the checks below.
    panel::MenuRecorder menu(QStringLiteral("Очистить переписку"));
    widget->setViewMode(2);
    QListView *view = panel::viewOf(*widget);
    QVERIFY(!view->currentIndex().isValid());
    // Sent by hand, because rightClick() would make a row current first.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 500), QPoint(300, 200));
    QApplication::sendEvent(view->viewport(), &event);
    QCOMPARE(menu.shown, 1);
    QCOMPARE(menu.entries, QStringList());
    QCOMPARE(boxes.asked, QStringList());
    QCOMPARE(emitted, QStringList());
}

void TestPanelMenu::submenusDoNotPileUp()
{
    panel::MenuRecorder menu;
    // Contact 5 has the move submenu, so each of the three menus needs one.
    for (int i = 0; i < 3; ++i)
        rightClick(Target{0, 0, 5, {}, {}});
    QCOMPARE(menu.shown, 3);
    // An empty name matches any, so this finds the QMenu directly under the widget, leaving out
    // menus deeper down.
    auto *contextMenu = widget->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(contextMenu);
    // The search goes through all levels below the menu: one submenu after three clicks means that
    // the earlier two are gone.
    QCOMPARE(contextMenu->findChildren<QMenu *>().size(), 1);
}

// The class is declared in a .cpp file, so the code moc generates for it has to be included here,
// after the declaration.
QTEST_MAIN(TestPanelMenu)
#include "tst_panelmenu.moc"
