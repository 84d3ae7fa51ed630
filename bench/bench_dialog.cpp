// The dialog: 1 MB of typed text down to "sendMsg" frames (no socket), beside raw EVP
// AES-256-ECB over the same bytes and the bare chain of the same steps with nothing of ours
// (UTF-8, the buffer by raw EVP and zlib, Base64, the frame to a bare QWebSocket); and a history page of 10,000 records through
// loadMessages, beside parsing, raw EVP decryption and a bare QListView of the texts, with the
// memory each message takes.
#include "DialogPeer.h"

#include "chat/ChatModel.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "conversations/UserMessageWidget.h"
#include "core/web/WSClient.h"
#include "platform/LocalZone.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QLoggingCategory>
#include <QStringListModel>
#include <QWebSocket>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>

#include <memory>

namespace {

const QByteArray Key("bench-key-of-the-dialog-pieces!!");
const int PeerId = 5;
const int OwnId = 100;

QString typedText()
{
    // Mixed scripts, about 1 MB of UTF-8.
    static const QString text = [] {
        const QString line = QStringLiteral("Привет, this is a line of typed text — with Cyrillic. ");
        QString all;
        while (all.toUtf8().size() < 1024 * 1024)
            all += line;
        return all;
    }();
    return text;
}

QByteArray rawEcb(const QByteArray &in, const QByteArray &key, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                      reinterpret_cast<const unsigned char *>(key.constData()), nullptr, encrypt);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                     reinterpret_cast<const unsigned char *>(in.constData()), in.size() / 16 * 16);
    total = len;
    EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len);
    out.truncate(total + len);
    return out;
}

struct World {
    ZD_User *peer = dialogPeer(OwnId, PeerId, Key);
};

World &world()
{
    static World w;
    return w;
}

void BM_TypedTextToFrames(benchmark::State &state)
{
    UserMessageWidget page(world().peer, nullptr);
    QObject::connect(&page, &UserMessageWidget::newMessage, WSClient::instance(),
                     &WSClient::sendMessage);
    qint64 bytes = 0;
    WSClient::instance()->setFrameTap([&bytes](const QString &frame) { bytes += frame.size(); });
    const QString text = typedText();
    for (auto _ : state)
        page.sendMessage(text);
    WSClient::instance()->setFrameTap(nullptr);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    benchmark::DoNotOptimize(bytes);
}

void BM_RawEcb(benchmark::State &state)
{
    const QByteArray bytes = typedText().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawEcb(bytes, Key, true));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The buffer as raw EVP and zlib make it: two type bytes, then the CRC-32 of the text, the text
// and PKCS#7 padding under AES-256-ECB.
QByteArray rawBuffer(const QByteArray &text, const QByteArray &key)
{
    const int body = 4 + text.size();
    QByteArray plain(body + 16 - body % 16, char(16 - body % 16));
    qToLittleEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size()))),
        plain.data());
    memcpy(plain.data() + 4, text.constData(), size_t(text.size()));
    return QByteArray(2, '\0') + rawEcb(plain, key, true);
}

// The same steps with nothing of ours: each piece of 4096 characters to UTF-8, the buffer by raw
// EVP, Base64, the "sendMsg" frame's JSON, handed to a bare QWebSocket that is not connected (as
// the figure's connection has no socket, the frame goes nowhere).
void BM_BareChain(benchmark::State &state)
{
    QWebSocket socket;
    const QString text = typedText();
    for (auto _ : state) {
        for (int at = 0; at < text.size(); at += UserMessageWidget::PieceLength) {
            const QByteArray sealed =
                rawBuffer(text.mid(at, UserMessageWidget::PieceLength).toUtf8(), Key);
            const QJsonObject json{{"to", PeerId},
                                   {"msg", QString::fromLatin1(sealed.toBase64())},
                                   {"crypted", 1},
                                   {"key_version", 1},
                                   {"type", "test"},
                                   {"test", "test"}};
            benchmark::DoNotOptimize(socket.sendTextMessage(
                QStringLiteral("sendMsg=") +
                QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        }
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

QJsonArray historyRecords(int count)
{
    QJsonArray records;
    const QByteArray sealed = rawBuffer(QByteArray("A message of the history, read again."), Key);
    const QString text = QString::fromLatin1(sealed.toBase64());
    for (int id = count; id >= 1; --id)
        records << QJsonObject{{"msg_id", id}, {"type", "msg"}, {"from", id % 2 ? PeerId : OwnId},
                               {"to", id % 2 ? OwnId : PeerId}, {"key_version", 1},
                               {"receivedtime", 1718000000 + id}, {"msg", text}};
    return records;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_LoadMessages(benchmark::State &state)
{
    const QJsonArray records = historyRecords(10000);
    const QByteArray page = QJsonDocument(records).toJson(QJsonDocument::Compact);
    size_t perMessage = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        UserMessageWidget widget(world().peer, nullptr);
        widget.loadMessages(QJsonDocument::fromJson(page).array(), false);
        perMessage = (heapInUse() - before) / 10000;
        benchmark::DoNotOptimize(widget.chatModel()->rowCount());
    }
    state.counters["bytes_per_message"] = double(perMessage);
}

void BM_ParseDecryptList(benchmark::State &state)
{
    const QJsonArray records = historyRecords(10000);
    const QByteArray page = QJsonDocument(records).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        QStringList texts;
        for (const QJsonValue &value : QJsonDocument::fromJson(page).array()) {
            const QByteArray sealed =
                QByteArray::fromBase64(value.toObject().value("msg").toString().toLatin1());
            const QByteArray plain = rawEcb(sealed.mid(2), Key, false);
            texts << QString::fromUtf8(plain.mid(4));
        }
        QStringListModel model(texts);
        QListView view;
        view.setModel(&model);
        benchmark::DoNotOptimize(view.model()->rowCount());
    }
}

} // namespace

BENCHMARK(BM_TypedTextToFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDecryptList)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the client's start-up does.
    LocalZone::readOnce();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
