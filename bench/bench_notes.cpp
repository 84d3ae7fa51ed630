// The notes vault: opening a vault of 1,000 folders holding 10,000 entries (every blob read
// into nodes) against Base64 decoding, raw EVP AES-256-ECB and QJsonDocument::fromJson of the
// same bytes; and saving one entry in a folder of 5,000 (the whole blob rebuilt) against a
// QJsonArray built from plain structs with the same texts, compact toJson, raw EVP and Base64;
// and showing a folder of 5,000 entries in the notes list (model reset to the next frame drawn by
// the software backend), beside a bare ListView over a QStringListModel of the same names.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"
#include "notes/Account.h"
#include "notes/Director.h"
#include "notes/Folder.h"
#include "notes/FolderCommands.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"
#include "notes/NoteListWidget.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQuickWidget>
#include <QStringListModel>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

using namespace logic::note;

namespace {

// Divisible by two, which decides how the kinds of entry fall into the folders: see where vault()
// deals them out.
const int Folders = 1000;
const int Entries = 10000;
const int BigFolder = 5000;
// 64 hex digits make the 32 bytes that AES-256 takes; holdKey() gives the account the same key
// that RawEcb runs with.
const QByteArray UserKey =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Gives the process a current user with a key, without a log-in. The order matters: the id set
// first is the id of the one user in the list loaded next, and currentUser() is dereferenced
// unchecked, so that user has to exist by then.
void holdKey()
{
    ServerParameters::instance()->setMyUserId(1001);
    ContactList::instance()->loadContactList(
        QJsonObject{{"users", QJsonArray{QJsonObject{{"id", 1001}, {"name", "bench"}}}}});
    QHash<int, CLDeclarations::GKData> keys;
    keys[1].key = UserKey;
    keys[1].valid = true;
    ContactList::currentUser()->setKeys(keys);
}

// Entries alternate between accounts and memos, with texts of everyday length.
Node *entry(int i, QObject *parent)
{
    // The texts depend on i alone, so the measured code and its baseline get the same content from
    // the same numbers. The caller still has to call setFolder() and append(); the parent given
    // here settles only who deletes the node.
    if (i % 2) {
        auto *account = new Account(parent);
        account->setName(QStringLiteral("Учётная запись %1").arg(i));
        account->setLogin(QStringLiteral("user%1").arg(i));
        // The largest i in use, 9,999, gives 79,182,081, well inside an int.
        account->setPassword(QStringLiteral("Пароль-%1-секрет").arg(i * 7919));
        account->setEmail(QStringLiteral("user%1@example.org").arg(i));
        account->setUri(QStringLiteral("https://service%1.example.org/login").arg(i % 97));
        account->setComment(QStringLiteral("Заметка к записи номер %1").arg(i));
        return account;
    }
    auto *memo = new Memo(parent);
    memo->setName(QStringLiteral("Памятка %1").arg(i));
    // Only even i come here and 24 is even, so the hours run over 0, 2 .. 22.
    memo->setComment(QStringLiteral("Купить хлеб, молоко и сыр; позвонить в %1:00").arg(i % 24));
    return memo;
}

struct Vault {
    QString rootBlob;
    QStringList folderBlobs;
    // One longer than folderBlobs: the root is at 0 and folder f at f + 1.
    QList<QByteArray> plains; // the same content, decrypted: what the baseline parses
};

// Built on the first call and kept for the life of the process; later calls return the same
// object. The nodes it is made from go with the local root, and only strings and bytes stay.
const Vault &vault()
{
    static const Vault v = [] {
        Vault out;
        Folder root;
        root.setId(0);
        root.setName("Мои записи");
        root.setKey("root");
        QList<Folder *> folders;
        for (int f = 0; f < Folders; ++f) {
            auto *folder = new Folder(&root);
            folder->setName(QStringLiteral("Папка %1").arg(f));
            folder->createOldKey();
            folder->setFolder(&root);
            root.append(folder);
            folders << folder;
        }
        for (int i = 0; i < Entries; ++i) {
            // Ten entries a folder, and of one kind: folder 3 gets 3, 1003 .. 9003, all odd and so
            // all accounts, while folder 4 gets memos alone. A folder count that is odd would mix
            // them.
            Folder *folder = folders.at(i % Folders);
            Node *node = entry(i, folder);
            node->setFolder(folder);
            folder->append(node);
        }
        // Taken once the tree is complete. The blobs and the plain texts are added in the same
        // folder order, which both opening benchmarks rely on when they pair them by index.
        out.rootBlob = root.toOldItem().value("value").toString();
        out.plains << QJsonDocument(root.toOldArray()).toJson(QJsonDocument::Compact);
        for (Folder *folder : folders) {
            out.folderBlobs << folder->toOldItem().value("value").toString();
            out.plains << QJsonDocument(folder->toOldArray()).toJson(QJsonDocument::Compact);
        }
        return out;
    }();
    return v;
}

// The bare cipher the baselines are charged with: one context, keyed once in the constructor and
// used again for each run().
struct RawEcb {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    explicit RawEcb(bool encrypting)
    {
        // Looked up once for the process and shared by the encrypting and the decrypting instance,
        // so the lookup stays out of the timed loops.
        static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
        // ECB takes no IV, hence the null; the last argument is 1 to encrypt and 0 to decrypt.
        EVP_CipherInit_ex(ctx, cipher, nullptr,
                          reinterpret_cast<const unsigned char *>(UserKey.constData()), nullptr,
                          encrypting);
        // With padding on, a decrypting update would hold the last block back for a final call,
        // which run() does not make.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    ~RawEcb() { EVP_CIPHER_CTX_free(ctx); }
    QByteArray run(const QByteArray &in)
    {
        // Whole blocks only: 35 bytes in give 32 out, and the last 3 are dropped. An encrypting
        // caller pads first.
        const int n = in.size() / 16 * 16;
        QByteArray out(n, Qt::Uninitialized);
        int len = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                         reinterpret_cast<const unsigned char *>(in.constData()), n);
        return out;
    }
};

void BM_VaultOpenBaseline(benchmark::State &state)
{
    const Vault &v = vault();
    // The root goes first, so that index i means the same folder here and in plains.
    QStringList blobs{v.rootBlob};
    blobs << v.folderBlobs;
    RawEcb ecb(false);
    for (auto _ : state) {
        for (int i = 0; i < blobs.size(); ++i) {
            const QByteArray bytes = QByteArray::fromBase64(blobs.at(i).toLatin1());
            // The first two bytes stand before the ciphertext and are not part of its blocks.
            benchmark::DoNotOptimize(ecb.run(bytes.mid(2)).constData());
            // The JSON comes from the kept plain text, not from the decryption above, whose result
            // is thrown away: the cost of ECB does not depend on the key, so the key need not be
            // the one the blob was made with.
            benchmark::DoNotOptimize(QJsonDocument::fromJson(v.plains.at(i)).array().size());
        }
    }
}

void BM_VaultOpen(benchmark::State &state)
{
    const Vault &v = vault();
    int actionId = 0;
    // Stands in for the network: the callback sends nothing and just notes the actionId of the
    // request, for read() to put into its answer.
    NetworkGate gate([&actionId](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    });
    // One request and its answer with no event loop between them: the callback has to have run
    // inside execute(), or the answer would carry the previous actionId.
    auto read = [&](Folder *folder, const QString &blob) {
        auto command = std::make_unique<command::note::OldGetNode>(folder);
        CommandBuilder builder(command);
        builder.execute();
        gate.onResponse(
            QJsonObject{{"command", "getNode"}, {"actionId", actionId}, {"value", blob}});
    };
    for (auto _ : state) {
        // Made anew each time, so that nodes read before are not there; freeing the tree is part
        // of the measured time.
        Folder root;
        root.setId(0);
        read(&root, v.rootBlob);
        // The count is known only after the root has been read. Child f is paired with blob f, so
        // reading has to keep the order the root was saved in, and the cast holds because vault()
        // puts nothing but folders into the root.
        for (int f = 0; f < root.count(); ++f)
            read(static_cast<Folder *>(root.at(f)), v.folderBlobs.at(f));
        if (root.count() != Folders)
            state.SkipWithError("the root did not read");
    }
}

// One struct for both kinds: a memo leaves login, password, email and uri empty, and its content
// goes into comment.
struct PlainEntry {
    QString type, name, login, password, email, uri, comment;
};

void BM_VaultSaveBaseline(benchmark::State &state)
{
    QVector<PlainEntry> entries;
    for (int i = 0; i < BigFolder; ++i) {
        // Lives for one turn of the loop, so the node is freed as soon as its texts are copied
        // out.
        QObject owner;
        const QJsonObject item = entry(i, &owner)->toOldJson().toObject();
        entries.append({item.value("type").toString(), item.value("name").toString(),
                        item.value("login").toString(), item.value("password").toString(),
                        item.value("email").toString(), item.value("uri").toString(),
                        item.value(i % 2 ? "comment" : "content").toString()});
    }
    RawEcb ecb(true);
    for (auto _ : state) {
        // Entry 2,500, a memo, grows by one character, the same change BM_VaultSaveEntry makes.
        entries[BigFolder / 2].comment += QLatin1Char('.');
        QJsonArray array;
        for (const PlainEntry &e : entries) {
            if (e.type == QLatin1String("note"))
                array.append(
                    QJsonObject{{"type", e.type}, {"name", e.name}, {"content", e.comment}});
            else
                array.append(QJsonObject{{"type", e.type},
                                         {"name", e.name},
                                         {"login", e.login},
                                         {"password", e.password},
                                         {"email", e.email},
                                         {"uri", e.uri},
                                         {"comment", e.comment}});
        }
        QByteArray plain = QJsonDocument(array).toJson(QJsonDocument::Compact);
        // Adds 1 to 16 bytes: 37 become 48, and 48 become 64. Without it run() would cut off the
        // end of the text.
        plain.append(QByteArray(16 - plain.size() % 16, '\x10'));
        // Puts two bytes ahead of the ciphertext, as long as the head the opening baseline skips.
        benchmark::DoNotOptimize((QByteArray(2, '\0') + ecb.run(plain)).toBase64().size());
    }
}

void BM_VaultSaveEntry(benchmark::State &state)
{
    Folder folder;
    folder.createOldKey();
    Folder root;
    root.setId(0);
    folder.setFolder(&root);
    // Filled before the loop, so that an iteration pays for one changed comment and the blob, not
    // for making the nodes.
    for (int i = 0; i < BigFolder; ++i) {
        Node *node = entry(i, &folder);
        node->setFolder(&folder);
        folder.append(node);
    }
    Node *changed = folder.at(BigFolder / 2);
    for (auto _ : state) {
        // The text differs from the last one each time, so no iteration saves an unchanged entry.
        changed->setComment(changed->comment() + QLatin1Char('.'));
        benchmark::DoNotOptimize(folder.blob().size());
    }
}

// Draws a frame and lets the event loop run as it would between two user actions: the rows of
// the folder shown before are deleted later, and must not pile up across iterations.
void settle(QQuickWidget *view)
{
    view->grabFramebuffer();
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions alone when no event loop is running, so they are
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The list as the section shows it, over a Director holding a folder of BigFolder entries.
struct ShownFolder {
    // Declared before the list, which is given a pointer to it: members go in reverse order, so
    // the list is destroyed first.
    logic::note::Director director;
    Folder *big = nullptr;
    std::unique_ptr<NoteListWidget> list;

    ShownFolder()
    {
        Folder *root = director.storage()->root();
        root->setKey("root");
        // The content is made here instead of being fetched, so both folders are marked as loaded
        // by hand.
        root->setLoaded(true);
        big = new Folder(root);
        big->setName(QStringLiteral("Большая папка"));
        big->createOldKey();
        big->setFolder(root);
        big->setLoaded(true);
        root->append(big);
        for (int i = 0; i < BigFolder; ++i) {
            Node *node = entry(i, big);
            node->setFolder(big);
            big->append(node);
        }
        list = std::make_unique<NoteListWidget>(&director);
        list->resize(420, 720);
        list->show();
        director.openRoot();
        // The first frame, with what it costs to set the scene up, is drawn here and not in the
        // first iteration.
        list->grabFramebuffer();
    }
};

// From the model's reset to the next frame: the root is shown and drawn first (not timed), then
// the big folder is shown and its first frame drawn.
void BM_FolderShow(benchmark::State &state)
{
    ShownFolder shown;
    for (auto _ : state) {
        state.PauseTiming();
        // Leaves the big folder, so that showing it below is a change each time.
        shown.director.openRoot();
        settle(shown.list.get());
        state.ResumeTiming();
        shown.director.showFolder(shown.big);
        // Grabbing draws the frame before it returns, which puts the drawing inside the timed
        // part.
        benchmark::DoNotOptimize(shown.list->grabFramebuffer().width());
        state.PauseTiming();
        settle(shown.list.get());
        state.ResumeTiming();
    }
    // The loop ends with the big folder shown, so any other row count means that something else
    // was measured.
    if (shown.director.nodeModel()->rowCount() != BigFolder)
        state.SkipWithError("the folder was not shown");
}

// "names" is the context property set below and "display" the role QStringListModel gives its
// texts. At 64 px a row, a view 720 high has twelve rows in sight, the last one in part.
const char BareList[] = R"(
import QtQuick 2.12
ListView {
    model: names
    delegate: Item {
        width: ListView.view.width
        height: 64
        Image { x: 16; anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/style/newStyle/pics/note/memo_small.png" }
        Text { x: 52; anchors.verticalCenter: parent.verticalCenter; text: display
               font.pixelSize: 14 }
    }
}
)";

// The same names in a bare ListView with an icon and a text per row, reset the same way.
void BM_FolderShowBaseline(benchmark::State &state)
{
    QStringList names;
    // Keeps the 5,000 nodes until the function returns; only their names are used.
    QObject owner;
    for (int i = 0; i < BigFolder; ++i)
        names << entry(i, &owner)->name();
    QStringListModel model;
    QTemporaryFile page(QDir::tempPath() + QStringLiteral("/bare_XXXXXX.qml"));
    // The size less one leaves out the terminating zero. The flush is needed because the view
    // opens the file by name while this object still holds it open.
    if (!page.open() || page.write(BareList) != qint64(sizeof(BareList) - 1) || !page.flush()) {
        state.SkipWithError("the bare list could not be written");
        return;
    }
    QQuickWidget view;
    // Set before the source is loaded, so that the page finds the name when its bindings are first
    // evaluated.
    view.rootContext()->setContextProperty(QStringLiteral("names"), &model);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(page.fileName()));
    // A local file is loaded within setSource(), so the status is final here.
    if (view.status() != QQuickWidget::Ready) {
        state.SkipWithError("the bare list did not load");
        return;
    }
    view.resize(420, 720);
    view.show();
    view.grabFramebuffer();
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the list and draws it outside the timing, the counterpart of going back to the
        // root in BM_FolderShow.
        model.setStringList({});
        settle(&view);
        state.ResumeTiming();
        model.setStringList(names);
        benchmark::DoNotOptimize(view.grabFramebuffer().width());
        state.PauseTiming();
        settle(&view);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_VaultOpenBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultSaveBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultSaveEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderShowBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderShow)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform while it is constructed. A value
    // already in the environment wins, so the benchmark can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The bar is for the software backend, which the client falls back to without a GPU.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));
    // The key is in place before vault() makes its encrypted blobs.
    holdKey();
    vault();
    // QApplication has already taken the options it knows out of argc and argv; the benchmark
    // library reads its own from the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
