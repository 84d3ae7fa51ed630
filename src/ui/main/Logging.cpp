/*
 * Defines the inactivity log categories; debug messages stay off unless logging rules enable them.
 */
#include "ui/main/Logging.h"

Q_LOGGING_CATEGORY(lcInactivity, "korvain.inactivity", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInactivityCursor, "korvain.inactivity.cursor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInactivityTimer, "korvain.inactivity.timer", QtInfoMsg)
