#pragma once

#include <QLoggingCategory>

// The folder's logging categories; each class declares its own below.
// The file lists: the conversation file page logs, the browser's category stays silent.
Q_DECLARE_LOGGING_CATEGORY(lcChatFilesWidget)
Q_DECLARE_LOGGING_CATEGORY(lcFilesWidget)

// Upload and download of one encrypted file.
Q_DECLARE_LOGGING_CATEGORY(lcFileLoader)
// Downloads started from the file lists.
Q_DECLARE_LOGGING_CATEGORY(lcDownloadManager)
