/*
 * Checks ZD_Crypt's sealed buffer against fixed vectors and by round trip. A buffer is a two-byte
 * type field followed by AES-256-ECB over a little-endian CRC-32 of the payload, the payload
 * itself and its padding. Decryption works back through those layers, and a buffer it refuses
 * gives an empty result. The tests therefore read the critical log lines, taken by a LogCapture
 * that lives across the call, to tell which check refused it. Test data comes from one
 * deterministic generator and one fixed key, so the slots share no changing state and may run in
 * any order.
 */
#include "LogCapture.h"
#include "core/crypto/ZD_Crypt.h"

#include <QtTest>

// Vectors: CRC from Python's zlib.crc32, padding added by hand, then
// `openssl enc -aes-256-ecb -nopad -K 000102...1f`, with 00 00 put in front.
static const QByteArray key = QByteArray::fromHex(
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

static QByteArray payload(int n)
{
    // Byte i is (7i + 3) mod 256, so the data starts 03 0a 11 18. The factor is odd, so the
    // sequence repeats only after 256 bytes. The plaintexts in lastByteRule_data start with the
    // same bytes.
    QByteArray data(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        data[i] = char((i * 7 + 3) % 256);
    return data;
}

class TestBuffer : public QObject {
    Q_OBJECT
private slots:
    void vectors_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("pkcs7");
        QTest::addColumn<QByteArray>("x923");
        // The lengths are picked by where CRC plus payload ends. With 12, 28 and 44 it fills its
        // last block, so a whole block of padding follows, and since ECB has no chaining that
        // final block is the same in all three rows.
        QTest::newRow("L=0") << 0 << QByteArray::fromHex("00004c83252b5a184fad44497706daa113d9") << QByteArray::fromHex("00003f62c42519fcdb8f8580b1d73c0aead6");
        QTest::newRow("L=1") << 1 << QByteArray::fromHex("0000ac7cc38cdcaf4319f870493e1fff7437") << QByteArray::fromHex("000078f8ece74077cef722b04b7ac2da9f63");
        // 4 + 11 leaves one byte to pad, and both schemes then write a single 01, so the two
        // columns are equal. The same happens at 27.
        QTest::newRow("L=11") << 11 << QByteArray::fromHex("0000294384642541b5e0fa0ddb0b778c9237") << QByteArray::fromHex("0000294384642541b5e0fa0ddb0b778c9237");
        QTest::newRow("L=12") << 12 << QByteArray::fromHex("0000e4de661224601883a37b212e6a0a38c29f3b7504926f8bd36e3118e903a4cd4a") << QByteArray::fromHex("0000e4de661224601883a37b212e6a0a38c22b347c88e5c9c8ff0b7a121b687bd06d");
        QTest::newRow("L=13") << 13 << QByteArray::fromHex("000013125216e7b67ce687296a67e8f244b428c5fccbff9e16fae94dd90714697b29") << QByteArray::fromHex("000013125216e7b67ce687296a67e8f244b40b94b6381b190b71b89aae20133b1d05");
        QTest::newRow("L=27") << 27 << QByteArray::fromHex("000081fbb618602d98fc474d00d2dcda249e12427488bff537490f8f82b66a99d293") << QByteArray::fromHex("000081fbb618602d98fc474d00d2dcda249e12427488bff537490f8f82b66a99d293");
        QTest::newRow("L=28") << 28 << QByteArray::fromHex("00008e7af9c042389128de844eed73a671258da4f2be31a7f23ab5e0b8ea07ed70fb9f3b7504926f8bd36e3118e903a4cd4a") << QByteArray::fromHex("00008e7af9c042389128de844eed73a671258da4f2be31a7f23ab5e0b8ea07ed70fb2b347c88e5c9c8ff0b7a121b687bd06d");
        QTest::newRow("L=44") << 44 << QByteArray::fromHex("0000c04e1be32e437c01f35c02ff6610f21e8da4f2be31a7f23ab5e0b8ea07ed70fbb4de6d6ae06ae48382587542a7755f3e9f3b7504926f8bd36e3118e903a4cd4a") << QByteArray::fromHex("0000c04e1be32e437c01f35c02ff6610f21e8da4f2be31a7f23ab5e0b8ea07ed70fbb4de6d6ae06ae48382587542a7755f3e2b347c88e5c9c8ff0b7a121b687bd06d");
        QTest::newRow("L=100") << 100 << QByteArray::fromHex("0000470ec3f9ac44f58a026cd2002ea66ab18da4f2be31a7f23ab5e0b8ea07ed70fbb4de6d6ae06ae48382587542a7755f3e73c31c6b767a8a802ae877d2ff2385b69602669fc70f4f3e09bb5fc2557b26d6f8eaffb88ae8111c1421369670af88fec371dde69bcf4eb5676a730e77ee1743") << QByteArray::fromHex("0000470ec3f9ac44f58a026cd2002ea66ab18da4f2be31a7f23ab5e0b8ea07ed70fbb4de6d6ae06ae48382587542a7755f3e73c31c6b767a8a802ae877d2ff2385b69602669fc70f4f3e09bb5fc2557b26d6f8eaffb88ae8111c1421369670af88fe20496758a017dd8b085af9fd3432ab22");
    }

    void vectors()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, pkcs7);
        QFETCH(QByteArray, x923);
        const QByteArray data = payload(length);
        // Checks the vector itself before the code is tried on it. The +1 is there because padding
        // is added even when the data already ends on a block: L=12 gives 2 + 16 * (16 / 16 + 1) =
        // 34 bytes, L=11 gives 18.
        QCOMPARE(pkcs7.size(), 2 + 16 * ((4 + length) / 16 + 1));
        QCOMPARE(ZD_Crypt::encrypt(data, key, AES256, PKCS7), pkcs7);
        QCOMPARE(ZD_Crypt::encrypt(data, key, AES256, ANSI_X923), x923);
        // No padding type is passed to decrypt. Both schemes put the number of added bytes in the
        // last byte, so one rule can undo either.
        QCOMPARE(ZD_Crypt::decrypt(pkcs7, key), data);
        QCOMPARE(ZD_Crypt::decrypt(x923, key), data);

        // The same buffer through the writer that reserves the CRC room in the caller's data.
        QByteArray reserved = QByteArray(4, 'x') + data;
        // The output starts non-empty to pin down that this writer appends to it and leaves what
        // is already there. It takes no padding argument, and its result has to equal the PKCS7
        // vector.
        QByteArray out("prefix");
        ZD_Crypt::encrypt_mem_opimized(reserved, key, AES256, out);
        QCOMPARE(out, QByteArray("prefix") + pkcs7);

        // Key bytes beyond the first 32 are ignored.
        QCOMPARE(ZD_Crypt::encrypt(data, key + QByteArray(16, 'z')), pkcs7);
    }

    // Long payloads are walked piece by piece; around and across the piece edges the buffer is
    // still the block writer's output of CRC ‖ payload, and a flipped byte late in it is caught.
    void longPayloads_data()
    {
        QTest::addColumn<int>("length");
        // The first block holds the CRC and 12 payload bytes, so a payload of 12 + piece ends
        // exactly one piece after that block: 4 + 12 + 16384 = 16400 bytes. The neighbours end a
        // byte short, a byte over and a whole block over. If the piece size in the cipher code
        // changes, this constant has to follow or the edges are no longer hit.
        const int piece = 16 * 1024;
        for (int length : {12 + piece - 1, 12 + piece, 12 + piece + 1, 12 + piece + 16,
                           3 * piece + 5, 1024 * 1024 + 7})
            QTest::newRow(qPrintable(QString::number(length))) << length;
    }

    void longPayloads()
    {
        QFETCH(int, length);
        const QByteArray data = payload(length);
        for (PaddingType padding : {PKCS7, ANSI_X923}) {
            // The expected buffer is put together from the separate parts, a zero type field and
            // one pass of the block writer over CRC and payload, so the piecewise route is
            // compared with a route that gets all the data at once.
            const QByteArray expected = QByteArray(2, '\0')
                + ZD_Crypt::Encrypt_1(ZD_Crypt::CRC32(data) + data, key, padding);
            const QByteArray buffer = ZD_Crypt::encrypt(data, key, AES256, padding);
            QCOMPARE(buffer.size(), expected.size());
            QVERIFY(buffer == expected);
            QVERIFY(ZD_Crypt::decrypt(buffer, key) == data);
        }

        QByteArray reserved = QByteArray(4, 'x') + data;
        QByteArray out;
        ZD_Crypt::encrypt_mem_opimized(reserved, key, AES256, out);
        QVERIFY(out == ZD_Crypt::encrypt(data, key));
        // The four placeholder bytes have been overwritten with the CRC: the function changes the
        // caller's buffer, so data handed to it can't be treated as untouched afterwards.
        QVERIFY(reserved.startsWith(ZD_Crypt::CRC32(data)));

        const QByteArray buffer = ZD_Crypt::encrypt(data, key);
        // Three places to damage: the first byte of the second cipher block, the middle, and four
        // bytes before the last block. The last one leaves the padding block whole, so the refusal
        // has to come from the CRC of the far end.
        for (int at : {2 + 16, buffer.size() / 2, buffer.size() - 20}) {
            QByteArray damaged = buffer;
            damaged[at] = char(damaged[at] ^ 0x01);
            LogCapture log;
            QVERIFY(ZD_Crypt::decrypt(damaged, key).isEmpty());
            // value(0) gives an empty string when nothing was logged, so a missing line fails the
            // check where first() would assert.
            QVERIFY(log.criticalLines().value(0).startsWith("wrong crc"));
        }
    }

    // Padding comes off by the last byte alone, read as a signed value.
    void lastByteRule_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("wrongCrc");
        // 32-byte plaintexts with no padding, ending in 0x80, 0x00 and 0xFF: nothing removed.
        QTest::newRow("0x80") << QByteArray::fromHex("00004007b5ea8cd259abae806a23a2691e718571951aa61cc2fb47e1e421e18391f7")
                              << QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4abb2b980") << false;
        QTest::newRow("0x00") << QByteArray::fromHex("000001f125e631504256f307d6cda2b60c57c049b943f9eabc7c8e426c78c52682b3")
                              << QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4abb2b900") << false;
        QTest::newRow("0xFF") << QByteArray::fromHex("000010ebd0138f12f01fb33b91621843bccadd41c112c9c6d8a0b68d829c4ffb2038")
                              << QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4abb2b9ff") << false;
        // A 48-byte plaintext ending in 0x14: twenty bytes come off, across a block boundary.
        QTest::newRow("20 of 48") << QByteArray::fromHex("00006aef2a1d9370a062568cd6875582873a317c61916c1f6814cd2b32896a628a44e0ace7659ddbc5ee63deb674161025f3")
                                  << QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4") << false;
        // 0x7F on a 32-byte plaintext takes everything, the stored CRC included.
        QTest::newRow("127 of 32") << QByteArray::fromHex("0000f29000b62a499fd0a9f39a6add2e7780fc6ade44ca59894d1c7bc5b6f9f8e399")
                                   << QByteArray() << true;
    }

    void lastByteRule()
    {
        // As signed values 0x80, 0x00 and 0xFF are -128, 0 and -1, none of them a positive count,
        // so all 28 payload bytes stay. 0x14 takes 20 of 48 bytes, and the 28 left are 4 of CRC
        // and 24 of payload. The padding bytes before the last one are not checked; a wrong count
        // shows up through the CRC.
        QFETCH(QByteArray, buffer);
        QFETCH(QByteArray, expected);
        QFETCH(bool, wrongCrc);
        LogCapture log;
        QCOMPARE(ZD_Crypt::decrypt(buffer, key), expected);
        QCOMPARE(log.criticalLines().size(), wrongCrc ? 1 : 0);
        if (wrongCrc)
            QVERIFY(log.criticalLines().first().startsWith("wrong crc"));
    }

    void typeField_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("value");
        // The expected numbers follow from reading both bytes as signed and adding first * 256 +
        // second. 00 FF is therefore 0 - 1 = -1 and not 255, and FF FF is -256 - 1 = -257. A plain
        // 16-bit big-endian read would give other numbers for these two rows.
        QTest::newRow("01 00") << QByteArray::fromHex("0100") << 256;
        QTest::newRow("00 FF") << QByteArray::fromHex("00ff") << -1;
        QTest::newRow("FF FF") << QByteArray::fromHex("ffff") << -257;
        QTest::newRow("80 00") << QByteArray::fromHex("8000") << -32768;
        QTest::newRow("00 01") << QByteArray::fromHex("0001") << 1;
    }

    void typeField()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, value);
        // Only the two type bytes of a good buffer are replaced, so nothing but the type can cause
        // the refusal. Comparing the whole list also requires that no second critical line
        // follows, such as one about the CRC.
        QByteArray buffer = ZD_Crypt::encrypt(payload(20), key);
        buffer.replace(0, 2, head);
        LogCapture log;
        QVERIFY(ZD_Crypt::decrypt(buffer, key).isEmpty());
        QCOMPARE(log.criticalLines(), QStringList(QStringLiteral("wrong enc type %1").arg(value)));
    }

    void badLengths_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("logged");
        // Inputs of up to six bytes, too short for a type field, a CRC and one byte more, are
        // refused silently. From seven bytes on, a length that is not 2 plus whole blocks has to
        // leave a critical line.
        for (int n = 0; n <= 6; ++n)
            QTest::newRow(qPrintable(QString::number(n))) << n << false;
        QTest::newRow("7") << 7 << true;
        QTest::newRow("2+17") << 19 << true;
        QTest::newRow("2+31") << 33 << true;
        QTest::newRow("2+33") << 35 << true;
    }

    // Nothing is read beyond the input: sanitizers watch these.
    void badLengths()
    {
        QFETCH(int, size);
        QFETCH(bool, logged);
        // 40 bytes of payload make a 50-byte buffer, long enough for the largest cut of 35.
        const QByteArray whole = ZD_Crypt::encrypt(payload(40), key);
        const QByteArray buffer = whole.left(size);
        LogCapture log;
        QVERIFY(ZD_Crypt::decrypt(buffer, key).isEmpty());
        QCOMPARE(!log.criticalLines().isEmpty(), logged);
    }

    // A truncation by whole blocks changes which byte is read as padding: still no payload.
    void truncatedByBlocks()
    {
        const QByteArray whole = ZD_Crypt::encrypt(payload(100), key);
        // The 114-byte buffer is cut to 98, 82, 66, 50, 34 and 18 bytes. The loop stops before 2,
        // where only the type field would remain; badLengths has that size.
        for (int size = whole.size() - 16; size > 2; size -= 16)
            QVERIFY2(ZD_Crypt::decrypt(whole.left(size), key).isEmpty(), qPrintable(QString::number(size)));
    }

    void everyBitFlipFails()
    {
        const QByteArray buffer = ZD_Crypt::encrypt(payload(50), key);
        // Starts at bit 16 because the first two bytes are the type field, whose damage is
        // reported with another message. The rest is 64 cipher bytes, so 512 flips. A flip in the
        // last block also garbles the padding count, and that too must end in exactly one CRC
        // line.
        for (int bit = 16; bit < buffer.size() * 8; ++bit) {
            QByteArray damaged = buffer;
            damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
            LogCapture log;
            QVERIFY(ZD_Crypt::decrypt(damaged, key).isEmpty());
            QCOMPARE(log.criticalLines().size(), 1);
            QVERIFY(log.criticalLines().first().startsWith("wrong crc"));
        }
    }

    void wrongKey()
    {
        const QByteArray buffer = ZD_Crypt::encrypt(payload(50), key);
        QByteArray other = key;
        // Changes one bit in the last of the 32 key bytes, which shows that the key counts right
        // to its end.
        other[31] = char(other[31] ^ 1);
        LogCapture log;
        QVERIFY(ZD_Crypt::decrypt(buffer, other).isEmpty());
        QVERIFY(log.criticalLines().value(0).startsWith("wrong crc"));
    }

    // Short keys would make the cipher read past the key: refused on both sides.
    void shortKey()
    {
        const QByteArray shortKey = key.left(31);
        QVERIFY(ZD_Crypt::encrypt(payload(5), shortKey).isEmpty());
        // The buffer is made with the full key, so the empty result can only come from decrypt
        // refusing the 31-byte one.
        QVERIFY(ZD_Crypt::decrypt(ZD_Crypt::encrypt(payload(5), key), shortKey).isEmpty());
        QVERIFY(ZD_Crypt::encryptChunk(payload(16), shortKey, AES256, PKCS7).isEmpty());
        QVERIFY(ZD_Crypt::decryptBlocks(QByteArray(16, 'a'), shortKey, false).isEmpty());
        QVERIFY(ZD_Crypt::encrypt(payload(5), QByteArray()).isEmpty());
    }

    void equalBlocksGiveEqualCipher()
    {
        // Four CRC bytes and 44 zeros make three full blocks. Block 0 differs because it holds the
        // CRC, so the comparison starts at block 1, offset 18.
        const QByteArray buffer = ZD_Crypt::encrypt(QByteArray(44, '\0'), key);
        // Plaintext blocks 1 and 2 are all zeros.
        QCOMPARE(buffer.mid(2 + 16, 16), buffer.mid(2 + 32, 16));
    }

    void blockOperations()
    {
        // FIPS-197 appendix C.3.
        const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray cipher = QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
        // A whole block of padding encrypted alone, from the vectors above.
        const QByteArray pkcs7Block = QByteArray::fromHex("9f3b7504926f8bd36e3118e903a4cd4a");
        const QByteArray x923Block = QByteArray::fromHex("2b347c88e5c9c8ff0b7a121b687bd06d");

        QCOMPARE(ZD_Crypt::encryptChunk(plain, key, AES256, NO_PADDING), cipher);
        QCOMPARE(ZD_Crypt::encryptChunk(plain, key, AES256, PKCS7), cipher + pkcs7Block);
        QCOMPARE(ZD_Crypt::Encrypt_1(plain, key, ANSI_X923), cipher + x923Block);
        // These two calls must give an empty result: an encryption type of value 1, and 15 bytes
        // with NO_PADDING, which are not a whole number of blocks.
        QVERIFY(ZD_Crypt::encryptChunk(plain, key, EncryptionType(1), PKCS7).isEmpty());
        QVERIFY(ZD_Crypt::encryptChunk(plain.left(15), key, AES256, NO_PADDING).isEmpty());

        QByteArray out("abc");
        ZD_Crypt::encryptBlocks(plain + plain, key, out, NO_PADDING);
        QCOMPARE(out, QByteArray("abc") + cipher + cipher);

        QCOMPARE(ZD_Crypt::decryptBlocks(cipher + pkcs7Block, key, false), plain);
        QCOMPARE(ZD_Crypt::decryptBlocks(cipher + x923Block, key, false), plain);
        // With true as the last argument the padding stays on, here sixteen bytes of 0x10; with
        // false it is taken off.
        QCOMPARE(ZD_Crypt::decryptBlocks(cipher + pkcs7Block, key, true), plain + QByteArray(16, 0x10));
        QVERIFY(ZD_Crypt::decryptBlocks(cipher.left(15), key, false).isEmpty());
    }

    void padding_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("added");
        QTest::newRow("0") << 0 << 16;
        QTest::newRow("1") << 1 << 15;
        QTest::newRow("15") << 15 << 1;
        // A length already on a block boundary gets 16 more bytes. Without them the last data byte
        // would be read as a count when the padding is removed.
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("33") << 33 << 15;
    }

    void padding()
    {
        QFETCH(int, length);
        QFETCH(int, added);
        QByteArray a(length, 'a');
        ZD_Crypt::padPkcs7(a);
        QCOMPARE(a, QByteArray(length, 'a') + QByteArray(added, char(added)));
        QByteArray b(length, 'a');
        ZD_Crypt::padAnsiX923(b);
        QCOMPARE(b, QByteArray(length, 'a') + QByteArray(added - 1, '\0') + char(added));
    }

    // With every category on, no line shows the key, the payload or the cipher text.
    void logsCarryNoSecrets()
    {
        const QByteArray secret("attack at dawn, bring the key");
        LogCapture log;
        const QByteArray buffer = ZD_Crypt::encrypt(secret, key);
        QByteArray damaged = buffer;
        // Byte 20 lies in the second cipher block. Decrypting the damaged copy brings the failure
        // path's messages into the captured log as well.
        damaged[20] = char(damaged[20] ^ 0x40);
        ZD_Crypt::decrypt(buffer, key);
        ZD_Crypt::decrypt(damaged, key);
        ZD_Crypt::Encrypt_1(secret, key, PKCS7);
        ZD_Crypt::CRC32(secret);
        // Without this check the search below would pass on an empty log and prove nothing.
        QVERIFY(!log.lines().isEmpty());
        // Base64 text depends on where the encoding starts, so the buffer is searched for both
        // with and without its two type bytes. The hex of one block also catches a line that
        // prints only the start of the cipher text.
        const QStringList forbidden = {
            QString::fromLatin1(key.toHex()), QString::fromLatin1(key.toBase64()),
            QString::fromLatin1(secret), QString::fromLatin1(secret.toHex()),
            QString::fromLatin1(buffer.toHex()), QString::fromLatin1(buffer.mid(2).toBase64()),
            QString::fromLatin1(buffer.toBase64()), QString::fromLatin1(buffer.mid(2, 16).toHex())};
        for (const QString &line : log.lines())
            for (const QString &f : forbidden)
                QVERIFY2(!line.contains(f, Qt::CaseInsensitive), qPrintable(line));
    }
};

QTEST_APPLESS_MAIN(TestBuffer)
#include "tst_buffer.moc"
