// The message classes: their kinds and numbers, payload records with their defaults, temporary
// ids of files being sent, the widget base and its twelve signals, and the history request
// that names its oldest message.
#include "SandboxTestMain.h"

#include "chat/IKorvainEmits.h"
#include "chat/MessageWidget.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemChatUpdateMessage.h"
#include "chat/SystemContactDeleteMessage.h"
#include "chat/SystemContactUpdateMessage.h"
#include "chat/SystemDateDividerMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemLoadingMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/SystemUserNameMessage.h"
#include "chat/TimeLabel.h"
#include "chat/UnknownMessage.h"
#include "chat/UserFileMessage.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/HistoryCommand.h"
#include "core/web/NetworkGate.h"

#include <QLabel>
#include <QTextDocument>
#include <QMetaMethod>
#include <QTemporaryFile>

#include <functional>
#include <memory>

using MessageFactory = std::function<BaseMessage *()>;
using LabelFactory = std::function<TimeLabel *()>;
// Lets QVariant hold the factories, which addColumn() and QFETCH need. It has to stand at global
// scope, before the first use of the types.
Q_DECLARE_METATYPE(MessageFactory)
Q_DECLARE_METATYPE(LabelFactory)

namespace {

// A fixed moment, so that no expected value depends on when the test runs.
const QDateTime When(QDate(2024, 3, 5), QTime(14, 7));

// "<kind>/<type>" with the user or system type number, "-" for the unknown kind.
QString numbers(const BaseMessage *message)
{
    // A user message of kind 2 and user type 0 gives "2/user 0". A message that is neither user
    // nor system falls through to the last line and has no second number.
    if (auto *user = dynamic_cast<const BaseUserMessage *>(message))
        return QStringLiteral("%1/user %2").arg(message->kind).arg(user->userType);
    if (auto *system = dynamic_cast<const BaseSystemMessage *>(message))
        return QStringLiteral("%1/system %2").arg(message->kind).arg(system->systemType);
    return QStringLiteral("%1/-").arg(message->kind);
}

} // namespace

// Qt Test calls the slots in the order they are declared, after initTestCase() has made the
// contact and the chat the others share. New tests that create files being sent belong after
// temporaryIdsCountDown(), which expects the process's first ids.
class TestChatMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void temporaryIdsCountDown();
    void kinds_data();
    void kinds();
    void payloadRecordsFallBack();
    void widgetsAreIndependent();
    void messageWidgetSignals();
    void timeLabel_data();
    void timeLabel();
    void loadHistoryNamesTheMessage();

private:
    // Kept until the test object is destroyed, because messages and data rows hold plain pointers
    // to both conversations.
    std::unique_ptr<ZD_User> peer;
    std::unique_ptr<ZD_Chat> chat;
};

void TestChatMessages::initTestCase()
{
    peer = std::make_unique<ZD_User>(QJsonObject{{"id", 5}, {"name", "Anna"}});
    chat = std::make_unique<ZD_Chat>(QJsonObject{{"id", 20}, {"name", "Project"}});
}

// Files being sent count -1, -2, ... for the whole process, whatever their conversation. (This
// program makes no other file being sent, so the first is -1.)
void TestChatMessages::temporaryIdsCountDown()
{
    QList<int> ids;
    // The contact comes twice with the chat in between: a counter kept per conversation would give
    // -1, -1, -2. The casts give the list one element type, since ZD_User and ZD_Chat pointers
    // differ.
    for (ZDBaseChat *conversation :
         {static_cast<ZDBaseChat *>(peer.get()), static_cast<ZDBaseChat *>(chat.get()),
          static_cast<ZDBaseChat *>(peer.get())}) {
        // This constructor takes a path and no id, so the message numbers itself. Each one is
        // destroyed at the end of its round, which also shows that an id is not reused once its
        // message is gone.
        UserFileMessage file(conversation, When, false, 100, "Me", "/home/me/notes/plan.txt",
                             QPixmap());
        ids << file.id;
        QCOMPARE(file.conversation.data(), conversation);
        QCOMPARE(file.fileInfo().name, QStringLiteral("plan")); // the loader's base name
        // The path names no existing file, so there is no size to read.
        QCOMPARE(file.fileInfo().size, 0);
        // No such file here: the refused upload leaves no ring spinning for good.
        QVERIFY(!file.transferring);
    }
    QCOMPARE(ids, (QList<int>{-1, -2, -3}));
}

// The columns hold factories rather than messages, so each message is built inside the test that
// checks and deletes it. The rows go through user types 0 to 2 and then system types 0 to 11 in
// order, which makes a gap or a repeated number easy to spot.
void TestChatMessages::kinds_data()
{
    QTest::addColumn<MessageFactory>("make");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<int>("id");
    QTest::addColumn<QDateTime>("time");

    // One contact serves as sender and recipient in the "keys sent" row, where only the type, id
    // and time matter.
    const ZD_User *from = peer.get();
    QTest::newRow("text") << MessageFactory([] {
        return new UserSimpleMessage(11, When, false, 2, 5, "Anna", "Hi", QPixmap());
    }) << "2/user 0" << 11 << When;
    QTest::newRow("stored file") << MessageFactory([this] {
        return new UserFileMessage(chat.get(), When, false, 5, "Anna", {"a.txt", 3, "k", 2}, 12,
                                   QPixmap());
    }) << "2/user 1" << 12 << When;
    QTest::newRow("self-destructing") << MessageFactory([] {
        return new UserSdMessage(13, When, false, 5, "Anna", "", 30, false, false, QPixmap());
    }) << "2/user 2" << 13 << When;
    // Date dividers and sender headers take no id and must report 0, yet they do carry a time.
    QTest::newRow("date divider") << MessageFactory([] {
        return new SystemDateDividerMessage(When);
    }) << "1/system 0" << 0 << When;
    QTest::newRow("sender header") << MessageFactory([] {
        return new SystemUserNameMessage(When, {5, "Anna"});
    }) << "1/system 1" << 0 << When;
    QTest::newRow("key request") << MessageFactory([] {
        return new SystemGkRequestMessage(14, When, false, true, 5, "Anna");
    }) << "1/system 2" << 14 << When;
    QTest::newRow("keys sent") << MessageFactory([from] {
        return new SystemGkSentMessage(15, When, from, from);
    }) << "1/system 3" << 15 << When;
    QTest::newRow("call") << MessageFactory([] { return new SystemCallMessage(3, 16, When, true); })
                          << "1/system 4" << 16 << When;
    QTest::newRow("subscription request")
        << MessageFactory([] { return new SystemSubscribeRequestMessage(17, When, true); })
        << "1/system 5" << 17 << When;
    QTest::newRow("subscription answer")
        << MessageFactory([] { return new SystemSubscribeAnswerMessage(1, 18, When, false); })
        << "1/system 6" << 18 << When;
    QTest::newRow("contact deleted")
        << MessageFactory([] { return new SystemContactDeleteMessage(19, When, true); })
        << "1/system 7" << 19 << When;
    QTest::newRow("contact updated")
        << MessageFactory([] { return new SystemContactUpdateMessage(20, When); }) << "1/system 8"
        << 20 << When;
    QTest::newRow("chat updated") << MessageFactory([] {
        return new SystemChatUpdateMessage(21, When);
    }) << "1/system 9" << 21 << When;
    QTest::newRow("undecryptable")
        << MessageFactory([] { return new SystemUndecryptedMessage(22, When); }) << "1/system 10"
        << 22 << When;
    // The only row without a time: the expected value is a null QDateTime.
    QTest::newRow("loading") << MessageFactory([] { return new SystemLoadingMessage; })
                             << "1/system 11" << 0 << QDateTime();
    // Kind 3 is neither a user nor a system message, so numbers() prints a dash in place of a
    // type.
    QTest::newRow("unknown") << MessageFactory([] {
        return new UnknownMessage(23, When, "sticker");
    }) << "3/-" << 23 << When;
}

// The numbers are what the model and the view tell rows apart by.
void TestChatMessages::kinds()
{
    QFETCH(MessageFactory, make);
    QFETCH(QString, numbers);
    QFETCH(int, id);
    QFETCH(QDateTime, time);

    std::unique_ptr<BaseMessage> message(make());
    // The leading :: is needed because the fetched column `numbers` hides the function of that
    // name.
    QCOMPARE(::numbers(message.get()), numbers);
    QCOMPARE(message->id, id);
    QCOMPARE(message->time, time);
    // Requires a null time in the loading row and a set one in the others; comparing two QDateTime
    // values does not tell a null one from one that is merely invalid.
    QCOMPARE(message->time.isNull(), !time.isValid());
}

// The payloads as made, and the defaults their readers fall back to when a payload holds
// something else.
void TestChatMessages::payloadRecordsFallBack()
{
    // Built with values opposite to the defaults: 12 seconds, not outgoing, started. After the
    // payload is replaced, a reader that returned leftovers would therefore fail each check.
    UserSdMessage sd(1, When, false, 5, "Anna", "secret", 12, false, true, QPixmap());
    QCOMPARE(sd.sdInfo().text, QStringLiteral("secret"));
    QCOMPARE(sd.sdInfo().secondsLeft, 12);
    QVERIFY(!sd.sdInfo().outgoing);
    QVERIFY(sd.sdInfo().started);
    // A payload of the wrong type reads as an outgoing message that has not started, with no text
    // and 30 seconds left.
    sd.payload = QStringLiteral("not a record");
    QVERIFY(sd.sdInfo().outgoing);
    QVERIFY(!sd.sdInfo().started);
    QCOMPARE(sd.sdInfo().text, QString());
    QCOMPARE(sd.sdInfo().secondsLeft, 30);

    SystemUserNameMessage header(When, {5, "Anna"});
    QCOMPARE(header.userInfo().id, 5);
    // An empty payload gives the user id -1, whereas the key request below falls back to a sender
    // id of 0.
    header.payload = QVariant();
    QCOMPARE(header.userInfo().id, -1);
    QCOMPARE(header.userInfo().name, QString());

    SystemGkRequestMessage request(2, When, false, false, 7, "Vera");
    QCOMPARE(request.senderId(), 7);
    QVERIFY(request.requestInfo().pending);
    QVERIFY(!request.requestInfo().mayAnswer);
    // The number equals the real sender id on purpose. The reader must still answer 0, because it
    // goes by the type of the record and does not convert a bare number.
    request.payload = 7;
    QCOMPARE(request.senderId(), 0);
    QVERIFY(request.requestInfo().outgoing && request.requestInfo().mayAnswer &&
            request.requestInfo().pending);

    SystemGkSentMessage sent(3, When, peer.get(), peer.get());
    QCOMPARE(sent.recipientId(), 5);
    // Two ways to have no recipient: here the record is valid but its pointer is null, and below
    // the payload is no record at all. The first must give -1 without touching the pointer.
    sent.payload = QVariant::fromValue(SystemGkSentMessage::GkSentInfo{peer.get(), nullptr});
    QCOMPARE(sent.recipientId(), -1);
    sent.payload = true;
    QVERIFY(!sent.sentInfo().from && !sent.sentInfo().to);

    SystemSubscribeRequestMessage subscribe(4, When, false);
    QVERIFY(!subscribe.requestInfo().outgoing);
    // Without a record the request counts as outgoing and pending, the reverse of the incoming one
    // built above.
    subscribe.payload = QVariant();
    QVERIFY(subscribe.requestInfo().outgoing && subscribe.requestInfo().pending);

    UserFileMessage file(chat.get(), When, false, 5, "Anna", {"a.txt", 3, "k", 2}, 12, QPixmap());
    QCOMPARE(file.fileInfo().keyVersion, 2);
    // A record of another message class is refused like any foreign payload, although it too holds
    // a name: "Anna" must not turn up as the file name.
    file.payload = QVariant::fromValue(SystemUserNameMessage::UserInfo{5, "Anna"});
    QCOMPARE(file.fileInfo().name, QString());
    QCOMPARE(file.fileInfo().keyVersion, 0);

    QVERIFY(SystemUndecryptedMessage(5, When).payload.toBool());

    // The records travel under exactly these names.
    QCOMPARE(QMetaType::typeName(qMetaTypeId<UserFileMessage::FileInfo>()),
             "UserFileMessage::FileInfo");
    // QCOMPARE compares the characters of two C strings, not their addresses, so the spelling has
    // to match exactly, outer class included.
    QCOMPARE(QMetaType::typeName(qMetaTypeId<UserSdMessage::SdInfo>()), "UserSdMessage::SdInfo");
    QCOMPARE(QMetaType::typeName(qMetaTypeId<SystemUserNameMessage::UserInfo>()),
             "SystemUserNameMessage::UserInfo");
    QCOMPARE(QMetaType::typeName(qMetaTypeId<SystemGkRequestMessage::GkRequestInfo>()),
             "SystemGkRequestMessage::GkRequestInfo");
    QCOMPARE(QMetaType::typeName(qMetaTypeId<SystemGkSentMessage::GkSentInfo>()),
             "SystemGkSentMessage::GkSentInfo");
    QCOMPARE(
        QMetaType::typeName(qMetaTypeId<SystemSubscribeRequestMessage::SubscribeRequestInfo>()),
        "SystemSubscribeRequestMessage::SubscribeRequestInfo");
}

// Each call builds a new parentless widget from the message as it is; the text shows as text.
void TestChatMessages::widgetsAreIndependent()
{
    UserSimpleMessage message(11, When, false, 1, 5, "Anna", "<b>bold</b> & co", QPixmap());
    // The widget comes without a parent and so belongs to the caller; the smart pointers delete
    // both.
    std::unique_ptr<QWidget> first(message.createWidget());
    std::unique_ptr<QWidget> second(message.createWidget());
    QVERIFY(first && second && first != second);
    QVERIFY(!first->parent() && !second->parent());
    // The bubble's text label shows the markup as characters, not as markup.
    auto *label = first->findChild<QLabel *>();
    QVERIFY(label);
    // The label may hold escaped rich text, so its raw string is not what the user sees. The
    // document decodes it as HTML: unescaped markup would come out as "bold & co" and fail.
    QTextDocument shown;
    shown.setHtml(label->text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("<b>bold</b> & co"));
    QCOMPARE(second->findChild<QLabel *>()->text(), label->text());
}

// The twelve signals, in their order and with their parameters, and raised through the
// interface as Qt signals: holders connect to them by these names.
void TestChatMessages::messageWidgetSignals()
{
    MessageWidget widget;
    QCOMPARE(widget.contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList signatures;
    const QMetaObject *meta = widget.metaObject();
    // Starting at methodOffset() leaves out the signals inherited from QWidget and QObject. The
    // index follows the order of declaration, so moving a signal in the class fails the comparison
    // as well.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            signatures << QString::fromLatin1(meta->method(i).methodSignature());
    }
    // The signatures are in Qt's normalized form, without parameter names or blanks; a changed
    // parameter type fails here.
    QCOMPARE(
        signatures,
        (QStringList{"requestGk()", "sendGk(int)", "subscribeAccepted()", "subscribeCanceled()",
                     "showSdMessage(int)", "requestInModelDestruction(int)",
                     "requestDestruction(int)", "saveToFavorites(QString)", "updateLayout()",
                     "fileDownloadCompleted(QString,QSharedPointer<QTemporaryFile>)",
                     "uploadComplete(QJsonObject,int)", "reply(QString)"}));

    // Starts from a QWidget pointer, as a holder of the result of createWidget() would, and
    // crosses over to the interface. That works only with dynamic_cast, as the two types are
    // unrelated to each other.
    IKorvainEmits *emitter = dynamic_cast<IKorvainEmits *>(static_cast<QWidget *>(&widget));
    QVERIFY(emitter);
    QStringList received;
    connect(&widget, &MessageWidget::sendGk, this,
            [&](int userId) { received << QStringLiteral("sendGk %1").arg(userId); });
    connect(&widget, &MessageWidget::uploadComplete, this, [&](QJsonObject data, int id) {
        received
            << QStringLiteral("uploadComplete %1 %2").arg(data.value("key").toString()).arg(id);
    });
    // Called through the interface, yet the slots connected to the MessageWidget signals must run,
    // and run at once, since the list is read right after.
    emitter->sendGk(7);
    emitter->uploadComplete({{"key", "abc"}}, -1);
    QCOMPARE(received, (QStringList{"sendGk 7", "uploadComplete abc -1"}));

    // A plain label is no emitter: holders connect nothing to it.
    QLabel label;
    QVERIFY(!dynamic_cast<IKorvainEmits *>(static_cast<QWidget *>(&label)));
}

void TestChatMessages::timeLabel_data()
{
    QTest::addColumn<LabelFactory>("make");
    QTest::addColumn<QString>("text");

    // The seconds are cut off, not rounded: 09:05:59 stays "09:05", with its leading zero.
    QTest::newRow("date and time")
        << LabelFactory([] { return new TimeLabel(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 59))); })
        << "09:05";
    QTest::newRow("time") << LabelFactory([] { return new TimeLabel(QTime(23, 59, 1)); })
                          << "23:59";
    // A label made without a time has empty text rather than "00:00".
    QTest::newRow("empty") << LabelFactory([] { return new TimeLabel; }) << "";
}

void TestChatMessages::timeLabel()
{
    QFETCH(LabelFactory, make);
    QFETCH(QString, text);

    std::unique_ptr<TimeLabel> label(make());
    QCOMPARE(label->text(), text);
    QCOMPARE(label->contentsMargins(), QMargins());
    // The text can be neither selected nor followed as a link with the mouse or keyboard.
    QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
}

// The history request asks for the page older than its message.
void TestChatMessages::loadHistoryNamesTheMessage()
{
    QList<QPair<QString, QJsonObject>> sent;
    // The gate passes outgoing commands to this function, so the request is recorded here in place
    // of being sent.
    NetworkGate gate([&sent](const QString &command, const QJsonObject &json) {
        sent.append({command, json});
    });
    UserSimpleMessage oldest(28, When, false, 1, 5, "Anna", "Hi", QPixmap());
    // The command goes in by ownership, and its request is out by the time execute() returns, with
    // no event loop in between.
    const int id = gate.execute(std::make_unique<HistoryCommand::LoadHistory>(peer.get(), &oldest));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].first, QStringLiteral("history.LoadHistory"));
    // "id" is the contact's 5 and "msg_id" the message's own 28. The number returned by execute()
    // must be the same one that went into the request as "actionId".
    QCOMPARE(sent[0].second,
             (QJsonObject{{"id", 5}, {"count", 10}, {"msg_id", 28}, {"actionId", id}}));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatMessages)
#include "tst_chatmessages.moc"
