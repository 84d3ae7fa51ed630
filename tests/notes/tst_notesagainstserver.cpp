// The Director over the real connection against the test server, which keeps each account's
// vault as a server does and decrypts what it was sent with its own code: the demo vault loads,
// entries and folders are created, edited, renamed, deleted and opened, a refused write shows
// the server's state, and a fresh log-in reads everything back.
#include "SandboxTestMain.h"
#include "ServerFixture.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/NetworkGate.h"
#include "notes/Account.h"
#include "notes/Director.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"

#include <QJsonArray>
#include <QtTest>

using namespace logic::note;

namespace {
// Account id behind the login "alice". The server's state is indexed by it, and the client is
// expected to send it as user_id when it asks for the key.
const int Alice = 1001;

// Reads through the model rather than the folder, so a comparison covers what a view would show,
// including the order of the rows.
QStringList rows(const QAbstractItemModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data(NodeModel::NameRole).toString();
    return out;
}

// Turns an item into "type:name", for example "folder:Работа", so one list comparison checks kind,
// name and order together. An item with a nameNode field is named by that field, otherwise by
// name.
QStringList namesIn(const QJsonArray &content)
{
    QStringList names;
    for (const QJsonValue &v : content) {
        const QJsonObject o = v.toObject();
        names << o.value("type").toString() + ":" +
                     o.value(o.contains("nameNode") ? "nameNode" : "name").toString();
    }
    return names;
}

// Looks at direct children and returns the first match in list order, or null when there is none.
// Sub-folders are not searched.
Node *childNamed(Folder *folder, const QString &name)
{
    for (Node *child : folder->childList()) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}
} // namespace

// The test functions share the client but not the server or the Director: init() makes new ones
// and cleanup() removes them, so a change to the vault does not reach the next test. Writes are
// checked twice, in the Director's own model and in the content the server holds.
class TestNotesAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void demoVaultLoads();
    void bobHasAVaultOfHisOwn();
    void changesLandAndReadBack();
    void refusedWriteShowsTheServersState();
    void newerOwnKeyKeepsTheVault();
    void perNodeCommands();

private:
    bool logIn(const QString &login, const QString &password);
    // Activates the section and waits until the root is shown.
    bool activate();
    // Waits for the next success or failure of a write.
    bool settled(QSignalSpy &ok, QSignalSpy &errors);
    // Alice's content under the given key text, as the server decrypts it. The tests pass a
    // version to ask whether a blob opens with that key, and take an empty array to mean that it
    // does not or that nothing is stored there.
    QJsonArray held(const QString &keyText, int version = 0) const
    {
        return server->state().vaultContent(Alice, keyText, version);
    }
    // Logs in again on a new connection, with a new Director, and activates the section.
    bool freshSession();

    // The shared instance, not owned here. It outlives the test functions and is reset between
    // connections.
    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<NetworkGate> gate;
    // Owned by hand, because freshSession() must replace it in the middle of a test. Spies and
    // node pointers taken from the old one are of no use afterwards.
    Director *director = nullptr;
};

void TestNotesAgainstServer::initTestCase()
{
    // A skip in initTestCase() skips every test function, so init() does not run into a TLS
    // connection that cannot succeed.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

// The gate is built on a client that has already connected and greeted, and the Director comes
// after it. Logging in is left to the tests, since they use different accounts.
void TestNotesAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    gate = std::make_unique<NetworkGate>(client);
    director = new Director;
}

// Takes things down in the reverse order of init(): the Director, then the gate, then the
// connection, and the server last, so it is still there while the client disconnects.
void TestNotesAgainstServer::cleanup()
{
    delete director;
    gate.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestNotesAgainstServer::logIn(const QString &login, const QString &password)
{
    // The spy exists before the log-in is sent, so the signal cannot be missed. The arrival of the
    // contact list counts as a finished log-in.
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendLogin(login, password);
    return received.wait(20000);
}

bool TestNotesAgainstServer::activate()
{
    // The root is taken before init() and watched by pointer, so the storage has to keep the same
    // root object while it loads. A root that stays unloaded gives false after 20 seconds.
    Folder *root = director->storage()->root();
    director->init();
    return QTest::qWaitFor([root] { return root->isLoaded(); }, 20000);
}

bool TestNotesAgainstServer::freshSession()
{
    // The server is left running with its state, so whatever the new session shows must have come
    // from what was stored there.
    delete director;
    director = new Director;
    gate.reset();
    ServerFixture::reset(client);
    if (!ServerFixture::connectAndGreet(client, server))
        return false;
    gate = std::make_unique<NetworkGate>(client);
    return logIn("alice", "alice-demo-1") && activate();
}

bool TestNotesAgainstServer::settled(QSignalSpy &ok, QSignalSpy &errors)
{
    // The baseline is taken on entry, so this must be called straight after the write, before
    // events are processed. With one earlier success and no errors it waits for a total of two. It
    // does not tell success from failure; the caller checks that.
    const int before = ok.count() + errors.count();
    return QTest::qWaitFor([&] { return ok.count() + errors.count() > before; }, 20000);
}

void TestNotesAgainstServer::demoVaultLoads()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    // Drops the frames of the log-in, so the records below hold what the activation sent.
    server->clearRecords();
    QVERIFY(activate());
    // The key first, then the root.
    QStringList order;
    // Other commands are left out. The comparison still fails on a repeated request for the key or
    // the node, not just on a wrong order.
    for (const auto &frame : server->frames()) {
        if (frame.command == "getGroupKey" || frame.command == "getNode")
            order << frame.command;
    }
    QCOMPARE(order, QStringList({"getGroupKey", "getNode"}));
    QCOMPARE(server->frames("getGroupKey").first().object.value("user_id").toInt(), Alice);
    QCOMPARE(server->frames("getNode").first().object.value("key").toString(),
             server->state().vaultRootKey(Alice));
    QCOMPARE(rows(director->nodeModel()),
             QStringList({"Работа", "Личное", "Зарплатная карта", "Стоматолог", "Список покупок",
                          "Wi-Fi дома"}));
    auto *work = qobject_cast<Folder *>(director->storage()->root()->at(0));
    // The folder is listed from the root's content alone. Its own content is fetched when it is
    // opened, and the model switches to it once that has arrived.
    QVERIFY(work && !work->isLoaded());
    director->openFolder(work);
    QVERIFY(QTest::qWaitFor([&] { return director->nodeModel()->currentFolder() == work; }, 20000));
    QCOMPARE(rows(director->nodeModel()),
             QStringList({"Корпоративная почта", "Проекты", "отчёт.txt"}));
    auto *mail = qobject_cast<Account *>(work->at(0));
    QVERIFY(mail);
    // Goes past the names: the password comes from the decrypted item in the sub-folder.
    QCOMPARE(mail->password(), QStringLiteral("Пароль-2024"));
}

void TestNotesAgainstServer::bobHasAVaultOfHisOwn()
{
    QVERIFY(logIn("bob", "bob-demo-1"));
    QVERIFY(activate());
    QCOMPARE(rows(director->nodeModel()),
             QStringList({"Путешествия", "Брат", "Кредитная карта", "билеты.txt"}));
    QVERIFY(server->state().vaultRootKey(1002) != server->state().vaultRootKey(Alice));
}

void TestNotesAgainstServer::changesLandAndReadBack()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(activate());
    QSignalSpy ok(director, &Director::okMessage);
    QSignalSpy errors(director, &Director::errorMessage);
    Folder *root = director->storage()->root();
    // Kept as a copy, to ask the server for the root's content later.
    const QString rootKey = root->key();

    // A new folder, opened, with an entry created in it and then edited.
    auto *folder = new Folder(director);
    folder->setName("Семья");
    // The key is the name the folder is stored under, so it is made before the folder is sent and
    // serves to look it up below.
    folder->createOldKey();
    director->createOldFolder(root, folder);
    // A new folder's content is not empty even without entries, because it starts with an item
    // that names its parent. An empty array therefore means that the write has not landed yet.
    QVERIFY(QTest::qWaitFor([&] { return !held(folder->key()).isEmpty(); }, 20000));
    director->openFolder(folder);
    // No wait here, unlike for a demo folder: the folder just created is shown by the time
    // openFolder() returns.
    QCOMPARE(director->nodeModel()->currentFolder(), folder);
    auto *memo = new Memo(director);
    memo->setName("Дни рождения");
    memo->setComment("мама — 3 мая");
    // No folder is passed: the entry goes into the one currently open, which is why the new folder
    // was opened first.
    director->createOldNode(memo);
    QVERIFY(settled(ok, errors));
    QCOMPARE(ok.last().first().toString(), QStringLiteral("Заметка успешно создана"));
    memo->setComment("мама — 3 мая, папа — 9 июня");
    director->updateOldNode(memo);
    QVERIFY(settled(ok, errors));
    QCOMPARE(ok.last().first().toString(), QStringLiteral("Заметка успешно сохранена"));

    // Renamed and deleted at the root.
    director->openRoot();
    // Both changes are issued without waiting in between. The wait below watches the deletion, and
    // the comparison after it requires the rename to have landed too.
    director->renameOldNote(childNamed(root, "Wi-Fi дома"), "Wi-Fi на даче");
    director->deleteOldNode(childNamed(root, "Список покупок"));
    QVERIFY(QTest::qWaitFor([&] { return !namesIn(held(rootKey)).contains("note:Список покупок"); },
                            20000));
    QVERIFY(errors.isEmpty());

    // What the server holds, decrypted with its own code.
    QCOMPARE(namesIn(held(rootKey)),
             QStringList({"folder:Работа", "folder:Личное", "card:Зарплатная карта",
                          "contact:Стоматолог", "account:Wi-Fi на даче", "folder:Семья"}));
    const QJsonArray family = held(folder->key());
    QCOMPARE(namesIn(family), QStringList({"folderUp:Мои записи", "note:Дни рождения"}));
    QCOMPARE(family.at(1).toObject().value("content").toString(),
             QStringLiteral("мама — 3 мая, папа — 9 июня"));

    // A fresh log-in reads it all back.
    delete director;
    director = new Director;
    gate.reset();
    ServerFixture::reset(client);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    gate = std::make_unique<NetworkGate>(client);
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(activate());
    QCOMPARE(rows(director->nodeModel()), QStringList({"Работа", "Личное", "Зарплатная карта",
                                                       "Стоматолог", "Wi-Fi на даче", "Семья"}));
    auto *again = qobject_cast<Folder *>(childNamed(director->storage()->root(), "Семья"));
    QVERIFY(again);
    director->openFolder(again);
    QVERIFY(
        QTest::qWaitFor([&] { return director->nodeModel()->currentFolder() == again; }, 20000));
    QCOMPARE(rows(director->nodeModel()), QStringList{"Дни рождения"});
    QCOMPARE(again->at(0)->comment(), QStringLiteral("мама — 3 мая, папа — 9 июня"));
}

void TestNotesAgainstServer::refusedWriteShowsTheServersState()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(activate());
    QSignalSpy ok(director, &Director::okMessage);
    QSignalSpy errors(director, &Director::errorMessage);
    // Answers in place of the server's own handling. The reply carries the actionId of the
    // request, so the client can match it to its write, and goes to the connection that sent it.
    server->setHandler("changeNode", [this](const KorvainTestServer::Frame &frame) {
        server->sendJson(QJsonObject{{"command", "changeNode"},
                                     {"actionId", frame.object.value("actionId")},
                                     {"status", "error"},
                                     {"error_code", "100500"},
                                     {"error", "Хранилище недоступно"}},
                         frame.connection);
    });
    Node *card = childNamed(director->storage()->root(), "Зарплатная карта");
    // The local node already has the new name when the write is refused, so the old name can only
    // come back from the server's copy.
    card->setName("Чужая карта");
    director->updateOldNode(card);
    QVERIFY(settled(ok, errors));
    // The message joins the two fields of the reply as "error_code: error".
    QCOMPARE(errors.last().first().toString(), QStringLiteral("100500: Хранилище недоступно"));
    QVERIFY(ok.isEmpty());
    // Waited for separately, since the error message may arrive before the list has been read
    // again.
    QVERIFY(QTest::qWaitFor(
        [&] { return rows(director->nodeModel()).contains("Зарплатная карта"); }, 20000));
    QVERIFY(!rows(director->nodeModel()).contains("Чужая карта"));
}

void TestNotesAgainstServer::newerOwnKeyKeepsTheVault()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    const QString rootName = server->state().vaultRootKey(Alice);
    const QStringList demo{"Работа",     "Личное",         "Зарплатная карта",
                           "Стоматолог", "Список покупок", "Wi-Fi дома"};
    QString workKey;
    // The sub-folder's key is found in the root's content, read here with version 1. It is used
    // later to show that this folder was not rewritten.
    for (const QJsonValue &item : held(rootName, 1)) {
        if (item.toObject().value("name") == "Работа")
            workKey = item.toObject().value("key").toString();
    }
    QVERIFY(!workKey.isEmpty());
    // Blobs are stored by name, so a root written under another name would raise this number.
    const int blobs = server->state().vaults.value(Alice).size();

    // A newer version of Alice's own key: the vault keeps what it held.
    auto &ownKeys = server->state().dialogKeyTable[TestServerState::dialog(Alice, Alice)];
    ownKeys.insert(2, ZD_Crypt::randomBytes(32));
    server->clearRecords();
    QVERIFY(activate());
    QCOMPARE(ContactList::currentUser()->lastKeyVersion(), 2);
    QCOMPARE(rows(director->nodeModel()), demo);
    const auto reads = server->frames("getNode");
    // The first read asks under the name that the newer key gives, where nothing is stored. The
    // second falls back to the name from the older key and finds the vault.
    QCOMPARE(reads.size(), 2);
    QVERIFY(reads.first().object.value("key").toString() != rootName);
    QCOMPARE(reads.last().object.value("key").toString(), rootName);

    // An edit goes under the newer key, under the root's own name: no second root.
    QSignalSpy ok(director, &Director::okMessage);
    QSignalSpy errors(director, &Director::errorMessage);
    director->renameOldNote(childNamed(director->storage()->root(), "Wi-Fi дома"), "Wi-Fi на даче");
    QVERIFY(QTest::qWaitFor(
        [&] { return namesIn(held(rootName, 2)).contains("account:Wi-Fi на даче"); }, 20000));
    // The root was replaced in place: it opens with version 2 and no longer with version 1, while
    // its name and the number of blobs stay the same.
    QVERIFY(held(rootName, 1).isEmpty());
    QCOMPARE(server->state().vaults.value(Alice).size(), blobs);
    QCOMPARE(server->state().vaultRootKey(Alice), rootName);
    QVERIFY(errors.isEmpty());

    // A new session finds it all; a folder last written under the older key still opens.
    QVERIFY(freshSession());
    QStringList renamed = demo;
    renamed.last() = "Wi-Fi на даче";
    QCOMPARE(rows(director->nodeModel()), renamed);
    QVERIFY(!held(workKey, 1).isEmpty());
    auto *work = qobject_cast<Folder *>(childNamed(director->storage()->root(), "Работа"));
    QVERIFY(work);
    director->openFolder(work);
    QVERIFY(QTest::qWaitFor([&] { return director->nodeModel()->currentFolder() == work; }, 20000));
    QCOMPARE(rows(director->nodeModel()),
             QStringList({"Корпоративная почта", "Проекты", "отчёт.txt"}));

    // A session that holds only the older key cannot read the root now, and writes nothing
    // over it.
    ownKeys.remove(2);
    auto keys = ContactList::currentUser()->keys();
    keys.remove(2);
    ContactList::currentUser()->setKeys(keys);
    // The stored text and the number of writes so far are the baseline for showing that nothing
    // was sent.
    const QString stored = server->state().vaults.value(Alice).value(rootName);
    const int writes = server->frames("changeNode").size();
    // A new spy is needed, because the earlier ones watched the Director that freshSession()
    // deleted.
    QSignalSpy unreadable(director, &Director::errorMessage);
    // Called directly rather than through activate(), which waits for a loaded root and would run
    // into its timeout.
    director->init();
    QVERIFY(unreadable.wait(20000));
    QCOMPARE(unreadable.first().first().toString(), QStringLiteral("Не удалось прочитать папку"));
    QVERIFY(!director->storage()->root()->isLoaded());
    auto *memo = new Memo(director);
    memo->setName("Поверх");
    director->createOldNode(memo);
    // Checked without a wait: the refusal is reported before createOldNode() returns.
    QCOMPARE(unreadable.last().first().toString(), QStringLiteral("Папка не загружена"));
    // Lets the event loop run, so that a write sent by mistake would reach the server before the
    // count is compared.
    QTest::qWait(50);
    QCOMPARE(server->frames("changeNode").size(), writes);
    QCOMPARE(server->state().vaults.value(Alice).value(rootName), stored);
}

void TestNotesAgainstServer::perNodeCommands()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(activate());
    QSignalSpy errors(director, &Director::errorMessage);
    Folder *root = director->storage()->root();
    const int shown = director->nodeModel()->rowCount();
    auto *bank = new Account(director);
    bank->setName("Банк");
    // Here the folder is passed explicitly, unlike with createOldNode(). The id turns positive
    // once the entry has been accepted, and the later commands refer to it.
    director->addNote(bank, root);
    QVERIFY(QTest::qWaitFor([&] { return bank->id() > 0; }, 20000));
    QCOMPARE(director->nodeModel()->rowCount(), shown + 1);
    // The server unwraps the node key with the account's own key and reads the title with it.
    QCOMPARE(server->state().noteDisplayInfo(Alice, bank->id()),
             QJsonObject({{"title", "Банк"}, {"type", 2}}));

    director->renameNote(bank, "Банк онлайн");
    // The test does not set the name itself, so the change on the node shows that the rename went
    // through.
    QVERIFY(QTest::qWaitFor([&] { return bank->name() == "Банк онлайн"; }, 20000));
    QCOMPARE(server->state().noteDisplayInfo(Alice, bank->id()).value("title").toString(),
             QStringLiteral("Банк онлайн"));

    director->getTree();
    // The tree holds the one entry made through these commands. The demo vault's entries are
    // stored separately and are not part of it.
    QVERIFY(QTest::qWaitFor([&] { return director->storage()->nodes().size() == 1; }, 20000));
    QCOMPARE(director->storage()->nodes().first()->name(), QStringLiteral("Банк онлайн"));
    QCOMPARE(director->storage()->nodes().first()->id(), bank->id());

    director->deleteNote(bank, root);
    QVERIFY(
        QTest::qWaitFor([&] { return server->state().noteNodes.value(Alice).isEmpty(); }, 20000));
    // The local folder lets go of the entry after the server has, hence a second wait.
    QVERIFY(QTest::qWaitFor([&] { return !root->contains(bank); }, 20000));
    QVERIFY(errors.isEmpty());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestNotesAgainstServer)
#include "tst_notesagainstserver.moc"
