// What the dialog sends and shows, read on the wire: typed text leaves in pieces encrypted with
// the newest dialog key (opened here with the openssl command line and Python's zlib), plain or
// self-destructing; received messages, history pages and read receipts come in as frames
// through the connection's injector.
#include "SandboxTestMain.h"

#include "DialogFixtures.h"
#include "LogCapture.h"

#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "conversations/ConversationTraffic.h"
#include "conversations/Msg_SD_Widget.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

using namespace dialog;

namespace {

// The count is in UTF-16 units, the unit in which the pieces are measured as well. An emoji
// outside the basic plane takes two of them.
QString repeated(QChar c, int n)
{
    return QString(n, c);
}

} // namespace

// The tests read what went out from fixture.frames and feed what comes in through inject(). take()
// removes the frames it returns, so a second take of the same command shows only what was sent
// since; several tests rely on that to prove that nothing was asked again.
class TestDialogTraffic : public QObject {
    Q_OBJECT
    Fixture fixture;

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void textLeavesInPieces_data();
    void textLeavesInPieces();
    void selfDestructOnceThenPlain();
    void noDialogKeyKeepsTheText();
    void theKeyNoticeOutlivesItsConversation();
    void favouritesSaveGoesToTheOwnId();

    void receiptsLeaveInBatches();
    void peerReadReportMarksEachOnce();
    void pagingAsksOncePerPage();
    void undecryptableMessageWaitsForTheKey_data();
    void undecryptableMessageWaitsForTheKey();
    void grantedKeyRequestWrapsForTheContact();
    void handedOverKeysSayHowValid_data();
    void handedOverKeysSayHowValid();
    void hostileRecords_data();
    void hostileRecords();
    void nothingSecretInTheLog();
};

// The longest piece is 4096 UTF-16 units. The rows sit on that limit, one above it, and well past
// it, and then come texts where the cut or the trimming needs care.
void TestDialogTraffic::textLeavesInPieces_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("pieces");

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("4096") << repeated('a', 4096) << QStringList{repeated('a', 4096)};
    QTest::newRow("4097") << repeated('b', 4097)
                          << QStringList{repeated('b', 4096), QStringLiteral("b")};
    // The limit counts characters and not bytes: each of these letters takes two bytes in UTF-8,
    // so a full piece here is 8192 bytes before encryption. 4096 + 4096 + 1808 makes 10000.
    QTest::newRow("10000") << repeated(QChar(0x0436), 10000)
                           << QStringList{repeated(QChar(0x0436), 4096),
                                          repeated(QChar(0x0436), 4096),
                                          repeated(QChar(0x0436), 1808)};
    // The emoji is a surrogate pair at units 4095 and 4096, right across the limit. The cut moves
    // back by one, so the first piece has 4095 units and the second the whole emoji and the "d".
    // Cutting through the pair would leave two halves that cannot be written as UTF-8.
    QTest::newRow("emoji at the cut")
        << repeated('c', 4095) + emoji + QStringLiteral("d")
        << QStringList{repeated('c', 4095), emoji + QStringLiteral("d")};
    QTest::newRow("Cyrillic and emoji")
        << QString::fromUtf8("Привет, мир \xF0\x9F\x98\x80!")
        << QStringList{QString::fromUtf8("Привет, мир \xF0\x9F\x98\x80!")};
    // The text ends at the first U+0000: only what stands before it is sent, and what follows is
    // not sent as a piece of its own.
    QTest::newRow("cut at U+0000") << QStringLiteral("до") + QChar(0) + QStringLiteral("после")
                                   << QStringList{QStringLiteral("до")};
    // Nothing is left after trimming, so no frame goes out, yet the field is emptied like after a
    // real message.
    QTest::newRow("only white space") << QStringLiteral("  \n\t ") << QStringList{};
}

void TestDialogTraffic::textLeavesInPieces()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, pieces);

    UserMessageWidget *page = fixture.openDialog(AnnaId);
    // Opening the dialog sends frames of its own, such as the request for history. Clearing them
    // leaves only what the typed text causes.
    fixture.frames.clear();
    page->textField()->setPlainText(typed);
    page->sendMessageEnter();

    QCOMPARE(page->textField()->toPlainText(), QString());
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("sendMsg"));
    // Compared before the loop, since the loop indexes the expected pieces by the number of frames
    // sent.
    QCOMPARE(sent.size(), pieces.size());
    for (int i = 0; i < sent.size(); ++i) {
        const QJsonObject &frame = sent.at(i);
        QCOMPARE(frame.value("to").toInt(), AnnaId);
        // Anna's keys have the versions 1 and 3, so 3 shows that the newest is taken.
        QCOMPARE(frame.value("key_version").toInt(), 3);
        QCOMPARE(frame.value("crypted").toInt(), 1);
        QCOMPARE(frame.value("type").toString(), QStringLiteral("test"));
        QCOMPARE(frame.value("test").toString(), QStringLiteral("test"));
        // Every frame is opened on its own, so each piece has to be a complete encrypted message
        // that needs nothing from its neighbours. The comparison is made on UTF-8 bytes.
        QCOMPARE(openBuffer(frame.value("msg").toString(), KeyV3), pieces.at(i).toUtf8());
    }
}

// The "once" mode covers one message as typed, not one frame. The first text needs two frames and
// both must be self-destructing; the second text must already leave as a plain one.
void TestDialogTraffic::selfDestructOnceThenPlain()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    page->sdPicker()->onceButton()->click();
    // The send button's "active" property shows the mode. It is checked again at the end, where it
    // must have gone back together with sdMode().
    QCOMPARE(page->findChild<QWidget *>("send_msg")->property("active").toBool(), true);
    fixture.frames.clear();
    page->textField()->setPlainText(repeated('s', 5000));
    page->sendMessageEnter();
    page->textField()->setPlainText(QStringLiteral("plain again"));
    page->sendMessageEnter();

    const QList<QJsonObject> destructing = fixture.take(QStringLiteral("sendSDMsg"));
    // 5000 characters give 4096 + 904. If the mode were reset after the first frame, the second
    // would turn up under sendMsg and the counts would not fit.
    QCOMPARE(destructing.size(), 2);
    const QStringList parts{repeated('s', 4096), repeated('s', 904)};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(destructing.at(i).value("sdt").toInt(), 86400);
        QCOMPARE(destructing.at(i).value("to").toInt(), AnnaId);
        QCOMPARE(destructing.at(i).value("key_version").toInt(), 3);
        QCOMPARE(openBuffer(destructing.at(i).value("msg").toString(), KeyV3), parts.at(i).toUtf8());
    }
    const QList<QJsonObject> plain = fixture.take(QStringLiteral("sendMsg"));
    QCOMPARE(plain.size(), 1);
    QCOMPARE(openBuffer(plain.first().value("msg").toString(), KeyV3), QByteArray("plain again"));
    // The page resets the mode itself after the send; the picker is not touched again by the test.
    QCOMPARE(page->sdMode(), int(Msg_SD_Widget::SD_OFF));
    QCOMPARE(page->findChild<QWidget *>("send_msg")->property("active").toBool(), false);
}

void TestDialogTraffic::noDialogKeyKeepsTheText()
{
    // The page exists, yet the key reply brought no key.
    fixture.openDialog(AnnaId);
    ZD_User *vera = fixture.user(7);
    // Creates the tab directly, as this contact has no key to open a dialog with. The returned
    // index is used to fetch the page from the tab widget.
    const int index = fixture.window()->createUserTab(vera);
    auto *page = qobject_cast<UserMessageWidget *>(fixture.window()->tabs()->widget(index));
    // Drops any key request made earlier, so the one counted below must come from the attempt to
    // send.
    fixture.frames.clear();
    page->textField()->setPlainText(QStringLiteral("  не потеряйся  "));
    page->sendMessageEnter();

    QVERIFY(fixture.take(QStringLiteral("sendMsg")).isEmpty());
    // The text goes back into the field so that the user loses nothing, but in its trimmed form,
    // without the two spaces at either end.
    QCOMPARE(page->textField()->toPlainText(), QStringLiteral("не потеряйся"));
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getGroupKey"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("user_id").toInt(), 7);
    auto *notice = page->findChild<QLabel *>("key_notice");
    // isHidden() reads the label's own flag. isVisible() would also need every parent to be shown,
    // which is not what is being checked.
    QVERIFY(!notice->isHidden());
    QVERIFY(!notice->text().isEmpty());
}

// The key's reply comes from the event loop: the conversation the notice asked for may have gone
// by then (a contact removed, the list read again) while the notice stays.
void TestDialogTraffic::theKeyNoticeOutlivesItsConversation()
{
    QLabel notice;
    // Created without a parent and deleted by hand below, so the test decides exactly when the
    // contact goes.
    auto *gone = new ZD_User(QJsonObject{{"id", 77}, {"name", "Ушедший"}});
    std::function<void()> reply;
    // In place of a real request, the source just stores the callback. That lets the test put the
    // deletion between the question and the answer.
    conversation::KeySource keys{
        gone, [&reply](std::function<void()> done, std::optional<int>) { reply = done; }};
    conversation::askForKey(keys, &notice, QStringLiteral("Нет ключа"));
    QVERIFY(reply);
    QVERIFY(!notice.isHidden());
    // From here on a raw pointer to the contact kept in the callback would dangle. The callback
    // has to notice that the contact is gone and leave the notice alone.
    delete gone;
    reply();
    // Still no key to send with: the notice stays.
    QVERIFY(!notice.isHidden());
}

// The text is saved from Anna's dialog but belongs to the favourites, so both the recipient and
// the key must be those of the own account.
void TestDialogTraffic::favouritesSaveGoesToTheOwnId()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    // A key of its own with version 2, different from Anna's newest, which is version 3. Opening
    // the message with it proves that Anna's key was not used by mistake.
    const QByteArray ownKey("own-favourites-key-of-account-01");
    fixture.user(OwnId)->setKey(2, CLDeclarations::GKData{QDateTime::currentDateTime(), true,
                                                          ownKey});
    fixture.frames.clear();
    emit page->chatView()->saveToFavorites(QStringLiteral("запомнить"));
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("sendMsg"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("to").toInt(), OwnId);
    QCOMPARE(sent.first().value("key_version").toInt(), 2);
    QCOMPARE(openBuffer(sent.first().value("msg").toString(), ownKey),
             QStringLiteral("запомнить").toUtf8());
}

// Receipts are held back while the dialog is not in front, then sent in groups of at most 20 ids.
// 45 messages give 20, 20 and 5.
void TestDialogTraffic::receiptsLeaveInBatches()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    // No window of the application is active: the dialog is not in front and keeps the ids.
    QApplication::setActiveWindow(nullptr);
    fixture.frames.clear();
    for (int id = 1; id <= 45; ++id)
        inject(textRecord(id, QStringLiteral("m%1").arg(id), KeyV3, 3));
    // Receiving alone must send no receipt. The contact's unread count shows that the ids were
    // kept and not dropped.
    QVERIFY(fixture.take(QStringLiteral("sendReaded")).isEmpty());
    QCOMPARE(fixture.user(AnnaId)->unreadCount(), 45);

    // Despite its name, this call reports the held messages as read: it is what makes the batches
    // leave.
    page->markUnread();
    const QList<QJsonObject> batches = fixture.take(QStringLiteral("sendReaded"));
    QCOMPARE(batches.size(), 3);
    QList<int> all;
    QList<int> sizes;
    for (const QJsonObject &batch : batches) {
        QCOMPARE(batch.value("user_id").toInt(), AnnaId);
        const QJsonArray ids = batch.value("msg_ids").toArray();
        sizes << ids.size();
        for (const QJsonValue &id : ids)
            all << id.toInt();
    }
    QCOMPARE(sizes, (QList<int>{20, 20, 5}));
    QList<int> expected;
    for (int id = 1; id <= 45; ++id)
        expected << id;
    // The ids are joined over all batches, so one lost or repeated where two batches meet would
    // show, as would a changed order.
    QCOMPARE(all, expected);
}

// The peer's report of what it read: each message named is marked once, however often the
// report names it, and the row holding them is announced once.
void TestDialogTraffic::peerReadReportMarksEachOnce()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    for (int id = 1; id <= 5; ++id)
        inject(textRecord(id, QStringLiteral("m%1").arg(id), KeyV3, 3));
    // Done before the spy is created, so changes still pending from the five incoming messages are
    // not counted as part of the report.
    settle();
    QJsonArray ids;
    // The report names message 3 two hundred times, 4 once, and 99, which the chat does not hold.
    // That id must be passed over without stopping the rest.
    for (int i = 0; i < 200; ++i)
        ids << 3;
    ids << 4 << 99;
    QSignalSpy changed(page->chatModel(), &QAbstractItemModel::dataChanged);
    inject(QJsonObject{{"command", "chat.messages.wasRead"},
                       {"payload", QJsonObject{{"user_id", AnnaId}, {"msg_ids", ids}}}});
    // The model announces rows and not messages. All five messages share a row, so marking two of
    // them still makes a single change.
    QCOMPARE(changed.size(), 1);
    QList<int> read;
    for (BaseMessage *message : messagesOf(page->chatModel())) {
        // The model also holds messages of other kinds, so the cast filters for text messages
        // before readState is looked at.
        if (auto *text = dynamic_cast<UserSimpleMessage *>(message); text && text->readState == 2)
            read << text->id;
    }
    QCOMPARE(read, (QList<int>{3, 4}));
}

// Follows the paging from the first request to its end: one request at a time, each starting from
// the oldest message held, and none after an empty page.
void TestDialogTraffic::pagingAsksOncePerPage()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    QList<QJsonObject> asked = fixture.take(QStringLiteral("historyLoad"));
    QCOMPARE(asked.size(), 1);
    // The first request has no msg_id, as there is nothing to start from yet. The whole object is
    // compared, so an additional field would fail too.
    QCOMPARE(asked.first(), (QJsonObject{{"user_id", AnnaId}, {"count", 10}}));

    QJsonArray records;
    // A full page of ten, ids 30 down to 21, newest first. It is encrypted with the older key,
    // version 1, which must still open history although new messages use version 3.
    for (int id = 30; id > 20; --id)
        records << textRecord(id, QStringLiteral("old %1").arg(id), KeyV1, 1);
    fixture.frames.clear();
    // Here the contact's id comes as text, further down as a number. Both forms have to reach the
    // same dialog.
    inject(QJsonObject{{"command", "history_recv"}, {"user_id", "5"}, {"history", records}});
    // The whole page is reported read, oldest first.
    const QList<QJsonObject> read = fixture.take(QStringLiteral("sendReaded"));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().value("msg_ids").toArray().size(), 10);
    QCOMPARE(read.first().value("msg_ids").toArray().first().toInt(), 21);

    // The view can ask again before the answer is in. The second signal must be swallowed while a
    // request is under way, or the same page would be loaded twice.
    emit page->chatView()->needToLoadMoreMessages();
    emit page->chatView()->needToLoadMoreMessages();
    asked = fixture.take(QStringLiteral("historyLoad"));
    QCOMPARE(asked.size(), 1);
    // 21 is the oldest id on the page received. It is sent as text, unlike user_id and count in
    // the first request, which are numbers.
    QCOMPARE(asked.first().value("msg_id").toString(), QStringLiteral("21"));

    // An empty page says that there is nothing older. After it even a new signal from the view
    // must not send a request.
    inject(QJsonObject{{"command", "history_recv"}, {"user_id", AnnaId}, {"history", QJsonArray()}});
    emit page->chatView()->needToLoadMoreMessages();
    QVERIFY(fixture.take(QStringLiteral("historyLoad")).isEmpty());
}

void TestDialogTraffic::undecryptableMessageWaitsForTheKey_data()
{
    QTest::addColumn<QByteArray>("sentKey");
    QTest::addColumn<bool>("shownAsText");
    // The reply brings the key the message was written with, or one that still does not open it.
    QTest::newRow("the reply opens it") << QByteArray("a-key-that-arrives-with-reply-07") << true;
    // This key is as long as the right one, 32 bytes, so it is not turned down for its length: it
    // is accepted as a key and fails only when the message is opened.
    QTest::newRow("the reply does not") << QByteArray("some-other-key-that-doesnt-fit07") << false;
}

// A message whose key is not held is kept back while the key is asked for. The reply then decides:
// the text if it opens, otherwise a placeholder with the message's id.
void TestDialogTraffic::undecryptableMessageWaitsForTheKey()
{
    QFETCH(QByteArray, sentKey);
    QFETCH(bool, shownAsText);

    UserMessageWidget *page = fixture.openDialog(AnnaId);
    const QByteArray writtenWith("a-key-that-arrives-with-reply-07");
    const int before = page->chatModel()->rowCount();
    fixture.frames.clear();
    // Version 7 is not among Anna's keys 1 and 3, so the message cannot be opened on arrival. The
    // row count must not change until the answer is there.
    inject(textRecord(77, QStringLiteral("после ключа"), writtenWith, 7));
    QCOMPARE(page->chatModel()->rowCount(), before);
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getGroupKey"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("user_id").toInt(), AnnaId);

    const QByteArray wrapped = wrapFor(AlicePubFile, sentKey);
    QVERIFY(!wrapped.isEmpty());
    // The key's name in the reply is "7ab", with letters after the number, and the message of
    // version 7 must still open with it. The action_id is copied from the request, which ties the
    // reply to it.
    inject(QJsonObject{{"command", "group_key"},
                       {"your_id", OwnId},
                       {"from", OwnId},
                       {"user_id", AnnaId},
                       {"group_keys", QJsonObject{{"7ab", QJsonObject{{"group_key", QString::fromLatin1(wrapped)},
                                                                        {"gdate", 1718000000}}}}},
                       {"action_id", asked.first().value("action_id")}});
    // Matters most for the key that does not fit: if a failed attempt asked again, request and
    // reply would go round without end.
    QVERIFY(fixture.take(QStringLiteral("getGroupKey")).isEmpty());
    QCOMPARE(shownTexts(page->chatModel()),
             QStringList{shownAsText ? QStringLiteral("после ключа")
                                     : QStringLiteral("undecrypted:77")});
}

// Handing over keys takes two steps: the contact's public key is fetched first, and only its
// arrival sends the dialog keys, each wrapped for that key.
void TestDialogTraffic::grantedKeyRequestWrapsForTheContact()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    fixture.frames.clear();
    emit page->chatView()->sendGk(AnnaId);
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getPublicKey"));
    QCOMPARE(asked.size(), 1);
    // Bob's key pair stands in for Anna's.
    inject(QJsonObject{{"command", "public_key"},
                       {"user_id", AnnaId},
                       {"public_key", QString::fromLatin1(fileBytes(BobPubFile))},
                       {"action_id", asked.first().value("action_id")}});
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("sendGKtoUser"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("to").toInt(), AnnaId);
    const QJsonObject keys = sent.first().value("u_keys").toObject();
    // Every key held goes out, not just the newest, so that the contact can read old messages too.
    // QJsonObject returns its names sorted, which makes the comparison with a fixed list possible.
    QCOMPARE(keys.keys(), (QStringList{"1", "3"}));
    const QHash<QString, QByteArray> expected{{"1", KeyV1}, {"3", KeyV3}};
    for (const QString &version : keys.keys()) {
        const QByteArray wrapped =
            QByteArray::fromBase64(keys.value(version).toObject().value("key").toString().toLatin1());
        // Unwrapped with the matching private key by the openssl program, using OAEP with SHA-1
        // for both the digest and the mask. Another padding or digest would make this fail.
        const QByteArray opened = run(QStringLiteral("openssl"),
                                      {"pkeyutl", "-decrypt", "-inkey", BobKeyFile, "-pkeyopt",
                                       "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1",
                                       "-pkeyopt", "rsa_mgf1_md:sha1"},
                                      wrapped);
        QCOMPARE(opened, expected.value(version));
        // The date travels as text in exactly this format; parsing with any deviation from it
        // gives an invalid date.
        QVERIFY(QDateTime::fromString(keys.value(version).toObject().value("date").toString(),
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());
    }
}

// A dialog hands its keys over as they are held, a chat every usable one as valid.
void TestDialogTraffic::handedOverKeysSayHowValid_data()
{
    // The enum is passed as an int and cast back in the test, so it needs no registration as a Qt
    // meta type.
    QTest::addColumn<int>("validity");
    QTest::addColumn<bool>("secondValid");
    QTest::newRow("as held") << int(conversation::Validity::AsHeld) << false;
    QTest::newRow("all valid") << int(conversation::Validity::AllValid) << true;
}

void TestDialogTraffic::handedOverKeysSayHowValid()
{
    QFETCH(int, validity);
    QFETCH(bool, secondValid);
    ZD_User *anna = fixture.user(AnnaId);
    // Bob's key pair stands in for Anna's.
    anna->setPublicKey(fileBytes(BobPubFile));
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1718000000);
    // Three cases in one set: 1 is valid, 2 is marked invalid but has its bytes, and 3 is invalid
    // and empty.
    const QHash<int, CLDeclarations::GKData> held{
        {1, {date, true, KeyV1}}, {2, {date, false, KeyV3}}, {3, {date, false, QByteArray()}}};
    const QHash<int, CLDeclarations::GKData> sealed =
        conversation::sealedKeys(anna, held, conversation::Validity(validity));
    // An empty key has nothing to wrap and is left out in both modes, even where all are declared
    // valid. Key 2 stays in both, and only its flag depends on the mode.
    QCOMPARE(sealed.keys().size(), 2);
    QVERIFY(!sealed.contains(3));
    QCOMPARE(sealed.value(1).valid, true);
    QCOMPARE(sealed.value(2).valid, secondValid);
    for (int version : {1, 2}) {
        // Wrapping replaces the key bytes, while the date must come through unchanged.
        QCOMPARE(sealed.value(version).date, date);
        const QByteArray opened =
            run(QStringLiteral("openssl"),
                {"pkeyutl", "-decrypt", "-inkey", BobKeyFile, "-pkeyopt", "rsa_padding_mode:oaep",
                 "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1"},
                QByteArray::fromBase64(sealed.value(version).key));
        QCOMPARE(opened, held.value(version).key);
    }
}

void TestDialogTraffic::hostileRecords_data()
{
    QTest::addColumn<QJsonObject>("record");

    // One good record from which each row spoils a single field, so a failing row names the field
    // at fault.
    const QJsonObject good = textRecord(90, QStringLiteral("ok"), KeyV3, 3);
    const auto with = [&good](const char *key, const QJsonValue &value) {
        QJsonObject record = good;
        record.insert(QLatin1String(key), value);
        return record;
    };
    const auto without = [&good](const char *key) {
        QJsonObject record = good;
        record.remove(QLatin1String(key));
        return record;
    };
    QTest::newRow("msg a number") << with("msg", 42);
    QTest::newRow("msg an object") << with("msg", QJsonObject{{"x", "y"}});
    QTest::newRow("msg missing") << without("msg");
    QTest::newRow("msg bad Base64") << with("msg", "%%%not base64%%%");
    // Proper Base64, but it holds just three bytes, too few for an encrypted message.
    QTest::newRow("msg short") << with("msg", "AAAA");
    QTest::newRow("msg huge") << with("msg", QString(2000000, QLatin1Char('A')));
    QTest::newRow("key version unknown") << with("key_version", 12345);
    QTest::newRow("key version text") << with("key_version", "three");
    QTest::newRow("key version negative") << with("key_version", -1);
    QTest::newRow("msg_id missing") << without("msg_id");
    QTest::newRow("msg_id an object") << with("msg_id", QJsonObject{{"a", 1}});
    // A valid JSON number far outside the range of an int.
    QTest::newRow("msg_id huge") << with("msg_id", 1e300);
    QTest::newRow("receivedtime an array") << with("receivedtime", QJsonArray{1});
    QTest::newRow("from a text") << with("from", "five");
}

// Whatever the field, the record may cause at most one key request and at most the placeholder in
// the chat. It must not show a text, alter the keys or send other frames.
void TestDialogTraffic::hostileRecords()
{
    QFETCH(QJsonObject, record);

    UserMessageWidget *page = fixture.openDialog(AnnaId);
    const QStringList before = shownTexts(page->chatModel());
    // The chat starts out empty, so anything shown later can only come from the record.
    QVERIFY(before.isEmpty());
    fixture.frames.clear();
    inject(record);
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getGroupKey"));
    QVERIFY(asked.size() <= 1);
    // Answers with no keys at all, echoing the action_id. The message then has to settle for what
    // is held, and the check after the loop makes sure that it does not ask again.
    for (const QJsonObject &request : asked) {
        // The server has nothing better: the reply keeps the keys as they are.
        inject(QJsonObject{{"command", "group_key"}, {"your_id", OwnId}, {"from", OwnId},
                           {"user_id", AnnaId}, {"group_keys", QJsonObject()},
                           {"action_id", request.value("action_id")}});
    }
    QVERIFY(fixture.take(QStringLiteral("getGroupKey")).isEmpty());
    const QStringList shown = shownTexts(page->chatModel());
    QVERIFY2(shown.isEmpty() || shown == QStringList{"undecrypted:90"}, qPrintable(shown.join('|')));
    // Anna still has just the two keys she began with: a strange version number must not leave an
    // entry behind.
    QCOMPARE(fixture.user(AnnaId)->keys().size(), 2);
    // Nothing else went out but a receipt.
    for (const QString &frame : qAsConst(fixture.frames))
        QVERIFY2(frame.startsWith(QLatin1String("sendReaded=")), qPrintable(frame.left(80)));
}

void TestDialogTraffic::nothingSecretInTheLog()
{
    // Created before the dialog is opened, so that lines written during opening are captured as
    // well.
    LogCapture log;
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    const QString typed = QStringLiteral("секретный текст номер сорок два");
    const QString received = QStringLiteral("ответ, который тоже секрет");
    page->textField()->setPlainText(typed);
    page->sendMessageEnter();
    const QJsonObject incoming = textRecord(300, received, KeyV3, 3);
    inject(incoming);
    // Sets off the handing over of the keys, so that the log also covers the wrapping and not only
    // the two texts.
    emit page->chatView()->sendGk(AnnaId);
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getPublicKey"));
    QCOMPARE(asked.size(), 1);
    inject(QJsonObject{{"command", "public_key"},
                       {"user_id", AnnaId},
                       {"public_key", QString::fromLatin1(fileBytes(BobPubFile))},
                       {"action_id", asked.first().value("action_id")}});
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("sendMsg"));
    const QList<QJsonObject> handed = fixture.take(QStringLiteral("sendGKtoUser"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(handed.size(), 1);

    // What the dialog itself handles: the texts and the dialog keys.
    const QStringList secrets{typed, received, QString::fromLatin1(KeyV1),
                              QString::fromLatin1(KeyV3), QString::fromLatin1(KeyV3.toHex()),
                              QString::fromLatin1(KeyV3.toBase64())};
    // What travels: the encrypted texts and the wrapped keys.
    QStringList wire{sent.first().value("msg").toString(), incoming.value("msg").toString()};
    const QJsonObject keys = handed.first().value("u_keys").toObject();
    for (const QString &version : keys.keys())
        wire << keys.value(version).toObject().value("key").toString();
    const QStringList lines = log.lines();
    // Without this check an empty capture would pass the loop below without having examined
    // anything.
    QVERIFY(!lines.isEmpty());
    QStringList wireLines;
    for (const QString &line : lines) {
        // Looks for the texts and for the keys in several written forms, as a key logged in hex or
        // Base64 gives it away just as the plain bytes do.
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line.left(120)));
        // Hits are collected here and reported together after the loop, so one run names every
        // line concerned. Each is cut to 60 characters to keep the output short.
        for (const QString &text : qAsConst(wire)) {
            if (line.contains(text))
                wireLines << line.left(60);
        }
    }
    QVERIFY2(wireLines.isEmpty(), qPrintable(wireLines.join(QLatin1Char('\n'))));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDialogTraffic)
#include "tst_dialogtraffic.moc"
