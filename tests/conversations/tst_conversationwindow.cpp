// The window of open conversations: which page a notification reaches, with which read flag,
// and which conversation's unread counter it raises; keys handed over by a contact; pages that
// go while a key request is out.
#include "SandboxTestMain.h"

#include "DialogFixtures.h"

#include "chat/ChatView.h"
#include "contacts/ContactList.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QSignalSpy>
#include <QTabWidget>

using namespace dialog;
using KeyTable = QHash<int, QByteArray>;

namespace {

// Flattens the msg_ids of the given frames into one list, in sending order. Duplicates are kept,
// so an id receipted twice fails the comparison with the expected list, and a frame without
// msg_ids adds nothing.
QList<int> receiptIds(const QList<QJsonObject> &frames)
{
    QList<int> ids;
    for (const QJsonObject &frame : frames) {
        for (const QJsonValue &id : frame.value("msg_ids").toArray())
            ids << id.toInt();
    }
    return ids;
}

} // namespace

class TestConversationWindow : public QObject {
    Q_OBJECT
    Fixture fixture;

    // The opening of Anna's dialog goes in as a callback, leaving it to the fixture whether and
    // when to run it for the given front.
    void arrange(Front front) { fixture.arrange(front, [this] { fixture.openDialog(AnnaId); }); }

private slots:
    // Qt Test calls init and cleanup around each data row as well, so a row does not build on the
    // one before it.
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void dialogRouting_data();
    void dialogRouting();
    void contactDeleteItemReadTwice();
    void receiptOfAnItemNeverCountedLowersNothing();
    void keysFromTheContact_data();
    void keysFromTheContact();
    void keysRebuildTheCurrentPage();
    void keyRepliesAfterThePageWent();
    void opensAfterTheKeyFetch();
    void clearingLeavesTheEmptyPage();
};

// Each row gives the window's state, one frame and its expected effects. An incoming text is
// either receipted at once (in front: 0 added, receipt for 41) or counted (elsewhere: 1 added, no
// receipt), not both.
void TestConversationWindow::dialogRouting_data()
{
    // The enum travels as an int, which the test data system already knows; dialogRouting casts it
    // back to Front.
    QTest::addColumn<int>("front");
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("unreadAdded");
    QTest::addColumn<QList<int>>("readAtOnce");
    QTest::addColumn<bool>("timeSet");

    const QJsonObject message = textRecord(41, QStringLiteral("привет"), KeyV3, 3);
    QJsonObject echo = textRecord(42, QStringLiteral("моё"), KeyV3, 3, OwnId, AnnaId);
    // With a receivedtime of 0 the echo must leave the contact's last message time unset, hence
    // the false in its row.
    echo.insert("receivedtime", 0);
    // The command doubles as the record's type. Sender, receiver and time stay the same, so the
    // rows differ only in command and id.
    const auto event = [](const char *command, int id) {
        return QJsonObject{{"command", command}, {"msg_id", id}, {"from", AnnaId}, {"to", OwnId},
                           {"receivedtime", 1718000100}, {"type", command}};
    };
    using L = QList<int>;
    QTest::newRow("in front") << int(PageInFront) << message << 0 << L{41} << true;
    QTest::newRow("another page current") << int(OtherPageCurrent) << message << 1 << L{} << true;
    QTest::newRow("no active window") << int(NoActiveWindow) << message << 1 << L{} << true;
    QTest::newRow("no page") << int(PageClosed) << message << 1 << L{} << true;
    QTest::newRow("own echo") << int(OtherPageCurrent) << echo << 0 << L{} << false;
    // Live call signalling moves the last message time but raises no counter. Of the call events
    // here, only missing_call below counts as unread.
    for (const char *call : {"call_invite", "call_invite_id", "call_accept", "call_reject"})
        QTest::newRow(call) << int(OtherPageCurrent) << event(call, 43) << 0 << L{} << true;
    QTest::newRow("missing_call") << int(OtherPageCurrent) << event("missing_call", 44) << 1 << L{}
                                  << true;
    QTest::newRow("subscribe_request")
        << int(OtherPageCurrent) << event("subscribe_request", 45) << 1 << L{} << true;
    QTest::newRow("subscribe_canceled")
        << int(OtherPageCurrent) << event("subscribe_canceled", 46) << 1 << L{} << true;
    // The page is in front on purpose: were this frame taken for Anna's dialog, it would show as a
    // receipt for 41 and a set time, as in the first row.
    QJsonObject foreign = message;
    foreign.insert("to", 6);
    QTest::newRow("neither side is this account") << int(PageInFront) << foreign << 0 << L{} << false;
}

void TestConversationWindow::dialogRouting()
{
    QFETCH(int, front);
    QFETCH(QJsonObject, frame);
    QFETCH(int, unreadAdded);
    QFETCH(QList<int>, readAtOnce);
    QFETCH(bool, timeSet);

    arrange(Front(front));
    ZD_User *anna = fixture.user(AnnaId);
    // Emptied first, so that a valid time after the frame comes from this frame and not from
    // earlier data.
    anna->setLastMessageTimeText(QString());
    const int before = anna->unreadCount();
    // The spy has to exist before the frame goes in, or signals emitted while it is handled would
    // be missed.
    QSignalSpy sums(ContactList::instance(), &ContactList::sgUpdateUnread);
    inject(frame);

    QCOMPARE(anna->unreadCount() - before, unreadAdded);
    // Taking the receipts also removes them from the recorded frames, so the last check of this
    // test can demand that nothing else was sent.
    QCOMPARE(receiptIds(fixture.take(QStringLiteral("sendReaded"))), readAtOnce);
    // The blink goes with the counter: it runs exactly in the rows that add an unread item.
    QCOMPARE(fixture.window()->blinkTimer()->isActive(), unreadAdded > 0);
    QCOMPARE(anna->lastMessageTime().isValid(), timeSet);
    // The signal is expected in every row, including those that add nothing.
    QVERIFY(sums.size() >= 1);
    QVERIFY(fixture.frames.isEmpty());
}

// Follows one counted item through its life: the frame raises the counter to 1, the first reading
// sends a receipt and lowers it to 0, and a repeated reading of the same id must change nothing.
void TestConversationWindow::contactDeleteItemReadTwice()
{
    arrange(OtherPageCurrent);
    ZD_User *anna = fixture.user(AnnaId);
    // Through the flow, as the server's frame comes.
    inject(QJsonObject{{"command", "contact_delete"}, {"msg", "user"}, {"msg_id", 55},
                       {"from", AnnaId}, {"to", OwnId}, {"receivedtime", 1718000200},
                       {"type", "contact_delete"}});
    QCOMPARE(anna->unreadCount(), 1);

    UserMessageWidget *page = fixture.window()->userPage(anna);
    QVERIFY(page->pendingReads().contains(55));
    // Despite its name, this call reads the page: it sends the receipt for the pending id 55 and
    // brings the counter down.
    page->markUnread();
    QCOMPARE(receiptIds(fixture.take(QStringLiteral("sendReaded"))), QList<int>{55});
    QCOMPARE(anna->unreadCount(), 0);
    // Emits the page's signal directly to repeat the reading of 55, which has already been taken
    // off the counter.
    emit page->sgMarkReaded(AnnaId, {55});
    QCOMPARE(anna->unreadCount(), 0);

    // The blink stops on the first tick that finds nothing unread.
    QVERIFY(fixture.window()->blinkTimer()->isActive());
    // The slot is called by hand, so the test need not wait for the timer's interval.
    fixture.window()->blinkTimerSlot();
    QVERIFY(!fixture.window()->blinkTimer()->isActive());
}

void TestConversationWindow::receiptOfAnItemNeverCountedLowersNothing()
{
    arrange(PageInFront);
    ZD_User *anna = fixture.user(AnnaId);
    // Something else left one unread; the item comes while the dialog is in front.
    anna->setUnreadCount(1);
    // Since the dialog is in front, 57 is receipted at once without being counted. The 1 set above
    // belongs to another item, so the receipt must leave it at 1.
    inject(QJsonObject{{"command", "contact_delete"}, {"msg", "user"}, {"msg_id", 57},
                       {"from", AnnaId}, {"to", OwnId}, {"receivedtime", 1718000300},
                       {"type", "contact_delete"}});
    QCOMPARE(receiptIds(fixture.take(QStringLiteral("sendReaded"))), QList<int>{57});
    QCOMPARE(anna->unreadCount(), 1);
    // Nor does a receipt ever take a counter below 0.
    anna->setUnreadCount(0);
    emit fixture.window()->userPage(anna)->sgMarkReaded(AnnaId, {57});
    QCOMPARE(anna->unreadCount(), 0);
}

// Each row gives the key table before the frame, the raw keys value of the frame, and the table
// expected afterwards. That value is a QJsonValue because objects, arrays and plain text all have
// to be handled.
void TestConversationWindow::keysFromTheContact_data()
{
    QTest::addColumn<KeyTable>("held");
    QTest::addColumn<QJsonValue>("keys");
    QTest::addColumn<bool>("pageOpen");
    QTest::addColumn<KeyTable>("after");
    QTest::addColumn<int>("from");

    // The keys differ, so the resulting table shows which entry ended up under which version.
    const QByteArray k0("key-version-zero-from-the-peer00");
    const QByteArray k2("key-version-two-from-the-peer-02");
    const QString w0 = QString::fromLatin1(wrapFor(AlicePubFile, k0));
    const QString w2 = QString::fromLatin1(wrapFor(AlicePubFile, k2));
    const auto entry = [](const QString &wrapped) {
        return QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", wrapped}};
    };
    using H = KeyTable;
    const H held{{1, KeyV1}};
    QTest::newRow("object, no page") << held << QJsonValue(QJsonObject{{"2", entry(w2)}}) << false
                                     << H{{1, KeyV1}, {2, k2}} << AnnaId;
    QTest::newRow("object, page open") << held << QJsonValue(QJsonObject{{"2", entry(w2)}}) << true
                                       << H{{1, KeyV1}, {2, k2}} << AnnaId;
    // Element i is version i; the usable version 1 held keeps its key.
    QTest::newRow("array") << held << QJsonValue(QJsonArray{entry(w0), entry(w2)}) << false
                           << H{{0, k0}, {1, KeyV1}} << AnnaId;
    // Version 1 arrives with k2 inside, but a usable held key is not replaced, so the table stays
    // as it was.
    QTest::newRow("another key for a held version")
        << held << QJsonValue(QJsonObject{{"1", entry(w2)}}) << true << held << AnnaId;
    // One bad entry must not spoil the rest: version 1 keeps KeyV1 while version 2 from the same
    // frame is stored.
    QTest::newRow("unreadable entry keeps the held key")
        << held << QJsonValue(QJsonObject{{"1", entry("bm90IGEga2V5")}, {"2", entry(w2)}}) << false
        << H{{1, KeyV1}, {2, k2}} << AnnaId;
    // No empty entry for version 5 may be left behind either, since the whole table is compared.
    QTest::newRow("unreadable new version is not kept")
        << held << QJsonValue(QJsonObject{{"5", entry("bm90IGEga2V5")}}) << false << held
        << AnnaId;
    QTest::newRow("empty object") << held << QJsonValue(QJsonObject()) << true << held << AnnaId;
    QTest::newRow("a text") << held << QJsonValue("keys") << false << held << AnnaId;
    // A name that does not parse as a number is dropped; it must not end up under version 0.
    QTest::newRow("version not a number")
        << held << QJsonValue(QJsonObject{{"two", entry(w2)}}) << false << held << AnnaId;
    // Another contact's keys belong to the dialog with her.
    QTest::newRow("from another contact")
        << held << QJsonValue(QJsonObject{{"1", entry(w2)}, {"2", entry(w2)}}) << true << held << 7;
}

void TestConversationWindow::keysFromTheContact()
{
    QFETCH(KeyTable, held);
    QFETCH(QJsonValue, keys);
    QFETCH(bool, pageOpen);
    QFETCH(KeyTable, after);
    QFETCH(int, from);

    ZD_User *anna = fixture.user(AnnaId);
    // Both branches leave the same keys held; they differ in whether a page is open when the frame
    // arrives.
    if (pageOpen)
        fixture.openDialog(AnnaId, held);
    else
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            anna->setKey(it.key(), CLDeclarations::GKData{QDateTime(), true, it.value()});
    inject(QJsonObject{{"command", "gk_sent"},
                       {"from", from},
                       {"to", OwnId},
                       {"msg_id", 60},
                       {"receivedtime", 1718000400},
                       {"keys", keys}});
    // Only the key bytes are compared with the expected table. The valid flag is checked on its
    // own: it must be set exactly where the key is not empty.
    KeyTable stored;
    const auto table = anna->keys();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        stored.insert(it.key(), it->key);
        QCOMPARE(it->valid, !it->key.isEmpty());
    }
    QCOMPARE(stored, after);
}

void TestConversationWindow::keysRebuildTheCurrentPage()
{
    // A QPointer turns null when the page is deleted, which is how the test sees that it was
    // replaced; a plain pointer would dangle.
    QPointer<UserMessageWidget> old = fixture.openDialog(AnnaId);
    const QByteArray k4("key-version-four-from-the-peer04");
    // The date is a number here, while the rows of keysFromTheContact send it as text.
    inject(QJsonObject{{"command", "gk_sent"}, {"from", AnnaId}, {"to", OwnId}, {"msg_id", 61},
                       {"receivedtime", 1718000500},
                       {"keys", QJsonObject{{"4", QJsonObject{{"date", 1718000500},
                                                              {"key", QString::fromLatin1(wrapFor(AlicePubFile, k4))}}}}}});
    settle();
    QVERIFY(!old);
    UserMessageWidget *fresh = fixture.window()->userPage(fixture.user(AnnaId));
    QVERIFY(fresh);
    // The rebuilt page must be current again, and the new version 4 must now be the contact's last
    // key.
    QCOMPARE(fixture.window()->currentContact(), fixture.user(AnnaId));
    QCOMPARE(fixture.user(AnnaId)->lastKey(), k4);

    // Keys this account handed over show as an item; the page stays.
    inject(QJsonObject{{"command", "gk_sent"}, {"from", OwnId}, {"to", AnnaId}, {"msg_id", 62},
                       {"receivedtime", 1718000600}, {"type", "gk_sent"}});
    settle();
    QCOMPARE(fixture.window()->userPage(fixture.user(AnnaId)), fresh);
}

void TestConversationWindow::keyRepliesAfterThePageWent()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    // Drops what opening the dialog sent, so the counts below cover only the three requests that
    // follow.
    fixture.frames.clear();
    // A message needing a key fetch, a key hand-over needing the public key, a note to the
    // favourites needing the account's key: all three wait for replies.
    inject(textRecord(80, QStringLiteral("x"), QByteArray("unknown-key-unknown-key-unknown!"), 9));
    emit page->chatView()->sendGk(AnnaId);
    emit page->chatView()->saveToFavorites(QStringLiteral("note"));
    const QList<QJsonObject> keyAsks = fixture.take(QStringLiteral("getGroupKey"));
    const QList<QJsonObject> publicAsks = fixture.take(QStringLiteral("getPublicKey"));
    // Two group key requests, for the message and for the favourites note; the hand-over accounts
    // for the one public key request.
    QCOMPARE(keyAsks.size(), 2);
    QCOMPARE(publicAsks.size(), 1);

    // The page has to be gone before any reply arrives, otherwise the replies would find their
    // requester alive.
    fixture.window()->closeUserTab(fixture.window()->indexOfUserTab(fixture.user(AnnaId)));
    settle();
    QVERIFY(!fixture.window()->userPage(fixture.user(AnnaId)));

    // Each reply repeats the action_id and user_id of its own request, which is what ties the two
    // together.
    for (const QJsonObject &ask : keyAsks)
        inject(QJsonObject{{"command", "group_key"}, {"your_id", OwnId}, {"from", OwnId},
                           {"user_id", ask.value("user_id")}, {"group_keys", QJsonObject()},
                           {"action_id", ask.value("action_id")}});
    inject(QJsonObject{{"command", "public_key"}, {"user_id", AnnaId},
                       {"public_key", QString::fromLatin1(fileBytes(BobPubFile))},
                       {"action_id", publicAsks.first().value("action_id")}});
    // With the page gone, neither the key hand-over nor the note may still be sent.
    QVERIFY(fixture.take(QStringLiteral("sendGKtoUser")).isEmpty());
    QVERIFY(fixture.take(QStringLiteral("sendMsg")).isEmpty());
}

void TestConversationWindow::opensAfterTheKeyFetch()
{
    ZD_User *gleb = fixture.user(8);
    // The test depends on this contact having no key, as that is what makes opening wait for a
    // fetch.
    QVERIFY(gleb->keys().isEmpty());
    fixture.window()->openChat(gleb, true);
    QVERIFY(!fixture.window()->userPage(gleb));
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getGroupKey"));
    QCOMPARE(asked.size(), 1);
    const QByteArray key("a-dialog-key-for-gleb-and-me-001");
    // Entries in this reply carry group_key and gdate, not the key and date of gk_sent, and the
    // entry's name is not a plain number; the page must open all the same.
    inject(QJsonObject{{"command", "group_key"}, {"your_id", OwnId}, {"from", OwnId},
                       {"user_id", 8},
                       {"group_keys", QJsonObject{{"1ab", QJsonObject{{"group_key", QString::fromLatin1(wrapFor(AlicePubFile, key))},
                                                                       {"gdate", 1718000000}}}}},
                       {"action_id", asked.first().value("action_id")}});
    QVERIFY(fixture.window()->userPage(gleb));
    QCOMPARE(fixture.window()->currentContact(), gleb);
}

void TestConversationWindow::clearingLeavesTheEmptyPage()
{
    fixture.openDialog(AnnaId);
    // With two dialogs open, a single remaining tab shows that both pages went and the default one
    // took their place.
    fixture.openDialog(7);
    fixture.window()->clearAllHistoty();
    settle();
    QCOMPARE(fixture.window()->tabs()->count(), 1);
    QCOMPARE(fixture.window()->tabs()->tabText(0), QStringLiteral("default"));
    QCOMPARE(fixture.window()->currentConversation(), nullptr);
    // Closing the last, empty page hides the window.
    fixture.window()->closeUserTab(0);
    QVERIFY(fixture.window()->isHidden());
}

// Provides the program's entry point. The moc output is included after it because a Q_OBJECT class
// is declared in this source file.
KORVAIN_SANDBOXED_TEST_MAIN(TestConversationWindow)
#include "tst_conversationwindow.moc"
