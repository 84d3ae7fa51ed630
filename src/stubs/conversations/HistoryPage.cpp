#include "conversations/HistoryPage.h"

#include "app/ServerParameters.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/JsonAdapter.h"
#include "chat/JsonChatAdapter.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"

#include <QVBoxLayout>

#include <exception>

namespace {
int chatKindOf(ZDBaseChat *conversation)
{
    if (qobject_cast<ZD_Chat *>(conversation))
        return 1;
    auto *user = qobject_cast<ZD_User *>(conversation);
    return user && user->isMe() ? 2 : 0;
}
} // namespace

HistoryPage::HistoryPage(ZDBaseChat *conversation, QWidget *parent)
    : QWidget(parent)
    , chat(conversation)
    , groupChat(qobject_cast<ZD_Chat *>(conversation) != nullptr)
{
    const int kind = chatKindOf(conversation);
    if (groupChat)
        chatAdapter = new JsonChatAdapter(static_cast<ZD_Chat *>(conversation), false, this);
    else
        dialogAdapter = new JsonAdapter(conversation, kind == 2, this);
    chatModel = new ChatModel(kind, this);
    chatView = new ChatView(ServerParameters::instance()->myUserId(), kind, chatModel, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chatView);
    connect(chatView, &ChatView::needToLoadMoreMessages, this, &HistoryPage::askForPage);
}

void HistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!started) {
        started = true;
        start();
    }
}

HistoryPage::~HistoryPage()
{
    // The view reads the model's rows while it goes.
    delete chatView;
    delete chatModel;
}

void HistoryPage::start()
{
    if (!chat)
        return;
    if (!chat->keys().isEmpty()) {
        askForPage();
        return;
    }
    QPointer<HistoryPage> self(this);
    const auto then = [self] {
        if (self)
            self->askForPage();
    };
    if (groupChat)
        ZD_Crypt::instance()->requestChatKey(static_cast<ZD_Chat *>(chat.data()), then);
    else if (auto *user = qobject_cast<ZD_User *>(chat.data()))
        ZD_Crypt::instance()->requestGroupKey(user, then);
}

void HistoryPage::askForPage()
{
    if (!started || !chat || !chatModel->canLoadMore() || !chatModel->checkAndSetReadyToLoad())
        return;
    emit pageWanted(chat->id(), groupChat ? chatAdapter->oldestMessageId()
                                          : dialogAdapter->oldestMessageId());
}

void HistoryPage::pageReceived(const QJsonArray &records)
{
    QVector<BaseMessage *> messages;
    try {
        messages = groupChat ? chatAdapter->getMessages(records, false)
                             : dialogAdapter->getMessages(records, false);
    } catch (const std::exception &) {
        // An undecryptable record shows as its own row; nothing else is expected here.
        messages.clear();
    }
    chatView->loadMoreMessages(messages);
}
