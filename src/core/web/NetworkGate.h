#pragma once

#include "core/web/CommandManager.h"
#include "core/web/NotificationManager.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class ICommandHandler;
class INotificationHandler;
class Response;
class WSClient;

// Runs command objects over the server connection: gives each an action id, sends it with the
// id as "actionId", hands it the reply that carries the same id, and times it out when none
// comes. Also delivers server notifications to their handlers by command name.
class NetworkGate : public CommandManager, public NotificationManager {
public:
    using Clock = std::chrono::steady_clock;
    // Test seams: where requests go, and the monotonic clock the deadlines are read from.
    using Sender = std::function<void(const QString &command, const QJsonObject &json)>;
    using Now = std::function<Clock::time_point()>;

    explicit NetworkGate(WSClient *client);
    // Replies come from source's signal (one QJsonObject), requests go to send.
    template <typename Source, typename Signal>
    NetworkGate(Source *source, Signal signal, Sender send);
    // Without a reply source: replies are handed to onResponse directly.
    explicit NetworkGate(Sender send);
    ~NetworkGate() override;

    NetworkGate(const NetworkGate &) = delete;
    NetworkGate &operator=(const NetworkGate &) = delete;

    void setClock(Now now) { m_now = std::move(now); }

    ICommandHandler *findPending(const QString &name) const override;
    int execute(std::unique_ptr<ICommandHandler> command) override;
    bool cancel(int actionId) override;

    int subscribe(std::shared_ptr<INotificationHandler> handler) override;
    bool unsubscribe(int subscriptionId) override;

    void onResponse(const QJsonObject &reply);
    // Run by the gate's own timer; callable directly by tests that move the clock themselves.
    void checkTimeouts();
    // The timer runs only while a command waits for its reply.
    bool isWatchingDeadlines() const { return m_timeoutTimer.isActive(); }

private:
    void sendNext();
    void armTimeout(int actionId, int timeout);
    std::shared_ptr<Response> find(int id) const;
    void remove(int actionId);
    void forgetGoneIds();
    std::vector<int> expiredActions() const;

    QObject m_context;
    WSClient *m_client = nullptr;
    std::deque<int> m_sendQueue;
    // Commands are looked up by id in hash maps, so that matching a reply costs the same however
    // many are pending; m_order keeps their ids oldest first for the walks that need an order.
    std::unordered_map<int, int> m_timeouts;
    std::map<QString, int> m_notificationIds;
    // The gate is the only owner; the pointer is shared just so that a command outlives its own
    // callbacks even when one of them cancels it.
    std::unordered_map<int, std::shared_ptr<ICommandHandler>> m_pending;
    std::map<int, std::shared_ptr<INotificationHandler>> m_notifications;
    std::unordered_map<int, Clock::time_point> m_deadlines;
    std::deque<int> m_order; // ascending; may still hold ids of commands already gone

    Sender m_send;
    Now m_now;
    QMetaObject::Connection m_connection;
    QTimer m_timeoutTimer;
};

template <typename Source, typename Signal>
NetworkGate::NetworkGate(Source *source, Signal signal, Sender send)
    : NetworkGate(std::move(send))
{
    m_connection = QObject::connect(source, signal, &m_context,
                                    [this](const QJsonObject &reply) { onResponse(reply); });
}
