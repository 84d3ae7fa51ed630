#include "core/web/NetworkGate.h"

#include "common/Helpers.h"
#include "core/web/ICommandHandler.h"
#include "core/web/INotificationHandler.h"
#include "core/web/WSClient.h"

#include <algorithm>

namespace {

// Shared by commands and subscriptions, and never reset: a reply to a command of an earlier
// gate can never be taken for one of a later gate.
int nextActionId = 1;

constexpr std::chrono::seconds DefaultTimeout(30);
constexpr int TimeoutCheckInterval = 1000; // ms

// 0 unless the value is an integral JSON number within int.
int actionIdOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    return checkedInteger<int>(value.toDouble(), Fraction::Refused).value_or(0);
}

QString stringOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The server's own text, prefixed with its error code when that is a non-empty string.
QString errorTextOf(const QJsonObject &reply)
{
    const QString text = reply.value(QLatin1String("error")).toString();
    const QString code = stringOf(reply.value(QLatin1String("error_code")));
    return code.isEmpty() ? text : QStringLiteral("%1: ").arg(code) + text;
}

} // namespace

NetworkGate::NetworkGate(WSClient *client)
    : NetworkGate(client, &WSClient::response,
                  [client](const QString &command, const QJsonObject &json) {
                      client->sendServerMessage(command, json);
                  })
{
    m_client = client;
}

NetworkGate::NetworkGate(Sender send)
    : m_send(std::move(send))
    , m_now([] { return Clock::now(); })
{
    commandManager = this;
    m_timeoutTimer.setInterval(TimeoutCheckInterval);
    QObject::connect(&m_timeoutTimer, &QTimer::timeout, &m_context, [this] { checkTimeouts(); });
}

NetworkGate::~NetworkGate()
{
    QObject::disconnect(m_connection);
    m_timeoutTimer.stop();
    if (commandManager == this)
        commandManager = nullptr;
    // Pending commands and notification handlers go with the maps, without a callback.
}

ICommandHandler *NetworkGate::findPending(const QString &name) const
{
    for (const int id : m_order) {
        const auto it = m_pending.find(id);
        if (it != m_pending.end() && it->second->name() == name)
            return it->second.get();
    }
    return nullptr;
}

int NetworkGate::execute(std::unique_ptr<ICommandHandler> command)
{
    Q_ASSERT(command);
    const int id = nextActionId++;
    m_pending.emplace(id, std::move(command));
    m_order.push_back(id);
    m_sendQueue.push_back(id);
    sendNext();
    return id;
}

bool NetworkGate::cancel(int actionId)
{
    if (m_timeouts.find(actionId) == m_timeouts.end())
        return false;
    remove(actionId);
    return true;
}

int NetworkGate::subscribe(std::shared_ptr<INotificationHandler> handler)
{
    if (!handler)
        return 0;
    const QString name = handler->name();
    for (const auto &entry : m_notifications) {
        if (entry.second->name().compare(name, Qt::CaseInsensitive) == 0)
            return 0;
    }
    const int id = nextActionId++;
    m_notifications.emplace(id, std::move(handler));
    m_notificationIds[name] = id;
    return id;
}

bool NetworkGate::unsubscribe(int subscriptionId)
{
    const auto it = m_notifications.find(subscriptionId);
    if (it == m_notifications.end())
        return false;
    m_notificationIds.erase(it->second->name());
    m_notifications.erase(it);
    return true;
}

void NetworkGate::onResponse(const QJsonObject &reply)
{
    int id = actionIdOf(reply.value(QLatin1String("actionId")));
    const QString command = stringOf(reply.value(QLatin1String("command")));
    const auto subscription = m_notificationIds.find(command);
    if (subscription != m_notificationIds.end())
        id = subscription->second;

    // Held here so that a callback may cancel or unsubscribe the very handler it runs in.
    if (const std::shared_ptr<Response> handler = find(id)) {
        const QString status = stringOf(reply.value(QLatin1String("status")));
        const bool failed = status.compare(QLatin1String("failed"), Qt::CaseInsensitive) == 0;
        const bool error = status.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
        if (command == QLatin1String("getNode") || command == QLatin1String("changeNode")) {
            // The legacy notes commands answer under their own names with the result in
            // "value"; a failure they report must still reach the command as one.
            if (failed)
                handler->onError(Response::Failed, QString());
            else if (error)
                handler->onError(Response::ErrorStatus, errorTextOf(reply));
            else
                handler->onResponse(reply.value(QLatin1String("value")));
        } else if (command.compare(handler->name(), Qt::CaseInsensitive) != 0) {
            handler->onError(Response::WrongCommand, QString());
        } else if (failed) {
            handler->onError(Response::Failed, QString());
        } else if (error) {
            handler->onError(Response::ErrorStatus, errorTextOf(reply));
        } else if (status.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) {
            handler->onResponse(reply.value(QLatin1String("payload")));
        } else {
            handler->onError(Response::OtherStatus, QString());
        }
    }
    // A command is answered once, whatever the answer; a subscription is never touched here.
    remove(id);
}

void NetworkGate::checkTimeouts()
{
    for (const int id : expiredActions()) {
        const auto it = m_pending.find(id);
        if (it != m_pending.end()) {
            const std::shared_ptr<ICommandHandler> command = it->second;
            command->onTimeout();
        }
        remove(id);
    }
}

void NetworkGate::sendNext()
{
    if (m_sendQueue.empty())
        return;
    const int id = m_sendQueue.front();
    m_sendQueue.pop_front();
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const std::shared_ptr<ICommandHandler> command = it->second;

    QJsonObject json = command->request().toObject();
    json.insert(QLatin1String("actionId"), id);
    // Armed before sending, so that a reply that arrives while sending finds it in place.
    armTimeout(id, command->timeout());
    // Stays pending whether or not the connection could send it: then it times out.
    if (m_send)
        m_send(command->name(), json);
}

void NetworkGate::armTimeout(int actionId, int timeout)
{
    const Clock::duration duration = timeout <= 0 ? Clock::duration(DefaultTimeout)
                                                  : Clock::duration(std::chrono::seconds(timeout));
    m_deadlines[actionId] = m_now() + duration;
    m_timeouts[actionId] = timeout;
    if (!m_timeoutTimer.isActive())
        m_timeoutTimer.start();
}

std::shared_ptr<Response> NetworkGate::find(int id) const
{
    const auto command = m_pending.find(id);
    if (command != m_pending.end())
        return command->second;
    const auto notification = m_notifications.find(id);
    if (notification != m_notifications.end())
        return notification->second;
    return nullptr;
}

void NetworkGate::remove(int actionId)
{
    m_timeouts.erase(actionId);
    m_deadlines.erase(actionId);
    // An idle program must not wake up every second for nothing.
    if (m_deadlines.empty())
        m_timeoutTimer.stop();
    if (m_pending.erase(actionId))
        forgetGoneIds();
}

void NetworkGate::forgetGoneIds()
{
    while (!m_order.empty() && m_pending.find(m_order.front()) == m_pending.end())
        m_order.pop_front();
    // Ids answered out of order stay behind the oldest one; sweep them once they outnumber the
    // pending commands, which keeps the cost per command constant.
    if (m_order.size() > 2 * m_pending.size() + 64) {
        m_order.erase(
            std::remove_if(m_order.begin(), m_order.end(),
                           [this](int id) { return m_pending.find(id) == m_pending.end(); }),
            m_order.end());
    }
}

std::vector<int> NetworkGate::expiredActions() const
{
    const Clock::time_point now = m_now();
    std::vector<int> expired;
    for (const auto &entry : m_deadlines) {
        if (entry.second <= now)
            expired.push_back(entry.first);
    }
    std::sort(expired.begin(), expired.end());
    return expired;
}
