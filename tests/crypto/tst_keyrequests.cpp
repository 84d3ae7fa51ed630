#include "SandboxTestMain.h"

#include "Base64Layouts.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/RsaKey.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A reply as the server sends it, through the client's dispatcher.
void inject(const QString &command, QJsonObject reply)
{
    reply.insert("command", command);
    WSClient::instance()->injectFrame(
        QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

struct Frame {
    QString command;
    QJsonObject json;
};

} // namespace

// Key requests leave with an action id; the replies fill the contact list by version and then
// run exactly the callback that asked.
class TestKeyRequests : public QObject {
    Q_OBJECT
    QPair<QByteArray, QByteArray> mine, theirs;
    QVector<Frame> frames; // what the client sent during the test
    ZD_Crypt *crypt = nullptr;
    ContactList *list = nullptr;
    ZD_User *me = nullptr;
    ZD_User *anna = nullptr;
    ZD_Chat *chat = nullptr;
    const int myId = 1, annaId = 2, chatId = 10;

    QTemporaryDir files;
    // keyOf(1) wrapped for this account by the openssl command line (RSA-OAEP, SHA-1), its
    // Base64 laid out by Python in every way a sender may.
    QHash<QString, QString> wrappedElsewhere;

    QString wrapForMe(const QByteArray &key) const
    {
        return QString::fromLatin1(ZD_Crypt::rsaPublicEncrypt(key, mine.first).toBase64());
    }

    // A reply's "group_keys" from versions written as "1 2 3!", "!" marking an entry that can't
    // be read; each usable version's key is keyOf(version).
    QJsonObject keysOf(const QString &versions) const
    {
        QJsonObject keys;
        for (const QString &v : versions.split(' ', Qt::SkipEmptyParts)) {
            const int version = QString(v).remove('!').toInt();
            keys.insert(
                QString::number(version) + "ab",
                entry(v.endsWith('!') ? QString("bm90IGEga2V5") : wrapForMe(keyOf(version))));
        }
        return keys;
    }

    static QByteArray keyOf(int version) { return QByteArray(32, char('@' + version)); }

    static QJsonObject entry(const QString &wrapped, const QString &date = "2024-05-01 10:00:00")
    {
        return QJsonObject{{"group_key", wrapped}, {"gdate", date}};
    }

    QVector<Frame> sent(const QString &command) const
    {
        QVector<Frame> found;
        for (const Frame &frame : frames)
            if (frame.command == command)
                found << frame;
        return found;
    }

    // Signs an account in as the dispatcher leaves it: its id, its private key, its list.
    void signIn(int ownId, const QByteArray &privatePem, const QJsonArray &users,
                const QJsonArray &chats = {})
    {
        ServerParameters::instance()->setMyUserId(ownId);
        ServerParameters::instance()->setPrivateKey(privatePem);
        list->loadContactList(QJsonObject{{"users", users}, {"chats", chats}});
    }

    QJsonObject chatReply(const QJsonObject &groupKeys, int actionId) const
    {
        return QJsonObject{{"your_id", myId},          {"from", myId},
                           {"user_id", 0},             {"chat_id", chatId},
                           {"group_keys", groupKeys},  {"my_pub_key", QString::fromLatin1(mine.first)},
                           {"action_id", actionId}};
    }

    QJsonObject dialogReply(const QJsonObject &groupKeys, int actionId) const
    {
        return QJsonObject{{"your_id", myId},
                           {"from", annaId},
                           {"user_id", annaId},
                           {"chat_id", 0},
                           {"group_keys", groupKeys},
                           {"my_pub_key", QString::fromLatin1(mine.first)},
                           {"user_pub_key", QString::fromLatin1(theirs.first)},
                           {"currtime", "2024-06-01 12:00:00"},
                           {"action_id", actionId}};
    }

private slots:
    void initTestCase()
    {
        mine = ZD_Crypt::generateRsaKeyPair();
        theirs = ZD_Crypt::generateRsaKeyPair();
        QVERIFY(!mine.first.isEmpty() && !theirs.first.isEmpty());
        QFile publicKey(files.filePath("mine.pub.pem"));
        QVERIFY(publicKey.open(QIODevice::WriteOnly) && publicKey.write(mine.first) > 0);
        publicKey.close();
        QProcess openssl;
        openssl.start("openssl", {"pkeyutl", "-encrypt", "-pubin", "-inkey", publicKey.fileName(),
                                  "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt",
                                  "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1"});
        openssl.write(keyOf(1));
        openssl.closeWriteChannel();
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        wrappedElsewhere = base64layouts::laidOut(openssl.readAllStandardOutput());
        QCOMPARE(wrappedElsewhere.size(), base64layouts::layouts().size());
        crypt = ZD_Crypt::instance();
        list = ContactList::instance();
        WSClient::instance()->setFrameTap([this](const QString &frame) {
            const int eq = frame.indexOf('=');
            frames << Frame{frame.left(eq),
                            QJsonDocument::fromJson(frame.mid(eq + 1).toUtf8()).object()};
        });
    }

    void init()
    {
        frames.clear();
        signIn(myId, mine.second,
               {QJsonObject{{"id", myId}, {"name", "Me"}, {"auth", "authed"}},
                QJsonObject{{"id", annaId}, {"name", "Anna"}, {"auth", "authed"},
                            {"pub_key", QString::fromLatin1(theirs.first)}}},
               {QJsonObject{{"id", chatId}, {"name", "Team"}}});
        me = list->findUser(myId);
        anna = list->findUser(annaId);
        chat = list->findChat(chatId);
        QVERIFY(me && anna && chat);
        QCOMPARE(ContactList::currentUser(), me);
    }

    void cleanup()
    {
        crypt->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
        list->clearAtLogout();
        flushDeletes();
    }

    void cleanupTestCase() { WSClient::instance()->setFrameTap(nullptr); }

    // Ids only grow: a late or repeated reply never reaches a newer request.
    void actionIdsAndCallbacks()
    {
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetGroupKey);
        QSignalSpy chatSent(crypt, &ZD_Crypt::sgGetChatKey);
        QStringList ran;
        crypt->requestGroupKey(anna, [&] { ran << "first"; });
        crypt->requestChatKey(chat, [&] { ran << "second"; });
        QCOMPARE(sent.count(), 1);
        QCOMPARE(chatSent.count(), 1);
        const int first = sent.at(0).at(1).toInt();
        const int second = chatSent.at(0).at(1).toInt();
        QCOMPARE(sent.at(0).at(0).toInt(), annaId);
        QVERIFY(second > first);

        const QByteArray key(32, 'k');
        QJsonObject reply = dialogReply({{"1ab", entry(wrapForMe(key))}}, second);
        reply["user_id"] = 0;
        reply["chat_id"] = chatId;
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran, QStringList{"second"});
        reply = dialogReply({{"1ab", entry(wrapForMe(key))}}, first);
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran, (QStringList{"second", "first"}));

        // The same reply again runs nothing; the next request gets a fresh id.
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran.size(), 2);
        crypt->requestGroupKey(anna, [&] { ran << "third"; });
        QVERIFY(sent.at(1).at(1).toInt() > second);
        reply = dialogReply({}, first);
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran.size(), 2);
    }

    void versionsFromMemberNames_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("version");
        QTest::newRow("12ab") << "12ab" << 12;
        QTest::newRow("5") << "5" << 0;
        QTest::newRow("xy") << "xy" << 0;
        QTest::newRow("-3zz") << "-3zz" << -3;
        QTest::newRow("7_1") << "7_1" << 7;
    }

    void versionsFromMemberNames()
    {
        QFETCH(QString, member);
        QFETCH(int, version);
        const QByteArray key = ZD_Crypt::randomBytes(32);
        QJsonObject reply = dialogReply({{member, entry(wrapForMe(key))}}, 0);
        crypt->gotGroupKey(&reply);
        const auto keys = anna->keys();
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys.value(version).key, key);
        QVERIFY(keys.value(version).valid);
        QCOMPARE(keys.value(version).date, QDateTime::fromString("2024-05-01 10:00:00", "yyyy-MM-dd HH:mm:ss"));
    }

    // No usable newest key: a dialog key is made, sent wrapped for both sides, and stored
    // under the next version with the server's time.
    void newDialogKey_data()
    {
        QTest::addColumn<bool>("lowerUsable");
        QTest::addColumn<int>("expectedVersion");
        QTest::newRow("no keys at all") << false << 0;
        QTest::newRow("newest unreadable") << true << 4;
    }

    void newDialogKey()
    {
        QFETCH(bool, lowerUsable);
        QFETCH(int, expectedVersion);
        QJsonObject keys;
        if (lowerUsable) {
            keys.insert("2ab", entry(wrapForMe(QByteArray(32, 'a'))));
            keys.insert("3ab", entry("bm90IGEga2V5"));
        }
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        QJsonObject reply = dialogReply(keys, 0);
        crypt->gotGroupKey(&reply);

        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toInt(), annaId);
        const QByteArray stored = anna->keys().value(expectedVersion).key;
        QCOMPARE(stored.size(), 32);
        QCOMPARE(anna->lastKeyVersion(), expectedVersion);
        QCOMPARE(anna->keys().value(expectedVersion).date,
                 QDateTime::fromString("2024-06-01 12:00:00", "yyyy-MM-dd HH:mm:ss"));
        const QByteArray myCopy = QByteArray::fromBase64(saved.at(0).at(1).toByteArray());
        const QByteArray theirCopy = QByteArray::fromBase64(saved.at(0).at(2).toByteArray());
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(myCopy, mine.second), stored);
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(theirCopy, theirs.second), stored);
    }

    // Our copy of a new dialog key is wrapped for the private key we hold, even when the server
    // names another public key as ours.
    void ownCopyUsesOurOwnKey()
    {
        const auto stranger = ZD_Crypt::generateRsaKeyPair();
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        QJsonObject reply = dialogReply({}, 0);
        reply["my_pub_key"] = QString::fromLatin1(stranger.first);
        crypt->gotGroupKey(&reply);
        QCOMPARE(saved.count(), 1);
        const QByteArray myCopy = QByteArray::fromBase64(saved.at(0).at(1).toByteArray());
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(myCopy, mine.second), anna->lastKey());
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt(myCopy, stranger.second).isEmpty());
    }

    // A key the peer can't unwrap is no dialog key: nothing is made or sent.
    void noDialogKeyWithoutThePeersPublicKey_data()
    {
        QTest::addColumn<QByteArray>("peerKey");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("unreadable") << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n");
    }

    void noDialogKeyWithoutThePeersPublicKey()
    {
        QFETCH(QByteArray, peerKey);
        anna->setPublicKey(peerKey);
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        QVERIFY(crypt->createDialogKey(annaId).isEmpty());
        QCOMPARE(saved.count(), 0);
    }

    // A contact without a public key: the key is fetched first and the dialog key made only
    // once there is one; without one the caller's callback finds no current key.
    void dialogKeyWaitsForThePeersPublicKey_data()
    {
        QTest::addColumn<QJsonValue>("served");
        QTest::addColumn<bool>("made");
        QTest::newRow("key arrives") << QJsonValue(QString::fromLatin1(theirs.first)) << true;
        QTest::newRow("server has none") << QJsonValue(QString()) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }

    void dialogKeyWaitsForThePeersPublicKey()
    {
        QFETCH(QJsonValue, served);
        QFETCH(bool, made);
        anna->setPublicKey(QByteArray());
        bool ran = false;
        crypt->requestGroupKey(anna, [&] { ran = true; });
        QCOMPARE(sent("getGroupKey").size(), 1);
        const int actionId = sent("getGroupKey").at(0).json.value("action_id").toInt();
        QJsonObject reply = dialogReply({}, actionId);
        reply["user_pub_key"] = QString();
        inject("group_key", reply);

        QCOMPARE(sent("getPublicKey").size(), 1);
        const QJsonObject ask = sent("getPublicKey").at(0).json;
        QCOMPARE(ask.value("user_id").toInt(), annaId);
        QVERIFY(sent("saveGroupKey").isEmpty());
        QVERIFY(anna->keys().isEmpty());
        QVERIFY(!ran);

        inject("public_key", QJsonObject{{"user_id", annaId},
                                         {"public_key", served},
                                         {"action_id", ask.value("action_id")}});
        QVERIFY(ran);
        const QVector<Frame> saves = sent("saveGroupKey");
        if (!made) {
            QVERIFY(saves.isEmpty());
            QVERIFY(anna->keys().isEmpty());
            return;
        }
        QCOMPARE(saves.size(), 1);
        QCOMPARE(anna->lastKeyVersion(), 0);
        const CLDeclarations::GKData stored = anna->keys().value(0);
        QVERIFY(stored.valid);
        QCOMPARE(stored.key.size(), 32);
        QCOMPARE(stored.date, QDateTime::fromString("2024-06-01 12:00:00", "yyyy-MM-dd HH:mm:ss"));
        const QJsonObject save = saves.at(0).json;
        QCOMPARE(save.value("user_id").toInt(), annaId);
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(
                     QByteArray::fromBase64(save.value("user_group_key").toString().toLatin1()),
                     theirs.second),
                 stored.key);
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(
                     QByteArray::fromBase64(save.value("my_group_key").toString().toLatin1()),
                     mine.second),
                 stored.key);
    }

    void currentKeyMakesNoNewKey()
    {
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        const QByteArray key = ZD_Crypt::randomBytes(32);
        QJsonObject reply = dialogReply({{"1ab", entry("garbage")}, {"2ab", entry(wrapForMe(key))}}, 0);
        crypt->gotGroupKey(&reply);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(anna->lastKey(), key);
        QVERIFY(!anna->keys().value(1).valid);
    }

    // A reply overlays the versions held: what it leaves out stays, an entry it brings that we
    // can't read keeps the key we could, and "current" is judged on the result. Maps are
    // written as versions, "!" marking an unusable entry; the result names where each key came
    // from, "new" a dialog key made for want of a current one.
    void keyMapMerge_data()
    {
        QTest::addColumn<bool>("isChat");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QString>("result");
        QTest::newRow("held versions kept, not read again")
            << false << "1 2" << "2 3" << "1=held 2=held 3=arrived";
        QTest::newRow("reply omits all") << false << "1 2" << "" << "1=held 2=held";
        QTest::newRow("held version undecryptable")
            << false << "1 2" << "2!" << "1=held 2=held";
        QTest::newRow("undecryptable older than held newest")
            << false << "5" << "3!" << "3=unusable 5=held";
        QTest::newRow("undecryptable newest")
            << false << "1 2" << "3!" << "1=held 2=held 3=unusable 4=new";
        QTest::newRow("unusable held entry replaced")
            << false << "1 2!" << "2" << "1=held 2=arrived";
        QTest::newRow("unusable both ways") << false << "2!" << "2!" << "2=unusable 3=new";
        QTest::newRow("nothing anywhere") << false << "" << "" << "0=new";
        QTest::newRow("chat keeps older version")
            << true << "1 2" << "3" << "1=held 2=held 3=arrived";
        QTest::newRow("chat entry undecryptable") << true << "1 2" << "2!" << "1=held 2=held";
    }

    void keyMapMerge()
    {
        QFETCH(bool, isChat);
        QFETCH(QString, held);
        QFETCH(QString, arriving);
        QFETCH(QString, result);
        ZDBaseChat *item = isChat ? static_cast<ZDBaseChat *>(chat) : anna;
        const QDateTime heldDate(QDate(2023, 1, 1), QTime(9, 0));
        auto heldKey = [](int v) { return QByteArray(32, char('a' + v)); };
        auto arrivedKey = [](int v) { return QByteArray(32, char('A' + v)); };

        for (const QString &v : held.split(' ', Qt::SkipEmptyParts)) {
            const bool usable = !v.endsWith('!');
            const int version = QString(v).remove('!').toInt();
            item->setKey(version, {heldDate, usable, usable ? heldKey(version) : QByteArray()});
        }
        QJsonObject keys;
        for (const QString &v : arriving.split(' ', Qt::SkipEmptyParts)) {
            const bool usable = !v.endsWith('!');
            const int version = QString(v).remove('!').toInt();
            keys.insert(QString::number(version) + "ab",
                        entry(usable ? wrapForMe(arrivedKey(version)) : QString("bm90IGEga2V5")));
        }
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        QJsonObject reply = dialogReply(keys, 0);
        if (isChat) {
            reply["user_id"] = 0;
            reply["chat_id"] = chatId;
        }
        crypt->gotGroupKey(&reply);

        const QStringList expected = result.split(' ');
        const auto got = item->keys();
        QCOMPARE(got.size(), expected.size());
        for (const QString &e : expected) {
            const int version = e.section('=', 0, 0).toInt();
            const QString from = e.section('=', 1);
            QVERIFY2(got.contains(version), qPrintable(e));
            const CLDeclarations::GKData data = got.value(version);
            if (from == "held") {
                QVERIFY2(data.valid && data.key == heldKey(version), qPrintable(e));
                QCOMPARE(data.date, heldDate);
            } else if (from == "arrived") {
                QVERIFY2(data.valid && data.key == arrivedKey(version), qPrintable(e));
            } else if (from == "unusable") {
                QVERIFY2(!data.valid && data.key.isEmpty(), qPrintable(e));
            } else {
                QCOMPARE(from, QString("new"));
                QCOMPARE(saved.count(), 1);
                QVERIFY(data.valid);
                QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(
                             QByteArray::fromBase64(saved.at(0).at(1).toByteArray()), mine.second),
                         data.key);
            }
        }
        if (!result.contains("new"))
            QCOMPARE(saved.count(), 0);
    }

    // An entry we can't read now keeps the key we could read before, and judges "current".
    void unreadableEntryKeepsHeldKey()
    {
        const QByteArray held = ZD_Crypt::randomBytes(32);
        anna->setKey(3, {QDateTime::currentDateTime(), true, held});
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        QJsonObject reply = dialogReply({{"3ab", entry("not decryptable")}}, 0);
        crypt->gotGroupKey(&reply);
        QCOMPARE(anna->keys().value(3).key, held);
        QCOMPARE(saved.count(), 0);
    }

    void chatUnblocksOnlyForChats_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<int>("unblocked");
        QTest::newRow("chat reply") << 0 << 1;
        QTest::newRow("dialog reply") << annaId << 0;
    }

    void chatUnblocksOnlyForChats()
    {
        QFETCH(int, userId);
        QFETCH(int, unblocked);
        QSignalSpy spy(chat, &ZD_Chat::sgUnblockPanel);
        const QByteArray key = ZD_Crypt::randomBytes(32);
        QJsonObject reply{{"your_id", myId}, {"from", 0}, {"user_id", userId}, {"chat_id", chatId},
                          {"group_keys", QJsonObject{{"4ab", entry(wrapForMe(key))}}}, {"action_id", 0}};
        crypt->gotGroupKey(&reply);
        QCOMPARE(spy.count(), unblocked);
        if (userId == 0)
            QCOMPARE(chat->lastKey(), key);
    }

    // A reply for another account stores nothing, but it ends its request: the callback runs with
    // what the conversation holds, a request that joined it for a version it lacks goes out on its
    // own, and later requests are not held back by it.
    void aRefusedReplyEndsItsRequest()
    {
        QStringList ran;
        crypt->requestChatKey(chat, [&] { ran << "first"; });
        crypt->requestChatKey(
            chat, [&] { ran << "joined"; }, 1);
        QCOMPARE(sent("getChatKey").size(), 1);
        QJsonObject reply =
            chatReply(keysOf("1"), sent("getChatKey").at(0).json.value("action_id").toInt());
        reply["your_id"] = 77;
        reply["from"] = 78;
        inject("group_key", reply);
        QCOMPARE(ran, QStringList{"first"});
        QVERIFY(chat->keys().isEmpty());
        QCOMPARE(sent("getChatKey").size(), 2);

        crypt->requestChatKey(chat, [&] { ran << "later"; });
        QCOMPARE(sent("getChatKey").size(), 2);
        inject("group_key",
               chatReply(keysOf("1"), sent("getChatKey").at(1).json.value("action_id").toInt()));
        QCOMPARE(ran, (QStringList{"first", "joined", "later"}));
        QCOMPARE(chat->lastKey(), keyOf(1));
    }

    void publicKeys()
    {
        bool ran = false;
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetPublicKeys);
        crypt->requestPublicKeys({annaId, 999}, [&] { ran = true; });
        QCOMPARE(sent.at(0).at(0).value<QVector<int>>(), (QVector<int>{annaId, 999}));
        QJsonObject reply{{"payload", QJsonObject{{"2", "PEM-OF-ANNA"}, {"999", "PEM-OF-NOBODY"}}},
                          {"action_id", sent.at(0).at(1).toInt()}};
        crypt->gotPublicKeys(&reply);
        QVERIFY(ran);
        QCOMPARE(anna->publicKey(), QByteArray("PEM-OF-ANNA"));

        ran = false;
        QSignalSpy one(crypt, &ZD_Crypt::sgGetPublicKey);
        crypt->requestPublicKey(anna, [&] { ran = true; });
        QCOMPARE(one.at(0).at(0).toInt(), annaId);
        reply = QJsonObject{{"user_id", QString("2")}, {"public_key", "ANOTHER"},
                            {"action_id", one.at(0).at(1).toInt()}};
        crypt->gotPublicKey(&reply);
        QVERIFY(ran);
        QCOMPARE(anna->publicKey(), QByteArray("ANOTHER"));
    }

    // Log-out leaves nothing of the account's key state to the next account on the connection:
    // late replies run none of its callbacks, and its private key is gone, parsed copy included.
    void logOutDropsTheAccountsKeyState()
    {
        QStringList ran;
        QSignalSpy one(crypt, &ZD_Crypt::sgGetPublicKey);
        QSignalSpy many(crypt, &ZD_Crypt::sgGetPublicKeys);
        QSignalSpy group(crypt, &ZD_Crypt::sgGetGroupKey);
        crypt->requestPublicKey(anna, [&] { ran << "public key"; });
        crypt->requestPublicKeys({annaId}, [&] { ran << "public keys"; });
        crypt->requestGroupKey(anna, [&] { ran << "group key"; });
        const QByteArray dialogKey = ZD_Crypt::randomBytes(32);
        const QByteArray wrapped = wrapForMe(dialogKey).toLatin1();
        QCOMPARE(crypt->decryptWithPrivateKey(wrapped), dialogKey);
        QVERIFY(RsaKey::holdsCachedPrivateKey());

        list->clearAtLogout();
        flushDeletes();
        QVERIFY(!RsaKey::holdsCachedPrivateKey());
        QVERIFY(crypt->decryptWithPrivateKey(wrapped).isEmpty());

        // Anna signs in on the same connection; the replies to the first account come now.
        signIn(annaId, theirs.second,
               {QJsonObject{{"id", annaId}, {"name", "Anna"}, {"auth", "authed"}},
                QJsonObject{{"id", myId}, {"name", "Me"}, {"auth", "authed"},
                            {"pub_key", QString::fromLatin1(mine.first)}}});
        inject("public_key", QJsonObject{{"user_id", annaId}, {"public_key", "LATE"},
                                         {"action_id", one.at(0).at(1).toInt()}});
        inject("keys.public_key.fetch", QJsonObject{{"payload", QJsonObject{{"2", "LATE"}}},
                                                    {"action_id", many.at(0).at(1).toInt()}});
        inject("group_key", dialogReply({{"1ab", entry(QString::fromLatin1(wrapped))}},
                                        group.at(0).at(1).toInt()));
        QCOMPARE(ran, QStringList());
        QVERIFY(crypt->decryptWithPrivateKey(wrapped).isEmpty());
    }

    // After a stop or log-out, replies to earlier requests act on nothing.
    // Nor do their time-outs, and the next request goes out by itself.
    void droppedRequestsNeverRun()
    {
        bool ran = false;
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetGroupKey);
        crypt->setKeyReplyTimeout(50);
        crypt->requestGroupKey(anna, [&] { ran = true; });
        crypt->requestGroupKey(
            anna, [&] { ran = true; }, 1);
        crypt->requestPublicKey(anna, [&] { ran = true; });
        crypt->requestPublicKeys({annaId}, [&] { ran = true; });
        crypt->dropPendingRequests();
        QTest::qWait(150);
        QJsonObject reply = dialogReply({{"1ab", entry(wrapForMe(QByteArray(32, 'q')))}},
                                        sent.at(0).at(1).toInt());
        crypt->gotGroupKey(&reply);
        inject("public_key",
               {{"user_id", annaId},
                {"public_key", "LATE"},
                {"action_id", this->sent("getPublicKey").at(0).json.value("action_id")}});
        inject("keys.public_key.fetch",
               {{"payload", QJsonObject{{QString::number(annaId), "LATE"}}},
                {"action_id",
                 this->sent("keys.public_key.fetch").at(0).json.value("action_id")}});
        QVERIFY(!ran);

        crypt->requestGroupKey(anna, [&] { ran = true; });
        QCOMPARE(sent.count(), 2);
        reply["action_id"] = sent.at(1).at(1).toInt();
        crypt->gotGroupKey(&reply);
        QVERIFY(ran);
    }

    // Asked again while the reply is awaited (each undecryptable message of a flood asks): nothing
    // more is sent, and the one reply runs every callback. Once it has, a request goes out again.
    void oneRequestInFlightPerConversation()
    {
        QStringList ran;
        for (int i = 0; i < 3; ++i)
            crypt->requestChatKey(chat, [&ran, i] { ran << QString::number(i); });
        crypt->requestGroupKey(anna, [&ran] { ran << "anna"; });
        QCOMPARE(sent("getChatKey").size(), 1);
        QCOMPARE(sent("getGroupKey").size(), 1);

        const int actionId = sent("getChatKey").at(0).json.value("action_id").toInt();
        inject("group_key", chatReply({{"1ab", entry(wrapForMe(QByteArray(32, 'c')))}}, actionId));
        QCOMPARE(ran, (QStringList{"0", "1", "2"}));
        QCOMPARE(chat->lastKey(), QByteArray(32, 'c'));
        crypt->requestChatKey(chat, [&ran] { ran << "again"; });
        QCOMPARE(sent("getChatKey").size(), 2);
        QCOMPARE(sent("getGroupKey").size(), 1);
    }

    // Asked while a reply is on its way, for a version that reply may not bring (a message under a
    // key the peer saved after the server made the reply): the reply serves the request when it
    // brings that version or names a newer one, or, when no version is named, a usable newest
    // key; else the request goes out once that reply is in, and its own reply answers it.
    void aJoinedRequestGoesOutWhenTheReplyLacksWhatItNeeds_data()
    {
        QTest::addColumn<bool>("isChat");
        QTest::addColumn<QString>("first"); // the versions of the reply on its way, "!" unreadable
        QTest::addColumn<int>("needed");    // -1: none named
        QTest::addColumn<QString>(
            "second"); // of the reply to the request sent after it; "-": none sent
        QTest::addColumn<bool>("readable"); // the version needed, or the newest, usable at the end

        QTest::newRow("chat, the reply brings it") << true << "1 2 3" << 3 << "-" << true;
        QTest::newRow("chat, saved after the reply was made")
            << true << "1 2" << 3 << "1 2 3" << true;
        QTest::newRow("dialog, saved after the reply was made")
            << false << "1 2" << 3 << "1 2 3" << true;
        QTest::newRow("chat, the server never had it") << true << "1 2" << 9 << "1 2" << false;
        QTest::newRow("chat, named but unreadable") << true << "1 2 3!" << 3 << "-" << false;
        QTest::newRow("chat, a newer one named") << true << "1 2 4" << 3 << "-" << false;
        QTest::newRow("chat, the newest, usable") << true << "1 2" << -1 << "-" << true;
        QTest::newRow("chat, the newest, unreadable") << true << "1 2!" << -1 << "1 2" << true;
        QTest::newRow("chat, no keys at all") << true << "" << -1 << "" << false;
    }

    void aJoinedRequestGoesOutWhenTheReplyLacksWhatItNeeds()
    {
        QFETCH(bool, isChat);
        QFETCH(QString, first);
        QFETCH(int, needed);
        QFETCH(QString, second);
        QFETCH(bool, readable);
        ZDBaseChat *item = isChat ? static_cast<ZDBaseChat *>(chat) : anna;
        const QString command = isChat ? "getChatKey" : "getGroupKey";
        const auto request = [&](std::function<void()> callback, std::optional<int> version) {
            if (isChat)
                crypt->requestChatKey(chat, std::move(callback), version);
            else
                crypt->requestGroupKey(anna, std::move(callback), version);
        };
        const auto answer = [&](int nth, const QString &versions) {
            const int actionId = sent(command).at(nth).json.value("action_id").toInt();
            inject("group_key", isChat ? chatReply(keysOf(versions), actionId)
                                       : dialogReply(keysOf(versions), actionId));
        };

        QStringList ran;
        request([&] { ran << "own"; }, std::nullopt);
        request([&] { ran << "joined"; }, needed < 0 ? std::nullopt : std::optional<int>(needed));
        QCOMPARE(sent(command).size(), 1);
        answer(0, first);
        if (second == "-") {
            QCOMPARE(ran, (QStringList{"own", "joined"}));
        } else {
            QCOMPARE(ran, QStringList{"own"});
            QCOMPARE(sent(command).size(), 2);
            answer(1, second);
            QCOMPARE(ran, (QStringList{"own", "joined"}));
        }
        QCOMPARE(sent(command).size(), second == "-" ? 1 : 2);
        const int version = needed < 0 ? item->lastKeyVersion() : needed;
        QCOMPARE(item->holdsUsableKey(version), readable);
        if (readable)
            QCOMPARE(item->keys().value(version).key, keyOf(version));
    }

    // Every message of a flood under a version the reply on its way lacks joins it: once it is in,
    // they share one more request, and each callback runs once, in the order they were asked.
    void aFloodThatTheReplyLacksSharesOneMoreRequest()
    {
        const int flood = 3000;
        QVector<int> ran;
        for (int i = 0; i < flood; ++i)
            crypt->requestChatKey(
                chat, [&ran, i] { ran << i; }, 3);
        inject("group_key",
               chatReply(keysOf("1 2"), sent("getChatKey").at(0).json.value("action_id").toInt()));
        for (int turn = 0; turn < flood && sent("getChatKey").size() < 2; ++turn)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(sent("getChatKey").size(), 2);
        inject("group_key", chatReply(keysOf("1 2 3"),
                                      sent("getChatKey").at(1).json.value("action_id").toInt()));
        for (int turn = 0; turn < flood && ran.size() < flood; ++turn)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(ran.size(), flood);
        QVERIFY(std::is_sorted(ran.cbegin(), ran.cend()));
        QCOMPARE(sent("getChatKey").size(), 2);
        QVERIFY(chat->holdsUsableKey(3));
    }

    // A reply that never comes holds nothing back for ever: once it is overdue, the request's
    // callback runs with what the conversation holds, what joined it for a version it lacks goes
    // out again, and the late reply only stores its keys.
    void aReplyThatNeverComesStopsHoldingOthersBack()
    {
        QStringList ran;
        crypt->setKeyReplyTimeout(100);
        crypt->requestChatKey(chat, [&] { ran << "own"; });
        crypt->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
        crypt->requestChatKey(
            chat, [&] { ran << "joined"; }, 2);
        QCOMPARE(sent("getChatKey").size(), 1);
        QTRY_COMPARE(ran, QStringList{"own"});
        QCOMPARE(sent("getChatKey").size(), 2);

        inject("group_key",
               chatReply(keysOf("1"), sent("getChatKey").at(0).json.value("action_id").toInt()));
        QCOMPARE(ran, QStringList{"own"});
        QVERIFY(chat->holdsUsableKey(1));
        crypt->requestChatKey(chat, [&] { ran << "later"; });
        QCOMPARE(sent("getChatKey").size(), 2);
        inject("group_key",
               chatReply(keysOf("1 2"), sent("getChatKey").at(1).json.value("action_id").toInt()));
        QCOMPARE(ran, (QStringList{"own", "joined", "later"}));
        QCOMPARE(chat->lastKey(), keyOf(2));
    }

    // A flood of undecryptable messages joins one request twenty thousand times: the reply runs
    // every callback once, in the order they were asked, a piece at a time, one piece a turn
    // (callbacks wrapped in one another ran nested twenty thousand deep, in one piece).
    void aFloodOfJoinedRequestsRunsInOrderInTurns()
    {
        const int flood = 20000;
        QVector<int> ran;
        ran.reserve(flood);
        for (int i = 0; i < flood; ++i)
            crypt->requestChatKey(chat, [&ran, i] { ran << i; });
        QCOMPARE(sent("getChatKey").size(), 1);
        const int actionId = sent("getChatKey").at(0).json.value("action_id").toInt();
        inject("group_key", chatReply({{"1ab", entry(wrapForMe(QByteArray(32, 'c')))}}, actionId));
        QVERIFY(!ran.isEmpty());
        QVERIFY(ran.size() < flood);
        int turns = 1;
        while (ran.size() < flood && turns < flood) {
            QCoreApplication::sendPostedEvents();
            ++turns;
        }
        QCOMPARE(ran.size(), flood);
        QVERIFY(turns > 10);
        QVERIFY(std::is_sorted(ran.cbegin(), ran.cend()));
        QCOMPARE(ran.last(), flood - 1);
    }

    // A reply costs one decryption per version the conversation lacks, a few in the turn it
    // arrives and the rest in the turns after; a version held, or an entry that can't be a key
    // wrapped for this account, costs none. The callbacks run once every version is in.
    void aReplyReadsWhatIsLackingAFewPerTurn_data()
    {
        QTest::addColumn<int>("held");        // versions 1 to held are usable already
        QTest::addColumn<int>("offered");     // the reply holds versions 1 to offered
        QTest::addColumn<QJsonValue>("text"); // each entry's text, undefined: the key wrapped for us
        QTest::addColumn<QString>("layout");  // how it is laid out; empty: by our own encoder
        QTest::addColumn<int>("usable");
        QTest::addColumn<int>("decrypted");

        const QJsonValue wrapped(QJsonValue::Undefined);
        const QString own;
        QTest::newRow("every version held") << 30 << 30 << wrapped << own << 30 << 0;
        QTest::newRow("none held") << 0 << 20 << wrapped << own << 20 << 20;
        QTest::newRow("half held") << 10 << 20 << wrapped << own << 20 << 10;
        // Wrapped and written elsewhere: Base64 as senders lay it out is read leniently.
        for (const QString &layout : base64layouts::layouts())
            QTest::addRow("%s", qPrintable(layout)) << 0 << 1 << wrapped << layout << 1 << 1;
        QTest::newRow("no text") << 0 << 20 << QJsonValue(12345) << own << 0 << 0;
        QTest::newRow("empty text") << 0 << 20 << QJsonValue("") << own << 0 << 0;
        QTest::newRow("not Base64")
            << 0 << 20 << QJsonValue("%%%% not a key %%%%") << own << 0 << 0;
        // Base64 of what a 2048-bit key and an 8192-bit key would wrap to, and of a byte off the
        // account's 512.
        for (const int size : {256, 511, 513, 1024})
            QTest::addRow("%d bytes", size)
                << 0 << 20 << QJsonValue(QString::fromLatin1(QByteArray(size, 'x').toBase64()))
                << own << 0 << 0;
        // A key's text, but longer than any key's text can be, however laid out.
        QTest::newRow("past the length of any key's text")
            << 0 << 20 << QJsonValue(wrapForMe(keyOf(1)) + QString(4 * 684, QLatin1Char('\n')))
            << own << 0 << 0;
    }

    void aReplyReadsWhatIsLackingAFewPerTurn()
    {
        QFETCH(int, held);
        QFETCH(int, offered);
        QFETCH(QJsonValue, text);
        QFETCH(QString, layout);
        QFETCH(int, usable);
        QFETCH(int, decrypted);
        for (int version = 1; version <= held; ++version)
            chat->setKey(version, {QDateTime::currentDateTime(), true, keyOf(version)});
        QJsonObject keys;
        for (int version = 1; version <= offered; ++version) {
            if (!text.isUndefined()) {
                keys.insert(QString::number(version) + "ab",
                            QJsonObject{{"group_key", text}, {"gdate", "2024-05-01 10:00:00"}});
                continue;
            }
            // Laid out elsewhere: keyOf(1) alone.
            QVERIFY(layout.isEmpty() || version == 1);
            keys.insert(QString::number(version) + "ab",
                        entry(layout.isEmpty() ? wrapForMe(keyOf(version))
                                               : wrappedElsewhere.value(layout)));
        }

        int ran = 0;
        int seen = -1;
        const auto count = [this] {
            const auto table = chat->keys();
            return int(std::count_if(table.cbegin(), table.cend(),
                                     [](const CLDeclarations::GKData &key) { return key.valid; }));
        };
        crypt->requestChatKey(chat, [&] {
            ++ran;
            seen = count();
        });
        const int actionId = sent("getChatKey").at(0).json.value("action_id").toInt();
        const int before = crypt->privateKeyDecryptions();
        inject("group_key", chatReply(keys, actionId));
        QVERIFY(crypt->privateKeyDecryptions() - before <= KeyUnwrapQueue::MostPerTurn);
        const bool inOneTurn = decrypted <= KeyUnwrapQueue::MostPerTurn;
        QCOMPARE(ran, inOneTurn ? 1 : 0);
        // Asked again while the reply is being read: it serves this request too.
        bool joined = false;
        if (!inOneTurn) {
            crypt->requestChatKey(chat, [&] { joined = true; });
            QCOMPARE(sent("getChatKey").size(), 1);
        }

        QTRY_COMPARE(ran, 1);
        QCOMPARE(joined, !inOneTurn);
        QCOMPARE(crypt->privateKeyDecryptions() - before, decrypted);
        QCOMPARE(seen, usable);
        for (int version = 1; version <= usable; ++version)
            QCOMPARE(chat->keys().value(version).key, keyOf(version));
        // An entry that can't be read still names a version the server holds.
        QCOMPARE(chat->keys().size(), offered);
        QCOMPARE(chat->serverKeyVersion(), offered);
    }

    // The newest version the server names may be the largest an int holds, and unreadable: there
    // is no version after it for a new dialog key.
    void noDialogKeyAfterTheLargestVersion()
    {
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        QJsonObject reply = dialogReply({{"1ab", entry(wrapForMe(QByteArray(32, 'a')))},
                                         {"2147483647ab", entry("bm90IGEga2V5")}},
                                        0);
        crypt->gotGroupKey(&reply);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(anna->lastKeyVersion(), std::numeric_limits<int>::max());
        QVERIFY(anna->holdsUsableKey(1));
    }

    // Every key request ends, and its callers go on: on the server's answer that it holds no key
    // (at once, the time-out far away), or on the time-out when nothing comes. A dialog key that
    // waits for the peer's public key ends the same way, and a new request goes out after it.
    void everyKeyRequestEnds_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("asked"); // the command whose "action_id" the end answers
        QTest::newRow("dialog key, no key on the server")
            << "dialog" << "absent" << "getGroupKey";
        QTest::newRow("chat key, no key on the server") << "chat" << "absent" << "getChatKey";
        QTest::newRow("dialog key's public key, no answer")
            << "dialog, peer keyless" << "time-out" << "getPublicKey";
        QTest::newRow("dialog key's public key, no key on the server")
            << "dialog, peer keyless" << "absent" << "getPublicKey";
        QTest::newRow("public key, no answer") << "public key" << "time-out" << "getPublicKey";
        QTest::newRow("public keys, no answer")
            << "public keys" << "time-out" << "keys.public_key.fetch";
    }

    void everyKeyRequestEnds()
    {
        QFETCH(QString, request);
        QFETCH(QString, end);
        QFETCH(QString, asked);
        crypt->setKeyReplyTimeout(end == "time-out" ? 100 : ZD_Crypt::DefaultKeyReplyTimeout);
        int ran = 0;
        const auto callback = [&ran] { ++ran; };
        if (request == "chat") {
            crypt->requestChatKey(chat, callback);
        } else if (request == "public key") {
            crypt->requestPublicKey(anna, callback);
        } else if (request == "public keys") {
            crypt->requestPublicKeys({annaId}, callback);
        } else {
            if (request == "dialog, peer keyless")
                anna->setPublicKey(QByteArray());
            crypt->requestGroupKey(anna, callback);
            if (request == "dialog, peer keyless") {
                // The reply brings no key and no public key of the peer: it is asked for.
                QJsonObject reply =
                    dialogReply({}, sent("getGroupKey").at(0).json.value("action_id").toInt());
                reply["user_pub_key"] = QString();
                inject("group_key", reply);
            }
        }
        QCOMPARE(sent(asked).size(), 1);
        QCOMPARE(ran, 0);

        const QJsonValue actionId = sent(asked).at(0).json.value("action_id");
        if (end == "absent")
            inject("group_key_absent", {{"user_id", annaId}, {"action_id", actionId}});
        else
            QTRY_COMPARE(ran, 1);
        QCOMPARE(ran, 1);
        QVERIFY(sent("saveGroupKey").isEmpty());
        QVERIFY(anna->keys().isEmpty() && chat->keys().isEmpty());

        // Ended once: neither a late answer nor the time-out runs it again.
        inject("group_key_absent", {{"user_id", annaId}, {"action_id", actionId}});
        QTest::qWait(end == "time-out" ? 200 : 0);
        QCOMPARE(ran, 1);

        // The conversation is not held back: the next request goes out.
        if (request == "chat") {
            crypt->requestChatKey(chat, callback);
            QCOMPARE(sent("getChatKey").size(), 2);
        } else if (request.startsWith("dialog")) {
            crypt->requestGroupKey(anna, callback);
            QCOMPARE(sent("getGroupKey").size(), 2);
        }
    }

    // A user's action (a chat save, a favourite, a mailing) learns how its request ended: on the
    // answer, a refusal or no answer its callback runs once, as for anyone's; dropped with the
    // connection or by the server's log-out, its failure end runs once instead, from the event
    // loop, and neither a late answer nor the time-out runs the callback after it.
    void aUsersRequestEndsOnceHoweverItEnds_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("asked"); // the command whose "action_id" the end answers
        QTest::addColumn<QString>("end");
        const QList<QPair<QString, QString>> requests{
            {"public key", "getPublicKey"},
            {"public keys", "keys.public_key.fetch"},
            {"dialog key", "getGroupKey"},
            {"chat key", "getChatKey"},
            {"chat key, joined to one on its way", "getChatKey"},
            {"dialog key, waiting for the peer's public key", "getPublicKey"}};
        for (const auto &request : requests) {
            for (const char *end : {"answer", "refusal", "no answer", "dropped", "logged out"})
                QTest::newRow(qPrintable(request.first + ", " + end))
                    << request.first << request.second << QString::fromLatin1(end);
        }
    }

    void aUsersRequestEndsOnceHoweverItEnds()
    {
        QFETCH(QString, request);
        QFETCH(QString, asked);
        QFETCH(QString, end);
        const bool overdue = end == "no answer";
        crypt->setKeyReplyTimeout(end == "answer" || end == "refusal"
                                      ? ZD_Crypt::DefaultKeyReplyTimeout
                                      : 100);
        int ran = 0;
        int failed = 0;
        int others = 0;
        const auto callback = [&ran] { ++ran; };
        const auto dropped = [&failed] { ++failed; };
        if (request == "public key") {
            crypt->requestPublicKey(anna, callback, dropped);
        } else if (request == "public keys") {
            crypt->requestPublicKeys({annaId}, callback, dropped);
        } else if (request == "chat key") {
            crypt->requestChatKey(chat, callback, std::nullopt, dropped);
        } else if (request.startsWith("chat key, joined")) {
            crypt->requestChatKey(chat, [&others] { ++others; });
            crypt->requestChatKey(chat, callback, 1, dropped);
        } else {
            if (request.contains("peer's public key"))
                anna->setPublicKey(QByteArray());
            crypt->requestGroupKey(anna, callback, std::nullopt, dropped);
            if (request.contains("peer's public key")) {
                QJsonObject reply =
                    dialogReply({}, sent("getGroupKey").at(0).json.value("action_id").toInt());
                reply["user_pub_key"] = QString();
                inject("group_key", reply);
            }
        }
        QCOMPARE(sent(asked).size(), 1);
        const QJsonValue actionId = sent(asked).at(0).json.value("action_id");
        const auto answer = [&] {
            if (asked == "getPublicKey")
                inject("public_key", {{"user_id", annaId},
                                      {"public_key", QString::fromLatin1(theirs.first)},
                                      {"action_id", actionId}});
            else if (asked == "keys.public_key.fetch")
                inject("keys.public_key.fetch",
                       {{"payload", QJsonObject{{QString::number(annaId),
                                                 QString::fromLatin1(theirs.first)}}},
                        {"action_id", actionId}});
            else if (asked == "getChatKey")
                inject("group_key", chatReply(keysOf("1"), actionId.toInt()));
            else
                inject("group_key", dialogReply(keysOf("1"), actionId.toInt()));
        };

        if (end == "answer") {
            answer();
        } else if (end == "refusal") {
            // A request joined to the refused one goes out on its own: refused as well.
            for (int i = 0; ran == 0 && i < sent(asked).size(); ++i) {
                const QJsonValue refused = sent(asked).at(i).json.value("action_id");
                if (asked == "keys.public_key.fetch")
                    inject(asked, {{"status", "error"}, {"action_id", refused}});
                else
                    inject("group_key_absent", {{"user_id", annaId}, {"action_id", refused}});
            }
        } else if (end == "dropped") {
            WSClient::instance()->stop();
        } else if (end == "logged out") {
            inject("logout", {});
        }
        if (overdue)
            QTRY_COMPARE(ran, 1);
        if (end == "dropped" || end == "logged out") {
            // Not from inside the drop: the action may well ask again from there.
            QCOMPARE(failed, 0);
            QTRY_COMPARE(failed, 1);
            QCOMPARE(ran, 0);
            // Back on the connection for the late answer, the time-out past.
            ServerParameters::instance()->setMyUserId(myId);
        } else {
            QCOMPARE(ran, 1);
            QCOMPARE(failed, 0);
        }

        // Whatever comes later ends it no second time.
        answer();
        QTest::qWait(300);
        QCOMPARE(ran + failed, 1);
        if (request.startsWith("chat key, joined"))
            QCOMPARE(others, end == "dropped" || end == "logged out" ? 0 : 1);
    }

    // A reply whose keys are still being read has ended its request's wait: a "group_key_absent"
    // with its action id, stray or late, does not run the callbacks before the keys are stored.
    void anAbsentKeyAfterTheReplyWaitsForItsKeys()
    {
        QString versions;
        for (int v = 1; v <= 3 * KeyUnwrapQueue::MostPerTurn; ++v)
            versions += QString::number(v) + ' ';
        QStringList ran;
        crypt->requestChatKey(chat, [&] { ran << QString::fromLatin1(chat->lastKey()); });
        const QJsonValue actionId = sent("getChatKey").at(0).json.value("action_id");
        inject("group_key", chatReply(keysOf(versions), actionId.toInt()));
        QVERIFY(!crypt->keyQueue()->isIdle());
        inject("group_key_absent", {{"chat_id", chatId}, {"action_id", actionId}});
        QCOMPARE(ran, QStringList());
        QTRY_COMPARE(ran.size(), 1);
        const int newest = 3 * KeyUnwrapQueue::MostPerTurn;
        QCOMPARE(ran, QStringList{QString::fromLatin1(keyOf(newest))});
        QTest::qWait(100);
        QCOMPARE(ran.size(), 1);
    }

    // "group_key_absent" ends only the request it names, and only while it is awaited.
    void anAbsentKeyEndsOnlyItsOwnRequest()
    {
        QStringList ran;
        crypt->requestChatKey(chat, [&] { ran << "chat"; });
        crypt->requestGroupKey(anna, [&] { ran << "dialog"; });
        const QJsonValue chatAsked = sent("getChatKey").at(0).json.value("action_id");
        inject("group_key_absent", {{"action_id", 999}});
        inject("group_key_absent", {{"action_id", "not a number"}});
        QCOMPARE(ran, QStringList());
        inject("group_key_absent", {{"chat_id", chatId}, {"action_id", chatAsked}});
        QCOMPARE(ran, QStringList{"chat"});
        // The answer to the dialog's request still finds it waiting.
        inject("group_key",
               dialogReply(keysOf("1"), sent("getGroupKey").at(0).json.value("action_id").toInt()));
        QCOMPARE(ran, (QStringList{"chat", "dialog"}));
        QCOMPARE(anna->lastKey(), keyOf(1));
    }

    void callbackMayRequestAgain()
    {
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetPublicKey);
        int runs = 0;
        std::function<void()> again = [&] {
            if (++runs < 3)
                crypt->requestPublicKey(anna, again);
        };
        crypt->requestPublicKey(anna, again);
        for (int i = 0; i < 3; ++i) {
            QJsonObject reply{{"user_id", annaId}, {"public_key", "K"},
                              {"action_id", sent.at(i).at(1).toInt()}};
            crypt->gotPublicKey(&reply);
        }
        QCOMPARE(runs, 3);
    }
};

KORVAIN_SANDBOXED_TEST_MAIN(TestKeyRequests)
#include "tst_keyrequests.moc"
