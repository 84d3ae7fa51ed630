/*
 * Checks the history commands and notifications by running them through a real NetworkGate whose
 * sender only records the request. The add, remove and update handlers share one behaviour, so
 * factories in the data rows build each of them for a common test. They carry a message pointer
 * through and hand the same pointer back on success. LoadHistory is different: it puts fields of
 * its own into the request and parses the reply, so it has tests for both directions. Replies to
 * commands are made by hand and must carry the action id that the gate gave out.
 */
#include "contacts/ZD_User.h"
#include "core/web/CommandBuilder.h"
#include "core/web/HistoryCommand.h"
#include "core/web/NetworkGate.h"

#include <QtTest>

#include <QJsonArray>

using MessageCommandFactory =
    std::function<std::unique_ptr<CommandHandler<BaseMessage *>>(BaseMessage *)>;
using MessageNotifyFactory =
    std::function<std::shared_ptr<NotificationHandler<BaseMessage *>>(BaseMessage *)>;
Q_DECLARE_METATYPE(MessageCommandFactory)
Q_DECLARE_METATYPE(MessageNotifyFactory)

class TestHistoryCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void messageCommand_data();
    void messageCommand();
    void messageNotification_data();
    void messageNotification();
    void loadHistoryRequest();
    void loadHistoryReply_data();
    void loadHistoryReply();

private:
    QList<QPair<QString, QJsonObject>> sent;
    std::unique_ptr<NetworkGate> gate;
    // Stands for a message: the commands only pass the pointer on, never look inside.
    int marker = 0;
    // Pointing it at a real int gives a valid, non-null address to compare, but reading through it
    // would be undefined behaviour, so a command that starts to look into its message needs a real
    // one here.
    BaseMessage *const message = reinterpret_cast<BaseMessage *>(&marker);
};

void TestHistoryCommands::init()
{
    sent.clear();
    gate = std::make_unique<NetworkGate>(
        [this](const QString &command, const QJsonObject &json) { sent.append({command, json}); });
}

void TestHistoryCommands::cleanup()
{
    gate.reset();
}

void TestHistoryCommands::messageCommand_data()
{
    QTest::addColumn<MessageCommandFactory>("make");
    QTest::addColumn<QString>("name");

    QTest::newRow("add") << MessageCommandFactory([](BaseMessage *m) {
        return std::make_unique<HistoryCommand::AddMessage>(m);
    }) << "history.AddMessage";
    QTest::newRow("remove") << MessageCommandFactory([](BaseMessage *m) {
        return std::make_unique<HistoryCommand::RemoveMessage>(m);
    }) << "history.RemoveMessage";
    QTest::newRow("update") << MessageCommandFactory([](BaseMessage *m) {
        return std::make_unique<HistoryCommand::UpdateMessage>(m);
    }) << "history.UpdateMessage";
}

// Sent with nothing but the action id; an "ok" reply delivers the message the command was made
// with, whatever the payload holds. Two equal commands both run.
void TestHistoryCommands::messageCommand()
{
    QFETCH(MessageCommandFactory, make);
    QFETCH(QString, name);

    QList<BaseMessage *> delivered;
    QList<bool> finished;
    int ids[2] = {};
    // The first command is still pending when the second is handed over under the same name, which
    // shows that the two do not count as repeats.
    for (int &id : ids) {
        std::unique_ptr<CommandHandler<BaseMessage *>> command = make(message);
        QCOMPARE(command->timeout(), -1);
        command->setOnDone([&](BaseMessage *m) { delivered << m; });
        command->setOnFinished([&](bool ok) { finished << ok; });
        CommandBuilder builder(command);
        builder.execute();
        QVERIFY(builder.executed());
        id = builder.actionId();
    }
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].first, name);
    // The message itself adds no field: the action id is the whole request.
    QCOMPARE(sent[0].second, (QJsonObject{{"actionId", ids[0]}}));

    // This payload describes some other message and the next reply has none at all; both must
    // still deliver the original pointer.
    gate->onResponse({{"command", name}, {"actionId", ids[0]}, {"status", "ok"},
                      {"payload", QJsonObject{{"msg_id", 5}, {"text", "other"}}}});
    gate->onResponse({{"command", name}, {"actionId", ids[1]}, {"status", "ok"}});
    QCOMPARE(delivered, (QList<BaseMessage *>{message, message}));
    QCOMPARE(finished, (QList<bool>{true, true}));
}

void TestHistoryCommands::messageNotification_data()
{
    QTest::addColumn<MessageNotifyFactory>("make");
    QTest::addColumn<QString>("name");

    QTest::newRow("add") << MessageNotifyFactory([](BaseMessage *m) {
        return std::make_shared<HistoryCommand::AddMessageNotify>(m);
    }) << "history.AddMessageNotify";
    QTest::newRow("remove") << MessageNotifyFactory([](BaseMessage *m) {
        return std::make_shared<HistoryCommand::RemoveMessageNotify>(m);
    }) << "history.RemoveMessageNotify";
    QTest::newRow("update") << MessageNotifyFactory([](BaseMessage *m) {
        return std::make_shared<HistoryCommand::UpdateMessageNotify>(m);
    }) << "history.UpdateMessageNotify";
}

void TestHistoryCommands::messageNotification()
{
    QFETCH(MessageNotifyFactory, make);
    QFETCH(QString, name);

    QList<BaseMessage *> delivered;
    // A subscription shares the handler with the gate, hence the shared_ptr, while a command is
    // given away as a unique_ptr.
    auto handler = make(message);
    handler->setOnDone([&](BaseMessage *m) { delivered << m; });
    QVERIFY(gate->subscribe(handler) > 0);

    // No action id is needed: a notification is found by its name. The two payloads differ in type
    // to show that neither affects the result.
    gate->onResponse({{"command", name}, {"status", "ok"}, {"payload", QJsonObject{{"x", 1}}}});
    gate->onResponse({{"command", name}, {"status", "ok"}, {"payload", "anything"}});
    QCOMPARE(delivered, (QList<BaseMessage *>{message, message}));
    QVERIFY(sent.isEmpty());
}

void TestHistoryCommands::loadHistoryRequest()
{
    const ZD_User user(QJsonObject{{"id", 42}, {"name", "Ann"}});
    const int id = gate->execute(std::make_unique<HistoryCommand::LoadHistory>(&user));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].first, QStringLiteral("history.LoadHistory"));
    // The id comes from the user and the count of 10 from the command; the gate adds the action
    // id.
    QCOMPARE(sent[0].second, (QJsonObject{{"id", 42}, {"count", 10}, {"actionId", id}}));
}

void TestHistoryCommands::loadHistoryReply_data()
{
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("failure"); // empty when accepted
    QTest::addColumn<QJsonArray>("history");

    const QJsonArray page{QJsonObject{{"msg_id", 3}}, QJsonObject{{"msg_id", 2}}};
    QTest::newRow("page") << QJsonValue(QJsonObject{{"user_id", 7}, {"history", page}}) << ""
                          << page;
    // A numeric text is accepted as a user id, so "7" gives the same result as 7.
    QTest::newRow("user id as text")
        << QJsonValue(QJsonObject{{"user_id", "7"}, {"history", page}}) << "" << page;
    // A missing or wrongly typed history is no failure; it gives an empty page.
    QTest::newRow("no history") << QJsonValue(QJsonObject{{"user_id", 7}}) << "" << QJsonArray();
    QTest::newRow("history not a list")
        << QJsonValue(QJsonObject{{"user_id", 7}, {"history", QJsonObject{{"msg_id", 1}}}}) << ""
        << QJsonArray();
    // A usable user id must be above 0, so 0, -7 and a missing one all end in the same failure
    // text.
    QTest::newRow("user id 0") << QJsonValue(QJsonObject{{"user_id", 0}, {"history", page}})
                               << "error index" << QJsonArray();
    QTest::newRow("negative user id") << QJsonValue(QJsonObject{{"user_id", -7}})
                                      << "error index" << QJsonArray();
    QTest::newRow("no user id") << QJsonValue(QJsonObject{{"history", page}}) << "error index"
                                << QJsonArray();
    QTest::newRow("not an object") << QJsonValue(page) << "error index" << QJsonArray();
}

// The reply is judged by its "user_id"; the page names the user the request was made for.
void TestHistoryCommands::loadHistoryReply()
{
    QFETCH(QJsonValue, payload);
    QFETCH(QString, failure);
    QFETCH(QJsonArray, history);

    // The id 42 differs from the 7 in the replies, so an accepted reply shows that the two need
    // not match.
    const ZD_User user(QJsonObject{{"id", 42}});
    auto command = std::make_unique<HistoryCommand::LoadHistory>(&user);
    QStringList log;
    // A failed QCOMPARE returns from the lambda before "done" is logged, so the last comparison
    // fails as well.
    command->setOnDone([&](HistoryCommand::HistoryPage page) {
        QCOMPARE(std::get<0>(page), &user);
        QVERIFY(!std::get<1>(page));
        QCOMPARE(std::get<2>(page), history);
        log << "done";
    });
    command->setOnFail([&](int kind, const QString &text) {
        log << QStringLiteral("fail %1 %2").arg(kind).arg(text);
    });
    const int id = gate->execute(std::move(command));
    gate->onResponse({{"command", "history.LoadHistory"}, {"actionId", id}, {"status", "ok"},
                      {"payload", payload}});
    // Parser refusals have kind 4; with "error index" the expected line is "fail 4 error index".
    QCOMPARE(log, QStringList{failure.isEmpty() ? QStringLiteral("done")
                                                : QStringLiteral("fail 4 ") + failure});
}

QTEST_GUILESS_MAIN(TestHistoryCommands)
#include "tst_historycommands.moc"
