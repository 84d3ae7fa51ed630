/*
 * Keeps the open conversations, one history page for each, and a label shown when there is no
 * page. openChat() creates the page on first opening and turns its requests into this window's sg
 * signals; history replies come back through deliverPage(), which finds the page by kind and id.
 * Closing takes a page out of the list first and deletes it later from the event loop. Every JSON
 * notification is also recorded by note().
 */
#include "conversations/Wnd_MsgHistory.h"

#include "chat/ChatView.h"
#include "conversations/HistoryPage.h"
#include "contacts/ZDBaseChat.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QJsonArray>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

Wnd_MsgHistory::Wnd_MsgHistory(QWidget *parent)
    : QWidget(parent)
    , stack(new QStackedWidget(this))
    , page(new QLabel)
{
    auto *layout = new QVBoxLayout(this);
    page->setAlignment(Qt::AlignCenter);
    // The label was made without a parent; the stack takes ownership here and keeps it as the
    // fallback page.
    stack->addWidget(page);
    layout->addWidget(stack);
}

HistoryPage *Wnd_MsgHistory::historyPage(ZDBaseChat *conversation) const
{
    for (HistoryPage *history : pages) {
        // A page whose conversation was destroyed reports null, so without the first test a search
        // for null would find that page.
        if (conversation && history->conversation() == conversation)
            return history;
    }
    return nullptr;
}

void Wnd_MsgHistory::markActiveTabRead()
{
    if (current)
        ++marks;
}

void Wnd_MsgHistory::showEmptyPage()
{
    current = nullptr;
    showCurrent();
}

void Wnd_MsgHistory::closeModelTab(ZD_Chat *chat)
{
    closeConversation(chat);
}

void Wnd_MsgHistory::openChat(ZDBaseChat *model, bool /*reset*/)
{
    if (!model)
        return;
    // Opening a conversation again keeps its place: A, B, A leaves the list as A, B.
    if (!open.contains(model))
        open.append(model);
    if (!historyPage(model)) {
        auto *history = new HistoryPage(model, stack);
        pages.append(history);
        stack->addWidget(history);
        connect(history, &HistoryPage::pageWanted, this,
                [this, history](int id, const QString &oldestId) {
                    if (history->isGroupChat())
                        emit sgGetChatHistory(id, oldestId);
                    else
                        emit sgGetHistory(id, oldestId);
                });
        // The answers that need no conversation page: asking for keys, answering a
        // subscription request. Sending keys waits for the conversation windows.
        ChatView *view = history->view();
        // Copied now so that the handlers below need not touch the model, which may be gone when
        // they run.
        const int id = model->id();
        connect(view, &ChatView::requestGk, this, [this, history, id] {
            if (history->isGroupChat())
                emit sgRequestChatGK(id);
            else
                emit sgRequestDialogGK(id);
        });
        connect(view, &ChatView::subscribeAccepted, this, [this, id] { emit sgSubscribeAccept(id); });
        connect(view, &ChatView::subscribeCanceled, this, [this, id] { emit sgSubscribeCancel(id); });
        // An item the contact list lets go takes its history with it.
        connect(model, &QObject::destroyed, this, [this, guard = QPointer<HistoryPage>(history)] {
            // The page may have been closed and deleted before its conversation.
            if (!guard)
                return;
            // QPointers to the conversation are already cleared when destroyed is emitted, so
            // historyPage() could not find this page; the captured pointer does.
            pages.removeAll(guard.data());
            guard->deleteLater();
        });
    }
    current = model;
    showCurrent();
}

void Wnd_MsgHistory::openChat(ZDBaseChat *model)
{
    openChat(model, false);
}

void Wnd_MsgHistory::openChatInfo(ZD_Chat *chat)
{
    openChat(chat, false);
}

void Wnd_MsgHistory::contactDelete(ZD_User *user)
{
    closeConversation(user);
}

void Wnd_MsgHistory::contactDeletedMsg(QJsonObject *msg)
{
    // Stored as a copy, so the caller's object is not needed afterwards.
    if (msg)
        deletedNotices.append(*msg);
}

void Wnd_MsgHistory::clearAllHistoty()
{
    open.clear();
    showEmptyPage();
    const QList<HistoryPage *> all = pages;
    // Emptied before deletion is asked for, so no lookup or delivery can reach a page that waits
    // for the event loop to delete it.
    pages.clear();
    for (HistoryPage *history : all)
        history->deleteLater();
}

void Wnd_MsgHistory::closeConversation(ZDBaseChat *model)
{
    if (!model)
        return;
    // Goes first so that the stack has switched to the label before the page on show is given up.
    if (current == model)
        showEmptyPage();
    open.removeAll(model);
    if (HistoryPage *history = historyPage(model)) {
        pages.removeAll(history);
        history->deleteLater();
    }
}

void Wnd_MsgHistory::showCurrent()
{
    page->setText(current ? current->name() : QString());
    HistoryPage *history = historyPage(current);
    // The cast gives both branches a common type, as HistoryPage and QLabel pointers do not
    // convert to each other.
    stack->setCurrentWidget(history ? static_cast<QWidget *>(history) : page);
}

// Messages, keys and files reach the conversation pages once those exist; until then each
// notification is only noted with the slot it reached.
void Wnd_MsgHistory::historyReceived(QJsonObject *json)
{
    // Recorded before delivery, so a reply that matches no open page still leaves an entry.
    note("historyReceived", json);
    deliverPage(json, false);
}

void Wnd_MsgHistory::chatHistoryReceived(QJsonObject *json)
{
    note("chatHistoryReceived", json);
    deliverPage(json, true);
}

void Wnd_MsgHistory::deliverPage(const QJsonObject *json, bool groupChat)
{
    if (!json)
        return;
    // Going through QVariant accepts the id as a number or as text: 42 and "42" both give 42,
    // while QJsonValue::toInt() would give 0 for the text. A missing id gives 0.
    const int id = json->value(groupChat ? QLatin1String("chat_id") : QLatin1String("user_id"))
                       .toVariant()
                       .toInt();
    for (HistoryPage *history : pages) {
        // The kind is compared as well as the id, since a user and a group chat may both have,
        // say, id 5.
        if (history->isGroupChat() == groupChat && history->conversation() &&
            history->conversation()->id() == id) {
            // A missing or non-array value gives an empty array, which the page still receives.
            history->pageReceived(json->value(QLatin1String("history")).toArray());
            return;
        }
    }
}

void Wnd_MsgHistory::messageReceived(QJsonObject *json)
{
    note("messageReceived", json);
}

void Wnd_MsgHistory::chatMessageReceived(QJsonObject *json)
{
    note("chatMessageReceived", json);
}

void Wnd_MsgHistory::dialogFileReceived(QJsonObject *json)
{
    note("dialogFileReceived", json);
}

void Wnd_MsgHistory::chatFileReceived(QJsonObject *json)
{
    note("chatFileReceived", json);
}

void Wnd_MsgHistory::showSDMessage(QJsonObject *json)
{
    note("showSDMessage", json);
}

void Wnd_MsgHistory::chatRemoved(QJsonObject *json)
{
    // Only recorded: an open tab stays open until closeModelTab() is called.
    note("chatRemoved", json);
}

void Wnd_MsgHistory::chatHistoryCleared(QJsonObject *json)
{
    note("chatHistoryCleared", json);
}

void Wnd_MsgHistory::removeDialogMsgById(QJsonObject *json)
{
    note("removeDialogMsgById", json);
}

void Wnd_MsgHistory::removeChatMsgById(QJsonObject *json)
{
    note("removeChatMsgById", json);
}

void Wnd_MsgHistory::requestDialogGK(QJsonObject *json)
{
    note("requestDialogGK", json);
}

void Wnd_MsgHistory::requestChatGk(QJsonObject *json)
{
    note("requestChatGk", json);
}

void Wnd_MsgHistory::sendChatGKmsg(QJsonObject *json)
{
    note("sendChatGKmsg", json);
}

void Wnd_MsgHistory::subscribeRequest(QJsonObject *json)
{
    note("subscribeRequest", json);
}

void Wnd_MsgHistory::subscribeAccepted(QJsonObject *json)
{
    // Not the handler of the view's signal of the same name, which openChat() turns into
    // sgSubscribeAccept.
    note("subscribeAccepted", json);
}

void Wnd_MsgHistory::subscribeCanceled(QJsonObject *json)
{
    note("subscribeCanceled", json);
}

void Wnd_MsgHistory::sendGKMsg(QJsonObject *json)
{
    note("sendGKMsg", json);
}

void Wnd_MsgHistory::historyDeleted(QJsonObject *json)
{
    note("historyDeleted", json);
}

void Wnd_MsgHistory::markMessagesAsRead(QJsonObject *json)
{
    // Does not add to readMarks(), which counts calls of markActiveTabRead().
    note("markMessagesAsRead", json);
}

void Wnd_MsgHistory::note(const char *slot, const QJsonObject *json)
{
    // A null pointer is recorded as an empty object, so the list has one entry for each call, in
    // order of arrival.
    routed.append(Routed{QByteArray(slot), json ? *json : QJsonObject()});
}
