// The incoming command table: each command reaches its own signal with the whole object and
// nothing else, whatever request id it carries; what the table does not know reaches `response`.
#include "DispatchTestMain.h"

#include <QJsonDocument>

// Data-driven Qt test that feeds raw JSON text into the shared WSClient and checks which
// object-carrying signal comes out. Each test slot is paired with a `_data` slot: Qt Test runs the
// `_data` slot first to fill a table, then calls the test once per row. Each row builds a fresh
// ObjectSignals recorder, injects one frame and compares the recorded signal list and the first
// recorded object. The client pointer is set once before the rows run and is shared by them all,
// and the client is stopped after each row.
class TestDispatchTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void commandReachesItsSignal_data();
    void commandReachesItsSignal();
    void unknownCommandsReachResponse_data();
    void unknownCommandsReachResponse();

private:
    // Borrowed from WSClient::instance(), so nothing here deletes it.
    WSClient *client = nullptr;
};

void TestDispatchTable::initTestCase()
{
    client = WSClient::instance();
}

// Qt Test calls this after every data row, not once per test function, so each row starts with a
// client that has been stopped.
void TestDispatchTable::cleanup()
{
    client->stop();
}

void TestDispatchTable::commandReachesItsSignal_data()
{
    // Column names and types must match the QFETCH calls in commandReachesItsSignal(), and values
    // must be streamed in the order the columns were added.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("signal");
    // The command doubles as the row name, so a failure report names the command that went astray.
    // The explicit QString and QByteArray conversions match the column types.
    auto row = [](const char *command, const char *signal) {
        QTest::newRow(command) << QString::fromLatin1(command) << QByteArray(signal);
    };
    // The second argument is a signature, not just a name: parameter type included, so a signal
    // changed from pointer to value fails its row.
    row("readed_msg", "readed_msg(QJsonObject*)");
    row("history_recv", "historyReceived(QJsonObject*)");
    row("history_deleted", "historyDeleted(QJsonObject*)");
    row("newmsg", "messageReceived(QJsonObject*)");
    row("newmsg_sd", "messageSDReceived(QJsonObject*)");
    row("newmsg_sd_text", "showSDtext(QJsonObject*)");
    row("msg_sd_started", "messageSDStarted(QJsonObject*)");
    row("remove_dialog_msg_by_id", "removeDialogMsgById(QJsonObject*)");
    row("chat.messages.wasRead", "messagesRead(QJsonObject*)");
    row("call_invite_id", "call_invite_id(QJsonObject*)");
    row("call_busy", "call_busy(QJsonObject*)");
    row("call_offline", "call_offline(QJsonObject*)");
    row("call_invite", "call_invite(QJsonObject*)");
    row("call_accept", "call_accept(QJsonObject*)");
    row("call_sdp", "call_sdp(QJsonObject*)");
    row("call_reject", "call_reject(QJsonObject*)");
    row("call_recall", "call_recall(QJsonObject*)");
    row("missing_call", "missing_call(QJsonObject*)");
    row("dialog_file_uploading", "dialog_file_upload_started(QJsonObject*)");
    row("dialog_file_sent", "dialog_file_sent(QJsonObject*)");
    row("representative_request", "representative_request(QJsonObject*)");
    row("representative_accept", "representative_accept(QJsonObject*)");
    // Two commands share one signal: a timeout is reported as a rejection, and only the "command"
    // value inside the object still tells them apart.
    row("representative_reject", "representative_reject(QJsonObject*)");
    row("representative_timeout", "representative_reject(QJsonObject*)");
    row("status", "status(QJsonObject*)");
    row("contact_sent", "contact_sent(QJsonObject*)");
    row("contact_delete", "contact_delete(QJsonObject*)");
    row("contact_update", "getContactResult(QJsonObject*)");
    row("call_mediastreamer_ok", "mediastreamer_ok(QJsonObject*)");
    row("call_connection_established", "connection_established(QJsonObject*)");
    row("create_group", "create_group(QJsonObject*)");
    row("update_group", "update_group(QJsonObject*)");
    row("delete_group", "delete_group(QJsonObject*)");
    row("move_user_to_group", "move_user_to_group(QJsonObject*)");
    row("move_company_to_group", "move_company_to_group(QJsonObject*)");
    row("subscribe_request", "subscribe_request(QJsonObject*)");
    row("subscribe_accepted", "subscribe_accepted(QJsonObject*)");
    row("subscribe_canceled", "subscribe_canceled(QJsonObject*)");
    row("group_key", "group_key(QJsonObject*)");
    row("group_key_absent", "group_key_absent(QJsonObject*)");
    row("server_groups_info", "server_groups_info(QJsonObject*)");
    row("server_group_names", "server_group_names(QJsonObject*)");
    row("dialog_gk_request", "dialog_gk_request(QJsonObject*)");
    // The singular and plural signals are easy to confuse: "public_key" goes to user_public_key,
    // "keys.public_key.fetch" to user_public_keys.
    row("public_key", "user_public_key(QJsonObject*)");
    row("keys.public_key.fetch", "user_public_keys(QJsonObject*)");
    row("gk_sent", "gk_sent(QJsonObject*)");
    row("invite_user_exists", "invite_user_exists(QJsonObject*)");
    row("invite_sended", "invite_sended(QJsonObject*)");
    row("chat_update", "chat_update(QJsonObject*)");
    row("chat_msg", "chat_message(QJsonObject*)");
    row("history_chat_recv", "history_chat_recv(QJsonObject*)");
    row("chat_removed", "chat_removed(QJsonObject*)");
    row("chat_history_cleared", "chat_history_cleared(QJsonObject*)");
    row("chat_file_uploading", "chat_file_upload_started(QJsonObject*)");
    row("chat_file_sent", "chat_file_sent(QJsonObject*)");
    row("remove_chat_msg_by_id", "remove_chat_msg_by_id(QJsonObject*)");
    row("chat_gk_request", "chat_gk_request(QJsonObject*)");
    row("chat_gk_sent", "chat_gk_sent(QJsonObject*)");
    row("chat_call_invite", "chat_call_invite(QJsonObject*)");
    row("listFiles", "init_files_list(QJsonObject*)");
    // Both spellings are table entries and must keep reaching deleteFileResult; correcting this
    // one would drop a command the table accepts.
    row("deteleFile", "deleteFileResult(QJsonObject*)");
    row("deleteFile", "deleteFileResult(QJsonObject*)");
    // From here to "create_admin_invite" the signals take the object by value instead of by
    // pointer.
    row("change_block_password", "change_block_password(QJsonObject)");
    row("changeBlockPassword", "change_block_password(QJsonObject)");
    row("get_session_list", "onSessionList(QJsonObject)");
    row("terminate_session", "onTerminateSession(QJsonObject)");
    row("getNewUserSearchCode", "onUserSearchCode(QJsonObject)");
    row("create_admin_invite", "onSendInvite(QJsonObject)");
    row("chatCall.Notification.Ringing", "chatCallRinging(QJsonObject*)");
    row("chatCall.Notification.UserAnswered", "chatCallUserAnswered(QJsonObject*)");
    row("chatCall.Notification.Payload", "chatCallPayload(QJsonObject*)");
    row("chatCall.GetState", "chatCallState(QJsonObject*)");
    row("chatCall.GetP2PStates", "chatCallP2pStates(QJsonObject*)");
    row("chatCall.Notification.Finished", "chat_call_finished(QJsonObject*)");
    row("chatCall.Notification.UserHangUp", "chatCallUserHangedUp(QJsonObject*)");
    row("file_storage.file.search", "chat_files_found(QJsonObject*)");
}

void TestDispatchTable::commandReachesItsSignal()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, signal);

    QJsonObject json;
    json.insert(QStringLiteral("command"), command);
    // A request id of the request layer does not divert a table command to `response`.
    json.insert(QStringLiteral("actionId"), 7);
    // Both spellings of the id are present with different values, so the final comparison would
    // notice either one being dropped or overwritten.
    json.insert(QStringLiteral("action_id"), 8);
    // Nested and non-ASCII on purpose: the comparison below also proves that inner objects and
    // Cyrillic text survive the trip through the client.
    json.insert(QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), "Привет"}});

    ObjectSignals seen(client);
    // toJson() yields UTF-8, so fromUtf8() is needed; a Latin-1 conversion would garble the
    // Cyrillic payload.
    client->injectFrame(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    // Comparing the whole list catches a missing signal, a wrong one and an extra one alike. The
    // check follows the injection with no event loop turn, so delivery has to be synchronous. On
    // failure QCOMPARE returns, which keeps first() below from running on an empty list.
    QCOMPARE(seen.names(), QByteArrayList{signal});
    QCOMPARE(seen.caught.first().json, json);
}

void TestDispatchTable::unknownCommandsReachResponse_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QJsonObject>("json");

    const QJsonObject reply{{QStringLiteral("command"), QStringLiteral("ou.getTree")},
                            {QStringLiteral("actionId"), 12},
                            {QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("payload"), QJsonObject{{"units", QJsonArray{1, 2}}}}};
    // Frame and expected object come from the same value, so they cannot drift apart. The
    // remaining rows spell the frame out by hand.
    QTest::newRow("request layer reply")
        << QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)) << reply;
    // Matching is exact: another spelling of a known command is unknown.
    QTest::newRow("case differs") << QStringLiteral(R"({"command":"NewMsg","x":1})")
                                  << QJsonObject{{"command", "NewMsg"}, {"x", 1}};
    // The table knows "invite_sended"; the grammatical form is a different command and falls
    // through to `response`.
    QTest::newRow("corrected spelling") << QStringLiteral(R"({"command":"invite_sent"})")
                                        << QJsonObject{{"command", "invite_sent"}};
    QTest::newRow("empty command")
        << QStringLiteral(R"({"command":""})") << QJsonObject{{"command", ""}};
    // Not a JSON string: taken as the empty command.
    QTest::newRow("number command") << QStringLiteral(R"({"command":5,"actionId":3})")
                                    << QJsonObject{{"command", 5}, {"actionId", 3}};
    // The expected object keeps the null: only the lookup treats it as empty, and the object
    // handed on is unchanged.
    QTest::newRow("null command") << QStringLiteral(R"({"command":null})")
                                  << QJsonObject{{"command", QJsonValue::Null}};
    // The inner "newmsg" is a known command, yet it must not be looked up: messageReceived here
    // would fail the row.
    QTest::newRow("object command") << QStringLiteral(R"({"command":{"name":"newmsg"}})")
                                    << QJsonObject{{"command", QJsonObject{{"name", "newmsg"}}}};
}

void TestDispatchTable::unknownCommandsReachResponse()
{
    QFETCH(QString, frame);
    QFETCH(QJsonObject, json);

    ObjectSignals seen(client);
    // Must exist before the frame is injected, since a spy records only what is emitted after its
    // construction.
    QSignalSpy critical(client, &WSClient::criticalError);
    client->injectFrame(frame);
    QCOMPARE(seen.names(), QByteArrayList{"response(QJsonObject)"});
    QCOMPARE(seen.caught.first().json, json);
    // An unknown or malformed command is ordinary input and must not be raised as a critical error
    // as well.
    QCOMPARE(critical.count(), 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDispatchTable)
#include "tst_dispatchtable.moc"
