/*
 * Defines the folder's four log categories; the first two drop debug messages by default.
 */
#include "files/Logging.h"
Q_LOGGING_CATEGORY(lcChatFilesWidget, "korvain.chats.files.widget", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFilesWidget, "korvain.filesWidget", QtInfoMsg)

Q_LOGGING_CATEGORY(lcFileLoader, "korvain.files.loader")
Q_LOGGING_CATEGORY(lcDownloadManager, "korvain.files.downloadmanager")
