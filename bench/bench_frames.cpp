// What one frame from the server costs against what it carries: every frame kind with a list
// (a read report, a key reply, a stream of hand-overs, a chat update whose members are resolved,
// the contact list, a history page, a stream of history pages, a stream of messages into the page
// in front), at N and at 4N, and the newest history page again and again, nobody asking,
// through the connection's dispatcher into the conversation window as the program has it. The
// window is shown and active, the dialog in front; after each frame the event loop's posted work
// runs, so that what is drawn once per turn is counted too. The figure is the GUI thread's
// processor time (manual time), which other work on a busy machine leaves alone. A cost that
// grows faster than what the frames carry shows as 4N taking more than four times N
// (bench/ratios.py).
#include "app/ServerParameters.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/main/SecurityWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include <time.h>

namespace {

const int OwnId = 1;
const int PeerId = 2;
const int ChatId = 3000;
const QByteArray DialogKey("frames-benchmark-dialog-key-0001");
const QByteArray ChatKey("frames-benchmark-chat-key-000001");

// The GUI thread's processor time, in seconds.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each iteration: `prepare` untimed, then `work` timed by the thread's processor time.
template <class Prepare, class Work>
void measure(benchmark::State &state, Prepare prepare, Work work)
{
    for (auto _ : state) {
        prepare();
        const double start = threadSeconds();
        work();
        state.SetIterationTime(threadSeconds() - start);
    }
}

QString text(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// What a turn of the event loop does after a frame: posted work, timers due, painting, deletions.
void drain()
{
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns until the keys a frame left for later turns are all read: those turns are not the next
// frame's cost, and its keys are stored only once the last of them is.
void drainKeys()
{
    for (int turn = 0; turn < 100000 && !ZD_Crypt::instance()->keyQueue()->isIdle(); ++turn)
        drain();
    drain();
}

// The frame as the socket hands it on, and the turn after it.
void deliver(const QString &frame)
{
    WSClient::instance()->injectFrame(frame);
    drain();
}

QString encrypted(const QString &plain, const QByteArray &key)
{
    return QString::fromLatin1(ZD_Crypt::encrypt(plain.toUtf8(), key).toBase64());
}

// A dialog record: `from` wrote it to the other one of the two.
QJsonObject dialogRecord(int id, int from, const QString &plain)
{
    return QJsonObject{{"type", "msg"},
                       {"msg_id", id},
                       {"from", from},
                       {"to", from == OwnId ? PeerId : OwnId},
                       {"receivedtime", 1718000000 + id},
                       {"key_version", 1},
                       {"crypted", 1},
                       {"readed", 0},
                       {"msg", encrypted(plain, DialogKey)}};
}

QJsonObject contactRecord(int id)
{
    return QJsonObject{{"id", id},
                       {"name", QStringLiteral("Участник %1").arg(id)},
                       {"login", QStringLiteral("member%1").arg(id)},
                       {"auth", "authed"},
                       {"status", "offline"}};
}

// The account, its peer with the dialog's key and a chat of the two with its key, in the window
// behind the contact flow; the server's answers to the client's requests are given by the
// benchmarks that need them.
struct World {
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ContactChatFlow> flow;
    QStringList sent; // the client's frames, as written
    QString wrappedForMe;
    int nextId = 1000;       // of messages
    int nextMember = 100000; // of chat members nobody has named yet

    World()
    {
        const auto pair = ZD_Crypt::generateRsaKeyPair();
        ServerParameters::instance()->setMyUserId(OwnId);
        ServerParameters::instance()->setPrivateKey(pair.second);
        wrappedForMe = QString::fromLatin1(
            ZD_Crypt::rsaPublicEncrypt("frames-benchmark-handed-over-key", pair.first).toBase64());
        WSClient::instance()->setFrameTap([this](const QString &frame) { sent << frame; });
        // As the main window connects it: a chat's unknown member is asked of the server.
        QObject::connect(ContactList::instance(), &ContactList::requestContactForChat,
                         WSClient::instance(), &WSClient::getContactFromServer);
        ContactList *list = ContactList::instance();
        list->setMyId(OwnId);
        deliver(text(contactList(0)));
        parent = std::make_unique<QWidget>();
        parent->resize(1000, 700);
        flow = std::make_unique<ContactChatFlow>(parent.get());
        window()->setParent(parent.get());
        window()->resize(1000, 700);
        resetKeys();
        window()->openChat(chat(), false);
        window()->openChat(peer(), true);
        parent->show();
        QApplication::setActiveWindow(parent.get());
        drain();
    }

    Wnd_MsgHistory *window() const { return flow->historyWindow; }
    ZD_User *peer() const { return ContactList::instance()->findUser(PeerId); }
    ZD_Chat *chat() const { return ContactList::instance()->findChat(ChatId); }
    UserMessageWidget *dialogPage() const { return window()->userPage(peer()); }

    void resetKeys()
    {
        peer()->setKeys(
            {{1, CLDeclarations::GKData{QDateTime::currentDateTime(), true, DialogKey}}});
        chat()->setKeys({{1, CLDeclarations::GKData{QDateTime::fromSecsSinceEpoch(1718000000), true,
                                                    ChatKey}}});
    }

    // The account's list: itself, the peer, `contacts` more users and the chat of the two.
    static QJsonObject contactList(int contacts)
    {
        QJsonArray users{QJsonObject{{"id", OwnId}, {"name", "Я"}, {"auth", "authed"}},
                         contactRecord(PeerId)};
        for (int i = 0; i < contacts; ++i)
            users.append(contactRecord(10000 + i));
        return QJsonObject{
            {"command", "contact_list"},
            {"users", users},
            {"chats", QJsonArray{QJsonObject{{"id", ChatId},
                                             {"name", "Чат"},
                                             {"owner", OwnId},
                                             {"users", QJsonArray{OwnId, PeerId}}}}}};
    }

    // N live messages of the dialog from `from`, as the server hands them on, under new ids.
    QStringList messages(int from, int count)
    {
        QStringList frames;
        for (int i = 0; i < count; ++i) {
            QJsonObject message = dialogRecord(nextId++, from, QString(200, QLatin1Char('m')));
            message.remove("type");
            message.insert("command", "newmsg");
            frames << text(message);
        }
        return frames;
    }

    // The dialog's page emptied, as a cleared history empties it.
    void clearDialog()
    {
        deliver(text({{"command", "history_deleted"}, {"from", OwnId}, {"user_id", PeerId}}));
        sent.clear();
    }

    // Answers each contact the client asked for, as the server does, until `done` holds. A
    // client that asks a few at a time may take its time between them: waiting is no processor
    // time, and two seconds without a request end it.
    void answerContacts(const std::function<bool()> &done)
    {
        QElapsedTimer idle;
        idle.start();
        while (!done() && idle.elapsed() < 2000) {
            QStringList asked;
            for (const QString &frame : qAsConst(sent)) {
                if (frame.startsWith(QLatin1String("getContact=")))
                    asked << frame;
            }
            sent.clear();
            if (asked.isEmpty()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                continue;
            }
            idle.restart();
            for (const QString &frame : qAsConst(asked)) {
                const int id = QJsonDocument::fromJson(frame.mid(frame.indexOf('=') + 1).toUtf8())
                                   .object()
                                   .value(QLatin1String("contact_id"))
                                   .toInt();
                deliver(text({{"command", "contact_update"}, {"contact", contactRecord(id)}}));
            }
        }
    }
};

// Made by the first benchmark that needs it; gone before the application is, whose widgets it
// holds.
std::unique_ptr<World> theWorld;

World &world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

int shownMessages(const ChatModel *model)
{
    int count = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        count += model->index(row).data().value<QVector<BaseMessage *>>().size();
    return count;
}

// A report of the peer reading N of the account's messages, all in one block of the page in
// front (a long text sent in pieces).
void BM_FrameReadReport(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    const QStringList pieces = w.messages(OwnId, count);
    QJsonArray ids;
    for (const QString &piece : pieces)
        ids.append(QJsonDocument::fromJson(piece.toUtf8()).object().value("msg_id"));
    const QString report = text({{"command", "chat.messages.wasRead"},
                                 {"payload", QJsonObject{{"user_id", PeerId}, {"msg_ids", ids}}}});
    measure(
        state,
        [&] {
            w.clearDialog();
            for (const QString &piece : pieces)
                deliver(piece);
        },
        [&] { deliver(report); });
    if (shownMessages(w.dialogPage()->chatModel()) < count)
        state.SkipWithError("the page did not show the messages");
}

// The server's key reply for the dialog with N versions it lacks, each wrapped for the account:
// the frame's own turn (what it leaves for later turns is not its cost).
void BM_FrameKeyReply(benchmark::State &state)
{
    World &w = world();
    QJsonObject keys;
    for (int version = 2; version < 2 + state.range(0); ++version)
        keys.insert(QString::number(version) + QStringLiteral("_v"),
                    QJsonObject{{"group_key", w.wrappedForMe}, {"gdate", 1718000000}});
    const QString reply = text({{"command", "group_key"},
                                {"your_id", OwnId},
                                {"from", OwnId},
                                {"user_id", PeerId},
                                {"group_keys", keys},
                                {"action_id", 0}});
    measure(
        state,
        [&] {
            drainKeys();
            w.resetKeys();
            w.sent.clear();
        },
        [&] { WSClient::instance()->injectFrame(reply); });
    drainKeys();
    if (!w.peer()->keys().value(1 + int(state.range(0))).valid)
        state.SkipWithError("the newest version was not taken");
    w.resetKeys();
    w.sent.clear();
}

// N hand-overs from the peer, each of 2000 entries whose key is no text, the versions of each
// above the last.
QStringList handOvers(int frames)
{
    const int entries = 2000;
    QStringList stream;
    for (int i = 0; i < frames; ++i) {
        QJsonObject keys;
        for (int version = 2 + i * entries; version < 2 + (i + 1) * entries; ++version)
            keys.insert(QString::number(version),
                        QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", QJsonValue()}});
        stream << text({{"command", "gk_sent"},
                        {"from", PeerId},
                        {"to", OwnId},
                        {"msg_id", 900000 + i},
                        {"receivedtime", 1718000500},
                        {"keys", keys}});
    }
    return stream;
}

// The hand-overs one after another, each in its turn.
void BM_FrameHandOverStream(benchmark::State &state)
{
    World &w = world();
    const QStringList stream = handOvers(int(state.range(0)));
    measure(
        state,
        [&] {
            w.resetKeys();
            drain();
        },
        [&] {
            for (const QString &frame : stream)
                deliver(frame);
        });
    w.resetKeys();
    w.sent.clear();
}

// The same frames parsed alone: what an entry that can't be read may cost.
void BM_FrameHandOverStreamParse(benchmark::State &state)
{
    const QStringList stream = handOvers(int(state.range(0)));
    measure(
        state, [] {},
        [&] {
            for (const QString &frame : stream)
                benchmark::DoNotOptimize(QJsonDocument::fromJson(frame.toUtf8()).object().size());
        });
}

// A chat update naming N members the account does not know, their records asked for and
// answered as the server answers, until every member is on the open chat's page.
void BM_FrameChatUpdate(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    QString update;
    measure(
        state,
        [&] {
            // Members nobody has named before.
            QJsonArray members{OwnId, PeerId};
            for (int i = 0; i < count; ++i)
                members.append(w.nextMember++);
            update = text(
                {{"command", "chat_update"},
                 {"chat",
                  QJsonObject{
                      {"id", ChatId}, {"name", "Чат"}, {"owner", OwnId}, {"users", members}}}});
            w.sent.clear();
        },
        [&] {
            deliver(update);
            w.answerContacts([&] { return w.chat()->members().size() >= count + 2; });
        });
    if (w.chat()->members().size() < count + 2)
        state.SkipWithError("the members were not resolved");
    w.sent.clear();
}

// The account's contact list again with N contacts, as after a reconnect. The benchmarks take
// turns, so the list another size left is replaced first: adding or dropping thousands of
// contacts is not what this frame costs.
void BM_FrameContactList(benchmark::State &state)
{
    World &w = world();
    const QString list = text(World::contactList(int(state.range(0))));
    measure(
        state, [&] { deliver(list); }, [&] { deliver(list); });
    w.sent.clear();
}

// A history page of N of the peer's records into the dialog in front.
void BM_FrameHistoryPage(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    QJsonArray page;
    for (int i = 0; i < count; ++i)
        page.append(dialogRecord(w.nextId + count - i, PeerId, QString(200, QLatin1Char('h'))));
    w.nextId += count + 1;
    const QString history =
        text({{"command", "history_recv"}, {"user_id", PeerId}, {"history", page}});
    measure(
        state, [&] { w.clearDialog(); }, [&] { deliver(history); });
}

// Pages of ten records, newest first, from the id `newest` down: the peer's, or the two sides'
// in turn.
QStringList historyPages(int newest, int pages, bool inTurn)
{
    QStringList stream;
    for (int p = 0; p < pages; ++p) {
        QJsonArray page;
        for (int id = newest - 10 * p; id > newest - 10 * (p + 1); --id)
            page.append(dialogRecord(id, inTurn && id % 2 ? OwnId : PeerId,
                                     QString(200, QLatin1Char('h'))));
        stream << text({{"command", "history_recv"}, {"user_id", PeerId}, {"history", page}});
    }
    return stream;
}

// N history pages of the peer's into the dialog in front, one a turn, each older than the last
// as the server pages the history, after six pages of a conversation in turn: the view stays at
// the newest while the pages join one block far above it.
void BM_FrameHistoryPageStream(benchmark::State &state)
{
    World &w = world();
    const int pages = int(state.range(0));
    const QStringList shown = historyPages(w.nextId + 10 * (pages + 6), 6, true);
    const QStringList stream = historyPages(w.nextId + 10 * pages, pages, false);
    w.nextId += 10 * (pages + 6) + 1;
    measure(
        state,
        [&] {
            w.clearDialog();
            for (const QString &page : shown)
                deliver(page);
        },
        [&] {
            for (const QString &page : stream)
                deliver(page);
        });
    if (shownMessages(w.dialogPage()->chatModel()) < 10 * (pages + 6))
        state.SkipWithError("the page did not show the pages");
    w.sent.clear();
}

// The dialog's newest page sent N times more, nobody asking, one a turn: records the page shows
// already.
void BM_FrameHistoryPageAgain(benchmark::State &state)
{
    World &w = world();
    const QString newest = historyPages(w.nextId + 10, 1, true).first();
    w.nextId += 11;
    measure(
        state,
        [&] {
            w.clearDialog();
            deliver(newest);
        },
        [&] {
            for (int i = 0; i < state.range(0); ++i)
                deliver(newest);
        });
    w.sent.clear();
}

// N messages from the peer, one frame each, into the dialog in front: one block of the page.
void BM_FrameMessageStream(benchmark::State &state)
{
    World &w = world();
    const QStringList stream = w.messages(PeerId, int(state.range(0)));
    measure(
        state, [&] { w.clearDialog(); },
        [&] {
            for (const QString &frame : stream)
                deliver(frame);
        });
    w.sent.clear();
}

// The server's search reply of N users none of whom is a contact, many of the same name, in
// upper and lower case, Latin and Cyrillic, as the connection reads every such reply; nobody
// takes the found users, so the connection lets them go.
void BM_FrameSearch(benchmark::State &state)
{
    world();
    QJsonArray results;
    for (int i = 0; i < state.range(0); ++i) {
        const QString name = i % 3 == 0 ? QStringLiteral("Пользователь %1").arg(i % 97)
                             : i % 3 == 1 ? QStringLiteral("user %1").arg(i % 89)
                                          : QStringLiteral("User %1").arg(i);
        results.append(QJsonObject{{"id", 500000 + i}, {"name", name}, {"login", "found"}});
    }
    const QString reply = text({{"command", "search"}, {"search_results", results}});
    measure(
        state, [] { drain(); }, [&] { deliver(reply); });
}

// A session of the account on another device.
QJsonObject sessionRecord(int i)
{
    return QJsonObject{
        {"session_id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
        {"ip", QStringLiteral("10.%1.%2.%3").arg(i / 65536 % 256).arg(i / 256 % 256).arg(i % 256)},
        {"last_change", 1718000000 + 61 * i},
        {"device_os",
         i % 2 ? QStringLiteral("Windows 10") : QStringLiteral("Android 14 (Пиксель)")},
        {"device_version", "3.8.7"}};
}

QString sessionList(int count)
{
    QJsonArray sessions;
    for (int i = 0; i < count; ++i)
        sessions.append(sessionRecord(i));
    return text({{"command", "get_session_list"}, {"status", "ok"}, {"payload", sessions}});
}

// The security page in sight, taking the session lists the connection reads, as the settings
// section wires it.
struct SessionsPage {
    SecurityWidget page;

    SessionsPage()
    {
        QObject::connect(WSClient::instance(), &WSClient::onSessionList, &page,
                         &SecurityWidget::onSessionList);
        page.resize(615, 830);
        page.show();
        drain();
    }
};
std::unique_ptr<SessionsPage> theSessionsPage;

// A list of the account's N sessions on other devices into the security page in sight, which
// held none.
void BM_FrameSessionList(benchmark::State &state)
{
    world();
    if (!theSessionsPage)
        theSessionsPage = std::make_unique<SessionsPage>();
    const QString none = sessionList(0);
    const QString list = sessionList(int(state.range(0)));
    measure(
        state, [&] { deliver(none); }, [&] { deliver(list); });
    auto *rows = theSessionsPage->page.findChild<QListWidget *>(QStringLiteral("listSesson"));
    if (!rows || rows->count() != state.range(0))
        state.SkipWithError("the page did not list the sessions");
}

// The same list's text read and its sessions put as text rows into a bare list of the same size
// in sight: what a session must cost at least.
void BM_BareSessionList(benchmark::State &state)
{
    world();
    static QListWidget *bare = nullptr;
    if (!bare) {
        bare = new QListWidget;
        bare->setAttribute(Qt::WA_DeleteOnClose);
        bare->resize(551, 185);
        bare->show();
    }
    const QString list = sessionList(int(state.range(0)));
    measure(
        state,
        [&] {
            bare->clear();
            drain();
        },
        [&] {
            const QJsonArray sessions =
                QJsonDocument::fromJson(list.toUtf8()).object().value("payload").toArray();
            for (const QJsonValue &value : sessions) {
                const QJsonObject session = value.toObject();
                const QString when =
                    QDateTime::fromSecsSinceEpoch(session.value("last_change").toInt())
                        .toString(QStringLiteral("dd.MM.yyyy h:mm"));
                bare->addItem(session.value("device_os").toString() + QLatin1Char('\n') +
                              session.value("ip").toString() + QLatin1Char(' ') + when);
            }
            drain();
        });
    bare->close();
    bare = nullptr;
}

} // namespace

// N and 4N of each; the key reply also at one entry, the least a key reply costs.
BENCHMARK(BM_FrameReadReport)->Arg(25)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameKeyReply)->Arg(1)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHandOverStream)->Arg(10)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHandOverStreamParse)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChatUpdate)->Arg(25)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameContactList)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHistoryPage)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHistoryPageStream)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHistoryPageAgain)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMessageStream)->Arg(25)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
// The search reply and the session list at N and 4N; the session list also beside bare rows.
BENCHMARK(BM_FrameSearch)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSessionList)->Arg(250)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSessionList)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSessionsPage.reset();
    theWorld.reset();
    return 0;
}
