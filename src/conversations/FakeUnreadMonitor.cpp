/*
 * Holds a set of integer ids that callers add and later take out, and tells whether a command name
 * is one of two fixed ones. Each call is logged before it acts.
 */
#include "conversations/FakeUnreadMonitor.h"

#include "conversations/Logging.h"

void FakeUnreadMonitor::add(IdType id)
{
    qCInfo(lcFakeUnreadMonitor) << "void FakeUnreadMonitor::add(FakeUnreadMonitor::IdType)" << id;
    ids.insert(id);
}

bool FakeUnreadMonitor::remove(IdType id)
{
    qCInfo(lcFakeUnreadMonitor) << "bool FakeUnreadMonitor::remove(FakeUnreadMonitor::IdType)"
                                << id;
    // An id added twice is held once, so the second removal returns false.
    return ids.remove(id);
}

bool FakeUnreadMonitor::isMonitoredCommand(const QString &command)
{
    static const QSet<QString> monitored{QStringLiteral("contact_delete"),
                                         QStringLiteral("subscribe_accepted")};
    qCInfo(lcFakeUnreadMonitor) << "bool FakeUnreadMonitor::isMonitoredCommand(QString)" << command;
    return monitored.contains(command);
}
