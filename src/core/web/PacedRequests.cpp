/*
 * Moves ids from a waiting queue into a limited number of places and sends each as it gets one.
 * Answers and expiries free places, and sendMore() then refills them. A single one-shot timer
 * serves all requests by following the oldest, which works because flying stays in sending order.
 */
#include "core/web/PacedRequests.h"

#include <algorithm>

PacedRequests::PacedRequests(int places, Send send, QObject *parent)
    : QObject(parent)
    , places(places)
    , send(std::move(send))
{
    clock.start();
    expiry.setSingleShot(true);
    connect(&expiry, &QTimer::timeout, this, &PacedRequests::expire);
}

int PacedRequests::flyingIndex(int id) const
{
    for (int i = 0; i < flying.size(); ++i) {
        if (flying.at(i).id == id)
            return i;
    }
    return -1;
}

void PacedRequests::ask(int id)
{
    if (waitingIds.contains(id) || flyingIndex(id) >= 0)
        return;
    waitingIds.insert(id);
    queue.push_back(id);
    sendMore();
}

void PacedRequests::answered(int id)
{
    const int at = flyingIndex(id);
    if (at < 0) {
        // The id stays in the queue, but sendMore() skips it because it is no longer in
        // waitingIds.
        waitingIds.remove(id);
        return;
    }
    flying.remove(at);
    sendMore();
    armExpiry();
}

void PacedRequests::answeredOldest()
{
    if (flying.isEmpty())
        return;
    flying.removeFirst();
    sendMore();
    armExpiry();
}

void PacedRequests::clear()
{
    flying.clear();
    queue.clear();
    waitingIds.clear();
    expiry.stop();
}

void PacedRequests::pause()
{
    paused = true;
    // Walking backwards while pushing to the front keeps the order: 3 and 5 in flight before a
    // queued 8 become 3, 5, 8.
    for (auto it = flying.crbegin(); it != flying.crend(); ++it) {
        waitingIds.insert(it->id);
        queue.push_front(it->id);
    }
    flying.clear();
    expiry.stop();
}

void PacedRequests::resume()
{
    if (!paused)
        return;
    paused = false;
    sendMore();
    armExpiry();
}

void PacedRequests::sendMore()
{
    while (!paused && flying.size() < places && !queue.empty()) {
        const int id = queue.front();
        queue.pop_front();
        if (!waitingIds.remove(id))
            continue;
        // Recorded before it goes: sending may bring an answer back at once.
        flying.append({id, clock.elapsed()});
        // A running timer already follows an older request, which falls due first.
        if (!expiry.isActive())
            armExpiry();
        send(id);
    }
}

void PacedRequests::expire()
{
    const qint64 now = clock.elapsed();
    const auto late = [this, now](const Request &request) {
        return now - request.sentAt >= timeout;
    };
    // A coarse timer may fire slightly early; then nothing is removed and armExpiry() waits out
    // the rest.
    flying.erase(std::remove_if(flying.begin(), flying.end(), late), flying.end());
    sendMore();
    armExpiry();
}

void PacedRequests::armExpiry()
{
    if (flying.isEmpty() || paused) {
        expiry.stop();
        return;
    }
    // Sent at 2000 with a timeout of 10000, a request has 3000 ms left at 9000; an overdue one
    // gets 0.
    const qint64 due = flying.first().sentAt + timeout - clock.elapsed();
    expiry.start(int(std::max<qint64>(0, due)));
}
