#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QVariant>
#include <QVector>

#include <memory>

class QLabel;
class QWidget;

// One entry of a conversation's history. Not a QObject: thousands of them sit in a model, and
// the widgets built from them come and go as rows scroll, so every state that must outlive a
// widget lives here.
class BaseMessage {
public:
    // Fixed to int: the kind of a message handed in from outside may be any value.
    enum Kind : int {
        System = 1,
        User = 2,
        Unknown = 3,
    };

    virtual ~BaseMessage();

    // A new parentless widget showing the message as it is now; the caller owns it. The message
    // keeps no pointer to it and must outlive it.
    virtual QWidget *createWidget() = 0;

    int kind;
    int id;
    QDateTime time;
    QVariant payload;

    // Bumped by whoever changes in place what the message's widget shows (the model marking it
    // read): a view builds that widget again and keeps the widgets of the other messages.
    int revision = 0;
    void changed() { ++revision; }

    // The height of this message's widget in a block, as measured at `measuredAt` (a revision):
    // a block out of sight is measured from these rather than built again.
    int measuredHeight = -1;
    int measuredAt = -1;

    // Expires with the message; what MessageGuard holds.
    std::weak_ptr<const void> lifetime() const { return alive; }

protected:
    BaseMessage(int kind, int id, const QDateTime &time, const QVariant &payload = QVariant());

    // The stand-in row until the history view draws its own: the text as it is, never markup.
    static QLabel *plainLabel(const QString &text);

private:
    Q_DISABLE_COPY(BaseMessage)

    std::shared_ptr<const void> alive{std::make_shared<char>()};
};

// A row widget's hold on the message it shows: null once the message is deleted. The model lets
// messages go while widgets built from them may still be about (a row whose deletion is pending,
// a menu still open), so no widget keeps a plain pointer to its message.
template <class T> class MessageGuard {
public:
    MessageGuard() = default;
    explicit MessageGuard(T *message)
        : message(message)
        , life(message ? message->lifetime() : std::weak_ptr<const void>())
    {
    }

    T *get() const { return life.expired() ? nullptr : message; }
    T *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // The same message, still there.
    bool holds(const BaseMessage *other) const { return other && get() == other; }

private:
    T *message = nullptr;
    std::weak_ptr<const void> life;
};

// The record a payload holds, or the record's default when it holds something else.
template <typename Record> Record payloadRecord(const QVariant &payload)
{
    return payload.userType() == qMetaTypeId<Record>() ? payload.value<Record>() : Record();
}

Q_DECLARE_METATYPE(BaseMessage *)
