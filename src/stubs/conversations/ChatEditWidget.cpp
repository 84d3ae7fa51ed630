/*
 * Holds the chat by a guarded pointer, so chat() turns null once it is destroyed, and counts form
 * resets.
 */
#include "conversations/ChatEditWidget.h"

#include "contacts/ZDBaseChat.h"

ChatEditWidget::ChatEditWidget(QWidget *parent)
    : QWidget(parent)
{
}

void ChatEditWidget::setChat(ZDBaseChat *chat)
{
    editedChat = chat;
}

void ChatEditWidget::resetForm()
{
    ++resetCount;
}
