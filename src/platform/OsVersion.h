#pragma once

#include <QString>

// The operating system's version as "major.minor", as the server expects it in the handshake.
// Linux reports its kernel release; the product's own version numbers mean nothing there.
class OsVersion {
public:
    static QString systemVersion();

    // "6.1.0-18-amd64" gives "6.1"; a missing minor part is 0; no leading number gives "0.0".
    static QString fromKernelRelease(const QString &release);
};
