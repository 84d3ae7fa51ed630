#include "core/web/Logging.h"

// Warnings and above by default: every frame is an info line, shown only when rules enable it.
Q_LOGGING_CATEGORY(lcWsClient, "korvain.wsclient", QtWarningMsg)
