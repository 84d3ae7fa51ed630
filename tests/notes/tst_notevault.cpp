// The vault's byte formats against the vectors of make_vault_vectors.py (openssl CLI, zlib,
// Base64, Qt's compact JSON), both ways: what we write equals the script's bytes, and what the
// script wrote reads back.
#include "NotesGate.h"
#include "SandboxTestMain.h"
#include "VaultFixture.h"

#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/FolderCommands.h"
#include "notes/Memo.h"

#include <QJsonArray>
#include <QtTest>

using namespace logic::note;

namespace {

// The script's children of every kind, made through the properties a page writes.
void fillEveryKind(Folder *root)
{
    // Sets the folder link and appends to the list, since neither call is relied on to do the
    // other. The order of the add() calls is the order of the items in the blob, so it must match
    // the script.
    auto add = [root](Node *node, const QString &name) {
        node->setName(name);
        node->setFolder(root);
        root->append(node);
    };
    auto *account = new Account(root);
    account->setLogin("ivan");
    account->setPassword("пароль 1");
    account->setEmail("ivan@example.org");
    account->setUri("https://mail.example.org");
    account->setComment("рабочая");
    add(account, "Почта");
    auto *card = new BankCard(root);
    card->setNumber("4111 1111 1111 1111");
    card->setMonth("07");
    card->setYear("29");
    card->setHolderName("Иван");
    card->setHolderSurname("Петров");
    card->setCvc("123");
    card->setValidThru("07/29"); // not part of the item
    card->setComment("основная");
    add(card, "Карта");
    auto *contact = new Contact(root);
    contact->setFirstName("Пётр");
    contact->setSecondName("Сидоров");
    contact->setCompanyName("ООО «Ромашка»");
    contact->setPhoneNumber("+7 900 000-00-00");
    contact->setEmail("p@example.org");
    contact->setAddress("ул. Ленина, 1");
    contact->setComment("с пятого этажа");
    add(contact, "Сосед");
    auto *memo = new Memo(root);
    // A line break, quotes, a tab, a backslash and a slash: the JSON escaping has to match the
    // script's byte for byte.
    memo->setComment("хлеб\nмолоко \"3.2%\"\t\\ /");
    add(memo, "Список");
    auto *file = new File(root);
    file->setKeyFile("ZmlsZS1rZXk=");
    file->setSize("2048");
    file->setType("pdf");
    file->setComment("not part of the item");
    add(file, "отчёт.pdf");
    auto *folder = new Folder(root);
    // The key is set from JSON because a created one is random and could not match a fixed vector.
    folder->fromOldJson(QJsonObject{{"key", vaultVectors().value("sub_folder_key")}});
    add(folder, "Работа");
}

// The text "root" does not stay as the key: setKey() turns it into a name derived from the held
// user key. The vector keys must therefore be in place before this is called.
Folder *makeRoot(QObject *parent)
{
    auto *root = new Folder(parent);
    root->setId(0);
    root->setName("Мои записи");
    root->setKey("root");
    return root;
}

// The children's items in list order, without the entry that names the parent, because that one is
// not a child.
QJsonArray itemsOf(const Folder *folder)
{
    QJsonArray items;
    for (const Node *child : folder->childList())
        items.append(child->toOldJson());
    return items;
}

// Prepares the script's items for comparison with itemsOf(): the entry naming the parent is in the
// blob, but reading does not make a child of it.
QJsonArray withoutFolderUp(const QJsonArray &items)
{
    QJsonArray out;
    for (const QJsonValue &item : items) {
        if (item.toObject().value("type") != "folderUp")
            out.append(item);
    }
    return out;
}

} // namespace

// Nothing here needs a server. Writing is compared directly with the vectors, and reading runs the
// real command through a gate whose answer the test supplies.
class TestNoteVault : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, which matters because some tests replace
    // the held keys with others.
    void init() { holdVectorKeys(); }

    void rootKeyText();
    void blobsWritten_data();
    void blobsWritten();
    void blobsRead_data();
    void blobsRead();
    void nodeJsonWritten();
    void nodeJsonRead();
    void nodeKeyReaderRefuses_data();
    void nodeKeyReaderRefuses();
    void newFolderKeys();
    void nothingWithoutAUsableKey_data();
    void nothingWithoutAUsableKey();
};

void TestNoteVault::rootKeyText()
{
    const QString expected = vaultVectors().value("root_key_text").toString();
    Folder root;
    root.setKey("root");
    QCOMPARE(root.key(), expected);
    QCOMPARE(root.key().size(), 24);
    // Each held version names it differently; a version not held names nothing.
    root.setKey("root", 1);
    QCOMPARE(root.key(), vaultVectors().value("root_key_text_v1").toString());
    // Version 7 is not among the held keys, and the key text from the previous call must not
    // remain.
    root.setKey("root", 7);
    QVERIFY(root.key().isEmpty());
    // Under a newer key the root is looked for under another name.
    holdUserKeys({{1, vectorKey(1)}, {2, vectorKey(2)}, {3, vectorKey(1)}});
    root.setKey("root");
    QVERIFY(root.key() != expected);
    // Newest first, the reverse of the map's own ascending order.
    QCOMPARE(userKeyVersions(), QList<int>({3, 2, 1}));
}

// The shape selects the tree to build, and the vector names the field that holds the expected
// blob.
void TestNoteVault::blobsWritten_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("vector");
    QTest::newRow("empty root") << "empty"
                                << "empty_root_blob";
    QTest::newRow("root with every kind") << "every"
                                          << "every_kind_blob";
    QTest::newRow("sub-folder names its parent first") << "sub"
                                                       << "sub_folder_blob";
}

void TestNoteVault::blobsWritten()
{
    QFETCH(QString, shape);
    QFETCH(QString, vector);
    const QJsonObject v = vaultVectors();
    QObject owner;
    Folder *root = makeRoot(&owner);
    // The folder to be serialized: the root, except in the "sub" case, where the root serves as
    // the parent.
    const Folder *written = root;
    if (shape == "every") {
        fillEveryKind(root);
    } else if (shape == "sub") {
        auto *sub = new Folder(root);
        sub->fromOldJson(QJsonObject{{"name", "Работа"}, {"key", v.value("sub_folder_key")}});
        // The link to the parent is what lets the sub-folder's blob begin with the parent's entry.
        sub->setFolder(root);
        root->append(sub);
        auto *memo = new Memo(sub);
        memo->setName("Пусто");
        memo->setFolder(sub);
        sub->append(memo);
        written = sub;
    }
    const QJsonObject item = written->toOldItem();
    // Encrypted text can be compared as a string because the format is deterministic: the same
    // tree under the same key gives the same bytes.
    QCOMPARE(item.value("value").toString(), v.value(vector).toString());
    // A sub-folder is stored under its own key, the root under the name derived from the user key.
    QCOMPARE(item.value("key").toString(), shape == "sub" ? v.value("sub_folder_key").toString()
                                                          : v.value("root_key_text").toString());
}

void TestNoteVault::blobsRead_data()
{
    QTest::addColumn<QString>("vector");
    QTest::addColumn<QString>("items");
    QTest::newRow("empty root") << "empty_root_blob"
                                << "";
    QTest::newRow("every kind") << "every_kind_blob"
                                << "every_kind_items";
    QTest::newRow("sub-folder") << "sub_folder_blob"
                                << "sub_folder_items";
    // Written before the newest version arrived: read with the version that opens it.
    QTest::newRow("under an older version") << "every_kind_blob_v1"
                                            << "every_kind_items";
}

void TestNoteVault::blobsRead()
{
    QFETCH(QString, vector);
    QFETCH(QString, items);
    const QJsonObject v = vaultVectors();
    NotesGate gate;
    QObject owner;
    Folder *folder = makeRoot(&owner);
    // A leftover child from an earlier read. Reading must replace the list rather than add to it,
    // and the QPointer turns null once the old child is destroyed.
    auto *stale = new Memo(folder);
    folder->append(stale);
    QPointer<Memo> staleChild(stale);

    auto command = std::make_unique<command::note::OldGetNode>(folder);
    bool done = false;
    // The captured flag must outlive the command, which is handed over to the gate below.
    command->setOnDone([&](Folder *f) { done = f == folder; });
    QVERIFY(gate.run(std::move(command)));
    QCOMPARE(gate.sent.last().first, QStringLiteral("getNode"));
    // The request goes out under the newest key's name in all the rows, including the one whose
    // blob was written with an older version.
    QCOMPARE(gate.sent.last().second.value("key").toString(), v.value("root_key_text").toString());
    gate.answer({{"value", v.value(vector)}});
    // Checked without a wait: the callback has run by the time answer() returns.
    QVERIFY(done);
    QVERIFY(!staleChild);
    const QJsonArray expected = withoutFolderUp(v.value(items).toArray());
    QCOMPARE(itemsOf(folder), expected);
    for (const Node *child : folder->childList()) {
        // Two separate links: folder() is the place in the vault, parent() the QObject owner that
        // deletes the child.
        QCOMPARE(child->folder(), folder);
        QCOMPARE(child->parent(), folder);
        // Leaves are complete once read; a folder waits for its own blob.
        QCOMPARE(child->isLoaded(), !child->isFolder());
    }
}

void TestNoteVault::nodeJsonWritten()
{
    const QJsonObject v = vaultVectors();
    Folder parent;
    // The parent's id goes into the JSON, so it has to be the 7 that the vector holds.
    parent.setId(7);
    Account account;
    account.setId(42);
    account.setFolder(&parent);
    account.setName("Пароли");
    account.setLogin("never written here");
    // Set by hand instead of being generated, so that the wrapped key and the encrypted title
    // match the vector.
    account.key.key = QByteArray::fromHex(v.value("node_key").toString().toLatin1());
    account.key.version = 1; // an older version than the newest: its own key wraps it
    // Compares the whole object, so an additional field such as the login would fail as well.
    QCOMPARE(nodeToJson(&account).toObject(), v.value("node_json").toObject());
}

void TestNoteVault::nodeJsonRead()
{
    const QJsonObject v = vaultVectors();
    QObject owner;
    Node *node = nodeFromJson(v.value("node_json"), &owner);
    QVERIFY(node);
    // The class to create is chosen from the JSON, not by the caller.
    QVERIFY(qobject_cast<Account *>(node));
    QCOMPARE(node->id(), 42);
    QCOMPARE(node->parentId(), 7);
    // The reader keeps the parent's id but sets no folder link, because it is given no folder to
    // look in.
    QVERIFY(!node->folder());
    QCOMPARE(node->name(), QStringLiteral("Пароли"));
    QCOMPARE(node->key.version, 1);
    // The key comes back unwrapped, using the user key of the version named in the JSON.
    QCOMPARE(node->key.key.toHex(), v.value("node_key").toString().toLatin1());
    QCOMPARE(node->parent(), &owner);
    QCOMPARE(node->displayInfo.plainText(), v.value("display_plain").toString());
}

void TestNoteVault::nodeKeyReaderRefuses_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("error");
    QTest::newRow("no key") << QJsonObject{{"key_version", 1}} << "not find key key";
    // The key field is present here, so the reader gets past it and reports the version.
    QTest::newRow("no version") << QJsonObject{{"key", ""}} << "not find key key_version";
}

void TestNoteVault::nodeKeyReaderRefuses()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, error);
    try {
        // The constructor reports a missing field by throwing, so the next line is reached only if
        // it accepted the JSON.
        NodeKey key(json);
        QFAIL("read a node key without its fields");
    } catch (const JsonError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
    QJsonObject node = vaultVectors().value("node_json").toObject();
    // Removes the same field from an otherwise complete node. At this level the failure shows as a
    // null result, not as an exception.
    node.remove(error == "not find key key" ? "key" : "key_version");
    QVERIFY(!nodeFromJson(node, nullptr));
}

void TestNoteVault::newFolderKeys()
{
    // A folder's key is its only name on the server: it must never come out empty or repeat.
    QSet<QString> seen;
    for (int i = 0; i < 300; ++i) {
        Folder folder;
        folder.createOldKey();
        // With this option a stray character gives an empty result instead of being skipped, so
        // the size check below catches it.
        const QByteArray raw = QByteArray::fromBase64(folder.key().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        QCOMPARE(raw.size(), 32);
        // Encoding the 32 bytes again must give the same text, which rules out another alphabet or
        // missing padding.
        QCOMPARE(QString::fromLatin1(raw.toBase64()), folder.key());
        QVERIFY(!seen.contains(folder.key()));
        seen.insert(folder.key());
    }
}

void TestNoteVault::nothingWithoutAUsableKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("no key held") << QByteArray();
    // A key that is held but too short must count as no key at all.
    QTest::newRow("short key") << QByteArray(16, 'k');
}

void TestNoteVault::nothingWithoutAUsableKey()
{
    QFETCH(QByteArray, key);
    // The first row leaves the map without versions, the second holds version 1 with 16 bytes.
    holdUserKeys(key.isEmpty() ? QMap<int, QByteArray>() : QMap<int, QByteArray>{{1, key}});
    QVERIFY(!hasUserKey());
    Folder root;
    root.setKey("root");
    // Naming, writing and reading all end in empty text: nothing is produced under a key that
    // cannot be used.
    QVERIFY(root.key().isEmpty());
    QVERIFY(root.toOldItem().value("value").toString().isEmpty());
    QVERIFY(decryptValue(vaultVectors().value("empty_root_blob").toString()).isEmpty());
    Account account;
    // Names the version that the second row does hold, so wrapping is refused because of the key's
    // length and not for want of a version.
    account.key.version = 1;
    QVERIFY(nodeToJson(&account).toObject().value("key").toString().isEmpty());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestNoteVault)
#include "tst_notevault.moc"
