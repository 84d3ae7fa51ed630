// What alice does while her connection is down, or drops under what she does, against the test
// server: her client runs here with the contact flow. A chat saved in the editor, a text saved to
// her favourites, a conversation opened, an answer to an authorisation request, a
// self-destructing message shown, keys sent to who asked for them and keys asked for either reach
// the server once she is logged in again, or the page keeps what she gave and says why; the page
// in front is the one she opened.
#include "DispatchTestMain.h"

#include "ServerFixture.h"
#include "ServerPeer.h"
#include "ShownTexts.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const int Dave = 1004;
const int DemoChat = 5001;

// The "users" of a "chatSave", by decimal id.
QStringList membersOf(const QJsonObject &save)
{
    return save.value(QStringLiteral("users")).toObject().keys();
}

// A notice that UnsentNotice shows: on screen, saying what it was told.
bool tellsUnsent(const QLabel *notice)
{
    return notice && notice->isVisible() && !notice->property("unsentText").toString().isEmpty() &&
           notice->text() == notice->property("unsentText").toString();
}

// The button of a row on the page's history, as the user sees it: named `name`, saying `text`.
QZDLabel *rowButton(QWidget *page, const char *name, const QString &text)
{
    for (QZDLabel *button : page->findChildren<QZDLabel *>(QLatin1String(name))) {
        if (button->text() == text && button->isVisibleTo(page))
            return button;
    }
    return nullptr;
}

// The text of the page's self-destructing message: empty while it is closed.
QString sdText(const ChatModel *model)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        for (BaseMessage *message : model->index(row).data().value<QVector<BaseMessage *>>()) {
            if (auto *sd = dynamic_cast<UserSdMessage *>(message))
                return sd->sdInfo().text;
        }
    }
    return QString();
}

} // namespace

class TestOfflineActionsAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aChatSaveThatDoesNotGoOutKeepsTheForm_data();
    void aChatSaveThatDoesNotGoOutKeepsTheForm();
    void aFavouriteThatIsNotSavedIsTold_data();
    void aFavouriteThatIsNotSavedIsTold();
    void aConversationOpenedOfflineLoadsOnceLoggedIn_data();
    void aConversationOpenedOfflineLoadsOnceLoggedIn();
    void aKeyThatComesForAConversationLeftBehindOpensNothing();
    void anAuthorisationAnswerGoesOnceLoggedIn_data();
    void anAuthorisationAnswerGoesOnceLoggedIn();
    void aSelfDestructingMessageIsShownOnceLoggedIn_data();
    void aSelfDestructingMessageIsShownOnceLoggedIn();
    void keysAskedOfHerGoOnceLoggedIn_data();
    void keysAskedOfHerGoOnceLoggedIn();
    void keysSheAsksForAreAskedForOnceLoggedIn_data();
    void keysSheAsksForAreAskedForOnceLoggedIn();

private:
    bool logIn();
    // "drop": the TCP connection ends; "logout": the server logs the account out on it.
    void goDown(const QString &how);
    // Connected again if need be, and logged in with the list read.
    void comeBack();
    // No account logged in on the client's connection (the latest one unless given): it
    // dropped, or with `logInUnderWay` it is up again with the answer to the log-in that takes up
    // the session held back.
    void goOffline(bool logInUnderWay, int connection = -1);
    // Logged in again after goOffline.
    void comeBackOnline(bool logInUnderWay);
    int framesOf(const QString &command) const { return server->frames(command).size(); }
    // Its row clicked in the list, as the chats section does it.
    void click(ZDBaseChat *conversation);
    // The dialog with bob or the demo chat open in front, with its keys; null when it did not
    // open.
    QWidget *openWithKeys(bool chat);

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<QWidget> parent;
    ContactChatFlow *flow = nullptr;
    QStringList boxes;
};

void TestOfflineActionsAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

bool TestOfflineActionsAgainstServer::logIn()
{
    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-1"));
    return listed.wait(20000);
}

void TestOfflineActionsAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    parent = std::make_unique<QWidget>();
    flow = new ContactChatFlow(parent.get());
    // The pages are on screen, as the notices on them are to be.
    parent->resize(1000, 700);
    parent->show();
    boxes.clear();
    ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(logIn());
    server->clearRecords();
}

void TestOfflineActionsAgainstServer::cleanup()
{
    ModalHooks::setDialogAnswerer({});
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    delete flow;
    flow = nullptr;
    parent.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

void TestOfflineActionsAgainstServer::goDown(const QString &how)
{
    if (how == QLatin1String("logout")) {
        server->sendJson({{"command", "logout"}});
    } else {
        QSignalSpy dropped(client, &WSClient::connectionError);
        server->dropConnection();
        QVERIFY(dropped.wait(20000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!client->isOnline(), 20000);
}

void TestOfflineActionsAgainstServer::comeBack()
{
    if (client->isOnline())
        return;
    if (!server->isConnected())
        QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(logIn());
    QVERIFY(client->isOnline());
}

void TestOfflineActionsAgainstServer::goOffline(bool logInUnderWay, int connection)
{
    QSignalSpy dropped(client, &WSClient::connectionError);
    server->dropConnection(connection);
    QVERIFY(dropped.wait(20000));
    QVERIFY(!client->isOnline());
    if (logInUnderWay)
        QVERIFY(ServerFixture::resume(client, server, true));
}

void TestOfflineActionsAgainstServer::comeBackOnline(bool logInUnderWay)
{
    if (logInUnderWay)
        QVERIFY(ServerFixture::releaseLogIn(client, server));
    else
        QVERIFY(ServerFixture::resume(client, server));
}

void TestOfflineActionsAgainstServer::click(ZDBaseChat *conversation)
{
    flow->listWidget->selectItem(conversation);
    flow->historyWindow->openChat(conversation, true);
}

QWidget *TestOfflineActionsAgainstServer::openWithKeys(bool chat)
{
    ContactList *list = ContactList::instance();
    ZDBaseChat *conversation =
        chat ? static_cast<ZDBaseChat *>(list->findChat(DemoChat)) : list->findUser(Bob);
    Wnd_MsgHistory *window = flow->historyWindow;
    window->openChat(conversation, true);
    QWidget *page = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            page = chat ? static_cast<QWidget *>(window->chatPage(conversation))
                        : window->userPage(list->findUser(Bob));
            return page && !conversation->lastKey().isEmpty();
        },
        20000);
    return opened ? page : nullptr;
}

void TestOfflineActionsAgainstServer::aChatSaveThatDoesNotGoOutKeepsTheForm_data()
{
    QTest::addColumn<QString>("end"); // how the save that does not go out ends
    QTest::newRow("down at the press") << "down";
    QTest::newRow("keys asked for: no key on the server") << "refusal";
    QTest::newRow("keys asked for: no answer") << "no answer";
    QTest::newRow("keys asked for: the connection dropped") << "drop";
    QTest::newRow("keys asked for: logged out by the server") << "logout";
}

// Alice makes a chat with bob and carol and an icon of her own. The save does not go out: the
// form keeps its name, members and icon, and says why. Pressed again once she is logged in, the
// save reaches the server once, and only then is the form emptied.
void TestOfflineActionsAgainstServer::aChatSaveThatDoesNotGoOutKeepsTheForm()
{
    QFETCH(QString, end);
    ContactList *list = ContactList::instance();
    ChatEditWidget editor;
    connect(&editor, &ChatEditWidget::saveChat, client, &WSClient::saveChat);
    editor.show();
    editor.resetForm();
    editor.picker()->setSelectedIds({list->findUser(Bob), list->findUser(Carol)});
    const QString name = QStringLiteral("Чат без связи");
    editor.nameEdit()->setText(name);
    QTemporaryDir dir;
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString iconFile = dir.filePath(QStringLiteral("icon.png"));
    QVERIFY(picture.save(iconFile));
    editor.useIconFile(iconFile);
    const QByteArray icon = editor.picked();
    QVERIFY(!icon.isEmpty());

    const QString fetch = QStringLiteral("keys.public_key.fetch");
    if (end == QLatin1String("down")) {
        goDown(QStringLiteral("drop"));
    } else {
        // Carol's public key is not known yet: it is asked for first.
        list->findUser(Carol)->setPublicKey(QByteArray());
        if (end == QLatin1String("refusal"))
            server->setHandler(fetch, [this, fetch](const KorvainTestServer::Frame &frame) {
                server->sendJson({{"command", fetch},
                                  {"payload", QJsonObject()},
                                  {"action_id", frame.object.value("action_id")}},
                                 frame.connection);
            });
        else
            server->setHandler(fetch, [](const KorvainTestServer::Frame &) {});
        if (end == QLatin1String("no answer"))
            ZD_Crypt::instance()->setKeyReplyTimeout(1000);
    }
    editor.saveButton()->click();
    if (end != QLatin1String("down")) {
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(fetch), 1, 20000);
        // The form stays while the keys are fetched, and is not saved twice meanwhile.
        QCOMPARE(editor.nameEdit()->text(), name);
        if (end == QLatin1String("drop") || end == QLatin1String("logout")) {
            QVERIFY(!editor.saveButton()->isEnabled());
            goDown(end);
        }
    }

    if (end == QLatin1String("refusal") || end == QLatin1String("no answer")) {
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 20000);
        QVERIFY2(boxes.first().contains(list->findUser(Carol)->name()), qPrintable(boxes.first()));
        QVERIFY(editor.notice()->isHidden());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(tellsUnsent(editor.notice()), 20000);
        QVERIFY(boxes.isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(editor.saveButton()->isEnabled(), 20000);
    QCOMPARE(framesOf(QStringLiteral("chatSave")), 0);
    QCOMPARE(editor.nameEdit()->text(), name);
    QCOMPARE(editor.picker()->selectedIds().size(), 2);
    QCOMPARE(editor.picked(), icon);

    // Back, the form saved again as it stands.
    server->setHandler(fetch, {});
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    comeBack();
    QVERIFY(editor.notice()->isHidden());
    editor.saveButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(framesOf(QStringLiteral("chatSave")), 1, 20000);
    const QJsonObject save = server->frames(QStringLiteral("chatSave")).constFirst().object;
    QCOMPARE(save.value("chat_name").toString(), name);
    QCOMPARE(membersOf(save), (QStringList{"1001", "1002", "1003"}));
    QCOMPARE(save.value("info").toObject().value("chat_icon").toString().toLatin1(), icon);
    QTRY_VERIFY_WITH_TIMEOUT(editor.nameEdit()->text().isEmpty(), 20000);
    QVERIFY(editor.picker()->selectedIds().isEmpty());
    QVERIFY(editor.picked().isEmpty());
    QVERIFY(editor.notice()->isHidden());
    QTest::qWait(200);
    QCOMPARE(framesOf(QStringLiteral("chatSave")), 1);
}

void TestOfflineActionsAgainstServer::aFavouriteThatIsNotSavedIsTold_data()
{
    QTest::addColumn<bool>("chat");    // from the chat page, else from the dialog with bob
    QTest::addColumn<QString>("end");  // how the favourite that is not saved ends
    QTest::addColumn<bool>("keyless"); // the notice says the key is missing, not the connection
    for (bool chat : {false, true}) {
        const QString page = chat ? QStringLiteral("chat, ") : QStringLiteral("dialog, ");
        QTest::newRow(qPrintable(page + "down at the press")) << chat << "down" << false;
        QTest::newRow(qPrintable(page + "own key asked for: the connection dropped"))
            << chat << "drop" << false;
    }
    QTest::newRow("dialog, own key asked for: logged out by the server")
        << false << "logout" << false;
    QTest::newRow("dialog, own key asked for: no key on the server") << false << "absent" << true;
    QTest::newRow("dialog, own key asked for: no answer") << false << "no answer" << true;
}

// Alice saves a text to her favourites from a page; her own dialog's key is not held, so it is
// asked for first. When the favourite can't be saved the page says so; once she is logged in
// again, saved once more, it reaches her own dialog on the server, encrypted under her own key.
void TestOfflineActionsAgainstServer::aFavouriteThatIsNotSavedIsTold()
{
    QFETCH(bool, chat);
    QFETCH(QString, end);
    QFETCH(bool, keyless);
    ContactList *list = ContactList::instance();
    ZD_User *own = list->findUser(Alice);
    QVERIFY(own && own->lastKey().isEmpty());
    ZDBaseChat *conversation =
        chat ? static_cast<ZDBaseChat *>(list->findChat(DemoChat)) : list->findUser(Bob);
    Wnd_MsgHistory *window = flow->historyWindow;
    window->openChat(conversation, true);
    QWidget *page = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            page = chat ? static_cast<QWidget *>(window->chatPage(conversation))
                        : window->userPage(list->findUser(Bob));
            return page != nullptr;
        },
        20000));
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(notice);
    const auto save = [page, chat](const QString &text) {
        if (chat)
            static_cast<ChatWidget *>(page)->saveToFavorites(text);
        else
            static_cast<UserMessageWidget *>(page)->saveToFavorites(text);
    };
    server->clearRecords();

    const QString text = QStringLiteral("в избранное без связи");
    if (end == QLatin1String("down")) {
        goDown(QStringLiteral("drop"));
        save(text);
        QCOMPARE(framesOf(QStringLiteral("getGroupKey")), 0);
    } else {
        server->holdReplies(QStringLiteral("group_key"));
        if (end == QLatin1String("no answer"))
            ZD_Crypt::instance()->setKeyReplyTimeout(1000);
        save(text);
        const QVector<QJsonObject> held =
            ServerFixture::heldReplies(server, QStringLiteral("group_key"));
        QVERIFY(!held.isEmpty());
        QCOMPARE(server->frames(QStringLiteral("getGroupKey"))
                     .constFirst()
                     .object.value("user_id")
                     .toInt(),
                 Alice);
        if (end == QLatin1String("absent"))
            server->sendJson({{"command", "group_key_absent"},
                              {"user_id", Alice},
                              {"action_id", held.first().value("action_id")}});
        else if (end != QLatin1String("no answer"))
            goDown(end);
    }
    QTRY_VERIFY_WITH_TIMEOUT(tellsUnsent(notice), 20000);
    const QString saysNoConnection = QCoreApplication::translate(
        "UserMessageWidget", "Нет соединения с сервером: сообщение не сохранено в Избранное. "
                             "Сохраните его ещё раз, когда соединение восстановится.");
    const QString saysNoKey = QCoreApplication::translate(
        "UserMessageWidget",
        "Сообщение не сохранено в Избранное: ключ Избранного не получен с сервера.");
    QCOMPARE(notice->text(), keyless ? saysNoKey : saysNoConnection);
    QCOMPARE(framesOf(QStringLiteral("sendMsg")), 0);

    server->holdReplies(QStringLiteral("group_key"), false);
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    // Told for want of a connection, it ends at the log-in; for want of a key, once a favourite
    // is saved.
    comeBack();
    QCOMPARE(notice->isHidden(), !keyless);
    save(text);
    QTRY_COMPARE_WITH_TIMEOUT(framesOf(QStringLiteral("sendMsg")), 1, 20000);
    const QJsonObject sent = server->frames(QStringLiteral("sendMsg")).constFirst().object;
    QCOMPARE(sent.value("to").toInt(), Alice);
    QVERIFY(!own->lastKey().isEmpty());
    QCOMPARE(ZD_Crypt::decrypt(QByteArray::fromBase64(sent.value("msg").toString().toLatin1()),
                               own->lastKey()),
             text.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 20000);
}

void TestOfflineActionsAgainstServer::aConversationOpenedOfflineLoadsOnceLoggedIn_data()
{
    QTest::addColumn<QString>("opened"); // "chat", "carol" (keyless dialogs), "bob" (open before)
    QTest::addColumn<QString>("down");   // "before" the click, or while its key is asked for
    const char *rows[][3] = {
        {"the demo chat, down before", "chat", "before"},
        {"the demo chat, dropped while its key is asked for", "chat", "drop"},
        {"the demo chat, logged out while its key is asked for", "chat", "logout"},
        {"the dialog with carol, down before", "carol", "before"},
        {"the dialog with bob, open before, down before", "bob", "before"}};
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2]);
}

// Alice is on her dialog with bob when the connection goes, and opens another conversation from
// the list: the page in front is the one she opened, saying that it loads once the connection is
// back; a page open before keeps what it showed. Once she is logged in again its key is asked for
// if it lacks one, and its history loads.
void TestOfflineActionsAgainstServer::aConversationOpenedOfflineLoadsOnceLoggedIn()
{
    QFETCH(QString, opened);
    QFETCH(QString, down);
    ContactList *list = ContactList::instance();
    Wnd_MsgHistory *window = flow->historyWindow;
    ZD_User *bob = list->findUser(Bob);
    ZD_Chat *chat = list->findChat(DemoChat);
    QVERIFY(bob && chat && chat->keys().isEmpty());
    window->openChat(bob, true);
    QTRY_VERIFY_WITH_TIMEOUT(window->userPage(bob) && window->currentConversation() == bob, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!shownTexts(window->userPage(bob)->chatModel()).isEmpty(), 20000);
    const QStringList bobShown = shownTexts(window->userPage(bob)->chatModel());
    if (opened == QLatin1String("bob")) {
        window->openChat(chat, true);
        QTRY_VERIFY_WITH_TIMEOUT(window->currentConversation() == chat, 20000);
    }
    ZDBaseChat *conversation = opened == QLatin1String("chat")    ? static_cast<ZDBaseChat *>(chat)
                               : opened == QLatin1String("carol") ? list->findUser(Carol)
                                                                  : bob;
    const bool keyless = conversation->keys().isEmpty();
    const QString history = opened == QLatin1String("chat") ? QStringLiteral("historyChatLoad")
                                                            : QStringLiteral("historyLoad");
    const QString keyRequest = opened == QLatin1String("chat") ? QStringLiteral("getChatKey")
                                                               : QStringLiteral("getGroupKey");
    server->clearRecords();

    if (down == QLatin1String("before")) {
        goDown(QStringLiteral("drop"));
        click(conversation);
    } else {
        server->holdReplies(QStringLiteral("group_key"));
        click(conversation);
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(keyRequest), 1, 20000);
        goDown(down);
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->currentConversation(), conversation, 20000);
    QWidget *page = window->chatPage(conversation);
    if (!page)
        page = window->userPage(qobject_cast<ZD_User *>(conversation));
    QVERIFY(page);
    QVERIFY(tellsUnsent(page->findChild<QLabel *>(QStringLiteral("key_notice"))));
    if (opened == QLatin1String("bob"))
        QCOMPARE(shownTexts(window->userPage(bob)->chatModel()), bobShown);
    QCOMPARE(framesOf(history), 0);

    server->holdReplies(QStringLiteral("group_key"), false);
    comeBack();
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("key_notice"))->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(framesOf(history) >= 1, 20000);
    QCOMPARE(server->frames(history)
                 .constFirst()
                 .object.value(opened == QLatin1String("chat") ? "chat_id" : "user_id")
                 .toInt(),
             conversation->id());
    if (keyless)
        QTRY_VERIFY_WITH_TIMEOUT(framesOf(keyRequest) >= 1, 20000);
    QCOMPARE(window->currentConversation(), conversation);
    if (opened == QLatin1String("chat")) {
        auto *chatPage = window->chatPage(chat);
        QTRY_VERIFY_WITH_TIMEOUT(!chatPage->footerWaitsForKey(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!shownTexts(chatPage->chatModel()).isEmpty(), 20000);
        QVERIFY(!shownTexts(chatPage->chatModel()).contains(QStringLiteral("undecrypted")));
    } else if (opened == QLatin1String("bob")) {
        QTRY_COMPARE_WITH_TIMEOUT(shownTexts(window->userPage(bob)->chatModel()), bobShown, 20000);
    }
}

// Alice clicks the demo chat, whose key is on its way, and then bob before it has come: the key
// that comes after is stored, and bob's dialog stays in front, as his row is the one chosen.
void TestOfflineActionsAgainstServer::aKeyThatComesForAConversationLeftBehindOpensNothing()
{
    ContactList *list = ContactList::instance();
    Wnd_MsgHistory *window = flow->historyWindow;
    ZD_User *bob = list->findUser(Bob);
    ZD_Chat *chat = list->findChat(DemoChat);
    QVERIFY(bob && chat && chat->keys().isEmpty());
    window->openChat(bob, true);
    QTRY_VERIFY_WITH_TIMEOUT(window->currentConversation() == bob, 20000);

    server->holdReplies(QStringLiteral("group_key"));
    click(chat);
    const QVector<QJsonObject> held =
        ServerFixture::heldReplies(server, QStringLiteral("group_key"));
    QVERIFY(!held.isEmpty());
    server->holdReplies(QStringLiteral("group_key"), false);
    click(bob);
    QCOMPARE(window->currentConversation(), bob);
    server->sendJson(held.first());
    // The reply's callbacks run as its keys are stored.
    QTRY_VERIFY_WITH_TIMEOUT(!chat->lastKey().isEmpty(), 20000);
    QCOMPARE(window->currentConversation(), bob);

    // Chosen again, it opens at once.
    click(chat);
    QCOMPARE(window->currentConversation(), chat);
}

void TestOfflineActionsAgainstServer::anAuthorisationAnswerGoesOnceLoggedIn_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("logInUnderWay");
    for (bool accept : {true, false}) {
        for (bool underWay : {false, true})
            QTest::addRow("%s, %s", accept ? "accepted" : "rejected",
                          underWay ? "log-in still under way" : "connection dropped")
                << accept << underWay;
    }
}

// Dave asks alice to authorise him, and she answers in her dialog with him while no account is
// logged in on her connection: the answer does not go, the request keeps its buttons and the
// page says why. Answered again once she is back, the answer reaches the server once.
void TestOfflineActionsAgainstServer::anAuthorisationAnswerGoesOnceLoggedIn()
{
    QFETCH(bool, accept);
    QFETCH(bool, logInUnderWay);
    const int own = server->latestConnection();
    ServerTest::Peer dave;
    QVERIFY(dave.start(server->port(), QStringLiteral("dave")));
    dave.send(QStringLiteral("subscribeRequest"), {{"to", Alice}});
    ZD_User *asker = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((asker = ContactList::instance()->findUser(Dave)), 20000);
    Wnd_MsgHistory *window = flow->historyWindow;
    window->openChat(asker, true);
    // The request's buttons on the page, as she sees them.
    const auto button = [&](bool accepting) {
        UserMessageWidget *page = window->userPage(asker);
        return page ? rowButton(page, accepting ? "acceptButton" : "rejectButton",
                                QCoreApplication::translate("QObject", accepting ? "Авторизовать"
                                                                                 : "Отклонить"))
                    : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(button(true) && button(false), 20000);
    const QString command =
        accept ? QStringLiteral("subscribeAccept") : QStringLiteral("subscribeCancel");
    int answers = 0;
    QObject counter;
    connect(client, accept ? &WSClient::subscribe_accepted : &WSClient::subscribe_canceled,
            &counter, [&answers](QJsonObject *) { ++answers; });

    goOffline(logInUnderWay, own);
    QTest::mouseClick(button(accept), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(button(true) && button(false));
    auto *notice = window->userPage(asker)->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(tellsUnsent(notice));
    QCOMPARE(notice->text(),
             QCoreApplication::translate(
                 "UserMessageWidget",
                 "Нет соединения с сервером: ответ на запрос авторизации не отправлен. Ответьте "
                 "ещё раз, когда соединение восстановится."));

    comeBackOnline(logInUnderWay);
    QCOMPARE(framesOf(command), 0);
    QVERIFY(notice->isHidden());
    QVERIFY(button(true) && button(false));
    QTest::mouseClick(button(accept), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 20000);
    QCOMPARE(framesOf(command), 1);
    QCOMPARE(server->frames(command).constFirst().object.value("to").toInt(), Dave);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!button(true) && !button(false));
    QVERIFY(notice->isHidden());
}

void TestOfflineActionsAgainstServer::aSelfDestructingMessageIsShownOnceLoggedIn_data()
{
    QTest::addColumn<bool>("logInUnderWay");
    QTest::newRow("connection dropped") << false;
    QTest::newRow("log-in still under way") << true;
}

// Bob's self-destructing message waits closed in alice's dialog with him, and she presses "Show"
// while no account is logged in on her connection: nothing goes, the button stays to be pressed
// and the page says why. Pressed again once she is back, the message is asked for once and shown.
void TestOfflineActionsAgainstServer::aSelfDestructingMessageIsShownOnceLoggedIn()
{
    QFETCH(bool, logInUnderWay);
    ZD_User *bob = ContactList::instance()->findUser(Bob);
    Wnd_MsgHistory *window = flow->historyWindow;
    window->openChat(bob, true);
    const QString show = QCoreApplication::translate("UserSdMessage", "Показать");
    const auto button = [&] {
        UserMessageWidget *page = window->userPage(bob);
        return page ? rowButton(page, "acceptButton", show) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(button() && button()->isEnabled(), 20000);
    UserMessageWidget *page = window->userPage(bob);
    QVERIFY(sdText(page->chatModel()).isEmpty());
    const QString command = QStringLiteral("showSDMsg");

    goOffline(logInUnderWay);
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(button());
    QVERIFY(button()->isEnabled());
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(tellsUnsent(notice));
    QCOMPARE(notice->text(),
             QCoreApplication::translate(
                 "UserMessageWidget",
                 "Нет соединения с сервером: сообщение не открыто. Нажмите «Показать» ещё раз, "
                 "когда соединение восстановится."));

    comeBackOnline(logInUnderWay);
    QCOMPARE(framesOf(command), 0);
    QVERIFY(notice->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(button() && button()->isEnabled(), 20000);
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sdText(page->chatModel()),
                              QStringLiteral("Код от переговорной: 4711. Исчезнет через минуту."),
                              20000);
    QCOMPARE(framesOf(command), 1);
    const QJsonObject asked = server->frames(command).constFirst().object;
    QCOMPARE(asked.value("to").toInt(), Bob);
    QVERIFY(notice->isHidden());
}

void TestOfflineActionsAgainstServer::keysAskedOfHerGoOnceLoggedIn_data()
{
    QTest::addColumn<bool>("chat"); // the demo chat, which she owns, else her dialog with bob
    // "dropped", "under way" (the log-in of the reconnect), "fetch dropped" (while bob's public
    // key is fetched), "no key" (the server has no public key of his), "no answer" (to the fetch
    // of a public key not held)
    QTest::addColumn<QString>("end");
    for (bool chat : {false, true}) {
        const QString page = chat ? QStringLiteral("chat, ") : QStringLiteral("dialog, ");
        QTest::newRow(qPrintable(page + "connection dropped")) << chat << "dropped";
        QTest::newRow(qPrintable(page + "log-in still under way")) << chat << "under way";
        QTest::newRow(qPrintable(page + "dropped while his public key is fetched"))
            << chat << "fetch dropped";
        QTest::newRow(qPrintable(page + "no public key of his on the server")) << chat << "no key";
        QTest::newRow(qPrintable(page + "no answer to the fetch of his public key"))
            << chat << "no answer";
    }
}

// Bob asks alice for the keys of their dialog, or of the demo chat she owns, and she presses
// "Send keys" while no account is logged in on her connection, or the connection drops while his
// public key is fetched, or his public key does not come: no keys go, the request is
// answerable again and the page says why. Pressed again once she is back, the keys go once.
void TestOfflineActionsAgainstServer::keysAskedOfHerGoOnceLoggedIn()
{
    QFETCH(bool, chat);
    QFETCH(QString, end);
    QWidget *page = openWithKeys(chat);
    QVERIFY(page);
    const int own = server->latestConnection();
    ServerTest::Peer bob;
    QVERIFY(bob.start(server->port(), QStringLiteral("bob")));
    if (chat)
        bob.send(QStringLiteral("requestChatGKs"), {{"chat_id", DemoChat}});
    else
        bob.send(QStringLiteral("requestDialogGKs"), {{"user_id", Alice}});
    const QString sendKeys = QCoreApplication::translate("QObject", "Отправить ключи");
    const auto button = [&] { return rowButton(page, "acceptButton", sendKeys); };
    QTRY_VERIFY_WITH_TIMEOUT(button(), 20000);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    const QString command = chat ? QStringLiteral("chatSendGK") : QStringLiteral("sendGKtoUser");
    const QString fetch = QStringLiteral("getPublicKey");
    ZD_User *peer = ContactList::instance()->findUser(Bob);
    const bool keyless = end == QLatin1String("no key") || end == QLatin1String("no answer");
    // The chat page fetches a public key it does not hold, the dialog page each time; with no
    // answer the one held would do.
    const bool fetched = end != QLatin1String("dropped") && end != QLatin1String("under way");
    if (fetched && (chat || end == QLatin1String("no answer")))
        peer->setPublicKey(QByteArray());
    server->clearRecords();

    if (end == QLatin1String("fetch dropped")) {
        server->holdReplies(QStringLiteral("public_key"));
        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(fetch), 1, 20000);
        // Answered while the key is on its way: not answered twice meanwhile.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!button());
        goOffline(false, own);
    } else if (end == QLatin1String("no key")) {
        server->setHandler(fetch, [this](const KorvainTestServer::Frame &frame) {
            server->sendJson({{"command", "public_key"},
                              {"user_id", Bob},
                              {"public_key", ""},
                              {"action_id", frame.object.value("action_id")}},
                             frame.connection);
        });
        QTest::mouseClick(button(), Qt::LeftButton);
    } else if (end == QLatin1String("no answer")) {
        server->setHandler(fetch, [](const KorvainTestServer::Frame &) {});
        ZD_Crypt::instance()->setKeyReplyTimeout(1000);
        QTest::mouseClick(button(), Qt::LeftButton);
    } else {
        goOffline(end == QLatin1String("under way"), own);
        QTest::mouseClick(button(), Qt::LeftButton);
        QCOMPARE(framesOf(fetch), 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(tellsUnsent(notice), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(button(), 20000);
    QCOMPARE(notice->text(),
             keyless ? QCoreApplication::translate(
                           "UserMessageWidget",
                           "Ключи не отправлены: сервер не прислал открытый ключ получателя.")
                     : QCoreApplication::translate(
                           "UserMessageWidget",
                           "Нет соединения с сервером: ключи не отправлены. Нажмите «Отправить "
                           "ключи» ещё раз, когда соединение восстановится."));
    QCOMPARE(framesOf(command), 0);

    server->holdReplies(QStringLiteral("public_key"), false);
    server->setHandler(fetch, {});
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    if (!keyless) {
        comeBackOnline(end == QLatin1String("under way"));
        QVERIFY(notice->isHidden());
    }
    QCOMPARE(framesOf(command), 0);
    QVERIFY(button());
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(framesOf(command), 1, 20000);
    const QJsonObject sent = server->frames(command).constFirst().object;
    QCOMPARE(sent.value("to").toInt(), Bob);
    if (chat)
        QCOMPARE(sent.value("chat_id").toInt(), DemoChat);
    // Sealed for bob's own public key: his private key opens each one.
    const QJsonObject keys = sent.value("u_keys").toObject();
    QVERIFY(!keys.isEmpty());
    ZDBaseChat *conversation =
        chat ? static_cast<ZDBaseChat *>(ContactList::instance()->findChat(DemoChat)) : peer;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        QCOMPARE(KorvainTestServer::unwrapForAccount(QStringLiteral("bob"),
                                                     it.value().toObject().value("key").toString()),
                 conversation->keys().value(it.key().toInt()).key);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!button());
    QVERIFY(notice->isHidden());
    // Bob is told, and the request stays answered.
    QVERIFY(!bob.take(chat ? QStringLiteral("chat_gk_sent") : QStringLiteral("gk_sent")).isEmpty());
    QVERIFY(!button());
    QCOMPARE(framesOf(command), 1);
}

void TestOfflineActionsAgainstServer::keysSheAsksForAreAskedForOnceLoggedIn_data()
{
    QTest::addColumn<bool>("chat"); // in the demo chat, else in her dialog with bob
    QTest::addColumn<bool>("logInUnderWay");
    for (bool chat : {false, true}) {
        for (bool underWay : {false, true})
            QTest::addRow("%s, %s", chat ? "chat" : "dialog",
                          underWay ? "log-in still under way" : "connection dropped")
                << chat << underWay;
    }
}

// Bob writes to alice under a key she does not hold, and she presses "Request keys" on the row
// that could not be decrypted while no account is logged in on her connection: nothing is asked
// for, the button stays and the page says why. Pressed again once she is back, the keys are asked
// for once.
void TestOfflineActionsAgainstServer::keysSheAsksForAreAskedForOnceLoggedIn()
{
    QFETCH(bool, chat);
    QFETCH(bool, logInUnderWay);
    QWidget *page = openWithKeys(chat);
    QVERIFY(page);
    const int own = server->latestConnection();
    // Under a version nobody holds: asked for once by the page itself, it stays closed.
    const QJsonObject closed{
        {"msg", TestServerState::encryptedText(QStringLiteral("под ключом, которого нет"),
                                               QByteArray(32, 'k'))},
        {"crypted", 1},
        {"key_version", 7}};
    if (chat) {
        QJsonObject record = closed;
        record.insert(QStringLiteral("type"), QStringLiteral("msg"));
        server->postChatRecord(DemoChat, Bob, record);
    } else {
        ServerTest::Peer bob;
        QVERIFY(bob.start(server->port(), QStringLiteral("bob")));
        QJsonObject message = closed;
        message.insert(QStringLiteral("to"), Alice);
        bob.send(QStringLiteral("sendMsg"), message);
        bob.settle();
    }
    const QString requestKeys =
        QCoreApplication::translate("SystemUndecryptedMessage", "Запросить ключи");
    const auto button = [&] { return rowButton(page, "acceptButton", requestKeys); };
    QTRY_VERIFY_WITH_TIMEOUT(button(), 20000);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    const QString command =
        chat ? QStringLiteral("requestChatGKs") : QStringLiteral("requestDialogGKs");
    server->clearRecords();

    goOffline(logInUnderWay, own);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(button());
    QVERIFY(tellsUnsent(notice));
    QCOMPARE(notice->text(),
             QCoreApplication::translate(
                 "UserMessageWidget",
                 "Нет соединения с сервером: ключи не запрошены. Нажмите «Запросить ключи» ещё "
                 "раз, когда соединение восстановится."));

    comeBackOnline(logInUnderWay);
    QCOMPARE(framesOf(command), 0);
    QVERIFY(notice->isHidden());
    QVERIFY(button());
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(framesOf(command), 1, 20000);
    const QJsonObject asked = server->frames(command).constFirst().object;
    if (chat)
        QCOMPARE(asked.value("chat_id").toInt(), DemoChat);
    else
        QCOMPARE(asked.value("user_id").toInt(), Bob);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!button());
    QVERIFY(notice->isHidden());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestOfflineActionsAgainstServer)
#include "tst_offlineactionsagainstserver.moc"
