// The notes Director over a command manager that the test answers: loading, the changes and
// their texts, refusals and time-outs, reloads while replies are on their way, and the key.
#include "LogCapture.h"
#include "NotesGate.h"
#include "SandboxTestMain.h"
#include "VaultFixture.h"

#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "notes/Account.h"
#include "notes/Director.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QTranslator>
#include <QtTest>

using namespace logic::note;

namespace {

// The folder content a "changeNode" item carries, decrypted as the server would not: the test
// holds the user's key.
QJsonArray contentOf(const QJsonObject &item)
{
    // Text that does not decrypt or is no JSON array comes back as an empty array, so a bad blob
    // makes the caller's comparison of names or sizes fail instead of crashing the test.
    return QJsonDocument::fromJson(decryptValue(item.value("value").toString())).array();
}

// Names come in the order they were written. A "folderUp" record points to the parent and is no
// entry, so it is left out. "nameNode" is tried first because cards and contacts use "name" for a
// person: {"nameNode": "B", "name": "h"} gives "B", a memo {"name": "a"} gives "a".
QStringList namesIn(const QJsonArray &content)
{
    QStringList names;
    for (const QJsonValue &v : content) {
        const QJsonObject o = v.toObject();
        if (o.value("type") != "folderUp")
            names << o.value(o.contains("nameNode") ? "nameNode" : "name").toString();
    }
    return names;
}

// Goes through index() and data() as a view does, so a comparison covers what the model shows and
// in which order, not merely what the folder holds.
QStringList rows(const QAbstractItemModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data(NodeModel::NameRole).toString();
    return out;
}

// The plain text that both blob builders below start from, so their blobs differ in the key alone.
// For {"a"} it is [{"content":"","name":"a","type":"note"}]; an empty list gives "[]", a readable
// folder with nothing in it.
QByteArray memoItems(const QStringList &memoNames)
{
    QJsonArray items;
    for (const QString &name : memoNames)
        items.append(QJsonObject{{"type", "note"}, {"name", name}, {"content", ""}});
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// The form of a getNode reply's "value": the JSON is encrypted first and then written as Base64,
// which is plain ASCII, so the Latin-1 conversion loses nothing.
QString blobOf(const QStringList &memoNames)
{
    return QString::fromLatin1(encryptValue(memoItems(memoNames)).toBase64());
}

// A version of the user's key the script gave; any other is a key nobody holds.
QByteArray keyOfVersion(int version)
{
    // A number without a vector, such as the 9 in the data rows, gives 32 bytes of 'o'. That is
    // the right length for AES-256, so writing the blob works and it is the reading that has to
    // fail.
    return version == 1 || version == 2 ? vectorKey(version) : QByteArray(32, 'o');
}

// The blob of some memos written under one version of the user's key.
QString blobUnder(int version, const QStringList &memoNames)
{
    return QString::fromLatin1(
        ZD_Crypt::encrypt(memoItems(memoNames), keyOfVersion(version), AES256, PKCS7).toBase64());
}

// The version whose "root" a key text is, by the script's vectors; 0 for any other text.
int rootNameVersion(const QString &keyText)
{
    if (keyText == vaultVectors().value("root_key_text_v1").toString())
        return 1;
    if (keyText == vaultVectors().value("root_key_text").toString())
        return 2;
    // No row of rootUnderEveryHeldVersion() expects a 0, so a request under an unknown name shows
    // up there as a mismatch.
    return 0;
}

} // namespace

using Change = std::function<void(Director *, Folder *)>;
using Stored = QMap<int, int>;
// Lets the std::function travel in a QVariant, which is how addColumn() and QFETCH carry a row's
// values. Stored needs no such line, since Qt declares a QMap of known types itself.
Q_DECLARE_METATYPE(Change)

class TestNoteDirector : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() before and cleanup() after each data row, not just once per test
    // function, so no row sees the frames, signals or nodes of another.
    void init();
    void cleanup();

    void activationReadsTheRoot();
    void getNodeReplies_data();
    void getNodeReplies();
    void rootUnderEveryHeldVersion_data();
    void rootUnderEveryHeldVersion();
    void changes_data();
    void changes();
    void refusedWritesReadTheFolderAgain_data();
    void refusedWritesReadTheFolderAgain();
    void reloadDropsEarlierReplies();
    void reloadWhileWritesArePending();
    void noUsableKey();
    void foldersOpenOnce();
    void logsNameNoData();
    void renameNoteTakesTheNameWhenStored();
    void englishTexts_data();
    void englishTexts();

private:
    // init() and the key reply; true when the root was asked for.
    bool activate();
    void loadRoot(const QStringList &memos);

    // Plays the server. `sent` holds the outgoing frames in order, each as a pair of its name and
    // its JSON body, and answer() replies to one of them; tests keep an index into `sent` to
    // answer an older frame later.
    std::unique_ptr<NotesGate> gate;
    Director *director = nullptr;
    // The spies start empty for each test, so a count such as errors->count() == 1 is a total,
    // while frames are counted as a difference from a size noted earlier.
    QSignalSpy *ok = nullptr;
    QSignalSpy *errors = nullptr;
    // Argument 0 of a request is the number activate() compares with 1001, argument 1 the callback
    // number that runCallback() needs to play the arrival of the key.
    QSignalSpy *keyRequests = nullptr;
    // Listens to the node model throughout a test and checks its signals against its rows. An
    // inconsistency fails the running test even where that test looks at something else.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

void TestNoteDirector::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // Keys and gate are in place before the director exists, so whatever it looks up or sends from
    // its first call on meets them.
    holdVectorKeys();
    gate = std::make_unique<NotesGate>();
    director = new Director;
    tester = std::make_unique<QAbstractItemModelTester>(director->nodeModel());
    ok = new QSignalSpy(director, &Director::okMessage);
    errors = new QSignalSpy(director, &Director::errorMessage);
    keyRequests = new QSignalSpy(ZD_Crypt::instance(), &ZD_Crypt::sgGetGroupKey);
}

void TestNoteDirector::cleanup()
{
    // The client is a singleton and outlives the test, so the override set in init() has to be
    // withdrawn here.
    WSClient::instance()->overrideOnline(std::nullopt);
    delete keyRequests;
    delete ok;
    delete errors;
    // The tester watches a model that belongs to the director and so goes before it. The gate goes
    // last and is still there while the director is being destroyed.
    tester.reset();
    delete director;
    gate.reset();
}

bool TestNoteDirector::activate()
{
    // Noted before init() so that the last line can demand exactly one new frame: an activation
    // that sends nothing, or asks twice at once, returns false.
    const int before = gate->sent.size();
    director->init();
    if (keyRequests->isEmpty())
        return false;
    // takeLast() removes the request as well as reading it, so an empty spy afterwards means that
    // no further key was asked for. reloadDropsEarlierReplies() depends on the same effect.
    const QList<QVariant> request = keyRequests->takeLast();
    if (request.at(0).toInt() != 1001)
        return false;
    // No key is handed over here: the test already holds its keys, and running the callback stands
    // for the reply's arrival.
    ZD_Crypt::instance()->runCallback(request.at(1).toInt());
    return gate->sent.size() == before + 1 && gate->sent.last().first == "getNode";
}

// Gives a test the loaded root it needs before it changes anything, because a folder that is not
// loaded refuses new entries, as getNodeReplies() checks.
void TestNoteDirector::loadRoot(const QStringList &memos)
{
    QVERIFY(activate());
    gate->answer({{"value", blobOf(memos)}});
    QCOMPARE(rows(director->nodeModel()), memos);
}

void TestNoteDirector::activationReadsTheRoot()
{
    // Created before the activation, or the lines of init() itself would be missed.
    LogCapture log;
    QVERIFY(activate());
    // With both vector keys held, the first question goes out under the newest name, the one
    // rootNameVersion() maps to 2.
    QCOMPARE(gate->sent.last().second.value("key").toString(),
             vaultVectors().value("root_key_text").toString());
    gate->answer({{"value", vaultVectors().value("every_kind_blob")}});
    QCOMPARE(rows(director->nodeModel()),
             QStringList({"Почта", "Карта", "Сосед", "Список", "отчёт.pdf", "Работа"}));
    QVERIFY(director->storage()->root()->isLoaded());
    QVERIFY(director->nodeModel()->isRoot());
    const QStringList lines = log.lines();
    // contains() on a string list compares whole lines, so the logged line has to be exactly this
    // signature with nothing after it.
    QVERIFY(lines.contains("void logic::note::Director::init()"));
    QVERIFY(lines.contains("void logic::note::Director::getOldRoot()"));
    QVERIFY(errors->isEmpty());
}

void TestNoteDirector::getNodeReplies_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("readable");
    // A missing value, null and "" all mean that nothing is stored under the name asked for. They
    // are no error; they send the director on to the older name.
    QTest::newRow("no value") << QJsonObject() << true;
    QTest::newRow("null") << QJsonObject{{"value", QJsonValue::Null}} << true;
    QTest::newRow("empty") << QJsonObject{{"value", ""}} << true;
    QTest::newRow("array blob") << QJsonObject{{"value", blobOf({"a"})}} << true;
    QTest::newRow("undecodable") << QJsonObject{{"value", "%%%%"}} << false;
    // The plain text "[]" would be a readable, empty folder. Only the key, which is not among the
    // held ones, makes this row fail.
    const QString otherKey =
        QString::fromLatin1(ZD_Crypt::encrypt("[]", QByteArray(32, 'o'), AES256, PKCS7).toBase64());
    QTest::newRow("undecryptable") << QJsonObject{{"value", otherKey}} << false;
    // Decrypts properly under a held key and is valid JSON, but folder content has to be an array.
    QTest::newRow("not an array")
        << QJsonObject{{"value",
                        QString::fromLatin1(encryptValue(QStringLiteral("{}")).toBase64())}}
        << false;
    QTest::newRow("number") << QJsonObject{{"value", 3}} << false;
    QTest::newRow("object") << QJsonObject{{"value", QJsonObject()}} << false;
    QTest::newRow("status error") << QJsonObject{{"status", "error"}, {"error", "x"}} << false;
    QTest::newRow("status failed") << QJsonObject{{"status", "failed"}} << false;
}

void TestNoteDirector::getNodeReplies()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, readable);
    if (reply.value("value").toString() == "%%%%")
        reply.insert("value", "%%%%");
    QVERIFY(activate());
    gate->answer(reply);
    Folder *root = director->storage()->root();
    // toString() is empty for the number 3 and for an object too, so `readable` has to be asked as
    // well: those rows expect an error, not a second question. The "array blob" row has a
    // non-empty value and skips this part.
    if (readable && reply.value("value").toString().isEmpty()) {
        // Nothing under the newest name: asked for under the older version's name as well,
        // and only then a new root, filed under the newest.
        QCOMPARE(rootNameVersion(gate->sent.last().second.value("key").toString()), 1);
        gate->answer(reply);
        QCOMPARE(rootNameVersion(root->key()), 2);
    }
    QCOMPARE(root->isLoaded(), readable);
    QCOMPARE(errors->count(), readable ? 0 : 1);
    // The text is compared only where the reply carried content of some kind that could not be
    // read. A reply with a "status" is a refusal and is only counted.
    if (!readable && !reply.contains("status"))
        QCOMPARE(errors->first().first().toString(), QStringLiteral("Не удалось прочитать папку"));

    // Whatever the server holds under an unreadable folder is never overwritten.
    const int frames = gate->sent.size();
    auto *memo = new Memo(director);
    memo->setName("new");
    director->createOldNode(memo);
    auto *folder = new Folder(director);
    director->createOldFolder(root, folder);
    // Two creations, one frame each: a new folder's own blob travels in the same changeNode as its
    // parent's, as changes() shows.
    QCOMPARE(gate->sent.size(), frames + (readable ? 2 : 0));
    if (!readable) {
        QCOMPARE(errors->last().first().toString(), QStringLiteral("Папка не загружена"));
        QCOMPARE(root->count(), 0);
        // The refused nodes did not become children of the folder, so they are still the test's to
        // delete.
        delete memo;
        delete folder;
    }
}

void TestNoteDirector::rootUnderEveryHeldVersion_data()
{
    // Versions are listed in ascending order, because the test takes held.last() as the newest.
    QTest::addColumn<QList<int>>("held");
    // Root name (by the version that names it) → version of the key its blob is under; 9 is a
    // key nobody holds.
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QList<int>>("asked");
    // The name the root is filed under once read; 0 when it cannot be read.
    QTest::addColumn<int>("foundUnder");

    QTest::newRow("under the newest") << QList<int>{1, 2} << Stored{{2, 2}} << QList<int>{2} << 2;
    // The question under name 2 brings nothing, the one under name 1 brings a blob that key 1
    // opens. The root then keeps its old name, hence 1 in the last column.
    QTest::newRow("written before the newest arrived")
        << QList<int>{1, 2} << Stored{{1, 1}} << QList<int>{2, 1} << 1;
    QTest::newRow("written since, under its old name")
        << QList<int>{1, 2} << Stored{{1, 2}} << QList<int>{2, 1} << 1;
    QTest::newRow("a new vault") << QList<int>{1, 2} << Stored() << QList<int>{2, 1} << 2;
    QTest::newRow("the newest name first")
        << QList<int>{1, 2} << Stored{{1, 1}, {2, 2}} << QList<int>{2} << 2;
    // Something is stored under name 1 but no held key opens it. Starting a new root here would
    // hide that content, so the root stays unloaded.
    QTest::newRow("older name unreadable: no new root")
        << QList<int>{1, 2} << Stored{{1, 9}} << QList<int>{2, 1} << 0;
    QTest::newRow("only the older key held")
        << QList<int>{1} << Stored{{1, 1}} << QList<int>{1} << 1;
    // Name 1 is the newest this session can form, so there is a single question, and the blob
    // under key 2 cannot be opened.
    QTest::newRow("only the older key held, written under the newer")
        << QList<int>{1} << Stored{{1, 2}} << QList<int>{1} << 0;
}

void TestNoteDirector::rootUnderEveryHeldVersion()
{
    QFETCH(QList<int>, held);
    QFETCH(Stored, stored);
    QFETCH(QList<int>, asked);
    QFETCH(int, foundUnder);
    QMap<int, QByteArray> keys;
    for (int version : held)
        keys.insert(version, vectorKey(version));
    holdUserKeys(keys);

    QVERIFY(activate());
    QList<int> names;
    // An answer can make the director send the next getNode, so the size is read afresh on each
    // turn. With both keys held and {1: 1} stored, the first frame asks for name 2 and gets an
    // empty object, the next asks for name 1 and gets the blob, and the loop ends with names [2,
    // 1].
    for (int next = gate->sent.size() - 1;
         next < gate->sent.size() && gate->sent.at(next).first == "getNode"; ++next) {
        const int name = rootNameVersion(gate->sent.at(next).second.value("key").toString());
        names << name;
        gate->answer(stored.contains(name)
                         ? QJsonObject{{"value", blobUnder(stored.value(name), {"m"})}}
                         : QJsonObject(),
                     next);
    }
    QCOMPARE(names, asked);
    Folder *root = director->storage()->root();
    QCOMPARE(root->isLoaded(), foundUnder != 0);

    const int frames = gate->sent.size();
    auto *memo = new Memo(director);
    memo->setName("new");
    director->createOldNode(memo);
    if (!foundUnder) {
        // What is stored is never replaced by a vault this session cannot read.
        QCOMPARE(gate->sent.size(), frames);
        QCOMPARE(errors->last().first().toString(), QStringLiteral("Папка не загружена"));
        delete memo;
        return;
    }
    QVERIFY(errors->isEmpty());
    // In a new vault the created memo stands alone; otherwise the stored "m" has to survive in
    // front of it.
    QCOMPARE(rows(director->nodeModel()),
             stored.isEmpty() ? QStringList{"new"} : QStringList({"m", "new"}));
    // Written under the name it was found by, encrypted under the newest key alone.
    QCOMPARE(gate->sent.size(), frames + 1);
    const QJsonObject item = gate->sent.last().second.value("update").toArray().first().toObject();
    // The name and the key are independent: for {1: 1} with versions 1 and 2 held, the write goes
    // to name 1 while its blob is under key 2.
    QCOMPARE(rootNameVersion(item.value("key").toString()), foundUnder);
    const QByteArray blob = QByteArray::fromBase64(item.value("value").toString().toLatin1());
    const int newest = held.last();
    // Tried with each held key, since a blob that an older key still opens would be wrong too. For
    // held {1, 2}, version 1 must give no array and version 2 must give one.
    for (int version : held) {
        const QByteArray plain = ZD_Crypt::decrypt(blob, vectorKey(version));
        QCOMPARE(QJsonDocument::fromJson(plain).isArray(), version == newest);
    }
}

void TestNoteDirector::changes_data()
{
    // Each row holds the action, the names expected both in the written blob and in the model, the
    // okMessage text (empty when none may come), and the one model signal with its first row,
    // counted from 0: a fourth entry gives "rowsInserted 3".
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("notice");
    QTest::newRow("create") << Change([](Director *d, Folder *) {
        auto *memo = new Memo(d);
        memo->setName("d");
        d->createOldNode(memo);
    }) << QStringList({"a", "b", "c", "d"})
                            << "Заметка успешно создана"
                            << "rowsInserted 3";
    QTest::newRow("update") << Change([](Director *d, Folder *root) {
        // The entry is edited first and then handed over. Its name does not change, so the signal
        // for row 1 is what tells this row from an action without effect.
        auto *memo = qobject_cast<Memo *>(root->at(1));
        memo->setComment("changed");
        d->updateOldNode(memo);
    }) << QStringList({"a", "b", "c"})
                            << "Заметка успешно сохранена"
                            << "dataChanged 1";
    QTest::newRow("rename") << Change([](Director *d, Folder *root) {
        d->renameOldNote(root->at(0), "z");
    }) << QStringList({"z", "b", "c"})
                            << ""
                            << "dataChanged 0";
    QTest::newRow("delete last of three")
        << Change([](Director *d, Folder *root) { d->deleteOldNode(root->at(2)); })
        << QStringList({"a", "b"}) << ""
        << "rowsRemoved 2";
    QTest::newRow("create folder") << Change([](Director *d, Folder *root) {
        auto *folder = new Folder(d);
        folder->setName("f");
        // The key is made before the folder is handed over, because the item written into the
        // parent carries it.
        folder->createOldKey();
        d->createOldFolder(root, folder);
    }) << QStringList({"a", "b", "c", "f"})
                                   << ""
                                   << "rowsInserted 3";
}

void TestNoteDirector::changes()
{
    QFETCH(Change, change);
    QFETCH(QStringList, written);
    QFETCH(QString, okText);
    QFETCH(QString, notice);
    loadRoot({"a", "b", "c"});
    Folder *root = director->storage()->root();
    NodeModel *model = director->nodeModel();
    QStringList notices;
    QObject listening; // goes before `notices` does
    // The model lives until cleanup(), longer than the list these lambdas write to. Using
    // `listening` as their context ends the connections with it.
    connect(
        model, &QAbstractItemModel::rowsInserted, &listening,
        [&](const QModelIndex &, int first) { notices << QString("rowsInserted %1").arg(first); });
    connect(
        model, &QAbstractItemModel::rowsRemoved, &listening,
        [&](const QModelIndex &, int first) { notices << QString("rowsRemoved %1").arg(first); });
    connect(model, &QAbstractItemModel::dataChanged, &listening,
            [&](const QModelIndex &at) { notices << QString("dataChanged %1").arg(at.row()); });
    connect(model, &QAbstractItemModel::modelReset, &listening, [&] { notices << "reset"; });

    change(director, root);
    QCOMPARE(gate->sent.last().first, QStringLiteral("changeNode"));
    // A change writes the whole parent folder again, not the touched entry alone: for "rename" the
    // blob names z, b and c.
    const QJsonArray update = gate->sent.last().second.value("update").toArray();
    QCOMPARE(update.first().toObject().value("key").toString(), root->key());
    QCOMPARE(namesIn(contentOf(update.first().toObject())), written);
    if (update.size() == 2) {
        // The new folder's own blob: only the record naming its parent.
        const QJsonArray own = contentOf(update.at(1).toObject());
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().toObject().value("type").toString(), QStringLiteral("folderUp"));
        QCOMPARE(own.first().toObject().value("key").toString(), root->key());
    }
    // Compared before the reply is given: the change shows at once and does not wait for the
    // server.
    QCOMPARE(rows(model), written);
    gate->answer({{"status", "ok"}});
    // Checked after the reply, so a successful write adds no signal of its own. Exactly one
    // precise notice and no reset means that views need not rebuild their rows.
    QCOMPARE(notices, QStringList{notice});
    QCOMPARE(ok->count(), okText.isEmpty() ? 0 : 1);
    if (!okText.isEmpty())
        QCOMPARE(ok->first().first().toString(), okText);
    QVERIFY(errors->isEmpty());
}

void TestNoteDirector::refusedWritesReadTheFolderAgain_data()
{
    QTest::addColumn<QJsonObject>("reply"); // empty: the deadline passes
    QTest::addColumn<QString>("error");
    // The message joins the reply's code and text, "5" and "denied", as "5: denied". The next row
    // has neither, and the director's own text takes their place.
    QTest::newRow("error status") << QJsonObject{{"status", "error"},
                                                 {"error_code", "5"},
                                                 {"error", "denied"}}
                                  << "5: denied";
    QTest::newRow("failed status")
        << QJsonObject{{"status", "failed"}} << "Не удалось сохранить папку";
    QTest::newRow("no reply") << QJsonObject() << "Сервер не отвечает";
}

void TestNoteDirector::refusedWritesReadTheFolderAgain()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, error);
    loadRoot({"a", "b"});
    Folder *root = director->storage()->root();
    auto *memo = qobject_cast<Memo *>(root->at(0));
    // The edit alters the node in place, so after a refusal the folder holds a name the server
    // never stored. That is why it has to be read again.
    memo->setName("edited");
    // The entry's page hears of it while the entry still stands.
    QList<QPair<QPointer<Node>, bool>> told;
    QObject listening;
    connect(director, &Director::nodeSaved, &listening, [&](Node *node, bool saved) {
        told.append({node, saved});
    });
    director->updateOldNode(memo);
    const int frames = gate->sent.size();
    if (reply.isEmpty())
        gate->expire();
    else
        gate->answer(reply);
    QCOMPARE(told.size(), 1);
    // The new read has been asked for but not answered yet, so the QPointer must still lead to the
    // memo; the children are replaced when that answer comes.
    QCOMPARE(told.first().first.data(), memo);
    QVERIFY(!told.first().second);
    QCOMPARE(errors->count(), 1);
    QCOMPARE(errors->first().first().toString(), error);
    QVERIFY(ok->isEmpty());
    // The folder is read again and shows what the server holds.
    QCOMPARE(gate->sent.size(), frames + 1);
    QCOMPARE(gate->sent.last().first, QStringLiteral("getNode"));
    QCOMPARE(gate->sent.last().second.value("key").toString(), root->key());
    // The reply still names "a", so the local "edited" has to give way to it.
    gate->answer({{"value", blobOf({"a", "b"})}});
    QCOMPARE(rows(director->nodeModel()), QStringList({"a", "b"}));
    QVERIFY(ok->isEmpty());
}

void TestNoteDirector::reloadDropsEarlierReplies()
{
    QVERIFY(activate());
    const int firstRead = gate->sent.size() - 1;
    director->init();
    // Taken out of the spy so that the check after the third init() can tell whether it asked for
    // another key.
    const QList<QVariant> second = keyRequests->takeLast();
    // Activated again while that key request is in flight: its one reply serves both
    // activations, and the earlier one reads nothing.
    director->init();
    QVERIFY(keyRequests->isEmpty());
    ZD_Crypt::instance()->runCallback(second.at(1).toInt());
    const int secondRead = gate->sent.size() - 1;
    // One key reply for two activations leads to a single getNode, directly after the first one.
    QCOMPARE(secondRead, firstRead + 1);
    // The first read is answered although a newer one is on its way. Its content must be dropped,
    // leaving the root empty and not loaded until the second reply fills it.
    gate->answer({{"value", blobOf({"old"})}}, firstRead);
    QCOMPARE(director->storage()->root()->count(), 0);
    QVERIFY(!director->storage()->root()->isLoaded());
    gate->answer({{"value", blobOf({"new"})}}, secondRead);
    QCOMPARE(rows(director->nodeModel()), QStringList{"new"});
}

void TestNoteDirector::reloadWhileWritesArePending()
{
    loadRoot({"a", "b"});
    // This pointer stays good across the second activation: the root object is kept and only its
    // children are deleted.
    Folder *root = director->storage()->root();
    // A sub-folder being read and an entry being written when the section is activated again.
    auto *sub = new Folder(root);
    sub->createOldKey();
    director->createOldFolder(root, sub);
    // Each index is noted right after its frame was sent, because the replies come later and in
    // another order: rename, create, read.
    const int create = gate->sent.size() - 1;
    QPointer<Node> entry(root->at(0));
    director->renameOldNote(entry, "x");
    const int rename = gate->sent.size() - 1;
    // A loaded folder opens without asking the server. Clearing the flag forces a getNode, so that
    // a read is under way as well as the two writes.
    sub->setLoaded(false);
    director->openFolder(sub);
    const int read = gate->sent.size() - 1;
    QVERIFY(activate());
    // The activation deleted the entry while its rename was unanswered; only a QPointer can show
    // that.
    QVERIFY(!entry);
    // A refusal, a success and a folder's content, all for nodes that went with the reload. None
    // of them may give a message, switch the shown folder or add rows.
    gate->answer({{"status", "error"}}, rename);
    gate->answer({{"status", "ok"}}, create);
    gate->answer({{"value", blobOf({"inner"})}}, read);
    QVERIFY(errors->isEmpty());
    QVERIFY(ok->isEmpty());
    QCOMPARE(director->nodeModel()->currentFolder(), root);
    // Empty because the new read of the root has not been answered.
    QCOMPARE(rows(director->nodeModel()), QStringList());
}

void TestNoteDirector::noUsableKey()
{
    // One byte short of an AES-256 key: a key is held but cannot be used, so its arrival ends in a
    // message and no getNode.
    holdUserKeys({{1, QByteArray(31, 'k')}});
    const int frames = gate->sent.size();
    director->init();
    QCOMPARE(keyRequests->count(), 1);
    ZD_Crypt::instance()->runCallback(keyRequests->first().at(1).toInt());
    QCOMPARE(gate->sent.size(), frames);
    QCOMPARE(errors->count(), 1);
    QCOMPARE(errors->first().first().toString(), QStringLiteral("Нет ключа для заметок"));
    // Asking for the tree or opening the root directly must not get round the missing key either.
    director->getTree();
    director->openFolder(director->storage()->root());
    QCOMPARE(gate->sent.size(), frames);
}

void TestNoteDirector::foldersOpenOnce()
{
    QVERIFY(activate());
    gate->answer(
        {{"value",
          QString::fromLatin1(
              encryptValue(QStringLiteral("[{\"type\":\"folder\",\"name\":\"F\",\"key\":\"k1\"},"
                                          "{\"type\":\"note\",\"name\":\"m\"}]"))
                  .toBase64())}});
    NodeModel *model = director->nodeModel();
    auto *folder = qobject_cast<Folder *>(director->storage()->root()->at(0));
    // The item in the parent gives a folder its name and key only; its content takes a read of its
    // own, so the flag is still false.
    QVERIFY(folder && !folder->isLoaded());
    director->openParentFolder(); // at the root: nothing
    QCOMPARE(model->currentFolder(), director->storage()->root());
    const int frames = gate->sent.size();
    director->openFolder(folder);
    QCOMPARE(gate->sent.size(), frames + 1);
    QCOMPARE(gate->sent.last().second.value("key").toString(), QStringLiteral("k1"));
    QCOMPARE(model->currentFolder(), director->storage()->root()); // until the reply
    gate->answer({{"value", blobOf({"inner"})}});
    QCOMPARE(model->currentFolder(), folder);
    QVERIFY(!model->isRoot());
    QCOMPARE(rows(model), QStringList{"inner"});
    director->openParentFolder();
    QCOMPARE(model->currentFolder(), director->storage()->root());
    // The children from the first opening are used again: the frame count stays at frames + 1 and
    // the folder is shown at once, without a reply.
    director->openFolder(folder);
    QCOMPARE(gate->sent.size(), frames + 1);
    QCOMPARE(model->currentFolder(), folder);
}

void TestNoteDirector::logsNameNoData()
{
    LogCapture log;
    QVERIFY(activate());
    gate->answer(
        {{"value",
          QString::fromLatin1(
              encryptValue(
                  QStringLiteral(
                      "[{\"type\":\"folder\",\"name\":\"Секретная папка\",\"key\":\"S3CR3TKEY\"}]"))
                  .toBase64())}});
    auto *folder = qobject_cast<Folder *>(director->storage()->root()->at(0));
    director->openFolder(folder);
    gate->answer({{"value", ""}});
    auto *memo = new Memo(director);
    memo->setName("Пароль от банка");
    director->createOldNode(memo);
    gate->answer({{"status", "ok"}});
    const QString all = log.lines().join('\n');
    // These two names show that the capture saw the work at all. Without them the loop below would
    // pass on an empty log.
    QVERIFY(all.contains("getOldNote"));
    QVERIFY(all.contains("select"));
    // The log is searched as one text, so a fragment is enough: "Секретная" is found in a line
    // holding "Секретная папка". The root's name and key count as data too.
    for (const QString &secret :
         {QStringLiteral("Секретная"), QStringLiteral("S3CR3TKEY"), QStringLiteral("Пароль"),
          QStringLiteral("Мои записи"), director->storage()->root()->key()})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
}

void TestNoteDirector::renameNoteTakesTheNameWhenStored()
{
    QVERIFY(activate());
    auto *account = new Account(director);
    account->setId(9);
    account->setName("old");
    // Unlike renameOldNote(), which shows the new name before the reply, this call leaves the old
    // name standing until the server has confirmed.
    director->renameNote(account, "new");
    QCOMPARE(gate->sent.last().first, QStringLiteral("update_display_info"));
    QCOMPARE(account->name(), QStringLiteral("old"));
    // A second rename during the first is refused, not queued, so "newer" is lost and the reply to
    // the first one sets "new".
    director->renameNote(account, "newer");
    QCOMPARE(errors->count(), 1);
    QCOMPARE(errors->first().first().toString(), QStringLiteral("Запрос уже выполняется"));
    gate->answer({{"status", "ok"}, {"payload", QJsonObject()}}, gate->sent.size() - 1);
    QCOMPARE(account->name(), QStringLiteral("new"));
}

void TestNoteDirector::englishTexts_data()
{
    // Context and source text together are the lookup key and have to match the strings in the
    // program character by character. A text reworded there needs its translation and its row here
    // changed with it.
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    const char *director = "logic::note::Director";
    QTest::newRow("no reply") << director << "Сервер не отвечает"
                              << "Server is not responding";
    QTest::newRow("duplicate") << director << "Запрос уже выполняется"
                               << "Request already in progress";
    QTest::newRow("created") << director << "Заметка успешно создана"
                             << "Note created";
    QTest::newRow("saved") << director << "Заметка успешно сохранена"
                           << "Note saved";
    QTest::newRow("no key") << director << "Нет ключа для заметок"
                            << "The key to your notes is not available";
    QTest::newRow("not loaded") << director << "Папка не загружена"
                                << "The folder has not been loaded";
    QTest::newRow("unreadable") << director << "Не удалось прочитать папку"
                                << "The folder could not be read";
    QTest::newRow("not saved") << director << "Не удалось сохранить папку"
                               << "The folder could not be saved";
    QTest::newRow("upload failed") << director << "Не удалось загрузить файл"
                                   << "The file could not be uploaded";
    QTest::newRow("too large") << director << "Файл слишком большой"
                               << "The file is too large";
    QTest::newRow("download failed") << director << "Не удалось скачать файл"
                                     << "The file could not be downloaded";
    QTest::newRow("file not saved") << director << "Не удалось сохранить файл"
                                    << "The file could not be saved";
    // The root's name is looked up under "QObject", not under the director's context.
    QTest::newRow("root") << "QObject"
                          << "Мои записи"
                          << "My notes";
}

void TestNoteDirector::englishTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    // Asked directly and never installed, so the other tests keep seeing the Russian texts. A pair
    // without a translation gives a null string and fails the comparison.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    QCOMPARE(translator.translate(context.toUtf8(), source.toUtf8()), english);
}

// A class with Q_OBJECT in a .cpp has its meta-object code included after it; without the line
// below, the test slots could not be found or linked.
KORVAIN_SANDBOXED_TEST_MAIN(TestNoteDirector)
#include "tst_notedirector.moc"
