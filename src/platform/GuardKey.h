#pragma once

#include <QString>

// The single-instance guard's key. It names the user: where the guard falls back to System V,
// segments are machine-wide, and another user's client on the same machine is not a second
// instance.
class GuardKey {
public:
    // KORVAIN_GUARD_KEY when set (tests run their own guards), else the platform's key.
    static QString key();
};
