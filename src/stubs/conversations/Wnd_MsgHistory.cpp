#include "conversations/Wnd_MsgHistory.h"

#include "contacts/ZDBaseChat.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QLabel>
#include <QVBoxLayout>

Wnd_MsgHistory::Wnd_MsgHistory(QWidget *parent)
    : QWidget(parent)
    , page(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    page->setAlignment(Qt::AlignCenter);
    layout->addWidget(page);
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
    if (!open.contains(model))
        open.append(model);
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
    if (msg)
        deletedNotices.append(*msg);
}

void Wnd_MsgHistory::clearAllHistoty()
{
    open.clear();
    showEmptyPage();
}

void Wnd_MsgHistory::closeConversation(ZDBaseChat *model)
{
    if (!model)
        return;
    if (current == model)
        showEmptyPage();
    open.removeAll(model);
}

void Wnd_MsgHistory::showCurrent()
{
    page->setText(current ? current->name() : QString());
}

// Messages, keys and files reach the conversation pages once those exist; until then each
// notification is only noted with the slot it reached.
void Wnd_MsgHistory::historyReceived(QJsonObject *json)
{
    note("historyReceived", json);
}

void Wnd_MsgHistory::chatHistoryReceived(QJsonObject *json)
{
    note("chatHistoryReceived", json);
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
    note("markMessagesAsRead", json);
}

void Wnd_MsgHistory::note(const char *slot, const QJsonObject *json)
{
    routed.append(Routed{QByteArray(slot), json ? *json : QJsonObject()});
}
