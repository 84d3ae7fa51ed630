#include "chat/Logging.h"

Q_LOGGING_CATEGORY(lcContactChatFlow, "korvain.contactChatFlowLogger", QtInfoMsg)
// Declared for the dialog adapter, which writes nothing on it.
Q_LOGGING_CATEGORY(lcJsonAdapter, "korvain.chat.jsonAdapter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcJsonChatAdapter, "korvain.chat.jsonChatAdapter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChatModel, "korvain.messages.chatModel", QtInfoMsg)
