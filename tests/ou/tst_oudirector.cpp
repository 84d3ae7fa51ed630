/*
 * Drives a Director through its public calls and checks what it sends, what it reports and how its
 * stored organisation looks afterwards. A NetworkGate built with a callback hands outgoing
 * commands to a list instead of a server, and the tests feed replies back through the same gate,
 * matched by action id. Time comes from a member the tests advance by hand, so timeouts need no
 * waiting. A fresh gate, Director, pair of signal spies and loaded organisation are set up before
 * a test or data row and torn down after it. Expected messages are compared as exact text, Russian
 * unless a translator is installed.
 */
#include "OrganisationFixture.h"

#include "admin/Presenter.h"
#include "app/ServerParameters.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "ou/BaseObject.h"
#include "ou/CacheLists.h"
#include "ou/Director.h"
#include "ou/Invite.h"
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"

#include <QtTest>

#include <QTranslator>

using namespace logic::ou;

namespace {

// hashlib.sha512(pw + hashlib.sha256(pw + b"tnb62ue9rhzxwv5yjg").digest()).hexdigest()
// for pw = b"Secret-pass1"
const char SecretCredential[] =
    "fc670f4bdc248891e5cad514ea3779b14aa33dc363e7bae20f908a253fd13e66e6568e4d933c90cc10d2b31be975"
    "366965bcbb1a2302f885bcca5c1a4529c010";

// Filled by keepLog and emptied in init(), so a test sees only the messages logged since its own
// setup began.
QStringList logLines;
QtMessageHandler previousHandler = nullptr;
// Records the message and then forwards it to the handler that was installed before, so the normal
// test output still appears.
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logLines << message;
    // qInstallMessageHandler can return null when no handler was set, hence the check.
    if (previousHandler)
        previousHandler(type, context, message);
}

// What an operation is, what it sends and what the client looks like after it.
struct Operation {
    // Compared with the name of the one command that the call puts in the sent list.
    QString command;
    // Runs twice in the "already" rows, so it must be able to repeat itself; the ones that create
    // something build a new object on the second run.
    std::function<void(Director *, Storage *)> call;
    QJsonValue okPayload;
    QString okMessage;
    QString alreadyMessage;
    // Reduces the relevant part of the client to one string, so that before and after can be
    // compared in a single step.
    std::function<QString(Storage *, presenter::ou::Presenter *)> state;
};

// Made as a page makes it; the page (here the Director's lifetime) holds it until the storage
// takes it over.
User *newUser(const QString &login, const QString &name, const QString &password,
              QObject *page = nullptr)
{
    // With no page the caller owns the user, as the unique_ptr tests do; with a page, an
    // unconfirmed user is freed together with it.
    auto *user = new User(page);
    user->setLogin(LatinValue(login));
    user->setName(NotEmptyString(name));
    user->setPassword(PasswordValue(password));
    return user;
}

// Writes the tree depth first, children in brackets after their parent. A parent A with children B
// and C, next to a sibling D, becomes "A(B,C),D", so a changed order or level changes the text.
QString treeText(const QAbstractItemModel *model, const QModelIndex &parent = {})
{
    QStringList parts;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        // Children are looked up under column 0, which is where the recursion continues.
        const QModelIndex i = model->index(r, 0, parent);
        const QString below = treeText(model, i);
        parts << i.data(Qt::UserRole + 1).toString() + (below.isEmpty() ? "" : "(" + below + ")");
    }
    return parts.join(',');
}

// Joins one role of the top-level rows with commas; unlike treeText it does not descend into
// children.
QString rows(const QAbstractItemModel *model, int role)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data(role).toString();
    return out.join(',');
}

} // namespace

using Call = std::function<void(Director *, Storage *)>;
// QTest::addColumn and QFETCH carry values through QVariant, which needs both types registered as
// metatypes; the macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Call)

class TestOuDirector : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once, and init and cleanup around every test function, including
    // around each data row. State kept in the members therefore does not carry over from row to
    // row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the test of the same name and is not run as a
    // test itself.
    void outcomes_data();
    void outcomes();
    void englishMessages();
    void reloads();
    void secondReloadWhilePending();
    void createUserChecks_data();
    void createUserChecks();
    void createUserAsAdminChecksLogin();
    void lockedObjectsRefused_data();
    void lockedObjectsRefused();
    void noMoveIntoOwnSubtree();
    void linkWithoutUnitRefused();
    void linkChangesAppliedOnConfirmation();
    void chainsInOrder_data();
    void chainsInOrder();
    void inviteCodes();
    void replyAfterDirectorIsGone();
    void firstUnit();
    void passwordNeverLogged();

private:
    // A negative index answers the latest request; otherwise the index is a position in the sent
    // list.
    void answer(const QJsonObject &reply, int index = -1);
    void answerOk(const QJsonValue &payload = QJsonObject(), int index = -1);

    // Command name and JSON in sending order. The JSON is kept because a reply has to repeat its
    // actionId.
    QList<QPair<QString, QJsonObject>> sent;
    // A pointer rather than a plain member, so that a test can drop the gate early, along with
    // what is still pending in it.
    std::unique_ptr<NetworkGate> gate;
    // The gate's idea of the current time; adding to it is how a test lets time pass.
    NetworkGate::Clock::time_point now;
    // The Director and the two spies are raw pointers so that a test can delete them midway and
    // set them to null; cleanup() then deletes null, which does nothing.
    Director *director = nullptr;
    QSignalSpy *ok = nullptr;
    QSignalSpy *errors = nullptr;
};

// Installed once for the whole run. Doing it in init() would make keepLog its own previous handler
// from the second test on, and it would call itself without end.
void TestOuDirector::initTestCase()
{
    previousHandler = qInstallMessageHandler(keepLog);
}

void TestOuDirector::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // The sent list must be empty before the gate is built, since the tests count and index its
    // entries from zero.
    sent.clear();
    logLines.clear();
    now = NetworkGate::Clock::now();
    gate = std::make_unique<NetworkGate>([this](const QString &command, const QJsonObject &json) {
        sent.append({command, json});
    });
    // The lambda reads the member at each call, so a later change to it is seen by the gate at
    // once.
    gate->setClock([this] { return now; });
    // The parameters are a singleton shared by the tests, and some tests load their own limits, so
    // they are loaded again here.
    ServerParameters::instance()->fromJson(QJsonObject());
    director = new Director;
    ok = new QSignalSpy(director, &Director::okMessage);
    errors = new QSignalSpy(director, &Director::errorMessage);
    // Goes straight into the storage and not through a request, so the sent list and both spies
    // are still empty when the test body starts.
    loadOrganisation(director->storage());
}

// The spies go before the Director they watch, and the gate goes last, so it is still there while
// the Director is destroyed.
void TestOuDirector::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    delete ok;
    delete errors;
    delete director;
    gate.reset();
}

// Turns a bare reply into one the gate can match to its request. The sent list must not be empty.
void TestOuDirector::answer(const QJsonObject &reply, int index)
{
    // A reply can make the Director send its next request, which appends to this list and may move
    // its elements. The reference is therefore used only before the gate gets the reply.
    const auto &frame = index < 0 ? sent.last() : sent.at(index);
    QJsonObject json = reply;
    // A command given by the caller is kept, which lets a test answer with the right action id but
    // the wrong command.
    if (!json.contains("command"))
        json.insert("command", frame.first);
    json.insert("actionId", frame.second.value("actionId"));
    gate->onResponse(json);
}

void TestOuDirector::answerOk(const QJsonValue &payload, int index)
{
    answer({{"status", "ok"}, {"payload", payload}}, index);
}

// Crosses ten operations with six outcomes, giving 60 rows such as "moveUnit: timeout".
void TestOuDirector::outcomes_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("state"); // after success; otherwise the state before

    auto unitTree = [](Storage *, presenter::ou::Presenter *p) { return treeText(p->unitModel()); };
    auto groups = [](Storage *, presenter::ou::Presenter *p) {
        return rows(p->groupModel(), Qt::UserRole + 1);
    };
    // Joins what the model shows with what the storage holds, as login@unit id, so a model that
    // falls out of step with the storage shows up. "smith@3" means that smith belongs to unit 3.
    auto users = [](Storage *s, presenter::ou::Presenter *p) {
        QStringList out;
        for (User *u : s->users())
            out << u->login().value() + "@" + QString::number(u->ownerId());
        return rows(p->userModel(), Qt::UserRole + 1) + "|" + out.join(',');
    };
    // Looks at the link from both ends: the admins of unit 3 by login, then the units user 22
    // administers by id. "smith,3" therefore means both sides were updated.
    auto admins = [](Storage *s, presenter::ou::Presenter *) {
        QStringList out;
        for (User *u : s->findUnit(3)->admins)
            out << u->login().value();
        for (LinkUnit *l : s->findUser(22)->adminUnits)
            out << QString::number(l->id());
        return out.join(',');
    };
    const QString tree = "Компания(Продажи(Север),Склад),Бухгалтерия";

    const QList<QPair<QString, Operation>> ops{
        {"createUnit",
         {"admin.CreateOrgUnit",
          [](Director *d, Storage *s) {
              // The "already" rows make a second unit with the same name and still expect a
              // refusal, so the refusal cannot depend on it being the same object.
              auto *unit = new OrganizationalUnit;
              unit->setName(NotEmptyString(QStringLiteral("Юг")));
              unit->setOwner(s->findUnit(2), false);
              d->createUnit(unit);
          },
          QJsonObject{{"id", 40}}, "отдел Юг успешно создан", "Отдел Юг в процессе создания",
          unitTree}},
        {"changeUnit",
         {"admin.ChangeOrgUnit", [](Director *d, Storage *s) { d->changeUnit(s->findUnit(3)); },
          QJsonObject(), "данные отдела успешно изменены", "Отдел Склад уже модифицируется",
          unitTree}},
        {"deleteUnit",
         {"admin.DeleteOrgUnit", [](Director *d, Storage *s) { d->deleteUnit(s->findUnit(4)); },
          QJsonObject(), "Отдел Север удален", "Отдел Север удаляется", unitTree}},
        {"moveUnit",
         {"admin.MoveOrgUnit",
          [](Director *d, Storage *s) { d->moveUnit(s->findUnit(4), s->findUnit(3)); },
          QJsonObject(), "Отдел Север сменил владельца", "Отдел Север уже переносится", unitTree}},
        {"createGroup",
         {"admin.CreateSecGroup",
          [](Director *d, Storage *) {
              auto *group = new SecurityGroup(d);
              group->setName(NotEmptyString(QStringLiteral("Новая")));
              d->createGroup(group);
          },
          QJsonObject{{"id", 41}}, "Группа видимости Новая успешно создана",
          "Группа Новая в процессе создания", groups}},
        {"deleteGroup",
         {"admin.DeleteSecGroup", [](Director *d, Storage *s) { d->deleteGroup(s->findGroup(11)); },
          QJsonObject(), "Группа xAzCx удалена", "Группа xAzCx удаляется", groups}},
        {"createUser",
         {"admin.CreateUser",
          [](Director *d, Storage *s) {
              User *user = newUser("novikov", "Новиков", "Secret-pass1", d);
              user->setOwner(s->findUnit(3), false);
              d->createUser(user);
          },
          QJsonObject{{"id", 42}}, "Пользователь novikov успешно создан",
          "Пользователь Новиков в процессе создания", users}},
        {"deleteUser",
         {"admin.DeleteUser", [](Director *d, Storage *s) { d->deleteUser(s->findUser(22)); },
          QJsonObject(), "Пользователь smith удален", "Пользователь Anna Smith удаляется", users}},
        {"moveUser",
         {"admin.MoveUser",
          [](Director *d, Storage *s) {
              // The new owner is set before the request, yet the users lists of the two units must
              // not change until the reply confirms the move. The state of this row counts those
              // lists for that reason.
              s->findUser(22)->setOwner(s->findUnit(4), false);
              d->moveUser(s->findUser(22));
          },
          QJsonObject(), "Пользователь smith изменил свой отдел",
          "Пользователь Anna Smith уже переносится",
          [](Storage *s, presenter::ou::Presenter *) {
              return QString::number(s->findUnit(3)->users.size()) + "," +
                     QString::number(s->findUnit(4)->users.size());
          }}},
        {"changeUsersToUnitAsAdmin",
         {"admin.BulkChangeUserToOrgUnitAsAdminLink",
          [](Director *d, Storage *s) {
              // The list refers to the unit's current admins and holds the wanted additions apart
              // from them until the change is confirmed.
              auto *list = new CacheUserList(&s->findUnit(3)->admins, d);
              list->added << s->findUser(22);
              d->changeUsersToUnitAsAdmin(s->findUnit(3), list);
          },
          QJsonObject(), "Список администраторов Склад изменен", "Отдел Склад уже меняет админов",
          admins}},
    };
    // Keyed by the operation names above. A missing key would silently give an empty expected
    // state, so a new operation needs an entry here too.
    QMap<QString, QString> after{
        {"createUnit", "Компания(Продажи(Север,Юг),Склад),Бухгалтерия"},
        {"changeUnit", tree},
        {"deleteUnit", "Компания(Продажи,Склад),Бухгалтерия"},
        {"moveUnit", "Компания(Продажи,Склад(Север)),Бухгалтерия"},
        {"createGroup", "ABC group,xAzCx,Склад: все,Новая"},
        {"deleteGroup", "ABC group,Склад: все"},
        {"createUser", "ivanov,petrov,smith,lee,novikov|ivanov@2,petrov@4,smith@3,lee@5,novikov@3"},
        {"deleteUser", "ivanov,petrov,lee|ivanov@2,petrov@4,lee@5"},
        {"moveUser", "0,2"},
        {"changeUsersToUnitAsAdmin", "smith,3"},
    };
    for (const auto &op : ops) {
        for (const QString &outcome :
             {"ok", "error", "failed", "other command", "timeout", "already"})
            QTest::newRow(qPrintable(op.first + ": " + outcome))
                << op.second << outcome << after.value(op.first);
    }
}

// Every operation against every answer: the messages, and no change unless confirmed.
void TestOuDirector::outcomes()
{
    QFETCH(Operation, op);
    QFETCH(QString, outcome);
    QFETCH(QString, state);
    Storage *storage = director->storage();
    // Taken before the call, because the unconfirmed outcomes must end in exactly this state.
    const QString before = op.state(storage, director->presenter());

    // Exactly one command may go out, and nothing has been answered yet.
    op.call(director, storage);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.last().first, op.command);
    if (outcome == "ok") {
        answerOk(op.okPayload);
    } else if (outcome == "error") {
        answer({{"status", "error"}, {"error_code", "403"}, {"error", "Нет прав"}});
    } else if (outcome == "failed") {
        answer({{"status", "failed"}});
    } else if (outcome == "other command") {
        answer({{"status", "ok"}, {"command", "admin.Something"}});
    } else if (outcome == "timeout") {
        // Moves the gate's clock past its waiting time; checkTimeouts then ends the request
        // without any real delay.
        now += std::chrono::seconds(31);
        gate->checkTimeouts();
    } else {
        // The first request is still open, so the repeat must send nothing and report the
        // "already" message. Taking that error out of the spy leaves it empty for the check of
        // confirmed outcomes, and the first request is then answered as usual.
        op.call(director, storage);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->takeFirst().first().toString(), op.alreadyMessage);
        answerOk(op.okPayload);
    }

    // An "already" row ends like an "ok" row, because its first request is confirmed in the end.
    const bool confirmed = outcome == "ok" || outcome == "already";
    if (confirmed) {
        QCOMPARE(errors->count(), 0);
        QCOMPARE(ok->count(), 1);
        QCOMPARE(ok->first().first().toString(), op.okMessage);
        QCOMPARE(op.state(storage, director->presenter()), state);
    } else {
        QCOMPARE(ok->count(), 0);
        QCOMPARE(errors->count(), 1);
        // The server's code and text are joined as "403: Нет прав". A plain failure or a reply for
        // another command still emits one error, but with empty text.
        const QString expected = outcome == "error" ? QStringLiteral("403: Нет прав")
                                 : outcome == "timeout" ? QStringLiteral("Сервер не отвечает")
                                                        : QString();
        QCOMPARE(errors->first().first().toString(), expected);
        QCOMPARE(op.state(storage, director->presenter()), before);
    }
}

// Covers a refusal, two confirmations and a timeout with the English translation installed.
void TestOuDirector::englishMessages()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    QCoreApplication::installTranslator(&translator);
    director->deleteUnit(director->storage()->findUnit(4));
    // Repeats the deletion while the first is pending, to get the "in progress" message.
    director->deleteUnit(director->storage()->findUnit(4));
    answerOk();
    // A null list must raise no error and no success message; the comparisons below would
    // otherwise meet it before the expected texts.
    director->changeUnitToGroupLink(director->storage()->findGroup(11), nullptr);
    auto *units = new CacheLinkUnitList(&director->storage()->findGroup(11)->linkedUnits, director);
    units->added << director->storage()->findUnit(3)->link();
    director->changeUnitToGroupLink(director->storage()->findGroup(11), units);
    answerOk();
    director->getAllList();
    now += std::chrono::seconds(31);
    gate->checkTimeouts();
    // The spies already hold the finished strings, so the translator can go before they are
    // compared.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(errors->takeFirst().first().toString(),
             QStringLiteral("Department Север in progress to delete"));
    QCOMPARE(ok->takeFirst().first().toString(), QStringLiteral("Department Север deleted"));
    QCOMPARE(ok->takeFirst().first().toString(),
             QStringLiteral("The composition of the visibility group xAzCx successfully changed"));
    QCOMPARE(errors->takeFirst().first().toString(), QStringLiteral("Server is not responding"));
}

// Twenty reloads: each frees the last, the models follow, nothing dangles (ASan, LSan).
void TestOuDirector::reloads()
{
    // Counted against the number of reloads, so a reset that is begun but not ended is noticed.
    QSignalSpy begins(director, &Director::beginResetData);
    QSignalSpy ends(director, &Director::endResetData);
    auto *presenter = director->presenter();
    QByteArray payload = organisationJson();
    for (int i = 0; i < 20; ++i) {
        // Points two models at objects that the coming reload replaces, so each round tests that
        // they let go of them.
        presenter->userInUnitModel()->setUnit(director->storage()->findUnit(2));
        presenter->linkItemModel()->setGroup(director->storage()->findGroup(10));
        director->getAllList();
        answerOk(QJsonDocument::fromJson(payload).object());
        // Objects released with deleteLater wait for an event loop, which does not run here, so
        // their deletion is forced. Without this, old organisations would pile up and the counts
        // at the end would be wrong.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The chosen unit is gone after the reload, so the model must be empty and not show the
        // users of the old one.
        QCOMPARE(presenter->userInUnitModel()->rowCount(), 0);
        QCOMPARE(treeText(presenter->unitModel()),
                 QStringLiteral("Компания(Продажи(Север),Склад),Бухгалтерия"));
    }
    QCOMPARE(begins.count(), 20);
    QCOMPARE(ends.count(), 20);
    QCOMPARE(ok->count(), 20);
    QCOMPARE(ok->last().first().toString(), QStringLiteral("Данные успешно получены"));
    // The root, one organisation, nothing of the earlier ones: beside the root only the holder
    // of the last load, and no unit, group or user anywhere below the storage but those.
    QCOMPARE(director->storage()->children().size(), 2);
    // The search is recursive: one root, five units, three groups and four users make 13 objects.
    QCOMPARE(director->storage()->findChildren<logic::ou::BaseObject *>().size(), 1 + 5 + 3 + 4);
}

// A second reload is refused while one is open, and a reply without the needed arrays changes
// nothing.
void TestOuDirector::secondReloadWhilePending()
{
    QSignalSpy begins(director, &Director::beginResetData);
    QSignalSpy ends(director, &Director::endResetData);
    director->getAllList();
    director->getAllList();
    // Both calls announce a reset, even the refused one, but only the single reply ends one. The
    // number of begin signals can thus be higher than the number of end signals.
    QCOMPARE(begins.count(), 2);
    QCOMPARE(errors->takeFirst().first().toString(), QStringLiteral("Данные в процессе получения"));
    answerOk(QJsonObject{
        {"users", QJsonArray()}, {"org_units", QJsonArray()}, {"sec_groups", QJsonArray()}});
    QCOMPARE(ends.count(), 1);
    QCOMPARE(sent.size(), 1);
    // A reply the parser refuses leaves everything as it was.
    director->getAllList();
    // The empty reply above was valid and cleared the organisation, so it is loaded again to have
    // five units that the refused reply must leave in place.
    loadOrganisation(director->storage());
    answerOk(QJsonObject{{"users", QJsonArray()}});
    QCOMPARE(ends.count(), 1);
    QCOMPARE(director->storage()->units().size(), 5);
}

// Probes both sides of each limit. Passwords need 8 characters and logins the 5 set by the server
// parameters; names need the 3 set there and may have at most 49.
void TestOuDirector::createUserChecks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<QString>("error"); // empty: sent

    // LOGIN_LENGTH 5, USERNAME_LENGTH 3.
    QTest::newRow("password 7") << "Secret1"
                                << "ivanov" << 10 << "Недопустимая длина пароля пользователя";
    QTest::newRow("password 8") << "Secret12"
                                << "ivanov" << 10 << "";
    QTest::newRow("login 4") << "Secret12"
                             << "ivan" << 10 << "Недопустимая длина логина";
    QTest::newRow("login 5") << "Secret12"
                             << "ivano" << 10 << "";
    QTest::newRow("name 2") << "Secret12"
                            << "ivanov" << 2 << "Недопустимая длина имени";
    QTest::newRow("name 3") << "Secret12"
                            << "ivanov" << 3 << "";
    QTest::newRow("name 49") << "Secret12"
                             << "ivanov" << 49 << "";
    QTest::newRow("name 50") << "Secret12"
                             << "ivanov" << 50 << "Недопустимая длина имени";
    // All three values are too short here and only the password is reported, so it is checked
    // before the login and the name.
    QTest::newRow("password first") << ""
                                    << "" << 0 << "Недопустимая длина пароля пользователя";
}

void TestOuDirector::createUserChecks()
{
    QFETCH(QString, password);
    QFETCH(QString, login);
    QFETCH(int, nameLength);
    QFETCH(QString, error);
    ServerParameters::instance()->fromJson({{"LOGIN_LENGTH", 5}, {"USERNAME_LENGTH", 3}});
    // The name repeats one Cyrillic letter, which takes two bytes in UTF-8. The accepted name of
    // 49 letters would be 98 bytes, so the limit counts characters and not bytes.
    std::unique_ptr<User> user(newUser(login, QString(nameLength, QChar(0x0416)), password));
    director->createUser(user.get());
    // A refused user must cause no traffic at all; an accepted one gives one command and no error.
    QCOMPARE(sent.size(), error.isEmpty() ? 1 : 0);
    QCOMPARE(errors->isEmpty() ? QString() : errors->first().first().toString(), error);
    gate.reset(); // the pending command goes before the user does
}

// An administrator's login is held to the same minimum as anyone's.
void TestOuDirector::createUserAsAdminChecksLogin()
{
    // The login "abc" satisfies the search length of 3 but not the login length of 5, so the test
    // shows which of the two applies.
    ServerParameters::instance()->fromJson(
        {{"SEARCH_LENGTH", 3}, {"LOGIN_LENGTH", 5}, {"USERNAME_LENGTH", 1}});
    std::unique_ptr<User> user(newUser("abc", "Абв", "Secret-pass1"));
    director->createUserAsAdmin(user.get());
    QCOMPARE(sent.size(), 0);
    QCOMPARE(errors->first().first().toString(), QStringLiteral("Недопустимая длина логина"));
    // The same user object can be submitted again after a refusal once its login is corrected.
    user->setLogin(LatinValue(QStringLiteral("abcde")));
    director->createUserAsAdmin(user.get());
    QCOMPARE(sent.size(), 1);
    // Drops the pending request before the unique_ptr frees the user it concerns.
    gate.reset();
}

// Unit 5, group 12 and user 23 are the locked objects of the fixture. The refusal happens in the
// client and names the object.
void TestOuDirector::lockedObjectsRefused_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("message");
    QTest::newRow("change unit") << Call([](Director *d, Storage *s) {
        d->changeUnit(s->findUnit(5));
    }) << "Нет прав на изменение: Бухгалтерия";
    QTest::newRow("delete unit") << Call([](Director *d, Storage *s) {
        d->deleteUnit(s->findUnit(5));
    }) << "Нет прав на изменение: Бухгалтерия";
    // The target is null, but the expected message is about the lock on the unit being moved.
    QTest::newRow("move unit") << Call([](Director *d, Storage *s) {
        d->moveUnit(s->findUnit(5), nullptr);
    }) << "Нет прав на изменение: Бухгалтерия";
    QTest::newRow("change group") << Call([](Director *d, Storage *s) {
        d->changeGroup(s->findGroup(12));
    }) << "Нет прав на изменение: Склад: все";
    QTest::newRow("delete user") << Call([](Director *d, Storage *s) {
        d->deleteUser(s->findUser(23));
    }) << "Нет прав на изменение: Li [Lee]";
    QTest::newRow("change user") << Call([](Director *d, Storage *s) {
        d->changeUser(s->findUser(23));
    }) << "Нет прав на изменение: Li [Lee]";
    // User 22 may be changed, but unit 5 may not; the message names the unit, so it is the unit's
    // lock that decides.
    QTest::newRow("admins of a locked unit") << Call([](Director *d, Storage *s) {
        d->changeUserToUnitAsAdmin(s->findUnit(5), s->findUser(22));
    }) << "Нет прав на изменение: Бухгалтерия";
}

void TestOuDirector::lockedObjectsRefused()
{
    QFETCH(Call, call);
    QFETCH(QString, message);
    call(director, director->storage());
    QVERIFY(sent.isEmpty());
    QCOMPARE(errors->count(), 1);
    QCOMPARE(errors->first().first().toString(), message);
}

// Unit 4 lies in unit 2, which lies in unit 1. The first move would put unit 1 below its own
// grandchild, the second would make unit 2 its own owner; both would cut a loop out of the tree.
void TestOuDirector::noMoveIntoOwnSubtree()
{
    Storage *s = director->storage();
    director->moveUnit(s->findUnit(1), s->findUnit(4));
    director->moveUnit(s->findUnit(2), s->findUnit(2));
    QVERIFY(sent.isEmpty());
    QCOMPARE(errors->count(), 2);
    QCOMPARE(errors->first().first().toString(),
             QStringLiteral("Отдел Компания нельзя перенести в свой же подотдел"));
}

void TestOuDirector::linkWithoutUnitRefused()
{
    // A link with an id but no unit behind it. The refusal can only name it by that id, as "unit
    // 77".
    LinkUnit dangling(77, nullptr);
    director->changeUserToLinkUnitAsAdmin(&dangling, director->storage()->findUser(22));
    QVERIFY(sent.isEmpty());
    QCOMPARE(errors->first().first().toString(), QStringLiteral("Отдел unit 77 не найден"));
    // With a unit it goes out as the unit's own operation.
    User *smith = director->storage()->findUser(22);
    // With the admin flag set, the user's id is sent in link_uids, the ids to add.
    smith->setAdmin(true);
    director->changeUserToLinkUnitAsAdmin(director->storage()->findUnit(3)->link(), smith);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.last().second.value("link_uids").toArray(), QJsonArray{22});
}

// Both sides change, and only when confirmed; a refusal keeps the pending lists for a retry.
void TestOuDirector::linkChangesAppliedOnConfirmation()
{
    Storage *s = director->storage();
    SecurityGroup *group = s->findGroup(10);
    User *smith = s->findUser(22);
    auto *presenter = director->presenter();
    presenter->linkItemModel()->setGroup(group);
    // Appending and removing in the model only queue changes: user 22 lands in the pending
    // additions and unit 2 in the pending removals. The group itself is not touched yet.
    presenter->linkItemModel()->append(smith->link());
    presenter->linkItemModel()->remove(s->findUnit(2)->link());
    // These lists belong to the model and are passed on directly, so what the Director leaves in
    // them or clears from them is what the page would show.
    CacheLinkUserList *users = presenter->linkItemModel()->users();
    CacheLinkUnitList *units = presenter->linkItemModel()->units();

    director->changeUserToGroupLink(group, users);
    answer({{"status", "failed"}});
    QVERIFY(!smith->groups.contains(group));
    QCOMPARE(users->added.size(), 1);

    // The same list is sent again without being refilled, which works only because the refusal
    // kept it.
    director->changeUserToGroupLink(group, users);
    QCOMPARE(sent.last().second.value("link_uids").toArray(), QJsonArray{22});
    answerOk();
    // Confirmation updates the user's groups and the group's users together and then empties the
    // pending list, so a further call would not send the change twice.
    QVERIFY(smith->groups.contains(group));
    QVERIFY(group->linkedUsers.last()->id() == 22);
    QVERIFY(users->added.isEmpty());

    director->changeUnitToGroupLink(group, units);
    QCOMPARE(sent.last().second.value("unlink_ouids").toArray(), QJsonArray{2});
    answerOk();
    QVERIFY(!s->findUnit(2)->linkedGroups.contains(group));
    // Unit 2 was the only unit linked to this group, so its removal leaves the list empty.
    QVERIFY(group->linkedUnits.isEmpty());
    // Nothing pending: nothing sent, nothing said.
    const int frames = sent.size();
    director->changeUnitToGroupLink(group, units);
    QCOMPARE(sent.size(), frames);
    QCOMPARE(ok->count(), 2);
}

// The expected commands run up to and including the one that fails: with failAt 2 the third
// request still goes out and is refused, so three names are expected.
void TestOuDirector::chainsInOrder_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<int>("failAt"); // -1: all succeed
    QTest::addColumn<QStringList>("commands");

    const QStringList close{"admin.CreateOrgUnit", "admin.BulkChangeUserToOrgUnitAsAdminLink",
                            "admin.CreateSecGroup", "admin.BulkChangeOrgUnitToSecGroupLink",
                            "admin.BulkChangeSecGroupDiscoverable"};
    QTest::newRow("unit with its group") << "createUnitClose" << -1 << close;
    QTest::newRow("unit with its group: group refused")
        << "createUnitClose" << 2 << QStringList(close.mid(0, 3));
    QTest::newRow("unit with its group: unit refused")
        << "createUnitClose" << 0 << QStringList(close.mid(0, 1));
    const QStringList full{"admin.CreateSecGroup", "admin.BulkChangeOrgUnitToSecGroupLink",
                           "admin.BulkChangeUserToSecGroupLink",
                           "admin.BulkChangeSecGroupDiscoverable"};
    QTest::newRow("group in full") << "createGroupFull" << -1 << full;
    QTest::newRow("group in full: refused")
        << "createGroupFull" << 0 << QStringList(full.mid(0, 1));
    // The step that links users is absent, because the test empties the user list for this chain
    // and an empty list causes no request.
    QTest::newRow("closed group") << "createGroupClose" << -1
                                  << QStringList{"admin.CreateSecGroup",
                                                 "admin.BulkChangeOrgUnitToSecGroupLink",
                                                 "admin.BulkChangeSecGroupDiscoverable"};
    QTest::newRow("administrator")
        << "createUserAsAdmin" << -1
        << QStringList{"admin.CreateUser", "admin.BulkChangeUserToOrgUnitAsAdminLink"};
    QTest::newRow("administrator: refused")
        << "createUserAsAdmin" << 0 << QStringList{"admin.CreateUser"};
}

// Each request of a chain goes out once the one before it is confirmed; a failure ends it.
void TestOuDirector::chainsInOrder()
{
    QFETCH(QString, chain);
    QFETCH(int, failAt);
    QFETCH(QStringList, commands);
    // The objects for all chains are prepared here, although a row uses only some of them; the
    // Director as parent frees those that are not taken over.
    Storage *s = director->storage();
    auto *presenter = director->presenter();
    auto *unit = new OrganizationalUnit(director);
    unit->setName(NotEmptyString(QStringLiteral("Юг")));
    unit->setOwner(s->findUnit(1), false);
    presenter->adminUserModel()->setUnit(unit);
    auto *group = new SecurityGroup(director);
    group->setName(NotEmptyString(QStringLiteral("Юг")));
    group->setOwner(s->findUnit(1), false);
    auto *units = new CacheLinkUnitList(&group->linkedUnits, director);
    units->added << s->findUnit(3)->link();
    auto *users = new CacheLinkUserList(&group->linkedUsers, director);
    users->added << s->findUser(22)->link();
    auto *visible = new CacheLinkGroupList(&group->discoverableGroups, director);
    visible->added << s->findGroup(11)->link();
    User *user = newUser("novikov", "Новиков", "Secret-pass1", director);
    user->setAdmin(true);
    // The administrator chain ends by changing the admins of the root unit, so that unit has to be
    // editable for its second request to go out.
    s->rootUnit()->setEditable(true);

    if (chain == "createUnitClose") {
        // Queues user 22 in the admin model of the unit that does not exist on the server yet; the
        // queue is sent once the unit is created.
        presenter->adminUserModel()->append(s->findUser(22));
        director->createUnitClose(unit, presenter->adminUserModel()->list());
    } else if (chain == "createGroupFull") {
        director->createGroupFull(group, users, visible, units);
    } else if (chain == "createGroupClose") {
        users->added.clear();
        director->createGroupClose(group, units, users);
    } else {
        director->createUserAsAdmin(user);
    }
    // Every confirmed request gets the next number, whether it creates something or not. In the
    // unit chain the unit therefore becomes 50 and its group, created by the third request, 52.
    int id = 50;
    // The size is read again on each pass, because an answer can append the next request. The loop
    // ends when an answer triggers nothing more or when the chosen step is refused.
    for (int i = 0; i < sent.size(); ++i) {
        if (i == failAt) {
            answer({{"status", "error"}, {"error", "нет"}}, i);
            break;
        }
        answerOk(QJsonObject{{"id", id++}}, i);
    }
    QStringList names;
    for (const auto &frame : sent)
        names << frame.first;
    // Compares the full list, so a request sent after a failure or in a different order is caught
    // as well.
    QCOMPARE(names, commands);
    if (chain == "createUnitClose" && failAt < 0) {
        OrganizationalUnit *created = s->findUnit(50);
        QVERIFY(created);
        QCOMPARE(created->groups.size(), 1);
        // The group made along with the unit takes the unit's name, is linked to that unit and is
        // discoverable only through itself at first place in its list.
        SecurityGroup *own = created->groups.first();
        QCOMPARE(own->name().value(), QStringLiteral("Юг"));
        QCOMPARE(own->linkedUnits.first()->object(), created);
        QCOMPARE(own->discoverableGroups.first()->object(), own);
        QVERIFY(created->admins.contains(s->findUser(22)));
    }
    if (chain == "createUnitClose" && failAt == 2)
        QVERIFY(s->findUnit(50)->groups.isEmpty()); // joins only once created
    // The user's id is 50, as its creation was the first request answered.
    if (chain == "createUserAsAdmin" && failAt < 0)
        QVERIFY(s->rootUnit()->admins.contains(s->findUser(50)));
}

// Follows one invite through a code of its own making, a failed mail, a repeated mail and a failed
// request for a new code.
void TestOuDirector::inviteCodes()
{
    logic::Invite *invite = director->invite();
    invite->setUnit(director->storage()->findUnit(3));
    invite->setEmail(EmailValue(QStringLiteral("New@Example.org")));
    invite->setCode(QStringLiteral("typed-in"));
    // Only a code the server has just issued is mailed.
    director->sendInvite();
    QVERIFY(sent.isEmpty());
    QCOMPARE(errors->takeFirst().first().toString(),
             QStringLiteral("Приглашение не было отправленно"));

    director->createInvite();
    // The old code is cleared when the request is sent, not when the reply arrives, so it cannot
    // be mailed in between.
    QVERIFY(invite->code().isEmpty());
    QCOMPARE(sent.last().second.value("ou_id").toInt(), 3);
    answerOk(QJsonObject{{"id", 5}, {"code", "K-77"}, {"ttl", 1800000000}});
    QCOMPARE(invite->code(), QStringLiteral("K-77"));
    director->sendInvite();
    QCOMPARE(sent.last().second.value("code").toString(), QStringLiteral("K-77"));
    // The server's own text is not passed on; the user gets the same fixed message as for a
    // refused mail.
    answer({{"status", "error"}, {"error", "что-то"}});
    QCOMPARE(errors->takeFirst().first().toString(),
             QStringLiteral("Приглашение не было отправленно"));
    // A failed mail leaves the issued code valid, so it can be sent again without asking for a new
    // one.
    director->sendInvite();
    answerOk();
    // The address was entered with capitals and is reported in lower case.
    QCOMPARE(ok->takeFirst().first().toString(),
             QStringLiteral("Приглашение отправленно на new@example.org"));

    // A failed request leaves no old code behind.
    director->createInvite();
    answer({{"status", "failed"}});
    QCOMPARE(errors->takeFirst().first().toString(),
             QStringLiteral("Проблема при создании приглашения"));
    QVERIFY(invite->code().isEmpty());
    const int frames = sent.size();
    director->sendInvite();
    QCOMPARE(sent.size(), frames);
}

// Three requests are left open when the Director goes, and their replies must then reach nobody.
void TestOuDirector::replyAfterDirectorIsGone()
{
    director->getAllList();
    director->changeUnit(director->storage()->findUnit(3));
    // Made without a parent, so it survives the Director and stays the test's to delete while its
    // creation is unconfirmed.
    auto *unit = new OrganizationalUnit;
    unit->setName(NotEmptyString(QStringLiteral("Юг")));
    director->createUnit(unit);
    delete ok;
    delete errors;
    // Set to null at once, because cleanup() deletes the same members again.
    ok = errors = nullptr;
    delete director;
    director = nullptr;
    // The first request was for the whole organisation and gets a full one; the others get an id.
    // These are replies that would change a living Director.
    for (int i = 0; i < sent.size(); ++i)
        answerOk(i == 0 ? QJsonValue(QJsonDocument::fromJson(organisationJson()).object())
                        : QJsonValue(QJsonObject{{"id", 9}}),
                 i);
    // The replies reached no Director: nothing took the unit in.
    QVERIFY(!unit->ownerUnit());
    QVERIFY(!unit->parent());
    delete unit;
}

void TestOuDirector::firstUnit()
{
    Storage *s = director->storage();
    QCOMPARE(director->firstUnit(), s->findUnit(1));
    // With unit 1 no longer editable, the choice falls to unit 2 below it.
    s->findUnit(1)->setEditable(false);
    QCOMPARE(director->firstUnit(), s->findUnit(2));
    // A Director without a loaded organisation has only the root unit to offer.
    Director fresh;
    QCOMPARE(fresh.firstUnit(), fresh.rootUnit());
}

void TestOuDirector::passwordNeverLogged()
{
    // Turns on the application's logging categories down to debug level, so the check covers their
    // most detailed output.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=true"));
    User *smith = director->storage()->findUser(22);
    smith->setPassword(PasswordValue(QStringLiteral("Secret-pass1")));
    smith->setEditable(true);
    director->changeUser(smith);
    answerOk();
    // Once the change is confirmed the plain password is wiped from the user, so the next change
    // of the same user carries no password field.
    QVERIFY(smith->password().isEmpty());
    director->changeUser(smith);
    QVERIFY(!sent.last().second.contains("password"));
    // The command carries the derived credential and not the typed password. QVERIFY prints the
    // expression on failure, while QCOMPARE would print the values.
    QVERIFY(sent.first().second.value("password").toString() == QLatin1String(SecretCredential));
    // Without any captured line the loop below would pass without checking anything.
    QVERIFY(!logLines.isEmpty());
    for (const QString &line : qAsConst(logLines)) {
        // Neither the typed password nor the credential derived from it may appear in a line.
        QVERIFY2(!line.contains("Secret-pass1") && !line.contains(SecretCredential),
                 qPrintable(line));
    }
}

// Creates the application object and runs the private slots. The generated moc code is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOuDirector)
#include "tst_oudirector.moc"
