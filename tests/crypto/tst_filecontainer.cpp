/*
 * Runs ZD_Crypt::encrypt() and decrypt() over whole containers: two type bytes in clear, then AES
 * blocks holding a four-byte CRC, the content and 1 to 16 bytes of padding. Most tests write a
 * plain file, encrypt it, perhaps damage the container, then decrypt it and check the result, the
 * logged critical line and what is left in the output. The files live in one temporary directory
 * shared by the tests, and each test writes its own inputs before it reads them. The python3
 * command must be available for roundTrip().
 */
#include "LogCapture.h"
#include "core/crypto/ZD_Crypt.h"

#include <QtTest>

static const QByteArray key = QByteArray::fromHex(
    "8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
constexpr int MiB = 1048576;

// Repeatable pseudo-random bytes: the same n and seed give the same data, so a failure can be
// reproduced. The arithmetic wraps at 32 bits. Seed 0 starts from x = 1, and its first byte is
// 1015568748 >> 24 = 60.
static QByteArray content(int n, int seed)
{
    QByteArray data(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        data[i] = char(x >> 24);
    }
    return data;
}

// Opening a QFile with WriteOnly truncates it, so data rows can reuse a path. A failed check here
// returns from this helper only; the calling test is marked failed but goes on.
static void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), qint64(data.size()));
}

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TestFileContainer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Our writer over a real file, the way the upload reads it.
    bool writeContainer(const QString &plainPath, const QString &containerPath,
                        const QByteArray &withKey = key)
    {
        // Both files are closed when the function returns, so the container is completely on disk
        // before a test reads or resizes it.
        QFile in(plainPath), out(containerPath);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        return ZD_Crypt::encrypt(&in, &out, withKey);
    }

    // Our reader into a fresh output file; returns the result, the output is left on disk.
    bool readContainer(const QString &containerPath, const QString &outPath,
                       const QByteArray &withKey = key)
    {
        QFile in(containerPath), out(outPath);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return false;
        return ZD_Crypt::decrypt(&in, &out, withKey);
    }

    // Returns an empty array when the script can't be started or exits with an error. A container
    // has at least 18 bytes, so empty can't be mistaken for a result.
    QByteArray independentContainer(const QString &plainPath)
    {
        const QString expectedPath = plainPath + ".expected";
        const int rc = QProcess::execute(
            "python3", {QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/make_container.py"), plainPath,
                        QString::fromLatin1(key.toHex()), expectedPath});
        if (rc != 0)
            return QByteArray();
        return readFile(expectedPath);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("size");
        // The CRC shifts the content by four bytes, so the edges lie four below a full MiB. MiB -
        // 5 leaves room for one padding byte, MiB - 4 fills the MiB and needs a whole padding
        // block after it, and MiB - 3 puts one byte past it.
        for (int size : {0, 1, 12, MiB - 5, MiB - 4, MiB - 3, 2 * MiB - 4, 2 * MiB - 3, 3 * MiB})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    // The writer's bytes equal a container built with zlib and the openssl command line, and
    // the reader gives back the file byte for byte.
    void roundTrip()
    {
        QFETCH(int, size);
        const QByteArray data = content(size, size);
        const QString plain = path(QStringLiteral("plain-%1").arg(size));
        const QString container = plain + ".box";
        const QString back = plain + ".back";
        writeFile(plain, data);

        QVERIFY(writeContainer(plain, container));
        const QByteArray written = readFile(container);
        // Two type bytes plus size + 4, rounded up to the next multiple of 16 even when it is one
        // already. Size 12 gives 12 + 22 - 0 = 34: the type, one full block and one block of
        // padding.
        QCOMPARE(written.size(), size + 22 - (size + 4) % 16);
        const QByteArray expected = independentContainer(plain);
        QVERIFY(!expected.isEmpty());
        QVERIFY2(written == expected, "container differs from the independent one");

        QVERIFY(readContainer(container, back));
        QVERIFY2(readFile(back) == data, "read back differs from the file");
    }

    void emptyFileContainer()
    {
        const QString plain = path("empty"), container = path("empty.box");
        writeFile(plain, QByteArray());
        QVERIFY(writeContainer(plain, container));
        const QByteArray box = readFile(container);
        QCOMPARE(box.size(), 18);
        // The CRC-32 of no data is 0, hence four zero bytes; the other 12 bytes of the block are
        // padding, each holding the padding length.
        QCOMPARE(ZD_Crypt::decryptBlocks(box.mid(2), key, true),
                 QByteArray(4, '\0') + QByteArray(12, 0x0C));
    }

    // A container cut after any full piece, or anywhere else, never reads as good.
    void truncated_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<QString>("critical");
        // The full container is 2 + 3 MiB + 16 bytes. Cuts at a multiple of 16 after the type
        // still decrypt block by block, so only the CRC can reveal them.
        QTest::newRow("after piece 1") << 2 + MiB << "wrong crc";
        QTest::newRow("after piece 2") << 2 + 2 * MiB << "wrong crc";
        QTest::newRow("after piece 3") << 2 + 3 * MiB << "wrong crc";
        QTest::newRow("last byte missing") << 2 + 3 * MiB + 15 << "container is not a whole number of blocks";
        // 107 bytes past the first MiB is six blocks and 11 bytes, so the length alone gives this
        // cut away.
        QTest::newRow("mid block") << 2 + MiB + 100 + 7 << "container is not a whole number of blocks";
        // Seven bytes just pass the minimum-size check, but the five after the type are no whole
        // block.
        QTest::newRow("type and 5") << 7 << "container is not a whole number of blocks";
        QTest::newRow("6 bytes") << 6 << "ecnryptedData->size() <= 6";
        QTest::newRow("nothing") << 0 << "ecnryptedData->size() <= 6";
    }

    void truncated()
    {
        QFETCH(int, keep);
        QFETCH(QString, critical);
        const QString plain = path("three"), container = path("three.box");
        writeFile(plain, content(3 * MiB, 3));
        QVERIFY(writeContainer(plain, container));
        QFile box(container);
        QVERIFY(box.open(QIODevice::ReadWrite));
        QVERIFY(box.resize(keep));
        box.close();

        LogCapture log;
        QVERIFY(!readContainer(container, path("three.back")));
        QCOMPARE(log.criticalLines().size(), 1);
        QVERIFY2(log.criticalLines().first().startsWith(critical), qPrintable(log.criticalLines().first()));
        QCOMPARE(QFileInfo(path("three.back")).size(), 0);
    }

    // Failed reads leave no unverified plaintext behind.
    void wrongKeyAndDamage_data()
    {
        QTest::addColumn<int>("flipAt");
        QTest::addColumn<bool>("wrongKey");
        QTest::newRow("wrong key") << -1 << true;
        QTest::newRow("flip in first piece") << 40 << false;
        QTest::newRow("flip in middle piece") << 2 + MiB + 12345 << false;
        // With its CRC the content fills exactly 2 MiB, so the block hit here holds nothing but
        // padding.
        QTest::newRow("flip in last block") << 2 + 2 * MiB + 5 << false;
    }

    void wrongKeyAndDamage()
    {
        QFETCH(int, flipAt);
        QFETCH(bool, wrongKey);
        const QString plain = path("two"), container = path("two.box");
        writeFile(plain, content(2 * MiB - 4, 7));
        QVERIFY(writeContainer(plain, container));
        if (flipAt >= 0) {
            QByteArray box = readFile(container);
            box[flipAt] = char(box[flipAt] ^ 0x01);
            writeFile(container, box);
        }
        QByteArray otherKey = key;
        otherKey[0] = char(otherKey[0] ^ 0x80);
        LogCapture log;
        QVERIFY(!readContainer(container, path("two.back"), wrongKey ? otherKey : key));
        // value(0) yields an empty string when nothing was logged, so the check fails instead of
        // reading past the list.
        QVERIFY(log.criticalLines().value(0).startsWith("wrong crc"));
        QCOMPARE(QFileInfo(path("two.back")).size(), 0);
    }

    void wrongType()
    {
        const QString plain = path("small"), container = path("small.box");
        writeFile(plain, content(1000, 1));
        QVERIFY(writeContainer(plain, container));
        QByteArray box = readFile(container);
        box[0] = 0x01;
        writeFile(container, box);

        QFile in(container);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QBuffer out;
        out.setData("untouched");
        QVERIFY(out.open(QIODevice::ReadWrite));
        LogCapture log;
        QVERIFY(!ZD_Crypt::decrypt(&in, &out, key));
        // The type is read high byte first: 0x01 followed by 0x00 is 256. The buffer must keep its
        // old text, so the type has to be checked before the output is cut.
        QCOMPARE(log.criticalLines(), QStringList("wrong enc type 256"));
        QCOMPARE(out.data(), QByteArray("untouched"));
    }

    // A first piece whose padding leaves fewer than four bytes has no whole stored CRC.
    void firstPieceShorterThanCrc()
    {
        QByteArray block(16, '\0');
        // The last byte claims 15 bytes of padding, leaving one of the 16. NO_PADDING below keeps
        // encryptChunk() from adding a block of its own after this one.
        block[15] = 0x0F;
        const QByteArray box = QByteArray(2, '\0') + ZD_Crypt::encryptChunk(block, key, AES256, NO_PADDING);
        QBuffer in, out;
        in.setData(box);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(out.open(QIODevice::ReadWrite));
        LogCapture log;
        QVERIFY(!ZD_Crypt::decrypt(&in, &out, key));
        QVERIFY(log.criticalLines().value(0).startsWith("wrong crc"));
        QVERIFY(out.data().isEmpty());
    }

    void writerRefusesShortKey()
    {
        QBuffer in, out;
        in.setData("data");
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Half of the 32-byte key. The refusal has to come before the first write, as not even the
        // type bytes may appear in the output.
        QVERIFY(!ZD_Crypt::encrypt(&in, &out, key.left(16)));
        QVERIFY(out.data().isEmpty());
    }

    // An output that already holds more than the file ends where the file ends; a failed read
    // leaves it empty.
    void longerOutputIsCut_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("goodKey");
        QTest::newRow("file") << true << true;
        QTest::newRow("buffer") << false << true;
        QTest::newRow("file, wrong key") << true << false;
        QTest::newRow("buffer, wrong key") << false << false;
    }

    void longerOutputIsCut()
    {
        QFETCH(bool, toFile);
        QFETCH(bool, goodKey);
        const QByteArray data = content(15, 15);
        const QByteArray stale(100, 'x');
        QBuffer plain, box;
        plain.setData(data);
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QVERIFY(box.open(QIODevice::ReadWrite));
        QVERIFY(ZD_Crypt::encrypt(&plain, &box, key));
        QVERIFY(box.seek(0));
        QByteArray otherKey = key;
        otherKey[0] = char(otherKey[0] ^ 0x80);

        const QString outPath = path("reused.out");
        writeFile(outPath, stale);
        QFile file(outPath);
        QBuffer buffer;
        buffer.setData(stale);
        QIODevice *out = toFile ? static_cast<QIODevice *>(&file) : &buffer;
        // Opened without Truncate, so the 100 stale bytes are still there and cutting them is left
        // to decrypt().
        QVERIFY(out->open(QIODevice::ReadWrite));
        LogCapture log;
        QCOMPARE(ZD_Crypt::decrypt(&box, out, goodKey ? key : otherKey), goodKey);
        const QByteArray expected = goodKey ? data : QByteArray();
        QCOMPARE(out->size(), qint64(expected.size()));
        // The position must move along with the size: 15 after a good read, 0 after a failed one.
        QCOMPARE(out->pos(), qint64(expected.size()));
        // Closing writes out what QFile still buffers, before the file is read again by path. In
        // the buffer rows the file was never opened and this does nothing.
        file.close();
        QCOMPARE(toFile ? readFile(outPath) : buffer.data(), expected);
    }

    // In-memory devices work as well as files.
    void buffersRoundTrip()
    {
        const QByteArray data = content(MiB + 77, 9);
        QBuffer in, box, back;
        in.setData(data);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(box.open(QIODevice::ReadWrite));
        QVERIFY(ZD_Crypt::encrypt(&in, &box, key));
        QVERIFY(back.open(QIODevice::ReadWrite));
        // Unlike in longerOutputIsCut(), box isn't moved back to 0 first, so the test also
        // requires that the position left by encrypt() doesn't matter.
        QVERIFY(ZD_Crypt::decrypt(&box, &back, key));
        QVERIFY(back.data() == data);
    }
};

QTEST_GUILESS_MAIN(TestFileContainer)
#include "tst_filecontainer.moc"
