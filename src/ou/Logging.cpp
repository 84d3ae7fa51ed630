/*
 * Debug messages stay off by default; info and above are logged.
 */
#include "ou/Logging.h"

Q_LOGGING_CATEGORY(lcOuDirector, "korvain.ou.director", QtInfoMsg)
