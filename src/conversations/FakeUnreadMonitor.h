#pragma once

#include <QSet>
#include <QString>

// The ids of system notifications (not messages) that raised a dialog's unread counter, so that
// their read receipt can lower it again.
class FakeUnreadMonitor {
public:
    using IdType = int;

    void add(IdType id);
    // True when the id was held and is now gone.
    bool remove(IdType id);
    bool contains(IdType id) const { return ids.contains(id); }
    static bool isMonitoredCommand(const QString &command);

private:
    QSet<IdType> ids;
};
