/*
 * Defines the "korvain.app" log category, whose debug messages are off by default.
 */
#include "app/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "korvain.app", QtInfoMsg)
