// A chat's member list, one view over a model of the members: it follows the chat's member list
// once per turn of the event loop and only when it changed, follows each member's presence and
// name, draws the rows as the contact rows look, and reports clicks on a member.
#include "PanelFixtures.h"
#include "PictureFixtures.h"

#include "contacts/ChatMemberList.h"
#include "contacts/ChatMemberModel.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QSignalSpy>

namespace {

const int ProjectId = 20;

ZD_Chat *project()
{
    return ContactList::instance()->findChat(ProjectId);
}

QList<int> shownIds(const QAbstractItemModel *model)
{
    QList<int> ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row, 0).data(ChatMemberModel::IdRole).toInt();
    return ids;
}

void setMembers(ZD_Chat *chat, const QJsonArray &users)
{
    chat->fromJson(QJsonObject{{"users", users}});
}

void nextTurn()
{
    QCoreApplication::sendPostedEvents();
}

// Whether any pixel of the rectangle has exactly this colour.
bool hasColour(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

} // namespace

class TestChatMembers : public QObject {
    Q_OBJECT
private slots:
    void init() { panel::loadFixtureList(); }
    void cleanup()
    {
        ServerParameters::instance()->fromJson(QJsonObject());
        fixtures::reset();
    }

    void followsTheChatOncePerTurn();
    void letsGoOfItemsBeforeTheyGo();
    void aRowFollowsItsMember();
    void rowsLookLikeContactRows_data();
    void rowsLookLikeContactRows();
    void reportsWhatIsDoneToAMember();
};

void TestChatMembers::followsTheChatOncePerTurn()
{
    ChatMemberModel model;
    model.setChat(project());
    // 42 is no contact: the chat waits for him.
    QCOMPARE(shownIds(&model), (QList<int>{100, 5, 6}));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    for (int i = 0; i < 5; ++i)
        setMembers(project(), QJsonArray{100, 5, 6, 42});
    nextTurn();
    QCOMPARE(resets.size(), 0);

    setMembers(project(), QJsonArray{5});
    setMembers(project(), QJsonArray{5, 6, 42});
    QCOMPARE(shownIds(&model), (QList<int>{100, 5, 6}));
    nextTurn();
    QCOMPARE(resets.size(), 1);
    QCOMPARE(shownIds(&model), (QList<int>{5, 6}));

    // Members the server sends later join at the end, together.
    ContactList::instance()->resolvePendingChatMember(
        new ZD_User(QJsonObject{{"id", 42}, {"name", "Olga"}}));
    ContactList::instance()->resolvePendingChatMember(
        new ZD_User(QJsonObject{{"id", 43}, {"name", "Pavel"}}));
    nextTurn();
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(shownIds(&model), (QList<int>{5, 6, 42}));
}

// A new contact list deletes every item, and a chat may go: the rows go at once.
void TestChatMembers::letsGoOfItemsBeforeTheyGo()
{
    ChatMemberModel model;
    model.setChat(project());
    QVERIFY(model.rowCount() > 0);
    ContactList::instance()->clearAtLogout();
    QCOMPARE(model.rowCount(), 0);
    fixtures::flushDeletes();

    panel::loadFixtureList();
    auto *chat = new ZD_Chat(QJsonObject{{"id", 77}, {"name", "Short"}, {"users", QJsonArray{5}}});
    model.setChat(chat);
    QCOMPARE(model.rowCount(), 1);
    setMembers(chat, QJsonArray{5, 6});
    delete chat;
    QCOMPARE(model.rowCount(), 0);
    nextTurn();
    QCOMPARE(model.rowCount(), 0);
}

void TestChatMembers::aRowFollowsItsMember()
{
    ChatMemberModel model;
    model.setChat(project());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ZD_User *boris = ContactList::instance()->findUser(6);
    boris->setStatus(CLDeclarations::Online);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QVERIFY(model.index(2).data(ChatMemberModel::OnlineRole).toBool());
    boris->fromJson(QJsonObject{{"name", "Борис"}});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(model.index(2).data().toString(), QStringLiteral("Борис"));
    // Somebody who is no member changes nothing here.
    ContactList::instance()->findUser(7)->setStatus(CLDeclarations::Offline);
    QCOMPARE(changed.size(), 2);
}

void TestChatMembers::rowsLookLikeContactRows_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QByteArray>("icon"); // given to the member when not empty
    QTest::addColumn<bool>("hiddenLogins");
    // At the avatar's left edge; invalid: the row's own background, nothing drawn there.
    QTest::addColumn<QColor>("avatar");
    QTest::addColumn<QColor>("dot");
    QTest::addColumn<QColor>("name");
    QTest::addColumn<bool>("loginShown");

    const QColor blue(54, 97, 171);
    const QColor grey(217, 217, 217);
    const QColor known(54, 97, 171);
    const QColor unknown(136, 138, 133);
    QTest::newRow("online, authorised, initials")
        << 5 << QByteArray() << false << blue << blue << known << true;
    QTest::newRow("offline, requested")
        << 6 << QByteArray() << false << blue << grey << unknown << true;
    QTest::newRow("picture") << 5 << PictureFixtures::pngDataUrl(Qt::red) << false
                             << QColor(Qt::red) << blue << known << true;
    // Neither a picture nor initials.
    QTest::newRow("picture that does not read") << 5 << QByteArray("data:image/png;base64,AAAA")
                                                << false << QColor() << blue << known << true;
    QTest::newRow("logins hidden") << 5 << QByteArray() << true << blue << blue << known << false;
}

void TestChatMembers::rowsLookLikeContactRows()
{
    QFETCH(int, member);
    QFETCH(QByteArray, icon);
    QFETCH(bool, hiddenLogins);
    QFETCH(QColor, avatar);
    QFETCH(QColor, dot);
    QFETCH(QColor, name);
    QFETCH(bool, loginShown);
    ServerParameters::instance()->fromJson(QJsonObject{{"HIDDEN_LOGINS", hiddenLogins}});
    ZD_User *user = ContactList::instance()->findUser(member);
    if (!icon.isEmpty())
        user->setIconData(icon);
    auto *chat = new ZD_Chat(QJsonObject{{"id", 78}, {"users", QJsonArray{member}}});
    ContactList::instance()->addChat(chat);
    ChatMemberList list;
    list.setChat(chat);
    list.resize(400, 120);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QImage shot = list.viewport()->grab().toImage();

    // A 40-pixel avatar at (10, 10), its dot in the bottom-right quarter, the name and login
    // beside it.
    const QColor background = shot.pixelColor(5, 30);
    QCOMPARE(shot.pixelColor(13, 30).rgb(), avatar.isValid() ? avatar.rgb() : background.rgb());
    QCOMPARE(shot.pixelColor(45, 45).rgb(), dot.rgb());
    const QRect nameRect(56, 10, 300, 20);
    const QRect loginRect(56, 30, 300, 20);
    const QColor other = name == QColor(54, 97, 171) ? QColor(136, 138, 133) : QColor(54, 97, 171);
    QVERIFY(hasColour(shot, nameRect, name));
    QVERIFY(!hasColour(shot, nameRect, other));
    QCOMPARE(hasColour(shot, loginRect, QColor(137, 137, 137)), loginShown);
}

void TestChatMembers::reportsWhatIsDoneToAMember()
{
    ChatMemberList list;
    list.setChat(project());
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicked(&list, &ChatMemberList::user_clicked);
    QSignalSpy doubleClicked(&list, &ChatMemberList::user_dblclicked);
    QSignalSpy menu(&list, &ChatMemberList::user_contextMenu);
    const QPoint anna = list.visualRect(list.model()->index(1, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, anna);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).value<ZD_User *>(), ContactList::instance()->findUser(5));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, anna);
    QCOMPARE(doubleClicked.size(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<ZD_User *>(), ContactList::instance()->findUser(5));

    // The menu is asked for only where the page switches to its own menus.
    QContextMenuEvent event(QContextMenuEvent::Mouse, anna, list.viewport()->mapToGlobal(anna));
    QCoreApplication::sendEvent(list.viewport(), &event);
    QCOMPARE(menu.size(), 0);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    QCoreApplication::sendEvent(list.viewport(), &event);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.at(0).at(0).value<ZD_User *>(), ContactList::instance()->findUser(5));
    QCOMPARE(menu.at(0).at(1).toPoint(), anna);
    // Below the last member, nobody.
    QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(20, 280),
                            list.viewport()->mapToGlobal(QPoint(20, 280)));
    QCoreApplication::sendEvent(list.viewport(), &below);
    QCOMPARE(menu.size(), 1);
}

QTEST_MAIN(TestChatMembers)
#include "tst_chatmembers.moc"
