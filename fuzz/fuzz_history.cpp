// Hostile history from the server: the input, read as JSON, is a page of message records (an
// array) or one notification (an object). It goes through the dialog and the group-chat
// adapters into chat models, both as a page of older history and as live records, which are
// then replaced, marked read and removed by their ids. Each record is a frame of its own: what
// the models let go is deleted after it, as the event loop deletes it between frames, so that a
// message used after it was freed is seen and memory does not grow from input to input. The
// seeds hold texts encrypted under the conversations' key below (tests/chat/make_buffer.py), so
// that decryption succeeds too.
#include "FuzzSandbox.h"
#include "app/ServerParameters.h"
#include "chat/BaseSystemMessage.h"
#include "chat/ChatModel.h"
#include "chat/JsonAdapter.h"
#include "chat/JsonChatAdapter.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdlib>
#include <stdexcept>

static QGuiApplication *app = nullptr;
static ZD_User *peer = nullptr;
static ZD_Chat *chat = nullptr;

// "fuzz-key-of-the-history-target!!", held under version 1 by the dialog and the chat.
static const QByteArray key("fuzz-key-of-the-history-target!!");

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app = FuzzSandbox::start(argc, argv, "fuzz-history");
    // A line per model operation and per failed decryption would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));

    ServerParameters::instance()->setMyUserId(100);
    ContactList *list = ContactList::instance();
    list->loadContactList(QJsonDocument::fromJson(R"({
        "users": [
            {"id": 100, "name": "Me", "login": "me", "auth": "authed"},
            {"id": 5, "name": "Anna", "login": "anna", "auth": "authed"},
            {"id": 7, "name": "Vera", "login": "vera", "auth": "authed"}
        ],
        "chats": [{"id": 20, "name": "Project", "owner": 5, "users": [100, 5, 7, 42]}]
    })")
                              .object());
    list->resolvePendingChatMember(new ZD_User(QJsonObject{{"id", 42}, {"name", "Olga"}}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    peer = list->findUser(5);
    chat = list->findChat(20);
    if (!peer || !chat)
        abort();
    for (ZDBaseChat *conversation :
         {static_cast<ZDBaseChat *>(peer), static_cast<ZDBaseChat *>(chat)})
        conversation->setKey(1, {QDateTime::currentDateTime(), true, key});
    return 0;
}

// The turn of the event loop after a frame: what was posted is delivered, and deferred deletions
// run (Qt runs those outside any loop only when asked for them by name).
static void turn()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What must hold whatever came in: no empty row, the loading row only on top while loading,
// and a divider above every row that holds messages.
static void check(const ChatModel &model)
{
    bool dayOpen = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto block =
            model.data(model.index(row), Qt::DisplayRole).value<QVector<BaseMessage *>>();
        if (block.isEmpty())
            abort();
        const auto *first = dynamic_cast<const BaseSystemMessage *>(block.first());
        if (first && first->systemType == BaseSystemMessage::Loading) {
            if (row != 0 || !model.isLoading())
                abort();
        } else if (first && first->systemType == BaseSystemMessage::DateDivider) {
            dayOpen = true;
        } else if (!dayOpen && block.first()->time.isValid()) {
            abort();
        }
    }
}

// The adapter's output as a conversation window would use it: a page at the top, then each
// record as a live one at the bottom, replaced, marked read and half of them removed.
template <class Adapter>
static void run(Adapter &adapter, ChatModel &model, const QJsonArray &records)
{
    model.checkAndSetReadyToLoad();
    model.loadMoreMessages(adapter.getMessages(records, false));
    turn();
    check(model);
    QVector<int> ids;
    for (const QJsonValue &value : records) {
        try {
            BaseMessage *message = adapter.getMessage(value.toObject());
            if (message)
                ids << message->id;
            model.addMessage(message);
        } catch (const std::runtime_error &) {
        }
        turn();
    }
    check(model);
    for (const QJsonValue &value : records) {
        try {
            model.updateMessage(adapter.getMessage(value.toObject()));
        } catch (const std::runtime_error &) {
        }
        turn();
    }
    for (int i = 0; i < ids.size(); ++i) {
        model.markMessageAsRead(ids[i]);
        if (i % 2 == 0)
            model.removeMessage(ids[i]);
        turn();
        check(model);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    const QJsonArray records =
        document.isArray() ? document.array() : QJsonArray{document.object()};
    ServerParameters::instance()->fromJson(QJsonObject{{"HIDDEN_CALLS", size % 2 == 1}});

    {
        JsonAdapter dialogAdapter(peer, size % 3 == 0, nullptr);
        ChatModel dialog(0);
        run(dialogAdapter, dialog, records);

        JsonChatAdapter chatAdapter(chat, false, nullptr);
        ChatModel group(1);
        run(chatAdapter, group, records);
        group.clear();
        turn();
        check(dialog);
    }
    // The models' last messages go too.
    turn();
    return 0;
}
