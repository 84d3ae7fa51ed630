/*
 * Defines three logging categories whose info messages show by default and debug ones don't.
 */
#include "conversations/Logging.h"

Q_LOGGING_CATEGORY(lcUserMessageWidget, "korvain.messages.userwidget", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFakeUnreadMonitor, "korvain.chats.fuMonitor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChatWidget, "korvain.messages.chatwidget", QtInfoMsg)
