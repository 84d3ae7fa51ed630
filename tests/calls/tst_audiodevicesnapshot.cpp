#include "calls/AudioDeviceSnapshot.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

// The snapshot of what the device listing depends on, over a stand-in system in a folder of the
// test's own: each thing the listing reads changes it, and nothing else does.
class TestAudioDeviceSnapshot : public QObject {
    Q_OBJECT
private slots:
    void followsWhatTheListingReads_data();
    void followsWhatTheListingReads();
};

namespace {

using Change = std::function<bool(const QDir &, QLocalServer &)>;

bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Another time than the file had: an edit that keeps the size.
bool touch(const QString &path, int secondsLater)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec + secondsLater),
                            QFileDevice::FileModificationTime);
}

// The folder as the stand-in system starts: a card, the configuration with a drop-in that links
// to a packaged file, the kernel's card list and the sound server's socket.
bool lay(const QDir &root, QLocalServer &server)
{
    return root.mkpath(QStringLiteral("dev/snd")) && root.mkpath(QStringLiteral("etc/conf.d")) &&
           root.mkpath(QStringLiteral("share/conf.d")) && root.mkpath(QStringLiteral("run")) &&
           write(root.filePath(QStringLiteral("dev/snd/controlC0")), {}) &&
           write(root.filePath(QStringLiteral("dev/snd/pcmC0D0p")), {}) &&
           write(root.filePath(QStringLiteral("dev/other")), {}) &&
           write(root.filePath(QStringLiteral("alsa.conf")), "pcm.default cards.pcm.default\n") &&
           write(root.filePath(QStringLiteral("share/conf.d/50-pulse.conf")), "pcm.pulse {}\n") &&
           QFile::link(root.filePath(QStringLiteral("share/conf.d/50-pulse.conf")),
                       root.filePath(QStringLiteral("etc/conf.d/50-pulse.conf"))) &&
           write(root.filePath(QStringLiteral("share/conf.d/60-unused.conf")), "pcm.unused {}\n") &&
           write(root.filePath(QStringLiteral("cards")), " 0 [PCH            ]: HDA-Intel\n") &&
           server.listen(root.filePath(QStringLiteral("run/native")));
}

AudioDeviceSnapshot::Places places(const QDir &root)
{
    AudioDeviceSnapshot::Places places;
    places.files << root.filePath(QStringLiteral("alsa.conf"))
                 << root.filePath(QStringLiteral("asoundrc")) // not there at first
                 << root.filePath(QStringLiteral("run/native"));
    places.directories << root.filePath(QStringLiteral("etc/conf.d"))
                       << root.filePath(QStringLiteral("dev/snd"));
    places.contents << root.filePath(QStringLiteral("cards"));
    return places;
}

} // namespace

Q_DECLARE_METATYPE(Change)

void TestAudioDeviceSnapshot::followsWhatTheListingReads_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("changed");
    const auto at = [](const QDir &root, const char *path) {
        return root.filePath(QLatin1String(path));
    };

    QTest::newRow("nothing") << Change([](const QDir &, QLocalServer &) { return true; }) << false;
    QTest::newRow("a card plugged in") << Change([=](const QDir &root, QLocalServer &) {
        return write(at(root, "dev/snd/controlC1"), {});
    }) << true;
    QTest::newRow("a card removed") << Change([=](const QDir &root, QLocalServer &) {
        return QFile::remove(at(root, "dev/snd/pcmC0D0p"));
    }) << true;
    QTest::newRow("the kernel's card list") << Change([=](const QDir &root, QLocalServer &) {
        return write(at(root, "cards"), " 0 [USB            ]: USB-Audio\n");
    }) << true;
    QTest::newRow("the configuration edited, same size")
        << Change([=](const QDir &root, QLocalServer &) {
               return write(at(root, "alsa.conf"), "pcm.default cards.pcm.defaulT\n") &&
                      touch(at(root, "alsa.conf"), 7);
           })
        << true;
    QTest::newRow("a user configuration made") << Change([=](const QDir &root, QLocalServer &) {
        return write(at(root, "asoundrc"), "pcm.mine {}\n");
    }) << true;
    QTest::newRow("a drop-in added") << Change([=](const QDir &root, QLocalServer &) {
        return QFile::link(at(root, "share/conf.d/60-unused.conf"),
                           at(root, "etc/conf.d/60-unused.conf"));
    }) << true;
    QTest::newRow("a drop-in edited through its link")
        << Change([=](const QDir &root, QLocalServer &) {
               return write(at(root, "share/conf.d/50-pulse.conf"), "pcm.pulse { type pulse }\n");
           })
        << true;
    QTest::newRow("the sound server started anew")
        << Change([=](const QDir &root, QLocalServer &server) {
               server.close();
               return server.listen(at(root, "run/native"));
           })
        << true;
    QTest::newRow("the sound server gone") << Change([](const QDir &, QLocalServer &server) {
        server.close();
        return true;
    }) << true;
    QTest::newRow("a packaged file no drop-in links to")
        << Change([=](const QDir &root, QLocalServer &) {
               return write(at(root, "share/conf.d/60-unused.conf"), "pcm.unused { type null }\n");
           })
        << false;
    QTest::newRow("another device than a sound card")
        << Change(
               [=](const QDir &root, QLocalServer &) { return write(at(root, "dev/other2"), {}); })
        << false;
}

void TestAudioDeviceSnapshot::followsWhatTheListingReads()
{
    QFETCH(Change, change);
    QFETCH(bool, changed);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    QLocalServer server;
    QVERIFY(lay(root, server));

    const AudioDeviceSnapshot snapshot(places(root), false);
    const QByteArray before = snapshot.take(QAudio::AudioOutput);
    QCOMPARE(snapshot.take(QAudio::AudioOutput), before);
    QVERIFY(change(root, server));
    QCOMPARE(snapshot.take(QAudio::AudioOutput) != before, changed);
}

QTEST_GUILESS_MAIN(TestAudioDeviceSnapshot)
#include "tst_audiodevicesnapshot.moc"
