/*
 * Declares the inactivity log categories for the sources that write to them.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInactivity)
Q_DECLARE_LOGGING_CATEGORY(lcInactivityCursor)
Q_DECLARE_LOGGING_CATEGORY(lcInactivityTimer)
