#pragma once

#include <QByteArray>
#include <QString>

// The per-user runtime directory ($XDG_RUNTIME_DIR), held open only when it is ours alone: a
// directory owned by us with mode 0700, reached through no symlink that another user owns. Files
// made in it cannot be planted, held or replaced by anyone else. Everything named in it goes
// through the open directory, so changing its path afterwards moves nothing.
class RuntimeDirectory {
public:
    // From XDG_RUNTIME_DIR.
    RuntimeDirectory();
    explicit RuntimeDirectory(const QByteArray &path);
    ~RuntimeDirectory();
    RuntimeDirectory(const RuntimeDirectory &) = delete;
    RuntimeDirectory &operator=(const RuntimeDirectory &) = delete;

    bool isUsable() const { return descriptor != -1; }

    // A path naming the entry inside the directory that was checked (for APIs that take paths).
    QString filePath(const QString &name) const;
    // Opens the regular file, making it with mode 0600 when absent; never follows a symlink.
    // -1 on failure.
    int openFile(const QString &name) const;

private:
    int descriptor = -1;
    QString anchor;
};
