// The group chat page as its user meets it and as the wire sees it: the settings menu of owner
// and member with its confirmations, texts leaving in encrypted pieces (opened with the openssl
// command line), receipts in batches, items it can't read, keys handed to members only (opened
// with openssl pkeyutl), files over the limit, and key replies that come after the page went.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"
#include "PictureFixtures.h"

#include "chat/ChatView.h"
#include "contacts/ChatMemberList.h"
#include "contacts/ChatMemberModel.h"
#include "conversations/ChatInfoWidget.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QFileDialog>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace groupchat;

namespace {

// The key text of a wrapped key, opened with the private key file by openssl (RSA-OAEP, SHA-1).
QByteArray unwrapWith(const QString &privateKeyFile, const QString &wrapped)
{
    // The wrapped key travels as base64 text, so it is decoded first. Padding and both digests
    // have to match the ones used for wrapping: with another OAEP or MGF1 digest openssl can't
    // open the block, and the comparison with the chat key fails.
    return run(QStringLiteral("openssl"),
               {"pkeyutl", "-decrypt", "-inkey", privateKeyFile, "-pkeyopt",
                "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt",
                "rsa_mgf1_md:sha1"},
               QByteArray::fromBase64(wrapped.toLatin1()));
}

// The ids of the members a member list shows, in its order.
QList<int> shownMemberIds(const ChatMemberList *list)
{
    QList<int> ids;
    // Reads the list's model, not painted rows, so the result doesn't depend on the page being
    // visible or on how far the list is scrolled.
    const QAbstractItemModel *rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        ids << rows->index(row, 0).data(ChatMemberModel::IdRole).toInt();
    return ids;
}

// A "chat_update" of the Project chat as the server sends it.
QJsonObject projectUpdate(const QString &name, const QJsonArray &users,
                          const QByteArray &icon = QByteArray())
{
    // The member ids go in as given, including ids the client doesn't know yet. Several tests rely
    // on that to keep a member waiting until a "contact_update" tells who he is.
    QJsonObject record{{"id", ProjectId}, {"name", name}, {"owner", AnnaId}, {"users", users}};
    // The icon isn't a nested object: "info" is a string holding compact JSON text of its own.
    // Without an icon the field is left out altogether, not sent empty.
    if (!icon.isEmpty())
        record.insert(
            "info",
            QString::fromUtf8(QJsonDocument(QJsonObject{{"chat_icon", QString::fromLatin1(icon)}})
                                  .toJson(QJsonDocument::Compact)));
    return QJsonObject{{"command", "chat_update"}, {"chat", record}};
}

} // namespace

// Drives a real group page from both ends: inject() plays the server, the page's own signals and
// menu play the user, and fixture.frames collects what the client sends. A test usually opens the
// page, clears the frames that opening caused, acts, and then takes frames by command. Taking a
// command's frames removes them from the list, so a later look sees only what was sent since or
// what nobody expected.
class TestChatPage : public QObject {
    Q_OBJECT
    Fixture fixture;

private slots:
    // Qt Test runs init() and cleanup() around every data row too, not just around each function,
    // so a row never sees the page or frames of the row before it.
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    // Qt Test pairs the slots by name: a slot ending in _data fills the table and the slot without
    // the suffix runs once per row. Renaming one of a pair without the other leaves the test
    // without its rows.
    void menuOfOwnerAndMember_data();
    void menuOfOwnerAndMember();
    void menuEntriesLeadToTheirFrames_data();
    void menuEntriesLeadToTheirFrames();
    void textLeavesInPieces_data();
    void textLeavesInPieces();
    void noChatKeyKeepsTheText();
    void receiptsInBatches();
    void ownFileMessageIsReadAtOnce();
    void unreadableItemsAskForTheKeyOnce_data();
    void unreadableItemsAskForTheKeyOnce();
    void unreadableHistoryRecordShowsInPlace();
    void aRecordIsShownOnce_data();
    void aRecordIsShownOnce();
    void keysGoToMembersOnly_data();
    void keysGoToMembersOnly();
    void tooBigAFileNamesTheLimit();
    void savingADownload_data();
    void savingADownload();
    void keyRepliesAfterThePageWent();
    void headerFollowsTheChat();
    void chatUpdateRefillsTheMemberList();
    void updatesRebuildTheMemberListOnlyWhenItChanges();
    void membersArrivingTogetherAreShownOnce();
    void theMemberListTakesNoFocus();
    void memberFetchedLaterIsCounted();
    void memberAskedForAgainOnceAnswersAreTaken();
};

void TestChatPage::menuOfOwnerAndMember_data()
{
    QTest::addColumn<int>("chatId");
    QTest::addColumn<QStringList>("entries");
    // These entries follow the ones that depend on the role. The whole list is compared, so order
    // counts as well as presence: the owner sees six entries, a member five.
    const QStringList common{"Очистить переписку", "Пометить как прочитанное",
                             "Информация о чате", "Файлы чата"};
    QTest::newRow("owner") << OwnChatId
                           << QStringList{"Редактировать чат", "Удалить чат"} + common;
    QTest::newRow("member") << ProjectId << QStringList{"Покинуть чат"} + common;
}

void TestChatPage::menuOfOwnerAndMember()
{
    // An owner must not be offered to leave, nor a member to edit or delete. Comparing the
    // complete list catches an entry too many as well as one missing.
    QFETCH(int, chatId);
    QFETCH(QStringList, entries);
    ChatWidget *page = openGroup(fixture, chatId);
    QCOMPARE(menuTexts(page), entries);
    // Rebuilt on every click: the owner is looked at anew.
    QCOMPARE(menuTexts(page), entries);
}

void TestChatPage::menuEntriesLeadToTheirFrames_data()
{
    QTest::addColumn<int>("chatId");
    // Not a position in the menu: leaving is the first entry a member sees, yet it is picked with
    // 3. The numbers stay the same for owner and member.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("answer");
    // Title and text of the confirmation joined by "|"; empty when the entry must act without
    // asking.
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("command");
    // An empty object means that no frame may leave, which is what the rows answered with No
    // expect.
    QTest::addColumn<QJsonObject>("payload");

    const QJsonObject own{{"chat_id", OwnChatId}};
    const QJsonObject project{{"chat_id", ProjectId}};
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("delete, yes")
        << OwnChatId << 2 << yes
        << "Удалить чат|Вы уверены, что хотите удалить чат?\nЭто действие нельзя отменить"
        << "removeChatById" << own;
    // The question must be the same as in the row above; only the answer differs, and with it
    // nothing is sent.
    QTest::newRow("delete, no") << OwnChatId << 2 << no
                                << "Удалить чат|Вы уверены, что хотите удалить чат?\nЭто "
                                   "действие нельзя отменить"
                                << "removeChatById" << QJsonObject();
    // Leaving sends the same command as deleting. The two differ for the user in the question
    // asked, and on the wire here only in the chat's id.
    QTest::newRow("leave, yes") << ProjectId << 3 << yes
                                << "Покинуть чат|Вы уверены, что хотите покинуть чат?"
                                << "removeChatById" << project;
    QTest::newRow("clear, yes")
        << ProjectId << 4 << yes
        << "Очистить переписку|Вы уверены, что хотите очистить историю переписки?"
        << "clearChatHistory" << project;
    QTest::newRow("clear, no")
        << ProjectId << 4 << no
        << "Очистить переписку|Вы уверены, что хотите очистить историю переписки?"
        << "clearChatHistory" << QJsonObject();
    // No confirmation here, and the frame goes out although the page holds no unread ids:
    // "msg_ids" is then an empty array, not a missing field.
    QTest::newRow("mark read") << ProjectId << 7 << yes << QString() << "sendReadedChat"
                               << QJsonObject{{"chat_id", ProjectId}, {"msg_ids", QJsonArray()}};
}

void TestChatPage::menuEntriesLeadToTheirFrames()
{
    QFETCH(int, chatId);
    QFETCH(int, entry);
    QFETCH(int, answer);
    QFETCH(QString, asked);
    QFETCH(QString, command);
    QFETCH(QJsonObject, payload);

    ChatWidget *page = openGroup(fixture, chatId);
    // Opening the page sends frames of its own. They have to go before the entry is picked, or the
    // check for an empty list at the end would fail on them.
    fixture.frames.clear();
    QCOMPARE(pickMenuEntry(page, entry, QMessageBox::StandardButton(answer)), asked);
    const QList<QJsonObject> sent = fixture.take(command);
    // The size is checked before first() is called below, since first() on an empty list is
    // undefined.
    QCOMPARE(sent.size(), payload.isEmpty() ? 0 : 1);
    if (!payload.isEmpty())
        QCOMPARE(sent.first(), payload);
    // The expected frame has already been taken out, so anything left is a frame the menu entry
    // should not have caused.
    QVERIFY(fixture.frames.isEmpty());
}

void TestChatPage::textLeavesInPieces_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("pieces");
    // 4096 is the most a piece may hold, counted in QString's UTF-16 units, not in characters the
    // user sees. One unit more, as in the row "4097", gives a second piece holding only "b".
    const QString a4096(4096, QLatin1Char('a'));
    const QString smile = QString::fromUtf8("😀");
    QTest::newRow("short") << QStringLiteral("  привет всем \n") << QStringList{"привет всем"};
    QTest::newRow("4097") << a4096 + "b" << QStringList{a4096, "b"};
    // An exact multiple of the limit must give two full pieces and no empty third one.
    QTest::newRow("8192") << a4096 + a4096 << QStringList{a4096, a4096};
    // A pair cut at the border would leave two halves nobody can read.
    const QString before(4095, QLatin1Char('x'));
    // The emoji takes two UTF-16 units, so 4095 + 2 passes the limit by one. The first piece
    // therefore ends at 4095 units, one short of the limit, and the second holds the emoji and
    // "z", three units.
    QTest::newRow("emoji at the cut") << before + smile + "z"
                                      << QStringList{before, smile + "z"};
    // Blanks at both ends are cut off before sending, as the row "short" shows; here nothing
    // remains, so no frame may go.
    QTest::newRow("blanks only") << QStringLiteral("   \n\t ") << QStringList{};
}

void TestChatPage::textLeavesInPieces()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, pieces);
    ChatWidget *page = openGroup(fixture, ProjectId);
    fixture.frames.clear();
    page->textField()->setPlainText(typed);
    // Stands in for the return key: the field's signal is emitted directly, so the test needs
    // neither keyboard focus nor a visible window.
    emit page->textField()->sgReturnPressed();
    // Holds for every row: the field is emptied after blanks only, too, although nothing was sent.
    QVERIFY(page->textField()->toPlainText().isEmpty());
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("chatSendMsg"));
    QStringList opened;
    // Each piece is a message of its own and must open by itself, so each names the key version it
    // was encrypted with: 2, the newest the chat holds here.
    for (const QJsonObject &frame : sent) {
        QCOMPARE(frame.value("chat_id").toInt(), ProjectId);
        QCOMPARE(frame.value("key_version").toInt(), 2);
        QCOMPARE(frame.value("crypted").toInt(), 1);
        opened << QString::fromUtf8(openBuffer(frame.value("msg").toString(), ChatKeyV2));
    }
    // One comparison of the opened list covers the number of pieces, their order and their text.
    QCOMPARE(opened, pieces);
}

void TestChatPage::noChatKeyKeepsTheText()
{
    // Version 1 is entered with no key bytes: the chat knows a version, yet has nothing to encrypt
    // with. The send path has to look at the key itself, not just at whether an entry exists.
    ZD_Chat *project = chat(ProjectId);
    project->setKey(1, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
    ChatWidget *page = openGroup(fixture, ProjectId, {});
    // A key reply the window can't check lets the user type anyway.
    emit project->sgUnblockPanel();
    // Makes sure the field is open for typing, so that what holds the text back below is the
    // missing key and not a footer still waiting for one.
    QVERIFY(!page->footerWaitsForKey());
    fixture.frames.clear();
    page->textField()->setPlainText(QStringLiteral("важный текст"));
    emit page->textField()->sgReturnPressed();
    // The text must stay in the field: had it been cleared as after a normal send, the user would
    // have lost it, because no frame carries it.
    QCOMPARE(page->textField()->toPlainText(), QStringLiteral("важный текст"));
    QVERIFY(fixture.take(QStringLiteral("chatSendMsg")).isEmpty());
    // The attempt to send asks for the key once, so a later return can succeed when the reply
    // brings it.
    QCOMPARE(fixture.take(QStringLiteral("getChatKey")).size(), 1);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(notice && notice->isVisible());
}

void TestChatPage::receiptsInBatches()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    // Another conversation comes to the front. Messages for the group are then not read on arrival
    // but gather until markUnread() is called.
    fixture.openDialog(7);
    fixture.frames.clear();
    // 45 ids don't divide evenly by the batch size of 20, so the last receipt has to be a partial
    // one: 20, 20 and 5.
    for (int id = 1; id <= 45; ++id)
        inject(chatRecord(id, QStringLiteral("n%1").arg(id), ChatKeyV1, 1));
    // Shown, but not reported: no id.
    inject(chatRecord(0, QStringLiteral("без номера"), ChatKeyV1, 1));
    QVERIFY(fixture.take(QStringLiteral("sendReadedChat")).isEmpty());
    page->markUnread();
    const QList<QJsonObject> receipts = fixture.take(QStringLiteral("sendReadedChat"));
    // Has to come before the loop: the list of expected sizes below has three entries and at(i)
    // may not go past them.
    QCOMPARE(receipts.size(), 3);
    QList<int> all;
    for (int i = 0; i < receipts.size(); ++i) {
        QCOMPARE(receipts.at(i).value("msg_ids").toArray().size(), QList<int>({20, 20, 5}).at(i));
        for (const QJsonValue &id : receipts.at(i).value("msg_ids").toArray())
            all << id.toInt();
    }
    QList<int> expected;
    for (int id = 1; id <= 45; ++id)
        expected << id;
    // Joined together, the batches give 1 to 45 in order, so no id is lost or doubled at a batch
    // border, and the record with id 0 isn't among them.
    QCOMPARE(all, expected);
}

void TestChatPage::ownFileMessageIsReadAtOnce()
{
    openGroup(fixture, ProjectId);
    // With another dialog in front, Anna's file has to wait for its receipt. On a page the user is
    // looking at, the first check below would prove nothing.
    fixture.openDialog(7);
    fixture.frames.clear();
    // A file record carries its description as a plain JSON object in "msg", unlike a text, whose
    // "msg" is encrypted. The receive time grows with the id, so the two files keep their order.
    const auto file = [](int id, int from) {
        return QJsonObject{{"command", "chat_file_sent"}, {"msg_id", id}, {"chat_id", ProjectId},
                           {"from", from}, {"to", OwnId}, {"receivedtime", 1718000000 + id},
                           {"key_version", 1},
                           {"msg", QJsonObject{{"name", "plan.pdf"}, {"size", 10}, {"key", "k"}}}};
    };
    inject(file(90, AnnaId));
    QVERIFY(fixture.take(QStringLiteral("sendReadedChat")).isEmpty());
    inject(file(91, OwnId));
    // The own file takes the one waiting with it.
    QCOMPARE(receiptIds(fixture.take(QStringLiteral("sendReadedChat"))), (QList<int>{90, 91}));
}

void TestChatPage::unreadableItemsAskForTheKeyOnce_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("undecryptedId");
    // The records made with this key name version 9, while the chat holds versions 1 and 2.
    // Neither the version nor the bytes lead to a key that opens them.
    const QByteArray unknown("a-key-nobody-holds-in-this-chat!");
    QTest::newRow("message") << chatRecord(100, QStringLiteral("секрет"), unknown, 9) << 100;
    // The other handlers meet a record they can't open when it carries a text.
    const auto as = [&unknown](const char *command, int id, int from) {
        // Starts from an ordinary encrypted text and only swaps the command, so each handler gets
        // a "msg" it has to decrypt and can't.
        QJsonObject frame = chatRecord(id, QStringLiteral("секрет"), unknown, 9, from);
        frame.insert("command", command);
        frame.insert("type", "newmsg");
        return frame;
    };
    QTest::newRow("key request") << as("chat_gk_request", 101, AnnaId) << 101;
    // Sent in the user's own name, so the handler for keys sent is also tried with a record that
    // is his.
    QTest::newRow("keys sent") << as("chat_gk_sent", 102, OwnId) << 102;
    QTest::newRow("file") << as("chat_file_sent", 103, AnnaId) << 103;
}

void TestChatPage::unreadableItemsAskForTheKeyOnce()
{
    QFETCH(QJsonObject, frame);
    QFETCH(int, undecryptedId);
    ChatWidget *page = openGroup(fixture, ProjectId);
    fixture.frames.clear();
    inject(frame);
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getChatKey"));
    // One request per record. Its action_id is needed below, because the reply has to carry the
    // same id to reach the one who asked.
    QCOMPARE(asked.size(), 1);
    // While the reply is on its way the record stays off the page; an "undecrypted" row shown now
    // would be too early if the key still came.
    QVERIFY(shownTexts(page->chatModel()).isEmpty());
    // The reply brings nothing that opens it: one retry, then the row says so.
    inject(QJsonObject{{"command", "group_key"}, {"your_id", OwnId}, {"from", OwnId},
                       {"chat_id", ProjectId}, {"group_keys", QJsonObject()},
                       {"action_id", asked.first().value("action_id")}});
    QCOMPARE(shownTexts(page->chatModel()),
             QStringList{QStringLiteral("undecrypted:%1").arg(undecryptedId)});
    // The failed retry must not ask again. Otherwise every reply without the right key would cause
    // the next request, without end.
    QVERIFY(fixture.take(QStringLiteral("getChatKey")).isEmpty());
}

void TestChatPage::unreadableHistoryRecordShowsInPlace()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    fixture.frames.clear();
    const QByteArray unknown("a-key-nobody-holds-in-this-chat!");
    QJsonArray history;
    // The server's page runs from newest to oldest: 12, 11, 10. The elements of a braced list are
    // constant, so the loop works on a copy of each record to add its "type".
    for (QJsonObject record : {chatRecord(12, QStringLiteral("третье"), ChatKeyV1, 1),
                               chatRecord(11, QStringLiteral("второе"), unknown, 9),
                               chatRecord(10, QStringLiteral("первое"), ChatKeyV2, 2)}) {
        record.insert("type", "msg");
        history << record;
    }
    QJsonObject reply{{"command", "history_chat_recv"}, {"chat_id", ProjectId},
                      {"history", history}};
    inject(reply);
    // Shown oldest first, with the unreadable record between its neighbours and not at the end,
    // where a row added later would land.
    QCOMPARE(shownTexts(page->chatModel()),
             (QStringList{"первое", "undecrypted:11", "третье"}));
    // Unlike a record that is pushed, one from the history shows as undecrypted at once and asks
    // for no key; a long page of old records would otherwise send a request for each.
    QVERIFY(fixture.take(QStringLiteral("getChatKey")).isEmpty());
}

void TestChatPage::aRecordIsShownOnce_data()
{
    // A record the server pushes may also come in a history page asked for at the same time:
    // a key request the page sends while it is built comes back both ways.
    QTest::addColumn<QJsonObject>("record");
    // Records inside a history page are told apart by "type", pushed ones by "command", so the
    // paged copy needs this value in addition.
    QTest::addColumn<QString>("pagedType");
    QTest::addColumn<bool>("pushedFirst");
    const QJsonObject text = chatRecord(60, QStringLiteral("однажды"), ChatKeyV1, 1);
    const QJsonObject request{{"command", "chat_gk_request"},
                              {"msg_id", 61},
                              {"chat_id", ProjectId},
                              {"from", OwnId},
                              {"to", OwnId},
                              {"receivedtime", 1718000061}};
    // Two records in two orders make four rows. Both orders matter because the check for a known
    // id has to work in the push handlers as well as in the history handler.
    for (const bool pushedFirst : {true, false}) {
        const char *order = pushedFirst ? "pushed, then paged" : "paged, then pushed";
        QTest::addRow("text, %s", order) << text << "msg" << pushedFirst;
        QTest::addRow("own key request, %s", order) << request << "chat_gk_request" << pushedFirst;
    }
}

void TestChatPage::aRecordIsShownOnce()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, pagedType);
    QFETCH(bool, pushedFirst);
    ChatWidget *page = openGroup(fixture, ProjectId);
    // The copy differs from the pushed record only by its "type"; the msg_id stays the same, and
    // that is what marks the two as one record.
    QJsonObject paged = record;
    paged.insert("type", pagedType);
    const QJsonObject history{
        {"command", "history_chat_recv"}, {"chat_id", ProjectId}, {"history", QJsonArray{paged}}};
    inject(pushedFirst ? record : history);
    inject(pushedFirst ? history : record);
    const int id = record.value("msg_id").toInt();
    // Counts the rows with this id, not all rows, so that other rows on the page don't disturb the
    // result. The comparison adds 1 for a match and 0 otherwise.
    int shown = 0;
    for (const BaseMessage *message : messagesOf(page->chatModel()))
        shown += message->id == id;
    QCOMPARE(shown, 1);
}

void TestChatPage::keysGoToMembersOnly_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<bool>("getsKeys");
    QTest::newRow("member") << AnnaId << true;
    // Being a contact isn't what counts: 42 is a member without being a contact and gets the keys,
    // while 7 is a contact outside the chat and gets none.
    QTest::newRow("member known from chats only") << 42 << true;
    QTest::newRow("contact, no member") << 7 << false;
    QTest::newRow("unknown") << 4242 << false;
}

void TestChatPage::keysGoToMembersOnly()
{
    QFETCH(int, userId);
    QFETCH(bool, getsKeys);
    // User 7 gets a public key too, so when nothing is sent to him the reason is that he is no
    // member, not that there was no key to wrap with. All share Bob's key, so one private key file
    // opens every result.
    for (int id : {AnnaId, 7})
        fixture.user(id)->setPublicKey(fileBytes(BobPubFile));
    // Member 42 is no contact: the server tells about him when asked.
    inject(QJsonObject{
        {"command", "contact_update"},
        {"contact", QJsonObject{{"id", 42},
                                {"login", "olga"},
                                {"name", "Olga"},
                                {"pub_key", QString::fromLatin1(fileBytes(BobPubFile))}}}});
    // Confirms that 42 is known to the client before the page opens; if the update had not been
    // taken in, his row would fail for the wrong reason.
    QVERIFY(ContactList::instance()->findChatOnlyUser(42));
    ChatWidget *page = openGroup(fixture, ProjectId);
    fixture.frames.clear();
    emit page->chatView()->sendGk(userId);
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("chatSendGK"));
    // For anyone outside the chat the test ends here, after making sure that no frame with keys
    // was sent to him.
    QCOMPARE(sent.size(), getsKeys ? 1 : 0);
    if (!getsKeys)
        return;
    QCOMPARE(sent.first().value("chat_id").toInt(), ProjectId);
    QCOMPARE(sent.first().value("to").toInt(), userId);
    const QJsonObject keys = sent.first().value("u_keys").toObject();
    // A member gets every version the chat holds, not just the newest, so he can also read
    // messages written under version 1. QJsonObject returns its keys sorted, which makes the
    // comparison stable.
    QCOMPARE(keys.keys(), (QStringList{"1", "2"}));
    QCOMPARE(unwrapWith(BobKeyFile, keys.value("1").toObject().value("key").toString()),
             ChatKeyV1);
    QCOMPARE(unwrapWith(BobKeyFile, keys.value("2").toObject().value("key").toString()),
             ChatKeyV2);
    // The date goes over the wire as a string, so a number of the same value would not pass.
    QCOMPARE(keys.value("2").toObject().value("date"), QJsonValue(QStringLiteral("1718000000")));

    // No longer a member by the time the public key comes: nothing goes.
    ZD_User *boris = fixture.user(6);
    // Without a public key the page can't wrap anything yet and has to ask for it first. That
    // leaves the gap in which the membership changes below.
    QVERIFY(!boris->hasPublicKey());
    emit page->chatView()->sendGk(6);
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getPublicKey"));
    QCOMPARE(asked.size(), 1);
    ZD_Chat *project = chat(ProjectId);
    // The new list leaves out user 6 while the request for his public key is still open.
    project->fromJson(QJsonObject{{"id", ProjectId}, {"name", "Project"}, {"owner", AnnaId},
                                  {"users", QJsonArray{OwnId, AnnaId}}});
    inject(QJsonObject{{"command", "public_key"}, {"user_id", 6},
                       {"public_key", QString::fromLatin1(fileBytes(BobPubFile))},
                       {"action_id", asked.first().value("action_id")}});
    // Membership must be checked again when the public key arrives. A check made only at the time
    // of asking would hand the chat's keys to someone who has left.
    QVERIFY(fixture.take(QStringLiteral("chatSendGK")).isEmpty());
}

void TestChatPage::tooBigAFileNamesTheLimit()
{
    // The file below has 2049 bytes, one more than the limit, so it is the smallest file that must
    // be turned away. The message gives the limit in Kb: 2048 / 1024 = 2.
    ServerParameters::instance()->fromJson(QJsonObject{{"MAX_FILE_SIZE", 2048}});
    ChatWidget *page = openGroup(fixture, ProjectId);
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(2049, 'x'));
    // Closing writes out the buffered bytes; before that the size on disk could still be under the
    // limit.
    big.close();
    QStringList boxes;
    // Answers the box in place of the user and notes its text; without an answer a modal dialog
    // would hold up the test.
    ModalHooks::setDialogAnswerer([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
    // Taken before sending, so the comparison at the end shows that the refused file left no
    // placeholder row.
    const int rows = messagesOf(page->chatModel()).size();
    page->sendFileByPath(big.fileName());
    // Waits, since the box needn't have appeared by the time sendFileByPath() returns.
    QTRY_COMPARE(boxes, QStringList{QStringLiteral("Максимальный размер файла составляет 2Kb")});
    QCOMPARE(messagesOf(page->chatModel()).size(), rows);
}

void TestChatPage::keyRepliesAfterThePageWent()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    // With no public key on record, sendGk() has to ask for one, which gives the second open
    // request besides the chat key's.
    fixture.user(6)->setPublicKey(QByteArray());
    fixture.frames.clear();
    const QByteArray unknown("a-key-nobody-holds-in-this-chat!");
    inject(chatRecord(110, QStringLiteral("x"), unknown, 9));
    emit page->chatView()->sendGk(6);
    // Both action ids are kept, since the replies are injected only after the page that asked has
    // gone.
    const QList<QJsonObject> keyAsks = fixture.take(QStringLiteral("getChatKey"));
    const QList<QJsonObject> publicAsks = fixture.take(QStringLiteral("getPublicKey"));
    QCOMPARE(keyAsks.size(), 1);
    QCOMPARE(publicAsks.size(), 1);

    fixture.window()->closeModelTab(chat(ProjectId));
    // Lets the event loop finish closing the page, and the next line makes sure it is really gone;
    // otherwise the replies would still meet a living page and the test would show nothing.
    settle();
    QVERIFY(!fixture.window()->chatPage(chat(ProjectId)));
    inject(QJsonObject{{"command", "group_key"}, {"your_id", OwnId}, {"from", OwnId},
                       {"chat_id", ProjectId}, {"group_keys", QJsonObject()},
                       {"action_id", keyAsks.first().value("action_id")}});
    inject(QJsonObject{{"command", "public_key"}, {"user_id", 6},
                       {"public_key", QString::fromLatin1(fileBytes(BobPubFile))},
                       {"action_id", publicAsks.first().value("action_id")}});
    // Both replies have been handled without the page that asked for them, and the late public key
    // doesn't set off a sending of keys.
    QVERIFY(fixture.take(QStringLiteral("chatSendGK")).isEmpty());
}

void TestChatPage::headerFollowsTheChat()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    auto *name = page->findChild<QLabel *>(QStringLiteral("chat_name"));
    auto *count = page->findChild<QLabel *>(QStringLiteral("chat_num_users"));
    QCOMPARE(name->text(), QStringLiteral("Project"));
    // Counted from the chat itself, because a member listed by the server but not yet known to the
    // client is not included.
    const int members = chat(ProjectId)->members().size();
    QCOMPARE(count->text(), QStringLiteral("%1 собеседников").arg(members));
    chat(ProjectId)->fromJson(QJsonObject{{"id", ProjectId}, {"name", "Проект"},
                                          {"owner", AnnaId}, {"users", QJsonArray{OwnId, AnnaId}}});
    // Checked without waiting: the header has to follow within fromJson(), not in a later turn of
    // the event loop.
    QCOMPARE(name->text(), QStringLiteral("Проект"));
    QCOMPARE(count->text(), QStringLiteral("2 собеседников"));
    // The call button does nothing for a chat without members.
    QSignalSpy calls(fixture.window(), &Wnd_MsgHistory::sgInitChatCall);
    emit page->findChild<QZDLabel *>(QStringLiteral("call_btn_chat"))->clicked();
    // The counterpart to the check below: with two members the same click does start a call, so
    // the later silence is due to the empty member list and not to a button that isn't connected.
    QCOMPARE(calls.size(), 1);
    chat(ProjectId)->fromJson(QJsonObject{{"id", ProjectId}, {"name", "Проект"},
                                          {"owner", AnnaId}, {"users", QJsonArray{}}});
    emit page->findChild<QZDLabel *>(QStringLiteral("call_btn_chat"))->clicked();
    // Still 1, the call counted before the members were removed.
    QCOMPARE(calls.size(), 1);
}

// The information page's member list follows the chat's members by itself: with the page's
// refresh cut, a chat update still reaches it.
void TestChatPage::chatUpdateRefillsTheMemberList()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    auto *info = page->findChild<ChatInfoWidget *>();
    QVERIFY(info);
    auto *members = info->findChild<ChatMemberList *>(QStringLiteral("contactList"));
    QVERIFY(members);
    // The update below leaves two members. Starting with more makes sure the comparison can't be
    // met by a list that never changed.
    QVERIFY(shownMemberIds(members).size() > 2);
    // disconnect() returns true only if the connection was there. The check therefore fails if the
    // page's refresh is ever connected in another way, instead of letting the test pass without
    // having cut it.
    QVERIFY(disconnect(chat(ProjectId), &ZD_Chat::sgChatUpdate, info,
                       &ChatInfoWidget::infoUpdate));

    chat(ProjectId)->fromJson(QJsonObject{{"id", ProjectId}, {"name", "Project"},
                                          {"owner", AnnaId}, {"users", QJsonArray{OwnId, AnnaId}}});
    // Waits, because the list takes over new members in a later turn of the event loop.
    QTRY_COMPARE(shownMemberIds(members), (QList<int>{OwnId, AnnaId}));
}

// A chat update that leaves the members as they were rebuilds no member list, nor draws the
// chat's icon again when its text is the same; updates that change the members, however many
// come together, rebuild the list once.
void TestChatPage::updatesRebuildTheMemberListOnlyWhenItChanges()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    auto *members = page->findChild<ChatMemberList *>(QStringLiteral("contactList"));
    auto *icon = page->findChild<QLabel *>(QStringLiteral("iconChat"));
    auto *name = page->findChild<QLabel *>(QStringLiteral("nameChat"));
    QVERIFY(members && icon && name);
    // User 42 is in the chat but not known to the client yet, so four ids lead to three rows. He
    // stays the same in the updates of the loop and so gives no reason to rebuild.
    const QJsonArray everyone{OwnId, AnnaId, 6, 42};
    const QByteArray red = PictureFixtures::pngDataUrl(Qt::red);
    inject(projectUpdate(QStringLiteral("Project"), everyone, red));
    settle();
    const QList<int> shown = shownMemberIds(members);
    QCOMPARE(shown, (QList<int>{OwnId, AnnaId, 6}));
    // A pixmap that is drawn anew gets a new cache key even if it looks the same, so an equal key
    // proves that the icon was not drawn again.
    const qint64 drawn = icon->pixmap(Qt::ReturnByValue).cacheKey();

    // Attached only after the first update has settled, so the filling of the list at the start
    // isn't counted.
    QSignalSpy resets(members->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(members->model(), &QAbstractItemModel::rowsInserted);
    // The name changes every time, which proves below that the updates did reach the page.
    // Settling inside the loop handles each one by itself; without it twenty updates could merge
    // into one and hide repeated rebuilds.
    for (int update = 0; update < 20; ++update) {
        inject(projectUpdate(QStringLiteral("Project %1").arg(update), everyone, red));
        settle();
    }
    QCOMPARE(name->text(), QStringLiteral("Project 19"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).cacheKey(), drawn);

    // Four updates in one turn, three of them with members other than before.
    inject(projectUpdate(QStringLiteral("Project"), QJsonArray{OwnId, AnnaId}, red));
    inject(projectUpdate(QStringLiteral("Project"), QJsonArray{AnnaId}, red));
    inject(projectUpdate(QStringLiteral("Project"), QJsonArray{AnnaId, 6}, red));
    inject(projectUpdate(QStringLiteral("Project"), QJsonArray{AnnaId, 6}, red));
    // Nothing has changed yet: the list waits for the end of the turn, which is what lets the four
    // updates share one rebuild.
    QCOMPARE(shownMemberIds(members), shown);
    settle();
    // A single reset, straight to the last state; the states in between, such as Anna alone, never
    // reach the list.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(shownMemberIds(members), (QList<int>{AnnaId, 6}));

    // A new icon is drawn.
    inject(projectUpdate(QStringLiteral("Project"), QJsonArray{AnnaId, 6},
                         PictureFixtures::pngDataUrl(Qt::blue)));
    QVERIFY(icon->pixmap(Qt::ReturnByValue).cacheKey() != drawn);
    // The members are the same as before, so a changed icon alone must not rebuild the list.
    QCOMPARE(resets.size(), 1);
}

// Members the client did not know, answered together: the chat tells its pages once, and the
// member list gains their rows in one step rather than being rebuilt for each.
void TestChatPage::membersArrivingTogetherAreShownOnce()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    auto *members = page->findChild<ChatMemberList *>(QStringLiteral("contactList"));
    auto *count = page->findChild<QLabel *>(QStringLiteral("chat_num_users"));
    QJsonArray users{OwnId, AnnaId, 6};
    QList<int> strangers;
    // Thirty ids, 1000 to 1029, that the client has never heard of. They are kept in order because
    // the list is expected to show them in the chat's order.
    for (int id = 1000; id < 1030; ++id) {
        users.append(id);
        strangers << id;
    }
    inject(projectUpdate(QStringLiteral("Project"), users));
    settle();
    // Unknown members are left out until the server tells about them, so the list starts with
    // three rows.
    QCOMPARE(shownMemberIds(members), (QList<int>{OwnId, AnnaId, 6}));

    QSignalSpy updates(chat(ProjectId), &ZD_Chat::sgChatUpdate);
    QSignalSpy resets(members->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(members->model(), &QAbstractItemModel::rowsInserted);
    for (int id : strangers)
        inject(QJsonObject{{"command", "contact_update"},
                           {"contact", QJsonObject{{"id", id}, {"name", QString::number(id)}}}});
    // None of the answers is reported on arrival; the chat gathers them and tells its pages when
    // the event loop turns.
    QCOMPARE(updates.size(), 0);
    settle();
    QCOMPARE(updates.size(), 1);
    QCOMPARE(resets.size(), 0);
    // One insertion covers all thirty rows and there is no reset, so the three rows already shown
    // are not rebuilt.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(shownMemberIds(members), (QList<int>{OwnId, AnnaId, 6}) + strangers);
    // 3 known members and 30 new ones.
    QCOMPARE(count->text(), QStringLiteral("33 собеседников"));
}

// The information page only shows: neither a click on a member nor the tab key moves the
// keyboard focus into its list.
void TestChatPage::theMemberListTakesNoFocus()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    // The list has to be on screen for this: a hidden widget can't take the focus, and the checks
    // would then hold whatever its focus policy.
    page->openChatInfo();
    auto *members = page->findChild<ChatMemberList *>(QStringLiteral("contactList"));
    QVERIFY(QTest::qWaitForWindowExposed(members));
    // Asks about children as well, since the focus could land on a widget inside the list. No
    // focus widget at all counts as outside.
    const auto inList = [members] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == members || members->isAncestorOf(focus));
    };
    // visualRect() gives viewport coordinates, so the click must go to the viewport and not to the
    // list, whose frame would shift the point.
    QTest::mouseClick(members->viewport(), Qt::LeftButton, {},
                      members->visualRect(members->model()->index(0, 0)).center());
    QVERIFY(!inList());
    // The key goes to whichever widget has the focus at that moment, so the focus moves on with
    // each press. Checking after each one also catches a list that is merely passed through.
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page,
                        Qt::Key_Tab);
        QVERIFY(!inList());
    }
}

// A member who is no contact arrives after the page was built: header and information page
// count him and the page names him, without the chat being read again.
void TestChatPage::memberFetchedLaterIsCounted()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    auto *count = page->findChild<QLabel *>(QStringLiteral("chat_num_users"));
    auto *infoCount = page->findChild<QLabel *>(QStringLiteral("countUsers"));
    QVERIFY(count && infoCount);
    // 42 is not included yet, so the counts below must rise by exactly one.
    const int known = chat(ProjectId)->members().size();
    // The chat names 42 as a member, but the client still waits for his data; without this the
    // later update would add nobody.
    QVERIFY(ContactList::instance()->pendingChatMembers().contains(42));
    QCOMPARE(count->text(), QStringLiteral("%1 собеседников").arg(known));

    inject(QJsonObject{{"command", "contact_update"},
                       {"contact", QJsonObject{{"id", 42}, {"login", "olga"}, {"name", "Olga"}}}});
    QCOMPARE(chat(ProjectId)->members().size(), known + 1);
    // The chat itself counts the new member at once, as the line above shows; the pages are told a
    // little later, hence the wait.
    QTRY_COMPARE(count->text(), QStringLiteral("%1 собеседников").arg(known + 1));
    QCOMPARE(infoCount->text(), QStringLiteral("%1 собеседников").arg(known + 1));
    // The new member is added after the ones already shown.
    QTRY_COMPARE(shownMemberIds(page->findChild<ChatMemberList *>()).last(), 42);

    // Her text now shows under her name.
    inject(chatRecord(70, QStringLiteral("от Ольги"), ChatKeyV1, 1, 42));
    settle();
    QStringList senders;
    // Only text messages are looked at for a sender name; other rows, such as service messages,
    // are skipped by the cast.
    for (BaseMessage *message : messagesOf(page->chatModel())) {
        if (auto *text = dynamic_cast<UserSimpleMessage *>(message))
            senders << text->senderName;
    }
    // Guards last(), which may not be called on an empty list.
    QVERIFY(!senders.isEmpty());
    QCOMPARE(senders.last(), QStringLiteral("Olga"));
}

// At log-in the list is read, and the answer about a member who is no contact comes, before the
// conversation window and its flow exist: once they do, the member is asked for again.
void TestChatPage::memberAskedForAgainOnceAnswersAreTaken()
{
    // init() has already started the fixture. Stopping it takes away the window and its flow, so
    // the list below is read with nobody there to take the answers.
    fixture.stop();
    QList<int> asked;
    // The server answers each request a turn of the event loop later.
    const QMetaObject::Connection answerer = connect(
        ContactList::instance(), &ContactList::requestContactForChat, this, [this, &asked](int id) {
            // Noted before the answer is queued, so the list holds every request, including
            // repeated ones.
            asked << id;
            QMetaObject::invokeMethod(
                this,
                [id] {
                    // The id is captured by value, because this runs only after the slot that
                    // queued it has returned.
                    inject(QJsonObject{{"command", "contact_update"},
                                       {"contact", QJsonObject{{"id", id},
                                                               {"name", QString::number(id * 10)}}}});
                },
                Qt::QueuedConnection);
        });
    panel::loadFixtureList();
    settle();
    // Sorted, because the order in which the members are asked for is not part of what is tested.
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked, (QList<int>{42, 43}));
    // The answer for 42 has come, but without the flow nobody took it in, so he is still waiting.
    QVERIFY(ContactList::instance()->pendingChatMembers().contains(42));

    // The window comes up as the fixture's start builds it, on the list already read.
    ServerParameters::instance()->setPrivateKey(fileBytes(AliceKeyFile));
    WSClient::instance()->setFrameTap([this](const QString &frame) { fixture.frames << frame; });
    // The parent must exist before the flow, which is given a pointer to it. Both are stored in
    // the fixture so that cleanup() can stop them as usual.
    fixture.parent = std::make_unique<QWidget>();
    fixture.flow = std::make_unique<ContactChatFlow>(fixture.parent.get());
    settle();
    // The slot holds a reference to the local list of ids and would stay connected as long as the
    // test object lives; it has to go before this function returns.
    disconnect(answerer);
    std::sort(asked.begin(), asked.end());
    // Each member is asked for exactly twice: once when the list was read, once when the flow came
    // up.
    QCOMPARE(asked, (QList<int>{42, 42, 43, 43}));
    QVERIFY(ContactList::instance()->pendingChatMembers().isEmpty());
    const int members = chat(ProjectId)->members().size();
    ChatWidget *page = openGroup(fixture, ProjectId);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("chat_num_users"))->text(),
             QStringLiteral("%1 собеседников").arg(members));
    QVERIFY(ContactList::instance()->findChatOnlyUser(42));
}

void TestChatPage::savingADownload_data()
{
    // Whether the save dialog is confirmed.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("temporaryGone");
    // What the chosen file holds afterwards; empty bytes stand for no file.
    QTest::addColumn<QByteArray>("written");
    // Titles of the dialogs that follow the save dialog. Only a file that was really written may
    // lead to the offer to open it.
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("saved") << true << false << QByteArray("chat file bytes")
                           << QStringList{"Открыть файл"};
    QTest::newRow("cancelled") << false << false << QByteArray() << QStringList();
    // Confirmed by the user, but the source has gone: nothing is written and no offer to open the
    // file may follow.
    QTest::newRow("temporary file gone") << true << true << QByteArray() << QStringList();
}

void TestChatPage::savingADownload()
{
    QFETCH(bool, accepted);
    QFETCH(bool, temporaryGone);
    QFETCH(QByteArray, written);
    QFETCH(QStringList, questions);
    QTemporaryDir work;
    // The sandbox's download folder may not exist yet, so it is created before the save dialog is
    // needed.
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    ChatWidget *page = openGroup(fixture, ProjectId);
    auto temporary = QSharedPointer<QTemporaryFile>::create();
    QVERIFY(temporary->open());
    temporary->write("chat file bytes");
    // Brings the bytes to disk, so that they are there for anyone who reads the file by its name
    // and not through this object.
    temporary->flush();
    if (temporaryGone)
        QVERIFY(QFile::remove(temporary->fileName()));

    QString proposed;
    QStringList asked;
    // Chosen without a suffix on purpose: the page has to add ".pdf" from the name it proposed, so
    // "plan" is expected as "plan.pdf".
    const QString chosen = work.filePath(QStringLiteral("plan"));
    // Serves both kinds of dialog. A file dialog is given the chosen path and the row's answer;
    // the title of any other is noted, and No keeps the saved file from being opened in another
    // program.
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            proposed = files->selectedFiles().value(0);
            files->selectFile(chosen);
            return int(accepted ? QDialog::Accepted : QDialog::Rejected);
        }
        asked << dialog.windowTitle();
        return int(QMessageBox::No);
    });
    emit page->chatView()->fileDownloadCompleted(QStringLiteral("plan.pdf"), temporary);

    // Holds for the cancelled row as well, since the name is proposed before the user decides.
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("plan.pdf"));
    QFile saved(chosen + QStringLiteral(".pdf"));
    // A file that can't be opened compares as empty bytes, which is what the rows without a saved
    // file expect.
    QCOMPARE(saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray(), written);
    QCOMPARE(asked, questions);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatPage)
#include "tst_chatpage.moc"
