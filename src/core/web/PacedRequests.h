#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>

// Asks the server for records by id a few at a time: each id once while it waits or is asked
// for, the next one when an answer, or the time-out of a request nobody answered, frees a place.
// A frame naming thousands of unknown ids then costs no burst of thousands of requests.
class PacedRequests : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(int id)>;
    PacedRequests(int places, Send send, QObject *parent = nullptr);

    void ask(int id);
    // An answer naming the id: its place is free, or it need not be asked for any more.
    void answered(int id);
    // An answer that names no id answers the oldest request: the server answers in order.
    void answeredOldest();
    // Nothing asked is answered any more (the connection ended): all of it is forgotten.
    void clear();
    // Answers to what was asked will not be read: it is asked for again after resume(), first,
    // and nothing is sent meanwhile.
    void pause();
    void resume();

    // A request unanswered for this long frees its place; the id is not asked for again.
    void setTimeout(int milliseconds) { timeout = milliseconds; }
    int inFlight() const { return flying.size(); }
    int queued() const { return waitingIds.size(); }

private:
    struct Request {
        int id;
        qint64 sentAt;
    };
    void sendMore();
    void expire();
    void armExpiry();
    int flyingIndex(int id) const;

    const int places;
    Send send;
    QVector<Request> flying; // oldest first, at most `places`
    // The queue may hold ids answered meanwhile: those left waitingIds and are skipped.
    std::deque<int> queue;
    QSet<int> waitingIds;
    bool paused = false;
    int timeout = 10000;
    QElapsedTimer clock;
    QTimer expiry;
};
