#pragma once

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Shared set-up of the contact tests: the list is a process-wide singleton, so every test starts
// from a logged-out, empty list and leaves it that way.
namespace fixtures {

inline QJsonObject readJson(const QString &fileName)
{
    QFile file(QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(fileName));
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// What the event loop would do next: run the deferred deletions.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads `reply` as a new list of account `ownId`, never as an update of the held one.
inline ContactList *loadFresh(const QJsonObject &reply, int ownId)
{
    ContactList *list = ContactList::instance();
    list->clearAtLogout();
    ServerParameters::instance()->setMyUserId(ownId);
    list->loadContactList(reply);
    flushDeletes();
    return list;
}

inline void reset()
{
    ContactList::instance()->clearAtLogout();
    ServerParameters::instance()->clearMyUserId();
    flushDeletes();
}

} // namespace fixtures
