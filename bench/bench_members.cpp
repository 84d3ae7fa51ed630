// A group chat's members through the conversation window, its information page in sight: a
// "chat_update" naming N members the client knows (a member leaves or comes back with each one),
// and the members of a chat the client did not know, answered one "contact_update" after another,
// each frame followed by its turn of the event loop. Each at N and 4N: a cost growing faster than
// the members fails the bar. Parsing the same frames alone is measured beside them.
#include "app/ServerParameters.h"
#include "chat/ContactChatFlow.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int OwnId = 1;
const int ChatId = 900;
const int FirstMember = 10000;

QString frameText(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The chat naming the account and `members` others; the last one left out when `short`.
QString chatUpdate(int members, bool shortOfOne)
{
    QJsonArray users{OwnId};
    for (int i = 0; i < members - (shortOfOne ? 1 : 0); ++i)
        users.append(FirstMember + i);
    return frameText(QJsonObject{
        {"command", "chat_update"},
        {"chat",
         QJsonObject{{"id", ChatId}, {"name", "Members"}, {"owner", OwnId}, {"users", users}}}});
}

QString contactUpdate(int id)
{
    return frameText(
        QJsonObject{{"command", "contact_update"},
                    {"contact", QJsonObject{{"id", id},
                                            {"name", QStringLiteral("Участник %1").arg(id)},
                                            {"login", QStringLiteral("member%1").arg(id)},
                                            {"status", "offline"}}}});
}

void turn()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The account with one chat of its own, open in the conversation window with its information
// page shown; its members are users the contact list holds only as the chat's members.
struct World {
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ContactChatFlow> flow;

    explicit World(int knownMembers)
    {
        ServerParameters::instance()->setMyUserId(OwnId);
        ContactList *list = ContactList::instance();
        list->loadContactList(QJsonObject{
            {"command", "contact_list"},
            {"users", QJsonArray{QJsonObject{{"id", OwnId}, {"name", "Me"}, {"auth", "authed"}}}},
            {"chats", QJsonArray{QJsonObject{{"id", ChatId},
                                             {"name", "Members"},
                                             {"owner", OwnId},
                                             {"users", QJsonArray{OwnId}}}}}});
        ZD_Chat *chat = list->findChat(ChatId);
        chat->addNewKey(1, QByteArray(32, 'k'));
        parent = std::make_unique<QWidget>();
        flow = std::make_unique<ContactChatFlow>(parent.get());
        // Known before the page opens, where learning them costs nothing but the items.
        if (knownMembers > 0) {
            WSClient::instance()->injectFrame(chatUpdate(knownMembers, false));
            for (int i = 0; i < knownMembers; ++i)
                WSClient::instance()->injectFrame(contactUpdate(FirstMember + i));
            turn();
        }
        parent->resize(900, 700);
        flow->historyWindow->setParent(parent.get());
        flow->historyWindow->resize(900, 700);
        flow->historyWindow->openChat(chat, true);
        parent->show();
        turn();
        flow->historyWindow->openChatInfo(chat);
        turn();
    }

    ~World()
    {
        flow.reset();
        parent.reset();
        ContactList::instance()->clearAtLogout();
        turn();
    }

    ZD_Chat *chat() const { return ContactList::instance()->findChat(ChatId); }
};

void BM_ChatUpdateMembers(benchmark::State &state)
{
    const int members = int(state.range(0));
    World world(members);
    const QString frames[] = {chatUpdate(members, true), chatUpdate(members, false)};
    int next = 0;
    for (auto _ : state) {
        WSClient::instance()->injectFrame(frames[next]);
        turn();
        next ^= 1;
    }
    ZD_Crypt::instance()->dropPendingRequests();
    if (world.chat()->members().size() < members)
        state.SkipWithError("the members were not known");
}

void BM_ChatUpdateParse(benchmark::State &state)
{
    const QByteArray frame = chatUpdate(int(state.range(0)), false).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(frame));
}

// N members the client does not know, answered one frame a turn.
void BM_MemberResolution(benchmark::State &state)
{
    const int members = int(state.range(0));
    QStringList answers;
    for (int i = 0; i < members; ++i)
        answers << contactUpdate(FirstMember + i);
    const QString update = chatUpdate(members, false);
    bool resolved = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(0);
        WSClient::instance()->injectFrame(update);
        turn();
        state.ResumeTiming();
        for (const QString &answer : qAsConst(answers)) {
            WSClient::instance()->injectFrame(answer);
            turn();
        }
        state.PauseTiming();
        resolved = resolved && world->chat()->members().size() == members + 1;
        world.reset();
        ZD_Crypt::instance()->dropPendingRequests();
        state.ResumeTiming();
    }
    if (!resolved)
        state.SkipWithError("the members were not resolved");
}

void BM_MemberResolutionParse(benchmark::State &state)
{
    QList<QByteArray> answers;
    for (int i = 0; i < int(state.range(0)); ++i)
        answers << contactUpdate(FirstMember + i).toUtf8();
    for (auto _ : state) {
        for (const QByteArray &answer : qAsConst(answers))
            benchmark::DoNotOptimize(QJsonDocument::fromJson(answer));
    }
}

} // namespace

BENCHMARK(BM_ChatUpdateMembers)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatUpdateParse)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberResolution)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberResolutionParse)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
