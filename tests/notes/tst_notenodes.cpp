// The node kinds, their old item and value JSON, the storage and the list model over one
// folder.
#include "SandboxTestMain.h"
#include "VaultFixture.h"

#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"
#include "notes/Storage.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace logic::note;

using Make = std::function<Node *(QObject *)>;
// addColumn() and QFETCH pass values through QVariant, which has to know the type.
Q_DECLARE_METATYPE(Make)

namespace {
// A data row stores the way to build a node, not a node, because nodes are QObjects and cannot be
// copied into a table. Each call gives a new one, owned by the parent or, with nullptr, by the
// caller.
template <typename T> Make maker()
{
    return [](QObject *parent) -> Node * { return new T(parent); };
}
} // namespace

class TestNoteNodes : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, so every node finds the same held keys whatever an earlier test
    // did.
    void init() { holdVectorKeys(); }

    void oldItems_data();
    void oldItems();
    void valueJson_data();
    void valueJson();
    void settersAnnounceChangesOnly();
    void fullPath();
    void fileCreate();
    void storageClearAndLists();
    void modelRolesAndFolders();
    void modelSurvivesReReadAndDeletion();
};

void TestNoteNodes::oldItems_data()
{
    // Within an item each field has a value of its own, so two swapped fields would show: a card
    // has number "1", month "2" and year "3". Cards and contacts keep their title in "nameNode",
    // since "name" is the person's.
    QTest::addColumn<Make>("make");
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QUrl>("page");
    QTest::newRow("account") << maker<Account>()
                             << QJsonObject{{"name", "A"},      {"login", "l"}, {"password", "p"},
                                            {"email", "e"},     {"uri", "u"},   {"comment", "c"},
                                            {"type", "account"}}
                             << QUrl("qrc:/qml/Note/AccountPage.qml");
    QTest::newRow("card") << maker<BankCard>()
                          << QJsonObject{{"nameNode", "B"}, {"numberCard", "1"}, {"month", "2"},
                                         {"year", "3"},     {"name", "h"},       {"surname", "s"},
                                         {"cvc", "9"},      {"comment", "c"},    {"type", "card"}}
                          << QUrl("qrc:/qml/Note/BankCardPage.qml");
    QTest::newRow("contact") << maker<Contact>()
                             << QJsonObject{{"nameNode", "C"},  {"name", "f"},
                                            {"surname", "s"},   {"company", "o"},
                                            {"number", "n"},    {"email", "e"},
                                            {"address", "a"},   {"comment", "c"},
                                            {"type", "contact"}}
                             << QUrl("qrc:/qml/Note/ContactPage.qml");
    QTest::newRow("memo") << maker<Memo>()
                          << QJsonObject{{"name", "M"}, {"content", "text"}, {"type", "note"}}
                          << QUrl("qrc:/qml/Note/MemoPage.qml");
    QTest::newRow("file") << maker<File>()
                          << QJsonObject{{"name", "F"},
                                         {"key_file", "k"},
                                         {"size", "1"},
                                         {"type_file", "txt"},
                                         {"type", "file"}}
                          << QUrl("qrc:/qml/Note/FilePage.qml");
    QTest::newRow("folder") << maker<Folder>()
                            << QJsonObject{{"name", "D"}, {"key", "k"}, {"type", "folder"}}
                            << QUrl("qrc:/qml/Note/FolderPage.qml");
}

void TestNoteNodes::oldItems()
{
    QFETCH(Make, make);
    QFETCH(QJsonObject, item);
    QFETCH(QUrl, page);
    std::unique_ptr<Node> fresh(make(nullptr));
    // A fresh node writes every key, empty.
    QJsonObject empty = item;
    // Blanked in place so that the set of keys stays the same and only the values go. "type" is
    // left alone because a node knows its kind before it has read anything.
    for (auto it = empty.begin(); it != empty.end(); ++it) {
        if (it.key() != "type")
            *it = QString();
    }
    QCOMPARE(fresh->toOldJson().toObject(), empty);
    QCOMPARE(fresh->qmlPage(), page);

    QSignalSpy names(fresh.get(), &Node::nameChanged);
    // An array around the item is not an item: the node must ignore it and stay unloaded.
    fresh->fromOldJson(QJsonArray{item});
    QVERIFY(!fresh->isLoaded());
    fresh->fromOldJson(item);
    QCOMPARE(fresh->toOldJson().toObject(), item);
    // Reading an item changes the name, from empty to "A" for the account, but announces nothing;
    // nameChanged belongs to the setter.
    QCOMPARE(names.count(), 0);
    // An item holds everything an entry has, so reading it completes the node. A folder's item has
    // just its name and key, and the content comes from a separate read.
    QCOMPARE(fresh->isLoaded(), !fresh->isFolder());
    QVERIFY(!fresh->name().isEmpty());

    // A missing key reads as empty and the others still read.
    QJsonObject partial = item;
    // keys() is sorted, so this drops the first key, or the second where the first is "comment".
    // The account, with comment, email, login and so on, loses "email"; the memo loses "content".
    const QString dropped = partial.keys().at(partial.keys().first() == "comment" ? 1 : 0);
    partial.remove(dropped);
    std::unique_ptr<Node> other(make(nullptr));
    other->fromOldJson(partial);
    // Put back as an empty text, because the node writes a key it did not find as "" instead of
    // leaving it out.
    partial.insert(dropped, dropped == "type" ? item.value("type") : QJsonValue(QString()));
    QCOMPARE(other->toOldJson().toObject(), partial);
}

void TestNoteNodes::valueJson_data()
{
    // The value JSON has key names of its own, unlike those of the old items: a card's
    // "numberCard" is "number" here, and month and year are one text, "07/29". "comment" is the
    // one key found in all the rows.
    QTest::addColumn<Make>("make");
    QTest::addColumn<QJsonObject>("value");
    QTest::newRow("account") << maker<Account>()
                             << QJsonObject{{"login", "l"},
                                            {"password", "p"},
                                            {"email", "e"},
                                            {"uri", "u"},
                                            {"comment", "c"}};
    QTest::newRow("card") << maker<BankCard>()
                          << QJsonObject{{"number", "1"},
                                         {"valid_thru", "07/29"},
                                         {"holder_name", "h"},
                                         {"cvc", "9"},
                                         {"comment", "c"}};
    QTest::newRow("contact") << maker<Contact>()
                             << QJsonObject{{"first_name", "f"},   {"second_name", "s"},
                                            {"company_name", "o"}, {"phone_name", "n"},
                                            {"email", "e"},        {"address", "a"},
                                            {"comment", "c"}};
    QTest::newRow("memo") << maker<Memo>() << QJsonObject{{"comment", "m"}};
    QTest::newRow("file") << maker<File>() << QJsonObject{{"comment", "f"}};
}

void TestNoteNodes::valueJson()
{
    QFETCH(Make, make);
    QFETCH(QJsonObject, value);
    std::unique_ptr<Node> node(make(nullptr));
    QSignalSpy changed(node.get(), &Node::valueChanged);
    // The value arrives encrypted under the node's own key.
    node->setValue(
        node->key.encrypt(QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact))));
    QCOMPARE(changed.count(), 1);
    QVERIFY(node->isLoaded());
    // Checked through the base class, so one line serves every kind; for a memo the comment is its
    // whole value, "m".
    QCOMPARE(node->comment(), value.value("comment").toString());
    // Undecryptable: fields and flag stay, the signal still comes.
    std::unique_ptr<Node> other(make(nullptr));
    QSignalSpy again(other.get(), &Node::valueChanged);
    // "{}" is valid JSON and was encrypted properly, but under the first node's key. Each node has
    // its own, so only the decryption can fail here.
    other->setValue(node->key.encrypt("{}"));
    QCOMPARE(again.count(), 1);
    QVERIFY(!other->isLoaded());
}

void TestNoteNodes::settersAnnounceChangesOnly()
{
    Account account;
    QSignalSpy logins(&account, &Account::loginChanged);
    QSignalSpy names(&account, &Node::nameChanged);
    QSignalSpy folders(&account, &Node::folderChanged);
    account.setLogin("a");
    // The repeated value must stay silent: two calls with "a" give one signal, and likewise two
    // with "n".
    account.setLogin("a");
    account.setName("n");
    account.setName("n");
    QCOMPARE(logins.count(), 1);
    QCOMPARE(names.count(), 1);
    Folder folder;
    folder.setId(5);
    account.setFolder(&folder);
    account.setFolder(&folder);
    // setFolder() differs from the setters above: it announces each call, so the same folder given
    // twice counts as 2.
    QCOMPARE(folders.count(), 2);
    QCOMPARE(account.parentId(), 5);
    // Without a folder the parent's id reads as -1. Letting go here also means that the account no
    // longer refers to `folder`, which is destroyed first as the later local.
    account.setFolder(nullptr);
    QCOMPARE(account.parentId(), -1);
}

void TestNoteNodes::fullPath()
{
    Storage storage;
    // The constructor's argument decides who deletes the node, setFolder() decides the path. Both
    // are needed here, since the path follows the folders and not the QObject parents.
    auto *work = new Folder(storage.root());
    work->setName("Work");
    work->setFolder(storage.root());
    auto *mail = new Account(work);
    mail->setName("Mail");
    mail->setFolder(work);
    // Built from the root down: the root's own name comes first, then "Work", then the entry,
    // joined by slashes.
    QCOMPARE(mail->fullPath(), QStringLiteral("Мои записи/Work/Mail"));
    QCOMPARE(storage.root()->fullPath(), QStringLiteral("Мои записи"));
    Account orphan;
    orphan.setName("Mail");
    {
        // Destroyed at the end of this block while the orphan still has it as its folder. The path
        // must then shrink to the entry's own name instead of reading a deleted object.
        Folder gone;
        orphan.setFolder(&gone);
    }
    QCOMPARE(orphan.fullPath(), QStringLiteral("Mail"));
}

void TestNoteNodes::fileCreate()
{
    QTemporaryDir dir;
    // A name without a dot, so the type has to come out empty and the name whole.
    QFile f(dir.filePath("report"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    // QFile buffers its writes; closing puts all 1234 bytes on disk before create() looks at the
    // size.
    f.close();
    File file;
    file.create(QUrl::fromLocalFile(f.fileName()));
    QCOMPARE(file.name(), QStringLiteral("report"));
    QCOMPARE(file.type(), QString());
    QCOMPARE(file.size(), QStringLiteral("1234"));
    // The file's key is kept as Base64 text, 44 characters for 32 bytes, so it is decoded before
    // its length is checked.
    QCOMPARE(QByteArray::fromBase64(file.keyFile().toLatin1()).size(), 32);
    File remote;
    // A URL that is not a local file has no local path, so nothing is read and the size is the
    // text "0", not an empty one.
    remote.create(QUrl("https://example.org/a.txt"));
    QCOMPARE(remote.name(), QString());
    QCOMPARE(remote.size(), QStringLiteral("0"));
}

void TestNoteNodes::storageClearAndLists()
{
    Storage storage;
    storage.root()->setKey("root");
    // Noted before clear(), which deletes the children but keeps the root with its name and key;
    // without the key the root could not be asked for again.
    const QString key = storage.root()->key();
    auto *memo = new Memo(storage.root());
    storage.root()->append(memo);
    QPointer<Memo> child(memo);
    storage.clear();
    QVERIFY(!child);
    QCOMPARE(storage.root()->count(), 0);
    QCOMPARE(storage.root()->name(), QStringLiteral("Мои записи"));
    QCOMPARE(storage.root()->key(), key);

    // setNodes() takes its nodes over: the second call deletes those of the first, which the
    // QPointer shows.
    QPointer<Node> listed(new Memo);
    storage.setNodes({listed.data()});
    auto *kept = new Memo;
    storage.setNodes({kept});
    QVERIFY(!listed);
    Folder folder;
    // The folder is given with each call, so append() and remove() have to agree on it for the
    // count to return to 0.
    storage.append(kept, &folder);
    storage.remove(kept, &folder);
    QCOMPARE(folder.count(), 0);
    storage.clear();
}

void TestNoteNodes::modelRolesAndFolders()
{
    // A model without a folder is a valid state and simply has no rows.
    NodeModel empty(nullptr);
    QCOMPARE(empty.rowCount(), 0);

    Storage storage;
    NodeModel model(storage.root());
    // Created after the model and so destroyed before it, which keeps it watching for the model's
    // whole use here.
    QAbstractItemModelTester tester(&model);
    auto *memo = new Memo(storage.root());
    memo->setName("m");
    auto *sub = new Folder(storage.root());
    model.insertChild(storage.root(), memo);
    model.insertChild(storage.root(), sub);
    QCOMPARE(model.rowCount(), 2);
    const QHash<int, QByteArray> roles = model.roleNames();
    // The numbers themselves are pinned, not just the enum: 257 is Qt::UserRole + 1, and moving a
    // role breaks whoever uses its number.
    QCOMPARE(roles.value(257), QByteArray("name"));
    QCOMPARE(roles.value(262), QByteArray("node"));
    QCOMPARE(model.index(0).data(257).toString(), QStringLiteral("m"));
    QCOMPARE(model.index(0).data(261).toBool(), false);
    QCOMPARE(model.index(1).data(261).toBool(), true);
    QCOMPARE(model.index(0).data(262).value<Node *>(), memo);
    QCOMPARE(model.index(0).data(258).toUrl(),
             QUrl("qrc:/style/newStyle/pics/note/memo_small.png"));
    // 263 lies one past the last role checked here, and row 2 one past the last of two rows. Both
    // have to give an invalid QVariant instead of failing.
    QVERIFY(!model.index(0).data(263).isValid());
    QVERIFY(!model.data(model.index(2), 257).isValid());

    QSignalSpy roots(&model, &NodeModel::isRootChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setCurrentFolder(sub);
    model.setCurrentFolder(sub);
    // Setting the folder that is already shown resets the model again, so two calls count as 2.
    // isRootChanged carries the new state as its argument.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(roots.first().first().toBool(), false);
    model.setCurrentFolder(storage.root());
    QCOMPARE(roots.last().first().toBool(), true);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.childChanged(storage.root(), memo);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    // An empty role list is Qt's way of saying that all roles may have changed, so views read the
    // whole row again.
    QVERIFY(changed.first().at(2).value<QVector<int>>().isEmpty());
    // A folder that is not shown changes without telling the views about rows they don't show.
    auto *inner = new Memo(sub);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.insertChild(sub, inner);
    QCOMPARE(inserted.count(), 0);
    model.removeChild(storage.root(), memo);
    // The removal counts because the root is the shown folder again; of its two entries the
    // sub-folder remains.
    QCOMPARE(model.rowCount(), 1);
}

void TestNoteNodes::modelSurvivesReReadAndDeletion()
{
    // The storage is declared first and destroyed last, so the model never outlives the folders it
    // was given by more than the clear() below asks of it.
    Storage storage;
    NodeModel model(storage.root());
    QAbstractItemModelTester tester(&model);
    auto *sub = new Folder(storage.root());
    model.insertChild(storage.root(), sub);
    model.setCurrentFolder(sub);
    auto *memo = new Memo(sub);
    model.insertChild(sub, memo);
    QCOMPARE(model.rowCount(), 1);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Called on the folder itself, not through the model, which has to notice it all the same. The
    // exchange of one child for two comes as a single reset, not as separate removals and
    // insertions.
    sub->replaceChildren({new Memo(sub), new Memo(sub)});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    // The shown folder goes with a reload: the model shows nothing rather than freed memory.
    storage.clear();
    // The sub-folder was a child of the root and is deleted with it emptied. The model does not
    // fall back to the root; it holds no folder until one is set.
    QVERIFY(!model.currentFolder());
    QCOMPARE(model.rowCount(), 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestNoteNodes)
#include "tst_notenodes.moc"
