// What one frame from the server costs against what it carries: every frame kind with a list
// (a read report, a key reply, a stream of hand-overs, a chat update whose members are resolved,
// the contact list, a history page, a stream of history pages, a stream of messages into the page
// in front; the same three into a chat behind it and a chat's hand-overs; the contact list's
// groups and chats, the unread counters, public keys, a registration's refusals, the
// invitations; the file browser's list and a conversation's file search; the organisation in the
// administration section, a notes folder, a group call's member list), at N and at 4N, and the
// newest history page again and again, nobody asking, through the connection's dispatcher (and the
// command gate, for the replies it matches) into the windows as the program has them. The
// conversation window is shown and active, the dialog in front; each section is shown in a window
// of its own; after each frame the event loop's posted work runs, so that what is drawn once per
// turn is counted too, and a QML view draws its next frame. The figure is the GUI thread's
// processor time (manual time), which other work on a busy machine leaves alone. A cost that grows
// faster than what the frames carry shows as 4N taking more than four times N (bench/ratios.py).
#include "admin/AdminSection.h"
#include "admin/AdministrationWidget.h"
#include "app/Application.h"
#include "app/ServerParameters.h"
#include "calls/ChatCallsDirector.h"
#include "calls/RsaKeyStorage.h"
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
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "files/ChatFilesWidget.h"
#include "files/FilesWidget.h"
#include "notes/Account.h"
#include "notes/Director.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NoteListWidget.h"
#include "notes/NoteSection.h"
#include "notes/Storage.h"
#include "ou/Director.h"
#include "ou/Storage.h"
#include "platform/LocalZone.h"
#include "ui/main/AppSectionView.h"
#include "ui/main/FilesSection.h"
#include "ui/main/SecurityWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QLoggingCategory>
#include <QQuickWidget>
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
const int CallChatId = 3001; // the account and the first contacts, for a group call
const int CallMembers = 64;
const int FirstContact = 10000;
const int Contacts = 1000; // the least the list holds: the call chat's members are among them
const QByteArray DialogKey("frames-benchmark-dialog-key-0001");
const QByteArray ChatKey("frames-benchmark-chat-key-000001");
const QByteArray OwnKey("frames-benchmark-own-key-0000001"); // the notes vault's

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
    // Matches the replies to the commands the sections run, as the main window's does.
    std::unique_ptr<NetworkGate> gate{new NetworkGate(WSClient::instance())};
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ContactChatFlow> flow;
    QStringList sent; // the client's frames, as written
    QString wrappedForMe;
    QByteArray publicKey; // the account's, as PEM
    QByteArray privateKey;
    int listed = Contacts;   // the contacts of the list the panel was filled from; -1: unknown
    int nextId = 1000;       // of messages
    int nextMember = 100000; // of chat members nobody has named yet

    World()
    {
        const auto pair = ZD_Crypt::generateRsaKeyPair();
        ServerParameters::instance()->setMyUserId(OwnId);
        ServerParameters::instance()->setPrivateKey(pair.second);
        publicKey = pair.first;
        privateKey = pair.second;
        wrappedForMe = QString::fromLatin1(
            ZD_Crypt::rsaPublicEncrypt("frames-benchmark-handed-over-key", pair.first).toBase64());
        WSClient::instance()->setFrameTap([this](const QString &frame) { sent << frame; });
        // As the main window connects it: a chat's unknown member is asked of the server.
        QObject::connect(ContactList::instance(), &ContactList::requestContactForChat,
                         WSClient::instance(), &WSClient::getContactFromServer);
        ContactList *list = ContactList::instance();
        list->setMyId(OwnId);
        deliver(text(contactList(Contacts)));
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
        // The notes vault's.
        ContactList::currentUser()->setKeys(
            {{1, CLDeclarations::GKData{QDateTime::currentDateTime(), true, OwnKey}}});
    }

    // The account's list: itself, the peer, `contacts` more users (in `groups` groups, one after
    // another), the chat of the two, the call chat of the account and the first contacts, and
    // `chats` more chats of the two and two contacts each.
    static QJsonObject contactList(int contacts, int groups = 0, int chats = 0)
    {
        QJsonArray users{QJsonObject{{"id", OwnId}, {"name", "Я"}, {"auth", "authed"}},
                         contactRecord(PeerId)};
        for (int i = 0; i < contacts; ++i) {
            QJsonObject user = contactRecord(FirstContact + i);
            if (groups > 0)
                user.insert("group_id", 1 + i % groups);
            users.append(user);
        }
        QJsonArray groupList;
        for (int g = 1; g <= groups; ++g)
            groupList.append(QJsonObject{{"id", g}, {"name", QStringLiteral("Группа %1").arg(g)}});
        QJsonArray callMembers{OwnId};
        for (int i = 0; i < CallMembers; ++i)
            callMembers.append(FirstContact + i);
        QJsonArray more;
        for (int i = 0; i < chats; ++i)
            more.append(QJsonObject{{"id", ChatId + 2 + i},
                                    {"name", QStringLiteral("Чат %1").arg(i)},
                                    {"owner", OwnId},
                                    {"users", QJsonArray{OwnId, PeerId, FirstContact + i % contacts,
                                                         FirstContact + (i + 1) % contacts}}});
        QJsonArray chatList{
            QJsonObject{{"id", ChatId},
                        {"name", "Чат"},
                        {"owner", OwnId},
                        {"users", QJsonArray{OwnId, PeerId}}},
            QJsonObject{
                {"id", CallChatId}, {"name", "Созвон"}, {"owner", OwnId}, {"users", callMembers}}};
        for (const QJsonValue &chat : qAsConst(more))
            chatList.append(chat);
        return QJsonObject{{"command", "contact_list"},
                           {"users", users},
                           {"groups", groupList},
                           {"chats", chatList}};
    }

    // The list again with this many contacts, as after a reconnect, and the panel filled from
    // it by the unread counters' answer.
    void holdContacts(int contacts)
    {
        if (listed == contacts)
            return;
        deliver(text(contactList(contacts)));
        deliver(text({{"command", "unreaded"}, {"info", QJsonObject()}}));
        listed = contacts;
        sent.clear();
    }

    // The action id of the newest request the client sent under `command`, 0 when none.
    int actionIdOf(const QString &command) const
    {
        const QString prefix = command + QLatin1Char('=');
        for (int i = sent.size() - 1; i >= 0; --i) {
            if (sent.at(i).startsWith(prefix))
                return QJsonDocument::fromJson(sent.at(i).mid(prefix.size()).toUtf8())
                    .object()
                    .value(QLatin1String("actionId"))
                    .toInt();
        }
        return 0;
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
    w.listed = -1;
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

// N messages from the peer, one frame each, into the dialog in front: one block of the page;
// the list of 1000 contacts in the panel, or of 4000 (the second argument 1).
void BM_FrameMessageStream(benchmark::State &state)
{
    World &w = world();
    w.holdContacts(state.range(1) ? 4 * Contacts : Contacts);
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


// ---- the chat behind the dialog ----

// A chat record of the chat of the two: `from` wrote it.
QJsonObject chatRecord(int id, int from, const QString &plain)
{
    return QJsonObject{{"type", "msg"},
                       {"msg_id", id},
                       {"from", from},
                       {"chat_id", ChatId},
                       {"receivedtime", 1718000000 + id},
                       {"key_version", 1},
                       {"crypted", 1},
                       {"readed", 0},
                       {"msg", encrypted(plain, ChatKey)}};
}

// The chat's page emptied, as a cleared history empties it.
void clearChat(World &w)
{
    deliver(text({{"command", "chat_history_cleared"}, {"chat_id", QString::number(ChatId)}}));
    w.sent.clear();
}

// A history page of N of the peer's records into the chat behind the dialog.
void BM_FrameChatHistoryPage(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    QJsonArray page;
    for (int i = 0; i < count; ++i)
        page.append(chatRecord(w.nextId + count - i, PeerId, QString(200, QLatin1Char('h'))));
    w.nextId += count + 1;
    const QString history =
        text({{"command", "history_chat_recv"}, {"chat_id", ChatId}, {"history", page}});
    measure(
        state, [&] { clearChat(w); }, [&] { deliver(history); });
    // A page takes the newest few of what it is sent.
    if (shownMessages(w.window()->chatPage(w.chat())->chatModel()) <
        qMin(count, ChatModel::MostTakenPerPage))
        state.SkipWithError("the page did not show the records");
    w.sent.clear();
}

// N messages from the peer into the chat behind the dialog, one frame each.
void BM_FrameChatMessageStream(benchmark::State &state)
{
    World &w = world();
    QStringList stream;
    for (int i = 0; i < state.range(0); ++i) {
        QJsonObject message = chatRecord(w.nextId++, PeerId, QString(200, QLatin1Char('m')));
        message.remove("type");
        message.insert("command", "chat_msg");
        stream << text(message);
    }
    measure(
        state, [&] { clearChat(w); },
        [&] {
            for (const QString &frame : stream)
                deliver(frame);
        });
    w.sent.clear();
}

// N hand-overs of the chat's older keys from its member the peer, each of 2000 entries whose key
// is no text; the chat's newest version above them all.
void BM_FrameChatHandOverStream(benchmark::State &state)
{
    World &w = world();
    const int entries = 2000;
    const int frames = int(state.range(0));
    QStringList stream;
    for (int i = 0; i < frames; ++i) {
        QJsonObject keys;
        for (int version = 2 + i * entries; version < 2 + (i + 1) * entries; ++version)
            keys.insert(QString::number(version),
                        QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", QJsonValue()}});
        stream << text({{"command", "chat_gk_sent"},
                        {"from", PeerId},
                        {"chat_id", ChatId},
                        {"msg_id", 950000 + i},
                        {"receivedtime", 1718000500},
                        {"keys", keys}});
    }
    measure(
        state,
        [&] {
            w.resetKeys();
            w.chat()->setKeys({{2 + frames * entries,
                                CLDeclarations::GKData{QDateTime::fromSecsSinceEpoch(1718000000),
                                                       true, ChatKey}}});
            drain();
        },
        [&] {
            for (const QString &frame : stream)
                deliver(frame);
        });
    w.resetKeys();
    w.sent.clear();
}

// ---- the contact list's other lists ----

// The same list again with N groups, its 4N contacts four to a group, where it had none (the
// panel is filled again by the unread counters' answer that follows, as after any list).
void BM_FrameContactGroups(benchmark::State &state)
{
    World &w = world();
    const int groups = int(state.range(0));
    const QString flat = text(World::contactList(4 * groups));
    const QString grouped = text(World::contactList(4 * groups, groups));
    const QString noUnread = text({{"command", "unreaded"}, {"info", QJsonObject()}});
    measure(
        state,
        [&] {
            deliver(flat);
            deliver(noUnread);
        },
        [&] { deliver(grouped); });
    if (ContactList::instance()->groups().size() < groups + 1)
        state.SkipWithError("the groups were not taken");
    deliver(flat);
    deliver(noUnread);
    w.listed = 4 * groups;
    w.sent.clear();
}

// The same list again with N chats more, of the two and two contacts each, where it had none,
// and the panel filled again by the unread counters' answer that follows.
void BM_FrameContactChats(benchmark::State &state)
{
    World &w = world();
    const QString plain = text(World::contactList(Contacts));
    const QString chats = text(World::contactList(Contacts, 0, int(state.range(0))));
    const QString noUnread = text({{"command", "unreaded"}, {"info", QJsonObject()}});
    measure(
        state,
        [&] {
            deliver(plain);
            deliver(noUnread);
        },
        [&] {
            deliver(chats);
            deliver(noUnread);
        });
    if (ContactList::instance()->chats().size() < 2 + state.range(0))
        state.SkipWithError("the chats were not taken");
    deliver(plain);
    deliver(noUnread);
    w.listed = Contacts;
    w.sent.clear();
}

// The same frame parsed alone: the least its contacts and groups may cost.
void BM_FrameContactGroupsParse(benchmark::State &state)
{
    const int groups = int(state.range(0));
    const QString grouped = text(World::contactList(4 * groups, groups));
    measure(
        state, [] {},
        [&] {
            benchmark::DoNotOptimize(QJsonDocument::fromJson(grouped.toUtf8()).object().size());
        });
}

// The unread counters of N contacts and both chats, the list holding those N contacts.
void BM_FrameUnreadCounters(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    w.holdContacts(count);
    QJsonObject users;
    for (int i = 0; i < count; ++i)
        users.insert(QString::number(FirstContact + i), 1 + i % 9);
    const QString counters =
        text({{"command", "unreaded"},
              {"info", QJsonObject{{"user", users},
                                   {"chat", QJsonObject{{QString::number(ChatId), 3},
                                                        {QString::number(CallChatId), 4}}}}}});
    ContactList *list = ContactList::instance();
    measure(
        state,
        [&] {
            for (int i = 0; i < count; ++i)
                list->findUser(FirstContact + i)->setUnreadCount(0);
            w.chat()->setUnreadCount(0);
            list->findChat(CallChatId)->setUnreadCount(0);
            drain();
        },
        [&] { deliver(counters); });
    if (list->findUser(FirstContact + count - 1)->unreadCount() == 0)
        state.SkipWithError("the counters were not taken");
    w.sent.clear();
}

// The server's public keys of N contacts, which the client had none of.
void BM_FramePublicKeys(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    const QString pem = QString::fromLatin1(w.publicKey);
    QJsonObject keys;
    for (int i = 0; i < count; ++i)
        keys.insert(QString::number(FirstContact + i), pem);
    const QString reply =
        text({{"command", "keys.public_key.fetch"}, {"action_id", 0}, {"payload", keys}});
    ContactList *list = ContactList::instance();
    measure(
        state,
        [&] {
            for (int i = 0; i < count; ++i)
                list->findUser(FirstContact + i)->setPublicKey(QByteArray());
        },
        [&] { deliver(reply); });
    if (!list->findUser(FirstContact + count - 1)->hasPublicKey())
        state.SkipWithError("the keys were not taken");
    w.sent.clear();
}

// A registration refused for N reasons: the page shows the first it knows.
void BM_FrameRegistrationErrors(benchmark::State &state)
{
    world();
    QJsonObject errors;
    for (int i = 0; i < state.range(0); ++i)
        errors.insert(QStringLiteral("field%1").arg(i), QStringLiteral("refused"));
    errors.insert("login", "taken");
    const QString refusal = text({{"command", "regist_user"}, {"errors", errors}});
    measure(
        state, [] {}, [&] { deliver(refusal); });
}

// The account's invitations, N of them: the client keeps none.
void BM_FrameInvitations(benchmark::State &state)
{
    world();
    QJsonArray invites;
    for (int i = 0; i < state.range(0); ++i)
        invites.append(QJsonObject{{"id", i + 1},
                                   {"email", QStringLiteral("invitee%1@example.org").arg(i)},
                                   {"created", 1718000000 + i},
                                   {"status", "sent"}});
    const QString list = text({{"command", "list_invites"}, {"invites", invites}});
    measure(
        state, [] {}, [&] { deliver(list); });
}

// ---- the sections ----

// The view's next frame, drawn at once: its items laid out and rendered. Waiting for the frame
// in the event loop would count the timers of everything else shown while it waits.
void nextFrame(QQuickWidget *view)
{
    view->grabFramebuffer();
}

// A section with its two columns side by side in a window of its own, shown. The section goes
// before its columns, as the application area has it.
template <class Section> struct Shown {
    std::unique_ptr<Section> section;
    std::unique_ptr<QWidget> window{new QWidget};
    AppSectionView view;

    template <class... Args>
    explicit Shown(Args... args)
        : section(new Section(args...))
    {
        view = section->view();
        auto *row = new QHBoxLayout(window.get());
        row->addWidget(view.left);
        row->addWidget(view.right);
        window->resize(1200, 800);
        window->show();
        drain();
    }
    ~Shown()
    {
        section.reset();
        window.reset();
    }
};

std::unique_ptr<Shown<FilesSection>> theFiles;
std::unique_ptr<Shown<AdminSection>> theAdmin;
std::unique_ptr<Shown<NoteSection>> theNotes;
std::unique_ptr<Calls::ChatCallsDirector> theCalls;

// The reply as the server sends it to the request of that action id.
QString withActionId(QString reply, int id)
{
    static const QString placeholder = QStringLiteral("{\"actionId\":0,");
    Q_ASSERT(reply.startsWith(placeholder));
    return reply.replace(0, placeholder.size(), QStringLiteral("{\"actionId\":%1,").arg(id));
}

// The account's files, N received from the peer, as the file browser's list.
void BM_FrameFileList(benchmark::State &state)
{
    World &w = world();
    if (!theFiles)
        theFiles = std::make_unique<Shown<FilesSection>>();
    auto *browser = static_cast<FileSystem::FilesWidget *>(theFiles->view.right);
    browser->showListType(FileSystem::Incomings);
    const int count = int(state.range(0));
    QJsonArray files;
    for (int i = 0; i < count; ++i)
        files.append(QJsonObject{{"account_id", OwnId},
                                 {"chat_id", 0},
                                 {"file_id", i + 1},
                                 {"file_key", "0a6e45bb269db190"},
                                 {"key_version", 1},
                                 {"my", 0},
                                 {"name", QStringLiteral("Отчёт за квартал %1.txt").arg(i)},
                                 {"sender_id", PeerId},
                                 {"size", "120"},
                                 {"time", 1765713600 + i},
                                 {"user_id", PeerId}});
    const QString list = text({{"command", "listFiles"}, {"files", files}});
    const QString none = text({{"command", "listFiles"}, {"files", QJsonArray()}});
    auto *rows = browser->findChild<QListWidget *>(QStringLiteral("files"));
    measure(
        state, [&] { deliver(none); }, [&] { deliver(list); });
    if (!rows || rows->count() < count)
        state.SkipWithError("the browser did not list the files");
    w.sent.clear();
}

// A search's answer of N of the dialog's files, into the dialog's file page.
void BM_FrameFileSearch(benchmark::State &state)
{
    World &w = world();
    auto *page = w.dialogPage()->findChild<ChatFilesWidget *>(QStringLiteral("file_page"));
    const int count = int(state.range(0));
    QJsonArray files;
    for (int i = 0; i < count; ++i)
        files.append(QJsonObject{{"id", i + 1},
                                 {"name", QStringLiteral("Договор поставки %1.txt").arg(i)},
                                 {"key_version", 1},
                                 {"sender_id", PeerId},
                                 {"size", 156},
                                 {"url_key", "0e8408851e2aa4b1"}});
    const QString found = text({{"command", "file_storage.file.search"}, {"payload", files}});
    const QString none = text({{"command", "file_storage.file.search"}, {"payload", QJsonArray()}});
    // Each showing of the page asks.
    const auto ask = [page] {
        page->hide();
        page->show();
        drain();
    };
    auto *rows = page->findChild<QListWidget *>(QStringLiteral("files"));
    measure(
        state,
        [&] {
            ask();
            deliver(none);
            ask();
            w.sent.clear();
        },
        [&] { deliver(found); });
    if (!rows || rows->count() < count)
        state.SkipWithError("the page did not list the files");
    page->hide();
    drain();
    w.sent.clear();
}

// The reply to "admin.getAllList": N users, a unit for every 20 of them in a tree ten wide, a
// group for every 50, each group holding ten users, two units and one other group; every 50th
// user an administrator of a unit.
QString organisation(int users)
{
    const int units = users / 20;
    const int groups = users / 50;
    QJsonArray unitList, groupList, userList;
    for (int i = 1; i <= units; ++i)
        unitList << QJsonObject{{"id", i},
                                {"name", QStringLiteral("Отдел %1").arg(i)},
                                {"parent_ou_id", i <= 10 ? 0 : (i - 1) / 10},
                                {"editable", true},
                                {"guid", QStringLiteral("ou-%1").arg(i)}};
    for (int i = 1; i <= users; ++i)
        userList << QJsonObject{
            {"id", 20000 + i},
            {"login", QStringLiteral("user%1").arg(i)},
            {"name", QStringLiteral("Сотрудник %1").arg(i)},
            {"email", QStringLiteral("user%1@example.org").arg(i)},
            {"is_enabled", true},
            {"last_online", 1700000000 + i},
            {"ou_id", 1 + i % units},
            {"admin_in_ou_ids", i % 50 == 0 ? QJsonArray{1 + i % units} : QJsonArray()},
            {"editable", true}};
    for (int g = 1; g <= groups; ++g) {
        QJsonArray members, linked;
        for (int k = 0; k < 10; ++k)
            members << 20000 + 1 + (g * 10 + k) % users;
        for (int k = 0; k < 2; ++k)
            linked << 1 + (g * 7 + k) % units;
        groupList << QJsonObject{
            {"id", 100000 + g},
            {"name", QStringLiteral("Группа %1").arg(g)},
            {"owner_ou_id", 1 + g % units},
            {"linked_users_ids", members},
            {"linked_org_units_ids", linked},
            {"discoverable_sec_group_ids", QJsonArray{100000 + 1 + g % groups}}};
    }
    return text(
        {{"actionId", 0},
         {"command", "admin.getAllList"},
         {"status", "ok"},
         {"payload",
          QJsonObject{{"users", userList}, {"org_units", unitList}, {"sec_groups", groupList}}}});
}

// The organisation of N users into the administration section's full view, to its next frame.
void BM_FrameOrganisation(benchmark::State &state)
{
    World &w = world();
    if (!theAdmin)
        theAdmin = std::make_unique<Shown<AdminSection>>(AdminSection::View::Full);
    logic::ou::Director *director = theAdmin->section->director();
    AdministrationWidget *view = theAdmin->section->listView();
    const int users = int(state.range(0));
    const QString reply = organisation(users);
    QString frame;
    measure(
        state,
        [&] {
            w.sent.clear();
            director->getAllList();
            frame = withActionId(reply, w.actionIdOf(QStringLiteral("admin.getAllList")));
        },
        [&] {
            deliver(frame);
            nextFrame(view);
        });
    if (director->storage()->users().size() != users)
        state.SkipWithError("the organisation did not load");
    w.sent.clear();
}

// A folder of the notes vault with N entries (accounts and memos in turn), read as the user
// opens it, to the list's next frame.
void BM_FrameNotesFolder(benchmark::State &state)
{
    using namespace logic::note;
    World &w = world();
    w.resetKeys();
    if (!theNotes)
        theNotes = std::make_unique<Shown<NoteSection>>();
    Director *director = theNotes->section->director();
    Folder *root = director->storage()->root();
    auto *folder = new Folder(root);
    folder->createOldKey();
    folder->setName(QStringLiteral("Папка"));
    folder->setFolder(root);
    root->append(folder);
    const int count = int(state.range(0));
    QString blob;
    {
        Folder written;
        written.setName(QStringLiteral("Папка"));
        for (int i = 0; i < count; ++i) {
            Node *node;
            if (i % 2) {
                auto *account = new Account(&written);
                account->setName(QStringLiteral("Учётная запись %1").arg(i));
                account->setLogin(QStringLiteral("user%1").arg(i));
                account->setPassword(QStringLiteral("Пароль-%1-секрет").arg(i * 7919));
                account->setEmail(QStringLiteral("user%1@example.org").arg(i));
                account->setUri(QStringLiteral("https://service%1.example.org/login").arg(i % 97));
                node = account;
            } else {
                auto *memo = new Memo(&written);
                memo->setName(QStringLiteral("Памятка %1").arg(i));
                memo->setComment(QStringLiteral("Купить хлеб, молоко и сыр"));
                node = memo;
            }
            node->setFolder(&written);
            written.append(node);
        }
        blob = written.toOldItem().value("value").toString();
    }
    const QString reply = text({{"actionId", 0}, {"command", "getNode"}, {"value", blob}});
    QString frame;
    QQuickWidget *view = theNotes->section->listWidget();
    measure(
        state,
        [&] {
            director->openRoot();
            drain();
            folder->setLoaded(false);
            w.sent.clear();
            director->openFolder(folder);
            frame = withActionId(reply, w.actionIdOf(QStringLiteral("getNode")));
        },
        [&] {
            deliver(frame);
            nextFrame(view);
        });
    if (folder->count() != count)
        state.SkipWithError("the folder was not read");
    director->openRoot();
    drain();
    w.sent.clear();
}

// A group call's member list of N others in the call chat, the account in the call: a link is
// opened to each.
void BM_FrameGroupCallMembers(benchmark::State &state)
{
    World &w = world();
    if (!theCalls) {
        // The call's own pairs come from a warm pool, as in a client that has been idle: making
        // them is other threads' work.
        Calls::RsaKeyStorage::setGeneratorForTesting(
            [pair = Calls::RsaKeyStorage::RsaKeyPair{w.publicKey, w.privateKey}] { return pair; });
        Calls::RsaKeyStorage::resetForTesting();
        theCalls =
            std::make_unique<Calls::ChatCallsDirector>(WSClient::instance(), nullptr, nullptr);
        // As the main window connects it.
        QObject::connect(WSClient::instance(), &WSClient::chatCallState, theCalls.get(),
                         &Calls::ChatCallsDirector::call);
        QObject::connect(WSClient::instance(), &WSClient::chatCallP2pStates, theCalls.get(),
                         &Calls::ChatCallsDirector::handleCompanionList);
    }
    Calls::ChatCallsDirector *director = theCalls.get();
    const int count = int(state.range(0));
    QJsonArray pairs;
    for (int i = 0; i < count; ++i)
        pairs.append(QJsonObject{{"user_pair", QJsonArray{OwnId, FirstContact + i}}});
    const QString list =
        text({{"command", "chatCall.GetP2PStates"}, {"chat_id", CallChatId}, {"pairs", pairs}});
    // A call the first contact holds, which the account joins: the list that answers its
    // request for the pairs names whom to link to.
    const QString callState = text({{"command", "chatCall.GetState"},
                                    {"chat_id", CallChatId},
                                    {"state", 1},
                                    {"call_initiator_user_id", FirstContact}});
    const auto hangUp = [&] {
        if (director->callInProgress())
            director->hangUp();
        drain();
    };
    int linked = 0;
    measure(
        state,
        [&] {
            hangUp();
            director->requestCall(CallChatId);
            deliver(callState);
            w.sent.clear();
        },
        [&] {
            deliver(list);
            linked = director->links().size();
        });
    if (linked != count)
        state.SkipWithError("the links were not opened");
    hangUp();
    w.sent.clear();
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
BENCHMARK(BM_FrameMessageStream)
    ->Args({25, 0})
    ->Args({100, 0})
    ->Args({25, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChatHistoryPage)
    ->Arg(100)
    ->Arg(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChatMessageStream)
    ->Arg(25)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChatHandOverStream)
    ->Arg(10)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameContactGroups)
    ->Arg(250)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameContactChats)
    ->Arg(250)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRegistrationErrors)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameContactGroupsParse)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameUnreadCounters)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePublicKeys)->Arg(250)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameInvitations)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFileList)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFileSearch)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOrganisation)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameNotesFolder)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameGroupCallMembers)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The search reply and the session list at N and 4N; the session list also beside bare rows.
BENCHMARK(BM_FrameSearch)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSessionList)->Arg(250)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSessionList)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // As the client's start-up does.
    LocalZone::readOnce();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    Application::registerQmlTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSessionsPage.reset();
    theCalls.reset();
    theNotes.reset();
    theAdmin.reset();
    theFiles.reset();
    theWorld.reset();
    return 0;
}
