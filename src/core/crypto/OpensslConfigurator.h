#pragma once

#include <QMap>
#include <QMutex>
#include <QSharedPointer>

// Prepares libcrypto for use from several threads before main runs. OpenSSL 3 locks itself
// and ignores the old thread-id and locking callbacks, so the callbacks are kept as plain
// functions with one mutex per lock index, and set-up is the library's own initialisation.
class OpensslConfigurator {
public:
    OpensslConfigurator();
    ~OpensslConfigurator();

    // The mutex of a lock index, or null before the index was first used.
    QMutex *mutexAt(int n) const;

private:
    friend void locking_function(int mode, int n, const char *file, int line);
    QMutex *mutexFor(int n);

    QMap<int, QSharedPointer<QMutex>> m_mutexes;
    mutable QMutex mapGuard; // lock indices may first be used by two threads at once
};

unsigned long thread_id_function();
void locking_function(int mode, int n, const char *file, int line);

// The one instance, made during static initialisation.
const OpensslConfigurator &opensslConfigurator();
