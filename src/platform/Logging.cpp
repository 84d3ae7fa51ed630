/*
 * Defines the platform code's logging category, with debug messages off by default.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "korvain.platform", QtInfoMsg)
