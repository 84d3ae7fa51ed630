#include "calls/AudioDeviceList.h"
#include "calls/AudioDeviceSnapshot.h"
#include "calls/AudioOutput.h"

#include "AudioTestTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {
// A clock and a snapshot the test moves by hand, and a lister that counts its listings (the
// count is the size of what it lists) and runs `listing` with that count meanwhile.
struct Scripted {
    std::atomic<qint64> now{1000};
    std::atomic<int> snapshot{0};
    std::atomic<int> made{0};
    std::function<void(int)> listing;

    Scripted()
    {
        AudioDeviceList::setClockForTesting([this] { return now.load(); });
        AudioDeviceList::setSnapshotForTesting(
            [this](QAudio::Mode) { return QByteArray::number(snapshot.load()); });
        AudioDeviceList::setListerForTesting([this](QAudio::Mode) {
            const int count = ++made;
            if (listing)
                listing(count);
            return QVector<QAudioDeviceInfo>(count).toList();
        });
    }
};
} // namespace

// The process-wide device listing: how often it really lists, under callers on many threads and
// as the snapshot of what it depends on changes or stays, and that playback lists nothing while
// twenty outputs poll and still notices a sink loaded meanwhile.
class TestAudioDeviceList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void oneListingPerInterval_data();
    void oneListingPerInterval();
    void listsOnlyWhenTheSnapshotChanges_data();
    void listsOnlyWhenTheSnapshotChanges();
    void changeWhileListingIsSeenNext();
    void callersShareTheListingUnderWay();
    void twentyOutputsShareTheListing();
    void configurationIsNoticed_data();
    void configurationIsNoticed();

private:
    // A listing of `size` placeholder devices: the size tells listings apart.
    static QList<QAudioDeviceInfo> placeholders(int size)
    {
        return QVector<QAudioDeviceInfo>(size).toList();
    }
    // A snapshot that differs every time: the devices may have changed at every check.
    static void changingEveryTime()
    {
        auto taken = std::make_shared<std::atomic<int>>(0);
        AudioDeviceList::setSnapshotForTesting(
            [taken](QAudio::Mode) { return QByteArray::number(++*taken); });
    }
    QList<int> modules;
    // The home ALSA reads a user's configuration from, and a folder of drop-ins that a second
    // top file loads, beside the system's own.
    QTemporaryDir home;
    // Beside the home, on its file system, where nothing is watched.
    QTemporaryDir staging;
    // What the configuration files a test changes held before it.
    QList<QPair<QString, QByteArray>> restore;
};

void TestAudioDeviceList::initTestCase()
{
    QVERIFY(home.isValid());
    QVERIFY(staging.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    const QDir dir(home.path());
    QVERIFY(dir.mkpath(QStringLiteral("drop-ins")));
    const auto put = [&](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QVERIFY(put(QStringLiteral("loads.conf"), "@hooks [ { func load files [ \"" +
                                                  QFile::encodeName(dir.filePath("drop-ins")) +
                                                  "\" ] errors false } ]\n"));
    QVERIFY(put(QStringLiteral("drop-ins/40-include.conf"),
                "<" + QFile::encodeName(dir.filePath("included.conf")) + ">\n"));
    QVERIFY(put(QStringLiteral("included.conf"), "# nothing yet\n"));
    qputenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" +
                                    QFile::encodeName(dir.filePath(QStringLiteral("loads.conf"))));
}

void TestAudioDeviceList::cleanup()
{
    AudioDeviceList::setListerForTesting({});
    AudioDeviceList::setClockForTesting({});
    AudioDeviceList::setSnapshotForTesting({});
    for (int module : qAsConst(modules))
        AudioTest::unloadModule(module);
    modules.clear();
    for (const auto &[path, text] : qAsConst(restore)) {
        QFile file(path);
        if (text.isNull())
            file.remove();
        else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }
    restore.clear();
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
    changingEveryTime();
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

void TestAudioDeviceList::listsOnlyWhenTheSnapshotChanges_data()
{
    QTest::addColumn<QList<int>>("snapshots"); // what the snapshot says, interval by interval
    QTest::addColumn<int>("listings");
    QTest::newRow("unchanged") << QList<int>{1, 1, 1, 1, 1, 1} << 1;
    QTest::newRow("changed once") << QList<int>{1, 1, 2, 2, 2, 2} << 2;
    QTest::newRow("changed and back") << QList<int>{1, 2, 1, 1, 1, 1} << 3;
    QTest::newRow("changed every interval") << QList<int>{1, 2, 3, 4, 5, 6} << 6;
}

// Every check finds the listing stale; the snapshot decides whether it is made again. The
// listing handed out is always the newest one.
void TestAudioDeviceList::listsOnlyWhenTheSnapshotChanges()
{
    QFETCH(QList<int>, snapshots);
    QFETCH(int, listings);
    Scripted script;
    for (int snapshot : qAsConst(snapshots)) {
        script.snapshot = snapshot;
        for (int call = 0; call < 3; ++call)
            QCOMPARE(AudioDeviceList::devices(QAudio::AudioOutput).size(), script.made.load());
        script.now += AudioDeviceList::intervalMs;
    }
    QCOMPARE(script.made.load(), listings);
}

// A device that comes while the listing is being made may be missing from it; the snapshot was
// taken before, so the next check lists again.
void TestAudioDeviceList::changeWhileListingIsSeenNext()
{
    Scripted script;
    script.snapshot = 1;
    script.listing = [&script](int made) {
        if (made == 2)
            script.snapshot = 2;
    };
    QCOMPARE(AudioDeviceList::devices(QAudio::AudioInput).size(), 1);
    script.snapshot = 3;
    script.now += AudioDeviceList::intervalMs;
    QCOMPARE(AudioDeviceList::devices(QAudio::AudioInput).size(), 2); // changed again meanwhile
    script.now += AudioDeviceList::intervalMs;
    QCOMPARE(AudioDeviceList::devices(QAudio::AudioInput).size(), 3);
    script.now += AudioDeviceList::intervalMs;
    QCOMPARE(AudioDeviceList::devices(QAudio::AudioInput).size(), 3);
    QCOMPARE(script.made.load(), 3);
}

void TestAudioDeviceList::callersShareTheListingUnderWay()
{
    std::atomic<qint64> now{1000};
    std::atomic<int> made{0};
    QSemaphore entered;
    QSemaphore release;
    AudioDeviceList::setClockForTesting([&] { return now.load(); });
    changingEveryTime();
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
    std::atomic<int> snapshots{0};
    AudioDeviceList::setListerForTesting([&](QAudio::Mode mode) {
        ++listings;
        return QAudioDeviceInfo::availableDevices(mode);
    });
    // The system's own snapshot, counted.
    static const AudioDeviceSnapshot system;
    AudioDeviceList::setSnapshotForTesting([&](QAudio::Mode mode) {
        ++snapshots;
        return system.take(mode);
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
    // Once every output runs its checks, count the checks and listings over a few intervals.
    QTRY_VERIFY_WITH_TIMEOUT(listings.load() >= 1, 20000);
    QTest::qWait(2 * AudioDeviceList::intervalMs);
    const int before = snapshots.load();
    const int listedBefore = listings.load();
    QElapsedTimer polling;
    polling.start();
    QTest::qWait(4 * AudioDeviceList::intervalMs);
    // A busy machine may take longer than those intervals for one check.
    QTRY_VERIFY_WITH_TIMEOUT(snapshots.load() > before + 1, 20000);
    const int made = snapshots.load() - before;
    const qint64 elapsed = polling.elapsed();
    // Checks are at least an interval apart, whatever the number of outputs (each polls every
    // interval on its own thread), and while nothing changes none of them lists.
    QVERIFY2(made <= elapsed / AudioDeviceList::intervalMs + 1,
             qPrintable(QStringLiteral("%1 checks in %2 ms").arg(made).arg(elapsed)));
    QCOMPARE(listings.load(), listedBefore);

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

void TestAudioDeviceList::configurationIsNoticed_data()
{
    QTest::addColumn<QString>("file"); // in the test's home
    QTest::addColumn<QString>("device");
    QTest::newRow("the user's file") << ".asoundrc"
                                     << "korvainuser";
    QTest::newRow("a drop-in in a folder the configuration loads") << "drop-ins/50-korvain.conf"
                                                                   << "korvaindropin";
    QTest::newRow("a file a drop-in includes") << "included.conf"
                                               << "korvainincluded";
}

// A device defined in ALSA's configuration, with no sound card or sound server involved,
// reaches a running output's check through the system's snapshot, wherever it is defined.
void TestAudioDeviceList::configurationIsNoticed()
{
    QFETCH(QString, file);
    QFETCH(QString, device);
    QVERIFY2(AudioTest::soundServerRuns(), "no PulseAudio server: run through scripts/test.sh");
    // The system's snapshot, as the process's own one takes it, counted.
    AudioDeviceSnapshot system;
    std::atomic<int> taken{0};
    AudioDeviceList::setSnapshotForTesting([&](QAudio::Mode mode) {
        ++taken;
        return system.take(mode);
    });
    std::atomic<int> changes{0};
    struct Ender {
        ~Ender() { AudioOutput::finishAll(); }
    } ender;
    const auto watching = [&] {
        auto *output = new AudioOutput;
        connect(
            output, &AudioOutput::outputChanged, output, [&] { ++changes; }, Qt::DirectConnection);
        output->start(QAudioDeviceInfo::defaultOutputDevice(), 0);
        return output;
    };
    // What a call queued on the output's thread waits for: the checks it has begun.
    const auto checksDone = [](AudioOutput *output) {
        QMetaObject::invokeMethod(output, [] {}, Qt::BlockingQueuedConnection);
    };
    // An output that finds a new list checks no more: the first of the process does, and so may
    // one that finds the previous row's device gone, at its start or, past a listing that was
    // still fresh, at its first check from a new snapshot. The one that finds neither goes on.
    // However late a loaded machine runs the checks, it is watching before the file changes.
    AudioOutput *output = nullptr;
    for (int outputs = 1;; ++outputs) {
        QVERIFY2(outputs <= 4, "each output found the list new");
        changes = 0;
        output = watching();
        checksDone(output);
        const int before = taken.load();
        QTRY_VERIFY_WITH_TIMEOUT(changes.load() > 0 || taken.load() > before, 20000);
        checksDone(output);
        if (changes.load() == 0)
            break;
        output->deleteLater();
    }

    const auto named = [&device] {
        for (const QAudioDeviceInfo &info : AudioDeviceList::devices(QAudio::AudioOutput))
            if (info.deviceName() == device)
                return true;
        return false;
    };
    QVERIFY(!named());
    QFile configuration(QDir(home.path()).filePath(file));
    restore << qMakePair(configuration.fileName(), configuration.open(QIODevice::ReadOnly)
                                                       ? configuration.readAll()
                                                       : QByteArray());
    configuration.close();
    // The new text is put in place whole: a check that found the file made but not yet written
    // would list before the device is there, and count that as the change.
    QFile staged(QDir(staging.path()).filePath(QStringLiteral("staged.conf")));
    QVERIFY(staged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    staged.write(restore.last().second + "pcm." + device.toLatin1() +
                 " {\n type null\n hint {\n  show on\n  description \"Korvain\"\n }\n}\n");
    staged.close();
    QVERIFY(::rename(QFile::encodeName(staged.fileName()).constData(),
                     QFile::encodeName(configuration.fileName()).constData()) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(changes.load(), 1, 20000);
    QVERIFY(named());
    output->deleteLater();
    QTRY_COMPARE_WITH_TIMEOUT(AudioOutput::playbackThreads(), 0, 20000);
}

QTEST_GUILESS_MAIN(TestAudioDeviceList)
#include "tst_audiodevicelist.moc"
