// The dialog and group-chat history adapters over records as the server sends them. Texts are
// encrypted by make_buffer.py (Python and the openssl command line), never by the client.
#include "LogCapture.h"
#include "MessageFixtures.h"
#include "SandboxTestMain.h"

#include "../contacts/ContactFixtures.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/JsonAdapter.h"
#include "chat/JsonChatAdapter.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace {

// The user the contact list is loaded for. Records from this id come out as the client's own,
// "out" in the descriptions.
const int OwnId = 100;
const int PeerId = 5; // Anna, the dialog's other side and the owner of chat 20
// Held under version 3 by the dialog and by both chats.
const QByteArray SharedKey =
    QByteArray::fromHex("6b65792d6f662d76657273696f6e2d74687265652d666f722d616c6c2d746573");
// Held by nobody.
const QByteArray WrongKey =
    QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
// Held under version 4 by the dialog only.
const QByteArray DialogOnlyKey =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// The receivedtime record() puts in, in the usual text shape. Only the receivedTime tests replace
// it.
const QString Time = QStringLiteral("2024-03-05 14:07:00");

// Encrypted once under each of the three keys in initTestCase(). The plain text is the lookup key,
// so the entries must differ from one another.
const QStringList Texts{QStringLiteral("Hello"),
                        QStringLiteral("Boom"),
                        QStringLiteral("Привет, мир"),
                        QStringLiteral("line1\nline2"),
                        QStringLiteral("abc") + QChar(0) + QStringLiteral("def"),
                        QChar(0) + QStringLiteral("lead"),
                        QString(),
                        QStringLiteral("Zebrafish quorum at Xanadu gate")};

// Passed as int in the data columns, which spares the enum a metatype declaration.
enum Where { Dialog, Chat20, Chat21 };

QString whereName(int where)
{
    return where == Dialog ? QStringLiteral("dialog")
                           : QStringLiteral("chat %1").arg(where == Chat20 ? 20 : 21);
}

// The messages of one call, freed however the test ends.
struct Made {
    // Takes over the pointers the adapters return. A Made must not be copied, as both copies would
    // delete the same messages.
    QVector<BaseMessage *> list;
    ~Made() { qDeleteAll(list); }
};

// Fields in extra are inserted last, so they add to the common ones or replace them. The id and
// the sender are JSON values, not ints, so that tests can pass ones of the wrong type.
QJsonObject record(const QJsonValue &id, const QString &type, const QJsonValue &from,
                   const QJsonObject &extra = QJsonObject())
{
    QJsonObject json{{"msg_id", id}, {"type", type}, {"receivedtime", Time}, {"from", from}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

// Works on its own copy, so a base record can be reused for many rows. The same goes for with(),
// whose insert() replaces a field already there.
QJsonObject without(QJsonObject json, const QString &key)
{
    json.remove(key);
    return json;
}

QJsonObject with(QJsonObject json, const QString &key, const QJsonValue &value)
{
    json.insert(key, value);
    return json;
}

// Self-destructing messages and files carry their details as a JSON text inside the msg string,
// not as a nested object; this makes that text.
QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Red at one bit a pixel: a few kilobytes whatever the side. Decoded as a pixmap, a side of 20000
// takes 1.6 GB.
QByteArray monoPngBytes(int side)
{
    // At one bit a pixel a side of 20000 takes 20000 * 20000 / 8 = 50 MB while it is made, and the
    // even colour compresses to almost nothing.
    QImage image(side, side, QImage::Format_Mono);
    // Both colour entries are red, so the picture is red whatever the bits are.
    image.setColorTable({qRgb(255, 0, 0), qRgb(255, 0, 0)});
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestHistoryAdapters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void recordFields_data();
    void recordFields();
    void receivedTime_data();
    void receivedTime();
    void receivedTimeAcrossDaylightSaving();
    void typeDispatch_data();
    void typeDispatch();
    void senders_data();
    void senders();
    void textDecryption_data();
    void textDecryption();
    void hiddenCalls_data();
    void hiddenCalls();
    void nonObjectsDropped_data();
    void nonObjectsDropped();
    void countdownFromTheExtremes_data();
    void countdownFromTheExtremes();

    void order_data();
    void order();
    void undecryptableRowsInPlace_data();
    void undecryptableRowsInPlace();
    void oldestIdFromEveryRecord_data();
    void oldestIdFromEveryRecord();
    void boundedWalkMakesOnlyTheFirstMessages_data();
    void boundedWalkMakesOnlyTheFirstMessages();
    void getMessage_data();
    void getMessage();
    void throwingPageFreesWhatItMade();
    void laterKeysAreUsed();
    void favouritesFlag();
    void avatarSharedAcrossMessages_data();
    void avatarSharedAcrossMessages();
    void noSecretsInTheLog();

private:
    // A text missing from Texts gives an empty string, not an error, so a new test text has to be
    // added to that list first.
    QString enc(const QString &text) const { return shared.value(text); }
    // A text record as it should arrive: version 3, which all three conversations hold, and a body
    // encrypted with the key of that version.
    QJsonObject text(int id, const QJsonValue &from, const QString &plain) const
    {
        return record(id, QStringLiteral("msg"), from, {{"key_version", 3}, {"msg", enc(plain)}});
    }
    ZDBaseChat *conversation(int where) const;
    QVector<BaseMessage *> read(int where, const QJsonArray &records, bool throwIfUndecryptable,
                                bool favourites = false);
    // Every row added once for the dialog and once for chat 20.
    void both(const char *name, const QJsonObject &json, const QString &expected);
    void row(const char *name, int where, const QJsonObject &json, const QString &expected);

    // Plain text to encrypted text, one table for each key. Taking a body from wrong or dialogOnly
    // while leaving key_version at 3 makes a record that cannot be decrypted.
    QHash<QString, QString> shared;
    QHash<QString, QString> wrong;
    QHash<QString, QString> dialogOnly;
    // Looked up in the contact list once and used by all tests, so a test that alters one of them
    // has to put it back, as avatarSharedAcrossMessages() does with the icon.
    ZD_User *anna = nullptr;
    ZD_Chat *chat20 = nullptr;
    ZD_Chat *chat21 = nullptr;
};

void TestHistoryAdapters::initTestCase()
{
    const std::pair<const QByteArray *, QHash<QString, QString> *> sets[] = {
        {&SharedKey, &shared}, {&WrongKey, &wrong}, {&DialogOnlyKey, &dialogOnly}};
    for (const auto &set : sets) {
        // One call encrypts the whole list, and the results come back in its order, which the
        // index below relies on. An empty list means the script could not be run.
        const QStringList buffers = fixtures::encryptedTexts(*set.first, Texts);
        QVERIFY2(!buffers.isEmpty(), "make_buffer.py failed");
        for (int i = 0; i < Texts.size(); ++i)
            set.second->insert(Texts[i], buffers[i]);
    }

    // User 42 is listed in chat 20 but not among the users, so that member has to be resolved
    // separately. Chat 20 belongs to Anna and chat 21 to the client's own user, which decides who
    // may answer key requests.
    ContactList *list = fixtures::loadFresh(fixtures::parse(R"({
        "users": [
            {"id": 100, "name": "Me Myself", "login": "me", "auth": "authed"},
            {"id": 5, "name": "Anna", "login": "anna", "auth": "authed"},
            {"id": 7, "name": "Vera", "login": "vera", "auth": "authed"}
        ],
        "chats": [
            {"id": 20, "name": "Project", "owner": 5, "users": [100, 5, 7, 42]},
            {"id": 21, "name": "Mine", "owner": 100, "users": [100, 5]}
        ]
    })"),
                                            OwnId);
    // 42 is a member known only through the chat.
    list->resolvePendingChatMember(new ZD_User(QJsonObject{{"id", 42}, {"name", "Olga"}}));
    anna = list->findUser(PeerId);
    chat20 = list->findChat(20);
    chat21 = list->findChat(21);
    // Later tests use these pointers unchecked, so the run stops here if the list was not loaded
    // as expected.
    QVERIFY(anna && chat20 && chat21 && list->findChatOnlyUser(42));

    const CLDeclarations::GKData key{QDateTime::currentDateTime(), true, SharedKey};
    for (ZDBaseChat *item : {static_cast<ZDBaseChat *>(anna), static_cast<ZDBaseChat *>(chat20),
                             static_cast<ZDBaseChat *>(chat21)})
        item->setKey(3, key);
    // Version 4 exists only here, so chat 20 must fail on it: that shows an adapter looking in the
    // wrong conversation.
    anna->setKey(4, {QDateTime::currentDateTime(), true, DialogOnlyKey});
}

void TestHistoryAdapters::cleanupTestCase()
{
    fixtures::reset();
}

void TestHistoryAdapters::cleanup()
{
    // Qt Test runs this after each data row, so HIDDEN_CALLS set by one row does not reach the
    // next, even when a check failed halfway.
    ServerParameters::instance()->fromJson(QJsonObject());
}

ZDBaseChat *TestHistoryAdapters::conversation(int where) const
{
    return where == Dialog ? static_cast<ZDBaseChat *>(anna)
                           : static_cast<ZDBaseChat *>(where == Chat20 ? chat20 : chat21);
}

QVector<BaseMessage *> TestHistoryAdapters::read(int where, const QJsonArray &records,
                                                 bool throwIfUndecryptable, bool favourites)
{
    // The adapter is new on each call, so no oldest id carries over from one read to another.
    // Tests about that state keep an adapter of their own.
    if (where == Dialog)
        return JsonAdapter(anna, favourites, nullptr).getMessages(records, throwIfUndecryptable);
    return JsonChatAdapter(where == Chat20 ? chat20 : chat21, favourites, nullptr)
        .getMessages(records, throwIfUndecryptable);
}

void TestHistoryAdapters::row(const char *name, int where, const QJsonObject &json,
                              const QString &expected)
{
    // The columns must be added in this order, where, json, expected, in any data function that
    // uses row() or both().
    QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(whereName(where), name)))
        << where << json << expected;
}

void TestHistoryAdapters::both(const char *name, const QJsonObject &json, const QString &expected)
{
    row(name, Dialog, json, expected);
    row(name, Chat20, json, expected);
}

void TestHistoryAdapters::recordFields_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected"); // empty: dropped

    // The base record that is varied one field at a time. In the expected text r1 stands where
    // readed is absent and r2 where it is a whole number above 0.
    const QJsonObject hello = text(12, PeerId, "Hello");
    const QString made = QStringLiteral("text 12 5/Anna r1 Hello");
    both("msg_id number", hello, made);
    // Ids are accepted as whole numbers or as strings of digits only. Zero, negative, fractional,
    // boolean and partly numeric ones drop the record.
    both("msg_id digit string", with(hello, "msg_id", "12"), made);
    both("msg_id junk", with(hello, "msg_id", "12a"), "");
    both("msg_id zero", with(hello, "msg_id", 0), "");
    both("msg_id negative", with(hello, "msg_id", -4), "");
    both("msg_id fraction", with(hello, "msg_id", 12.5), "");
    both("msg_id true", with(hello, "msg_id", true), "");
    both("msg_id missing", without(hello, "msg_id"), "");

    both("type wins over command", with(hello, "command", "contact_update"), made);
    // Without a usable type the command names the message: type may be absent, empty or not a
    // string.
    const QJsonObject byCommand = with(without(hello, "type"), "command", "newmsg");
    both("command newmsg", byCommand, made);
    both("command with empty type", with(byCommand, "type", ""), made);
    both("command with a type that is no string", with(byCommand, "type", 5), made);
    // An unrecognised name still makes a row that shows it, while a record with neither field is
    // dropped.
    both("command names no type", with(byCommand, "command", "presence_ping"),
         "unknown 12 presence_ping");
    both("neither type nor command", without(hello, "type"), "");
    // The msg here is the plain encrypted text, not the JSON a self-destructing message expects,
    // so the text is empty and the countdown falls back to 30 seconds.
    both("command newmsg_sd_text", with(without(hello, "type"), "command", "newmsg_sd_text"),
         "sd 12 5/Anna in started 30: ");
    row("command dialog_gk_request", Dialog,
        with(without(hello, "type"), "command", "dialog_gk_request"),
        "gk-request 12 5/Anna in may");
    // Chat 20 belongs to Anna, so the client may not send keys there. In a dialog it may, and so
    // it may in chat 21, which is its own.
    row("command dialog_gk_request", Chat20,
        with(without(hello, "type"), "command", "dialog_gk_request"),
        "gk-request 12 5/Anna in mayNot");

    both("from digit string", with(hello, "from", "5"), made);
    both("from missing", without(hello, "from"), "");
    both("from zero", with(hello, "from", 0), "");

    // Unlike the ids, readed is not taken from a string of digits: only 1 and 7 count as read
    // here, while true, "1" and 2.5 do not.
    both("readed 1", with(hello, "readed", 1), "text 12 5/Anna r2 Hello");
    both("readed 7", with(hello, "readed", 7), "text 12 5/Anna r2 Hello");
    both("readed 0", with(hello, "readed", 0), made);
    both("readed true", with(hello, "readed", true), made);
    both("readed digit string", with(hello, "readed", "1"), made);
    both("readed fraction", with(hello, "readed", 2.5), made);

    both("key_version digit string", with(hello, "key_version", "3"), made);
    // Version 9 is held nowhere. The record is kept as a row of its own instead of being dropped.
    both("key_version not held", with(hello, "key_version", 9), "undecrypted 12");
}

void TestHistoryAdapters::recordFields()
{
    QFETCH(int, where);
    QFETCH(QJsonObject, json);
    QFETCH(QString, expected);

    // Undecryptable records must not throw here, so they can be described as rows. A dropped
    // record gives an empty list, which joins to the empty expected text.
    Made made{read(where, QJsonArray{json}, false)};
    QCOMPARE(fixtures::describe(made.list).join('\n'), expected);
}

void TestHistoryAdapters::receivedTime_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid: dropped

    // A text time is read as local time, so it is built from date and time. The numeric forms are
    // seconds since the epoch and do not depend on the zone.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7));
    QTest::newRow("text") << QJsonValue("2024-03-05 14:07:00") << local;
    QTest::newRow("seconds") << QJsonValue(1709647620) << QDateTime::fromSecsSinceEpoch(1709647620);
    QTest::newRow("seconds as digits")
        << QJsonValue("1709647620") << QDateTime::fromSecsSinceEpoch(1709647620);
    // Zero is a valid time, the epoch itself, and must not be mistaken for a missing one.
    QTest::newRow("zero seconds") << QJsonValue("0") << QDateTime::fromSecsSinceEpoch(0);
    QTest::newRow("dotted date") << QJsonValue("05.03.2024") << QDateTime();
    QTest::newRow("date only") << QJsonValue("2024-03-05") << QDateTime();
    // The shape is right but the day does not exist, so checking the digits alone would not be
    // enough.
    QTest::newRow("no such day") << QJsonValue("2024-02-30 10:00:00") << QDateTime();
    QTest::newRow("a letter among the digits") << QJsonValue("2024-03-05 14:07:0x") << QDateTime();
    QTest::newRow("slashes") << QJsonValue("2024/03/05 14:07:00") << QDateTime();
    QTest::newRow("empty") << QJsonValue("") << QDateTime();
    QTest::newRow("bool") << QJsonValue(true) << QDateTime();
    // Undefined stands for a record without the field; receivedTime() then leaves it out.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QDateTime();
}

void TestHistoryAdapters::receivedTime()
{
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);

    // A contact update is made without a sender or a key, so only the time can decide whether the
    // record is kept.
    QJsonObject json = record(12, "contact_update", QJsonValue());
    json.remove("receivedtime");
    if (!value.isUndefined())
        json.insert("receivedtime", value);
    for (int where : {Dialog, Chat20}) {
        Made made{read(where, QJsonArray{json}, false)};
        // A time that cannot be read drops the whole record; it is not replaced by some other
        // time.
        QCOMPARE(made.list.size(), expected.isValid() ? 1 : 0);
        if (expected.isValid())
            QCOMPARE(made.list.first()->time, expected);
    }
}

// Times are read by hand in their usual shape; around the changes of a zone with daylight saving
// they must still mean what the general reader makes of them (a skipped hour is no time).
void TestHistoryAdapters::receivedTimeAcrossDaylightSaving()
{
    // The value and whether it was set are both kept, because an unset TZ and an empty one do not
    // mean the same to the C library.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed variable. It is called again after the old zone is
    // put back.
    tzset();
    // In Berlin 02:30 on 31 March 2024 is skipped and 02:30 on 27 October comes twice. The other
    // times lie right beside the changes or in plain summer time.
    for (const char *text : {"2024-03-31 01:59:59", "2024-03-31 02:30:00", "2024-03-31 03:00:00",
                             "2024-10-27 02:30:00", "2024-10-27 03:00:00", "2024-07-01 12:00:00"}) {
        const QJsonObject json =
            with(record(12, "contact_update", QJsonValue()), "receivedtime", text);
        Made made{read(Dialog, QJsonArray{json}, false)};
        // Worked out in the same zone by the general reader, which also settles which of the two
        // October 02:30s is meant.
        const QDateTime expected = jsonToDateTime(QJsonValue(text));
        QCOMPARE(made.list.size(), expected.isValid() ? 1 : 0);
        if (expected.isValid()) {
            // The instant and the local text are both compared, as times around a change can agree
            // in one and differ in the other.
            QCOMPARE(made.list.first()->time.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            QCOMPARE(made.list.first()->time.toString(Qt::ISODate), expected.toString(Qt::ISODate));
        }
    }
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}

void TestHistoryAdapters::typeDispatch_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected");

    both("text", text(12, PeerId, "Hello"), "text 12 5/Anna r1 Hello");
    both("newmsg as type", with(text(12, PeerId, "Hello"), "type", "newmsg"),
         "text 12 5/Anna r1 Hello");
    both("own text", text(12, OwnId, "Hello"), "text 12 100/Me Myself r1 Hello");

    // The direction comes from the sender: the client's own id gives "out", the peer's "in". With
    // sender 0 there is no telling, and the record is dropped.
    both("subscription request, own", record(12, "subscribe_request", OwnId), "subscribe 12 out");
    both("subscription request, peer's", record(12, "subscribe_request", PeerId),
         "subscribe 12 in");
    both("subscription request without from", record(12, "subscribe_request", 0), "");
    // The number is the kind of answer: 0 for accepted, 1 for canceled.
    both("subscription accepted", record(12, "subscribe_accepted", PeerId), "answer 12 0 in");
    both("subscription canceled", record(12, "subscribe_canceled", OwnId), "answer 12 1 out");

    // The key version is always 3, so what varies is the JSON text in msg. Only its inner text
    // field is encrypted.
    const auto sd = [](const char *type, const QJsonValue &msg) {
        return record(12, type, PeerId, {{"key_version", 3}, {"msg", msg}});
    };
    const auto inner = [](const QJsonObject &json) { return compact(json); };
    const QString boom = enc("Boom");
    // Seconds left are ttl less time_passed: 60 - 15 = 45.
    both("self-destructing",
         sd("msg_sd", inner({{"text", boom}, {"ttl", 60}, {"time_passed", 15}})),
         "sd 12 5/Anna in waiting 45: Boom");
    both("self-destructing, new",
         sd("newmsg_sd", inner({{"text", boom}, {"ttl", 60}, {"time_passed", 15}})),
         "sd 12 5/Anna in waiting 45: Boom");
    // The same content under a started type differs only in its state, not in the time left.
    both("self-destructing, started",
         sd("msg_sd_started", inner({{"text", boom}, {"ttl", 60}, {"time_passed", 15}})),
         "sd 12 5/Anna in started 45: Boom");
    // No time_passed means none has gone by, so the full 60 remain.
    both("self-destructing, own",
         with(sd("msg_sd", inner({{"text", boom}, {"ttl", 60}})), "from", OwnId),
         "sd 12 100/Me Myself out waiting 60: Boom");
    // An empty inner text is not an error, whereas an ordinary text message that decrypts to
    // nothing is; see textDecryption_data().
    both("self-destructing, empty text",
         sd("msg_sd", inner({{"text", ""}, {"ttl", 60}, {"time_passed", 15}})),
         "sd 12 5/Anna in waiting 45: ");
    // Digit strings count as numbers here. 60 - 75 would be -15, which is shown as 0.
    both("self-destructing, numbers as digits",
         sd("msg_sd", inner({{"ttl", "60"}, {"time_passed", "75"}})),
         "sd 12 5/Anna in waiting 0: ");
    // The difference is 4294967294, more than an int holds. It must come out as the largest int
    // and not wrap round to a negative number.
    both("self-destructing, time from the extremes",
         sd("msg_sd", inner({{"ttl", 2147483647}, {"time_passed", -2147483647}})),
         "sd 12 5/Anna in waiting 2147483647: ");
    // Content that is not a JSON object leaves an empty text and the default of 30 seconds.
    both("self-destructing, msg not JSON", sd("msg_sd", "garbage"), "sd 12 5/Anna in waiting 30: ");
    both("self-destructing, msg a JSON list", sd("msg_sd", "[1,2]"),
         "sd 12 5/Anna in waiting 30: ");
    // Once there is an inner text it has to decrypt; otherwise the whole message becomes an
    // undecrypted row, ttl and all.
    both("self-destructing, text under another key",
         sd("msg_sd", inner({{"text", wrong.value("Boom")}, {"ttl", 60}})), "undecrypted 12");

    row("key request", Dialog, record(12, "gk_request", PeerId), "gk-request 12 5/Anna in may");
    row("key request", Chat20, record(12, "gk_request", PeerId), "gk-request 12 5/Anna in mayNot");
    row("key request", Chat21, record(12, "chat_gk_request", PeerId),
        "gk-request 12 5/Anna in may");
    // The client's own request is marked "out", but whether keys may be sent is decided by the
    // conversation just as for the peer's.
    row("own key request", Dialog, record(12, "chat_gk_request", OwnId),
        "gk-request 12 100/Me Myself out may");
    row("own key request", Chat20, record(12, "chat_gk_request", OwnId),
        "gk-request 12 100/Me Myself out mayNot");
    // Keys sent need both ends, a sender and a receiver. With "to" missing or 0 the record is
    // dropped.
    both("keys sent", with(record(12, "gk_sent", OwnId), "to", PeerId), "gk-sent 12 100->5");
    both("keys sent, chat name", with(record(12, "chat_gk_sent", PeerId), "to", OwnId),
         "gk-sent 12 5->100");
    both("keys sent to nobody", with(record(12, "gk_sent", OwnId), "to", 0), "");
    both("keys sent, no to", record(12, "gk_sent", OwnId), "");

    // Updates need no sender, while a deletion is dropped without one because its direction
    // depends on it.
    both("contact updated", without(record(12, "contact_update", 0), "from"), "contact-update 12");
    both("chat updated", without(record(12, "chat_update", 0), "from"), "chat-update 12");
    both("contact deleted", record(12, "contact_delete", PeerId), "contact-delete 12 in");
    both("contact deleted without from", record(12, "contact_delete", 0), "");

    // The number is the kind of call event: 0 for either invitation, 1 accepted, 2 rejected, 3
    // missed.
    both("call invitation", record(12, "call_invite", PeerId), "call 12 0 in");
    both("call invitation with id", record(12, "call_invite_id", OwnId), "call 12 0 out");
    both("call accepted", record(12, "call_accept", OwnId), "call 12 1 out");
    both("call rejected", record(12, "call_reject", PeerId), "call 12 2 in");
    // Missed calls belong to dialogs only; in a chat the same type is unknown and shown as such.
    row("missed call", Dialog, record(12, "missing_call", PeerId), "call 12 3 in");
    row("missed call", Chat20, record(12, "missing_call", PeerId), "unknown 12 missing_call");

    // The details in msg are plain JSON, but the record still names a key version, and that
    // version has to be held.
    const auto file = [](const QJsonValue &msg, int version = 3) {
        return record(12, "file_sent", PeerId, {{"key_version", version}, {"msg", msg}});
    };
    // The file's key has characters with a meaning in Base64 and in URLs, which must come through
    // unchanged.
    const QString report = compact({{"name", "report.pdf"}, {"size", 2048}, {"key", "k/1+="}});
    both("file", file(report), "file 12 5/Anna report.pdf 2048 k/1+= v3");
    // The name may be a number and the size a string of digits; both are converted instead of
    // being refused.
    both("file, number name and digit size",
         file(compact({{"name", 42}, {"size", "2048"}, {"key", "x"}})),
         "file 12 5/Anna 42 2048 x v3");
    // Unreadable details give an empty name, size 0 and an empty key, but the file row is still
    // made.
    both("file, msg not JSON", file("garbage"), "file 12 5/Anna  0  v3");
    both("file, key version not held", file(report, 9), "undecrypted 12");
    // These two commands are tied to a kind of conversation: an adapter knows its own and treats
    // the other's as an unknown type.
    const QJsonObject dialogFile =
        with(without(file(report), "type"), "command", "dialog_file_sent");
    const QJsonObject chatFile = with(without(file(report), "type"), "command", "chat_file_sent");
    row("dialog_file_sent", Dialog, dialogFile, "file 12 5/Anna report.pdf 2048 k/1+= v3");
    row("dialog_file_sent", Chat20, dialogFile, "unknown 12 dialog_file_sent");
    row("chat_file_sent", Dialog, chatFile, "unknown 12 chat_file_sent");
    row("chat_file_sent", Chat20, chatFile, "file 12 5/Anna report.pdf 2048 k/1+= v3");

    both("unknown type", record(12, "sticker", PeerId), "unknown 12 sticker");
}

void TestHistoryAdapters::typeDispatch()
{
    // QFETCH reads the row of the test now running, so the shared body works for any data function
    // with the same three columns.
    recordFields();
}

// A dialog takes its records only from its two sides; a chat keeps the messages of members the
// client knows only through the chat, or not at all.
void TestHistoryAdapters::senders_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected");

    row("text of another contact", Dialog, text(12, 7, "Hello"), "");
    row("key request of another contact", Dialog, record(12, "gk_request", 7), "");
    // Both ends are checked: a record sent by the peer is still dropped when its receiver is a
    // third party.
    row("keys sent to another contact", Dialog, with(record(12, "gk_sent", PeerId), "to", 7), "");
    row("subscription of another contact", Dialog, record(12, "subscribe_request", 7), "");
    row("call of another contact", Dialog, record(12, "call_invite", 7), "");
    // The details are valid JSON and the key is held, so the sender is the only reason left to
    // drop the file.
    row("file of another contact", Dialog,
        record(12, "file_sent", 7, {{"key_version", 3}, {"msg", "{}"}}), "");
    row("text of a stranger", Dialog, text(12, 999, "Hello"), "");

    row("text of a contact", Chat20, text(12, 7, "Hello"), "text 12 7/Vera r1 Hello");
    row("text of a chat-only member", Chat20, text(12, 42, "Hello"), "text 12 42/Olga r1 Hello");
    // A sender nobody can name is shown by the id in place of the name.
    row("text of an unknown member", Chat20, text(12, 999, "Hello"), "text 12 999/999 r1 Hello");
    row("key request of an unknown member", Chat20, record(12, "chat_gk_request", 999),
        "gk-request 12 999/999 in mayNot");
    row("file of an unknown member", Chat20,
        record(12, "file_sent", 999, {{"key_version", 3}, {"msg", "{}"}}),
        "file 12 999/999  0  v3");
    row("keys sent by a chat-only member", Chat20,
        with(record(12, "chat_gk_sent", 42), "to", OwnId), "gk-sent 12 42->100");
    // A chat accepts unknown senders but not an unknown receiver of keys. The row above passes
    // because its receiver is the client's own user.
    row("keys sent to an unknown member", Chat20,
        with(record(12, "chat_gk_sent", OwnId), "to", 999), "");
}

void TestHistoryAdapters::senders()
{
    recordFields();
}

void TestHistoryAdapters::textDecryption_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected");

    both("Cyrillic", text(12, PeerId, "Привет, мир"), "text 12 5/Anna r1 Привет, мир");
    both("two lines", text(12, PeerId, "line1\nline2"), "text 12 5/Anna r1 line1\nline2");
    // Decrypted text ends at the first zero byte, so "def" is lost.
    both("zero byte inside", text(12, PeerId, QStringLiteral("abc") + QChar(0) + "def"),
         "text 12 5/Anna r1 abc");
    // With the zero byte in front nothing is left, and an empty result is treated as a failed
    // decryption, as for the empty text below.
    both("zero byte first", text(12, PeerId, QChar(0) + QStringLiteral("lead")), "undecrypted 12");
    both("empty text", text(12, PeerId, QString()), "undecrypted 12");
    QString spaced = enc("Hello");
    // A line break, a space and an asterisk are not Base64 characters. They have to be skipped,
    // not end the text or spoil it.
    spaced.insert(8, QStringLiteral("\n *"));
    both("Base64 with stray characters", with(text(12, PeerId, "Hello"), "msg", spaced),
         "text 12 5/Anna r1 Hello");
    both("not Base64", with(text(12, PeerId, "Hello"), "msg", "%%%"), "undecrypted 12");
    both("msg not a string", with(text(12, PeerId, "Hello"), "msg", 5), "undecrypted 12");
    // The version is held but its key does not fit the text, which must end in the same row as a
    // missing key.
    both("another key", with(text(12, PeerId, "Hello"), "msg", wrong.value("Hello")),
         "undecrypted 12");
    // The version and the text have to change together: the body is encrypted with the key that
    // only the dialog holds under version 4.
    const QJsonObject fourth =
        with(with(text(12, PeerId, "Hello"), "key_version", 4), "msg", dialogOnly.value("Hello"));
    // Each adapter reads its own conversation's keys.
    row("version held by the dialog only", Dialog, fourth, "text 12 5/Anna r1 Hello");
    row("version held by the dialog only", Chat20, fourth, "undecrypted 12");
}

void TestHistoryAdapters::textDecryption()
{
    recordFields();
}

void TestHistoryAdapters::hiddenCalls_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected");

    // With calls hidden a dialog drops the invitations and the answers but keeps missed calls. The
    // setting does not touch chats.
    row("invitation", Dialog, record(12, "call_invite", PeerId), "");
    row("invitation with id", Dialog, record(12, "call_invite_id", PeerId), "");
    row("accepted", Dialog, record(12, "call_accept", PeerId), "");
    row("rejected", Dialog, record(12, "call_reject", PeerId), "");
    row("missed", Dialog, record(12, "missing_call", PeerId), "call 12 3 in");
    row("accepted", Chat20, record(12, "call_accept", PeerId), "call 12 1 in");
    row("missed", Chat20, record(12, "missing_call", PeerId), "unknown 12 missing_call");
}

void TestHistoryAdapters::hiddenCalls()
{
    ServerParameters::instance()->fromJson({{"HIDDEN_CALLS", true}});
    // Makes sure the setting was taken up; otherwise the rows that expect a message would pass
    // without testing anything.
    QVERIFY(ServerParameters::instance()->hiddenCalls());
    recordFields();
}

void TestHistoryAdapters::nonObjectsDropped_data()
{
    QTest::addColumn<int>("where");
    QTest::newRow("dialog") << int(Dialog);
    QTest::newRow("chat") << int(Chat20);
}

void TestHistoryAdapters::nonObjectsDropped()
{
    QFETCH(int, where);
    // The nested array holds a good record, which must not be dug out. The empty object is an
    // object but has no id.
    const QJsonArray records{1,
                             "text",
                             QJsonArray{text(11, PeerId, "Hello")},
                             QJsonValue(),
                             QJsonObject(),
                             text(12, PeerId, "Boom"),
                             true};
    // Exceptions for undecryptable records are on, and junk must not set them off: it is passed
    // over.
    Made made{read(where, records, true)};
    QCOMPARE(fixtures::describe(made.list), QStringList{"text 12 5/Anna r1 Boom"});
}

void TestHistoryAdapters::countdownFromTheExtremes_data()
{
    QTest::addColumn<QJsonValue>("ttl");
    QTest::addColumn<QJsonValue>("passed");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("endsAtTheNextSecond");
    QTest::newRow("one second left") << QJsonValue(2) << QJsonValue(1) << 1 << true;
    QTest::newRow("run out") << QJsonValue("60") << QJsonValue("75") << 0 << true;
    // -2147483647 - 1 is the smallest int, so it can still be held, but not negated, as an int.
    QTest::newRow("ran out 2^31 seconds ago")
        << QJsonValue(-2147483647) << QJsonValue(1) << 0 << true;
    // -2147483648 - 2147483647 = -4294967295, far below an int. The value is written as a double
    // because 2147483648 is not an int literal.
    QTest::newRow("ran out 2^32 - 1 seconds ago")
        << QJsonValue(-2147483648.0) << QJsonValue(2147483647) << 0 << true;
    // The difference is 4294967295. It is shown as the largest int, and the next second is far
    // from ending it.
    QTest::newRow("2^31 - 1 left")
        << QJsonValue(2147483647) << QJsonValue(-2147483648.0) << 2147483647 << false;
}

// A received message's countdown, from times at the ends of what a record can say: it shows no
// time below 0, and a time that ran out ends it at the next second.
void TestHistoryAdapters::countdownFromTheExtremes()
{
    QFETCH(QJsonValue, ttl);
    QFETCH(QJsonValue, passed);
    QFETCH(int, left);
    QFETCH(bool, endsAtTheNextSecond);
    const QJsonObject inner{{"text", enc("Boom")}, {"ttl", ttl}, {"time_passed", passed}};
    std::unique_ptr<BaseMessage> message(
        JsonAdapter(anna, false, nullptr)
            .getMessage(
                record(12, "msg_sd", PeerId, {{"key_version", 3}, {"msg", compact(inner)}})));
    auto *sd = dynamic_cast<UserSdMessage *>(message.get());
    QVERIFY(sd);
    // A received message counts as soon as it is made; nothing has to start it.
    QVERIFY(sd->isCounting());
    QList<int> ended;
    // Set before tick(), as the message reports its end through this callback with its own id.
    sd->expired = [&ended](int id) { ended << id; };
    sd->tick();
    QCOMPARE(ended, endsAtTheNextSecond ? QList<int>{12} : QList<int>{});
    // Looked at after the tick: a countdown that had long run out still shows 0 and not a negative
    // number.
    QCOMPARE(sd->sdInfo().secondsLeft, left);
}

void TestHistoryAdapters::order_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QList<int>>("earlier"); // ids of pages read before
    QTest::addColumn<QString>("oldest");

    for (int where : {Dialog, Chat20}) {
        const QString name = whereName(where);
        // The page holds ids 28 to 30. After 31 the oldest falls to 28; after 25 it stays at 25,
        // since a newer page may not raise it.
        QTest::newRow(qPrintable(name + ": first page")) << where << QList<int>() << "28";
        QTest::newRow(qPrintable(name + ": after a newer page")) << where << QList<int>{31} << "28";
        QTest::newRow(qPrintable(name + ": after an older page"))
            << where << QList<int>{25} << "25";
    }
}

// The server pages newest first; messages come out oldest first, and the page's oldest record
// lowers the oldest id, never raises it.
void TestHistoryAdapters::order()
{
    QFETCH(int, where);
    QFETCH(QList<int>, earlier);
    QFETCH(QString, oldest);

    const auto page = [this](const QList<int> &ids) {
        QJsonArray records;
        for (int id : ids)
            records << text(id, PeerId, "Hello");
        return records;
    };
    // Takes either adapter, as a generic lambda needs no common base. A failed check returns only
    // from the lambda, so run() has to be the last thing the test does.
    const auto run = [&](auto &adapter) {
        for (int id : earlier) {
            Made made{adapter.getMessages(page({id}), false)};
        }
        {
            // An empty page must leave the oldest id as it is, which the comparison after it
            // checks.
            Made empty{adapter.getMessages(QJsonArray(), false)};
            QVERIFY(empty.list.isEmpty());
        }
        const QString before = adapter.oldestMessageId();
        QCOMPARE(before, earlier.isEmpty() ? QString() : QString::number(earlier.last()));
        Made made{adapter.getMessages(page({30, 29, 28}), false)};
        QList<int> ids;
        for (const BaseMessage *message : made.list)
            ids << message->id;
        // The reverse of the order in the page.
        QCOMPARE(ids, (QList<int>{28, 29, 30}));
        QCOMPARE(adapter.oldestMessageId(), oldest);
        adapter.resetOldestMessageId();
        // After the reset the adapter is back to having no id, given as an empty string and not as
        // "0".
        QCOMPARE(adapter.oldestMessageId(), QString());
    };
    if (where == Dialog) {
        JsonAdapter adapter(anna, false, nullptr);
        run(adapter);
    } else {
        JsonChatAdapter adapter(chat20, false, nullptr);
        run(adapter);
    }
}

void TestHistoryAdapters::undecryptableRowsInPlace_data()
{
    QTest::addColumn<int>("where");
    QTest::newRow("dialog") << int(Dialog);
    QTest::newRow("chat") << int(Chat20);
}

// One record without its key becomes its own row; the records around it are still read.
void TestHistoryAdapters::undecryptableRowsInPlace()
{
    QFETCH(int, where);
    // Two different failures side by side: 29 is encrypted with another key than its version
    // names, and 28 names a version that is not held.
    const QJsonArray records{
        text(30, PeerId, "Hello"),
        with(text(29, PeerId, "Hello"), "msg", wrong.value("Hello")),
        record(28, "file_sent", PeerId, {{"key_version", 9}, {"msg", "{}"}}),
        text(27, PeerId, "Boom"),
    };
    if (where == Dialog) {
        JsonAdapter adapter(anna, false, nullptr);
        Made made{adapter.getMessages(records, false)};
        // Both failures keep their place by id between the readable texts.
        QCOMPARE(fixtures::describe(made.list),
                 (QStringList{"text 27 5/Anna r1 Boom", "undecrypted 28", "undecrypted 29",
                              "text 30 5/Anna r1 Hello"}));
        QCOMPARE(adapter.oldestMessageId(), QStringLiteral("27"));
    } else {
        JsonChatAdapter adapter(chat20, false, nullptr);
        Made made{adapter.getMessages(records, false)};
        QCOMPARE(fixtures::describe(made.list),
                 (QStringList{"text 27 5/Anna r1 Boom", "undecrypted 28", "undecrypted 29",
                              "text 30 5/Anna r1 Hello"}));
        QCOMPARE(adapter.oldestMessageId(), QStringLiteral("27"));
    }
}

void TestHistoryAdapters::oldestIdFromEveryRecord_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<bool>("hideCalls");
    QTest::addColumn<QJsonObject>("dropped"); // a record of that conversation that shows nothing
    QTest::addColumn<bool>("newestShown");    // the page's newest record is a text above them

    // The id of 0 is only a placeholder; the test gives each copy of the record an id of its own.
    const QJsonObject hiddenCall = record(0, "call_invite", PeerId);
    const QJsonObject thirdParty = text(0, 7, "Hello");
    // A chat drops this one because its receiver, 999, is unknown.
    const QJsonObject strangersKeys = record(0, "chat_gk_sent", 998, {{"to", 999}});
    for (bool newestShown : {false, true}) {
        const char *page = newestShown ? "under a text" : "whole page";
        QTest::addRow("dialog: hidden calls, %s", page)
            << int(Dialog) << true << hiddenCall << newestShown;
        QTest::addRow("dialog: a third party's texts, %s", page)
            << int(Dialog) << false << thirdParty << newestShown;
        QTest::addRow("chat: keys between strangers, %s", page)
            << int(Chat20) << false << strangersKeys << newestShown;
    }
}

// The next history request starts below every record of the page, whether it made a message or
// not; records without an id move nothing.
void TestHistoryAdapters::oldestIdFromEveryRecord()
{
    QFETCH(int, where);
    QFETCH(bool, hideCalls);
    QFETCH(QJsonObject, dropped);
    QFETCH(bool, newestShown);
    // Set on every row, also to false; only the hidden call needs it to be dropped.
    ServerParameters::instance()->fromJson({{"HIDDEN_CALLS", hideCalls}});

    QJsonArray records;
    if (newestShown)
        records << text(21, PeerId, "Boom");
    // Ten records, 20 down to 11, none of which makes a message.
    for (int id = 20; id > 10; --id)
        records << with(dropped, "msg_id", id);
    // A record with id 0 closes the page. Were it counted, the oldest id would be 0 and not 11.
    records << with(dropped, "msg_id", 0);
    const auto run = [&](auto &adapter) {
        Made made{adapter.getMessages(records, false)};
        QCOMPARE(fixtures::describe(made.list),
                 newestShown ? QStringList{"text 21 5/Anna r1 Boom"} : QStringList());
        QCOMPARE(adapter.oldestMessageId(), QStringLiteral("11"));
        // An older page lowers it again; a newer one leaves it.
        Made older{adapter.getMessages({with(dropped, "msg_id", 4)}, false)};
        Made newer{adapter.getMessages({with(dropped, "msg_id", 30)}, false)};
        // 4 came from a page that showed nothing, and 30 from the newer page after it did not
        // raise it.
        QCOMPARE(adapter.oldestMessageId(), QStringLiteral("4"));
    };
    if (where == Dialog) {
        JsonAdapter adapter(anna, false, nullptr);
        run(adapter);
    } else {
        JsonChatAdapter adapter(chat20, false, nullptr);
        run(adapter);
    }
}

void TestHistoryAdapters::boundedWalkMakesOnlyTheFirstMessages_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("most");
    QTest::addColumn<bool>("throwIfUndecryptable");
    QTest::addColumn<QStringList>("expected");

    // Expected texts run oldest first, so a bound of one leaves message 27, the last record of the
    // page.
    const QString boom = QStringLiteral("text 27 5/Anna r1 Boom");
    const QString hello = QStringLiteral("text 29 5/Anna r1 Hello");
    for (int where : {int(Dialog), int(Chat20)}) {
        const char *name = where == Dialog ? "dialog" : "chat";
        QTest::addRow("%s: none", name) << where << 0 << true << QStringList();
        // The undecryptable record lies past the bound: never reached, so nothing throws.
        QTest::addRow("%s: one", name) << where << 1 << true << QStringList{boom};
        // Record 28 is a bare number and does not use up the bound, so the second message is 29.
        QTest::addRow("%s: two, past a dropped record", name)
            << where << 2 << true << QStringList{boom, hello};
        QTest::addRow("%s: three, the undecryptable one last", name)
            << where << 3 << false << QStringList{boom, hello, "undecrypted 30"};
        QTest::addRow("%s: more than there are", name)
            << where << 10 << false << QStringList{boom, hello, "undecrypted 30"};
        // A negative bound means no bound. Exceptions are off in this row and the two above it
        // because record 30 is reached there.
        QTest::addRow("%s: unbounded", name)
            << where << -1 << false << QStringList{boom, hello, "undecrypted 30"};
    }
}

// A page longer than what is shown of it: only the messages of its last records are made, the
// records past them are never decrypted, and the next request still starts below all of them.
void TestHistoryAdapters::boundedWalkMakesOnlyTheFirstMessages()
{
    QFETCH(int, where);
    QFETCH(int, most);
    QFETCH(bool, throwIfUndecryptable);
    QFETCH(QStringList, expected);

    // Newest first, as the server pages.
    const QJsonArray records{
        with(text(30, PeerId, "Hello"), "msg", wrong.value("Hello")),
        text(29, PeerId, "Hello"),
        QJsonValue(28),
        text(27, PeerId, "Boom"),
    };
    const auto run = [&](auto &adapter) {
        Made made{adapter.getMessages(records, throwIfUndecryptable, most)};
        QCOMPARE(fixtures::describe(made.list), expected);
        // The id is 27 for all rows, even with a bound of 0 where no message is made.
        QCOMPARE(adapter.oldestMessageId(), QStringLiteral("27"));
    };
    if (where == Dialog) {
        JsonAdapter adapter(anna, false, nullptr);
        run(adapter);
    } else {
        JsonChatAdapter adapter(chat20, false, nullptr);
        run(adapter);
    }
}

void TestHistoryAdapters::getMessage_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected"); // "throws: <text>" for an exception

    // The two adapters word the error differently, and the text is checked to the letter.
    const QString dialogError = QStringLiteral(
        "throws: КРИТИЧЕСКАЯ ОШИБКА! Невозможно расшифровать сообщение во время добавления в чат!");
    const QString chatError =
        QStringLiteral("throws: Невозможно расшифровать сообщение во время добавления в чат!");
    const QJsonObject undecryptable = with(text(12, PeerId, "Hello"), "msg", wrong.value("Hello"));
    const QJsonObject sdUndecryptable =
        record(12, "msg_sd", PeerId,
               {{"key_version", 3}, {"msg", compact({{"text", wrong.value("Boom")}})}});
    // A file without its key does not throw, unlike a text: it becomes an undecrypted row even
    // when read on its own.
    const QJsonObject keylessFile =
        record(12, "file_sent", PeerId, {{"key_version", 9}, {"msg", "{}"}});

    both("text", text(12, PeerId, "Hello"), "text 12 5/Anna r1 Hello");
    both("dropped", with(text(12, PeerId, "Hello"), "msg_id", 0), "null");
    row("undecryptable text", Dialog, undecryptable, dialogError);
    row("undecryptable text", Chat20, undecryptable, chatError);
    row("undecryptable self-destructing text", Dialog, sdUndecryptable, dialogError);
    row("undecryptable self-destructing text", Chat20, sdUndecryptable, chatError);
    both("file without its key", keylessFile, "undecrypted 12");
}

void TestHistoryAdapters::getMessage()
{
    QFETCH(int, where);
    QFETCH(QJsonObject, json);
    QFETCH(QString, expected);

    // Both adapters are made, but only the one named by the row gets the record; its oldest id is
    // what is checked at the end.
    JsonAdapter dialog(anna, false, nullptr);
    JsonChatAdapter chat(chat20, false, nullptr);
    QString result;
    try {
        std::unique_ptr<BaseMessage> message(where == Dialog ? dialog.getMessage(json)
                                                             : chat.getMessage(json));
        result = fixtures::describe(message.get());
    } catch (const std::runtime_error &error) {
        // The message is UTF-8, and the expected texts are Cyrillic, so it is converted as such.
        result = QStringLiteral("throws: ") + QString::fromUtf8(error.what());
    }
    QCOMPARE(result, expected);
    // Only a returned message sets the oldest id. An exception leaves it empty although the record
    // had a valid id.
    QCOMPARE(where == Dialog ? dialog.oldestMessageId() : chat.oldestMessageId(),
             expected == "null" || expected.startsWith("throws") ? QString()
                                                                 : QStringLiteral("12"));
}

// What a page made before an exception is freed with it (LeakSanitizer watches).
void TestHistoryAdapters::throwingPageFreesWhatItMade()
{
    JsonAdapter adapter(anna, false, nullptr);
    const QJsonArray records{text(13, PeerId, "Hello"), text(12, PeerId, "Boom"),
                             with(text(11, PeerId, "Hello"), "msg", wrong.value("Hello"))};
    QVERIFY_EXCEPTION_THROWN(adapter.getMessages(records, true), std::runtime_error);
    // The page that threw has not moved the oldest id, not even to those of its readable records.
    QCOMPARE(adapter.oldestMessageId(), QString());
}

// Keys are read at every call: a key that arrives after a failure is used by the next one.
void TestHistoryAdapters::laterKeysAreUsed()
{
    // A peer the contact list does not hold is still the dialog's other side.
    ZD_User late(QJsonObject{{"id", 55}, {"name", "Late"}});
    // The adapter keeps working with this user, so the user is declared first and thus destroyed
    // after it.
    JsonAdapter adapter(&late, false, nullptr);
    const QJsonObject json = with(text(12, 55, "Hello"), "key_version", 7);
    QVERIFY_EXCEPTION_THROWN(adapter.getMessage(json), std::runtime_error);
    // The key is added to the user, not to the adapter, and the same adapter must find it on the
    // next call.
    late.setKey(7, {QDateTime::currentDateTime(), true, SharedKey});
    std::unique_ptr<BaseMessage> message(adapter.getMessage(json));
    QCOMPARE(fixtures::describe(message.get()), QStringLiteral("text 12 55/Late r1 Hello"));
}

void TestHistoryAdapters::favouritesFlag()
{
    // One record of each kind that carries the flag. Empty JSON objects are enough for the last
    // two, which need no text to be made.
    const QJsonArray records{
        text(14, PeerId, "Hello"),
        record(13, "msg_sd", PeerId, {{"key_version", 3}, {"msg", "{}"}}),
        record(12, "file_sent", PeerId, {{"key_version", 3}, {"msg", "{}"}}),
    };
    for (bool favourites : {false, true}) {
        for (int where : {Dialog, Chat20}) {
            Made made{read(where, records, false, favourites)};
            QCOMPARE(made.list.size(), 3);
            for (BaseMessage *message : made.list)
                QCOMPARE(static_cast<BaseUserMessage *>(message)->isFavorites, favourites);
        }
    }
}

void TestHistoryAdapters::avatarSharedAcrossMessages_data()
{
    QTest::addColumn<QByteArray>("icon");
    QTest::addColumn<int>("side"); // 0: no picture

    const QByteArray png = pngBytes(4);
    QTest::newRow("data URL") << QByteArray("data:image/png;base64," + png.toBase64()) << 4;
    QTest::newRow("raw PNG") << png << 4;
    QTest::newRow("none") << QByteArray() << 0;
    // Valid Base64, but no image comes out of it, so the messages get an empty picture.
    QTest::newRow("not a picture") << QByteArray("data:image/png;base64,AAAA") << 0;
    // A picture from outside comes no larger than a chat ever shows one, or not at all.
    QTest::newRow("larger than shown")
        << QByteArray("data:image/png;base64," + monoPngBytes(2048).toBase64()) << 1024;
    // Refused outright instead of being scaled down like the row above: decoding it is what would
    // take the memory.
    QTest::newRow("20000 × 20000")
        << QByteArray("data:image/png;base64," + monoPngBytes(20000).toBase64()) << 0;
}

// Text and self-destructing messages carry the conversation's picture, decoded once for all of
// them; files carry none.
void TestHistoryAdapters::avatarSharedAcrossMessages()
{
    QFETCH(QByteArray, icon);
    QFETCH(int, side);

    // Anna is shared by all tests, so her picture is kept here and put back before the first
    // check, as a failed check returns at once.
    const QByteArray before = anna->iconData();
    anna->setIconData(icon);
    JsonAdapter adapter(anna, false, nullptr);
    const QJsonArray records{
        text(14, PeerId, "Hello"),
        record(13, "msg_sd", PeerId, {{"key_version", 3}, {"msg", "{}"}}),
        record(12, "file_sent", PeerId, {{"key_version", 3}, {"msg", "{}"}}),
    };
    Made first{adapter.getMessages(records, false)};
    // A second page from the same adapter, to see that the picture is not decoded again for it.
    Made second{adapter.getMessages(records, false)};
    anna->setIconData(before);

    QCOMPARE(first.list.size(), 3);
    // Messages come out oldest first, so index 0 is the file with id 12, 1 the self-destructing
    // message and 2 the text.
    const QPixmap file = static_cast<BaseUserMessage *>(first.list[0])->avatar;
    const QPixmap sd = static_cast<BaseUserMessage *>(first.list[1])->avatar;
    const QPixmap textAvatar = static_cast<BaseUserMessage *>(first.list[2])->avatar;
    QVERIFY(file.isNull());
    QCOMPARE(textAvatar.isNull(), side == 0);
    if (side)
        QCOMPARE(textAvatar.size(), QSize(side, side));
    // Pixmaps have equal cache keys when they share the same data; two separate decodes of one
    // icon would differ. Empty pixmaps all give 0, so the rows without a picture pass too.
    QCOMPARE(sd.cacheKey(), textAvatar.cacheKey());
    QCOMPARE(static_cast<BaseUserMessage *>(second.list[2])->avatar.cacheKey(),
             textAvatar.cacheKey());
}

// Neither keys nor texts, encrypted or not, reach any log line on the way from records through
// the adapters into a model.
void TestHistoryAdapters::noSecretsInTheLog()
{
    // Has to be one of Texts, as its encrypted forms are looked up there.
    const QString secret = QStringLiteral("Zebrafish quorum at Xanadu gate");
    // A readable text, a readable self-destructing message, a text under the wrong key and a file,
    // so that the failure path is watched for leaks into the log as well.
    const QJsonArray records{
        text(20, PeerId, secret),
        record(19, "msg_sd", PeerId,
               {{"key_version", 3},
                {"msg", compact({{"text", enc(secret)}, {"ttl", 60}, {"time_passed", 1}})}}),
        with(text(18, PeerId, secret), "msg", wrong.value(secret)),
        record(17, "file_sent", PeerId,
               {{"key_version", 3}, {"msg", compact({{"name", "x"}, {"key", "filekey"}})}}),
    };
    // Created before any adapter or model, so their first log lines are caught too.
    LogCapture log;
    for (int where : {Dialog, Chat20}) {
        ChatModel model(where == Dialog ? 0 : 1);
        model.checkAndSetReadyToLoad();
        model.loadMoreMessages(read(where, records, false));
        // The records are read once more one by one, since getMessage() throws where getMessages()
        // made a row; what is logged on that path has to be caught as well.
        for (const QJsonValue &json : records) {
            try {
                model.addMessage(
                    where == Dialog
                        ? JsonAdapter(anna, false, nullptr).getMessage(json.toObject())
                        : JsonChatAdapter(chat20, false, nullptr).getMessage(json.toObject()));
            } catch (const std::runtime_error &) {
            }
        }
        // Goes on through updating, marking, removing and clearing, as each of these could log the
        // message it handles.
        model.updateMessage(read(where, {text(20, PeerId, secret)}, false).value(0));
        model.markMessageAsRead(20);
        model.removeMessage(20);
        model.clear();
    }
    const QStringList lines = log.lines();
    // With nothing captured the search below would pass without looking at anything.
    QVERIFY(lines.size() > 10);
    // Any five characters of the text in a row, as text or hex; any eight bytes of a key as hex,
    // and whole keys, buffers and the file's key in every form.
    QStringList forbidden{enc(secret), wrong.value(secret), "filekey"};
    // Adds every stretch of the given width that has no space in it. "Zebrafish" at width 5 gives
    // five of them, while "gate" is too short to give one.
    const auto windows = [&forbidden](const QString &text, int width) {
        for (int i = 0; i + width <= text.size(); ++i) {
            if (!text.mid(i, width).contains(QLatin1Char(' ')))
                forbidden << text.mid(i, width);
        }
    };
    windows(secret, 5);
    // Five bytes are ten hex digits.
    windows(QString::fromLatin1(secret.toUtf8().toHex()), 10);
    for (const QByteArray &key : {SharedKey, WrongKey, DialogOnlyKey}) {
        // Eight bytes are 16 hex digits, so a key of 32 bytes gives 64 - 16 + 1 = 49 stretches,
        // those starting in the middle of a byte included.
        windows(QString::fromLatin1(key.toHex()), 16);
        // The raw form is made with its length given, because a key may hold a zero byte that
        // would otherwise end the string.
        forbidden << QString::fromLatin1(key.toBase64())
                  << QString::fromLatin1(key.constData(), key.size());
    }
    // Case is ignored, since hex may be logged in capitals. An empty forbidden text fails the test
    // by itself: it would mean that a lookup above found nothing.
    for (const QString &line : lines) {
        for (const QString &text : qAsConst(forbidden))
            QVERIFY2(!text.isEmpty() && !line.contains(text, Qt::CaseInsensitive),
                     qPrintable(line + " / " + text));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryAdapters)
#include "tst_historyadapters.moc"
