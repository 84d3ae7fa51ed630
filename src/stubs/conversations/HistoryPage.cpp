/*
 * Loads a chat's history page by page into a model and a view. The first show event starts it:
 * with keys at hand askForPage() runs at once, otherwise after the key request answers. Each
 * request leaves as pageWanted, and the records come back through pageReceived().
 */
#include "conversations/HistoryPage.h"

#include "app/ServerParameters.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/JsonChatAdapter.h"
#include "contacts/ZD_Chat.h"
#include "core/crypto/ZD_Crypt.h"

#include <QVBoxLayout>

#include <exception>

HistoryPage::HistoryPage(ZD_Chat *groupChat, QWidget *parent)
    : QWidget(parent)
    , chat(groupChat)
    , adapter(new JsonChatAdapter(groupChat, false, this))
    , chatModel(new ChatModel(1, this))
    , chatView(new ChatView(ServerParameters::instance()->myUserId(), 1, chatModel, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chatView);
    connect(chatView, &ChatView::needToLoadMoreMessages, this, &HistoryPage::askForPage);
    connect(chatView, &ChatView::requestGk, this, &HistoryPage::keysWanted);
}

HistoryPage::~HistoryPage()
{
    // The view reads the model's rows while it goes.
    delete chatView;
    // Deleting both by hand fixes the order; left to the parent, the model, added first, would go
    // first.
    delete chatModel;
}

ZDBaseChat *HistoryPage::conversation() const
{
    return chat.data();
}

void HistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!started) {
        started = true;
        start();
    }
}

void HistoryPage::start()
{
    if (!chat)
        return;
    if (!chat->keys().isEmpty()) {
        askForPage();
        return;
    }
    // The answer may come after this page is deleted, so the callback holds a guarded pointer.
    QPointer<HistoryPage> self(this);
    ZD_Crypt::instance()->requestChatKey(chat.data(), [self] {
        if (self)
            self->askForPage();
    });
}

void HistoryPage::askForPage()
{
    // Requests from the view before the first show are dropped. checkAndSetReadyToLoad() stands
    // last so that it is not called when an earlier test already refuses.
    if (!started || !chat || !chatModel->canLoadMore() || !chatModel->checkAndSetReadyToLoad())
        return;
    emit pageWanted(chat->id(), adapter->oldestMessageId());
}

void HistoryPage::pageReceived(const QJsonArray &records)
{
    QVector<BaseMessage *> messages;
    try {
        messages = adapter->getMessages(records, false);
    } catch (const std::exception &) {
        // An undecryptable record shows as its own row; nothing else is expected here.
        messages.clear();
    }
    chatView->loadMoreMessages(messages);
}
