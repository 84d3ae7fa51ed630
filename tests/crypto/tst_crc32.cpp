/*
 * Compares the CRC-32 code with zlib, through stored values and through direct calls to the
 * library, and compares its implementations with one another. Two forms of the checksum occur
 * here: Crc32::update, updateWith and the two-argument ZD_Crypt::CRC32 carry the raw running
 * register, which starts at 0xFFFFFFFF and is inverted by the caller at the end, while the
 * one-argument ZD_Crypt::CRC32 returns the finished value as four little-endian bytes. Mixing the
 * two forms gives wrong comparisons, hence the ~ in some checks and le() in others.
 */
#include "core/crypto/Crc32.h"
#include "core/crypto/ZD_Crypt.h"

#include <QRandomGenerator>
#include <QtTest>

#include <zlib.h>

// Expected values are zlib.crc32 of the same bytes, computed with Python.
static QByteArray pattern(int n)
{
    QByteArray data(n, Qt::Uninitialized);
    // The pattern repeats after 251 bytes. As 251 is a prime, the repeats do not line up with
    // blocks of 16, 32 or 64 bytes, so blocks taken in the wrong order would not look alike.
    for (int i = 0; i < n; ++i)
        data[i] = char((qint64(i) * 31 + 7) % 251);
    return data;
}

static QByteArray le(quint32 v)
{
    // The low byte comes first whatever the host's byte order: 0xCBF43926 becomes 26 39 F4 CB.
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

static QList<Crc32::Impl> implementations()
{
    QList<Crc32::Impl> list;
    // Only what available() reports is returned, so on a processor without one of these
    // instruction sets the tests pass without having run that path.
    for (auto impl : {Crc32::Impl::Table, Crc32::Impl::Clmul, Crc32::Impl::Vpclmul256,
                      Crc32::Impl::Avx512})
        if (Crc32::available(impl))
            list << impl;
    return list;
}

class TestCrc32 : public QObject {
    Q_OBJECT
private slots:
    void checkValue()
    {
        // The published check value of CRC-32/ISO-HDLC.
        QCOMPARE(ZD_Crypt::CRC32(QByteArray("123456789")), le(0xCBF43926u));
        // With no bytes to fold in, the starting register 0xFFFFFFFF is just inverted, which gives
        // 0.
        QCOMPARE(ZD_Crypt::CRC32(QByteArray()), le(0));
    }

    void knownValues_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("0") << 0 << 0x00000000u;
        QTest::newRow("1") << 1 << 0x4c667a2eu;
        QTest::newRow("15") << 15 << 0x72ab2a5eu;
        QTest::newRow("16") << 16 << 0xa6c1963du;
        QTest::newRow("17") << 17 << 0xfdcb529cu;
        QTest::newRow("63") << 63 << 0x5a6b41e4u;
        QTest::newRow("64") << 64 << 0x7989b995u;
        QTest::newRow("65") << 65 << 0x12c10a99u;
        QTest::newRow("255") << 255 << 0xc5532265u;
        QTest::newRow("256") << 256 << 0x9baefbe2u;
        QTest::newRow("257") << 257 << 0xa44500e6u;
        QTest::newRow("511") << 511 << 0xb842ce3cu;
        QTest::newRow("512") << 512 << 0x5fb2a0b6u;
        QTest::newRow("513") << 513 << 0x688d6b28u;
        QTest::newRow("1000") << 1000 << 0x711ebe2bu;
        QTest::newRow("4099") << 4099 << 0x9363d1b4u;
        QTest::newRow("65539") << 65539 << 0x3adc13f2u;
        QTest::newRow("1048576") << 1048576 << 0x31bd5f80u;
        QTest::newRow("3145731") << 3145731 << 0x3f13ec8fu;
    }

    // Every implementation the processor offers gives zlib's value.
    void knownValues()
    {
        QFETCH(int, length);
        QFETCH(quint32, crc);
        const QByteArray data = pattern(length);
        QCOMPARE(ZD_Crypt::CRC32(data), le(crc));
        for (auto impl : implementations())
            QCOMPARE(~Crc32::updateWith(impl, 0xFFFFFFFFu, data.constData(), length), crc);
    }

    void matchesZlib_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("offset");
        for (int length : {0, 1, 15, 16, 63, 64, 65, 255, 511, 512, 513, 4096 + 7, 1048576 + 3})
            for (int offset : {0, 1, 7, 13, 31})
                QTest::addRow("%d@%d", length, offset) << length << offset;
    }

    // Every implementation the processor offers, at any misalignment, against zlib itself.
    void matchesZlib()
    {
        QFETCH(int, length);
        QFETCH(int, offset);
        // The allocation is offset + length, so the tested range ends with the buffer's data.
        // Seeding from the length gives the same bytes on every run.
        QByteArray buffer(offset + length, Qt::Uninitialized);
        quint32 x = quint32(length) * 2654435761u + 1;
        for (char &c : buffer) {
            x = x * 1664525u + 1013904223u;
            // Takes the top byte because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            c = char(x >> 24);
        }
        const char *data = buffer.constData() + offset;
        // zlib starts from 0 and does both inversions itself, so its result is compared with the
        // inverted register.
        const quint32 expected =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data), uInt(length)));
        QCOMPARE(~Crc32::update(0xFFFFFFFFu, data, length), expected);
        for (auto impl : implementations())
            QCOMPARE(~Crc32::updateWith(impl, 0xFFFFFFFFu, data, length), expected);
    }

    // The folding paths must agree with the table at every length and alignment, and from any
    // running register.
    void implementationsAgree()
    {
        const QByteArray data = pattern(4096 + 64);
        auto *rng = QRandomGenerator::global();
        for (int length = 0; length <= 2100; ++length) {
            // The offset changes with each length and stays below 61, so the furthest read ends
            // before 60 + 2100 = 2160, well inside the 4160 bytes.
            const int offset = length % 61;
            const quint32 start = rng->generate();
            // Both sides are raw registers continued from the same random start, so neither is
            // inverted.
            const quint32 expected =
                Crc32::updateWith(Crc32::Impl::Table, start, data.constData() + offset, length);
            for (auto impl : implementations())
                QCOMPARE(Crc32::updateWith(impl, start, data.constData() + offset, length),
                         expected);
        }
    }

    // Start with 0xFFFFFFFF, fold the pieces in, invert: the one-shot value for any split.
    void incrementalMatchesOneShot()
    {
        const QByteArray digits("123456789");
        for (int a = 0; a <= digits.size(); ++a) {
            // b starts at a and both reach the end, so the 55 splits include empty first, middle
            // and last pieces; an empty piece must leave the register as it was.
            for (int b = a; b <= digits.size(); ++b) {
                ZD_Crypt::Crc32Context crc = 0xFFFFFFFFu;
                crc = ZD_Crypt::CRC32(crc, digits.left(a));
                crc = ZD_Crypt::CRC32(crc, digits.mid(a, b - a));
                crc = ZD_Crypt::CRC32(crc, digits.mid(b));
                QCOMPARE(~crc, 0xCBF43926u);
            }
        }
        const QByteArray big = pattern(3145731);
        auto *rng = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            ZD_Crypt::Crc32Context crc = 0xFFFFFFFFu;
            int pos = 0;
            while (pos < big.size()) {
                // The upper bound is exclusive and the lower is 1, so each step moves forward.
                // mid() shortens the last piece at the end of the data, while pos may run past it
                // and end the loop.
                const int n = int(rng->bounded(1, 700000));
                crc = ZD_Crypt::CRC32(crc, big.mid(pos, n));
                pos += n;
            }
            // The same value as the 3145731 row of knownValues_data; a change to pattern() means
            // new numbers in both places.
            QCOMPARE(~crc, 0x3f13ec8fu);
        }
    }
};

QTEST_APPLESS_MAIN(TestCrc32)
#include "tst_crc32.moc"
