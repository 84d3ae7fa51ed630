#include "chat/Logging.h"

Q_LOGGING_CATEGORY(lcContactChatFlow, "korvain.contactChatFlowLogger", QtInfoMsg)
