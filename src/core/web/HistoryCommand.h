/*
 * Declares the history commands and the handlers for history changes announced by the server.
 * Commands fill in both halves, onSerialize() for the parameters and onDeserialize() for the
 * reply, while notification handlers send nothing and override only the second. The template
 * argument is what the done callback receives: the message pointer for a change, a HistoryPage for
 * a load.
 */
#pragma once

#include "core/web/CommandHandler.h"
#include "core/web/NotificationHandler.h"

#include <QJsonArray>

#include <tuple>

class BaseMessage;
class ZD_User;

// Command objects and notification handlers of the message history. None of them owns the
// user or message it is made with.
namespace HistoryCommand {

class AddMessage : public CommandHandler<BaseMessage *> {
public:
    explicit AddMessage(BaseMessage *message);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    // Comes back unchanged through the done callback, so the message must live as long as that
    // callback may use it.
    BaseMessage *message;
};

class RemoveMessage : public CommandHandler<BaseMessage *> {
public:
    explicit RemoveMessage(BaseMessage *message);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    BaseMessage *message;
};

class UpdateMessage : public CommandHandler<BaseMessage *> {
public:
    explicit UpdateMessage(BaseMessage *message);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    BaseMessage *message;
};

using HistoryPage = std::tuple<const ZD_User *, const BaseMessage *, QJsonArray>;

// One page of a dialog's history, older than the message when one is given.
class LoadHistory : public CommandHandler<HistoryPage> {
public:
    explicit LoadHistory(const ZD_User *user, const BaseMessage *message = nullptr);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    // Both pointers are read when the request is built and travel on in the HistoryPage, so their
    // objects must outlive the reply.
    const ZD_User *user;
    const BaseMessage *message;
};

// The gate takes one handler per name: while one AddMessageNotify is subscribed, subscribe()
// returns 0 for a second.
class AddMessageNotify : public NotificationHandler<BaseMessage *> {
public:
    explicit AddMessageNotify(BaseMessage *message);

protected:
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    BaseMessage *message;
};

class RemoveMessageNotify : public NotificationHandler<BaseMessage *> {
public:
    explicit RemoveMessageNotify(BaseMessage *message);

protected:
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    BaseMessage *message;
};

class UpdateMessageNotify : public NotificationHandler<BaseMessage *> {
public:
    explicit UpdateMessageNotify(BaseMessage *message);

protected:
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    BaseMessage *message;
};

} // namespace HistoryCommand
