/*
 * Checks how the playback buffer decides when to play, how much to hold back and when to discard.
 * Time is the member the clock reads, so a test moves it by assignment and nothing waits for real.
 * Each scenario sets the time, calls start(), where 0 selects adaptive buffering and a larger
 * value a fixed start-up time in ms, then feeds silence with write() and offers a sink to play().
 * In the call format 192 bytes last one millisecond, which the expected numbers build on.
 */
#include "calls/PcmConverter.h"
#include "calls/PlaybackBuffer.h"

#include <QtTest>

#include <numeric>

// The playback jitter buffer's numbers, driven through a test clock and a test sink.
namespace {

// Writing does not reduce the room, so each play() meets the same free space, as if the device had
// drained in between.
struct FakeSink : PlaybackSink {
    int period = 3840;
    int room = 19200;
    QList<int> written;
    int periodSize() const override { return period; }
    int bytesFree() const override { return room; }
    void write(const QByteArray &data) override { written << data.size(); }
    int total() const { return std::accumulate(written.begin(), written.end(), 0); }
};

// Writes of `bytes` every `every` ms from `from` to `to` inclusive.
struct Flow {
    // Both ends count: 0 to 980 every 20 ms is 50 writes, and equal ends make a single one.
    int from;
    int to;
    int every;
    int bytes;
};

} // namespace

// Needed to carry the list through a test data column and QFETCH.
Q_DECLARE_METATYPE(QList<Flow>)

class TestPlaybackBuffer : public QObject {
    Q_OBJECT
private slots:
    void byteCounts();
    void rateMeasurement_data();
    void rateMeasurement();
    void firstWritePlaysAtOnceThenWarmUpRaisesTheFloor();
    void resumesOnlyAtThresholdAfterRunningEmpty();
    void writesWholePeriodsThatFit_data();
    void writesWholePeriodsThatFit();
    void secondAboveStartUpIsDropped_data();
    void secondAboveStartUpIsDropped();

private:
    // Shared by all tests and rows, so each one that starts a buffer sets it back to 0 first.
    qint64 now = 0;
    PlaybackBuffer::Clock clock = [this] { return now; };
};

void TestPlaybackBuffer::byteCounts()
{
    PlaybackBuffer buffer(PcmConverter::callFormat(), clock);
    QCOMPARE(buffer.bytesFor(100), 19200);
    QCOMPARE(buffer.bytesFor(500), 96000);
    QCOMPARE(buffer.bytesFor(1000), 192000);
    // Rounded up to whole frames: 44.1 kHz mono s16 gives 44.1 samples per ms.
    QAudioFormat odd = PcmConverter::callFormat();
    odd.setSampleRate(44100);
    odd.setChannelCount(1);
    QCOMPARE(PlaybackBuffer(odd, clock).bytesFor(1), 90); // 88.2 bytes → 89 → 45 frames
}

void TestPlaybackBuffer::rateMeasurement_data()
{
    QTest::addColumn<QList<Flow>>("flows");
    QTest::addColumn<bool>("warmingUp");
    QTest::addColumn<int>("extraDelay");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("buffered");

    // Audio starts 5 s after the output: 1 s of it in 20 ms packets of 3840 bytes ends warm-up
    // at 5980 ms, measured over all 5980 ms since start.
    const Flow lateStart{5000, 5980, 20, 3840};

    // 50 writes of 3000 bytes stay below the 192000 that make one second of audio.
    QTest::newRow("warm-up still counting")
        << QList<Flow>{{0, 980, 20, 3000}} << true << 0 << 0 << 150000;
    // 192000 bytes in 5980 ms is about 17 % of real time, so 100 ms is added.
    QTest::newRow("late start: one step")
        << QList<Flow>{lateStart} << false << 100 << 19200 << 192000;
    // 1920 bytes every 20 ms is half of real time, so the two 500 ms measurements after warm-up
    // add 100 ms each.
    QTest::newRow("three slow measurements: 100, 200, 300 ms")
        << QList<Flow>{lateStart, {6000, 7000, 20, 1920}} << false << 300 << 57600
        << 192000 + 51 * 1920;
    // 3840 bytes of the last warm-up packet plus 68160: exactly 72000 in 500 ms.
    QTest::newRow("exactly 75 % is enough: delay and buffer dropped")
        << QList<Flow>{lateStart, {6000, 6000, 1, 68160}, {6480, 6480, 1, 8}} << false << 0 << 0
        << 8;
    // 3840 + 68159 is 71999: too slow, so the delay grows and nothing is dropped.
    QTest::newRow("one byte under 75 %: another step")
        << QList<Flow>{lateStart, {6000, 6000, 1, 68159}, {6480, 6480, 1, 8}} << false << 200
        << 38400 << 192000 + 68159 + 8;
    // 13 writes close 13 slow measurements. The ninth brings the delay from 100 to 1000 ms and the
    // last four leave it there.
    QTest::newRow("at 1000 ms it stops growing")
        << QList<Flow>{lateStart, {6480, 12480, 500, 1}} << false << 1000 << 192000 << 192000 + 13;
    // With no delay to take back, a sufficient rate leaves the buffer alone and all 151 packets
    // stay.
    QTest::newRow("at real time no delay is added")
        << QList<Flow>{{0, 3000, 20, 3840}} << false << 0 << 0 << 151 * 3840;
}

void TestPlaybackBuffer::rateMeasurement()
{
    QFETCH(QList<Flow>, flows);
    QFETCH(bool, warmingUp);
    QFETCH(int, extraDelay);
    QFETCH(int, threshold);
    QFETCH(int, buffered);
    now = 0;
    PlaybackBuffer buffer(PcmConverter::callFormat(), clock);
    buffer.start(0);
    QVERIFY(buffer.isAdaptive());
    for (const Flow &flow : flows) {
        // The loop variable is the clock itself, so each write happens at its own time. Nothing is
        // played, so what is buffered is the sum written less what was dropped.
        for (now = flow.from; now <= flow.to; now += flow.every)
            buffer.write(QByteArray(flow.bytes, '\0'));
    }
    QCOMPARE(buffer.isWarmingUp(), warmingUp);
    QCOMPARE(buffer.extraDelay(), extraDelay);
    QCOMPARE(buffer.startThreshold(), threshold);
    QCOMPARE(buffer.buffered(), buffered);
}

void TestPlaybackBuffer::firstWritePlaysAtOnceThenWarmUpRaisesTheFloor()
{
    now = 0;
    PlaybackBuffer buffer(PcmConverter::callFormat(), clock);
    buffer.start(0);
    FakeSink sink; // room for 5 periods: 125 % of it is 24000 bytes
    buffer.write(QByteArray(3840, '\0'));
    buffer.play(sink);
    QCOMPARE(sink.written, QList<int>{3840});
    // The device was hungrier than the buffer: the floor grew by 100 ms and playback waits for it.
    QCOMPARE(buffer.minimumThreshold(), 19200);
    QCOMPARE(buffer.startThreshold(), 19200);
    // Four periods make 15360 bytes, short of the floor, so all stay silent. The floor does not
    // grow while playback waits, or it would be above 38400 further down.
    for (int i = 0; i < 4; ++i) {
        buffer.write(QByteArray(3840, '\0'));
        buffer.play(sink);
    }
    QCOMPARE(sink.total(), 3840);
    buffer.write(QByteArray(3840, '\0'));
    buffer.play(sink); // 19200 held now: five periods go out, and the floor grows again
    QCOMPARE(sink.total(), 3840 + 19200);
    QCOMPARE(buffer.minimumThreshold(), 38400);
    // Enough buffered (at least 125 % of the room): no growth.
    sink.room = 3840;
    // Meets the new floor exactly and is far above 4800, 125 % of the smaller room, but only one
    // period fits.
    buffer.write(QByteArray(38400, '\0'));
    buffer.play(sink);
    QCOMPARE(buffer.minimumThreshold(), 38400);
    QCOMPARE(sink.total(), 3840 + 19200 + 3840);
}

void TestPlaybackBuffer::resumesOnlyAtThresholdAfterRunningEmpty()
{
    now = 0;
    PlaybackBuffer buffer(PcmConverter::callFormat(), clock);
    buffer.start(100); // a fixed start-up time: no warm-up, no measurement
    QVERIFY(!buffer.isAdaptive());
    QCOMPARE(buffer.startThreshold(), 19200);
    FakeSink sink;
    // More room than is ever held, so only the threshold holds audio back. An adaptive buffer
    // would raise its floor here; the last check shows that a fixed one does not.
    sink.room = 100000;
    buffer.write(QByteArray(19199, '\0'));
    buffer.play(sink);
    QCOMPARE(sink.total(), 0);
    buffer.write(QByteArray(1, '\0'));
    buffer.play(sink);
    QCOMPARE(sink.total(), 19200);
    buffer.play(sink); // ran empty
    QVERIFY(buffer.isWaiting());
    buffer.write(QByteArray(3840, '\0'));
    buffer.play(sink);
    QCOMPARE(sink.total(), 19200);
    // Together with the 3840 bytes held this makes 19200, the full threshold again.
    buffer.write(QByteArray(15360, '\0'));
    buffer.play(sink);
    QCOMPARE(sink.total(), 38400);
    QCOMPARE(buffer.startThreshold(), 19200);
}

void TestPlaybackBuffer::writesWholePeriodsThatFit_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("buffered");
    QTest::addColumn<QList<int>>("written");

    QTest::newRow("two periods fit") << 1000 << 2500 << 5000 << QList<int>{1000, 1000};
    // The remainder goes out as a short piece only because the buffer ends there; 1000 + 1000 +
    // 300 empties it.
    QTest::newRow("short last piece") << 1000 << 5000 << 2300 << QList<int>{1000, 1000, 300};
    QTest::newRow("no room for a period") << 1000 << 999 << 5000 << QList<int>{};
    QTest::newRow("no period size") << 0 << 5000 << 5000 << QList<int>{};
}

void TestPlaybackBuffer::writesWholePeriodsThatFit()
{
    QFETCH(int, period);
    QFETCH(int, room);
    QFETCH(int, buffered);
    QFETCH(QList<int>, written);
    now = 0;
    PlaybackBuffer buffer(PcmConverter::callFormat(), clock);
    // 10 ms is 1920 bytes, less than any row buffers, so the threshold never hides the result.
    buffer.start(10);
    FakeSink sink;
    sink.period = period;
    sink.room = room;
    buffer.write(QByteArray(buffered, '\0'));
    buffer.play(sink);
    QCOMPARE(sink.written, written);
    QCOMPARE(buffer.buffered(), buffered - sink.total());
}

void TestPlaybackBuffer::secondAboveStartUpIsDropped_data()
{
    QTest::addColumn<int>("timeToBuffer");
    QTest::addColumn<int>("buffered");
    QTest::addColumn<int>("kept");

    QTest::newRow("adaptive, just under 1 s") << 0 << 191999 << 191999;
    QTest::newRow("adaptive, 1 s") << 0 << 192000 << 0;
    QTest::newRow("100 ms start-up, 1 s") << 100 << 192000 << 192000;
    // The limit is one second plus the start-up time, 192000 + 19200 bytes. Reaching it discards
    // everything, not just the excess.
    QTest::newRow("100 ms start-up, 1.1 s") << 100 << 211200 << 0;
}

void TestPlaybackBuffer::secondAboveStartUpIsDropped()
{
    QFETCH(int, timeToBuffer);
    QFETCH(int, buffered);
    QFETCH(int, kept);
    now = 0;
    PlaybackBuffer buffer(PcmConverter::callFormat(), clock);
    buffer.start(timeToBuffer);
    buffer.write(QByteArray(buffered, '\0'));
    // The limit is applied here: write() alone lets the buffer pass one second, as the rate rows
    // show.
    buffer.verify();
    QCOMPARE(buffer.buffered(), kept);
}

QTEST_GUILESS_MAIN(TestPlaybackBuffer)
#include "tst_playbackbuffer.moc"
