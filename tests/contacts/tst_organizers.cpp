#include "ContactFixtures.h"

#include "contacts/ZD_ByAlphabet.h"
#include "contacts/ZD_ByGroups.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"

#include <QtTest>

#include <memory>

namespace {
QStringList namesOf(const ZDModelList &items)
{
    QStringList names;
    for (const ZDModelAbstract *item : items)
        names << item->name();
    return names;
}

const char people[] = R"({"groups":[{"id":3,"name":"Work"}],"users":[
    {"id":100,"name":"Me","auth":"authed"},
    {"id":1,"name":"anna","auth":"requested"},
    {"id":2,"name":"Boris","auth":"authed","group_id":3},
    {"id":3,"name":"Борис","auth":"authed","group_id":77},
    {"id":4,"name":"Anton"},
    {"id":5,"name":"boris","auth":"readonly"}]})";

// Times t1 < t2 < t3; Old's dialog is older than every chat.
const char conversations[] = R"({"users":[
    {"id":100,"name":"Me","auth":"authed"},
    {"id":1,"name":"Old","auth":"authed","last_time_msg":1000},
    {"id":2,"name":"Silent","auth":"authed"}],
  "chats":[
    {"id":10,"name":"t1","last_time_msg":1100},
    {"id":11,"name":"none"},
    {"id":12,"name":"t3","last_time_msg":1300},
    {"id":13,"name":"t2","last_time_msg":1200}]})";

const char onlyChats[] = R"({"users":[{"id":100,"name":"Me","auth":"authed"}],
  "chats":[
    {"id":10,"name":"t1","last_time_msg":1100},
    {"id":11,"name":"none"},
    {"id":12,"name":"t2","last_time_msg":1200}]})";

const char ownNewest[] = R"({"users":[
    {"id":1,"name":"Old","auth":"authed","last_time_msg":1000},
    {"id":100,"name":"Me","auth":"authed","last_time_msg":2000}],
  "chats":[{"id":10,"name":"t1","last_time_msg":1100}]})";
} // namespace

class TestOrganizers : public QObject {
    Q_OBJECT
private slots:
    void init() { fixtures::reset(); }
    void cleanup() { fixtures::reset(); }

    void alphabetLessThan_data();
    void alphabetLessThan();
    void organize_data();
    void organize();
    void storedModeIsByGroups();
    void distributionFillsGroupsWithoutRows();
    void noDefaultGroupLeavesContactOutside();
};

void TestOrganizers::alphabetLessThan_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<QString>("authA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<QString>("authB");
    QTest::addColumn<bool>("aFirst");
    QTest::addColumn<bool>("bFirst");

    QTest::newRow("authed before requested") << "Boris" << "authed" << "anna" << "requested"
                                             << true << false;
    QTest::newRow("Latin before Cyrillic") << "anna" << "authed" << "Борис" << "authed" << true
                                           << false;
    QTest::newRow("case ignored") << "Anna" << "authed" << "anna" << "authed" << false << false;
    QTest::newRow("undefined after authed") << "Zed" << "authed" << "Abe" << "" << true << false;
    QTest::newRow("same non-authed class by name") << "abe" << "deleted" << "Bob" << "temporary"
                                                   << true << false;
    // An empty auth text marks a group, which ranks with authed contacts.
    QTest::newRow("group beside requested") << "Zzz" << "group" << "Aaa" << "requested" << true
                                            << false;
}

void TestOrganizers::alphabetLessThan()
{
    QFETCH(QString, nameA);
    QFETCH(QString, authA);
    QFETCH(QString, nameB);
    QFETCH(QString, authB);
    auto make = [](const QString &name, const QString &auth) -> ZDModelAbstract * {
        if (auth == QLatin1String("group"))
            return new ZD_Group(9, name);
        QJsonObject json{{"id", 1}, {"name", name}};
        if (!auth.isEmpty())
            json.insert("auth", auth);
        return new ZD_User(json);
    };
    std::unique_ptr<ZDModelAbstract> a(make(nameA, authA));
    std::unique_ptr<ZDModelAbstract> b(make(nameB, authB));
    QTEST(::alphabetLessThan(a.get(), b.get()), "aFirst");
    QTEST(::alphabetLessThan(b.get(), a.get()), "bFirst");
}

void TestOrganizers::organize_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("names");

    const QStringList none;
    QTest::newRow("empty by groups") << QByteArray("{}") << 0 << QStringList{"Без группы"};
    QTest::newRow("empty alphabetical") << QByteArray("{}") << 1 << none;
    QTest::newRow("empty last message") << QByteArray("{}") << 2 << none;
    QTest::newRow("empty chats") << QByteArray("{}") << 3 << none;
    QTest::newRow("empty picker") << QByteArray("{}") << 4 << none;

    const QStringList alphabetical{"Boris", "Борис", "anna", "Anton", "boris"};
    QTest::newRow("by groups") << QByteArray(people) << 0 << QStringList{"Без группы", "Work"};
    QTest::newRow("alphabetical") << QByteArray(people) << 1 << alphabetical;
    QTest::newRow("picker") << QByteArray(people) << 4 << alphabetical;
    QTest::newRow("groups by last message") << QByteArray(people) << 2 << none;

    const QStringList recency{"Old", "t3", "t2", "t1", "none"};
    QTest::newRow("chats: newest dialog first") << QByteArray(conversations) << 3 << recency;
    QTest::newRow("mode 7 is the chats organiser") << QByteArray(conversations) << 7 << recency;
    QTest::newRow("chats without dialogs") << QByteArray(onlyChats) << 3
                                           << QStringList{"t2", "t1", "none"};
    QTest::newRow("own dialog counts") << QByteArray(ownNewest) << 3
                                       << QStringList{"Me", "t1", "Old"};
}

void TestOrganizers::organize()
{
    QFETCH(QByteArray, json);
    QFETCH(int, mode);
    ContactList *list = fixtures::loadFresh(fixtures::parse(json), 100);
    QTEST(namesOf(list->organizedItems(mode, 100)), "names");
    // Asked again, the organiser rebuilds the same rows.
    QTEST(namesOf(list->organizedItems(mode, 100)), "names");
}

void TestOrganizers::storedModeIsByGroups()
{
    ContactList *list = fixtures::loadFresh(fixtures::parse(people), 100);
    QCOMPARE(list->viewMode(), 0);
    QCOMPARE(namesOf(list->organizedItems(100)), (QStringList{"Без группы", "Work"}));
}

// Rows or not, the group kinds put every contact into its group, whatever its auth type.
void TestOrganizers::distributionFillsGroupsWithoutRows()
{
    ContactList *list = fixtures::loadFresh(fixtures::parse(people), 100);
    QVERIFY(list->organizedItems(2, 100).isEmpty());
    QCOMPARE(namesOf(ZDModelList(list->findGroup(3)->members().cbegin(),
                                 list->findGroup(3)->members().cend())),
             QStringList{"Boris"});
    QStringList noGroup;
    for (ZD_User *user : list->findGroup(0)->members())
        noGroup << user->name();
    QCOMPARE(noGroup, (QStringList{"Me", "anna", "Борис", "boris", "Anton"}));
}

void TestOrganizers::noDefaultGroupLeavesContactOutside()
{
    ContactList *list = fixtures::loadFresh(fixtures::parse(people), 100);
    auto *stray = new ZD_User(fixtures::parse(R"({"id":50,"name":"Stray","group_id":12})"));
    list->addUser(stray);
    list->removeGroup(list->findGroup(0));
    fixtures::flushDeletes();

    ZD_ByGroups byGroups(list, 100);
    byGroups.organize();
    QCOMPARE(namesOf(byGroups.items()), QStringList{"Work"});
    QVERIFY(!list->findGroup(3)->members().contains(stray));
}

QTEST_GUILESS_MAIN(TestOrganizers)
#include "tst_organizers.moc"
