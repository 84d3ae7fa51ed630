// What the sending slots put on the wire, what the log shows of it, and the state they keep.
// Frames are taken from the client's tap, which sees each frame also when there is no socket.
#include "SandboxTestMain.h"

#include "LogCapture.h"
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZDModelAbstract.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/PacedRequests.h"
#include "core/web/WSClient.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTranslator>

using Send = std::function<void(WSClient *)>;
Q_DECLARE_METATYPE(Send)

namespace {

// Credentials computed independently with Python:
// hashlib.sha512(pw + hashlib.sha256(pw + b"tnb62ue9rhzxwv5yjg").digest()).hexdigest()
const QString Secret1 = QStringLiteral(
    "add6eab39211cf2261ead2e97509c17f95c62b7c9974eec2c98fa9d87e9148a48d35562cda7b75415161acdf4f7f"
    "b946029bf4e659ed99daa9bf7cceb734c5bd");
const QString CorrectHorse = QStringLiteral(
    "761428a98279547f46db90b3b13c6ee3baabc2c7f1b98a9c0ab257b2adf9740d6aa386e192638030a771fe62e0aa"
    "de8bf64dbf340a54530412f0f0c9bda31366");
const QString OldPass = QStringLiteral(
    "eeaeb33264b878d8a09204274365df306b02486835514d30c28df288efd77b328df279631e860d6d9c36b66f31ec"
    "1ed1e2daade53c39e6004a5fcf8b356dc31a");
const QString NewPass = QStringLiteral(
    "3740ed8498688fc2b23c8297e0d4b36c0de779b1471e313267179f87837569fadaad97b68539536b20e60a28fbdb"
    "d8b722d23393878a7da47e776feefafec594");
const QString DuressPw = QStringLiteral(
    "a1d786adace9f2cdf842173084b998087e600b36f5737627affaaf7b893ff8b67519102f2c573950ff19ae9fd8ff"
    "6fdc03c3e64ac200befdbe4193944d056072");
const QString Russian = QStringLiteral(
    "315b4b5410a5349f0ed82d81565b485636393934103b01fb724fc697891ec1feaa7f72896b260e1e2c01bf09bae4"
    "86ccbe21192a69f333823e82018f00b9da88");

const QByteArray PrivateKeyPem = "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcN\n"
                                 "-----END RSA PRIVATE KEY-----\n";

const char SendSignature[] = "void WSClient::sendServerMessage(const QString&, const QJsonObject&)";

QByteArray keyOfPrivateKey(const QByteArray &password)
{
    return QCryptographicHash::hash(password + "tnb62ue9rhzxwv5yjg", QCryptographicHash::Sha256);
}

CLDeclarations::GKData keyEntry(const QDateTime &date, const QByteArray &key)
{
    CLDeclarations::GKData data;
    data.date = date;
    data.valid = true;
    data.key = key;
    return data;
}

const QDateTime LeapDay(QDate(2024, 2, 29), QTime(13, 5, 9), Qt::UTC);

// A port that refuses connections: bound once, then released.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestWSClientFrames : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frames_data();
    void frames();
    void credentialsFollowThePassword_data();
    void credentialsFollowThePassword();
    void logLines_data();
    void logLines();
    void sendReadedLogsItsArguments();
    void logInKeepsTheKeyOfThePrivateKey_data();
    void logInKeepsTheKeyOfThePrivateKey();
    void passwordChangeReencryptsThePrivateKey();
    void passwordChangeWithoutPrivateKeyIsRefused();
    void contactListWaitNeedsASocket();
    void contactsAskedWhileARefreshComesGoOutWithIt();
    void logoutWrittenNowhereAwaitsNothing_data();
    void logoutWrittenNowhereAwaitsNothing();
    void cryptoRequestsAreWired_data();
    void cryptoRequestsAreWired();
    void keyRepliesReachCrypto_data();
    void keyRepliesReachCrypto();
    void stopDropsPendingKeyRequests();
    void injectorRunsTheDispatcher();
    void socketErrorTexts_data();
    void socketErrorTexts();

private:
    QStringList capture(const Send &send);

    WSClient *client = nullptr;
};

void TestWSClientFrames::init()
{
    client = WSClient::instance();
    ServerParameters::instance()->setMyUserId(42);
    ServerParameters::instance()->setPrivateKey(QByteArray());
    ServerParameters::instance()->clearPrivateKeyKey();
}

void TestWSClientFrames::cleanup()
{
    client->setFrameTap(nullptr);
    client->stop();
}

QStringList TestWSClientFrames::capture(const Send &send)
{
    QStringList sent;
    client->setFrameTap([&sent](const QString &frame) { sent << frame; });
    send(client);
    client->setFrameTap(nullptr);
    return sent;
}

void TestWSClientFrames::frames_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("frame");

    auto row = [](const char *name, Send send, const QString &frame) {
        QTest::newRow(name) << send << frame;
    };
    ZD_Crypt *crypt = ZD_Crypt::instance();

    // Envelope
    row(
        "send without object", [](WSClient *c) { c->send("chatCall.GetState"); },
        "chatCall.GetState={}");
    row(
        "send with object",
        [](WSClient *c) {
            c->send("x.y", {{"b", 2}, {"a", "1"}});
        },
        R"(x.y={"a":"1","b":2})");
    row(
        "non-ASCII stays UTF-8", [](WSClient *c) { c->search("Ан"); }, R"(search={"text":"Ан"})");

    // Account
    row(
        "login", [](WSClient *c) { c->sendLogin("alice", "secret-1"); },
        R"(login={"login":"alice","pass":")" + Secret1 + R"("})");
    row(
        "relogin", [](WSClient *c) { c->sendRelogin("secret-1"); },
        R"(login={"pass":")" + Secret1 + R"("})");
    row(
        "fake relogin", [](WSClient *c) { c->sendFakeRelogin(); }, "login={}");
    row(
        "logout: id as decimal string", [](WSClient *c) { c->proceedLogout(); },
        R"(logout={"id":"42"})");
    row(
        "password reset request", [](WSClient *c) { c->passwordResetRequest("a@b.example"); },
        R"(passwordResetRequest={"email":"a@b.example"})");
    row(
        "password reset", [](WSClient *c) { c->passwordReset("12345", "new-pass"); },
        R"(passwordReset={"code":"12345","password":")" + NewPass + R"("})");
    row(
        "registration code", [](WSClient *c) { c->checkRegistrationCode("R-77"); },
        R"(checkRegistrationCode={"code":"R-77"})");
    row(
        "registration",
        [](WSClient *c) { c->doRegistration("Alice A", "alice", "correct horse", "INV-1"); },
        R"(registerUser={"code":"INV-1","login":"alice","name":"Alice A","pass":")" + CorrectHorse +
            R"("})");
    row(
        "account: name only when the old password is missing",
        [](WSClient *c) { c->saveAccountSettings("Alice", "", "new-pass"); },
        R"(saveAccountProps={"name":"Alice"})");
    row(
        "account: name only when the new password is missing",
        [](WSClient *c) { c->saveAccountSettings("Alice", "old-pass", ""); },
        R"(saveAccountProps={"name":"Alice"})");
    row(
        "block password", [](WSClient *c) { c->changeBlockPassword("secret-1", "duress-pw"); },
        R"(changeBlockPassword={"blockPass":")" + DuressPw + R"(","hash2":")" + Secret1 + R"("})");
    row(
        "public info",
        [](WSClient *c) {
            c->savePublicInfo({{"dataUrl", "data:x"}});
        },
        R"(savePublicInfo={"info":{"dataUrl":"data:x"}})");
    row(
        "private info",
        [](WSClient *c) {
            ZD_User user(QJsonObject{{"id", 7}});
            c->savePrivateInfo(&user, {{"note", "n"}});
        },
        R"(savePrivateInfo={"info":{"note":"n"},"user_id":7})");
    row(
        "session list", [](WSClient *c) { c->getSessionList(); }, "get_session_list={}");
    row(
        "terminate no sessions", [](WSClient *c) { c->terminateSession(QJsonArray()); },
        R"(terminate_session={"session_list":[]})");
    row(
        "terminate sessions",
        [](WSClient *c) {
            c->terminateSession({"s1", "s2"});
        },
        R"(terminate_session={"session_list":["s1","s2"]})");
    row(
        "search code", [](WSClient *c) { c->requestUserSearchCode(); }, "getNewUserSearchCode={}");
    row(
        "invite in Russian", [](WSClient *c) { c->trySendInvite("t@x.example", 1); },
        R"(create_admin_invite={"email":"t@x.example","language":"RU"})");
    row(
        "invite in English", [](WSClient *c) { c->trySendInvite("t@x.example", 0); },
        R"(create_admin_invite={"email":"t@x.example","language":"EN"})");
    row(
        "invite in German goes in English", [](WSClient *c) { c->trySendInvite("t@x.example", 2); },
        R"(create_admin_invite={"email":"t@x.example","language":"EN"})");
    row(
        "request invite", [](WSClient *c) { c->requestInvite("t@x.example"); },
        R"(requestInvite={"email":"t@x.example"})");
    row(
        "status", [](WSClient *c) { c->changeStatus("away"); },
        R"(changeStatus={"status":"away"})");

    // Keys; the requests of the crypto service arrive through its signals.
    row(
        "public key", [crypt](WSClient *) { emit crypt->sgGetPublicKey(7, 3); },
        R"(getPublicKey={"action_id":3,"user_id":7})");
    row(
        "public keys",
        [crypt](WSClient *) {
            emit crypt->sgGetPublicKeys({5, 3, 9}, 4);
        },
        R"(keys.public_key.fetch={"action_id":4,"user_ids":[5,3,9]})");
    row(
        "no public keys", [crypt](WSClient *) { emit crypt->sgGetPublicKeys({}, 1); },
        R"(keys.public_key.fetch={"action_id":1,"user_ids":[]})");
    row(
        "dialog key", [crypt](WSClient *) { emit crypt->sgGetGroupKey(7, 5); },
        R"(getGroupKey={"action_id":5,"user_id":7})");
    row(
        "chat key", [crypt](WSClient *) { emit crypt->sgGetChatKey(12, 6); },
        R"(getChatKey={"action_id":6,"chat_id":12})");
    row(
        "user keys: Base64 of the raw encrypted private key",
        [crypt](WSClient *) {
            emit crypt->sgSaveUserKeys("-----BEGIN RSA PUBLIC KEY-----\nAB\n-----END RSA PUBLIC "
                                       "KEY-----\n",
                                       QByteArray("\x00\x01\xfe\xff", 4));
        },
        R"(saveUserKeys={"private_key_aes_hash1":"AAH+/w==","public_key":"-----BEGIN RSA PUBLIC )"
        R"(KEY-----\nAB\n-----END RSA PUBLIC KEY-----\n"})");
    row(
        "new dialog key",
        [crypt](WSClient *) { emit crypt->sgSaveNewGroupKey(7, "bWluZQ==", "dGhlaXJz"); },
        R"(saveGroupKey={"my_group_key":"bWluZQ==","user_group_key":"dGhlaXJz","user_id":7})");
    row(
        "byte text ends at a zero byte",
        [](WSClient *c) { c->newGroupKey(7, QByteArray("abc\0def", 7), "x"); },
        R"(saveGroupKey={"my_group_key":"abc","user_group_key":"x","user_id":7})");
    row(
        "request dialog keys", [](WSClient *c) { c->requestDialogGK(7); },
        R"(requestDialogGKs={"user_id":7})");
    row(
        "dialog keys: dates as text, versions as text keys",
        [](WSClient *c) {
            c->sendDialogGKToUser(7, {{3, keyEntry(LeapDay, "a2V5Mw==")},
                                      {10, keyEntry(LeapDay.addSecs(39291), "a2V5MTA=")}});
        },
        R"(sendGKtoUser={"to":7,"u_keys":{"10":{"date":"2024-03-01 00:00:00","key":"a2V5MTA="},)"
        R"("3":{"date":"2024-02-29 13:05:09","key":"a2V5Mw=="}}})");
    row(
        "no dialog keys", [](WSClient *c) { c->sendDialogGKToUser(7, {}); },
        R"(sendGKtoUser={"to":7,"u_keys":{}})");
    row(
        "request chat keys", [](WSClient *c) { c->requestChatGK(12); },
        R"(requestChatGKs={"chat_id":12})");
    // 1709211909: int(datetime(2024, 2, 29, 13, 5, 9, tzinfo=timezone.utc).timestamp())
    row(
        "chat keys: dates as decimal seconds",
        [](WSClient *c) {
            c->sendChatGKToUser(12, 7, {{2, keyEntry(LeapDay, "a2V5Mg==")}});
        },
        R"(chatSendGK={"chat_id":12,"to":7,"u_keys":{"2":{"date":"1709211909","key":"a2V5Mg=="}}})");

    // Contact list, groups, search and subscriptions
    row(
        "contact list: own id as number", [](WSClient *c) { c->getContactList(); },
        R"(getContactList={"id":42})");
    row(
        "unread", [](WSClient *c) { c->getUnreaded(); }, "getUnread={}");
    row(
        "contact", [](WSClient *c) { c->getContactFromServer(5); },
        R"(getContact={"contact_id":5})");
    row(
        "largest id", [](WSClient *c) { c->getContactFromServer(2147483647); },
        R"(getContact={"contact_id":2147483647})");
    row(
        "add contact and open", [](WSClient *c) { c->addContact(5, true); },
        R"(contactAdd={"contact_id":5,"open_after":true,"type":"user"})");
    row(
        "add contact", [](WSClient *c) { c->addContact(5, false); },
        R"(contactAdd={"contact_id":5,"open_after":false,"type":"user"})");
    row(
        "delete contact: negative ids pass unchecked", [](WSClient *c) { c->contactDelete(-1); },
        R"(contactDelete={"contact_id":-1})");
    row(
        "create group", [](WSClient *c) { c->createGroup("Work"); },
        R"(createGroup={"name":"Work"})");
    row(
        "update group", [](WSClient *c) { c->updateGroup(3, "Home"); },
        R"(updateGroup={"groupId":3,"name":"Home"})");
    row(
        "delete group", [](WSClient *c) { c->deleteGroup(3); }, R"(deleteGroup={"groupId":3})");
    row(
        "move to group", [](WSClient *c) { c->moveUserToGroup(5, 3); },
        R"(moveUserToGroup={"groupId":3,"userId":5})");
    row(
        "empty search", [](WSClient *c) { c->search(""); }, R"(search={"text":""})");
    row(
        "subscribe request", [](WSClient *c) { c->userSubscribeRequest(5); },
        R"(subscribeRequest={"to":5})");
    row(
        "subscribe accept", [](WSClient *c) { c->userSubscribeAccept(5); },
        R"(subscribeAccept={"to":5})");
    row(
        "subscribe cancel", [](WSClient *c) { c->userSubscribeCancel(5); },
        R"(subscribeCancel={"to":5})");
    row(
        "group info",
        [](WSClient *c) {
            ZD_User user(QJsonObject{{"id", 7}});
            c->getGroupInfo(&user, 9);
        },
        R"(getServerGroupInfo={"task_id":9,"user_id":7})");
    row(
        "save group info",
        [](WSClient *c) {
            ZD_User user(QJsonObject{{"id", 7}});
            c->saveGroupInfo(2, &user, {{"a", 1}});
        },
        R"(saveServerGroupInfo={"group_id":2,"info":{"a":1},"user_id":7})");
    row(
        "group names", [](WSClient *c) { c->getServerGroupNames(); }, "getServerGroupNames={}");

    // One-to-one messages, history and files
    row(
        "first history page", [](WSClient *c) { c->loadHistory(5, ""); },
        R"(historyLoad={"count":10,"user_id":5})");
    row(
        "next history page: id as string", [](WSClient *c) { c->loadHistory(5, "120"); },
        R"(historyLoad={"count":10,"msg_id":"120","user_id":5})");
    row(
        "message", [](WSClient *c) { c->sendMessage(5, "QUJD", 3); },
        R"(sendMsg={"crypted":1,"key_version":3,"msg":"QUJD","test":"test","to":5,"type":"test"})");
    row(
        "self-destructing message", [](WSClient *c) { c->sendSDMessage(5, "QUJD", 30, 3); },
        R"(sendSDMsg={"crypted":1,"key_version":3,"msg":"QUJD","sdt":30,"to":5})");
    row(
        "show self-destructing message", [](WSClient *c) { c->showSDMessage(5, 77); },
        R"(showSDMsg={"msg_id":77,"to":5})");
    row(
        "remove dialog message", [](WSClient *c) { c->removeDialogMessageById(5, 77); },
        R"(removeDialogMsgById={"msg_id":77,"to":5})");
    row(
        "read receipts in list order",
        [](WSClient *c) {
            c->sendReaded(5, {3, 1, 2});
        },
        R"(sendReaded={"msg_ids":[3,1,2],"user_id":5})");
    row(
        "no read receipts", [](WSClient *c) { c->sendReaded(5, {}); },
        R"(sendReaded={"msg_ids":[],"user_id":5})");
    row(
        "delete history", [](WSClient *c) { c->deleteHistory(5); },
        R"(deleteHistory={"user_id":5})");
    row(
        "dialog file",
        [](WSClient *c) {
            c->sendDialogFile(5, {{"name", "ZmlsZQ=="}}, 2);
        },
        R"(dialogFileSend={"crypted":1,"info":{"name":"ZmlsZQ=="},"key_version":2,"to":5})");
    row(
        "dialog upload start: fn",
        [](WSClient *c) { c->dialogFileUploadStart(5, "report.pdf", "fs-1"); },
        R"(dialogFileUploadStart={"filesend_id":"fs-1","fn":"report.pdf","to":5})");
    row(
        "dialog files", [](WSClient *c) { c->getFilesFromDialog(5); },
        R"(file_storage.file.search={"contact_id":5})");
    row(
        "dialog files, empty filter", [](WSClient *c) { c->getFilesFromDialog(5, {}); },
        R"(file_storage.file.search={"contact_id":5})");
    row(
        "dialog files, filter",
        [](WSClient *c) {
            c->getFilesFromDialog(5, {{"type", "image"}});
        },
        R"(file_storage.file.search={"contact_id":5,"filter":{"type":"image"}})");
    row(
        "chat files", [](WSClient *c) { c->getFilesFromChat(12); },
        R"(file_storage.file.search={"chat_id":12})");
    row(
        "chat files, filter",
        [](WSClient *c) {
            c->getFilesFromChat(12, {{"q", "a"}});
        },
        R"(file_storage.file.search={"chat_id":12,"filter":{"q":"a"}})");
    row(
        "file list", [](WSClient *c) { c->getFilesList(); }, "listFiles={}");
    row(
        "delete file", [](WSClient *c) { c->deleteFileFromServer(9); },
        R"(deleteFile={"file_id":9})");

    // Group chats
    row(
        "chat without icon or members", [](WSClient *c) { c->saveChat(12, "Team", "", {}); },
        R"(chatSave={"chat_id":12,"chat_name":"Team","users":{}})");
    row(
        "chat with icon and members",
        [](WSClient *c) {
            ZDModelAbstract seven(7, "Seven");
            ZDModelAbstract ten(10, "Ten");
            c->saveChat(12, "Team",
                        "data:image/png;base64,AA==", {{&seven, "a2V5"}, {&ten, "b2V5"}});
        },
        R"(chatSave={"chat_id":12,"chat_name":"Team","info":{"chat_icon":"data:image/png;base64,)"
        R"(AA=="},"users":{"10":{"key":"b2V5"},"7":{"key":"a2V5"}}})");
    row(
        "chat message", [](WSClient *c) { c->sendChatMessage(12, "QUJD", 2); },
        R"(chatSendMsg={"chat_id":12,"crypted":1,"key_version":2,"msg":"QUJD"})");
    row(
        "first chat history page", [](WSClient *c) { c->loadChatHistory(12, ""); },
        R"(historyChatLoad={"chat_id":12,"count":10})");
    row(
        "next chat history page", [](WSClient *c) { c->loadChatHistory(12, "55"); },
        R"(historyChatLoad={"chat_id":12,"count":10,"msg_id":"55"})");
    row(
        "remove chat message", [](WSClient *c) { c->removeChatMsgById(12, 77); },
        R"(removeChatMsgById={"chat_id":12,"msg_id":77})");
    row(
        "remove chat", [](WSClient *c) { c->removeChat(12); }, R"(removeChatById={"chat_id":12})");
    row(
        "clear chat", [](WSClient *c) { c->clearChat(12); }, R"(clearChatHistory={"chat_id":12})");
    row(
        "chat read receipts",
        [](WSClient *c) {
            c->sendReadedChat(12, {4, 5});
        },
        R"(sendReadedChat={"chat_id":12,"msg_ids":[4,5]})");
    row(
        "chat upload start: file_name",
        [](WSClient *c) { c->chatFileUploadStart(12, "a.txt", "fs-2"); },
        R"(chatFileUploadStart={"chat_id":12,"file_name":"a.txt","filesend_id":"fs-2"})");
    row(
        "chat file",
        [](WSClient *c) {
            c->sendChatFile(12, {{"n", "x"}}, 2);
        },
        R"(chatFileSend={"chat_id":12,"crypted":1,"info":{"n":"x"},"key_version":2})");

    // Calls
    row(
        "call", [](WSClient *c) { c->requestCall(5, ""); }, R"(callInvite={"to":5})");
    row(
        "call with streamer", [](WSClient *c) { c->requestCall(5, "ms-1"); },
        R"(callInvite={"stream_session":"ms-1","to":5})");
    row(
        "accept", [](WSClient *c) { c->callAccept("inv-1", ""); },
        R"(callAccept={"request":"inv-1"})");
    row(
        "accept with streamer", [](WSClient *c) { c->callAccept("inv-1", "ms-1"); },
        R"(callAccept={"request":"inv-1","stream_session":"ms-1"})");
    row(
        "reject", [](WSClient *c) { c->callReject("inv-1"); }, R"(callReject={"request":"inv-1"})");
    row(
        "sdp with public key",
        [](WSClient *c) { c->callSdpV2("inv-1", "ZGF0YQ==", "pub_key", "UEVN"); },
        R"(callSdp={"data":"ZGF0YQ==","invite_id":"inv-1","pub_key":"UEVN","type":"pub_key"})");
    row(
        "sdp with call key",
        [](WSClient *c) { c->callSdpV2("inv-1", "ZGF0YQ==", "call_key", "S0VZ"); },
        R"(callSdp={"call_key":"S0VZ","data":"ZGF0YQ==","invite_id":"inv-1","type":"call_key"})");
    row(
        "sdp offer carries no key",
        [](WSClient *c) { c->callSdpV2("inv-1", "ZGF0YQ==", "offer", "S0VZ"); },
        R"(callSdp={"data":"ZGF0YQ==","invite_id":"inv-1","type":"offer"})");
    row(
        "sdp type compared case-sensitively",
        [](WSClient *c) { c->callSdpV2("inv-1", "ZGF0YQ==", "Pub_Key", "S0VZ"); },
        R"(callSdp={"data":"ZGF0YQ==","invite_id":"inv-1","type":"Pub_Key"})");
    row(
        "sdp", [](WSClient *c) { c->callSdp("inv-1", "ZGF0YQ=="); },
        R"(callSdp={"data":"ZGF0YQ==","invite_id":"inv-1"})");
    row(
        "recall", [](WSClient *c) { c->callRecall("inv-1"); }, R"(callRecall={"request":"inv-1"})");
    row(
        "media streamer", [](WSClient *c) { c->callInitMediaStreamer("inv-1"); },
        R"(callInitMediaStreamer={"request":"inv-1"})");
    row(
        "invites", [](WSClient *c) { c->callGetInvites(); }, "callGetInvites={}");
    row(
        "group call ring: empty streamer id, not null",
        [](WSClient *c) { c->initChatCallInvite(12); },
        R"(chatCall.Ring={"chat_id":12,"media_streamer_id":""})");
}

void TestWSClientFrames::frames()
{
    QFETCH(Send, send);
    QFETCH(QString, frame);
    QCOMPARE(capture(send), QStringList{frame});
}

void TestWSClientFrames::credentialsFollowThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("credential");
    QTest::newRow("ASCII") << "secret-1" << Secret1;
    QTest::newRow("Cyrillic, UTF-8 on Linux") << "пароль" << Russian;
}

void TestWSClientFrames::credentialsFollowThePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, credential);
    const QStringList sent = capture([&](WSClient *c) { c->sendRelogin(password); });
    QCOMPARE(sent.size(), 1);
    const QJsonObject json =
        QJsonDocument::fromJson(sent.first().mid(sent.first().indexOf('=') + 1).toUtf8()).object();
    QCOMPARE(json.value("pass").toString(), credential);
    QCOMPARE(credential.size(), 128);
}

void TestWSClientFrames::logLines_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withJson");
    QTest::addColumn<QStringList>("secrets");

    const QString privateKeyText = QString::fromLatin1(QByteArray("\x01\x02secret").toBase64());
    QTest::newRow("login") << Send([](WSClient *c) { c->sendLogin("alice", "secret-1"); })
                           << "login" << false << QStringList{"secret-1", Secret1};
    QTest::newRow("relogin") << Send([](WSClient *c) { c->sendRelogin("secret-1"); }) << "login"
                             << false << QStringList{Secret1};
    QTest::newRow("registration") << Send([](WSClient *c) {
        c->doRegistration("A", "alice", "correct horse", "INV-1");
    }) << "registerUser" << false << QStringList{CorrectHorse, "INV-1"};
    QTest::newRow("password reset")
        << Send([](WSClient *c) { c->passwordReset("12345", "new-pass"); }) << "passwordReset"
        << false << QStringList{NewPass, "12345"};
    QTest::newRow("registration code")
        << Send([](WSClient *c) { c->checkRegistrationCode("R-77"); }) << "checkRegistrationCode"
        << false << QStringList{"R-77"};
    QTest::newRow("block password")
        << Send([](WSClient *c) { c->changeBlockPassword("secret-1", "duress-pw"); })
        << "changeBlockPassword" << false << QStringList{Secret1, DuressPw};
    QTest::newRow("password change")
        << Send([](WSClient *c) {
               ServerParameters::instance()->setPrivateKey(PrivateKeyPem);
               c->saveAccountSettings("Alice", "old-pass", "new-pass");
           })
        << "saveAccountProps" << false
        << QStringList{OldPass, NewPass, "MIIBOgIBAAJBAKj34GkxFhD90vcN"};
    QTest::newRow("account keys") << Send([](WSClient *c) {
        c->saveUserKeys("PUBLIC", QByteArray("\x01\x02secret"));
    }) << "saveUserKeys" << false << QStringList{privateKeyText};
    QTest::newRow("stored private key in any command") << Send([](WSClient *c) {
        c->send("x", {{"priv_enc", "c2VjcmV0"}});
    }) << "x" << false << QStringList{"c2VjcmV0"};
    // Texts, keys and session ids are hidden, the rest of the frame shown.
    QTest::newRow("message") << Send([](WSClient *c) { c->sendMessage(5, "QUJD", 3); }) << "sendMsg"
                             << true << QStringList{"QUJD"};
    QTest::newRow("wrapped keys, nested") << Send([](WSClient *c) {
        c->send("sendGKtoUser", {{"to", 5}, {"u_keys", QJsonObject{{"3", QJsonObject{{"key", "V1JBUA"}}}}}});
    }) << "sendGKtoUser" << true << QStringList{"V1JBUA"};
    QTest::newRow("session id in a list") << Send([](WSClient *c) {
        c->send("x", {{"items", QJsonArray{QJsonObject{{"session", "sid-42"}, {"id", 1}}}}});
    }) << "x" << true << QStringList{"sid-42"};
    QTest::newRow("group call payload") << Send([](WSClient *c) {
        c->send("chatCall.SendPayloadToUser", {{"to", 5}, {"type", "offer"}, {"payload", "T0ZGRVI="}});
    }) << "chatCall.SendPayloadToUser" << true << QStringList{"T0ZGRVI="};
    QTest::newRow("account name only")
        << Send([](WSClient *c) { c->saveAccountSettings("Alice", "", ""); }) << "saveAccountProps"
        << true << QStringList();
}

void TestWSClientFrames::logLines()
{
    QFETCH(Send, send);
    QFETCH(QString, command);
    QFETCH(bool, withJson);
    QFETCH(QStringList, secrets);

    LogCapture log;
    const QStringList sent = capture(send);
    QCOMPARE(sent.size(), 1);
    const QString json = sent.first().mid(command.size() + 1);

    QStringList lines;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QLatin1String(SendSignature)))
            lines << line;
    }
    QCOMPARE(lines.size(), 1);
    const QString bare = QStringLiteral("%1 \"%2\"").arg(QLatin1String(SendSignature), command);
    if (withJson && secrets.isEmpty()) {
        QVERIFY2(lines.first().startsWith(bare + ' '), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QString(json).replace('"', "\\\"")),
                 qPrintable(lines.first()));
    } else if (withJson) {
        // Every key is still named; the secret values are replaced.
        QVERIFY2(lines.first().startsWith(bare + ' '), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QLatin1String("<hidden>")), qPrintable(lines.first()));
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        for (const QString &key : object.keys())
            QVERIFY2(lines.first().contains(QStringLiteral("\\\"%1\\\":").arg(key)),
                     qPrintable(lines.first()));
    } else {
        QCOMPARE(lines.first(), bare);
    }
    for (const QString &line : log.lines()) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestWSClientFrames::sendReadedLogsItsArguments()
{
    LogCapture log;
    client->sendReaded(5, {3, 1});
    QVERIFY(log.lines().contains("void WSClient::sendReaded(int, const QList<int>&) 5 (3, 1)"));
}

void TestWSClientFrames::logInKeepsTheKeyOfThePrivateKey_data()
{
    QTest::addColumn<Send>("send");
    QTest::newRow("login") << Send([](WSClient *c) { c->sendLogin("alice", "secret-1"); });
    QTest::newRow("relogin") << Send([](WSClient *c) { c->sendRelogin("secret-1"); });
}

// Also without a connection: the key is kept before the frame is dropped.
void TestWSClientFrames::logInKeepsTheKeyOfThePrivateKey()
{
    QFETCH(Send, send);
    send(client);
    QCOMPARE(ServerParameters::instance()->privateKeyKey(), keyOfPrivateKey("secret-1"));
}

void TestWSClientFrames::passwordChangeReencryptsThePrivateKey()
{
    ServerParameters::instance()->setPrivateKey(PrivateKeyPem);
    ServerParameters::instance()->setPrivateKeyKey(keyOfPrivateKey("old-pass"));
    const QStringList sent =
        capture([](WSClient *c) { c->saveAccountSettings("Alice", "old-pass", "new-pass"); });
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().startsWith("saveAccountProps="));
    const QJsonObject json =
        QJsonDocument::fromJson(sent.first().mid(sent.first().indexOf('=') + 1).toUtf8()).object();
    QCOMPARE(json.keys(), (QStringList{"hash2", "name", "oldpass", "priv_enc"}));
    QCOMPARE(json.value("name").toString(), QStringLiteral("Alice"));
    QCOMPARE(json.value("oldpass").toString(), OldPass);
    QCOMPARE(json.value("hash2").toString(), NewPass);
    const QByteArray stored = QByteArray::fromBase64(json.value("priv_enc").toString().toLatin1());
    QCOMPARE(ZD_Crypt::decrypt(stored, keyOfPrivateKey("new-pass")), PrivateKeyPem);
    // The key in use changes only when the server confirms.
    QCOMPARE(ServerParameters::instance()->privateKeyKey(), keyOfPrivateKey("old-pass"));
}

// Sending it would store an empty private key under the new password on the server.
void TestWSClientFrames::passwordChangeWithoutPrivateKeyIsRefused()
{
    ServerParameters::instance()->setPrivateKeyKey(keyOfPrivateKey("old-pass"));
    LogCapture log;
    QCOMPARE(capture([](WSClient *c) { c->saveAccountSettings("Alice", "old-pass", "new-pass"); }),
             QStringList());
    QCOMPARE(ServerParameters::instance()->privateKeyKey(), keyOfPrivateKey("old-pass"));
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(NewPass) && !line.contains(OldPass), qPrintable(line));
}

void TestWSClientFrames::contactListWaitNeedsASocket()
{
    client->getContactList();
    QVERIFY(!client->isWaitingForContactList());

    // A socket that is still connecting drops the frame, but the wait has begun.
    client->start(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    client->getContactList();
    QVERIFY(client->isWaitingForContactList());
    client->stop();
    QVERIFY(!client->isWaitingForContactList());
}

// A connection ends while its log-in's list is awaited, which holds the contact requests back;
// on the next one a refresh is asked for before any log-in, and contacts meanwhile. The
// refreshed list is the only list that comes: the contacts go out with it, a few at a time.
void TestWSClientFrames::contactsAskedWhileARefreshComesGoOutWithIt()
{
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    client->start(address);
    client->getContactList();
    client->stop();
    client->start(address);
    const QStringList sent = capture([](WSClient *c) {
        c->refreshContactList();
        for (int id = 1; id <= 20; ++id)
            c->getContactFromServer(id);
        c->injectFrame(R"({"command":"contact_list","users":[],"groups":[],"chats":[]})");
    });
    QCOMPARE(sent.value(0), QStringLiteral(R"(getContactList={"id":42})"));
    QVERIFY(!client->isWaitingForContactList());
    const QStringList asked = sent.mid(1);
    QVERIFY2(!asked.isEmpty(), "no contact was asked for");
    QVERIFY2(asked.size() < 20, qPrintable(asked.join(' ')));
    for (int i = 0; i < asked.size(); ++i)
        QCOMPARE(asked.at(i), QStringLiteral(R"(getContact={"contact_id":%1})").arg(i + 1));
    QCOMPARE(client->pacedContactRequests()->inFlight(), asked.size());
}

void TestWSClientFrames::logoutWrittenNowhereAwaitsNothing_data()
{
    QTest::addColumn<bool>("connecting"); // else no socket at all
    QTest::newRow("no socket") << false;
    QTest::newRow("socket still connecting") << true;
}

// Without a connected socket the log-out reaches nobody and no reply comes: the greeting that
// follows is the next connection's own, and is taken. (Once written, tst_wsclientconnection.)
void TestWSClientFrames::logoutWrittenNowhereAwaitsNothing()
{
    QFETCH(bool, connecting);
    if (connecting)
        client->start(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    QCOMPARE(capture([](WSClient *c) { c->proceedLogout(); }),
             QStringList{QStringLiteral(R"(logout={"id":"42"})")});
    QVERIFY(!client->isLogoutPending());
    QSignalSpy auth(client, &WSClient::auth);
    client->injectFrame(R"({"command":"auth","code":"ok","uup_id":5})");
    QCOMPARE(auth.count(), 1);
    client->stop();
}

void TestWSClientFrames::cryptoRequestsAreWired_data()
{
    // Covered frame by frame above; here each connection is checked to be made exactly once.
    QTest::addColumn<Send>("send");
    ZD_Crypt *crypt = ZD_Crypt::instance();
    QTest::newRow("save user keys")
        << Send([crypt](WSClient *) { emit crypt->sgSaveUserKeys("a", "b"); });
    QTest::newRow("new dialog key")
        << Send([crypt](WSClient *) { emit crypt->sgSaveNewGroupKey(1, "a", "b"); });
    QTest::newRow("chat key") << Send([crypt](WSClient *) { emit crypt->sgGetChatKey(1, 2); });
    QTest::newRow("dialog key") << Send([crypt](WSClient *) { emit crypt->sgGetGroupKey(1, 2); });
    QTest::newRow("public key") << Send([crypt](WSClient *) { emit crypt->sgGetPublicKey(1, 2); });
    QTest::newRow("public keys") << Send(
        [crypt](WSClient *) { emit crypt->sgGetPublicKeys({1}, 2); });
}

void TestWSClientFrames::cryptoRequestsAreWired()
{
    QFETCH(Send, send);
    QCOMPARE(capture(send).size(), 1);
}

void TestWSClientFrames::keyRepliesReachCrypto_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("group_key") << "group_key";
    QTest::newRow("public_key") << "public_key";
    QTest::newRow("keys.public_key.fetch") << "keys.public_key.fetch";
}

// The crypto service runs the callback waiting under the reply's action id.
void TestWSClientFrames::keyRepliesReachCrypto()
{
    QFETCH(QString, command);
    ContactList::instance()->setMyId(42);
    int runs = 0;
    const int actionId = ZD_Crypt::instance()->addCallback([&runs] { ++runs; });
    QJsonObject reply{
        {"command", command}, {"action_id", actionId}, {"your_id", 42}, {"payload", QJsonObject()}};
    if (command == "group_key")
        emit client->group_key(&reply);
    else if (command == "public_key")
        emit client->user_public_key(&reply);
    else
        emit client->user_public_keys(&reply);
    QCOMPARE(runs, 1);
}

// Replies to requests of a connection that has ended must not run their callbacks.
void TestWSClientFrames::stopDropsPendingKeyRequests()
{
    int runs = 0;
    const int actionId = ZD_Crypt::instance()->addCallback([&runs] { ++runs; });
    client->stop();
    QJsonObject reply{
        {"command", "keys.public_key.fetch"}, {"action_id", actionId}, {"payload", QJsonObject()}};
    emit client->user_public_keys(&reply);
    QCOMPARE(runs, 0);
}

void TestWSClientFrames::injectorRunsTheDispatcher()
{
    LogCapture log;
    client->injectFrame(R"({"command":"getUnread"})");
    QVERIFY(log.lines().contains("void WSClient::onTextMessageReceived(const QString&)"));
}

// Failures that cannot be produced on the loopback interface.
void TestWSClientFrames::socketErrorTexts_data()
{
    QTest::addColumn<QAbstractSocket::SocketError>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("english");
    QTest::newRow("host not found")
        << QAbstractSocket::HostNotFoundError << QStringLiteral("Адрес сервера не найден")
        << QStringLiteral("Server address not found");
    QTest::newRow("network") << QAbstractSocket::NetworkError
                             << QStringLiteral("Ошибка подключения к интернету")
                             << QStringLiteral("Internet connection error");
    QTest::newRow("refused") << QAbstractSocket::ConnectionRefusedError
                             << QStringLiteral("Сервер разорвал соединение")
                             << QStringLiteral("The server closed the connection");
    QTest::newRow("time-out") << QAbstractSocket::SocketTimeoutError
                              << QStringLiteral("Ошибка соединения 5")
                              << QStringLiteral("Connection error 5");
    QTest::newRow("unknown") << QAbstractSocket::UnknownSocketError
                             << QStringLiteral("Ошибка соединения -1")
                             << QStringLiteral("Connection error -1");
}

void TestWSClientFrames::socketErrorTexts()
{
    QFETCH(QAbstractSocket::SocketError, error);
    QFETCH(QString, text);
    QFETCH(QString, english);
    QCOMPARE(WSClient::socketErrorText(error), text);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    QCoreApplication::installTranslator(&translator);
    const QString translated = WSClient::socketErrorText(error);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(translated, english);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestWSClientFrames)

#include "tst_wsclientframes.moc"
