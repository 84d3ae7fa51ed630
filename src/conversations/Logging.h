/*
 * Declares the logging categories, so that several sources can share them.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUserMessageWidget)
Q_DECLARE_LOGGING_CATEGORY(lcFakeUnreadMonitor)
Q_DECLARE_LOGGING_CATEGORY(lcChatWidget)
