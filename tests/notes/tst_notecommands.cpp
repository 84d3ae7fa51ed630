// The folder and node commands: what each sends, which pending one it repeats, and what its
// parser makes of a reply.
#include "NotesGate.h"
#include "SandboxTestMain.h"
#include "VaultFixture.h"

#include "notes/Account.h"
#include "notes/Folder.h"
#include "notes/FolderCommands.h"
#include "notes/Memo.h"
#include "notes/NodeCommands.h"

#include <QJsonArray>
#include <QtTest>

using namespace logic::note;
using namespace command::note;

namespace {

// A root with a sub-folder and a memo, and an account of the per-node API.
struct Tree {
    // The two accounts share a name but have ids 42 and 43, which lets the duplicate tests tell
    // commands compared by id from those compared by name. The root has two children, the
    // sub-folder and the memo.
    Tree()
    {
        root->setId(0);
        root->setName("Мои записи");
        root->setKey("root");
        sub->setName("Работа");
        sub->createOldKey();
        sub->setFolder(root);
        root->append(sub);
        memo->setName("Список");
        memo->setComment("хлеб");
        memo->setFolder(root);
        root->append(memo);
        account->setId(42);
        account->setName("Почта");
        account->setFolder(root);
        other->setId(43);
        other->setName("Почта");
    }
    // Declared first because the members below use it, and root in turn, in their initialisers. It
    // is the parent of the nodes, directly or through root, so they are deleted together with it.
    QObject owner;
    Folder *root = new Folder(&owner);
    Folder *sub = new Folder(root);
    Memo *memo = new Memo(root);
    Account *account = new Account(&owner);
    Account *other = new Account(&owner);
};

using Send = std::function<bool(NotesGate &, Tree &)>;
using Expect = std::function<QJsonObject(Tree &)>;

// What the last commands' callbacks reported.
QStringList failures;
// Both counters are shared by the commands sent through watched(); nodeReplies() resets them
// before it sends.
int dones = 0;

// Sets the callbacks before the command is handed over, since run() takes ownership. The done
// callback accepts any arguments because the commands report different results.
template <typename Command> bool watched(NotesGate &gate, std::unique_ptr<Command> command)
{
    command->setOnDone([](auto...) { ++dones; });
    command->setOnFail([](int, const QString &text) { failures << text; });
    return gate.run(std::move(command));
}

// Builds a sender for a table row. It takes pointers to members, not nodes, because the rows are
// made before any Tree exists: send<OldCreateFolder>(&Tree::root, &Tree::sub) later creates
// OldCreateFolder(t.root, t.sub). With no arguments the command is built without any.
template <typename Command, typename... Args> Send send(Args Tree::*...args)
{
    // The member pointers are captured by value, as the returned function outlives this call.
    return [=](NotesGate &gate, Tree &t) {
        return watched(gate, std::make_unique<Command>((t.*args)...));
    };
}

// Decrypts the display text with the node's own key, so the tests can look at what the server
// would only see encrypted.
QString title(const QJsonObject &nodeJson, const Node *node)
{
    return QString::fromUtf8(node->key.decrypt(nodeJson.value("display_info").toString()));
}

} // namespace

// QTest::addColumn and QFETCH need a metatype for their column types, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(Expect)

class TestNoteCommands : public QObject {
    Q_OBJECT
private slots:
    // Keys are set again for each test, but the contact list is loaded only if user 1001 is not
    // yet the current one.
    void init() { holdVectorKeys(); }

    void frames_data();
    void frames();
    void renameCarriesTheNewTitle_data();
    void renameCarriesTheNewTitle();
    void duplicates_data();
    void duplicates();
    void getNodeReplies_data();
    void getNodeReplies();
    void nodeReplies_data();
    void nodeReplies();
    void treeSkipsUnreadableNodes();
};

// Each row pairs a command with the name and the exact body it should send. The body is a function
// because it depends on a Tree that the test creates later, such as the key the sub-folder gets on
// construction.
void TestNoteCommands::frames_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("command");
    QTest::addColumn<Expect>("expected");
    QTest::newRow("read a folder")
        << send<OldGetNode>(&Tree::root) << "getNode" << Expect([](Tree &t) {
               return QJsonObject{{"key", t.root->key()}};
           });
    QTest::newRow("create a folder: parent first")
        << send<OldCreateFolder>(&Tree::root, &Tree::sub) << "changeNode" << Expect([](Tree &t) {
               return QJsonObject{{"update", QJsonArray{t.root->toOldItem(), t.sub->toOldItem()}}};
           });
    QTest::newRow("write a folder")
        << send<OldUpdateFolder>(&Tree::sub) << "changeNode" << Expect([](Tree &t) {
               return QJsonObject{{"update", QJsonArray{t.sub->toOldItem()}}};
           });
    QTest::newRow("create a node")
        << send<OldCreateNode>(&Tree::memo) << "changeNode" << Expect([](Tree &t) {
               return QJsonObject{{"update", QJsonArray{t.memo->toOldJson()}}};
           });
    QTest::newRow("update a node")
        << send<OldUpdateNode>(&Tree::memo) << "changeNode" << Expect([](Tree &t) {
               return QJsonObject{{"update", QJsonArray{t.memo->toOldJson()}}};
           });
    // This command is given no nodes, so its delete list holds a single empty object.
    QTest::newRow("move") << send<OldMoveNode>() << "changeNode" << Expect([](Tree &) {
        return QJsonObject{{"delete", QJsonArray{QJsonObject()}}};
    });
    QTest::newRow("delete all") << send<DeleteAllOldNodes>() << "delete_all_nodes"
                                << Expect([](Tree &) { return QJsonObject(); });
    // Three bodies shared by the rows below: the whole account as JSON, its id alone, and nothing.
    auto nodeJson = Expect([](Tree &t) { return nodeToJson(t.account).toObject(); });
    auto idOnly = Expect([](Tree &) { return QJsonObject{{"id", 42}}; });
    auto empty = Expect([](Tree &) { return QJsonObject(); });
    QTest::newRow("add") << send<AddNote>(&Tree::account) << "add_note" << nodeJson;
    QTest::newRow("save") << send<SaveNote>(&Tree::account) << "save_note" << nodeJson;
    QTest::newRow("display info") << send<UpdateDisplayInfo>(&Tree::account)
                                  << "update_display_info" << nodeJson;
    QTest::newRow("delete") << send<DeleteNote>(&Tree::account) << "delete_note" << idOnly;
    // This command and the next send the same name and body; they are separate classes, which
    // matters when duplicates are looked for.
    QTest::newRow("value") << send<GetNodeValue>(&Tree::account) << "get_note" << idOnly;
    QTest::newRow("note") << send<GetNote>(&Tree::account) << "get_note" << idOnly;
    QTest::newRow("share") << send<ShareNote>(&Tree::account) << "share_note" << idOnly;
    // The node passed to these three commands does not show up in the request. For the tree it
    // becomes the parent of the nodes received, as treeSkipsUnreadableNodes() checks.
    QTest::newRow("tree") << send<GetNodeTree>(&Tree::account) << "get_note_tree" << empty;
    QTest::newRow("root") << send<GetRoot>(&Tree::account) << "get_root" << empty;
    QTest::newRow("shared") << send<GetShared>(&Tree::account) << "get_shared" << empty;
}

void TestNoteCommands::frames()
{
    QFETCH(Send, send);
    QFETCH(QString, command);
    QFETCH(Expect, expected);
    NotesGate gate;
    Tree tree;
    QVERIFY(send(gate, tree));
    QCOMPARE(gate.sent.size(), 1);
    QCOMPARE(gate.sent.first().first, command);
    QJsonObject json = gate.sent.first().second;
    // The action id is a number given on sending, so it is only checked to be positive and then
    // taken out. The rest must match completely, and an additional field would fail the test.
    QVERIFY(json.take("actionId").toInt() > 0);
    // The expected body is computed after the command was sent, so turning an unchanged node into
    // JSON twice has to give the same text, encrypted parts included.
    QCOMPARE(json, expected(tree));
}

void TestNoteCommands::renameCarriesTheNewTitle_data()
{
    QTest::addColumn<bool>("rename");
    QTest::newRow("rename") << true;
    QTest::newRow("display info after the page set the name") << false;
}

// Two ways to the same frame: RenameNote brings the new title itself and leaves the node alone,
// while UpdateDisplayInfo sends the name that the node already has.
void TestNoteCommands::renameCarriesTheNewTitle()
{
    QFETCH(bool, rename);
    NotesGate gate;
    Tree tree;
    if (rename) {
        QVERIFY(gate.run(std::make_unique<RenameNote>(tree.account, "Новое имя")));
        QCOMPARE(tree.account->name(), QStringLiteral("Почта")); // until the server has it
    } else {
        tree.account->setName("Новое имя");
        QVERIFY(gate.run(std::make_unique<UpdateDisplayInfo>(tree.account)));
    }
    QCOMPARE(gate.sent.last().first, QStringLiteral("update_display_info"));
    // The decrypted title is compared as text, so the order of the fields and the type number
    // count as well.
    QCOMPARE(title(gate.sent.last().second, tree.account),
             QStringLiteral("{\"title\":\"Новое имя\",\"type\":2}"));
}

// A command is refused when it repeats a pending one, and each class decides what a repeat is. The
// rows show the differences: some never match, some compare the id or the name, and some allow
// just one at a time.
void TestNoteCommands::duplicates_data()
{
    QTest::addColumn<Send>("first");
    QTest::addColumn<Send>("second");
    QTest::addColumn<bool>("refused");
    // Folder writes go out even when they look the same.
    QTest::newRow("two folder writes")
        << send<OldUpdateFolder>(&Tree::root) << send<OldUpdateFolder>(&Tree::root) << false;
    QTest::newRow("two folder reads")
        << send<OldGetNode>(&Tree::root) << send<OldGetNode>(&Tree::root) << false;
    QTest::newRow("create folder twice") << send<OldCreateFolder>(&Tree::root, &Tree::sub)
                                         << send<OldCreateFolder>(&Tree::root, &Tree::sub) << false;
    QTest::newRow("delete all twice")
        << send<DeleteAllOldNodes>() << send<DeleteAllOldNodes>() << true;
    QTest::newRow("delete same id")
        << send<DeleteNote>(&Tree::account) << send<DeleteNote>(&Tree::account) << true;
    // The ids are 42 and 43, so the equal names do not matter here, unlike for adding.
    QTest::newRow("delete other id")
        << send<DeleteNote>(&Tree::account) << send<DeleteNote>(&Tree::other) << false;
    QTest::newRow("save same id") << send<SaveNote>(&Tree::account)
                                  << send<SaveNote>(&Tree::account) << true;
    // The ids differ, but both accounts have the same name, and that is enough for a refusal.
    QTest::newRow("add same name, other node")
        << send<AddNote>(&Tree::account) << send<AddNote>(&Tree::other) << true;
    // Both would send get_note for id 42, yet they are different classes and so no repeat of each
    // other.
    QTest::newRow("value vs note: other class")
        << send<GetNodeValue>(&Tree::account) << send<GetNote>(&Tree::account) << false;
    // Written as its own lambda because RenameNote needs a title, which send() cannot pass. Both
    // commands go out as update_display_info and are still not taken for duplicates.
    QTest::newRow("rename while display info pending")
        << send<UpdateDisplayInfo>(&Tree::account) << Send([](NotesGate &g, Tree &t) {
               return g.run(std::make_unique<RenameNote>(t.account, "x"));
           })
        << false;
    // The arguments differ, but only one tree request may be pending, whatever node it was made
    // with.
    QTest::newRow("tree twice") << send<GetNodeTree>(&Tree::account)
                                << send<GetNodeTree>(&Tree::other) << true;
    QTest::newRow("shared twice") << send<GetShared>(&Tree::account)
                                  << send<GetShared>(&Tree::other) << true;
    QTest::newRow("root twice") << send<GetRoot>(&Tree::account) << send<GetRoot>(&Tree::other)
                                << true;
    // Only the first pending command of a name is compared.
    QTest::newRow("second pending not compared") << Send([](NotesGate &g, Tree &t) {
        // Leaves deletes of 42 and 43 pending. The third command asks for 43 again, is compared
        // with the one for 42 only, and is therefore sent.
        return g.run(std::make_unique<DeleteNote>(t.account)) &&
               g.run(std::make_unique<DeleteNote>(t.other));
    }) << send<DeleteNote>(&Tree::other) << false;
}

// The first command is never answered, so it is still pending when the second one is tried.
void TestNoteCommands::duplicates()
{
    QFETCH(Send, first);
    QFETCH(Send, second);
    QFETCH(bool, refused);
    NotesGate gate;
    Tree tree;
    QVERIFY(first(gate, tree));
    // Counted here and not taken as one, because the first sender of the last row sends two
    // frames.
    const int before = gate.sent.size();
    QCOMPARE(second(gate, tree), !refused);
    // A refused command must leave no trace: after one frame the count stays at 1, and otherwise
    // it becomes 2.
    QCOMPARE(gate.sent.size(), before + (refused ? 0 : 1));
}

void TestNoteCommands::getNodeReplies_data()
{
    const QJsonObject v = vaultVectors();
    const QString everyKind = v.value("every_kind_blob").toString();
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("children"); // -1: a failure, the children untouched
    QTest::addColumn<QString>("failure");
    // A missing, null or empty value counts as an empty folder, not as an error; this is how a new
    // vault looks.
    QTest::newRow("no value: nothing stored yet") << QJsonObject() << 0 << "";
    QTest::newRow("null") << QJsonObject{{"value", QJsonValue::Null}} << 0 << "";
    QTest::newRow("empty text") << QJsonObject{{"value", ""}} << 0 << "";
    QTest::newRow("blob of an array") << QJsonObject{{"value", everyKind}} << 6 << "";
    QTest::newRow("blob of an empty array")
        << QJsonObject{{"value", v.value("empty_root_blob")}} << 0 << "";
    QTest::newRow("not Base64") << QJsonObject{{"value", "!!!! not a blob ****"}} << -1
                                << "it is not a folder blob";
    // Exchanges the character at index 10 for "A", or for "B" if it is an "A" already, so the text
    // always changes. It remains valid Base64, so the fault has to be noticed after decoding.
    QTest::newRow("one byte changed")
        << QJsonObject{{"value",
                        QString(everyKind).replace(10, 1, everyKind.at(10) == 'A' ? "B" : "A")}}
        << -1 << "it is not a folder blob";
    QTest::newRow("a number") << QJsonObject{{"value", 5}} << -1 << "it is not a folder blob";
    QTest::newRow("an object") << QJsonObject{{"value", QJsonObject{{"a", 1}}}} << -1
                               << "it is not a folder blob";
    // The failure text joins the code and the message from the server as "7: nope".
    QTest::newRow("status error") << QJsonObject{{"status", "error"},
                                                 {"error_code", "7"},
                                                 {"error", "nope"}}
                                  << -1 << "7: nope";
    // The status counts before the value: a readable blob does not help, and without error fields
    // the text is empty.
    QTest::newRow("status failed")
        << QJsonObject{{"status", "failed"}, {"value", everyKind}} << -1 << "";
}

void TestNoteCommands::getNodeReplies()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, children);
    QFETCH(QString, failure);
    NotesGate gate;
    Tree tree;
    // Becomes null when the memo is destroyed, which shows whether the old children were replaced.
    QPointer<Memo> old(tree.memo);
    bool done = false;
    // A local list that hides the file-level one, so reports from other tests cannot get in.
    QStringList failures;
    auto command = std::make_unique<OldGetNode>(tree.root);
    // The callback must hand back the very folder the command was made with, not a copy.
    command->setOnDone([&](Folder *f) { done = f == tree.root; });
    command->setOnFail([&](int, const QString &text) { failures << text; });
    QVERIFY(gate.run(std::move(command)));
    gate.answer(reply);
    // On failure the folder keeps its two children and the old memo is still alive, so a bad reply
    // cannot empty a folder on screen.
    if (children < 0) {
        QVERIFY(!done);
        QCOMPARE(failures, QStringList{failure});
        QVERIFY(old);
        QCOMPARE(tree.root->count(), 2);
    } else {
        QVERIFY(done);
        QVERIFY(failures.isEmpty());
        // No events are processed after the reply, so the old child must have been deleted at once
        // and not merely scheduled for it.
        QVERIFY(!old);
        QCOMPARE(tree.root->count(), children);
    }
}

// The state column reads id, version, name. An account starts as "42 -1 Почта", so a row that ends
// the same way shows that the reply changed none of the three.
void TestNoteCommands::nodeReplies_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("failure"); // empty: done
    QTest::addColumn<QString>("state");   // id, version and name of the account afterwards
    // The new node takes the id the server assigned: 42 becomes 77.
    QTest::newRow("add: id") << send<AddNote>(&Tree::account)
                             << QJsonObject{{"status", "ok"}, {"payload", QJsonObject{{"id", 77}}}}
                             << ""
                             << "77 -1 Почта";
    // An id of 0 is not accepted as the id of a new node, and the account keeps its 42.
    QTest::newRow("add: id 0") << send<AddNote>(&Tree::account)
                               << QJsonObject{{"status", "ok"}, {"payload", QJsonObject{{"id", 0}}}}
                               << "error index for node Почта"
                               << "42 -1 Почта";
    QTest::newRow("add: array") << send<AddNote>(&Tree::account)
                                << QJsonObject{{"status", "ok"}, {"payload", QJsonArray()}}
                                << "it is not QJsonObject"
                                << "42 -1 Почта";
    // The reply speaks of node 9 while 42 was asked for, so its version 3 must not be taken over.
    QTest::newRow("value: other id")
        << send<GetNodeValue>(&Tree::account)
        << QJsonObject{{"status", "ok"}, {"payload", QJsonObject{{"id", 9}, {"version", 3}}}}
        << "error index for node Почта"
        << "42 -1 Почта";
    QTest::newRow("value: same id")
        << send<GetNodeValue>(&Tree::account)
        << QJsonObject{{"status", "ok"}, {"payload", QJsonObject{{"id", 42}, {"version", 3}}}} << ""
        << "42 3 Почта";
    // A number is no usable node, but saving succeeds all the same: for this command the status
    // decides, not the payload.
    QTest::newRow("save: any payload")
        << send<SaveNote>(&Tree::account) << QJsonObject{{"status", "ok"}, {"payload", 5}} << ""
        << "42 -1 Почта";
    QTest::newRow("save: error status")
        << send<SaveNote>(&Tree::account)
        << QJsonObject{{"status", "error"}, {"error_code", "1"}, {"error", "x"}} << "1: x"
        << "42 -1 Почта";
    QTest::newRow("tree: object") << send<GetNodeTree>(&Tree::account)
                                  << QJsonObject{{"status", "ok"}, {"payload", QJsonObject()}}
                                  << "it is not QJsonArray"
                                  << "42 -1 Почта";
}

void TestNoteCommands::nodeReplies()
{
    QFETCH(Send, send);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, failure);
    QFETCH(QString, state);
    NotesGate gate;
    Tree tree;
    // The list and the counter are file-level and may still hold results of earlier rows.
    failures.clear();
    dones = 0;
    QVERIFY(send(gate, tree));
    gate.answer(reply);
    QCOMPARE(failures, failure.isEmpty() ? QStringList() : QStringList{failure});
    // Together with the line above this asks for exactly one outcome: either one done call and no
    // failure, or one failure and no done call.
    QCOMPARE(dones, failure.isEmpty() ? 1 : 0);
    const QString after = QStringLiteral("%1 %2 %3")
                              .arg(tree.account->id())
                              .arg(tree.account->version())
                              .arg(tree.account->name());
    QCOMPARE(after, state);
}

// One unreadable node must not cost the user the whole tree: of three entries the broken one is
// left out and the other two arrive in order.
void TestNoteCommands::treeSkipsUnreadableNodes()
{
    NotesGate gate;
    Tree tree;
    NodeList received;
    auto command = std::make_unique<GetNodeTree>(&tree.owner);
    command->setOnDone([&](NodeList nodes) { received = nodes; });
    QVERIFY(gate.run(std::move(command)));
    QJsonObject broken = nodeToJson(tree.other).toObject();
    // Without the key version the entry cannot be read; the rest of it stays as it was.
    broken.remove("key_version");
    gate.answer({{"status", "ok"},
                 {"payload", QJsonArray{nodeToJson(tree.account), broken, nodeToJson(tree.memo)}}});
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0)->id(), 42);
    QCOMPARE(received.at(0)->name(), QStringLiteral("Почта"));
    // The class of a received node follows from its JSON, so the memo comes back as a Memo and not
    // as a plain node.
    QVERIFY(qobject_cast<Memo *>(received.at(1)));
    // Received nodes become children of the object given to the command, which therefore owns and
    // deletes them.
    QCOMPARE(received.at(1)->parent(), &tree.owner);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestNoteCommands)
#include "tst_notecommands.moc"
