/*
 * Feeds search replies and single additions to a SearchList and checks how the results split into
 * contacts and strangers, in what order they stand and how long the found items live. Each test
 * starts from a freshly loaded contact list with account 100, because whether a hit is local
 * depends on the contacts known at that moment. Most checks flatten the two result lists to
 * strings and compare those with expected ones. The last test instead builds its own contacts and
 * computes the expected order independently.
 */
#include "ContactFixtures.h"

#include "contacts/SearchList.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"

#include <QJsonArray>
#include <QtTest>

#include <algorithm>

namespace {
// Contacts give their name alone, strangers "id:name", so an id that could not be read shows up as
// a leading 0, as in "0:X".
QStringList namesOf(const SearchList &list, bool local)
{
    QStringList names;
    if (local) {
        for (const ZD_User *user : list.localResults)
            names << user->name();
    } else {
        for (const ZD_SearchItem *item : list.globalResults)
            names << QStringLiteral("%1:%2").arg(item->id()).arg(item->name());
    }
    return names;
}

// Contacts of account 100: Anna (authed), Boris (requested), Gleb (auth undefined).
const char contacts[] = R"({"users":[
    {"id":100,"name":"Me","auth":"authed"},
    {"id":5,"name":"Anna","login":"anna","auth":"authed"},
    {"id":6,"name":"Boris","login":"borya","auth":"requested"},
    {"id":8,"name":"Gleb","login":"gleb"}]})";
} // namespace

class TestSearchList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around every data row, not just every function, so no row
    // sees contacts left by another.
    void init() { fixtures::loadFresh(fixtures::parse(contacts), 100); }
    void cleanup() { fixtures::reset(); }

    void fromJson_data();
    void fromJson();
    void ownIdKeptWhileOwnEntryUnknown();
    void exactMatchFirst_data();
    void exactMatchFirst();
    void copiesShareItemsAndClearReleasesThem();
    void largeReplyKeepsEveryResultInOrder();
};

void TestSearchList::fromJson_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("global");

    const QStringList none;
    // 100 is the account id given to loadFresh, and its entry is in the contact list, so the hit
    // lands in neither list.
    QTest::newRow("only the account itself") << QByteArray(R"({"search_results":[{"id":100}]})")
                                             << none << none;
    QTest::newRow("no search_results") << QByteArray(R"({"command":"search"})") << none << none;
    QTest::newRow("not an array") << QByteArray(R"({"search_results":{"id":5}})") << none << none;
    // The reply calls contact 6 "B", yet "Boris" is expected because local names come from the
    // contact. Stranger 8 keeps the name the reply gave, though the contact list knows it as Gleb.
    QTest::newRow("requested contact is local, undefined one global")
        << QByteArray(R"({"search_results":[{"id":6,"name":"B"},{"id":8,"name":"G. from server"}]})")
        << QStringList{"Boris"} << QStringList{"8:G. from server"};
    QTest::newRow("id as decimal text") << QByteArray(R"({"search_results":[{"id":"5"}]})")
                                        << QStringList{"Anna"} << none;
    // An unreadable id becomes 0. "5a" must not be read as far as its digit, or the hit would turn
    // into contact 5, Anna.
    QTest::newRow("id neither number nor text")
        << QByteArray(R"({"search_results":[{"id":true,"name":"X"},{"id":"5a","name":"Y"}]})")
        << none << QStringList{"0:X", "0:Y"};
    QTest::newRow("element not an object") << QByteArray(R"({"search_results":[7]})") << none
                                           << QStringList{"0:"};
    QTest::newRow("a contact is not updated by its hit")
        << QByteArray(R"({"search_results":[{"id":5,"name":"Changed"}]})") << QStringList{"Anna"}
        << none;
    // B (U+0042) sorts before b (U+0062), and both before Б (U+0411). The contacts arrive as 6, 5
    // without names and are still ordered by the names they have in the contact list.
    QTest::newRow("code-unit order")
        << QByteArray(R"({"search_results":[{"id":31,"name":"bob"},{"id":32,"name":"Борис"},
                                              {"id":33,"name":"Bob"},{"id":6},{"id":5}]})")
        << QStringList{"Anna", "Boris"} << QStringList{"33:Bob", "31:bob", "32:Борис"};
    // Upper case before lower case letter by letter, never the lower-cased names' order.
    QTest::newRow("mixed case")
        << QByteArray(R"({"search_results":[{"id":51,"name":"anna"},{"id":52,"name":"aNNA"},
                                              {"id":53,"name":"Anna"},{"id":54,"name":"ANNA"},
                                              {"id":55,"name":"annA"}]})")
        << none << QStringList{"54:ANNA", "53:Anna", "52:aNNA", "55:annA", "51:anna"};
    // Ё (U+0401) before Б, я before ё (U+0451); every Latin letter before them.
    QTest::newRow("Cyrillic")
        << QByteArray(R"({"search_results":[{"id":61,"name":"ёж"},{"id":62,"name":"Ёлка"},
                                              {"id":63,"name":"яна"},{"id":64,"name":"Борис"},
                                              {"id":65,"name":"zoe"},{"id":66,"name":"Яна"},
                                              {"id":67,"name":"борис"},{"id":68,"name":"Zoe"}]})")
        << none << QStringList{"68:Zoe", "65:zoe",   "62:Ёлка", "64:Борис",
                               "66:Яна", "67:борис", "63:яна",  "61:ёж"};
    // The three Anns stay 73, 72, 75 as they came, which an order by id would break. Contact 5 is
    // listed twice because it was found twice: repeated hits are not merged.
    QTest::newRow("equal names in the reply's order")
        << QByteArray(R"({"search_results":[{"id":73,"name":"Ann"},{"id":71,"name":"Bob"},
                                              {"id":72,"name":"Ann"},{"id":5},{"id":75,"name":"Ann"},
                                              {"id":74,"name":"Al"},{"id":5}]})")
        << QStringList{"Anna", "Anna"}
        << QStringList{"74:Al", "73:Ann", "72:Ann", "75:Ann", "71:Bob"};
}

void TestSearchList::fromJson()
{
    QFETCH(QByteArray, reply);
    SearchList list(ContactList::instance());
    list.fromJson(fixtures::parse(reply));
    QTEST(namesOf(list, true), "local");
    QTEST(namesOf(list, false), "global");
    QFETCH(QStringList, local);
    QFETCH(QStringList, global);
    QCOMPARE(list.isEmpty(), local.isEmpty() && global.isEmpty());
    // Compares pointers: the list must hold the contact's own object, not a copy. Only Anna or
    // Boris can come first in the rows above, so two ids are enough.
    if (!local.isEmpty())
        QCOMPARE(list.localResults.first(), ContactList::instance()->findUser(local.first() == "Anna" ? 5 : 6));
    list.clear();
}

// Before the own entry is known there is nothing to compare with, and nothing may crash.
void TestSearchList::ownIdKeptWhileOwnEntryUnknown()
{
    // Replaces the contacts loaded by init: the account is still 100, but no entry has that id.
    fixtures::loadFresh(fixtures::parse(R"({"users":[{"id":5,"name":"Anna","auth":"authed"}]})"),
                        100);
    SearchList list(ContactList::instance());
    list.fromJson(fixtures::parse(R"({"search_results":[{"id":100,"name":"Me"}]})"));
    QCOMPARE(namesOf(list, false), QStringList{"100:Me"});
    list.clear();
}

// The ids and names are given in the order of addition, which matters. With "gleb", 8 goes in
// first and leads, then adding 5 and 6 sorts it back behind Anna and Boris. With "BORIS", the
// match is added last and so stays in front.
void TestSearchList::exactMatchFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("localIds");
    QTest::addColumn<QStringList>("globalNames");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("global");

    QTest::newRow("no text, no match") << "" << QList<int>{6, 5} << QStringList{"", "zed"}
                                       << QStringList{"Anna", "Boris"}
                                       << QStringList{"0:", "0:zed"};
    QTest::newRow("name match, any case") << "BORIS" << QList<int>{5, 6}
                                          << QStringList{"abe", "boris"}
                                          << QStringList{"Boris", "Anna"}
                                          << QStringList{"0:boris", "0:abe"};
    QTest::newRow("login match for contacts only") << "Borya" << QList<int>{5, 6}
                                                   << QStringList{"zed", "borya"}
                                                   << QStringList{"Boris", "Anna"}
                                                   << QStringList{"0:borya", "0:zed"};
    QTest::newRow("later addition sorts a match back") << "gleb" << QList<int>{8, 5, 6}
                                                       << QStringList{"gleb", "abe"}
                                                       << QStringList{"Anna", "Boris", "Gleb"}
                                                       << QStringList{"0:abe", "0:gleb"};
}

void TestSearchList::exactMatchFirst()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, localIds);
    QFETCH(QStringList, globalNames);
    SearchList list(ContactList::instance());
    // Has to be set before the additions, since a match is moved to the front at the moment it is
    // added.
    list.searchText = text;
    for (int id : localIds)
        list.addLocal(ContactList::instance()->findUser(id));
    // These items are made from a name alone, so their id reads 0 in the expected strings.
    for (const QString &name : globalNames)
        list.addGlobal(new ZD_SearchItem(QJsonObject{{"name", name}}));
    QTEST(namesOf(list, true), "local");
    QTEST(namesOf(list, false), "global");
    list.clear();
}

void TestSearchList::copiesShareItemsAndClearReleasesThem()
{
    // A QPointer turns null when its object is destroyed, so it watches the item's life without
    // prolonging it.
    QPointer<ZD_SearchItem> found;
    SearchList kept(ContactList::instance());
    {
        SearchList sent(ContactList::instance());
        sent.fromJson(fixtures::parse(R"({"search_results":[{"id":40,"name":"Zoe"}]})"));
        found = sent.globalResults.value(0);
        kept = sent;
    }
    // Runs any deletion that the end of `sent` may have queued. Without it the next check could
    // pass on an item already doomed.
    fixtures::flushDeletes();
    QVERIFY(found);
    QCOMPARE(kept.globalResults.value(0), found.data());

    // A new fill of the same list lets the earlier hits go.
    kept.fromJson(fixtures::parse(R"({"search_results":[{"id":41,"name":"Yan"}]})"));
    // Release is deferred: the replaced item outlives the refill and goes only when pending
    // deletions are run.
    QVERIFY(found);
    fixtures::flushDeletes();
    QVERIFY(!found);
    QCOMPARE(namesOf(kept, false), QStringList{"41:Yan"});

    kept.clear();
    QVERIFY(kept.isEmpty() && kept.searchText.isEmpty());
    fixtures::flushDeletes();
}

// Thousands of results with many equal names, mixed case and Cyrillic, contacts among them:
// each list holds exactly its results, ordered by UTF-16 code units, equal names in the reply's
// order.
void TestSearchList::largeReplyKeepsEveryResultInOrder()
{
    const QStringList pool = {"anna", "Anna", "ANNA", "Борис", "борис", "Ёлка", "ёж",    "Zoe",
                              "zoe",  "Яна",  "яна",  "Al",    "",      "a b",  "Łukasz"};
    QJsonArray users{QJsonObject{{"id", 9999}, {"name", "Me"}, {"auth", "authed"}}};
    // Every tenth contact is "requested", the others "authed"; both kinds count as local. Ids 1 to
    // 200 spread over the 15 names, so each name occurs 13 or 14 times.
    for (int id = 1; id <= 200; ++id)
        users.append(QJsonObject{{"id", id},
                                 {"name", pool[(id * 7) % pool.size()]},
                                 {"auth", id % 10 ? "authed" : "requested"}});
    users.append(QJsonObject{{"id", 201}, {"name", "Undefined"}}); // found as a stranger
    fixtures::loadFresh(QJsonObject{{"users", users}}, 9999);

    struct Expected {
        int id;
        QString name;
    };
    QVector<Expected> local;
    QVector<Expected> global;
    QJsonArray results;
    for (int i = 0; i < 2400; ++i) {
        // 7919 shares no factor with 2400, so pick takes each value from 0 to 2399 exactly once,
        // in scattered order: 0, 719, 1438 and so on.
        const int pick = (i * 7919) % 2400;
        if (pick < 200) {
            // Picks 0 to 199 are the contacts 1 to 200. "ignored" must not affect their place,
            // which follows the contact's name.
            const int id = pick + 1;
            results.append(QJsonObject{{"id", id}, {"name", "ignored"}});
            local.append({id, pool[(id * 7) % pool.size()]});
        } else if (pick % 500 == 0) {
            // Picks 500, 1000, 1500 and 2000 are the account itself and enter neither expected
            // list, which leaves 2196 strangers.
            results.append(QJsonObject{{"id", 9999}, {"name", "Me"}});
        } else {
            // Pick 201 stands for the contact without auth, expected as a stranger under the
            // reply's name. The other ids start at 1000 and end at 3399, clear of both the
            // contacts and the account's 9999.
            const int id = pick == 201 ? 201 : 1000 + pick;
            const QString name = pool[(pick * 13) % pool.size()];
            results.append(QJsonObject{{"id", id}, {"name", name}});
            global.append({id, name});
        }
    }
    // Compares raw UTF-16 units with no locale or case folding, so Łukasz (U+0141) falls after zoe
    // and before Ёлка (U+0401).
    auto byCodeUnits = [](const Expected &a, const Expected &b) {
        return std::lexicographical_compare(a.name.utf16(), a.name.utf16() + a.name.size(),
                                            b.name.utf16(), b.name.utf16() + b.name.size());
    };
    // Has to be a stable sort: equal names then keep the order in which they were appended, which
    // is the reply's.
    std::stable_sort(local.begin(), local.end(), byCodeUnits);
    std::stable_sort(global.begin(), global.end(), byCodeUnits);

    SearchList list(ContactList::instance());
    list.fromJson(QJsonObject{{"search_results", results}});
    // A failed QCOMPARE leaves the function, so the sizes are checked first to keep the indexed
    // reads below in range.
    QCOMPARE(list.localResults.size(), local.size());
    QCOMPARE(list.globalResults.size(), global.size());
    for (int i = 0; i < local.size(); ++i)
        QCOMPARE(list.localResults.at(i), ContactList::instance()->findUser(local.at(i).id));
    for (int i = 0; i < global.size(); ++i) {
        // The id tells equal names apart, so this is the check that catches a lost reply order.
        QCOMPARE(list.globalResults.at(i)->id(), global.at(i).id);
        QCOMPARE(list.globalResults.at(i)->name(), global.at(i).name);
    }
    list.clear();
    fixtures::flushDeletes();
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSearchList)
#include "tst_searchlist.moc"
