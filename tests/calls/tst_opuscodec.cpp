/*
 * Checks two Qt wrappers around libopus: PCM cut into 20 ms packets on one side, packets turned
 * back into PCM on the other. Replacement libopus functions record the last codec states made and
 * fail on request, otherwise passing calls on through dlsym. Tests feed generated stereo tones to
 * a facade, gather its signals in QSignalSpy, and compare the bytes with those of a plain libopus
 * encoder or decoder given the same input. Opus carries state from frame to frame, so both sides
 * must start fresh and see the same frames in the same order.
 */
#include "calls/OpusDecoderFacade.h"
#include "calls/OpusEncoderFacade.h"

#include "SandboxTestMain.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <dlfcn.h>
#include <opus.h>

#include <cmath>
#include <functional>

// The facades keep their codec states to themselves. This program stands between them and
// libopus (its definitions come first in symbol lookup) to see the states they make and to make
// creation or encoding fail on demand; everything else goes to the real library.
namespace hook {
// Set by each create the hook passes on, reference encoders included, and not cleared on destroy.
// A test sets it to null just before making a facade and reads it while that facade is alive.
OpusEncoder *lastEncoder = nullptr;
OpusDecoder *lastDecoder = nullptr;
int failNextCreate = OPUS_OK; // the error the next create reports, OPUS_OK for none
// Counts down to 0. Reference encoders go through the same opus_encode, so a count left over from
// a facade would fail their frames too.
int failEncodes = 0;          // how many of the next opus_encode calls fail

// RTLD_NEXT starts the lookup after the object that makes this call, so the name resolves to
// libopus. A plain lookup could find the replacement below, which would then call itself without
// end.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Tells a create hook whether to return null. The request is used up by the first create: with
// OPUS_ALLOC_FAIL set, that one reports the error and the following one reaches libopus.
bool failCreate(int *error)
{
    if (failNextCreate == OPUS_OK)
        return false;
    if (error)
        *error = failNextCreate;
    failNextCreate = OPUS_OK;
    return true;
}
} // namespace hook

extern "C" {
OpusEncoder *opus_encoder_create(opus_int32 fs, int channels, int application, int *error)
{
    // Looked up once, on the first call, and kept for later ones.
    static const auto real = hook::next<decltype(&opus_encoder_create)>("opus_encoder_create");
    if (hook::failCreate(error))
        return nullptr;
    // Here libopus fills in error itself, because failCreate leaves it untouched when it returns
    // false.
    return hook::lastEncoder = real(fs, channels, application, error);
}

OpusDecoder *opus_decoder_create(opus_int32 fs, int channels, int *error)
{
    static const auto real = hook::next<decltype(&opus_decoder_create)>("opus_decoder_create");
    if (hook::failCreate(error))
        return nullptr;
    return hook::lastDecoder = real(fs, channels, error);
}

opus_int32 opus_encode(OpusEncoder *st, const opus_int16 *pcm, int frame_size, unsigned char *data,
                       opus_int32 max_data_bytes)
{
    static const auto real = hook::next<decltype(&opus_encode)>("opus_encode");
    // A forced failure returns before libopus sees the PCM, so the codec state stays as if the
    // frame had not been handed over. failedEncodeDropsOnlyThatFrame depends on that.
    if (hook::failEncodes > 0) {
        --hook::failEncodes;
        return OPUS_INTERNAL_ERROR;
    }
    return real(st, pcm, frame_size, data, max_data_bytes);
}
}

namespace {
constexpr int frameBytes = 3840; // 960 samples x 2 channels x 2 bytes

// Interleaved stereo s16le: a tone on each channel plus a little pseudo-random noise, so that
// every frame differs from its neighbours and a misplaced byte changes the packets.
QByteArray testSignal(int samplesPerChannel, double amplitude = 9000.0, double noise = 300.0)
{
    QByteArray pcm(samplesPerChannel * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    quint32 seed = 12345;
    for (int i = 0; i < samplesPerChannel; ++i) {
        const double t = double(i) / 48000.0;
        // Unsigned arithmetic wraps modulo 2^32, and the seed is fixed, so the same arguments give
        // the same signal on each call.
        seed = seed * 1664525u + 1013904223u;
        // The shifted seed lies in 0 to 65535, so the factor runs from -1 to just under 1. With
        // the defaults a sample stays within 9000 + 300 = 9300, well inside the qint16 range.
        const double jitter = noise * (double(seed >> 16) / 32768.0 - 1.0);
        out[2 * i] = qint16(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * t) + jitter));
        // The second channel has its own pitch and the opposite jitter, so swapped channels would
        // change the packets as well.
        out[2 * i + 1] = qint16(std::lround(amplitude * std::sin(2 * M_PI * 659.0 * t) - jitter));
    }
    return pcm;
}

QByteArray silence(int samplesPerChannel)
{
    return QByteArray(samplesPerChannel * 4, '\0');
}

// An encoder made directly with libopus, set up as the call's encoder is.
struct ReferenceEncoder {
    explicit ReferenceEncoder(int channels = 2)
        : state(opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &status))
    {
        // Has to match the bitrate the facade asks for, or the byte-for-byte packet comparisons
        // fail.
        if (state)
            opus_encoder_ctl(state, OPUS_SET_BITRATE(768000));
    }
    ~ReferenceEncoder() { opus_encoder_destroy(state); }
    QByteArray encode(const QByteArray &pcm, int samplesPerChannel)
    {
        QByteArray packet(4096, Qt::Uninitialized);
        // The frame size is counted per channel: 960 for 3840 bytes of stereo PCM. A negative
        // result is a libopus error and becomes an empty array.
        const int n = opus_encode(state, reinterpret_cast<const opus_int16 *>(pcm.constData()),
                                  samplesPerChannel,
                                  reinterpret_cast<unsigned char *>(packet.data()), packet.size());
        return n < 0 ? QByteArray() : packet.left(n);
    }
    // Must stay declared before state. Members are initialised in declaration order, so the other
    // way round this initialiser would overwrite the status that opus_encoder_create had just
    // written.
    int status = OPUS_OK;
    OpusEncoder *state;
};

QList<QByteArray> referencePackets(const QByteArray &stream)
{
    // One encoder serves the whole stream, since each packet also depends on the frames before it.
    // A tail shorter than a frame is left out: 7681 bytes give two packets.
    ReferenceEncoder reference;
    QList<QByteArray> packets;
    for (int offset = 0; offset + frameBytes <= stream.size(); offset += frameBytes)
        packets << reference.encode(stream.mid(offset, frameBytes), 960);
    return packets;
}

// One packet of the given length made from the test signal.
QByteArray packetOf(int samplesPerChannel, int channels = 2)
{
    ReferenceEncoder encoder(channels);
    QByteArray pcm = testSignal(samplesPerChannel);
    if (channels == 1) {
        QByteArray mono(samplesPerChannel * 2, Qt::Uninitialized);
        // Keeps the first channel only: sample i starts at byte 4 * i in the stereo data and at
        // byte 2 * i in the mono data.
        for (int i = 0; i < samplesPerChannel; ++i)
            memcpy(mono.data() + 2 * i, pcm.constData() + 4 * i, 2);
        pcm = mono;
    }
    return encoder.encode(pcm, samplesPerChannel);
}

// Decodes as a 48 kHz stereo decoder with room for 960 samples per channel. A null pointer with
// length 0 tells libopus that a packet was lost, and it fills in one frame of that length. The
// result is cut to n * 4 bytes, or is empty on an error.
QByteArray decodeIndependently(OpusDecoder *decoder, const QByteArray &packet)
{
    QByteArray pcm(frameBytes, '\0');
    const int n = opus_decode(
        decoder,
        packet.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(packet.data()),
        packet.size(), reinterpret_cast<opus_int16 *>(pcm.data()), 960, 0);
    return n < 0 ? QByteArray() : pcm.left(n * 4);
}

QList<QByteArray> payloads(const QSignalSpy &spy)
{
    QList<QByteArray> result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(0).toByteArray();
    return result;
}

// Channel `channel` of interleaved stereo s16le, from sample `from` on.
std::vector<double> channelOf(const QByteArray &pcm, int channel, int from = 0)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    std::vector<double> values;
    // Four bytes hold one sample of both channels, so 3840 bytes with from = 312 give 960 - 312 =
    // 648 values.
    for (int i = from; i < pcm.size() / 4; ++i)
        values.push_back(samples[2 * i + channel]);
    return values;
}

// The caller must keep count within the vector's size; nothing here checks it.
double energy(const std::vector<double> &values, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += values[i] * values[i];
    return sum;
}

// Normalised, so 1 means the same shape whatever the loudness; toneSurvivesRoundTrip therefore
// checks the energy ratio separately. An all-zero input would give 0 / 0, which is NaN.
double correlation(const std::vector<double> &a, const std::vector<double> &b, size_t count)
{
    double ab = 0;
    for (size_t i = 0; i < count; ++i)
        ab += a[i] * b[i];
    return ab / std::sqrt(energy(a, count) * energy(b, count));
}

struct LogLine {
    QString category;
    QtMsgType type;
    QString text;
};
// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry a list
// of its own.
QList<LogLine> logLines;
void collectLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logLines.append({QString::fromLatin1(context.category), type, text});
}

// A category that was not recorded reads as (false, false), which differs from the (false, true)
// that logLinesAndCategories expects, so a missing one fails the test.
QHash<QString, QPair<bool, bool>> categoryLevels; // name -> (debug enabled, info enabled)
QLoggingCategory::CategoryFilter previousFilter = nullptr;
void recordLevels(QLoggingCategory *category)
{
    // An earlier filter, when one is set, decides the levels first; what is recorded is the
    // outcome.
    if (previousFilter)
        previousFilter(category);
    categoryLevels.insert(QString::fromLatin1(category->categoryName()),
                          {category->isDebugEnabled(), category->isInfoEnabled()});
}
} // namespace

// Qt Test runs the private slots in the order declared and calls a _data slot first to get the
// rows for its namesake. The hooks and log lists outlive a single test, so each test sets or
// clears the ones it relies on.
class TestOpusCodec : public QObject {
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void failedEncodeDropsOnlyThatFrame();
    void encoderSettings();
    void toneSurvivesRoundTrip();
    void silenceStaysSilent();
    void decoderMatchesLibopus();
    void decodePacket_data();
    void decodePacket();
    void missingCodecIsNeverUsed();
    void logLinesAndCategories();
};

void TestOpusCodec::framing_data()
{
    // Both lists of a row need the same length, as framing compares one emitted count per piece.
    QTest::addColumn<QList<int>>("pieces");  // byte counts handed to encode, in order
    QTest::addColumn<QList<int>>("packets"); // packets emitted by each of those calls

    QTest::newRow("empty piece") << QList<int>{0} << QList<int>{0};
    QTest::newRow("one byte") << QList<int>{1} << QList<int>{0};
    QTest::newRow("one sample") << QList<int>{4} << QList<int>{0};
    QTest::newRow("one byte short of a frame") << QList<int>{3839} << QList<int>{0};
    QTest::newRow("one byte completes the frame") << QList<int>{3839, 1} << QList<int>{0, 1};
    // 3 + 1921 = 1924 bytes yield nothing; 1917 more make 3841, which is one packet with one byte
    // carried over. The cuts fall inside samples, so bytes rather than samples must be carried.
    QTest::newRow("odd byte counts") << QList<int>{3, 1921, 1917} << QList<int>{0, 0, 1};
    QTest::newRow("exactly one frame") << QList<int>{3840} << QList<int>{1};
    QTest::newRow("one frame plus a byte") << QList<int>{3841} << QList<int>{1};
    QTest::newRow("two frames at once") << QList<int>{7680} << QList<int>{2};
    QTest::newRow("many frames in one piece") << QList<int>{25 * 3840 + 1001} << QList<int>{25};
    QTest::newRow("empty piece inside a frame") << QList<int>{100, 0, 3740} << QList<int>{0, 0, 1};
    QTest::newRow("pieces straddling frames")
        << QList<int>{2000, 2000, 2000, 2000, 2000, 2000} << QList<int>{0, 1, 0, 1, 0, 1};

    // A frame handed over in equal pieces: only the last piece completes it.
    const auto split = [](int pieceBytes) {
        // The piece size must divide 3840 evenly, or the division drops the remainder and the last
        // piece completes no frame. 96 gives 40 pieces.
        QList<int> pieces, packets;
        for (int i = 0; i < frameBytes / pieceBytes; ++i)
            pieces << pieceBytes, packets << 0;
        packets.last() = 1;
        return qMakePair(pieces, packets);
    };
    QTest::newRow("frame split over 40 pieces") << split(96).first << split(96).second;
    QTest::newRow("frame split into single bytes") << split(1).first << split(1).second;
}

void TestOpusCodec::framing()
{
    QFETCH(QList<int>, pieces);
    QFETCH(QList<int>, packets);

    int total = 0;
    for (int piece : pieces)
        total += piece;
    // Long enough for the pieces and one further frame, which the check after the loop takes bytes
    // from. Rounding down to samples is made up for by the extra one: a total of 3 gives 961
    // samples, or 3844 bytes, where 3843 may be needed.
    const QByteArray stream = testSignal((total + frameBytes) / 4 + 1);

    OpusEncoderFacade facade;
    QSignalSpy encoded(&facade, &OpusEncoderFacade::encoded);
    QSignalSpy errors(&facade, &OpusEncoderFacade::error);
    QList<int> emitted;
    int offset = 0;
    for (int piece : pieces) {
        const int before = encoded.count();
        facade.encode(stream.mid(offset, piece));
        offset += piece;
        // The count is read straight after encode returns, so packets must be emitted during the
        // call and not from the event loop.
        emitted << encoded.count() - before;
    }
    QCOMPARE(emitted, packets);

    // The carried-over PCM is exactly what is left: one byte short of a frame with it yields
    // nothing, the next byte yields one packet.
    const int carried = total - frameBytes * encoded.count();
    QVERIFY(carried >= 0 && carried < frameBytes);
    const int before = encoded.count();
    // For the 3841-byte row, 1 byte is carried: 3838 more bring it to 3839 and yield nothing, then
    // a single byte completes the frame.
    facade.encode(stream.mid(offset, frameBytes - carried - 1));
    QCOMPARE(encoded.count(), before);
    facade.encode(stream.mid(offset + frameBytes - carried - 1, 1));
    QCOMPARE(encoded.count(), before + 1);

    // Every packet is what libopus makes of the same stream cut into whole frames, in order.
    QCOMPARE(payloads(encoded), referencePackets(stream.left(total - carried + frameBytes)));
    QVERIFY(errors.isEmpty());
}

void TestOpusCodec::failedEncodeDropsOnlyThatFrame()
{
    const QByteArray stream = testSignal(3 * 960);
    OpusEncoderFacade facade;
    QSignalSpy encoded(&facade, &OpusEncoderFacade::encoded);
    QSignalSpy errors(&facade, &OpusEncoderFacade::error);

    // The facade's first frame uses this up, so the reference encoder below encodes undisturbed.
    hook::failEncodes = 1;
    facade.encode(stream);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Opus encode failed: internal error"));
    QCOMPARE(encoded.count(), 0);

    // The two frames after the lost one wait for the next call and are encoded then, in order.
    facade.encode(QByteArray());
    // The reference starts at the second frame with a fresh state. That matches because the failed
    // frame did not reach the facade's codec either.
    QCOMPARE(payloads(encoded), referencePackets(stream.mid(frameBytes)));
    QCOMPARE(errors.count(), 1);
}

void TestOpusCodec::encoderSettings()
{
    hook::lastEncoder = nullptr;
    hook::lastDecoder = nullptr;
    OpusEncoderFacade encoder;
    OpusDecoderFacade decoder;
    QVERIFY(hook::lastEncoder);
    QVERIFY(hook::lastDecoder);

    opus_int32 value = 0;
    QCOMPARE(opus_encoder_ctl(hook::lastEncoder, OPUS_GET_APPLICATION(&value)), OPUS_OK);
    QCOMPARE(value, OPUS_APPLICATION_AUDIO);
    QCOMPARE(opus_encoder_ctl(hook::lastEncoder, OPUS_GET_SAMPLE_RATE(&value)), OPUS_OK);
    QCOMPARE(value, 48000);
    // 768000 was asked for; the codec caps two channels at 300000 each.
    QCOMPARE(opus_encoder_ctl(hook::lastEncoder, OPUS_GET_BITRATE(&value)), OPUS_OK);
    QCOMPARE(value, 600000);
    QCOMPARE(opus_decoder_ctl(hook::lastDecoder, OPUS_GET_SAMPLE_RATE(&value)), OPUS_OK);
    QCOMPARE(value, 48000);

    // One packet per 20 ms, carrying two channels.
    QSignalSpy encoded(&encoder, &OpusEncoderFacade::encoded);
    encoder.encode(testSignal(960));
    QCOMPARE(encoded.count(), 1);
    const QByteArray packet = encoded.at(0).at(0).toByteArray();
    const auto *bytes = reinterpret_cast<const unsigned char *>(packet.constData());
    QCOMPARE(opus_packet_get_nb_samples(bytes, packet.size(), 48000), 960);
    QCOMPARE(opus_packet_get_nb_channels(bytes), 2);
}

void TestOpusCodec::toneSurvivesRoundTrip()
{
    const int samples = 50 * 960; // one second
    const QByteArray input = testSignal(samples, 9000.0, 0.0);

    hook::lastEncoder = nullptr;
    OpusEncoderFacade encoder;
    QVERIFY(hook::lastEncoder);
    opus_int32 lookahead = 0;
    QCOMPARE(opus_encoder_ctl(hook::lastEncoder, OPUS_GET_LOOKAHEAD(&lookahead)), OPUS_OK);
    OpusDecoderFacade decoder;
    // Both objects live in this thread, so the connection is direct and the output has grown by
    // the time encode returns.
    connect(&encoder, &OpusEncoderFacade::encoded, &decoder, &OpusDecoderFacade::decode);
    QByteArray output;
    connect(&decoder, &OpusDecoderFacade::decoded, this,
            [&output](const QByteArray &chunk) { output += chunk; });

    // Capture-sized pieces that do not line up with frames.
    for (int offset = 0; offset < input.size(); offset += 3000)
        encoder.encode(input.mid(offset, 3000));
    // 50 frames of 3840 bytes are 192000 bytes, which is 64 pieces of 3000, so no PCM is left
    // waiting in the encoder.
    QCOMPARE(output.size(), input.size());

    // Opus is lossy: compare the waveforms, shifted by the codec's delay.
    const size_t count = size_t(samples - lookahead);
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> sent = channelOf(input, channel);
        const std::vector<double> received = channelOf(output, channel, lookahead);
        const double ratio = energy(received, count) / energy(sent, count);
        QVERIFY2(ratio > 0.9 && ratio < 1.1, qPrintable(QString::number(ratio)));
        const double similarity = correlation(sent, received, count);
        QVERIFY2(similarity > 0.999, qPrintable(QString::number(similarity, 'f', 6)));
    }
}

void TestOpusCodec::silenceStaysSilent()
{
    OpusEncoderFacade encoder;
    OpusDecoderFacade decoder;
    connect(&encoder, &OpusEncoderFacade::encoded, &decoder, &OpusDecoderFacade::decode);
    QSignalSpy encoded(&encoder, &OpusEncoderFacade::encoded);
    QByteArray output;
    connect(&decoder, &OpusDecoderFacade::decoded, this,
            [&output](const QByteArray &chunk) { output += chunk; });

    encoder.encode(silence(50 * 960));
    QCOMPARE(encoded.count(), 50);
    QCOMPARE(output.size(), 50 * frameBytes);
    const std::vector<double> left = channelOf(output, 0), right = channelOf(output, 1);
    // The mean square must stay below 1: a scattered -1 or 1 passes, while a channel made up
    // entirely of them reaches 1.0 and fails.
    QVERIFY(energy(left, left.size()) / left.size() < 1.0);
    QVERIFY(energy(right, right.size()) / right.size() < 1.0);
}

void TestOpusCodec::decoderMatchesLibopus()
{
    // Packets of the facade's encoder, with one lost on the way.
    OpusEncoderFacade encoder;
    QSignalSpy encoded(&encoder, &OpusEncoderFacade::encoded);
    encoder.encode(testSignal(30 * 960));
    QList<QByteArray> packets = payloads(encoded);
    QCOMPARE(packets.size(), 30);
    packets[12] = QByteArray();

    OpusDecoderFacade facade;
    QSignalSpy decoded(&facade, &OpusDecoderFacade::decoded);
    int status = OPUS_OK;
    OpusDecoder *reference = opus_decoder_create(48000, 2, &status);
    QCOMPARE(status, OPUS_OK);
    QList<QByteArray> expected;
    // Both decoders get the gap at the same place, since concealment depends on the frames before
    // it and affects those after it. The empty packet still yields a frame, hence 30 results.
    for (const QByteArray &packet : packets) {
        facade.decode(packet);
        expected << decodeIndependently(reference, packet);
    }
    opus_decoder_destroy(reference);

    QCOMPARE(decoded.count(), packets.size());
    QCOMPARE(payloads(decoded), expected);
}

void TestOpusCodec::decodePacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("bytes");     // PCM bytes on decoded, -1 when nothing is decoded
    QTest::addColumn<QString>("error"); // libopus's text for the failure

    QTest::newRow("20 ms stereo") << packetOf(960) << 3840 << QString();
    // 480 samples per channel times 4 bytes make 1920. The mono row still gives 3840, because the
    // decoder puts out two channels whatever the packet holds.
    QTest::newRow("10 ms") << packetOf(480) << 1920 << QString();
    QTest::newRow("2.5 ms") << packetOf(120) << 480 << QString();
    QTest::newRow("20 ms mono") << packetOf(960, 1) << 3840 << QString();
    QTest::newRow("empty: conceal a lost frame") << QByteArray() << 3840 << QString();
    QByteArray flipped = packetOf(960);
    // Starts at byte 10 so that the first byte, which states the frame length and frame count,
    // stays intact. The sound is damaged but the packet still decodes to 960 samples.
    for (int i = 10; i < flipped.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5a);
    QTest::newRow("payload bits flipped") << flipped << 3840 << QString();

    const QString tooSmall = QStringLiteral("buffer too small");
    // 40 ms are 1920 samples per channel, twice the 960 there is room for.
    QTest::newRow("40 ms") << packetOf(1920) << -1 << tooSmall;
    QTest::newRow("60 ms") << packetOf(2880) << -1 << tooSmall;
    QTest::newRow("120 ms") << packetOf(5760) << -1 << tooSmall;

    const QString invalid = QStringLiteral("corrupted stream");
    // OpusHead: magic, version 1, 2 channels, pre-skip 312, 48000 Hz, gain 0, mapping 0.
    const QByteArray opusHead =
        QByteArray("OpusHead", 8) + QByteArray::fromHex("0102380180bb0000000000");
    QCOMPARE(opusHead.size(), 19);
    // Read as a packet, 'O' (0x4f) announces 20 ms frames with a count byte, and 'p' (0x70) counts
    // 48 of them. That is 960 ms, beyond the 120 ms a packet may last.
    QTest::newRow("OpusHead") << opusHead << -1 << invalid;
    // TOC 0xfd: two frames of equal size, which an odd payload cannot split.
    QTest::newRow("two equal frames, odd payload")
        << QByteArray::fromHex("fd010203") << -1 << invalid;
    // TOC 0xfe: two frames, the first said to be 200 bytes long in a 3-byte payload.
    QTest::newRow("frame length past the end") << QByteArray::fromHex("fec80102") << -1 << invalid;
    // TOC 0xff: any number of frames, and the count is 0.
    QTest::newRow("no frames") << QByteArray::fromHex("ff00") << -1 << invalid;
    // One frame longer than the 1275 bytes a frame may have.
    QTest::newRow("frame over 1275 bytes")
        << (QByteArray::fromHex("f8") + QByteArray(1300, '\x55')) << -1 << invalid;
}

void TestOpusCodec::decodePacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, bytes);
    QFETCH(QString, error);

    OpusDecoderFacade facade;
    QSignalSpy decoded(&facade, &OpusDecoderFacade::decoded);
    QSignalSpy errors(&facade, &OpusDecoderFacade::error);
    if (!error.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Decode error: ") + error));
    facade.decode(packet);

    if (bytes < 0) {
        QCOMPARE(decoded.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Opus decoder failed: ") + error);
    } else {
        QCOMPARE(errors.count(), 0);
        QCOMPARE(decoded.count(), 1);
        const QByteArray pcm = decoded.at(0).at(0).toByteArray();
        QCOMPARE(pcm.size(), bytes);
        int status = OPUS_OK;
        // A new decoder matches the facade's, which has decoded nothing before this packet.
        OpusDecoder *reference = opus_decoder_create(48000, 2, &status);
        QCOMPARE(status, OPUS_OK);
        const QByteArray expected = decodeIndependently(reference, packet);
        opus_decoder_destroy(reference);
        QCOMPARE(pcm, expected);
    }

    // Whatever came before, the next good packet decodes.
    facade.decode(packetOf(960));
    // A failed row has only this packet decoded; a good row has its own and this one.
    QCOMPARE(decoded.count(), bytes < 0 ? 1 : 2);
    QCOMPARE(decoded.last().at(0).toByteArray().size(), frameBytes);
}

void TestOpusCodec::missingCodecIsNeverUsed()
{
    // A codec state that could not be made is reported on every call instead of being used.
    hook::failNextCreate = OPUS_ALLOC_FAIL;
    QTest::ignoreMessage(QtCriticalMsg, "memory allocation failed");
    OpusEncoderFacade encoder;
    QSignalSpy encoded(&encoder, &OpusEncoderFacade::encoded);
    QSignalSpy encoderErrors(&encoder, &OpusEncoderFacade::error);
    // Two whole frames in one call: the error comes once per call, not once per frame, so two
    // calls make two errors.
    encoder.encode(testSignal(2 * 960));
    encoder.encode(testSignal(960));
    QCOMPARE(encoded.count(), 0);
    QCOMPARE(encoderErrors.count(), 2);
    QCOMPARE(encoderErrors.at(0).at(0).toString(), QStringLiteral("Opus encoder is not available"));

    hook::failNextCreate = OPUS_ALLOC_FAIL;
    QTest::ignoreMessage(QtCriticalMsg, "memory allocation failed");
    OpusDecoderFacade decoder;
    QSignalSpy decoded(&decoder, &OpusDecoderFacade::decoded);
    QSignalSpy decoderErrors(&decoder, &OpusDecoderFacade::error);
    // packetOf makes its own encoder through the hook. That works because the decoder's
    // constructor has already used up the requested failure.
    decoder.decode(packetOf(960));
    // An empty packet is reported too, and no concealed frame comes out.
    decoder.decode(QByteArray());
    QCOMPARE(decoded.count(), 0);
    QCOMPARE(decoderErrors.count(), 2);
    QCOMPARE(decoderErrors.at(0).at(0).toString(), QStringLiteral("Opus decoder is not available"));
}

void TestOpusCodec::logLinesAndCategories()
{
    logLines.clear();
    const QtMessageHandler previousHandler = qInstallMessageHandler(collectLog);
    {
        // Leaving the block destroys the decoder before the encoder. Three lines are expected:
        // both constructors and the decoder's destructor.
        OpusEncoderFacade encoder;
        OpusDecoderFacade decoder;
    }
    // Put back before the comparisons, so that messages from a failing check are printed as usual
    // and not collected.
    qInstallMessageHandler(previousHandler);

    const QString encoderCategory = QStringLiteral("korvain.calls.audio.encoder");
    const QString decoderCategory = QStringLiteral("korvain.calls.audio.decoder");
    QCOMPARE(logLines.size(), 3);
    QCOMPARE(logLines[0].category, encoderCategory);
    QCOMPARE(logLines[0].type, QtInfoMsg);
    QCOMPARE(logLines[0].text, QStringLiteral("OpusEncoderFacade::OpusEncoderFacade(QObject*)"));
    QCOMPARE(logLines[1].category, decoderCategory);
    QCOMPARE(logLines[1].type, QtInfoMsg);
    QCOMPARE(logLines[1].text, QStringLiteral("OpusDecoderFacade::OpusDecoderFacade(QObject*)"));
    QCOMPARE(logLines[2].category, decoderCategory);
    QCOMPARE(logLines[2].type, QtInfoMsg);
    QCOMPARE(logLines[2].text, QStringLiteral("virtual OpusDecoderFacade::~OpusDecoderFacade()"));

    // Without logging rules both categories let Info through and hold Debug back.
    categoryLevels.clear();
    // Qt passes the existing categories to a new filter before installFilter returns, so the
    // levels are recorded by now and the old filter can go straight back.
    previousFilter = QLoggingCategory::installFilter(recordLevels);
    QLoggingCategory::installFilter(previousFilter);
    QCOMPARE(categoryLevels.value(encoderCategory), qMakePair(false, true));
    QCOMPARE(categoryLevels.value(decoderCategory), qMakePair(false, true));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestOpusCodec)
#include "tst_opuscodec.moc"
