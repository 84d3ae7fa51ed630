/*
 * Declares the chat code's logging categories; Logging.cpp defines their names and levels.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcContactChatFlow)
Q_DECLARE_LOGGING_CATEGORY(lcJsonAdapter)
Q_DECLARE_LOGGING_CATEGORY(lcJsonChatAdapter)
Q_DECLARE_LOGGING_CATEGORY(lcChatModel)
