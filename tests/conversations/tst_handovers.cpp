// Keys a peer hands over: what the user is typing survives the page built again with them, in front
// or behind, on dialog and chat pages; what one hand-over costs is what the conversation lacks, at
// most a few RSA decryptions in a turn however many entries the frame carries, the rest in the
// turns after; and what can't be a key is neither read nor kept.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"

#include "Base64Layouts.h"
#include "LogCapture.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QTextCursor>

using namespace groupchat;
using KeyTable = QHash<int, QByteArray>;

namespace {

const int VeraId = 7; // a contact whose dialog stands in front of the page under test
const QByteArray KeyV4("key-version-four-from-the-peer04");

// The key wrapped for the account once per run: one openssl call for every entry of a frame.
QString wrapped(const QByteArray &key)
{
    static QHash<QByteArray, QString> made;
    if (!made.contains(key))
        made.insert(key, QString::fromLatin1(wrapFor(AlicePubFile, key)));
    return made.value(key);
}

// The same bytes as wrapped(key), their Base64 laid out by Python as senders may lay it out.
QString wrapped(const QByteArray &key, const QString &layout)
{
    static QHash<QByteArray, QHash<QString, QString>> made;
    if (!made.contains(key))
        made.insert(key, base64layouts::laidOut(QByteArray::fromBase64(wrapped(key).toLatin1())));
    return made.value(key).value(layout);
}

// The layout empty: our own encoder's Base64 of the bytes openssl made.
QJsonObject keyEntry(const QByteArray &key, const QString &layout = QString())
{
    return QJsonObject{{"date", "2024-06-01 12:00:00"},
                       {"key", layout.isEmpty() ? wrapped(key) : wrapped(key, layout)}};
}

QJsonObject handOver(bool chatPage, const QJsonValue &keys)
{
    if (chatPage)
        return QJsonObject{{"command", "chat_gk_sent"},
                           {"chat_id", ProjectId},
                           {"from", AnnaId},
                           {"to", OwnId},
                           {"msg_id", 70},
                           {"receivedtime", 1718000400},
                           {"keys", keys}};
    return QJsonObject{
        {"command", "gk_sent"},       {"from", AnnaId}, {"to", OwnId}, {"msg_id", 61},
        {"receivedtime", 1718000500}, {"keys", keys}};
}

// Versions first..last, each with the same wrapped key: as an object named by version, or as
// an array whose element i is version i (what is below first stays null).
QJsonValue offered(int first, int last, bool asArray, const QByteArray &key,
                   const QString &layout = QString())
{
    if (asArray) {
        QJsonArray list;
        for (int version = 0; version <= last; ++version)
            list.append(version < first ? QJsonValue() : QJsonValue(keyEntry(key, layout)));
        return list;
    }
    QJsonObject keys;
    for (int version = first; version <= last; ++version)
        keys.insert(QString::number(version), keyEntry(key, layout));
    return keys;
}

int decryptions()
{
    return ZD_Crypt::instance()->privateKeyDecryptions();
}

// Lets the event loop take every key waiting to be unwrapped, and what follows from them.
void drain()
{
    QTRY_VERIFY_WITH_TIMEOUT(ZD_Crypt::instance()->keyQueue()->isIdle(), 30000);
    settle();
}

// Where the table keeps the entry of `version`: the same place as long as the table was not
// copied.
const void *entryPlace(const ZDBaseChat *conversation, int version)
{
    const QHash<int, CLDeclarations::GKData> table = conversation->keys();
    const auto entry = table.constFind(version);
    return entry == table.cend() ? nullptr : &*entry;
}

} // namespace

class TestHandOvers : public QObject {
    Q_OBJECT
    Fixture fixture;

    ZDBaseChat *conversation(bool chatPage) const
    {
        if (chatPage)
            return chat(ProjectId);
        return fixture.user(AnnaId);
    }

    QWidget *openPage(bool chatPage, const KeyTable &keys)
    {
        if (chatPage)
            return openGroup(fixture, ProjectId, keys);
        return fixture.openDialog(AnnaId, keys);
    }

    ZDTextEdit *fieldOf(bool chatPage) const
    {
        QWidget *page = chatPage
                            ? static_cast<QWidget *>(fixture.window()->chatPage(chat(ProjectId)))
                            : fixture.window()->userPage(fixture.user(AnnaId));
        return page ? page->findChild<ZDTextEdit *>(QStringLiteral("text_field")) : nullptr;
    }

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void theDraftSurvivesAHandOver_data();
    void theDraftSurvivesAHandOver();
    void aHeldDraftGoesWithItsConversation_data();
    void aHeldDraftGoesWithItsConversation();
    void aHandOverUnwrapsOnlyWhatTheConversationLacks_data();
    void aHandOverUnwrapsOnlyWhatTheConversationLacks();
    void whatCannotBeAKeyIsNotKept_data();
    void whatCannotBeAKeyIsNotKept();
    void aDialogHandOverWaitsForTheServersKeys();
    void theKeyTableIsNotCopiedPerFrame_data();
    void theKeyTableIsNotCopiedPerFrame();
};

void TestHandOvers::theDraftSurvivesAHandOver_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");

    const QString text = QStringLiteral(
        "Встречаемся в пятницу,\nесли ключи дойдут 🙂");
    QTest::newRow("dialog in front, a word selected") << false << true << text << 12 << 21;
    QTest::newRow("dialog behind, the cursor mid-line") << false << false << text << 5 << 5;
    QTest::newRow("chat in front, the cursor at the end")
        << true << true << text << int(text.size()) << int(text.size());
    QTest::newRow("chat behind, selected backwards") << true << false << text << 30 << 3;
}

// The user types on a page, and the peer's hand-over brings a key the conversation lacked: the
// page is built again to read with it, and the field of the new page holds the same text, cursor
// and selection, and the focus when it had it. A page behind is built when it is next opened.
void TestHandOvers::theDraftSurvivesAHandOver()
{
    QFETCH(bool, chatPage);
    QFETCH(bool, inFront);
    QFETCH(QString, draft);
    QFETCH(int, anchor);
    QFETCH(int, position);

    // A dialog with versions 1 and 3 gets 4; a chat whose server gave 2 gets the older 1.
    const QPointer<QWidget> page =
        openPage(chatPage, chatPage ? KeyTable{{2, ChatKeyV2}} : KeyTable{{1, KeyV1}, {3, KeyV3}});
    QVERIFY(page);
    ZDTextEdit *field = fieldOf(chatPage);
    QVERIFY(field);
    field->setFocus();
    field->insertPlainText(draft);
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    QCOMPARE(field->toPlainText(), draft);
    if (!inFront) {
        fixture.openDialog(VeraId);
        QVERIFY(fixture.window()->currentConversation() != conversation(chatPage));
    }
    if (inFront)
        QTRY_VERIFY(field->hasFocus());

    inject(handOver(chatPage, chatPage ? QJsonObject{{"1", keyEntry(ChatKeyV1)}}
                                       : QJsonObject{{"4", keyEntry(KeyV4)}}));
    settle();
    QVERIFY(!page); // built again, which is what could lose the draft
    QCOMPARE(keysOf(conversation(chatPage)).size(), chatPage ? 2 : 3);
    if (!inFront) {
        QVERIFY(!fieldOf(chatPage));
        fixture.window()->openChat(conversation(chatPage), false);
        settle();
    }

    ZDTextEdit *fresh = fieldOf(chatPage);
    QVERIFY(fresh);
    QVERIFY(fresh != field);
    QCOMPARE(fresh->toPlainText(), draft);
    QCOMPARE(fresh->textCursor().anchor(), anchor);
    QCOMPARE(fresh->textCursor().position(), position);
    if (inFront)
        QTRY_VERIFY(fresh->hasFocus());
    // Taken once: a later page of the conversation starts empty.
    Wnd_MsgHistory *window = fixture.window();
    window->closeUserTab(chatPage ? window->indexOfChatTab(chat(ProjectId))
                                  : window->indexOfUserTab(fixture.user(AnnaId)));
    settle();
    window->openChat(conversation(chatPage), false);
    settle();
    QVERIFY(fieldOf(chatPage));
    QCOMPARE(fieldOf(chatPage)->toPlainText(), QString());
}

void TestHandOvers::aHeldDraftGoesWithItsConversation_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<QString>("gone"); // how the conversation goes, before it comes back
    QTest::newRow("contact deleted") << false << "contact deleted";
    QTest::newRow("chat removed") << true << "chat removed";
    QTest::newRow("dialog, every conversation cleared") << false << "cleared";
    QTest::newRow("chat, every conversation cleared") << true << "cleared";
}

// A page behind is built again with a hand-over, and what the user typed on it waits for the
// conversation's next page. The conversation goes (its contact deleted, its chat removed, every
// conversation cleared at a log-out) and comes back by the same id: its page starts empty.
void TestHandOvers::aHeldDraftGoesWithItsConversation()
{
    QFETCH(bool, chatPage);
    QFETCH(QString, gone);

    const QPointer<QWidget> page =
        openPage(chatPage, chatPage ? KeyTable{{2, ChatKeyV2}} : KeyTable{{1, KeyV1}, {3, KeyV3}});
    QVERIFY(page);
    fieldOf(chatPage)->insertPlainText(QStringLiteral("не для этого разговора"));
    fixture.openDialog(VeraId);
    inject(handOver(chatPage, chatPage ? QJsonObject{{"1", keyEntry(ChatKeyV1)}}
                                       : QJsonObject{{"4", keyEntry(KeyV4)}}));
    settle();
    QVERIFY(!page); // built again when next opened, with the draft

    if (gone == QLatin1String("contact deleted")) {
        // Deleted from another of the account's devices; the item stays, as a deleted contact.
        inject(QJsonObject{{"command", "contact_delete"}, {"msg", "user"}, {"msg_id", 90},
                           {"from", OwnId}, {"to", AnnaId}, {"receivedtime", 1718000600},
                           {"type", "contact_delete"}});
        settle();
        QVERIFY(fixture.user(AnnaId));
    } else if (gone == QLatin1String("chat removed")) {
        inject(QJsonObject{{"command", "chat_removed"}, {"chat_id", ProjectId}});
        settle();
        QVERIFY(!chat(ProjectId));
        // Its owner adds the account again.
        QJsonObject record;
        for (const QJsonValue &value :
             fixtures::readJson(QStringLiteral("../contacts/contact_list.json"))
                 .value("chats")
                 .toArray()) {
            if (value.toObject().value("id").toInt() == ProjectId)
                record = value.toObject();
        }
        inject(QJsonObject{{"command", "chat_update"}, {"chat", record}});
        settle();
        QVERIFY(chat(ProjectId));
    } else {
        // The log-out, and the next log-in's list.
        panel::loadFixtureList();
        ServerParameters::instance()->setPrivateKey(fileBytes(AliceKeyFile));
        settle();
    }

    QVERIFY(openPage(chatPage, chatPage ? KeyTable{{2, ChatKeyV2}} : KeyTable{{3, KeyV3}}));
    QVERIFY(fieldOf(chatPage));
    QCOMPARE(fieldOf(chatPage)->toPlainText(), QString());
}

void TestHandOvers::aHandOverUnwrapsOnlyWhatTheConversationLacks_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<KeyTable>("held");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("asArray");
    QTest::addColumn<int>("frames");
    // Decryptions in the turns the frames arrive in, and in all.
    QTest::addColumn<int>("inFrames");
    QTest::addColumn<int>("decrypted");
    // Versions the hand-overs added, by range; -1 for none.
    QTest::addColumn<int>("addedFirst");
    QTest::addColumn<int>("addedLast");
    // How the key's Base64 is laid out; empty: on one line by our own encoder.
    QTest::addColumn<QString>("layout");

    const int most = KeyUnwrapQueue::MostPerTurn;
    // A dialog whose server gave versions 1 and 3 takes up to version 3 + MostVersionsAhead.
    const KeyTable dialogKeys{{1, KeyV1}, {3, KeyV3}};
    const int dialogTop = 3 + Wnd_MsgHistory::MostVersionsAhead;
    QTest::newRow("dialog, one entry")
        << false << dialogKeys << 4 << 4 << false << 1 << 1 << 1 << 4 << 4 << QString();
    QTest::newRow("dialog, 2000 entries, most far above")
        << false << dialogKeys << 4 << 2003 << false << 1 << most << dialogTop - 3 << 4 << dialogTop
        << QString();
    QTest::newRow("dialog, the same frame twice")
        << false << dialogKeys << 4 << 2003 << false << 2 << most << dialogTop - 3 << 4 << dialogTop
        << QString();
    QTest::newRow("dialog, 2000 entries as an array")
        << false << dialogKeys << 4 << 2003 << true << 1 << most << dialogTop - 3 << 4 << dialogTop
        << QString();
    KeyTable everyVersion;
    for (int version = 0; version < 2000; ++version)
        everyVersion.insert(
            version, QByteArray("held-key-of-the-dialog-").append(QByteArray::number(version)));
    QTest::newRow("dialog, 2000 entries, every version held")
        << false << everyVersion << 0 << 1999 << false << 1 << 0 << 0 << -1 << -1 << QString();
    // A chat saved 50 times: every older version comes, a few per turn.
    QTest::newRow("chat, 50 entries older than the server's newest")
        << true << KeyTable{{50, ChatKeyV2}} << 0 << 49 << false << 1 << most << 50 << 0 << 49
        << QString();
    QTest::newRow("chat, 2000 entries from the server's newest on")
        << true << KeyTable{{1, ChatKeyV1}, {2, ChatKeyV2}} << 2 << 2001 << false << 1 << 0 << 0
        << -1 << -1 << QString();
    // Written elsewhere, in lines or with a line break at its end: read leniently, one version.
    QTest::newRow("dialog, one entry in 76-character lines")
        << false << dialogKeys << 4 << 4 << false << 1 << 1 << 1 << 4 << 4
        << QString("76-character lines");
    QTest::newRow("dialog, one entry with a trailing newline")
        << false << dialogKeys << 4 << 4 << false << 1 << 1 << 1 << 4 << 4
        << QString("trailing newline");
    QTest::newRow("chat, one entry in CRLF lines")
        << true << KeyTable{{2, ChatKeyV2}} << 1 << 1 << false << 1 << 1 << 1 << 1 << 1
        << QString("CRLF lines");
    QTest::newRow("chat, one entry in 76-character lines")
        << true << KeyTable{{2, ChatKeyV2}} << 1 << 1 << false << 1 << 1 << 1 << 1 << 1
        << QString("76-character lines");
}

// A frame of 2000 entries (1.5 MB, 13 s of RSA on this thread when every entry is read) costs no
// more decryptions in the turn it arrives in than a turn may spend: versions held or refused cost
// none, and the versions lacked are read in the turns after, until the conversation holds them all.
void TestHandOvers::aHandOverUnwrapsOnlyWhatTheConversationLacks()
{
    QFETCH(bool, chatPage);
    QFETCH(KeyTable, held);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, asArray);
    QFETCH(int, frames);
    QFETCH(int, inFrames);
    QFETCH(int, decrypted);
    QFETCH(int, addedFirst);
    QFETCH(int, addedLast);
    QFETCH(QString, layout);

    const QByteArray key = chatPage ? ChatKeyV1 : KeyV4;
    QVERIFY(layout.isEmpty() || !wrapped(key, layout).isEmpty());
    QVERIFY(openPage(chatPage, held));
    ZDBaseChat *target = conversation(chatPage);
    const QJsonObject frame = handOver(chatPage, offered(first, last, asArray, key, layout));
    const int before = decryptions();
    LogCapture log;
    for (int i = 0; i < frames; ++i)
        inject(frame);
    QCOMPARE(decryptions() - before, inFrames);
    drain();

    QCOMPARE(decryptions() - before, decrypted);
    KeyTable expected = held;
    for (int version = addedFirst; addedFirst >= 0 && version <= addedLast; ++version)
        expected.insert(version, key);
    QCOMPARE(keysOf(target), expected);
    // What was refused is told in a line per frame, without a byte of a key.
    QVERIFY(log.lines().filter(QStringLiteral("key version")).size() <= frames);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(wrapped(key)) && !line.contains(QString::fromLatin1(key)),
                 qPrintable(line));
}

void TestHandOvers::whatCannotBeAKeyIsNotKept_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<QJsonValue>("entry");

    const QJsonValue shortKey(QString::fromLatin1(QByteArray(256, 'k').toBase64()));
    const QJsonValue longKey(QString::fromLatin1(QByteArray(1024, 'k').toBase64()));
    const QList<QPair<const char *, QJsonValue>> entries{
        {"no key", QJsonObject{{"date", "2024-06-01 12:00:00"}}},
        {"a number for the key", QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", 7}}},
        {"an object for the key", QJsonObject{{"key", QJsonObject{{"k", "v"}}}}},
        {"an empty key", QJsonObject{{"key", ""}}},
        {"not Base64", QJsonObject{{"key", "!!! not Base64 !!!"}}},
        {"too short", QJsonObject{{"key", shortKey}}},
        {"too long", QJsonObject{{"key", longKey}}},
        // A byte off the 512 of every key wrapped for the account.
        {"511 bytes", QJsonObject{{"key", QString::fromLatin1(QByteArray(511, 'k').toBase64())}}},
        {"513 bytes", QJsonObject{{"key", QString::fromLatin1(QByteArray(513, 'k').toBase64())}}},
        {"no object", QJsonValue(12)}};
    for (const auto &kind : entries) {
        QTest::addRow("dialog, %s", kind.first) << false << kind.second;
        QTest::addRow("chat, %s", kind.first) << true << kind.second;
    }
}

// Entries that can't be keys wrapped for this account, frame after frame of them for versions the
// conversation lacks: none is decrypted, none is kept, and the key table stays as it was.
void TestHandOvers::whatCannotBeAKeyIsNotKept()
{
    QFETCH(bool, chatPage);
    QFETCH(QJsonValue, entry);

    // A chat whose server gave version 3000 lacks every version below it.
    const KeyTable held = chatPage ? KeyTable{{3000, ChatKeyV2}} : KeyTable{{1, KeyV1}, {3, KeyV3}};
    QVERIFY(openPage(chatPage, held));
    ZDBaseChat *target = conversation(chatPage);
    const int before = decryptions();
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        QJsonObject keys;
        for (int version = frame * 1000; version < (frame + 1) * 1000; ++version)
            keys.insert(QString::number(version), entry);
        inject(handOver(chatPage, keys));
    }
    drain();
    QCOMPARE(decryptions(), before);
    QCOMPARE(keysOf(target), held);
    // Told once a frame, in a line.
    QVERIFY(log.lines().filter(QStringLiteral("dropped")).size() <= 2 * 3);
}

// Keys a dialog's peer hands over before the server said anything about the dialog are held
// against the server's keys, asked for first: only a few versions above its newest are taken.
void TestHandOvers::aDialogHandOverWaitsForTheServersKeys()
{
    ZD_User *anna = fixture.user(AnnaId);
    QVERIFY(anna->keys().isEmpty());
    inject(handOver(false, QJsonObject{{"1", keyEntry(KeyV1)},
                                       {"4", keyEntry(KeyV4)},
                                       {"40", keyEntry(KeyV4)}}));
    QVERIFY(anna->keys().isEmpty());
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getGroupKey"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("user_id").toInt(), AnnaId);
    inject(QJsonObject{{"command", "group_key"},
                       {"your_id", OwnId},
                       {"from", OwnId},
                       {"user_id", AnnaId},
                       {"group_keys", QJsonObject{{"2_v", QJsonObject{{"group_key", wrapped(KeyV3)},
                                                                     {"gdate", 1718000000}}}}},
                       {"action_id", asked.first().value("action_id")}});
    drain();
    // Version 4 is within reach of the server's 2, version 40 is not.
    QCOMPARE(keysOf(anna), (KeyTable{{1, KeyV1}, {2, KeyV3}, {4, KeyV4}}));
}

void TestHandOvers::theKeyTableIsNotCopiedPerFrame_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("dialog hand-over") << "gk_sent";
    QTest::newRow("chat hand-over") << "chat_gk_sent";
    QTest::newRow("chat key reply") << "group_key";
}

// A frame that adds one key to a conversation of thousands adds it in place: the table is not
// copied whole for it (30 frames of 100,000 entries once took the client from 430 MB to 1.46 GB).
void TestHandOvers::theKeyTableIsNotCopiedPerFrame()
{
    QFETCH(QString, road);
    const bool chatPage = road != QLatin1String("gk_sent");
    KeyTable held;
    for (int version = 0; version < 3000; ++version)
        held.insert(version, QByteArray("held-key-number-").append(QByteArray::number(version)));
    held.remove(1500);
    QVERIFY(openPage(chatPage, held));
    ZDBaseChat *target = conversation(chatPage);
    const void *place = entryPlace(target, 7);
    QVERIFY(place);

    const QByteArray key = chatPage ? ChatKeyV1 : KeyV4;
    if (road == QLatin1String("group_key"))
        inject(QJsonObject{
            {"command", "group_key"},
            {"your_id", OwnId},
            {"from", OwnId},
            {"user_id", 0},
            {"chat_id", ProjectId},
            {"group_keys",
             QJsonObject{{"1500_v", QJsonObject{{"group_key", wrapped(key)}, {"gdate", 1718000000}}}}},
            {"action_id", 0}});
    else
        inject(handOver(chatPage, QJsonObject{{"1500", keyEntry(key)}}));
    drain();
    QCOMPARE(keysOf(target).value(1500), key);
    QCOMPARE(entryPlace(target, 7), place);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestHandOvers)
#include "tst_handovers.moc"
