#pragma once

#include <QString>

// Where the client's log files live: the per-user data directory, never the program's directory
// or the working directory, which other users may be able to read.
class LogDirectory {
public:
    // Created, owner-only, when missing; empty when it cannot be made.
    static QString path();
    // The file of that name in path(); empty when there is no directory.
    static QString filePath(const QString &fileName);
};
