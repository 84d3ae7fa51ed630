#pragma once

#include <QPointer>

#include <vector>

class CompositeProperty;

// A scope that holds back the change signals of every CompositeProperty until it closes; then
// each changed member notifies once. Scopes nest: only the outermost one flushes.
class PropertyChangeBatch {
public:
    PropertyChangeBatch();
    ~PropertyChangeBatch();
    PropertyChangeBatch(const PropertyChangeBatch &) = delete;
    PropertyChangeBatch &operator=(const PropertyChangeBatch &) = delete;

    static bool isOpen() { return open; }

    enum Member { Title, Value, Enabled, Visible, ReadOnly, MemberCount };
    // Called by a property's setters while a batch is open.
    static void markPending(CompositeProperty *property, Member member);

private:
    struct Entry {
        // A property may be deleted while the batch is open: it is then skipped.
        QPointer<CompositeProperty> property;
        bool pending[MemberCount] = {};
    };

    static inline bool open = false;
    static inline std::vector<Entry> table;

    bool opened = false; // this scope opened the batch and flushes it
};
