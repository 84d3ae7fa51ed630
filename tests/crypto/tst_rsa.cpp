#include "app/ServerParameters.h"
#include "core/crypto/ZD_Crypt.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

// Every format claim is checked against the openssl command line in both directions.
class TestRsa : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QByteArray ourPublic, ourPrivate;      // made by us
    QByteArray theirPrivate, theirSpki;    // made by openssl
    const QStringList oaep = {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1",
                              "-pkeyopt", "rsa_mgf1_md:sha1"};

    QString path(const QString &name) const { return dir.filePath(name); }

    static void save(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Runs openssl with the input on stdin; fails the test when it exits non-zero.
    QByteArray openssl(const QStringList &args, const QByteArray &input = QByteArray(),
                       bool mustSucceed = true)
    {
        QProcess p;
        p.start("openssl", args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (mustSucceed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) {
            qWarning() << "openssl" << args << p.readAllStandardError();
            return QByteArray();
        }
        return p.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const auto pair = ZD_Crypt::generateRsaKeyPair();
        ourPublic = pair.first;
        ourPrivate = pair.second;
        QVERIFY(!ourPublic.isEmpty() && !ourPrivate.isEmpty());
        save(path("our_pub.pem"), ourPublic);
        save(path("our_priv.pem"), ourPrivate);

        theirPrivate = openssl({"genrsa", "4096"});
        QVERIFY(!theirPrivate.isEmpty());
        save(path("their_priv.pem"), theirPrivate);
        theirSpki = openssl({"rsa", "-in", path("their_priv.pem"), "-pubout"});
        QVERIFY(theirSpki.startsWith("-----BEGIN PUBLIC KEY-----"));
        save(path("their_spki.pem"), theirSpki);
    }

    // PKCS#1 both ways, 64-character lines, 4096 bits, exponent 65537, a consistent pair.
    void writtenPemIsReadByOpenssl()
    {
        QVERIFY(ourPublic.startsWith("-----BEGIN RSA PUBLIC KEY-----\n"));
        QVERIFY(ourPublic.trimmed().endsWith("-----END RSA PUBLIC KEY-----"));
        QVERIFY(ourPrivate.startsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
        for (const QByteArray &line : ourPrivate.split('\n').mid(1, 5))
            QCOMPARE(line.size(), 64);

        const QByteArray text = openssl({"rsa", "-in", path("our_priv.pem"), "-check", "-noout", "-text"});
        QVERIFY(text.contains("RSA key ok"));
        QVERIFY(text.contains("Private-Key: (4096 bit, 2 primes)"));
        QVERIFY(text.contains("publicExponent: 65537"));
        // The public PEM is the public half of the private one.
        const QByteArray fromPrivate = openssl({"rsa", "-in", path("our_priv.pem"), "-RSAPublicKey_out"});
        QCOMPARE(fromPrivate, ourPublic);
    }

    void weEncryptOpensslDecrypts()
    {
        const QByteArray secret = ZD_Crypt::randomBytes(32);
        const QByteArray cipher = ZD_Crypt::rsaPublicEncrypt(secret, ourPublic);
        QCOMPARE(cipher.size(), 512);
        save(path("c1.bin"), cipher);
        QCOMPARE(openssl(QStringList{"pkeyutl", "-decrypt", "-inkey", path("our_priv.pem"), "-in", path("c1.bin")} + oaep),
                 secret);
    }

    void opensslEncryptsWeDecrypt_data()
    {
        QTest::addColumn<QString>("publicForm");
        QTest::addColumn<QString>("privateForm");
        QTest::newRow("spki + pkcs1") << "spki" << "pkcs1";
        QTest::newRow("spki + pkcs8") << "spki" << "pkcs8";
        QTest::newRow("pkcs1 public + pkcs8") << "pkcs1" << "pkcs8";
    }

    void opensslEncryptsWeDecrypt()
    {
        QFETCH(QString, publicForm);
        QFETCH(QString, privateForm);
        const QByteArray pkcs1Private = openssl({"rsa", "-in", path("their_priv.pem"), "-traditional"});
        QVERIFY(pkcs1Private.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
        const QByteArray pkcs8Private = openssl({"pkcs8", "-topk8", "-nocrypt", "-in", path("their_priv.pem")});
        QVERIFY(pkcs8Private.startsWith("-----BEGIN PRIVATE KEY-----"));
        const QByteArray pkcs1Public = openssl({"rsa", "-in", path("their_priv.pem"), "-RSAPublicKey_out"});
        QVERIFY(pkcs1Public.startsWith("-----BEGIN RSA PUBLIC KEY-----"));
        const QByteArray privateKey = privateForm == "pkcs1" ? pkcs1Private : pkcs8Private;
        const QByteArray publicKey = publicForm == "spki" ? theirSpki : pkcs1Public;

        const QByteArray secret("thirty-two bytes of a chat key..");
        save(path("m.bin"), secret);
        const QByteArray cipher = openssl(QStringList{"pkeyutl", "-encrypt", "-pubin", "-inkey",
                                                      path("their_spki.pem"), "-in", path("m.bin")} + oaep);
        QCOMPARE(cipher.size(), 512);
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(cipher, privateKey), secret);
        // Our encryption under either public form opens with the private key.
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(ZD_Crypt::rsaPublicEncrypt(secret, publicKey), privateKey), secret);
    }

    // A password-protected private PEM is refused; the library never asks for the password.
    void encryptedPrivateKeyRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("pkcs8 encrypted") << QStringList{"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-passout", "pass:secret"};
        QTest::newRow("traditional encrypted") << QStringList{"rsa", "-traditional", "-aes256", "-passout", "pass:secret"};
    }

    void encryptedPrivateKeyRefused()
    {
        QFETCH(QStringList, args);
        const QByteArray locked = openssl(args + QStringList{"-in", path("their_priv.pem")});
        QVERIFY(locked.contains("ENCRYPTED"));
        const QByteArray cipher = ZD_Crypt::rsaPublicEncrypt("x", theirSpki);
        QVERIFY(!cipher.isEmpty());
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt(cipher, locked).isEmpty());
    }

    void plaintextLimit()
    {
        QCOMPARE(ZD_Crypt::rsaPublicEncrypt(QByteArray(470, 'a'), ourPublic).size(), 512);
        QVERIFY(ZD_Crypt::rsaPublicEncrypt(QByteArray(471, 'a'), ourPublic).isEmpty());
    }

    void badInput()
    {
        QVERIFY(ZD_Crypt::rsaPublicEncrypt("x", "not a key").isEmpty());
        QVERIFY(ZD_Crypt::rsaPublicEncrypt("x", QByteArray()).isEmpty());
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt(QByteArray(512, 'z'), ourPrivate).isEmpty());
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt("short", ourPrivate).isEmpty());
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt(ZD_Crypt::rsaPublicEncrypt("x", ourPublic), "garbage").isEmpty());
        // The other account's key does not open our ciphertext.
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt(ZD_Crypt::rsaPublicEncrypt("x", ourPublic), theirPrivate).isEmpty());
        QByteArray damaged = ZD_Crypt::rsaPublicEncrypt("x", ourPublic);
        damaged[100] = char(damaged[100] ^ 1);
        QVERIFY(ZD_Crypt::rsaPrivateDecrypt(damaged, ourPrivate).isEmpty());
    }

    // The stored private key: Base64 of an encrypted buffer under SHA-256(password ‖ salt).
    void decryptPrivateKey()
    {
        ServerParameters *params = ServerParameters::instance();
        const QByteArray rightKey = ZD_Crypt::sha256Salted("correct horse");
        const QByteArray stored = ZD_Crypt::encrypt(ourPrivate, rightKey).toBase64();

        params->setPrivateKeyKey(rightKey);
        QByteArray out;
        QVERIFY(ZD_Crypt::instance()->decryptPrivateKey(stored, &out));
        QCOMPARE(out, ourPrivate);

        QByteArray filled("already here");
        QVERIFY(!ZD_Crypt::instance()->decryptPrivateKey(stored, &filled));
        QCOMPARE(filled, QByteArray("already here"));
        QVERIFY(!ZD_Crypt::instance()->decryptPrivateKey(stored, nullptr));

        params->setPrivateKeyKey(ZD_Crypt::sha256Salted("wrong horse"));
        QByteArray none;
        QVERIFY(!ZD_Crypt::instance()->decryptPrivateKey(stored, &none));
        QVERIFY(none.isEmpty());
        params->clearPrivateKeyKey();
    }

    void decryptWithPrivateKey()
    {
        ServerParameters *params = ServerParameters::instance();
        const QByteArray secret = ZD_Crypt::randomBytes(32);
        const QByteArray text = ZD_Crypt::rsaPublicEncrypt(secret, ourPublic).toBase64();
        params->setPrivateKey(QByteArray());
        QVERIFY(ZD_Crypt::instance()->decryptWithPrivateKey(text).isEmpty());
        params->setPrivateKey("no marker here");
        QVERIFY(ZD_Crypt::instance()->decryptWithPrivateKey(text).isEmpty());
        params->setPrivateKey(ourPrivate);
        QCOMPARE(ZD_Crypt::instance()->decryptWithPrivateKey(text), secret);
        QVERIFY(ZD_Crypt::instance()->decryptWithPrivateKey("%%% not base64 %%%").isEmpty());
        params->setPrivateKey(QByteArray());
    }

    // The new account pair goes out as public PEM and the private PEM under the password key.
    void generateUserKeys()
    {
        ServerParameters *params = ServerParameters::instance();
        QSignalSpy spy(ZD_Crypt::instance(), &ZD_Crypt::sgSaveUserKeys);

        params->clearPrivateKeyKey();
        ZD_Crypt::instance()->generateUserKeys();
        QCOMPARE(spy.count(), 0);

        const QByteArray key = ZD_Crypt::sha256Salted("pass");
        params->setPrivateKeyKey(key);
        ZD_Crypt::instance()->generateUserKeys();
        QCOMPARE(spy.count(), 1);
        const QByteArray publicPem = spy.at(0).at(0).toByteArray();
        const QByteArray privatePem = ZD_Crypt::decrypt(spy.at(0).at(1).toByteArray(), key);
        QVERIFY(privatePem.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(ZD_Crypt::rsaPublicEncrypt("k", publicPem), privatePem), QByteArray("k"));
        params->clearPrivateKeyKey();
    }

    // Pairs for calls are made on the pool, several at once.
    void pairsOnThePool()
    {
        auto a = QtConcurrent::run(QThreadPool::globalInstance(), &ZD_Crypt::generateRsaKeyPair);
        auto b = QtConcurrent::run(QThreadPool::globalInstance(), &ZD_Crypt::generateRsaKeyPair);
        const auto first = a.result();
        const auto second = b.result();
        QVERIFY(!first.first.isEmpty() && !second.first.isEmpty());
        QVERIFY(first.first != second.first);
        QCOMPARE(ZD_Crypt::rsaPrivateDecrypt(ZD_Crypt::rsaPublicEncrypt("z", first.first), first.second), QByteArray("z"));
    }
};

QTEST_GUILESS_MAIN(TestRsa)
#include "tst_rsa.moc"
