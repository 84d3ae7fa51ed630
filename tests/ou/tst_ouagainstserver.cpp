// The Director over the real connection against the test server: the demo organisation loads,
// changes land on the server, a created user logs in, an issued invitation registers, and a
// user who is no administrator is refused.
#include "SandboxTestMain.h"
#include "ServerFixture.h"

#include "admin/Presenter.h"
#include "core/web/NetworkGate.h"
#include "ou/Director.h"
#include "ou/Invite.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"
#include "ou/User.h"

#include <QtTest>

using namespace logic::ou;

namespace {
// Flattens a model into one line, depth first, so a whole tree fits in a single string comparison.
// Siblings are joined by commas and children follow their parent in brackets: A holding B, next to
// C, gives "A(B),C". A parent without rows gives an empty string, which ends the recursion.
QString treeText(const QAbstractItemModel *model, const QModelIndex &parent = {})
{
    QStringList parts;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        const QString below = treeText(model, i);
        parts << i.data(Qt::UserRole + 1).toString() + (below.isEmpty() ? "" : "(" + below + ")");
    }
    return parts.join(',');
}
} // namespace

// Each test function, and each data row, gets its own server, gate and director from init(), while
// the client is one shared instance that has to be reset between them. Changes made on one server
// therefore do not reach the next test.
class TestOuAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsTheOrganisation();
    void createdUserLogsIn();
    void invitationRegisters();
    void notAnAdministrator();
    void deletesOnlyEmptyUnits_data();
    void deletesOnlyEmptyUnits();

private:
    // Both helpers return false on a timeout, so call them inside QVERIFY.
    bool logIn(const QString &login, const QString &password);
    bool load();

    // Borrowed from WSClient::instance(); cleanup() resets it but does not delete it.
    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<NetworkGate> gate;
    Director *director = nullptr;
};

void TestOuAgainstServer::initTestCase()
{
    // A skip in initTestCase() skips every test of the class, so nothing tries to connect with a
    // certificate that would be refused.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

// The steps build on one another: the client needs a running server, the gate needs the client,
// and the director is made last, once the gate exists.
void TestOuAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    gate = std::make_unique<NetworkGate>(client);
    director = new Director;
}

// Takes things down in the reverse order of init(): the director goes before the gate it works
// over, and the client is reset while the server still exists.
void TestOuAgainstServer::cleanup()
{
    delete director;
    gate.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestOuAgainstServer::logIn(const QString &login, const QString &password)
{
    // The spy is set up before the request so that a quick answer cannot be missed. Arrival of the
    // contact list is what counts as being logged in; a refused login shows up only as the 20
    // second timeout.
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendLogin(login, password);
    return received.wait(20000);
}

bool TestOuAgainstServer::load()
{
    // Waits for the end of the model reset, so the storage and the tree can be read as soon as
    // this returns true. A refused load does not emit that signal, which is why
    // notAnAdministrator() does its own waiting.
    QSignalSpy ends(director, &Director::endResetData);
    director->getAllList();
    return ends.wait(10000);
}

void TestOuAgainstServer::loadsTheOrganisation()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(load());
    QCOMPARE(treeText(director->presenter()->unitModel()),
             QStringLiteral("Корвейн(Разработка(Мобильная группа),Отдел продаж),Бухгалтерия"));
    Storage *s = director->storage();
    QVERIFY(!s->findUnit(5)->isEditable());
    QVERIFY(!s->findUser(1004)->isEditable());
    QCOMPARE(s->findUser(1003)->login().value(), QStringLiteral("carol"));
    QVERIFY(s->findUser(1003)->groups.contains(s->findGroup(11)));
    QVERIFY(s->findUnit(1)->admins.contains(s->findUser(1001)));
    QCOMPARE(director->firstUnit(), s->findUnit(1));

    // A change lands on the server and comes back with the next load.
    QSignalSpy ok(director, &Director::okMessage);
    // The live object is edited first and changeUnit() then sends what it holds.
    s->findUnit(3)->setName(NotEmptyString(QStringLiteral("Продажи")));
    director->changeUnit(s->findUnit(3));
    QVERIFY(ok.wait(10000));
    director->moveUnit(s->findUnit(4), s->findUnit(3));
    // wait() needs a further emission, so the message of the rename above cannot satisfy it, and
    // last() below reads the message of the move.
    QVERIFY(ok.wait(10000));
    QCOMPARE(ok.last().first().toString(),
             QStringLiteral("Отдел Мобильная группа сменил владельца"));
    // Loading again replaces the local state with the server's: unit 3 has its new name and now
    // holds unit 4, which used to sit under the first branch.
    QVERIFY(load());
    QCOMPARE(treeText(director->presenter()->unitModel()),
             QStringLiteral("Корвейн(Разработка,Продажи(Мобильная группа)),Бухгалтерия"));
}

void TestOuAgainstServer::createdUserLogsIn()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(load());
    QSignalSpy ok(director, &Director::okMessage);
    QSignalSpy errors(director, &Director::errorMessage);
    auto *user = new User(director);
    user->setLogin(LatinValue(QStringLiteral("erin")));
    user->setName(NotEmptyString(QStringLiteral("Эрин Демо")));
    user->setPassword(PasswordValue(QStringLiteral("Erin-pass-8")));
    user->setOwner(director->storage()->findUnit(3), false);
    director->createUser(user);
    QVERIFY(ok.wait(10000));
    QCOMPARE(ok.first().first().toString(), QStringLiteral("Пользователь erin успешно создан"));
    QVERIFY(errors.isEmpty());
    // Compares pointers: the object given to createUser() is itself the one that ends up in the
    // unit, not a second one built from the reply.
    QVERIFY(director->storage()->findUnit(3)->users.contains(user));

    // Drops the administrator's session but keeps the same server, which is the one that knows the
    // new user. The login then succeeds only if the credential sent at creation matches the one
    // derived from the same password at login.
    ServerFixture::reset(client);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(logIn("erin", "Erin-pass-8"));
}

void TestOuAgainstServer::invitationRegisters()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(load());
    // The test server lives in this process, so its signal can be watched directly to see what
    // would have been mailed.
    QSignalSpy mailed(server, &KorvainTestServer::invitationIssued);
    QSignalSpy ok(director, &Director::okMessage);
    logic::Invite *invite = director->invite();
    invite->setUnit(director->storage()->findUnit(2));
    invite->setEmail(EmailValue(QStringLiteral("Frank@Example.org")));
    QSignalSpy codes(invite, &logic::Invite::codeChanged);
    director->createInvite();
    // The code has to arrive before sendInvite(), because the send request carries it.
    QVERIFY(codes.wait(10000));
    const QString code = invite->code();
    QVERIFY(!code.isEmpty());
    director->sendInvite();
    QVERIFY(ok.wait(10000));
    QCOMPARE(mailed.count(), 1);
    // The address was entered with capitals and reaches the server in lower case.
    QCOMPARE(mailed.first().at(0).toString(), QStringLiteral("frank@example.org"));
    QCOMPARE(mailed.first().at(1).toString(), code);

    // Registration starts from a fresh connection with no login; only the code ties it to the
    // invitation.
    ServerFixture::reset(client);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QSignalSpy registered(client, &WSClient::registrationSuccess);
    client->doRegistration(QStringLiteral("Frank"), QStringLiteral("frank"),
                           QStringLiteral("Frank-pass-8"), code);
    QVERIFY(registered.wait(10000));
}

void TestOuAgainstServer::notAnAdministrator()
{
    QVERIFY(logIn("bob", "bob-demo-1"));
    QSignalSpy errors(director, &Director::errorMessage);
    // Watched alongside the errors to show that a refused load never reaches the end of a reset
    // and leaves the storage empty.
    QSignalSpy ends(director, &Director::endResetData);
    director->getAllList();
    QVERIFY(errors.wait(10000));
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("100004: Admin has no permission for any organizational unit"));
    QCOMPARE(ends.count(), 0);
    QVERIFY(director->storage()->units().isEmpty());
}

void TestOuAgainstServer::deletesOnlyEmptyUnits_data()
{
    QTest::addColumn<int>("unit");
    // A group the server moves into the unit before the load; 0 for none.
    QTest::addColumn<int>("movedGroup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("tree");

    // The server's own code and English text, prefixed as the request framework does.
    const QString children =
        QStringLiteral("100015: Organizational unit can't be deleted while having children");
    const QString users =
        QStringLiteral("100016: Organizational unit can't be deleted while having users");
    const QString whole =
        QStringLiteral("Корвейн(Разработка(Мобильная группа),Отдел продаж),Бухгалтерия");
    QTest::newRow("empty") << 3 << 0 << QString()
                           << QStringLiteral("Корвейн(Разработка(Мобильная группа)),Бухгалтерия");
    QTest::newRow("units below") << 1 << 0 << children << whole;
    QTest::newRow("a user") << 4 << 0 << users << whole;
    // Group 10 is moved into unit 3, the unit that the first row deletes successfully. The group
    // alone makes the difference, and the server reports it with the same error as units below.
    QTest::newRow("a group") << 3 << 10 << children << whole;
}

void TestOuAgainstServer::deletesOnlyEmptyUnits()
{
    QFETCH(int, unit);
    QFETCH(int, movedGroup);
    QFETCH(QString, error);
    QFETCH(QString, tree);

    if (movedGroup) {
        // A reference, so the edit changes the server's own data. The array and each group in it
        // are copies, though, and have to be put back with replace() and insert() to take effect.
        // This must happen before load().
        QJsonObject &org = server->state().organisation;
        QJsonArray groups = org.value("sec_groups").toArray();
        for (int i = 0; i < groups.size(); ++i) {
            QJsonObject group = groups.at(i).toObject();
            if (group.value("id").toInt() == movedGroup) {
                group.insert("owner_ou_id", unit);
                groups.replace(i, group);
            }
        }
        org.insert("sec_groups", groups);
    }
    QVERIFY(logIn("alice", "alice-demo-1"));
    QVERIFY(load());
    QSignalSpy ok(director, &Director::okMessage);
    QSignalSpy errors(director, &Director::errorMessage);
    OrganizationalUnit *target = director->storage()->findUnit(unit);
    QVERIFY(target);
    // Copied before the deletion, since the success message is checked when the unit is no longer
    // in the storage.
    const QString name = target->name().value();
    director->deleteUnit(target);
    // Either signal ends the wait, so an unexpected outcome fails at once on the counts below
    // instead of running into the timeout.
    QVERIFY(QTest::qWaitFor([&] { return ok.count() + errors.count() > 0; }, 10000));
    if (error.isEmpty()) {
        QCOMPARE(ok.count(), 1);
        QCOMPARE(ok.first().first().toString(), QStringLiteral("Отдел %1 удален").arg(name));
        QVERIFY(!director->storage()->findUnit(unit));
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), error);
        // A refused deletion must leave the very same object in place, not a reloaded one.
        QCOMPARE(director->storage()->findUnit(unit), target);
    }
    QCOMPARE(treeText(director->presenter()->unitModel()), tree);
    // The server agrees: the next load shows the same tree.
    QVERIFY(load());
    QCOMPARE(treeText(director->presenter()->unitModel()), tree);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestOuAgainstServer)
#include "tst_ouagainstserver.moc"
