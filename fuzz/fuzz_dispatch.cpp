// Arbitrary frames through the incoming dispatcher, as if the socket had delivered them. No
// socket is ever opened: sends end at the tap. The conversation window is wired as after a
// log-in, with a group chat open behind a dialog in front, so that dialog and chat
// notifications reach their pages.
#include "FuzzSandbox.h"
#include "app/ServerParameters.h"
#include "chat/ContactChatFlow.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/web/WSClient.h"
#include "files/FileLoader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

static QGuiApplication *app = nullptr;
static QWidget *parent = nullptr;
static ContactChatFlow *flow = nullptr;

namespace {

const int OwnId = 100;
const int PeerId = 5;
const int ChatId = 20;

// The account, one contact with a dialog key and a chat of the two with a chat key, the chat's
// page open behind the dialog's; a frame may replace or clear any of them.
void openPages()
{
    ContactList *list = ContactList::instance();
    if (!list->findUser(PeerId) || !list->findChat(ChatId)) {
        ServerParameters::instance()->setMyUserId(OwnId);
        list->setMyId(OwnId);
        list->loadContactList(QJsonObject{
            {"command", "contact_list"},
            {"users", QJsonArray{QJsonObject{{"id", OwnId}, {"name", "Me"}, {"auth", "authed"}},
                                 QJsonObject{{"id", PeerId}, {"name", "Peer"}, {"auth", "authed"},
                                             {"status", "online"}}}},
            {"chats", QJsonArray{QJsonObject{{"id", ChatId},
                                             {"name", "Chat"},
                                             {"owner", PeerId},
                                             {"users", QJsonArray{OwnId, PeerId}}}}}});
    }
    if (ZD_Chat *chat = list->findChat(ChatId)) {
        if (chat->keys().isEmpty())
            chat->addNewKey(1, QByteArray("chat-key-for-the-fuzzer-0123456x"));
        if (!flow->historyWindow->chatPage(chat))
            flow->historyWindow->openChat(chat, false);
    }
    ZD_User *peer = list->findUser(PeerId);
    if (!peer)
        return;
    if (peer->keys().isEmpty())
        peer->addNewKey(1, QByteArray("0123456789abcdef0123456789abcdef"));
    if (!flow->historyWindow->userPage(peer))
        flow->historyWindow->openChat(peer, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app = FuzzSandbox::start(argc, argv, "fuzz-dispatch", true);
    WSClient::instance()->setFrameTap([](const QString &) {});
    // Any 32 bytes: the stored keys in the input decrypt under it or fail.
    ServerParameters::instance()->setPrivateKeyKey(QByteArray(32, 'k'));
    parent = new QWidget;
    flow = new ContactChatFlow(parent);
    parent->resize(800, 600);
    parent->show();
    QApplication::setActiveWindow(parent);
    openPages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ServerParameters *params = ServerParameters::instance();
    // Logged in: a "login" without a key would otherwise make an RSA-4096 pair per input.
    // "save_user_keys" still takes the decryption path.
    params->setLoggedIn(true);
    if (params->privateKeyKey().isEmpty())
        params->setPrivateKeyKey(QByteArray(32, 'k'));
    openPages();

    WSClient::instance()->injectFrame(
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    // Items of a replaced contact list, found search items and closed pages go here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // What is worked out from the largest file the server takes stays in range, whatever it said:
    // the refusal's text, and the bound of a download's body.
    const qint64 limit = params->maxFileSize();
    if (limit < 0 || limit > ServerParameters::MostFileSize) {
        std::fprintf(stderr, "fuzz_dispatch: the largest file taken is out of range: %lld\n",
                     static_cast<long long>(limit));
        std::abort();
    }
    if (fileSizeText(limit).isEmpty() || FileLoader::containerSize(limit) <= limit) {
        std::fprintf(stderr, "fuzz_dispatch: no size text or container for %lld\n",
                     static_cast<long long>(limit));
        std::abort();
    }
    return 0;
}
