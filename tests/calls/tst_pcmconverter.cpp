#include "calls/PcmConverter.h"

#include "AudioTestTools.h"

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// A 1 kHz tone of `seconds` in the given format, written sample by sample from its definition.
QByteArray toneIn(const QAudioFormat &format, double seconds)
{
    const int frames = int(format.sampleRate() * seconds);
    const int bytes = format.sampleSize() / 8;
    const bool big = format.byteOrder() == QAudioFormat::BigEndian;
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        const double value = 0.5 * std::sin(2 * M_PI * 1000.0 * i / format.sampleRate());
        for (int c = 0; c < format.channelCount(); ++c) {
            char sample[4] = {};
            if (format.sampleType() == QAudioFormat::Float) {
                const float f = float(value);
                quint32 bits;
                std::memcpy(&bits, &f, 4);
                big ? qToBigEndian(bits, sample) : qToLittleEndian(bits, sample);
            } else {
                const double full = std::ldexp(1.0, format.sampleSize() - 1);
                qint64 v = std::llround(value * (full - 1));
                if (format.sampleType() == QAudioFormat::UnSignedInt)
                    v += qint64(full);
                for (int b = 0; b < bytes; ++b) {
                    const int shift = 8 * (big ? bytes - 1 - b : b);
                    sample[b] = char((quint64(v) >> shift) & 0xff);
                }
            }
            out.append(sample, bytes);
        }
    }
    return out;
}

} // namespace

// Whatever a capture device settles on comes out as 48 kHz stereo s16le with its tone intact.
class TestPcmConverter : public QObject {
    Q_OBJECT
private slots:
    void keepsToneAndDuration_data();
    void keepsToneAndDuration();
    void callFormatPassesThrough();
    void unusableFormatGivesNothing();
};

void TestPcmConverter::keepsToneAndDuration_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleSize");
    QTest::addColumn<QAudioFormat::SampleType>("type");
    QTest::addColumn<QAudioFormat::Endian>("order");

    QTest::newRow("44.1 kHz mono s16")
        << 44100 << 1 << 16 << QAudioFormat::SignedInt << QAudioFormat::LittleEndian;
    QTest::newRow("16 kHz mono s16")
        << 16000 << 1 << 16 << QAudioFormat::SignedInt << QAudioFormat::LittleEndian;
    QTest::newRow("48 kHz stereo float")
        << 48000 << 2 << 32 << QAudioFormat::Float << QAudioFormat::LittleEndian;
    QTest::newRow("22.05 kHz mono u8")
        << 22050 << 1 << 8 << QAudioFormat::UnSignedInt << QAudioFormat::LittleEndian;
    QTest::newRow("96 kHz stereo s32")
        << 96000 << 2 << 32 << QAudioFormat::SignedInt << QAudioFormat::LittleEndian;
    QTest::newRow("48 kHz stereo s16 big-endian")
        << 48000 << 2 << 16 << QAudioFormat::SignedInt << QAudioFormat::BigEndian;
    QTest::newRow("8 kHz 4 channels s16")
        << 8000 << 4 << 16 << QAudioFormat::SignedInt << QAudioFormat::LittleEndian;
}

void TestPcmConverter::keepsToneAndDuration()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, sampleSize);
    QFETCH(QAudioFormat::SampleType, type);
    QFETCH(QAudioFormat::Endian, order);
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(sampleSize);
    format.setSampleType(type);
    format.setByteOrder(order);
    format.setCodec(QStringLiteral("audio/pcm"));

    PcmConverter converter(format);
    QVERIFY(converter.isValid());
    QVERIFY(!converter.isPassThrough());
    const QByteArray input = toneIn(format, 0.5);
    // Chunks of an odd size split frames and samples, as a device may.
    QByteArray output;
    for (int at = 0; at < input.size(); at += 1001)
        output += converter.convert(input.mid(at, 1001));

    QCOMPARE(output.size() % 4, 0);
    // Half a second out, less at most the source frame kept for interpolating the next chunk.
    QVERIFY2(std::abs(output.size() / 4 - 24000) <= 48000 / rate + 1,
             qPrintable(QString::number(output.size() / 4)));
    const std::vector<double> left = AudioTest::leftChannel(output);
    const AudioTest::Spectrum spectrum = AudioTest::spectrum(left, 4800, 4800, 48000);
    QCOMPARE(spectrum.strongestHz(), 1000.0);
    QVERIFY2(spectrum.dominance() > 50, qPrintable(QString::number(spectrum.dominance())));
    // Both sides carry it, at the level it had (0.5 of full scale).
    double peak = 0;
    for (int i = 0; i < output.size(); i += 4) {
        QCOMPARE(qFromLittleEndian<qint16>(output.constData() + i),
                 qFromLittleEndian<qint16>(output.constData() + i + 2));
        peak = std::max(peak, std::abs(double(qFromLittleEndian<qint16>(output.constData() + i))));
    }
    QVERIFY2(peak > 15500 && peak < 17000, qPrintable(QString::number(peak)));
}

void TestPcmConverter::callFormatPassesThrough()
{
    PcmConverter converter(PcmConverter::callFormat());
    QVERIFY(converter.isPassThrough());
    const QByteArray odd("\x01\x02\x03", 3);
    QCOMPARE(converter.convert(odd), odd);
}

void TestPcmConverter::unusableFormatGivesNothing()
{
    QAudioFormat format; // no rate, no channels: what a missing device reports
    PcmConverter converter(format);
    QVERIFY(!converter.isValid());
    QCOMPARE(converter.convert(QByteArray(64, 'x')), QByteArray());
}

QTEST_GUILESS_MAIN(TestPcmConverter)
#include "tst_pcmconverter.moc"
