#include "calls/AudioDeviceList.h"
#include "calls/AudioOutput.h"

#include "AudioTestTools.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The process-wide device listing: how often it really lists, under callers on many threads,
// and that playback still notices a sink loaded while twenty outputs poll.
class TestAudioDeviceList : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void oneListingPerInterval_data();
    void oneListingPerInterval();
    void callersShareTheListingUnderWay();
    void twentyOutputsShareTheListing();

private:
    // A listing of `size` placeholder devices: the size tells listings apart.
    static QList<QAudioDeviceInfo> placeholders(int size)
    {
        return QVector<QAudioDeviceInfo>(size).toList();
    }
    QList<int> modules;
};

void TestAudioDeviceList::cleanup()
{
    AudioDeviceList::setListerForTesting({});
    AudioDeviceList::setClockForTesting({});
    for (int module : qAsConst(modules))
        AudioTest::unloadModule(module);
    modules.clear();
}

void TestAudioDeviceList::oneListingPerInterval_data()
{
    QTest::addColumn<int>("callers");  // threads asking at once in every round
    QTest::addColumn<int>("stepMs");   // the clock's advance between rounds
    QTest::addColumn<int>("listings"); // over six rounds
    QTest::newRow("one caller, a round per interval") << 1 << 500 << 6;
    QTest::newRow("twenty callers, a round per interval") << 20 << 500 << 6;
    QTest::newRow("twenty callers, two rounds per interval") << 20 << 250 << 3;
    QTest::newRow("twenty callers, just short of an interval") << 20 << 499 << 3;
    QTest::newRow("twenty callers, the clock standing") << 20 << 0 << 1;
}

void TestAudioDeviceList::oneListingPerInterval()
{
    QFETCH(int, callers);
    QFETCH(int, stepMs);
    QFETCH(int, listings);
    std::atomic<qint64> now{1000};
    std::atomic<int> inputs{0};
    std::atomic<int> outputs{0};
    AudioDeviceList::setClockForTesting([&] { return now.load(); });
    AudioDeviceList::setListerForTesting([&](QAudio::Mode mode) {
        const int made = ++(mode == QAudio::AudioInput ? inputs : outputs);
        return placeholders(made);
    });
    for (int round = 0; round < 6; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([] {
                for (int call = 0; call < 5; ++call)
                    AudioDeviceList::devices(QAudio::AudioOutput);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(AudioDeviceList::devices(QAudio::AudioOutput).size(), outputs.load()); // the newest
        now += stepMs;
    }
    QCOMPARE(outputs.load(), listings);
    // The microphone's listing is its own.
    QCOMPARE(inputs.load(), 0);
    QCOMPARE(AudioDeviceList::devices(QAudio::AudioInput).size(), 1);
    QCOMPARE(inputs.load(), 1);
}

void TestAudioDeviceList::callersShareTheListingUnderWay()
{
    std::atomic<qint64> now{1000};
    std::atomic<int> made{0};
    QSemaphore entered;
    QSemaphore release;
    AudioDeviceList::setClockForTesting([&] { return now.load(); });
    AudioDeviceList::setListerForTesting([&](QAudio::Mode) {
        const int listing = ++made;
        entered.release();
        release.acquire();
        return placeholders(listing);
    });

    // Threads still blocked when a check fails are let go and joined.
    std::vector<int> seen(20, -1);
    std::atomic<int> renewed{0};
    std::atomic<int> stale{0};
    QSemaphore answered;
    std::vector<std::thread> threads;
    struct LetGo {
        std::vector<std::thread> &threads;
        QSemaphore &release;
        ~LetGo()
        {
            release.release(100);
            for (std::thread &thread : threads)
                if (thread.joinable())
                    thread.join();
        }
    } letGo{threads, release};

    // The first listing of the process: everyone waits for the one caller listing.
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([&, i] { seen[i] = AudioDeviceList::devices(QAudio::AudioOutput).size(); });
    QVERIFY(entered.tryAcquire(1, 20000));
    QVERIFY(!entered.tryAcquire(1, 200)); // nobody else lists meanwhile
    release.release();
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(made.load(), 1);
    QCOMPARE(seen, std::vector<int>(20, 1));

    // A stale listing being renewed: others take the previous one instead of waiting or listing.
    now += AudioDeviceList::intervalMs;
    threads.clear();
    threads.emplace_back([&] { renewed = AudioDeviceList::devices(QAudio::AudioOutput).size(); });
    QVERIFY(entered.tryAcquire(1, 20000));
    threads.emplace_back([&] {
        stale = AudioDeviceList::devices(QAudio::AudioOutput).size();
        answered.release();
    });
    QVERIFY(answered.tryAcquire(1, 20000)); // while the renewal is still under way
    QCOMPARE(stale.load(), 1);
    QCOMPARE(made.load(), 2);
    release.release();
    threads.front().join();
    QCOMPARE(renewed.load(), 2);
    QCOMPARE(AudioDeviceList::devices(QAudio::AudioOutput).size(), 2);
    QCOMPARE(made.load(), 2);
}

void TestAudioDeviceList::twentyOutputsShareTheListing()
{
    QVERIFY2(AudioTest::soundServerRuns(), "no PulseAudio server: run through scripts/test.sh");
    std::atomic<int> listings{0};
    AudioDeviceList::setListerForTesting([&](QAudio::Mode mode) {
        ++listings;
        return QAudioDeviceInfo::availableDevices(mode);
    });
    std::atomic<int> changes{0};
    std::vector<AudioOutput *> outputs;
    // A check that fails returns early: the outputs and their threads still go before the
    // program's exit takes Qt Multimedia down under them.
    struct Ender {
        ~Ender() { AudioOutput::finishAll(); }
    } ender;
    for (int i = 0; i < 20; ++i) {
        auto *output = new AudioOutput;
        connect(output, &AudioOutput::outputChanged, output, [&] { ++changes; }, Qt::DirectConnection);
        output->start(QAudioDeviceInfo::defaultOutputDevice(), 0);
        outputs.push_back(output);
    }
    // Once every output runs its checks, count the listings over a few intervals.
    QTRY_VERIFY_WITH_TIMEOUT(listings.load() >= 1, 20000);
    QTest::qWait(2 * AudioDeviceList::intervalMs);
    const int before = listings.load();
    QElapsedTimer polling;
    polling.start();
    QTest::qWait(4 * AudioDeviceList::intervalMs);
    // A busy machine may take longer than those intervals for one listing.
    QTRY_VERIFY_WITH_TIMEOUT(listings.load() > before, 20000);
    const int made = listings.load() - before;
    const qint64 elapsed = polling.elapsed();
    // Listings are at least an interval apart, whatever the number of outputs (each polls
    // every interval on its own thread).
    QVERIFY2(made <= elapsed / AudioDeviceList::intervalMs + 1,
             qPrintable(QStringLiteral("%1 listings in %2 ms").arg(made).arg(elapsed)));

    // A sink loaded meanwhile is noticed, by one output (the others find it remembered), and
    // found by name at once.
    const int changesBefore = changes.load();
    const int module = AudioTest::loadNullSink(QStringLiteral("korvainlistsink"));
    QVERIFY(module >= 0);
    modules << module;
    QTRY_VERIFY_WITH_TIMEOUT(AudioTest::listed(QAudio::AudioOutput, QStringLiteral("korvainlistsink")),
                             20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        AudioDeviceList::byName(QAudio::AudioOutput, QStringLiteral("korvainlistsink")).deviceName(),
        QStringLiteral("korvainlistsink"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(changes.load(), changesBefore + 1, 20000);
    QTest::qWait(2 * AudioDeviceList::intervalMs);
    QCOMPARE(changes.load(), changesBefore + 1);

    for (AudioOutput *output : outputs)
        output->deleteLater();
    QTRY_COMPARE_WITH_TIMEOUT(AudioOutput::playbackThreads(), 0, 20000);
}

QTEST_GUILESS_MAIN(TestAudioDeviceList)
#include "tst_audiodevicelist.moc"
