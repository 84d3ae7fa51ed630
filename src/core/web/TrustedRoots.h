#pragma once

#include <QList>
#include <QSslCertificate>

// The roots a server's certificate may chain to: the platform's, the operator's two, then ISRG
// Root X1. The platform's store is hundreds of files and takes a noticeable while to read, so it
// is read once per process, on a thread of its own from start-up on, and every connection of the
// program (messaging, updates, conferences) shares that one list.
namespace TrustedRoots {

// Starts the read in the background; later calls do nothing.
void preload();
// The list; waits for the read if it has not finished (and starts it if nobody has).
QList<QSslCertificate> certificates();
// Waits for a read that was started: it uses Qt's process-wide state, which goes once main()
// returns, and a start that ends at once (another instance runs) ends before the read does.
void finish();

} // namespace TrustedRoots
