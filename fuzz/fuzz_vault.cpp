// Hostile vault data under a fixed user key. The first byte picks the road: 'B' the rest is the
// "value" of a "getNode" reply (a JSON value when it parses as one, a text otherwise), 'P' the
// rest is plain folder content, encrypted first so that it reaches the JSON reader, 'N' the rest
// is node JSON (one node, or an array as "get_note_tree" delivers). A folder that was read is
// written and read again: what we write must read back the same.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "FuzzSandbox.h"
#include "notes/Folder.h"
#include "notes/FolderCommands.h"
#include "notes/NodeCommands.h"
#include "notes/NodeModel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdlib>

using namespace logic::note;

static QGuiApplication *app = nullptr;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app = FuzzSandbox::start(argc, argv, "fuzz-vault");
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false\ndefault.critical=false"));
    ServerParameters::instance()->setMyUserId(1001);
    ContactList::instance()->loadContactList(
        QJsonObject{{"users", QJsonArray{QJsonObject{{"id", 1001}, {"name", "fuzz"}}}}});
    // The keys of tests/notes/make_vault_vectors.py, so that its blobs are good seeds.
    QHash<int, CLDeclarations::GKData> keys;
    keys[1].key =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    keys[2].key =
        QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    keys[1].valid = keys[2].valid = true;
    ContactList::currentUser()->setKeys(keys);
    // Frames go to no socket; the vault is written as for an account logged in.
    WSClient::instance()->overrideOnline(true);
    return 0;
}

template <typename Command> static void run(std::unique_ptr<Command> command)
{
    CommandBuilder builder(command);
    builder.execute();
}

static QJsonArray itemsOf(const Folder &folder)
{
    QJsonArray items;
    for (const Node *child : folder.childList())
        items.append(child->toOldJson());
    return items;
}

// Reads `value` as a "getNode" reply into a folder shown by a model, then round-trips it.
static void readFolder(const QJsonValue &value)
{
    int actionId = 0;
    NetworkGate gate([&actionId](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    });
    Folder root;
    root.setId(0);
    root.setKey(QStringLiteral("root"));
    NodeModel model(&root);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    bool read = false;
    auto command = std::make_unique<command::note::OldGetNode>(&root);
    command->setOnDone([&read](Folder *) { read = true; });
    run(std::move(command));
    QJsonObject reply{{"command", "getNode"}, {"actionId", actionId}};
    if (!value.isUndefined())
        reply.insert("value", value);
    gate.onResponse(reply);
    if (!read)
        return;
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int role = NodeModel::NameRole; role <= NodeModel::NodeRole; ++role)
            model.data(model.index(r), role);
    }
    const QJsonArray before = itemsOf(root);
    Folder copy;
    copy.setId(0);
    NodeList children;
    if (!command::note::readFolderBlob(decryptValue(root.toOldItem().value("value").toString()),
                                       &copy, &children))
        abort();
    copy.replaceChildren(children);
    if (itemsOf(copy) != before)
        abort();
}

static void readNodes(const QJsonValue &value)
{
    QObject owner;
    if (Node *node = nodeFromJson(value, &owner)) {
        // What we read, we write again under the same keys, and read back the same.
        Node *again = nodeFromJson(nodeToJson(node), &owner);
        if (!again || again->name() != node->name() || again->key.key != node->key.key)
            abort();
    }
    int actionId = 0;
    NetworkGate gate([&actionId](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    });
    run(std::make_unique<command::note::GetNodeTree>(&owner));
    gate.onResponse(QJsonObject{{"command", "get_note_tree"},
                                {"actionId", actionId},
                                {"status", "ok"},
                                {"payload", value.isArray() ? value : QJsonArray{value}}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char road = char(data[0]);
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + rest + "]", &error);
    const QJsonValue asJson =
        error.error == QJsonParseError::NoError && document.array().size() == 1
            ? document.array().first()
            : QJsonValue(QJsonValue::Undefined);
    switch (road) {
    case 'B':
        readFolder(asJson.isUndefined() ? QJsonValue(QString::fromUtf8(rest)) : asJson);
        break;
    case 'P':
        readFolder(QString::fromLatin1(encryptValue(QString::fromUtf8(rest)).toBase64()));
        break;
    case 'N':
        readNodes(asJson);
        break;
    default:
        readFolder(QString::fromLatin1(rest));
        break;
    }
    return 0;
}
