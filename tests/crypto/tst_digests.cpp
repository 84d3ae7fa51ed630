/*
 * Checks the hashing, hex and random-data helpers of ZD_Crypt against fixed digests and simple
 * properties. Qt Test calls credential_data() and randomData_data() first, then runs the function
 * of the same name without the suffix once per row, which reads its row through QFETCH. The tests
 * share no state, so each can run alone.
 */
#include "core/crypto/ZD_Crypt.h"

#include <QtTest>

// Expected digests from Python's hashlib, with the salt "tnb62ue9rhzxwv5yjg" appended by hand.
class TestDigests : public QObject {
    Q_OBJECT
private slots:
    void credential_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salted");
        QTest::addColumn<QString>("credential");
        QTest::newRow("empty") << QByteArray()
            << QByteArray::fromHex("022f859332a6e90e00ba56337c022f47caf62992cb44fcb206a372fddd283d97")
            << "f6faca0eac33adae3b9b23dfe1418cdcbda2f97ec023013f0bda6ce055e08e4cd490b693f933b928b29d22fec3e8d648fcb50ab3a35faf15b162132e443a9e49";
        QTest::newRow("ascii") << QByteArray("password")
            << QByteArray::fromHex("cec61808fb9b0b483535385234c738f8c9431cda0e5e48757bc91d0fe175e60e")
            << "c8b84b7070c6bcf6e471c6dbda02d26eea873e56797c1c931ad9f834911fb4728504b461a33a43196c1847029640b4c0a5cb79334537483c15be75247489612c";
        // Hashing works on bytes: six Cyrillic letters of two bytes each and one digit make 13
        // bytes here, and the same text in another encoding would give another digest.
        QTest::newRow("cyrillic utf-8") << QStringLiteral("Пароль1").toUtf8()
            << QByteArray::fromHex("e260b229335bff9e49ce830de121da787fdeb91062c2a7e61f7676a5127fc0f3")
            << "6f34e7d9c40752e34dadeeda5e0741211fb1f17ad1a21d937ad9f8f5c5096f5c88224fe0254265f03138fc39bb35c161f1ff9df59e6e2b7fbba5159ae154b45f";
    }

    void credential()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salted);
        QFETCH(QString, credential);
        QCOMPARE(ZD_Crypt::sha256Salted(password), salted);
        const QByteArray hash = ZD_Crypt::passwordHash(password);
        QCOMPARE(hash.size(), 64);
        // The 64 raw bytes become 128 hex digits, compared as exact text, so upper-case output
        // would fail.
        QCOMPARE(ZD_Crypt::toHex(hash), credential);
        QVERIFY(QRegularExpression("^[0-9a-f]{128}$").match(ZD_Crypt::toHex(hash)).hasMatch());
    }

    void plainDigests()
    {
        const QByteArray abc("abc");
        QCOMPARE(ZD_Crypt::md5(abc), QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72"));
        QCOMPARE(ZD_Crypt::sha1(abc), QByteArray::fromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
        QCOMPARE(ZD_Crypt::sha512(abc), QByteArray::fromHex(
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
    }

    void hex()
    {
        // These two bytes have a zero in the high and in the low half, so a toHex() that dropped
        // leading zeros would give "fa0" and fail.
        QCOMPARE(ZD_Crypt::toHex(QByteArray::fromHex("0fa0")), QStringLiteral("0fa0"));
        QCOMPARE(ZD_Crypt::toHex(QByteArray()), QString());
        QCOMPARE(ZD_Crypt::fromHex("4A4b"), QByteArray::fromHex("4a4b"));
    }

    void randomData_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("0") << 0;
        QTest::newRow("20") << 20;
        QTest::newRow("64") << 64;
        QTest::newRow("4096") << 4096;
    }

    void randomData()
    {
        QFETCH(int, size);
        QCOMPARE(ZD_Crypt::randomData(size, true).size(), size);
        QCOMPARE(ZD_Crypt::randomBytes(size).size(), size);
        const QByteArray text = ZD_Crypt::randomData(size, false);
        QCOMPARE(text.size(), size);
        QVERIFY(QRegularExpression("^[a-zA-Z0-9]*$").match(QString::fromLatin1(text)).hasMatch());
        // At size 0 both texts are empty and equal. At 20 characters, two even draws from 62 match
        // about once in 10^36.
        if (size >= 20)
            QVERIFY(text != ZD_Crypt::randomData(size, false));
    }

    // Over many draws every one of the 62 characters turns up and none dominates.
    void randomTextUsesWholeAlphabet()
    {
        const QByteArray text = ZD_Crypt::randomData(62 * 1000, false);
        QHash<char, int> counts;
        for (char c : text)
            ++counts[c];
        QCOMPARE(counts.size(), 62);
        // 62,000 draws give 1000 per character on average with a deviation of about 31, so chance
        // alone practically never reaches these limits.
        for (int n : counts)
            QVERIFY2(n > 700 && n < 1300, qPrintable(QString::number(n)));
    }
};

QTEST_APPLESS_MAIN(TestDigests)
#include "tst_digests.moc"
