// The main window's log-out as the server answers it: a key reply read right behind the
// "logout" reply belongs to the account that left.
#include "MainWindowTestMain.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/crypto/RsaKey.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/main/MainWindow.h"

#include <QJsonArray>

namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestLogoutKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lateRepliesAfterLogoutRunNothing_data();
    void lateRepliesAfterLogoutRunNothing();

private:
    QPair<QByteArray, QByteArray> pair;
};

void TestLogoutKeys::initTestCase()
{
    pair = ZD_Crypt::generateRsaKeyPair();
    QVERIFY(!pair.second.isEmpty());
}

void TestLogoutKeys::lateRepliesAfterLogoutRunNothing_data()
{
    QTest::addColumn<bool>("sameRead");
    QTest::newRow("in the same read") << true;
    QTest::newRow("after the page went") << false;
}

void TestLogoutKeys::lateRepliesAfterLogoutRunNothing()
{
    QFETCH(bool, sameRead);
    ServerParameters::instance()->setMyUserId(1);
    ServerParameters::instance()->setPrivateKey(pair.second);
    ContactList *list = ContactList::instance();
    list->loadContactList(QJsonObject{
        {"users", QJsonArray{QJsonObject{{"id", 1}, {"name", "Me"}, {"auth", "authed"}},
                             QJsonObject{{"id", 2}, {"name", "Anna"}, {"auth", "authed"}}}}});
    ZD_User *anna = list->findUser(2);
    QVERIFY(anna);

    MainWindow window;
    window.show();
    QCoreApplication::processEvents(); // afterConstruction
    window.showDoubleWidget();
    flushDeletes();

    bool ran = false;
    QSignalSpy asked(ZD_Crypt::instance(), &ZD_Crypt::sgGetPublicKey);
    ZD_Crypt::instance()->requestPublicKey(anna, [&] { ran = true; });
    // The account's private key in use, so parsed and kept.
    const QByteArray wrapped = ZD_Crypt::rsaPublicEncrypt("k", pair.first);
    QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(wrapped, pair.second), QByteArray("k"));
    QVERIFY(RsaKey::holdsCachedPrivateKey());

    WSClient *client = WSClient::instance();
    client->injectFrame(QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(window.sessionState(), 0);
    if (!sameRead) {
        flushDeletes();
        QCoreApplication::processEvents();
        QVERIFY(ServerParameters::instance()->privateKey().isEmpty());
        QVERIFY(!RsaKey::holdsCachedPrivateKey());
    }
    client->injectFrame(
        QStringLiteral(R"({"command":"public_key","user_id":2,"public_key":"LATE","action_id":%1})")
            .arg(asked.at(0).at(1).toInt()));
    QVERIFY(!ran);

    flushDeletes();
    QCoreApplication::processEvents();
    flushDeletes();
    QVERIFY(!RsaKey::holdsCachedPrivateKey());
    client->stop();
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestLogoutKeys)
#include "tst_logoutkeys.moc"
