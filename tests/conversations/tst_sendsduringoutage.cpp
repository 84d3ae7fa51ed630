// What bob sends while his connection is down, through the test server and its file service,
// which stays up when the connection drops: a file is never taken and dropped. Sent with no
// connection, nothing of it is uploaded and the page says it was not sent; an upload that ends
// with no connection is not announced, its placeholder leaves and the page names the file; in
// either case nothing of it goes out after the reconnect, the notice ends at the log-in, and the
// file sent again is announced once and shown. The same in a dialog, the favourites and a chat.
// A notice that another reason than the connection put there stays through a later log-in.
#include "SandboxTestMain.h"

#include "../dispatch/ServerFixture.h"
#include "../files/TransferFixture.h"
#include "FileService.h"

#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/UserFileMessage.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>

#include <memory>

namespace {

const int Alice = 1001;
const int DemoChat = 5001;

// The rows of the model for a file the page sends, top to bottom: the placeholders of uploads
// (ids below 0) and the server's records of the file `name` (ids from 1).
QList<int> fileRows(const ChatModel *model, const QString &name)
{
    QList<int> ids;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (BaseMessage *message : model->index(row).data().value<QVector<BaseMessage *>>()) {
            auto *file = dynamic_cast<UserFileMessage *>(message);
            if (file && (file->id < 0 || file->fileInfo().name == name))
                ids << message->id;
        }
    }
    return ids;
}

QString offlineText(const QString &name)
{
    return QCoreApplication::translate("UserMessageWidget",
                                       "Нет соединения с сервером: файл «%1» не отправлен. "
                                       "Отправьте его ещё раз, когда соединение восстановится.")
        .arg(name);
}

} // namespace

class TestSendsDuringOutage : public QObject {
    Q_OBJECT

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    FileService *files = nullptr;
    std::unique_ptr<QWidget> parent;
    ContactChatFlow *flow = nullptr;
    QTemporaryDir work;

    // The page open on the conversation, its history and file notice, how a file is sent from
    // it, and the command that announces a file there.
    struct Page {
        QWidget *widget = nullptr;
        ChatModel *model = nullptr;
        QLabel *notice = nullptr;
        std::function<void(const QString &path)> send;
        QString announcement;
    };
    Page open(const QString &where);

    bool dropConnection()
    {
        QSignalSpy dropped(client, &WSClient::connectionError);
        server->dropConnection();
        return dropped.wait(20000);
    }

    // Back on the same session, as after a reconnect of the application.
    bool reconnect()
    {
        if (!ServerFixture::connectAndGreet(client, server))
            return false;
        // Back once the session's contact list is in: until then nothing the user gives goes.
        QSignalSpy back(client, &WSClient::contactListReceived);
        client->sendFakeRelogin();
        return back.wait(20000) && client->isOnline();
    }

    QString writeFile(const QString &name)
    {
        const QString path = work.filePath(name);
        return transfer::writeFile(path, transfer::content(5000, 3)) ? path : QString();
    }

    int uploads() const { return files->requests(QStringLiteral("file_upload")).size(); }

    // The file sent again once the client is back is announced once and its record takes the
    // place of its placeholder.
    void sentAgainGoesOutOnce(const Page &page, const QString &path);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileSentWithoutAConnection_data();
    void fileSentWithoutAConnection();
    void uploadEndingWithoutAConnection_data();
    void uploadEndingWithoutAConnection();
    void dropWithoutAConnection_data();
    void dropWithoutAConnection();
    void otherNoticeOutlivesALogIn();
};

void TestSendsDuringOutage::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    QVERIFY(work.isValid());
    client = WSClient::instance();
}

void TestSendsDuringOutage::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    files = new FileService(this);
    files->setSessionLookup(
        [this](const QByteArray &session) { return server ? server->sessionAccount(session) : 0; });
    QVERIFY(files->listen());
    server->state().config.insert(QStringLiteral("FILES_URL"), files->filesUrl());
    parent = std::make_unique<QWidget>();
    parent->resize(800, 600);
    flow = new ContactChatFlow(parent.get());
    flow->historyWindow->setParent(parent.get());
    parent->show();
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(ServerFixture::logIn(client, QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
}

void TestSendsDuringOutage::cleanup()
{
    delete flow;
    flow = nullptr;
    parent.reset();
    ServerFixture::reset(client);
    delete files;
    files = nullptr;
    delete server;
    server = nullptr;
}

TestSendsDuringOutage::Page TestSendsDuringOutage::open(const QString &where)
{
    ContactList *contacts = ContactList::instance();
    ZDBaseChat *conversation = nullptr;
    if (where == QLatin1String("dialog"))
        conversation = contacts->findUser(Alice);
    else if (where == QLatin1String("favourites"))
        conversation = ContactList::currentUser();
    else
        conversation = contacts->findChat(DemoChat);
    Page page;
    if (!conversation || !ServerFixture::fetchKeys(conversation))
        return page;
    flow->historyWindow->openChat(conversation, true);
    (void)QTest::qWaitFor(
        [&] {
            if (auto *dialog =
                    flow->historyWindow->userPage(qobject_cast<ZD_User *>(conversation))) {
                page = {dialog, dialog->chatModel(), dialog->dropNotice(),
                        [dialog](const QString &path) { dialog->sendFileByPath(path); },
                        QStringLiteral("dialogFileSend")};
            } else if (auto *chat =
                           flow->historyWindow->chatPage(qobject_cast<ZD_Chat *>(conversation))) {
                page = {chat, chat->chatModel(), chat->findChild<QLabel *>("file_notice"),
                        [chat](const QString &path) { chat->sendFileByPath(path); },
                        QStringLiteral("chatFileSend")};
            }
            return page.widget != nullptr;
        },
        20000);
    return page;
}

void TestSendsDuringOutage::sentAgainGoesOutOnce(const Page &page, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    page.send(path);
    QCOMPARE(fileRows(page.model, name).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(fileRows(page.model, name).constFirst() > 0, 20000);
    QCOMPARE(fileRows(page.model, name).size(), 1);
    QCOMPARE(server->frames(page.announcement).size(), 1);
    QCOMPARE(uploads(), 1);
}

void TestSendsDuringOutage::fileSentWithoutAConnection_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("dialog") << "dialog";
    QTest::newRow("favourites") << "favourites";
    QTest::newRow("chat") << "chat";
}

// Nothing is made, counted or uploaded: the page says which file was not sent.
void TestSendsDuringOutage::fileSentWithoutAConnection()
{
    QFETCH(QString, where);
    const Page page = open(where);
    QVERIFY(page.widget && page.notice);
    const QString path = writeFile(QStringLiteral("отчёт за май.pdf"));

    QVERIFY(dropConnection());
    page.send(path);
    QCOMPARE(fileRows(page.model, QStringLiteral("отчёт за май.pdf")), QList<int>());
    QVERIFY(page.notice->isVisibleTo(page.widget));
    QCOMPARE(page.notice->text(), offlineText(QStringLiteral("отчёт за май.pdf")));

    QVERIFY(reconnect());
    QVERIFY(page.notice->isHidden());
    QCOMPARE(uploads(), 0);
    QVERIFY(server->frames(page.announcement).isEmpty());
    sentAgainGoesOutOnce(page, path);
}

void TestSendsDuringOutage::uploadEndingWithoutAConnection_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("backBeforeTheEnd"); // the client is logged in again when it ends
    for (const char *where : {"dialog", "favourites", "chat"}) {
        QTest::addRow("%s, ends with no connection", where) << where << false;
        QTest::addRow("%s, ends after the reconnect", where) << where << true;
    }
}

// The connection drops while a file uploads. Ended with no connection, the file is not
// announced: its placeholder leaves, its ring with it, and the page names it. Ended once the
// client is back, it is announced.
void TestSendsDuringOutage::uploadEndingWithoutAConnection()
{
    QFETCH(QString, where);
    QFETCH(bool, backBeforeTheEnd);
    const Page page = open(where);
    QVERIFY(page.widget && page.notice);
    const QString path = writeFile(QStringLiteral("plan.txt"));
    files->setHostile(FileService::Hostile::HoldUpload);

    page.send(path);
    QCOMPARE(fileRows(page.model, QStringLiteral("plan.txt")).size(), 1);
    QVERIFY(fileRows(page.model, QStringLiteral("plan.txt")).constFirst() < 0);
    QTRY_COMPARE_WITH_TIMEOUT(files->heldCount(), 1, 20000);
    QVERIFY(dropConnection());
    if (backBeforeTheEnd)
        QVERIFY(reconnect());
    files->setHostile(FileService::Hostile::None);
    files->releaseHeld();

    if (backBeforeTheEnd) {
        QTRY_COMPARE_WITH_TIMEOUT(server->frames(page.announcement).size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(fileRows(page.model, QStringLiteral("plan.txt")).constFirst() > 0,
                                 20000);
        QCOMPARE(fileRows(page.model, QStringLiteral("plan.txt")).size(), 1);
        QVERIFY(page.notice->isHidden());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(fileRows(page.model, QStringLiteral("plan.txt")), QList<int>(),
                              20000);
    QVERIFY(page.notice->isVisibleTo(page.widget));
    QCOMPARE(page.notice->text(), offlineText(QStringLiteral("plan.txt")));

    QVERIFY(reconnect());
    QVERIFY(page.notice->isHidden());
    QVERIFY(server->frames(page.announcement).isEmpty());
    files->clearRequests();
    sentAgainGoesOutOnce(page, path);
}

void TestSendsDuringOutage::dropWithoutAConnection_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("told");
    const QString several = QCoreApplication::translate(
        "UserMessageWidget", "Нет соединения с сервером: файлы не отправлены. Отправьте их ещё "
                             "раз, когда соединение восстановится.");
    for (const char *where : {"dialog", "chat"}) {
        QTest::addRow("%s, one file", where)
            << where << QStringList{"a.txt"} << offlineText(QStringLiteral("a.txt"));
        QTest::addRow("%s, three files", where)
            << where << QStringList{"a.txt", "b.txt", "c.txt"} << several;
    }
}

// Files dropped on the page with no connection: one notice for the drop, nothing uploaded, not
// even after the reconnect.
void TestSendsDuringOutage::dropWithoutAConnection()
{
    QFETCH(QString, where);
    QFETCH(QStringList, names);
    QFETCH(QString, told);
    const Page page = open(where);
    QVERIFY(page.widget && page.notice);
    QList<QUrl> urls;
    for (const QString &name : qAsConst(names))
        urls << QUrl::fromLocalFile(writeFile(name));

    QVERIFY(dropConnection());
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(page.widget)->event(&event);
    QVERIFY(event.isAccepted());
    QCoreApplication::processEvents();
    for (const QString &name : qAsConst(names))
        QCOMPARE(fileRows(page.model, name), QList<int>());
    QCOMPARE(page.notice->text(), told);

    QVERIFY(reconnect());
    QVERIFY(page.notice->isHidden());
    QCOMPARE(uploads(), 0);
}

// A text sent with no connection, then, back on line, one the dialog has no key for: the key's
// notice is not the connection's, and stays through the next log-in while the key is missing.
void TestSendsDuringOutage::otherNoticeOutlivesALogIn()
{
    ZD_User *alice = ContactList::instance()->findUser(Alice);
    const Page page = open(QStringLiteral("dialog"));
    QVERIFY(page.widget);
    auto *dialog = static_cast<UserMessageWidget *>(page.widget);
    auto *notice = dialog->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(notice);

    QVERIFY(dropConnection());
    dialog->textField()->setPlainText(QStringLiteral("без связи"));
    dialog->sendMessageEnter();
    QVERIFY(!notice->isHidden());
    QVERIFY(reconnect());
    QVERIFY(notice->isHidden());

    // The key is gone, and the server's answer to the request for it does not come.
    server->holdReplies(QStringLiteral("group_key"));
    alice->setKeys({});
    dialog->sendMessageEnter();
    QCOMPARE(dialog->textField()->toPlainText(), QStringLiteral("без связи"));
    const QString noKey = notice->text();
    QVERIFY(!notice->isHidden());
    QVERIFY(noKey.startsWith(QStringLiteral("Нет ключа переписки")));

    // Dropped and back: the log-in that ends a connection's notice leaves this one.
    QVERIFY(dropConnection());
    QVERIFY(reconnect());
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->text(), noKey);
    QVERIFY(server->frames(QStringLiteral("sendMsg")).isEmpty());
    server->takeHeldReplies(QStringLiteral("group_key"));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSendsDuringOutage)
#include "tst_sendsduringoutage.moc"
