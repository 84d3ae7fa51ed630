/*
 * Checks the model objects of the contact list: chats with their key maps, users, groups and
 * search items. Most tests build an object from a literal or from JSON, call its setters or feed
 * it an update, then compare its getters and count its signals. Several tables carry functions as
 * columns, so one test body can run different operations or read different fields. Tests that need
 * members or owners resolved load the process-wide ContactList first, and cleanup() empties it and
 * clears the own user id after each test row.
 */
#include "ContactFixtures.h"

#include "contacts/ZDBaseChat.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using KeyOps = std::function<void(ZDBaseChat &)>;
using KeyTable = QHash<int, QByteArray>;
using KeyOffer = QHash<int, CLDeclarations::GKData>;
using UserReader = std::function<QVariant(const ZD_User &)>;
using ItemMaker = std::function<ZDModelAbstract *()>;
// QVariant, which carries the table columns, takes these function types only once they are
// declared. The aliases also keep the commas of the QHash types out of QFETCH, a macro that would
// split its arguments at them.
Q_DECLARE_METATYPE(KeyOps)
Q_DECLARE_METATYPE(UserReader)
Q_DECLARE_METATYPE(ItemMaker)

namespace {
// A usable key dated at noon of the given day in January 2022. The braces fill date, validity flag
// and key bytes in that order.
CLDeclarations::GKData entry(const char *key, int day = 1)
{
    return {QDateTime(QDate(2022, 1, day), QTime(12, 0)), true, QByteArray(key)};
}
} // namespace

// A test that takes its rows from a table has a partner of the same name ending in _data; QtTest
// finds it by that name.
class TestContactItems : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test function and after each row of a table, also when a check
    // failed, so the singleton never carries contacts into the next one.
    void cleanup() { fixtures::reset(); }

    void keyMap_data();
    void keyMap();
    void addNewKeyStoresUsableKeyWithCurrentTime();
    void missingVersionReadsAsDefault();
    void keyMapCopyAndWholeMapSetter();
    void handedOverKeys_data();
    void handedOverKeys();
    void serverKeyVersion_data();
    void serverKeyVersion();

    void unreadCountSignalsOnlyOnChange();
    void lastMessageTime_data();
    void lastMessageTime();
    void lastMessageTimeText_data();
    void lastMessageTimeText();
    void nameIsTrimmedAndAlwaysSignals();
    void iconAlwaysSignalsWithName();

    void jsonForms_data();
    void jsonForms();

    void userFromJson_data();
    void userFromJson();
    void publicKeyComesBackAsGiven_data();
    void publicKeyComesBackAsGiven();
    void infoComesBackAsGiven_data();
    void infoComesBackAsGiven();
    void userUpdateSignals_data();
    void userUpdateSignals();
    void authTypeTexts_data();
    void authTypeTexts();
    void statusTexts();
    void isMe();

    void chatMembersResolveThroughContactList();
    void chatMembersRebuiltOnlyWhenUsersPresent();
    void chatInfo_data();
    void chatInfo();
    void chatOwner();
    void chatMembershipIsTheServersRecord();

    void groupFromJson_data();
    void groupFromJson();
    void groupMembership();
    void aUserInTwoGroups();
    void aGroupMadeWhereAnotherWasHasNoMembers();
    void membersAfterJoinsAndLeaves_data();
    void membersAfterJoinsAndLeaves();
};

// Contrasts the two ways in: setKey() stores whatever version it is given, while addNewKey() takes
// only a version above lastKeyVersion(). The last version is the highest number held, or 0 for an
// empty map.
void TestContactItems::keyMap_data()
{
    QTest::addColumn<KeyOps>("ops");
    QTest::addColumn<int>("lastVersion");
    QTest::addColumn<QByteArray>("lastKey");
    QTest::addColumn<int>("size");

    QTest::newRow("empty") << KeyOps([](ZDBaseChat &) {}) << 0 << QByteArray() << 0;
    // An empty map reports version 0, and neither 0 nor -5 is above that, so both are ignored.
    QTest::newRow("new key 0 or -5 into empty map") << KeyOps([](ZDBaseChat &c) {
        c.addNewKey(0, "zero");
        c.addNewKey(-5, "minus");
    }) << 0 << QByteArray() << 0;
    QTest::newRow("new key 1 into empty map")
        << KeyOps([](ZDBaseChat &c) { c.addNewKey(1, "one"); }) << 1 << QByteArray("one") << 1;
    // Version 0 can be held when setKey() puts it there; a new key 0 is then not newer and must
    // not replace "K".
    QTest::newRow("only version 0, new key 0 ignored") << KeyOps([](ZDBaseChat &c) {
        c.setKey(0, entry("K"));
        c.addNewKey(0, "other");
    }) << 0 << QByteArray("K") << 1;
    // The newest is 7, so 5 is ignored even though that version is not held.
    QTest::newRow("3 and 7, new key 5 ignored") << KeyOps([](ZDBaseChat &c) {
        c.setKey(3, entry("three"));
        c.setKey(7, entry("seven"));
        c.addNewKey(5, "five");
    }) << 7 << QByteArray("seven") << 2;
    // Stored in the order 7, 3, 5: the newest follows from the number and not from which key came
    // last.
    QTest::newRow("3 and 7, set key 5 kept below newest") << KeyOps([](ZDBaseChat &c) {
        c.setKey(7, entry("seven"));
        c.setKey(3, entry("three"));
        c.setKey(5, entry("five"));
    }) << 7 << QByteArray("seven") << 3;
    QTest::newRow("3 and 7, new key 8 becomes newest") << KeyOps([](ZDBaseChat &c) {
        c.setKey(3, entry("three"));
        c.setKey(7, entry("seven"));
        c.addNewKey(8, "eight");
    }) << 8 << QByteArray("eight") << 3;
    // The 0 of an empty map is no lower bound. With only -2 held the last version is -2, so -1
    // counts as newer.
    QTest::newRow("only -2, new key -1 accepted") << KeyOps([](ZDBaseChat &c) {
        c.setKey(-2, entry("m2"));
        c.addNewKey(-1, "m1");
    }) << -1 << QByteArray("m1") << 2;
    QTest::newRow("only -2") << KeyOps([](ZDBaseChat &c) { c.setKey(-2, entry("m2")); }) << -2
                             << QByteArray("m2") << 1;
    QTest::newRow("set key replaces an entry") << KeyOps([](ZDBaseChat &c) {
        c.setKey(4, entry("old"));
        c.setKey(4, entry("new"));
    }) << 4 << QByteArray("new") << 1;
    // setKeys() replaces the map and does not merge, so an empty map removes version 2.
    QTest::newRow("whole map replaced by an empty one") << KeyOps([](ZDBaseChat &c) {
        c.setKey(2, entry("two"));
        c.setKeys({});
    }) << 0 << QByteArray() << 0;
    // Version 3 is marked as not valid and is still the last key; a caller that needs a usable key
    // has to look at the flag itself.
    QTest::newRow("last key ignores the validity flag") << KeyOps([](ZDBaseChat &c) {
        c.setKey(2, entry("two"));
        c.setKey(3, CLDeclarations::GKData{QDateTime(), false, QByteArray("bad")});
    }) << 3 << QByteArray("bad") << 2;
}

void TestContactItems::keyMap()
{
    QFETCH(KeyOps, ops);
    ZDBaseChat chat(1, QStringLiteral("c"));
    // Each row's operations run on a new chat, so the expected size counts only what the row
    // itself stored.
    ops(chat);
    QFETCH(int, lastVersion);
    QFETCH(QByteArray, lastKey);
    QFETCH(int, size);
    QCOMPARE(chat.lastKeyVersion(), lastVersion);
    QCOMPARE(chat.lastKey(), lastKey);
    QCOMPARE(chat.keys().size(), size);
}

void TestContactItems::addNewKeyStoresUsableKeyWithCurrentTime()
{
    ZDBaseChat chat(1, QStringLiteral("c"));
    // The time is taken before and after the call, since the exact moment inside it cannot be
    // known; the stored date must lie between the two, ends included.
    const QDateTime before = QDateTime::currentDateTime();
    chat.addNewKey(1, QByteArray(32, 'k'));
    const QDateTime after = QDateTime::currentDateTime();

    const CLDeclarations::GKData data = chat.keys().value(1);
    QVERIFY(data.valid);
    QCOMPARE(data.key, QByteArray(32, 'k'));
    QVERIFY(data.date >= before && data.date <= after);
}

void TestContactItems::missingVersionReadsAsDefault()
{
    ZDBaseChat chat(1, QStringLiteral("c"));
    chat.setKey(3, entry("three"));
    // QHash::value() returns a default-built entry for a version that is not held: empty key, not
    // valid, null date. It does not add the version to the map.
    const CLDeclarations::GKData missing = chat.keys().value(4);
    QVERIFY(missing.key.isEmpty());
    QVERIFY(!missing.valid);
    QVERIFY(missing.date.isNull());
}

// What a caller merging a fetched map needs: the held map as a copy, and one call to install the
// result.
void TestContactItems::keyMapCopyAndWholeMapSetter()
{
    ZDBaseChat chat(1, QStringLiteral("c"));
    chat.setKey(1, entry("held"));

    // A map of the test's own: adding version 2 to it must leave the chat with one key until
    // setKeys() hands the result back.
    QHash<int, CLDeclarations::GKData> copy = chat.keys();
    copy.insert(2, entry("fetched", 2));
    QCOMPARE(chat.keys().size(), 1);

    chat.setKeys(copy);
    QCOMPARE(chat.keys().size(), 2);
    QCOMPARE(chat.keys().value(1).key, QByteArray("held"));
    // Version 2 is now the highest, so its key becomes the last one.
    QCOMPARE(chat.lastKey(), QByteArray("fetched"));
}

// What a peer hands over fills versions the conversation lacks, below the limit, and never takes
// the place of a usable key.
void TestContactItems::handedOverKeys_data()
{
    // The limit itself is excluded: with 4, versions up to 3 may be filled.
    QTest::addColumn<int>("below");
    QTest::addColumn<KeyOffer>("offered");
    QTest::addColumn<KeyTable>("after");
    // Versions turned down because they reach the limit or contradict a held key. Offers that are
    // merely useless are passed over without being listed.
    QTest::addColumn<QList<int>>("refused");

    using Offer = KeyOffer;
    // An entry without key bytes, marked as not valid: the version is known but there is no key to
    // use.
    const CLDeclarations::GKData unreadable{QDateTime(), false, QByteArray()};
    // Held: 1 unreadable, 2 "two", 4 "four".
    QTest::newRow("a missing older version")
        << 4 << Offer{{3, entry("three")}}
        << KeyTable{{1, ""}, {2, "two"}, {3, "three"}, {4, "four"}} << QList<int>{};
    // A usable "two" is held, so a different key for version 2 is refused and reported.
    QTest::newRow("another key for a held version")
        << 4 << Offer{{2, entry("forged")}} << KeyTable{{1, ""}, {2, "two"}, {4, "four"}}
        << QList<int>{2};
    // Identical bytes are no contradiction, so nothing changes and nothing is reported.
    QTest::newRow("the same key again")
        << 4 << Offer{{2, entry("two")}} << KeyTable{{1, ""}, {2, "two"}, {4, "four"}}
        << QList<int>{};
    // The held entry for version 1 has no key, so a readable one may take its place.
    QTest::newRow("a readable key for an unreadable entry")
        << 4 << Offer{{1, entry("one")}} << KeyTable{{1, "one"}, {2, "two"}, {4, "four"}}
        << QList<int>{};
    QTest::newRow("an unreadable entry keeps the held key")
        << 4 << Offer{{2, unreadable}} << KeyTable{{1, ""}, {2, "two"}, {4, "four"}}
        << QList<int>{};
    // There is nothing to store for version 3, so it stays absent rather than becoming an
    // unreadable entry.
    QTest::newRow("an unreadable entry for a missing version")
        << 4 << Offer{{3, unreadable}} << KeyTable{{1, ""}, {2, "two"}, {4, "four"}}
        << QList<int>{};
    // 4 equals the limit, and 5 and 9 lie above it. The limit is applied before readability
    // matters: 9 is reported although it holds no key.
    QTest::newRow("the newest version and beyond")
        << 4 << Offer{{4, entry("forged")}, {5, entry("five")}, {9, unreadable}}
        << KeyTable{{1, ""}, {2, "two"}, {4, "four"}} << QList<int>{4, 5, 9};
    // With the largest int as the limit, 5 is stored above the newest held version, but 4 is still
    // refused because a different key is held for it.
    QTest::newRow("no limit") << std::numeric_limits<int>::max()
                              << Offer{{5, entry("five")}, {4, entry("forged")}}
                              << KeyTable{{1, ""}, {2, "two"}, {4, "four"}, {5, "five"}}
                              << QList<int>{4};
}

void TestContactItems::handedOverKeys()
{
    QFETCH(int, below);
    QFETCH(KeyOffer, offered);
    QFETCH(KeyTable, after);
    QFETCH(QList<int>, refused);
    ZDBaseChat chat(1, QStringLiteral("c"));
    // The starting map goes in through setKey(), which counts as coming from the server, so the
    // server's version is 4 before the offer.
    chat.setKey(1, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
    chat.setKey(2, entry("two"));
    chat.setKey(4, entry("four"));

    // The lists are compared in order while the offer is a QHash without any order, so the refused
    // versions must come back ascending, as in 4, 5, 9.
    QCOMPARE(chat.addHandedOverKeys(offered, below), refused);
    KeyTable held;
    // Kept in a variable so that cbegin() and cend() belong to the same container.
    const auto keys = chat.keys();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        held.insert(it.key(), it->key);
        // In these maps an entry is valid exactly when it has key bytes; a filled version 1 must
        // therefore turn valid together with its key.
        QCOMPARE(it->valid, !it->key.isEmpty());
    }
    QCOMPARE(held, after);
    // Nothing handed over counts as the server's.
    QCOMPARE(chat.serverKeyVersion(), 4);
}

// The server's version is the highest one the server named, kept apart from the map because keys
// from peers land in the same map. It is -1 until the server has named one, unlike
// lastKeyVersion(), which gives 0 for an empty map.
void TestContactItems::serverKeyVersion_data()
{
    QTest::addColumn<KeyOps>("ops");
    QTest::addColumn<int>("version");

    QTest::newRow("nothing yet") << KeyOps([](ZDBaseChat &) {}) << -1;
    // Version 3 has only a default entry without a key, yet it counts, since the server named it.
    QTest::newRow("a reply's map") << KeyOps([](ZDBaseChat &c) {
        c.setKeys({{1, entry("one")}, {3, CLDeclarations::GKData{}}});
    }) << 3;
    QTest::newRow("an empty reply") << KeyOps([](ZDBaseChat &c) { c.setKeys({}); }) << -1;
    // 1 is stored last but 2 is higher, so the value does not go back.
    QTest::newRow("single versions") << KeyOps([](ZDBaseChat &c) {
        c.setKey(0, entry("zero"));
        c.setKey(2, entry("two"));
        c.setKey(1, entry("one"));
    }) << 2;
    // addNewKey() counts as the server's too: 5 raises the value, and 3 is ignored as older than
    // 5.
    QTest::newRow("a newer version pushed") << KeyOps([](ZDBaseChat &c) {
        c.setKey(2, entry("two"));
        c.addNewKey(5, "five");
        c.addNewKey(3, "three");
    }) << 5;
    QTest::newRow("only handed over") << KeyOps([](ZDBaseChat &c) {
        c.addHandedOverKeys({{1, entry("one")}}, std::numeric_limits<int>::max());
    }) << -1;
    // What a peer handed over does not become the server's when a reply names nothing newer.
    QTest::newRow("handed over, then a reply's keys") << KeyOps([](ZDBaseChat &c) {
        c.addHandedOverKeys({{9, entry("nine")}}, std::numeric_limits<int>::max());
        // The second argument, 3, is the highest version in this reply, and it is what must be
        // read back in spite of the 9 handed over before.
        c.takeServerKeys({{2, entry("two")}, {3, CLDeclarations::GKData{}}}, 3);
    }) << 3;
    QTest::newRow("handed over, then an empty reply") << KeyOps([](ZDBaseChat &c) {
        c.addHandedOverKeys({{9, entry("nine")}}, std::numeric_limits<int>::max());
        c.takeServerKeys({}, -1);
    }) << -1;
}

void TestContactItems::serverKeyVersion()
{
    QFETCH(KeyOps, ops);
    ZDBaseChat chat(1, QStringLiteral("c"));
    ops(chat);
    QTEST(chat.serverKeyVersion(), "version");
}

// Starting from 0, the calls go 0 to 3, 3 to 3 and 3 to 0; the middle one changes nothing, so two
// signals are expected.
void TestContactItems::unreadCountSignalsOnlyOnChange()
{
    ZDBaseChat chat(1, QStringLiteral("c"));
    QSignalSpy spy(&chat, &ZDBaseChat::sgUnreadCountChanged);
    chat.setUnreadCount(3);
    chat.setUnreadCount(3);
    chat.setUnreadCount(0);
    QCOMPARE(spy.count(), 2);
    // The signal carries the chat itself and then the new count.
    QCOMPARE(spy.at(0).at(0).value<ZDBaseChat *>(), &chat);
    QCOMPARE(spy.at(0).at(1).toInt(), 3);
    QCOMPARE(chat.unreadCount(), 0);
}

void TestContactItems::lastMessageTime_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("next");
    QTest::addColumn<int>("signals");

    const QDateTime t(QDate(2021, 3, 5), QTime(7, 8, 9));
    QTest::newRow("equal valid") << t << t << 0;
    // Two invalid times count as equal, so nothing is signalled, while a step between valid and
    // invalid in either direction is a change.
    QTest::newRow("invalid on invalid") << QDateTime() << QDateTime() << 0;
    QTest::newRow("valid on invalid") << QDateTime() << t << 1;
    QTest::newRow("invalid on valid") << t << QDateTime() << 1;
    QTest::newRow("later") << t << t.addSecs(1) << 1;
}

void TestContactItems::lastMessageTime()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, next);
    ZDBaseChat chat(1, QStringLiteral("c"));
    // Set before the spy exists, so that only the second call is counted.
    chat.setLastMessageTime(start);
    QSignalSpy spy(&chat, &ZDBaseChat::sgLastMessageTimeChanged);
    chat.setLastMessageTime(next);
    QTEST(int(spy.count()), "signals");
    QCOMPARE(chat.lastMessageTime(), next);
}

void TestContactItems::lastMessageTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime t(QDate(2021, 3, 5), QTime(7, 8, 9));
    // Parts with one digit and with two must both be read, and both give the same moment.
    QTest::newRow("one-digit parts") << "2021-3-5 7:8:9" << t;
    QTest::newRow("two-digit parts") << "2021-03-05 07:08:09" << t;
    QTest::newRow("empty") << "" << QDateTime();
    // A time in an order of parts that is not expected reads as no time at all, not as a guess.
    QTest::newRow("other format") << "05.03.2021 07:08:09" << QDateTime();
}

void TestContactItems::lastMessageTimeText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    ZDBaseChat chat(1, QStringLiteral("c"));
    // Begins with a valid time, so that a text which cannot be read is seen to replace it.
    chat.setLastMessageTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QSignalSpy spy(&chat, &ZDBaseChat::sgLastMessageTimeChanged);

    chat.setLastMessageTimeText(text);
    QCOMPARE(chat.lastMessageTime(), expected);
    // A time can be invalid without being null, so this is checked on its own.
    QCOMPARE(chat.lastMessageTime().isNull(), expected.isNull());

    // Signals also when nothing changed.
    chat.setLastMessageTimeText(text);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(1).toDateTime(), expected);
}

// The constructor trims as the setter does. Setting an equal name still signals, so a listener
// must not take the signal as proof of a change.
void TestContactItems::nameIsTrimmedAndAlwaysSignals()
{
    ZDBaseChat chat(1, QStringLiteral("  first  "));
    QCOMPARE(chat.name(), QStringLiteral("first"));
    QSignalSpy spy(&chat, &ZDModelAbstract::sgNameChanged);

    chat.setName(QStringLiteral(" \tAnna  "));
    chat.setName(QStringLiteral(" \tAnna  "));
    QCOMPARE(chat.name(), QStringLiteral("Anna"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<ZDModelAbstract *>(), &chat);
    // The signal carries the name as stored, "Anna", and not the text with the blanks that was
    // passed in.
    QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("Anna"));

    // A name of blanks alone is trimmed to the empty string.
    chat.setName(QStringLiteral("   "));
    QCOMPARE(chat.name(), QString());
}

// Setting the same bytes again signals again. The second argument is the item's name, so a
// listener can tell whose icon it is without asking the sender.
void TestContactItems::iconAlwaysSignalsWithName()
{
    ZDIconListItem item(1, QStringLiteral("Anna"));
    QSignalSpy spy(&item, &ZDIconListItem::sgIconDataChanged);
    item.setIconData("data:image/png;base64,AAAA");
    item.setIconData("data:image/png;base64,AAAA");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("data:image/png;base64,AAAA"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Anna"));
}

// The expected texts are compact JSON with the keys in alphabetical order, since QJsonObject keeps
// them sorted. A new field in one of the forms has to be put in its sorted place here.
void TestContactItems::jsonForms_data()
{
    QTest::addColumn<ItemMaker>("make");
    QTest::addColumn<QString>("text");

    QTest::newRow("icon item") << ItemMaker([] {
        return new ZDIconListItem(12, QStringLiteral("Anna"));
    }) << R"({"account_id":5,"icon":"","id":12,"name":"Anna"})";
    // The authorisation is read from "auth" but written as "authed". The e-mail address and the
    // icon do not appear in the output, so setting the icon must leave the text as it is.
    QTest::newRow("user") << ItemMaker([] {
        auto *user = new ZD_User(fixtures::parse(
            R"({"id":12,"name":"Anna","login":"anna","auth":"requested","email":"a@b.c",
                "info_public":{"k":1}})"));
        user->setUnreadCount(4);
        user->setIconData("ignored");
        return user;
    }) << R"({"account_id":5,"authed":"requested","id":12,"info_private":{},"info_public":{"k":1},)"
          R"("login":"anna","name":"Anna","type":"user","unread_num":4})";
    // The icon comes from "info", which is itself a text holding JSON. The name is written twice,
    // as "chat_name" and as "name".
    QTest::newRow("chat") << ItemMaker([] {
        return new ZD_Chat(fixtures::parse(
            R"({"id":30,"name":"Team","info":"{\"chat_icon\":\"abc\"}"})"));
    }) << R"({"account_id":5,"chat_name":"Team","icon":"abc","id":30,"name":"Team",)"
          R"("type":"chat","unread_num":0})";
    QTest::newRow("group") << ItemMaker([] {
        return new ZD_Group(3, QStringLiteral("Work"));
    }) << R"({"account_id":5,"id":3,"name":"Work","type":"group"})";
    // The id given as the text "44" comes out as a number and the name without its blanks; the
    // login is not written.
    QTest::newRow("search item") << ItemMaker([] {
        return new ZD_SearchItem(fixtures::parse(R"({"id":"44","name":" Zoe ","login":"z"})"));
    }) << R"({"account_id":5,"icon":"","id":44,"info":{},"name":"Zoe","stype":0,"type":"searchItem"})";
}

void TestContactItems::jsonForms()
{
    QFETCH(ItemMaker, make);
    // This is the account_id of 5 in all the expected texts. It is set before the item is made, so
    // the result does not depend on when the item reads it.
    ServerParameters::instance()->setMyUserId(5);
    std::unique_ptr<ZDModelAbstract> item(make());
    QTEST(item->toString(), "text");
}

// Each row pairs a piece of JSON with a reader that takes one field out of the user as a QVariant,
// so fields of different types share one test. Enumerations are read as int.
void TestContactItems::userFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<UserReader>("read");
    QTest::addColumn<QVariant>("expected");

    const UserReader groupId = [](const ZD_User &u) { return QVariant(u.groupId()); };
    const UserReader auth = [](const ZD_User &u) { return QVariant(int(u.authType())); };
    const UserReader status = [](const ZD_User &u) { return QVariant(int(u.status())); };
    const UserReader time = [](const ZD_User &u) { return QVariant(u.lastMessageTime()); };
    const UserReader hasKey = [](const ZD_User &u) { return QVariant(u.hasPublicKey()); };

    QTest::newRow("no group_id") << QByteArray(R"({"id":1})") << groupId << QVariant(0);
    // Numbers may arrive as text: "12" is read as 12, and so is the id "17" further down.
    QTest::newRow("group_id as text") << QByteArray(R"({"id":1,"group_id":"12"})") << groupId
                                      << QVariant(12);
    // The texts are matched with their case, so "Authed" is unknown and reads as 0, and "ONLINE"
    // likewise does not mean online.
    QTest::newRow("auth with capital") << QByteArray(R"({"auth":"Authed"})") << auth << QVariant(0);
    QTest::newRow("auth readonly") << QByteArray(R"({"auth":"readonly"})") << auth << QVariant(6);
    // 1 is the value of "authed" in the enumeration, but only the text form is understood, so the
    // number falls back to 0.
    QTest::newRow("auth as number") << QByteArray(R"({"auth":1})") << auth << QVariant(0);
    QTest::newRow("status in capitals") << QByteArray(R"({"status":"ONLINE"})") << status
                                        << QVariant(0);
    QTest::newRow("status online") << QByteArray(R"({"status":"online"})") << status << QVariant(1);
    // A null key must leave the user without one, not with a key made of some text for null.
    QTest::newRow("pub_key null") << QByteArray(R"({"pub_key":null})") << hasKey << QVariant(false);
    // In the raw string the \n is left to the JSON parser, which turns it into a real line break;
    // the expected bytes contain that break.
    QTest::newRow("pub_key PEM")
        << QByteArray(R"({"pub_key":"-----BEGIN RSA PUBLIC KEY-----\nAAAA\n"})")
        << UserReader([](const ZD_User &u) { return QVariant(u.publicKey()); })
        << QVariant(QByteArray("-----BEGIN RSA PUBLIC KEY-----\nAAAA\n"));
    // A number is taken as seconds since the epoch, and so is a text made of digits; other texts
    // are read as date and time.
    QTest::newRow("time as number") << QByteArray(R"({"last_time_msg":1600000000})") << time
                                    << QVariant(QDateTime::fromSecsSinceEpoch(1600000000));
    QTest::newRow("time as digits") << QByteArray(R"({"last_time_msg":"1600000000"})") << time
                                    << QVariant(QDateTime::fromSecsSinceEpoch(1600000000));
    QTest::newRow("time as text") << QByteArray(R"({"last_time_msg":"2020-01-02 03:04:05"})")
                                  << time
                                  << QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // Gives an invalid time, not the current one.
    QTest::newRow("time unreadable") << QByteArray(R"({"last_time_msg":"yesterday"})") << time
                                     << QVariant(QDateTime());
    QTest::newRow("id as text") << QByteArray(R"({"id":"17"})")
                                << UserReader([](const ZD_User &u) { return QVariant(u.id()); })
                                << QVariant(17);
    QTest::newRow("name trimmed") << QByteArray(R"({"name":"  Anna "})")
                                  << UserReader([](const ZD_User &u) { return QVariant(u.name()); })
                                  << QVariant(QStringLiteral("Anna"));
    // A text where an object is expected counts as no information.
    QTest::newRow("info_public not an object")
        << QByteArray(R"({"info_public":"text"})")
        << UserReader([](const ZD_User &u) { return QVariant(u.infoPublic().isEmpty()); })
        << QVariant(true);
    QTest::newRow("login and email")
        << QByteArray(R"({"login":"anna","email":"a@b.c"})")
        << UserReader([](const ZD_User &u) { return QVariant(u.login() + '|' + u.email()); })
        << QVariant(QStringLiteral("anna|a@b.c"));
}

// Keys may be held in another form; whatever form, the text read back is the text given, byte
// for byte, through the setter and through JSON.
void TestContactItems::publicKeyComesBackAsGiven_data()
{
    QTest::addColumn<QByteArray>("key");
    // 100 bytes: a line of 64 characters and a shorter one.
    const QByteArray der = QByteArray::fromHex(QByteArray("3082010a0282010100c3").repeated(10));
    // 100 bytes make 136 Base64 characters: at a width of 64 that is lines of 64, 64 and 8, at 76
    // it is lines of 76 and 60. The final group is padded, as 100 is not a multiple of 3.
    const QByteArray body = der.toBase64();
    // Builds the text with a chosen label, line width and line ending; "last" says whether the END
    // line is ended too. mid() returns what is left on the final round, so the last line may be
    // short.
    const auto pem = [&](const QByteArray &label, int width, const QByteArray &eol, bool last) {
        QByteArray text = "-----BEGIN " + label + "-----" + eol;
        for (int i = 0; i < body.size(); i += width)
            text += body.mid(i, width) + eol;
        return text + "-----END " + label + "-----" + (last ? eol : QByteArray());
    };
    QTest::newRow("RSA") << pem("RSA PUBLIC KEY", 64, "\n", true);
    QTest::newRow("RSA, no final break") << pem("RSA PUBLIC KEY", 64, "\n", false);
    QTest::newRow("SPKI") << pem("PUBLIC KEY", 64, "\n", true);
    QTest::newRow("SPKI, no final break") << pem("PUBLIC KEY", 64, "\n", false);
    // From here on the layouts vary in width, line ending, label or tail. A key stored as decoded
    // bytes and written out again in one standard layout would lose these differences, so such
    // texts must come back unaltered as well.
    QTest::newRow("76 a line") << pem("RSA PUBLIC KEY", 76, "\n", true);
    QTest::newRow("CRLF") << pem("PUBLIC KEY", 64, "\r\n", true);
    QTest::newRow("other label") << pem("CERTIFICATE", 64, "\n", true);
    QTest::newRow("two breaks at the end") << pem("RSA PUBLIC KEY", 64, "\n", true) + '\n';
    QTest::newRow("text after") << pem("RSA PUBLIC KEY", 64, "\n", true) + "comment\n";
    // This body cannot be decoded, and the cases below have no body, no END line or no text at
    // all; none of them may be repaired or dropped.
    QTest::newRow("not Base64") << QByteArray("-----BEGIN RSA PUBLIC KEY-----\n*&^%\n"
                                              "-----END RSA PUBLIC KEY-----\n");
    QTest::newRow("no body") << QByteArray("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n");
    QTest::newRow("unterminated") << QByteArray("-----BEGIN RSA PUBLIC KEY-----\nAAAA\n");
    QTest::newRow("empty") << QByteArray();
}

void TestContactItems::publicKeyComesBackAsGiven()
{
    QFETCH(QByteArray, key);
    ZD_User user(QJsonObject{{"id", 3}});
    user.setPublicKey(key);
    QCOMPARE(user.publicKey(), key);
    // Whether a key is there depends on the text being non-empty and not on its being well formed:
    // the body that is not Base64 still counts.
    QCOMPARE(user.hasPublicKey(), !key.isEmpty());

    // The test keys are plain ASCII, so one character stands for one byte on the way through the
    // JSON string.
    ZD_User fromJson(QJsonObject{{"id", 4}, {"pub_key", QString::fromLatin1(key)}});
    QCOMPARE(fromJson.publicKey(), key);
    // A key set again replaces the one held, whatever form either is in.
    fromJson.setPublicKey("other");
    QCOMPARE(fromJson.publicKey(), QByteArray("other"));
    fromJson.setPublicKey(key);
    QCOMPARE(fromJson.publicKey(), key);
}

// The information objects are held in another form; what comes back, by the getters and in
// toJson(), is the object given, and an update that leaves them out keeps them.
void TestContactItems::infoComesBackAsGiven_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::newRow("empty") << QByteArray("{}");
    QTest::newRow("texts") << QByteArray(R"({"city":"Tver","position":"Engineer"})");
    QTest::newRow("unicode and escapes")
        << QByteArray(R"({"город":"Тверь \"центр\"","tab":"a\tb","emoji":"\ud83d\ude00"})");
    // 9007199254740992 is 2 to the power of 53, which a double still holds exactly; 0.1 and 1e-300
    // would suffer from any shortening of the digits.
    QTest::newRow("numbers") << QByteArray(
        R"({"int":42,"negative":-7,"large":9007199254740992,"fraction":0.1,"tiny":1e-300})");
    // Nulls, empty arrays and empty objects are values of their own and must not vanish on the
    // way.
    QTest::newRow("nested") << QByteArray(
        R"({"a":{"b":[1,"two",null,true,false,{"c":[]}]},"empty":{},"nothing":null})");
}

void TestContactItems::infoComesBackAsGiven()
{
    QFETCH(QByteArray, info);
    const QJsonObject object = fixtures::parse(info);
    // Guards the table itself: a row with a typing error would parse to an empty object and then
    // pass without testing anything.
    QCOMPARE(object.isEmpty(), info == "{}");
    ZD_User user(QJsonObject{{"id", 3}, {"info_public", object}, {"info_private", object}});
    QCOMPARE(user.infoPublic(), object);
    QCOMPARE(user.infoPrivate(), object);
    QCOMPARE(user.toJson().value("info_public").toObject(), object);
    QCOMPARE(user.toJson().value("info_private").toObject(), object);

    // An update that names neither object must leave both as they were, rather than emptying them.
    user.fromJson(QJsonObject{{"name", "Anna"}});
    QCOMPARE(user.infoPublic(), object);
    QCOMPARE(user.infoPrivate(), object);

    // The avatar joins what is there, and replaces an avatar held.
    QJsonObject withAvatar = object;
    withAvatar.insert("dataUrl", "data:image/png;base64,AAAA");
    // The first avatar is replaced by the second under the key "dataUrl" of the public object. The
    // other keys stay, and the private object gets no avatar.
    user.setDataUrl("data:image/png;base64,BBBB");
    user.setDataUrl("data:image/png;base64,AAAA");
    QCOMPARE(user.infoPublic(), withAvatar);
    QCOMPARE(user.infoPrivate(), object);
}

void TestContactItems::userFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(UserReader, read);
    QFETCH(QVariant, expected);
    ZD_User user(fixtures::parse(json));
    // The user is built from the JSON alone, so a field that the row does not name is at its
    // default.
    QCOMPARE(read(user), expected);
}

void TestContactItems::userUpdateSignals_data()
{
    QTest::addColumn<QByteArray>("update");
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("statuses");
    QTest::addColumn<int>("auths");
    QTest::addColumn<int>("times");

    // Equal values: the name signals all the same, because its setter always does, while status,
    // authorisation and time signal only on a change.
    QTest::newRow("same values") << QByteArray(R"({"name":"Anna","status":"online","auth":"authed"})")
                                 << 1 << 0 << 0 << 0;
    QTest::newRow("nothing present") << QByteArray("{}") << 0 << 0 << 0 << 0;
    // "away" is not a known status and reads as offline, which is one change from the online state
    // the user starts with.
    QTest::newRow("goes offline") << QByteArray(R"({"status":"away"})") << 0 << 1 << 0 << 0;
    QTest::newRow("auth changes") << QByteArray(R"({"auth":"deleted"})") << 0 << 0 << 1 << 0;
    // The key is present, so its unreadable text replaces the valid time with an invalid one; only
    // an absent key would keep the old time.
    QTest::newRow("unreadable time replaces valid one")
        << QByteArray(R"({"last_time_msg":"yesterday"})") << 0 << 0 << 0 << 1;
    QTest::newRow("same time") << QByteArray(R"({"last_time_msg":1600000000})") << 0 << 0 << 0
                               << 0;
}

void TestContactItems::userUpdateSignals()
{
    QFETCH(QByteArray, update);
    ZD_User user(fixtures::parse(R"({"id":1,"name":"Anna","login":"anna","status":"online",
                                     "auth":"authed","last_time_msg":1600000000,"group_id":3})"));
    // The spies are attached after the user is built, so the counts hold nothing but the signals
    // of the update.
    QSignalSpy names(&user, &ZDModelAbstract::sgNameChanged);
    QSignalSpy statuses(&user, &ZD_User::sgStatusChanged);
    QSignalSpy auths(&user, &ZD_User::sgAuthTypeChanged);
    QSignalSpy times(&user, &ZDBaseChat::sgLastMessageTimeChanged);

    user.fromJson(fixtures::parse(update));
    QTEST(int(names.count()), "names");
    QTEST(int(statuses.count()), "statuses");
    QTEST(int(auths.count()), "auths");
    QTEST(int(times.count()), "times");
    // Absent keys leave their fields.
    QCOMPARE(user.login(), QStringLiteral("anna"));
    // Updates differ from a group's here: no row names login, group or id, and all three must
    // survive.
    QCOMPARE(user.groupId(), 3);
    QCOMPARE(user.id(), 1);
}

void TestContactItems::authTypeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("back");

    QTest::newRow("undefined") << "undefined" << 0 << "undefined";
    QTest::newRow("authed") << "authed" << 1 << "authed";
    QTest::newRow("requested") << "requested" << 2 << "requested";
    QTest::newRow("temporary") << "temporary" << 3 << "temporary";
    QTest::newRow("ignore") << "ignore" << 4 << "ignore";
    QTest::newRow("deleted") << "deleted" << 5 << "deleted";
    QTest::newRow("readonly") << "readonly" << 6 << "readonly";
    // Unknown and empty texts become 0, so going back gives "undefined" and not the original text.
    QTest::newRow("unknown") << "banned" << 0 << "undefined";
    QTest::newRow("empty") << "" << 0 << "undefined";
}

void TestContactItems::authTypeTexts()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(int(ZD_User::authTypeFromString(text)), value);
    QTEST(ZD_User::authTypeToString(CLDeclarations::AuthType(value)), "back");
    // Values just outside the range of 0 to 6 must give a text too and not read past the known
    // ones.
    QCOMPARE(ZD_User::authTypeToString(CLDeclarations::AuthType(7)), QStringLiteral("undefined"));
    QCOMPARE(ZD_User::authTypeToString(CLDeclarations::AuthType(-1)), QStringLiteral("undefined"));
}

void TestContactItems::statusTexts()
{
    QCOMPARE(ZD_User::statusToText(CLDeclarations::Online), QStringLiteral("online"));
    QCOMPARE(ZD_User::statusToText(CLDeclarations::Offline), QStringLiteral("offline"));
    // A value that is neither of the two states is shown as offline.
    QCOMPARE(ZD_User::statusToText(CLDeclarations::Status(2)), QStringLiteral("offline"));
}

// Compares the user's id with the own id kept in ServerParameters, which cleanup() clears again.
void TestContactItems::isMe()
{
    ServerParameters::instance()->setMyUserId(7);
    QVERIFY(ZD_User(fixtures::parse(R"({"id":7})")).isMe());
    QVERIFY(!ZD_User(fixtures::parse(R"({"id":8})")).isMe());
}

// Contact 5, chat-only user 7, unknown 9: the unknown one is asked for once however many chats
// wait for it.
void TestContactItems::chatMembersResolveThroughContactList()
{
    ContactList *list = fixtures::loadFresh(
        fixtures::parse(R"({"users":[{"id":5,"name":"Anna","auth":"authed"}]})"), 100);
    QSignalSpy requests(list, &ContactList::requestContactForChat);

    // User 7 is unknown at this point, so adding the chat sends the first request.
    list->addChat(new ZD_Chat(fixtures::parse(R"({"id":1,"name":"First","users":[7]})")));
    // Plays the answer to that request: 7 is now known as a chat-only user, not as a contact, and
    // later chats must find that user without asking again.
    list->resolvePendingChatMember(new ZD_User(fixtures::parse(R"({"id":7,"name":"Seven"})")));
    QCOMPARE(requests.count(), 1);

    auto *chat = new ZD_Chat(fixtures::parse(R"({"id":2,"name":"Second","users":[5,7,9]})"));
    list->addChat(chat);
    // A second chat waiting for 9; it must join the waiting ones without a new request.
    list->addChat(new ZD_Chat(fixtures::parse(R"({"id":3,"name":"Third","users":[9]})")));

    // 5 and 7 are there at once, in the order of the "users" array; 9 is left out for as long as
    // the user is not known.
    QCOMPARE(chat->members().size(), 2);
    QCOMPARE(chat->members().at(0), list->findUser(5));
    QCOMPARE(chat->members().at(1), list->findChatOnlyUser(7));
    QCOMPARE(chat->memberStates().value(list->findUser(5)), QStringLiteral("in"));
    QCOMPARE(chat->memberStates().value(list->findChatOnlyUser(7)), QStringLiteral("in"));
    // Both chats wait under the same id, so each of them can be completed when the user arrives.
    QCOMPARE(list->pendingChatMembers().values(9).size(), 2);
    // One request for 7 and one for 9, though four mentions in three chats needed them.
    QCOMPARE(requests.count(), 2);
    QCOMPARE(requests.at(1).at(0).toInt(), 9);
}

void TestContactItems::chatMembersRebuiltOnlyWhenUsersPresent()
{
    ContactList *list = fixtures::loadFresh(
        fixtures::parse(R"({"users":[{"id":5,"name":"Anna","auth":"authed"},
                                     {"id":6,"name":"Boris","auth":"authed"}]})"),
        100);
    auto *chat = new ZD_Chat(fixtures::parse(R"({"id":1,"name":"Team","users":[5,6]})"));
    list->addChat(chat);
    QSignalSpy updates(chat, &ZD_Chat::sgChatUpdate);

    // Without "users" in the update the members stay; an empty array is a statement that there are
    // none and empties the list.
    chat->fromJson(fixtures::parse(R"({"name":"Renamed"})"));
    QCOMPARE(chat->members().size(), 2);

    chat->fromJson(fixtures::parse(R"({"users":[]})"));
    QVERIFY(chat->members().isEmpty());
    // The states of the two former members are still held after the list is emptied, so
    // memberStates() is no measure of who is in the chat.
    QCOMPARE(chat->memberStates().size(), 2);
    // Each fromJson() gives one signal, whether or not it touched the members.
    QCOMPARE(updates.count(), 2);
}

void TestContactItems::chatInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("icon");
    QTest::addColumn<int>("signals");

    // "info" arrives as a text that contains JSON, hence the escaped quotes inside the raw string.
    QTest::newRow("text with chat_icon") << QByteArray(R"({"info":"{\"chat_icon\":\"abc\"}"})")
                                         << QByteArray("abc") << 1;
    // Given directly as an object, "info" is not read, so the old icon stays and nothing is
    // signalled.
    QTest::newRow("object, not text") << QByteArray(R"({"info":{"chat_icon":"abc"}})")
                                      << QByteArray("old") << 0;
    QTest::newRow("text that is not JSON") << QByteArray(R"({"info":"chat_icon"})")
                                           << QByteArray("old") << 0;
    QTest::newRow("no chat_icon") << QByteArray(R"({"info":"{\"topic\":\"x\"}"})")
                                  << QByteArray("old") << 0;
    QTest::newRow("no info") << QByteArray("{}") << QByteArray("old") << 0;
}

void TestContactItems::chatInfo()
{
    QFETCH(QByteArray, json);
    ZD_Chat chat(fixtures::parse(R"({"id":1,"name":"Team"})"));
    // Gives the chat an icon to lose and does so before the spy exists, so the signal counted is
    // that of the update.
    chat.setIconData("old");
    QSignalSpy spy(&chat, &ZDIconListItem::sgIconDataChanged);
    chat.fromJson(fixtures::parse(json));
    QTEST(chat.iconData(), "icon");
    QTEST(int(spy.count()), "signals");
}

void TestContactItems::chatOwner()
{
    fixtures::loadFresh(
        fixtures::parse(R"({"users":[{"id":5,"name":"Anna","login":"anna","auth":"authed"}]})"),
        100);

    // Owner 42 is not in the list and is given as text: the id is kept as a number, owner() is
    // null, and login and name are empty instead of failing.
    ZD_Chat foreign(fixtures::parse(R"({"id":1,"name":"A","owner":"42"})"));
    QVERIFY(!foreign.owner());
    QCOMPARE(foreign.ownerId(), 42);
    QCOMPARE(foreign.ownerLogin(), QString());
    QCOMPARE(foreign.ownerName(), QString());

    // Owner 5 is a contact, so the object, login and name are those of the list's own user.
    ZD_Chat own(fixtures::parse(R"({"id":2,"name":"B","owner":5})"));
    QCOMPARE(own.owner(), ContactList::instance()->findUser(5));
    QCOMPARE(own.ownerLogin(), QStringLiteral("anna"));
    QCOMPARE(own.ownerName(), QStringLiteral("Anna"));
}

// Members are whom the chat's records name, fetched or not: never who merely was added locally.
void TestContactItems::chatMembershipIsTheServersRecord()
{
    ContactList *list =
        fixtures::loadFresh(fixtures::parse(R"({"users":[{"id":5,"name":"Anna","auth":"authed"},
                                     {"id":6,"name":"Boris","auth":"authed"},
                                     {"id":7,"name":"Vera","auth":"authed"}]})"),
                            100);
    // The owner, 42, is not among the users, and 9 has not been fetched; both must count as
    // members all the same, by id alone.
    auto *chat =
        new ZD_Chat(fixtures::parse(R"({"id":1,"name":"Team","owner":42,"users":[100,5,9]})"));
    list->addChat(chat);
    // Puts 7 among the members locally, which hasMember() must not take for the server's word.
    chat->addMember(list->findUser(7), QStringLiteral("in"));
    // Asks for each id that plays a part, and for 0, which no record names. The ids are tried in
    // ascending order, so the result is ascending too.
    const auto members = [chat] {
        QList<int> ids;
        for (int id : {0, 5, 6, 7, 9, 42, 100})
            if (chat->hasMember(id))
                ids << id;
        return ids;
    };
    QCOMPARE(members(), (QList<int>{5, 9, 42, 100}));
    chat->fromJson(fixtures::parse(R"({"name":"Renamed"})"));
    QCOMPARE(members(), (QList<int>{5, 9, 42, 100}));
    // A new record replaces the old one: 42 is no longer owner and 9 is no longer listed, so both
    // drop out, while 6 comes in.
    chat->fromJson(fixtures::parse(R"({"owner":5,"users":[100,5,6]})"));
    QCOMPARE(members(), (QList<int>{5, 6, 100}));
}

// A group treats absent keys differently from a user: a missing name empties it and a missing id
// sets 0. Only an explicit null keeps the old name, and then without a signal.
void TestContactItems::groupFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("signals");

    QTest::newRow("name null keeps") << QByteArray(R"({"id":3,"name":null})") << 3 << "Old" << 0;
    QTest::newRow("name absent empties") << QByteArray(R"({"id":3})") << 3 << "" << 1;
    QTest::newRow("id absent gives 0") << QByteArray(R"({"name":" New "})") << 0 << "New" << 1;
    QTest::newRow("id as text") << QByteArray(R"({"id":"8","name":"New"})") << 8 << "New" << 1;
}

void TestContactItems::groupFromJson()
{
    QFETCH(QByteArray, json);
    ZD_Group group(3, QStringLiteral("Old"));
    QSignalSpy spy(&group, &ZDModelAbstract::sgNameChanged);
    group.fromJson(fixtures::parse(json));
    QTEST(group.id(), "id");
    QTEST(group.name(), "name");
    QTEST(int(spy.count()), "signals");
}

void TestContactItems::groupMembership()
{
    ZD_Group group(3, QStringLiteral("Work"));
    ZD_User anna(fixtures::parse(R"({"id":5})"));
    ZD_User boris(fixtures::parse(R"({"id":6})"));
    QSignalSpy spy(&group, &ZD_Group::sgMembersChanged);

    group.addMember(&anna);
    // Adding a member twice has no effect and gives no signal.
    group.addMember(&anna);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(group.members(), QVector<ZD_User *>{&anna});

    // Removing someone who is not a member signals all the same, with that user as the argument,
    // so the count goes to 2.
    group.removeMember(&boris);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<ZD_User *>(), &boris);
    group.removeMember(&anna);
    QVERIFY(group.members().isEmpty());
}

// Follows three users through two groups at once. Members are listed in the order they joined that
// group, not the order in which the users were made or joined elsewhere. The groups are declared
// before the users and so outlive them: anna is still in "work" when she is destroyed.
void TestContactItems::aUserInTwoGroups()
{
    ZD_Group work(3, QStringLiteral("Work"));
    ZD_Group friends(4, QStringLiteral("Friends"));
    ZD_User anna(fixtures::parse(R"({"id":5})"));
    ZD_User boris(fixtures::parse(R"({"id":6})"));
    ZD_User vera(fixtures::parse(R"({"id":7})"));

    friends.addMember(&vera);
    work.addMember(&anna);
    work.addMember(&boris);
    work.addMember(&vera);
    // Already a member, so vera keeps her third place and is not listed twice.
    work.addMember(&vera);
    friends.addMember(&anna);
    QCOMPARE(work.members(), (QVector<ZD_User *>{&anna, &boris, &vera}));
    QCOMPARE(friends.members(), (QVector<ZD_User *>{&vera, &anna}));

    // Leaving one group leaves the other as it was, whichever group joined first.
    work.removeMember(&boris);
    work.removeMember(&anna);
    QCOMPARE(work.members(), QVector<ZD_User *>{&vera});
    QVERIFY(friends.hasMember(&anna));
    QVERIFY(!work.hasMember(&anna));
    work.removeMember(&vera);
    QVERIFY(work.members().isEmpty());
    QCOMPARE(friends.members(), (QVector<ZD_User *>{&vera, &anna}));

    // Joining again after leaving works as a first join, while her place in the other group is
    // untouched.
    work.addMember(&anna);
    friends.removeMember(&anna);
    friends.removeMember(&vera);
    QCOMPARE(work.members(), QVector<ZD_User *>{&anna});
    QVERIFY(friends.members().isEmpty());
    QVERIFY(!friends.hasMember(&anna));
    // A null user is a member of nothing and must not be mistaken for an empty place.
    QVERIFY(!work.hasMember(nullptr));
}

void TestContactItems::aGroupMadeWhereAnotherWasHasNoMembers()
{
    ZD_User anna(fixtures::parse(R"({"id":5})"));
    auto *gone = new ZD_Group(3, QStringLiteral("Work"));
    // The group is deleted while anna is still in it, so its end has to clear whatever links her
    // to it.
    gone->addMember(&anna);
    delete gone;
    // Made in the same memory, most likely.
    for (int i = 0; i < 8; ++i) {
        // Each round ends with anna still a member of a group that is going away. If a membership
        // outlived its group and were known by the group's address, the next round would find her
        // in a new group that nobody joined.
        ZD_Group next(4, QStringLiteral("Friends"));
        QVERIFY(!next.hasMember(&anna));
        QVERIFY(next.members().isEmpty());
        next.addMember(&anna);
        QCOMPARE(next.members(), QVector<ZD_User *>{&anna});
    }
}

void TestContactItems::membersAfterJoinsAndLeaves_data()
{
    // Steps of groups W and F and contacts a to d: "W+a" a joins W, "W-a" a leaves it, "W=ba" W
    // lists b then a and has no other member.
    QTest::addColumn<QString>("steps");
    QTest::newRow("one leaves after a read, then the next")
        << "W+a W+b W+c W-a W=bc W-b W=c W-c W=";
    // Two leave with no read in between, so both gaps must be closed by the next one: a, c. Then a
    // goes and b returns behind c, giving "cb".
    QTest::newRow("several leave between reads") << "W+a W+b W+c W+d W-b W-d W=ac W-a W+b W=cb";
    // Rejoining puts a behind b, and the second join in a row must not list a twice.
    QTest::newRow("leaves, joins again at the end, once")
        << "W+a W+b W-a W+a W+a W=ba W-a W=b W+a W=ba W-a W-b W=";
    // The same two contacts stand as "ab" in W and "ba" in F, so an order shared between the
    // groups would fail here.
    QTest::newRow("each group keeps its own order")
        << "W+a F+b W+b F+a F=ba W=ab F-b W-a W=b F=a F+b F=ab";
    // c is in F before joining W, and leaving W as the last member must not take c out of F.
    QTest::newRow("a contact another group joined first")
        << "F+c W+a W+b W+c W-a W=bc W-b W=c F=c W-c W= F=c F-c F=";
    // Both groups become empty and are joined again, in the other order the second time.
    QTest::newRow("joins again where it left, then elsewhere")
        << "W+a F+a W-a W= F=a F-a F= F+a F=a W+a W=a F-a F= W=a W-a W=";
}

// A group's members as read after each join and leave: a contact leaving or joining in place
// of another would show here.
void TestContactItems::membersAfterJoinsAndLeaves()
{
    QFETCH(QString, steps);
    ZD_Group work(3, QStringLiteral("Work"));
    ZD_Group friends(4, QStringLiteral("Friends"));
    std::vector<std::unique_ptr<ZD_User>> users;
    // Ids 5 to 8 stand for the letters a to d. The vector holds pointers, so the addresses the
    // groups keep stay the same while it grows.
    for (int id = 5; id < 9; ++id)
        users.push_back(std::make_unique<ZD_User>(QJsonObject{{QStringLiteral("id"), id}}));
    const auto user = [&](QChar letter) { return users.at(letter.unicode() - 'a').get(); };
    // Turns a member list into letters by comparing addresses only. A pointer to none of the four
    // users becomes "?", so a wrong entry fails with a readable text and is never followed.
    const auto letters = [&](const QVector<ZD_User *> &members) {
        QString listed;
        for (ZD_User *member : members) {
            const auto at = std::find_if(users.begin(), users.end(),
                                         [&](const auto &known) { return known.get() == member; });
            listed += at == users.end() ? QLatin1Char('?') : QChar('a' + int(at - users.begin()));
        }
        return listed;
    };

    // The steps carried out so far, put into the failure message to show which history led to the
    // wrong list.
    QString done;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        done += step + QLatin1Char(' ');
        // Any first letter other than W means the second group.
        ZD_Group &group = step.at(0) == QLatin1Char('W') ? work : friends;
        // Empty for a step such as "W=", which then expects a group without members.
        const QString who = step.mid(2);
        if (step.at(1) == QLatin1Char('+')) {
            group.addMember(user(who.at(0)));
        } else if (step.at(1) == QLatin1Char('-')) {
            group.removeMember(user(who.at(0)));
        } else {
            const QString listed = letters(group.members());
            QVERIFY2(listed == who, qPrintable(done + QStringLiteral("lists \"%1\"").arg(listed)));
            // Asks about all four contacts after each read, so hasMember() must agree with
            // members() for those who are out as well as for those who are in.
            for (QChar letter : QStringLiteral("abcd")) {
                const bool member = group.hasMember(user(letter));
                QVERIFY2(member == who.contains(letter),
                         qPrintable(done + QStringLiteral("has %1 as a member: %2")
                                               .arg(letter)
                                               .arg(member ? "yes" : "no")));
            }
        }
    }
}

// Runs with a QCoreApplication only: these tests use model objects, signals and deferred
// deletions, and no widgets.
QTEST_GUILESS_MAIN(TestContactItems)
#include "tst_contactitems.moc"
