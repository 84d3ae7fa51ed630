#include "ui/main/Logging.h"

Q_LOGGING_CATEGORY(lcInactivityCursor, "korvain.inactivity.cursor", QtInfoMsg)
