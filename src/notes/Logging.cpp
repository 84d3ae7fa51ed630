/*
 * Defines the log categories for notes; debug messages are off by default.
 */
#include "notes/Logging.h"

Q_LOGGING_CATEGORY(lcNotesDirector, "korvain.notes.director", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotesModel, "korvain.notes.model", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotesGetNode, "korvain.notes.command.old.getNote", QtInfoMsg)
