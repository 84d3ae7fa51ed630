// A dialog peer's key hand-over, the frame parsed and taken by the conversation window: 2000
// entries (about 1.5 MB, every one a version the dialog lacks) beside a frame of one entry. And
// the server's key reply for the dialog, parsed and taken by the encryption service, of N and 4N
// entries, every one a version the dialog lacks: the turn the frame arrives in. The peer's keys
// are set back before each frame, outside the time measured.
#include "DialogPeer.h"

#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/ZD_Crypt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const int OwnId = 100;
const int PeerId = 5;
const QByteArray HeldKey("held-key-of-the-dialog-version-1");

int usable(const ZD_User *user)
{
    const auto keys = user->keys();
    return int(std::count_if(keys.cbegin(), keys.cend(),
                             [](const CLDeclarations::GKData &key) { return key.valid; }));
}

struct World {
    ZD_User *peer = nullptr;
    QString wrapped;

    World()
    {
        // The account's own pair, made here: what the peer wraps for it.
        const auto pair = ZD_Crypt::generateRsaKeyPair();
        ServerParameters::instance()->setPrivateKey(pair.second);
        wrapped = QString::fromLatin1(
            ZD_Crypt::rsaPublicEncrypt("key-the-peer-hands-over-00000042", pair.first).toBase64());
        peer = dialogPeer(OwnId, PeerId, HeldKey);
    }

    // The server's "group_key" reply with versions 2 and on, each wrapped for the account.
    QByteArray keyReply(int entries) const
    {
        QJsonObject keys;
        for (int version = 2; version < 2 + entries; ++version)
            keys.insert(QString::number(version) + "_v",
                        QJsonObject{{"gdate", "2024-06-01 12:00:00"}, {"group_key", wrapped}});
        return QJsonDocument(QJsonObject{{"command", "group_key"},
                                         {"your_id", OwnId},
                                         {"from", OwnId},
                                         {"user_id", PeerId},
                                         {"chat_id", 0},
                                         {"group_keys", keys},
                                         {"action_id", 0}})
            .toJson(QJsonDocument::Compact);
    }

    // Versions 2 and on, each wrapped for the account.
    QByteArray frame(int entries) const
    {
        QJsonObject keys;
        for (int version = 2; version < 2 + entries; ++version)
            keys.insert(QString::number(version),
                        QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", wrapped}});
        return QJsonDocument(QJsonObject{{"command", "gk_sent"},
                                         {"from", PeerId},
                                         {"to", OwnId},
                                         {"msg_id", 61},
                                         {"receivedtime", 1718000500},
                                         {"keys", keys}})
            .toJson(QJsonDocument::Compact);
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_HandOver(benchmark::State &state)
{
    World &w = world();
    Wnd_MsgHistory window;
    const QByteArray frame = w.frame(int(state.range(0)));
    const auto held = w.peer->keys();
    bool taken = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.peer->setKeys(held);
        state.ResumeTiming();
        QJsonObject json = QJsonDocument::fromJson(frame).object();
        window.sendGKMsg(&json);
        state.PauseTiming();
        // The rest of what the frame brought is read in the turns after it.
        while (!ZD_Crypt::instance()->keyQueue()->isIdle())
            QCoreApplication::sendPostedEvents();
        taken = taken && usable(w.peer) > int(held.size());
        state.ResumeTiming();
    }
    w.peer->setKeys(held);
    if (!taken)
        state.SkipWithError("the handed-over keys were not taken");
    state.counters["frame_bytes"] = double(frame.size());
}

void BM_KeyReply(benchmark::State &state)
{
    World &w = world();
    const int entries = int(state.range(0));
    const QByteArray frame = w.keyReply(entries);
    const auto held = w.peer->keys();
    ZD_Crypt *crypt = ZD_Crypt::instance();
    const int before = crypt->privateKeyDecryptions();
    for (auto _ : state) {
        QJsonObject json = QJsonDocument::fromJson(frame).object();
        crypt->gotGroupKey(&json);
        // What later turns would read is held by now: they pass over it without a decryption.
        state.PauseTiming();
        for (int version = 2; version < 2 + entries; ++version)
            w.peer->setKey(version, CLDeclarations::GKData{QDateTime(), true, HeldKey});
        while (!crypt->keyQueue()->isIdle())
            QCoreApplication::sendPostedEvents();
        w.peer->setKeys(held);
        state.ResumeTiming();
    }
    state.counters["decryptions_per_frame"] =
        double(crypt->privateKeyDecryptions() - before) / double(state.iterations());
    state.counters["frame_bytes"] = double(frame.size());
}

} // namespace

BENCHMARK(BM_HandOver)->Arg(1)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyReply)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    // scripts/bench.sh runs the two figures' repetitions shuffled together.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
