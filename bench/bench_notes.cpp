// The notes vault: opening a vault of 1,000 folders holding 10,000 entries (every blob read
// into nodes) against Base64 decoding, raw EVP AES-256-ECB and QJsonDocument::fromJson of the
// same bytes; and saving one entry in a folder of 5,000 (the whole blob rebuilt) against a
// QJsonArray built from plain structs with the same texts, compact toJson, raw EVP and Base64.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"
#include "notes/Account.h"
#include "notes/Folder.h"
#include "notes/FolderCommands.h"
#include "notes/Memo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

using namespace logic::note;

namespace {

const int Folders = 1000;
const int Entries = 10000;
const int BigFolder = 5000;
const QByteArray UserKey =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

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
    if (i % 2) {
        auto *account = new Account(parent);
        account->setName(QStringLiteral("Учётная запись %1").arg(i));
        account->setLogin(QStringLiteral("user%1").arg(i));
        account->setPassword(QStringLiteral("Пароль-%1-секрет").arg(i * 7919));
        account->setEmail(QStringLiteral("user%1@example.org").arg(i));
        account->setUri(QStringLiteral("https://service%1.example.org/login").arg(i % 97));
        account->setComment(QStringLiteral("Заметка к записи номер %1").arg(i));
        return account;
    }
    auto *memo = new Memo(parent);
    memo->setName(QStringLiteral("Памятка %1").arg(i));
    memo->setComment(QStringLiteral("Купить хлеб, молоко и сыр; позвонить в %1:00").arg(i % 24));
    return memo;
}

struct Vault {
    QString rootBlob;
    QStringList folderBlobs;
    QList<QByteArray> plains; // the same content, decrypted: what the baseline parses
};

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
            Folder *folder = folders.at(i % Folders);
            Node *node = entry(i, folder);
            node->setFolder(folder);
            folder->append(node);
        }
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

struct RawEcb {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    explicit RawEcb(bool encrypting)
    {
        static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
        EVP_CipherInit_ex(ctx, cipher, nullptr,
                          reinterpret_cast<const unsigned char *>(UserKey.constData()), nullptr,
                          encrypting);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    ~RawEcb() { EVP_CIPHER_CTX_free(ctx); }
    QByteArray run(const QByteArray &in)
    {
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
    QStringList blobs{v.rootBlob};
    blobs << v.folderBlobs;
    RawEcb ecb(false);
    for (auto _ : state) {
        for (int i = 0; i < blobs.size(); ++i) {
            const QByteArray bytes = QByteArray::fromBase64(blobs.at(i).toLatin1());
            benchmark::DoNotOptimize(ecb.run(bytes.mid(2)).constData());
            benchmark::DoNotOptimize(QJsonDocument::fromJson(v.plains.at(i)).array().size());
        }
    }
}

void BM_VaultOpen(benchmark::State &state)
{
    const Vault &v = vault();
    int actionId = 0;
    NetworkGate gate([&actionId](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    });
    auto read = [&](Folder *folder, const QString &blob) {
        auto command = std::make_unique<command::note::OldGetNode>(folder);
        CommandBuilder builder(command);
        builder.execute();
        gate.onResponse(
            QJsonObject{{"command", "getNode"}, {"actionId", actionId}, {"value", blob}});
    };
    for (auto _ : state) {
        Folder root;
        root.setId(0);
        read(&root, v.rootBlob);
        for (int f = 0; f < root.count(); ++f)
            read(static_cast<Folder *>(root.at(f)), v.folderBlobs.at(f));
        if (root.count() != Folders)
            state.SkipWithError("the root did not read");
    }
}

struct PlainEntry {
    QString type, name, login, password, email, uri, comment;
};

void BM_VaultSaveBaseline(benchmark::State &state)
{
    QVector<PlainEntry> entries;
    for (int i = 0; i < BigFolder; ++i) {
        QObject owner;
        const QJsonObject item = entry(i, &owner)->toOldJson().toObject();
        entries.append({item.value("type").toString(), item.value("name").toString(),
                        item.value("login").toString(), item.value("password").toString(),
                        item.value("email").toString(), item.value("uri").toString(),
                        item.value(i % 2 ? "comment" : "content").toString()});
    }
    RawEcb ecb(true);
    for (auto _ : state) {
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
        plain.append(QByteArray(16 - plain.size() % 16, '\x10'));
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
    for (int i = 0; i < BigFolder; ++i) {
        Node *node = entry(i, &folder);
        node->setFolder(&folder);
        folder.append(node);
    }
    Node *changed = folder.at(BigFolder / 2);
    for (auto _ : state) {
        changed->setComment(changed->comment() + QLatin1Char('.'));
        benchmark::DoNotOptimize(folder.blob().size());
    }
}

} // namespace

BENCHMARK(BM_VaultOpenBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultSaveBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VaultSaveEntry)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));
    holdKey();
    vault();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
