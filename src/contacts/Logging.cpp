/*
 * Defines the contact list's logging category, with debug messages off by default.
 */
#include "contacts/Logging.h"

Q_LOGGING_CATEGORY(lcContactListWidget, "korvain.conatcListWidget", QtInfoMsg)
