#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"

#include <QtTest>

// Key requests leave with an action id; the replies fill the contact list by version and then
// run exactly the callback that asked.
class TestKeyRequests : public QObject {
    Q_OBJECT
    QPair<QByteArray, QByteArray> mine, theirs;
    ZD_Crypt *crypt = nullptr;
    ContactList *list = nullptr;
    ZD_User *me = nullptr;
    ZD_User *anna = nullptr;
    ZD_Chat *chat = nullptr;
    const int myId = 1, annaId = 2, chatId = 10;

    QString wrapForMe(const QByteArray &key) const
    {
        return QString::fromLatin1(ZD_Crypt::rsaPublicEncrypt(key, mine.first).toBase64());
    }

    static QJsonObject entry(const QString &wrapped, const QString &date = "2024-05-01 10:00:00")
    {
        return QJsonObject{{"group_key", wrapped}, {"gdate", date}};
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
        crypt = ZD_Crypt::instance();
        list = ContactList::instance();
        list->setMyId(myId);
        ServerParameters::instance()->setMyUserId(myId);
        ServerParameters::instance()->setPrivateKey(mine.second);
        me = new ZD_User(QJsonObject{{"id", myId}, {"name", "Me"}, {"auth", "authed"}});
        list->addUser(me);
        list->setMe(me);
        anna = new ZD_User(QJsonObject{{"id", annaId}, {"name", "Anna"}, {"auth", "authed"},
                                       {"pub_key", QString::fromLatin1(theirs.first)}});
        list->addUser(anna);
        chat = new ZD_Chat(QJsonObject{{"id", chatId}, {"name", "Team"}});
        list->addChat(chat);
    }

    void init()
    {
        crypt->dropPendingRequests();
        anna->setKeys({});
        chat->setKeys({});
        anna->setPublicKey(theirs.first);
    }

    // Ids only grow: a late or repeated reply never reaches a newer request.
    void actionIdsAndCallbacks()
    {
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetGroupKey);
        QStringList ran;
        crypt->requestGroupKey(anna, [&] { ran << "first"; });
        crypt->requestGroupKey(anna, [&] { ran << "second"; });
        QCOMPARE(sent.count(), 2);
        const int first = sent.at(0).at(1).toInt();
        const int second = sent.at(1).at(1).toInt();
        QCOMPARE(sent.at(0).at(0).toInt(), annaId);
        QVERIFY(second > first);

        const QByteArray key(32, 'k');
        QJsonObject reply = dialogReply({{"1ab", entry(wrapForMe(key))}}, second);
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran, QStringList{"second"});
        reply = dialogReply({{"1ab", entry(wrapForMe(key))}}, first);
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran, (QStringList{"second", "first"}));

        // The same reply again runs nothing; the next request gets a fresh id.
        crypt->gotGroupKey(&reply);
        QCOMPARE(ran.size(), 2);
        crypt->requestGroupKey(anna, [&] { ran << "third"; });
        QVERIFY(sent.at(2).at(1).toInt() > second);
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

    void contactWithoutPublicKey()
    {
        anna->setPublicKey(QByteArray());
        QSignalSpy saved(crypt, &ZD_Crypt::sgSaveNewGroupKey);
        const QByteArray key = crypt->createDialogKey(annaId);
        QCOMPARE(key.size(), 32);
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.at(0).at(2).toByteArray().isEmpty());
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

    void replyForSomeoneElse()
    {
        bool ran = false;
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetChatKey);
        crypt->requestChatKey(chat, [&] { ran = true; });
        const int id = sent.at(0).at(1).toInt();
        QJsonObject reply{{"your_id", 77}, {"from", 78}, {"user_id", 0}, {"chat_id", chatId},
                          {"group_keys", QJsonObject{{"1ab", entry(wrapForMe(QByteArray(32, 'x')))}}},
                          {"action_id", id}};
        crypt->gotGroupKey(&reply);
        QVERIFY(!ran);
        QVERIFY(chat->keys().isEmpty());
        // Still pending: the right reply runs it.
        reply["your_id"] = myId;
        crypt->gotGroupKey(&reply);
        QVERIFY(ran);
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

    // After a stop or log-out, replies to earlier requests act on nothing.
    void droppedRequestsNeverRun()
    {
        bool ran = false;
        QSignalSpy sent(crypt, &ZD_Crypt::sgGetGroupKey);
        crypt->requestGroupKey(anna, [&] { ran = true; });
        crypt->dropPendingRequests();
        QJsonObject reply = dialogReply({{"1ab", entry(wrapForMe(QByteArray(32, 'q')))}},
                                        sent.at(0).at(1).toInt());
        crypt->gotGroupKey(&reply);
        QVERIFY(!ran);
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

QTEST_GUILESS_MAIN(TestKeyRequests)
#include "tst_keyrequests.moc"
