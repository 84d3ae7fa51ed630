// The conversation window's routing: 10,000 notifications (dialogs and chats, half for
// conversations without a page) through the window with 200 open tabs over 1,000 contacts and
// 200 chats, beside the same routing with 20 tabs and a plain QHash lookup of the same pages.
#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int OwnId = 1;
constexpr int ContactCount = 1000;
constexpr int ChatCount = 200;
constexpr int FirstContact = 2;
// Ids must not overlap: contacts take 2 to 1001, next to the own id 1, and chats take 5000 to
// 5199.
constexpr int FirstChat = 5000;
constexpr int NotificationCount = 10000;
const QByteArray Key("routing-benchmark-key-0123456789");

// Fills the process-wide ContactList that the windows and both benchmarks work on. Building it
// twice would load the same contacts again, so it is reached through world().
struct World {
    World()
    {
        ServerParameters::instance()->setMyUserId(OwnId);
        ContactList *list = ContactList::instance();
        list->setMyId(OwnId);
        QJsonArray users{QJsonObject{{"id", OwnId}, {"name", "Me"}, {"auth", "authed"}}};
        for (int i = 0; i < ContactCount; ++i)
            users.append(QJsonObject{{"id", FirstContact + i},
                                     {"name", QStringLiteral("Contact %1").arg(i)},
                                     {"auth", "authed"}});
        QJsonArray chats;
        for (int i = 0; i < ChatCount; ++i) {
            QJsonArray members{OwnId};
            for (int m = 0; m < 5; ++m)
                members.append(FirstContact + (i * 5 + m) % ContactCount);
            chats.append(QJsonObject{{"id", FirstChat + i},
                                     {"name", QStringLiteral("Chat %1").arg(i)},
                                     {"owner", OwnId},
                                     {"users", members}});
        }
        // The list has to be loaded before the keys are set: the loops below use what findUser and
        // findChat return without a null check.
        list->loadContactList(
            QJsonObject{{"command", "contact_list"}, {"users", users}, {"chats", chats}});
        for (int i = 0; i < ContactCount; ++i)
            list->findUser(FirstContact + i)->addNewKey(1, Key);
        for (int i = 0; i < ChatCount; ++i)
            list->findChat(FirstChat + i)
                ->setKey(1, CLDeclarations::GKData{QDateTime::fromSecsSinceEpoch(1718000000), true,
                                                   Key});
    }
};

World &world()
{
    // Built on the first call and kept until the process ends, so every later window shares the
    // same contacts and keys.
    static World w;
    return w;
}

// A window with `tabs` pages: half dialogs with the first contacts, half the first chats.
std::unique_ptr<Wnd_MsgHistory> windowWith(int tabs)
{
    // Must come before the lookups below, which would otherwise search a list not yet loaded.
    world();
    auto window = std::make_unique<Wnd_MsgHistory>();
    ContactList *list = ContactList::instance();
    // Opens pages in pairs, so `tabs` should be even: 20 gives contacts 2 to 11 and chats 5000 to
    // 5009. An odd number opens one page fewer, and the count check in BM_Routing then skips the
    // run.
    for (int i = 0; i < tabs / 2; ++i) {
        window->openChat(list->findUser(FirstContact + i), false);
        window->openChat(list->findChat(FirstChat + i), false);
    }
    return window;
}

// Alternately a dialog's and a chat's message removal (no such message: the page looks and
// finds nothing); every other pair for a conversation with a page among the first `open`.
std::vector<QJsonObject> notifications(int open)
{
    // `open` must lie between 1 and 100: zero would divide by zero, and above 100 the chats meant
    // to have no page, 5100 to 5199, would start to have one.
    std::vector<QJsonObject> list;
    list.reserve(NotificationCount);
    for (int i = 0; i < NotificationCount; ++i) {
        // The pattern repeats every four: paged dialog, paged chat, dialog without a page, chat
        // without a page. With `open` at 100, i = 405 gives n = 101 and the paged chat 5001, while
        // i = 406 gives the same n and the unpaged contact 603.
        const bool paged = (i / 2) % 2 == 0;
        const int n = i / 4;
        if (i % 2 == 0) {
            const int contact = paged ? FirstContact + n % open
                                      : FirstContact + ContactCount / 2 + n % (ContactCount / 2);
            list.push_back(QJsonObject{{"command", "remove_dialog_msg_by_id"},
                                       {"msg_id", 900000 + i},
                                       {"from", contact},
                                       {"to", OwnId},
                                       {"receivedtime", 1718000000}});
        } else {
            const int chat =
                paged ? FirstChat + n % open : FirstChat + ChatCount / 2 + n % (ChatCount / 2);
            // The sender is the chat's first contact as World assigned them, so it is a real
            // member: chat 5001 gets contact 7.
            list.push_back(QJsonObject{{"command", "remove_chat_msg_by_id"},
                                       {"msg_id", 900000 + i},
                                       {"chat_id", chat},
                                       {"from", FirstContact + ((chat - FirstChat) * 5)
                                                                   % ContactCount},
                                       {"receivedtime", 1718000000}});
        }
    }
    return list;
}

void BM_Routing(benchmark::State &state)
{
    const int tabs = int(state.range(0));
    std::unique_ptr<Wnd_MsgHistory> window = windowWith(tabs);
    // The tab bar is expected to hold one tab beyond the opened pages, 201 for 200. SkipWithError
    // does not leave the function, hence the return.
    if (window->tabs()->count() != tabs + 1) {
        state.SkipWithError("pages did not open");
        return;
    }
    std::vector<QJsonObject> list = notifications(tabs / 2);
    for (auto _ : state) {
        // The slots take a pointer to a non-const object, so the loop cannot use const references.
        // The same objects are sent again in every iteration.
        for (QJsonObject &json : list) {
            if (json.contains(QLatin1String("chat_id")))
                window->removeChatMsgById(&json);
            else
                window->removeDialogMsgById(&json);
        }
    }
    state.SetItemsProcessed(state.iterations() * NotificationCount);
}

// The least a router must do: read the notification's ids and find the page in a hash.
void BM_RoutingHashLookup(benchmark::State &state)
{
    const int tabs = int(state.range(0));
    std::unique_ptr<Wnd_MsgHistory> window = windowWith(tabs);
    QHash<int, QWidget *> dialogs;
    QHash<int, QWidget *> chats;
    ContactList *list = ContactList::instance();
    for (int i = 0; i < tabs / 2; ++i) {
        // The window owns the pages; the hashes only borrow the pointers, which are compared with
        // null and never followed.
        dialogs.insert(FirstContact + i, window->userPage(list->findUser(FirstContact + i)));
        chats.insert(FirstChat + i, window->chatPage(list->findChat(FirstChat + i)));
    }
    const std::vector<QJsonObject> notes = notifications(tabs / 2);
    int found = 0;
    for (auto _ : state) {
        for (const QJsonObject &json : notes) {
            const auto chatId = json.constFind(QLatin1String("chat_id"));
            if (chatId != json.constEnd())
                found += chats.value(jsonToInt(*chatId)) != nullptr;
            else
                found += dialogs.value(jsonToInt(json.value(QLatin1String("from")))) != nullptr;
        }
    }
    // Two of every four notifications have a page, so each iteration must find 5,000. Checking the
    // sum also keeps the compiler from dropping the lookups as unused.
    if (found != int(state.iterations()) * NotificationCount / 2)
        state.SkipWithError("pages were not found");
    state.SetItemsProcessed(state.iterations() * NotificationCount);
}

} // namespace

// The same 10,000 notifications at 20 and 200 tabs show whether the cost grows with the number of
// open pages.
BENCHMARK(BM_Routing)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutingHashLookup)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first;
    // no display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    // The figures are only comparable when measured under the same machine load: their
    // repetitions run shuffled together unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name: flags are parsed in order, so the same flag given by
    // the user comes later and wins.
    args.insert(args.begin() + 1, interleave);
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
