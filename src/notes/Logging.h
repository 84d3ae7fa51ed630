/*
 * Declares the log categories that notes sources share when logging.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNotesDirector)
Q_DECLARE_LOGGING_CATEGORY(lcNotesModel)
Q_DECLARE_LOGGING_CATEGORY(lcNotesGetNode)
