#pragma once

#include <QString>

// Marks the delivery of one server frame to its handlers, for as long as it lives. No nested
// event loop may run inside a delivery: the connection can end in that loop, and what the
// delivery still uses (a page, a chat, the socket of old) with it. Runs with
// KORVAIN_FAIL_NESTED_LOOPS=1 in their environment (every test and fuzzer) end at once, naming
// the command, when a loop starts inside one.
class FrameDelivery {
public:
    explicit FrameDelivery(const QString &command);
    ~FrameDelivery();
    FrameDelivery(const FrameDelivery &) = delete;
    FrameDelivery &operator=(const FrameDelivery &) = delete;

    // The command whose delivery is running (the innermost one); empty when none is.
    static QString current();
    // Says that a nested event loop is about to start (`what` names it): fatal in checked runs
    // during a delivery, nothing otherwise.
    static void nestedLoop(const char *what);
    static bool checked();

private:
    const QString command;
    FrameDelivery *const outer;
};
