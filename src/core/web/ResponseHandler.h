/*
 * Turns a reply payload into one call of the done or the fail callback. A subclass parses in
 * onDeserialize() and returns done() or fail(); deliver() then picks the callback. Errors found
 * before parsing go straight to reportFailure(), so both kinds reach the same fail callback, told
 * apart by their kind. The void specialization follows the same path without a value.
 */
#pragma once

#include "core/web/Response.h"

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <utility>

// The reply half of a command or notification: parses the payload into a T and reports the
// outcome to the caller's callbacks.
template <typename T> class ResponseHandler {
public:
    // What a parser made of a payload; only done() and fail() make a valid one.
    class ParseResult {
    public:
        // Neither valid nor ok, so a parser that returns a bare ParseResult trips the assertion in
        // deliver().
        ParseResult() = default;

        bool valid() const { return m_valid; }
        bool ok() const { return m_ok; }
        QString error() const { return m_error; }
        T &value() { return m_value; }

    private:
        friend class ResponseHandler<T>;

        bool m_valid = false;
        bool m_ok = false;
        QString m_error;
        // Value-initialized, so a pointer result is null after fail(). T must therefore be default
        // constructible.
        T m_value{};
    };

    using DoneCallback = std::function<void(T value)>;
    using FailCallback = std::function<void(int kind, const QString &text)>;

    virtual ~ResponseHandler() = default;

    void setOnDone(DoneCallback callback) { m_onDone = std::move(callback); }
    void setOnFail(FailCallback callback) { m_onFail = std::move(callback); }

protected:
    virtual ParseResult onDeserialize(const QJsonValue &payload) const = 0;

    static ParseResult done(T value)
    {
        ParseResult res;
        res.m_valid = true;
        res.m_ok = true;
        res.m_value = std::move(value);
        return res;
    }
    // The result is valid but not ok: the parser did decide, and its decision was to refuse the
    // payload.
    static ParseResult fail(const QString &error)
    {
        ParseResult res;
        res.m_valid = true;
        res.m_error = error;
        return res;
    }

    // Runs the done or the fail callback for a parse result; true when it was accepted.
    bool deliver(ParseResult res)
    {
        // The string literal is always true and only adds its text to the assertion message. Where
        // Q_ASSERT is compiled out, an undecided result takes the fail branch with an empty text,
        // since m_ok is still false.
        Q_ASSERT(res.valid() && "fail() or done() was not called");
        if (res.ok()) {
            if (m_onDone)
                m_onDone(std::move(res.m_value));
        } else {
            reportFailure(Response::ParseError, res.m_error);
        }
        // Reports the parser's verdict, whether or not a callback was set to hear it.
        return res.ok();
    }
    void reportFailure(int kind, const QString &text)
    {
        if (m_onFail)
            m_onFail(kind, text);
    }

    DoneCallback m_onDone;
    FailCallback m_onFail;
};

// A command whose reply carries no value worth keeping.
template <> class ResponseHandler<void> {
public:
    // The general template cannot serve void, which allows neither a stored value nor a value
    // parameter, so the class is written out again without them. A change to the shared logic has
    // to be made in both.
    class ParseResult {
    public:
        ParseResult() = default;

        bool valid() const { return m_valid; }
        bool ok() const { return m_ok; }
        QString error() const { return m_error; }

    private:
        friend class ResponseHandler<void>;

        bool m_valid = false;
        bool m_ok = false;
        QString m_error;
    };

    using DoneCallback = std::function<void()>;
    using FailCallback = std::function<void(int kind, const QString &text)>;

    virtual ~ResponseHandler() = default;

    void setOnDone(DoneCallback callback) { m_onDone = std::move(callback); }
    void setOnFail(FailCallback callback) { m_onFail = std::move(callback); }

protected:
    virtual ParseResult onDeserialize(const QJsonValue &payload) const = 0;

    static ParseResult done()
    {
        ParseResult res;
        res.m_valid = true;
        res.m_ok = true;
        return res;
    }
    static ParseResult fail(const QString &error)
    {
        ParseResult res;
        res.m_valid = true;
        res.m_error = error;
        return res;
    }

    // Takes a reference, as there is no value to move out to the callback.
    bool deliver(const ParseResult &res)
    {
        Q_ASSERT(res.valid() && "fail() or done() was not called");
        if (res.ok()) {
            if (m_onDone)
                m_onDone();
        } else {
            reportFailure(Response::ParseError, res.m_error);
        }
        return res.ok();
    }
    void reportFailure(int kind, const QString &text)
    {
        if (m_onFail)
            m_onFail(kind, text);
    }

    DoneCallback m_onDone;
    FailCallback m_onFail;
};
