/*
 * These tests take a snapshot, change one thing on disk and take another; whether the two byte
 * strings differ is the result. The rows carry the change as a function, which the test body runs
 * on a temporary folder laid out afresh for each row. Other tests ask which paths are watched and
 * how: watchedAs turns the lists of a Places or an AlsaConfiguration into a word to compare.
 * Environment variables steer both ALSA and the sound server lookups, so a test sets them through
 * Environment before it asks for places or takes a snapshot, and they are put back when it ends.
 */
#include "calls/AlsaConfiguration.h"
#include "calls/AudioDeviceSnapshot.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

// The snapshot of what the device listing depends on, over a stand-in system in a folder of the
// test's own: each thing the listing reads changes it, and nothing else does. Where it looks on
// this system, ALSA's own configuration included, and what an ALSA configuration of the test's
// own leads it to watch.
class TestAudioDeviceSnapshot : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once per row,
    // so the names must stay in step.
    void followsWhatTheListingReads_data();
    void followsWhatTheListingReads();
    void thisSystemsPlaces_data();
    void thisSystemsPlaces();
    void alsaTopFiles_data();
    void alsaTopFiles();
    void thisSystemsAlsaConfiguration_data();
    void thisSystemsAlsaConfiguration();
    void followsTheAlsaConfiguration_data();
    void followsTheAlsaConfiguration();
    void watchedFromThenOn_data();
    void watchedFromThenOn();
    void hostileConfigurationsEnd_data();
    void hostileConfigurationsEnd();
};

namespace {

using Change = std::function<bool(const QDir &, QLocalServer &)>;

// Rewrites the file in place, so a link to it still leads to the new text. A missing file is made,
// but not its folder; a short write counts as failure.
bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Another time than the file had: an edit that keeps the size.
bool touch(const QString &path, int secondsLater)
{
    // Reads the present time first, as the new one is counted from it. stat follows a link, so the
    // time is the target's.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // QFile sets a time only on an open file, and opening it ReadWrite leaves the content as it
    // is, where WriteOnly alone would empty it.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec + secondsLater),
                            QFileDevice::FileModificationTime);
}

// The folder as the stand-in system starts: a card, the configuration with a drop-in that links
// to a packaged file, the kernel's card list and the sound server's socket.
bool lay(const QDir &root, QLocalServer &server)
{
    // The chain stops at the first step that fails, and its order matters: the folders come before
    // what lies in them, and run must be there before the server can make its socket in it.
    // dev/other and 60-unused.conf are there to be outside what is watched.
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

// The paths match what lay makes, one list for each way of watching. A path left out here is one
// whose changes must not show, such as dev itself or share/conf.d.
AudioDeviceSnapshot::Places places(const QDir &root)
{
    AudioDeviceSnapshot::Places places;
    places.files << root.filePath(QStringLiteral("alsa.conf"))
                 << root.filePath(QStringLiteral("asoundrc")) // not there at first
                 << root.filePath(QStringLiteral("run/native"));
    // The drop-ins are watched through the folder holding the links, so share/conf.d matters only
    // where a link leads into it.
    places.directories << root.filePath(QStringLiteral("etc/conf.d"))
                       << root.filePath(QStringLiteral("dev/snd"));
    places.contents << root.filePath(QStringLiteral("cards"));
    return places;
}

// Variables set for one test, and put back as they were after it.
class Environment {
public:
    // Goes backwards so that a name set twice ends with its oldest value. With HOME at A, then set
    // to B and C, saved holds A and B; restoring B and then A leaves A, where the other order
    // would leave B.
    ~Environment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            // No value means the variable was not set, which is put back by removing it; an empty
            // value is put back as empty.
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    // The old value must be remembered before the new one overwrites it. As the object is a local
    // of the test, the restoring also happens when a failed check returns early.
    void set(const char *name, const QString &value)
    {
        remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    // Removing a variable is remembered like setting one, so one that the machine running the
    // tests does have comes back afterwards.
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    // Adds an entry at every call, even for a name already saved; the destructor's order makes
    // that harmless. qgetenv alone gives an empty array both for an unset and for an empty
    // variable, hence the separate question whether it is set.
    void remember(const char *name)
    {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
    }
    // In the order the variables were changed, which the destructor relies on.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
};

// How places watch a path: "file", "directory", "contents", "alsa" (a top configuration file),
// "alsa cards" (the list of cards ALSA's configuration is read with), joined by "and" when in
// more ways than one, or "" when they do not.
QString watchedAs(const AudioDeviceSnapshot::Places &places, const QString &path)
{
    // The order of this table is the order of the words in the answer: a path in both contents and
    // alsaCards gives "contents and alsa cards", and the rows that expect it must spell it so.
    // alsaCards is a single path, wrapped in a list to be searched like the others.
    const std::pair<QStringList, const char *> kinds[] = {{places.files, "file"},
                                                          {places.directories, "directory"},
                                                          {places.contents, "contents"},
                                                          {places.alsa, "alsa"},
                                                          {{places.alsaCards}, "alsa cards"}};
    QStringList ways;
    for (const auto &[list, kind] : kinds)
        if (list.contains(path))
            ways << QLatin1String(kind);
    return ways.join(QLatin1String(" and "));
}

// Copies the three lists a reading yields into a Places and leaves alsa and alsaCards as they are
// by default, so a path found here is named by "file", "directory" or "contents".
QString watchedAs(const AlsaConfiguration &found, const QString &path)
{
    AudioDeviceSnapshot::Places places;
    places.files = found.files;
    places.directories = found.directories;
    places.contents = found.contents;
    return watchedAs(places, path);
}

// Makes the file longer, so a change made with it shows in the size and needs no touch, even when
// it follows the last write within one tick of the file system's clock. A file that is missing is
// made.
bool append(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) &&
           file.write(content) == content.size();
}

// An ALSA configuration laid out as Debian's is: the top file's hooks load folders of drop-ins
// (one in a place that is not there yet), the system's file or its alternative, the user's file
// and one named by an environment variable, the aliases of drivers, and per card its packaged
// file by driver and its folder of drop-ins by number. A drop-in links to a packaged file whose
// hook loads the sound server's file; the cards' files and the aliases include packaged ones;
// the user's file includes one by path, which includes one with a hook and an include of its
// own, and one through a search folder. Two cards: one of an aliased driver, one of a driver of
// its own.
const char *const AlsaTop = R"(# the top file
@hooks [
	{
		func load
		files [
			"ROOT/var/conf.d"
			"ROOT/etc/conf.d"
			"ROOT/etc/asound.conf|||ROOT/usr/asound.conf"
			"~/.asoundrc"
			{
				@func concat
				strings [
					{ @func getenv vars [ KORVAIN_TEST_ALSA_HOME ] default "~/.config" }
					"/alsa/asoundrc"
				]
			}
		]
		errors false
	}
]
cards.@hooks [
	{
		func load
		files [ { @func concat strings [ { @func datadir } "/cards/aliases.conf" ] } ]
	}
	{
		func load_for_all_cards
		files [
			{ @func concat strings [ { @func datadir } "/cards/" { @func private_string } ".conf" ] }
			{
				root { @func private_integer }
				file {
					@func concat
					strings [ "ROOT/var/card" { @func private_integer } ".conf.d" ]
				}
			}
		]
		errors false
	}
]
pcm.null { type null }  # not an include: <ROOT/in-a-comment.conf>
pcm.quoted "<ROOT/in-a-string.conf>"
)";

// Writes the files that AlsaTop leads to, and beside them some that nothing leads to, for the rows
// that expect no change. Not made here, so that a test can make them later: var/conf.d,
// etc/asound.conf, usr/asound.conf, config/alsa/asoundrc and the folder of card 3.
bool layAlsa(const QDir &root)
{
    // Makes the folders above the file, then writes the text with every ROOT replaced by the
    // sandbox's path. The word therefore cannot be used for anything else in these texts.
    const auto put = [&](const char *path, const QByteArray &text) {
        const QString at = root.filePath(QLatin1String(path));
        return root.mkpath(QFileInfo(at).path()) &&
               write(at, QByteArray(text).replace("ROOT", QFile::encodeName(root.path())));
    };
    // The cards are numbered 0 and 3, so a card's number and its place in the list differ for the
    // second one. Card 0's driver Azalia has an alias leading to HDA.conf, and Azalia.conf is
    // there as a decoy; the alias of 'Odd Name' has no card yet. etc/conf.d needs its own mkpath,
    // since put makes folders only for the files it writes, and the link is not made through put.
    return put("share/alsa.conf", AlsaTop) &&
           put("cards", " 0 [PCH            ]: Azalia - HDA Intel PCH\n"
                        "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                        " 3 [Device         ]: USB-Audio - USB Audio Device\n"
                        "                      Generic USB Audio Device at usb-0000:00:14.0-2\n") &&
           put("share/cards/aliases.conf",
               "Azalia cards.HDA\n'Odd Name' cards.Other\n<confdir:pcm/dmix.conf>\n") &&
           put("share/cards/HDA.conf", "<confdir:pcm/front.conf>\nHDA.pcm.front.0 { type hw }\n") &&
           put("share/cards/USB-Audio.conf", "USB-Audio.pcm.front.0 { type hw }\n") &&
           put("share/cards/Azalia.conf", "Azalia.pcm.front.0 { type hw }\n") &&
           put("share/cards/Other.conf", "Other.pcm.front.0 { type hw }\n") &&
           put("share/pcm/dmix.conf", "pcm.dmix { type dmix }\n") &&
           put("share/pcm/front.conf",
               "pcm.front { type empty slave.pcm { @func concat strings [ \"cards.\" "
               "{ @func card_driver } \".pcm.front.0\" ] } }\n") &&
           put("share/pcm/unused.conf", "pcm.unused { type null }\n") &&
           put("share/conf.d/50-pulse.conf",
               "hook_func.pulse_load_if_running { lib \"libasound_module_conf_pulse.so\" func "
               "\"conf_pulse_hook_load_if_running\" }\n@hooks [ { func pulse_load_if_running "
               "files [ \"ROOT/share/pulse-alsa.conf\" ] errors false } ]\n") &&
           put("share/pulse-alsa.conf", "pcm.!default { type pulse }\n") &&
           put("share/search/relative.conf", "pcm.relative { type null }\n") &&
           root.mkpath(QStringLiteral("etc/conf.d")) &&
           QFile::link(root.filePath(QStringLiteral("share/conf.d/50-pulse.conf")),
                       root.filePath(QStringLiteral("etc/conf.d/50-pulse.conf"))) &&
           put("var/card0.conf.d/10-card.conf", "pcm.card0 { type null }\n") &&
           put("var/card1.conf.d/10-card.conf", "pcm.card1 { type null }\n") &&
           put("home/.asoundrc", "<ROOT/home/included.conf>\n<searchdir:search>\n<relative.conf>\n"
                                 "pcm.mine { type null }\n") &&
           put("home/included.conf", "<ROOT/home/nested.conf>\npcm.included { type null }\n") &&
           put("home/nested.conf", "<ROOT/home/deeper.conf>\n@hooks [ { func load files [ "
                                   "\"ROOT/home/hooked.conf\" ] } ]\npcm.nested { type null }\n") &&
           put("home/deeper.conf", "pcm.deeper { type null }\n") &&
           put("home/hooked.conf", "pcm.hooked { type null }\n") &&
           put("home/later.conf", "pcm.later { type null }\n") &&
           put("home/other.conf", "pcm.other { type null }\n");
}

// The environment the configuration above is read in: its data folder, home and variable.
void useAlsaFixture(Environment &environment, const QDir &root)
{
    // This folder is what datadir in the top file and confdir: in an include stand for, so
    // "/cards/aliases.conf" becomes share/cards/aliases.conf in the sandbox. The caller owns the
    // Environment, which must outlive each snapshot taken.
    environment.set("ALSA_CONFIG_DIR", root.filePath(QStringLiteral("share")));
    environment.set("HOME", root.filePath(QStringLiteral("home")));
    // Takes the place of the default "~/.config" in the top file, so the file looked for is
    // config/alsa/asoundrc in the sandbox and not one under home.
    environment.set("KORVAIN_TEST_ALSA_HOME", root.filePath(QStringLiteral("config")));
}

// Leaves files, directories and contents empty: whatever changes the snapshot was then reached by
// reading the configuration from its top file and card list.
AudioDeviceSnapshot::Places alsaPlaces(const QDir &root)
{
    AudioDeviceSnapshot::Places places;
    places.alsa << root.filePath(QStringLiteral("share/alsa.conf"));
    places.alsaCards = root.filePath(QStringLiteral("cards"));
    return places;
}

using AlsaChange = std::function<bool(const QDir &)>;

} // namespace

// QTest::addColumn and QFETCH need the types known to Qt's meta-type system. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(AlsaChange)

void TestAudioDeviceSnapshot::followsWhatTheListingReads_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("changed");
    // The rows run after this function has returned, so the changes must capture this helper by
    // value; a reference to it would dangle.
    const auto at = [](const QDir &root, const char *path) {
        return root.filePath(QLatin1String(path));
    };

    // Guards against a snapshot that differs by itself, from the time it was taken for instance.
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
    // Only the case of the last letter differs, so the size stays the same. The rewrite may also
    // fall into the same tick of the clock as the first write, so the time is moved on by 7
    // seconds to leave a difference for sure.
    QTest::newRow("the configuration edited, same size")
        << Change([=](const QDir &root, QLocalServer &) {
               return write(at(root, "alsa.conf"), "pcm.default cards.pcm.defaulT\n") &&
                      touch(at(root, "alsa.conf"), 7);
           })
        << true;
    // The path is among the watched files before the file is there, so its absence must be part of
    // the snapshot.
    QTest::newRow("a user configuration made") << Change([=](const QDir &root, QLocalServer &) {
        return write(at(root, "asoundrc"), "pcm.mine {}\n");
    }) << true;
    QTest::newRow("a drop-in added") << Change([=](const QDir &root, QLocalServer &) {
        return QFile::link(at(root, "share/conf.d/60-unused.conf"),
                           at(root, "etc/conf.d/60-unused.conf"));
    }) << true;
    // Neither the link nor its folder changes here, only the file at the other end, which grows
    // from 13 to 25 bytes. A snapshot of the link's own status would miss it.
    QTest::newRow("a drop-in edited through its link")
        << Change([=](const QDir &root, QLocalServer &) {
               return write(at(root, "share/conf.d/50-pulse.conf"), "pcm.pulse { type pulse }\n");
           })
        << true;
    // Closing removes the socket and listening makes a new one under the same name. The path is
    // there at both snapshots, so its mere existence would not tell them apart.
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
    // The same file that "a drop-in added" links to, here without the link: it counts only once
    // etc/conf.d leads to it.
    QTest::newRow("a packaged file no drop-in links to")
        << Change([=](const QDir &root, QLocalServer &) {
               return write(at(root, "share/conf.d/60-unused.conf"), "pcm.unused { type null }\n");
           })
        << false;
    // The new file lies in dev, one folder above the watched dev/snd.
    QTest::newRow("another device than a sound card")
        << Change(
               [=](const QDir &root, QLocalServer &) { return write(at(root, "dev/other2"), {}); })
        << false;
}

// Places are handed in rather than looked up, so nothing of the machine's own sound setup takes
// part.
void TestAudioDeviceSnapshot::followsWhatTheListingReads()
{
    QFETCH(Change, change);
    QFETCH(bool, changed);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    // Declared after the sandbox and so destroyed before it: the socket is closed while its folder
    // is still there.
    QLocalServer server;
    QVERIFY(lay(root, server));

    const AudioDeviceSnapshot snapshot(places(root), false);
    const QByteArray before = snapshot.take(QAudio::AudioOutput);
    // Two snapshots with nothing done between them must agree, or the difference looked for below
    // would prove nothing about the change.
    QCOMPARE(snapshot.take(QAudio::AudioOutput), before);
    QVERIFY(change(root, server));
    // One comparison serves both kinds of row: a change that must show and one that must not.
    QCOMPARE(snapshot.take(QAudio::AudioOutput) != before, changed);
}

void TestAudioDeviceSnapshot::thisSystemsPlaces_data()
{
    // Spelled exactly as watchedAs answers, since the test compares the two strings.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path"); // SANDBOX: the environment's folders
    QTest::newRow("the cards' device nodes") << "directory"
                                             << "/dev/snd";
    // In two lists at once: its text is part of the snapshot, and the drivers and numbers in it
    // decide which card files ALSA's configuration loads.
    QTest::newRow("the kernel's list of cards, which ALSA loads files for")
        << "contents and alsa cards"
        << "/proc/asound/cards";
    QTest::newRow("ALSA's top file") << "alsa"
                                     << "/usr/share/alsa/alsa.conf";
    // Comes from the first entry of PULSE_SERVER, with its "unix:" taken off. The entry after it
    // is a network one and names no file to watch.
    QTest::newRow("the sound server the environment names") << "file"
                                                            << "SANDBOX/server/native";
    QTest::newRow("the session's sound server") << "file"
                                                << "SANDBOX/run/pulse/native";
    QTest::newRow("the sound server's own runtime folder") << "file"
                                                           << "SANDBOX/pulse-runtime/native";
    QTest::newRow("the system-wide sound server") << "file"
                                                  << "/run/pulse/native";
    QTest::newRow("the client configuration the environment names") << "file"
                                                                    << "SANDBOX/client.conf";
    QTest::newRow("the user's client configuration") << "file"
                                                     << "SANDBOX/config/pulse/client.conf";
    QTest::newRow("the user's older client configuration") << "file"
                                                           << "SANDBOX/home/.pulse/client.conf";
    QTest::newRow("the system's client configuration") << "file"
                                                       << "/etc/pulse/client.conf";
    QTest::newRow("the system's client drop-ins") << "directory"
                                                  << "/etc/pulse/client.conf.d";
}

// Everything the listing reads besides ALSA's configuration, where this system and its
// environment put it.
void TestAudioDeviceSnapshot::thisSystemsPlaces()
{
    // None of the sandbox's folders below are made: the places are expected as paths whether or
    // not anything is there, so that something made later is noticed.
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QString root = sandbox.path();
    Environment environment;
    environment.set("HOME", root + QStringLiteral("/home"));
    environment.set("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    environment.set("XDG_RUNTIME_DIR", root + QStringLiteral("/run"));
    environment.set("PULSE_RUNTIME_PATH", root + QStringLiteral("/pulse-runtime"));
    // Two servers separated by a blank, as the variable allows, so the value has to be split
    // before a path can be taken from it.
    environment.set("PULSE_SERVER",
                    QStringLiteral("unix:%1/server/native tcp:localhost").arg(root));
    environment.set("PULSE_CLIENTCONFIG", root + QStringLiteral("/client.conf"));
    // Both would move ALSA's top file away from /usr/share/alsa/alsa.conf, which one of the rows
    // expects.
    environment.unset("ALSA_CONFIG_PATH");
    environment.unset("ALSA_CONFIG_DIR");
    // The sandbox's path is known only now, so the rows carry the word SANDBOX and it is replaced
    // here.
    QCOMPARE(watchedAs(AudioDeviceSnapshot::Places::ofThisSystem(),
                       QString(path).replace(QLatin1String("SANDBOX"), root)),
             kind);
}

void TestAudioDeviceSnapshot::alsaTopFiles_data()
{
    // The dash stands for a variable that is removed, which is not the same as one set to an empty
    // text.
    QTest::addColumn<QString>("path");      // ALSA_CONFIG_PATH; "-" for none
    QTest::addColumn<QString>("directory"); // ALSA_CONFIG_DIR; "-" for none
    QTest::addColumn<QStringList>("tops");
    QTest::newRow("the packaged one") << "-"
                                      << "-" << QStringList{"/usr/share/alsa/alsa.conf"};
    QTest::newRow("in another data folder") << "-"
                                            << "/opt/alsa" << QStringList{"/opt/alsa/alsa.conf"};
    // A relative folder is passed over and the packaged one used, so the result does not hang on
    // the folder the process runs in.
    QTest::newRow("a data folder that is no absolute path")
        << "-"
        << "opt/alsa" << QStringList{"/usr/share/alsa/alsa.conf"};
    // ALSA_CONFIG_PATH wins over the folder, which adds nothing to the list. Both separators work
    // within one value, and the order of the names is kept.
    QTest::newRow("named, by colons and blanks")
        << "/a.conf:/b.conf /c.conf"
        << "/opt/alsa" << QStringList{"/a.conf", "/b.conf", "/c.conf"};
    // Two colons in a row make an empty name, and the list ends there: /b.conf is dropped, not
    // just the empty name.
    QTest::newRow("named, up to an empty name") << "/a.conf::/b.conf"
                                                << "-" << QStringList{"/a.conf"};
}

// The files ALSA starts from, as it finds them in the environment.
void TestAudioDeviceSnapshot::alsaTopFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QStringList, tops);
    Environment environment;
    // Sets or removes both variables for every row, so a value from the machine's environment
    // cannot leak into a row that wants none.
    for (const auto &[name, value] :
         {std::pair{"ALSA_CONFIG_PATH", path}, std::pair{"ALSA_CONFIG_DIR", directory}}) {
        if (value == QLatin1String("-"))
            environment.unset(name);
        else
            environment.set(name, value);
    }
    QCOMPARE(AudioDeviceSnapshot::Places::ofThisSystem().alsa, tops);
}

void TestAudioDeviceSnapshot::thisSystemsAlsaConfiguration_data()
{
    // The file and the text in it that make a row apply; the test skips the row on a system whose
    // file is missing or says something else.
    QTest::addColumn<QString>("source"); // a file of this system's configuration
    QTest::addColumn<QString>("says");   // what it says there
    QTest::addColumn<QString>("kind");   // how the place is watched
    QTest::addColumn<QString>("path");   // SANDBOX: the test's home and configuration folders
    const QString top = QStringLiteral("/usr/share/alsa/alsa.conf");
    QTest::newRow("drop-ins kept by alsactl") << top << "\"/var/lib/alsa/conf.d\""
                                              << "directory"
                                              << "/var/lib/alsa/conf.d";
    QTest::newRow("drop-ins under /usr/etc") << top << "\"/usr/etc/alsa/conf.d\""
                                             << "directory"
                                             << "/usr/etc/alsa/conf.d";
    QTest::newRow("drop-ins under /etc") << top << "\"/etc/alsa/conf.d\""
                                         << "directory"
                                         << "/etc/alsa/conf.d";
    // The text is matched up to the "|||" that sets off an alternative, whatever alternative this
    // system's file names.
    QTest::newRow("the system's file") << top << "\"/etc/asound.conf|||"
                                       << "file"
                                       << "/etc/asound.conf";
    QTest::newRow("the user's file") << top << "\"~/.asoundrc\""
                                     << "file"
                                     << "SANDBOX/home/.asoundrc";
    QTest::newRow("the user's file under XDG_CONFIG_HOME") << top << "XDG_CONFIG_HOME"
                                                           << "file"
                                                           << "SANDBOX/config/alsa/asoundrc";
    QTest::newRow("the cards' aliases") << top << "\"/cards/aliases.conf\""
                                        << "file"
                                        << "/usr/share/alsa/cards/aliases.conf";
    // HDA-Intel is the driver in the card list the test writes. The top file only holds the pieces
    // "/cards/" and ".conf", so the path exists nowhere as a whole and has to be put together.
    QTest::newRow("a card's file, by its driver") << top << "\"/cards/\""
                                                  << "file"
                                                  << "/usr/share/alsa/cards/HDA-Intel.conf";
    // The number is that of the card the test writes, 0, which gives card0.conf.d.
    QTest::newRow("a card's drop-ins, by its number") << top << "\"/var/lib/alsa/card\""
                                                      << "directory"
                                                      << "/var/lib/alsa/card0.conf.d";
    // The source is a card's file, reached through the top file's hooks, and confdir: leads back
    // to /usr/share/alsa and not to the folder the card's file lies in.
    QTest::newRow("what a card's file includes") << "/usr/share/alsa/cards/HDA-Intel.conf"
                                                 << "<confdir:pcm/front.conf>"
                                                 << "file"
                                                 << "/usr/share/alsa/pcm/front.conf";
    QTest::newRow("what the aliases include") << "/usr/share/alsa/cards/aliases.conf"
                                              << "<confdir:pcm/dmix.conf>"
                                              << "file"
                                              << "/usr/share/alsa/pcm/dmix.conf";
    QTest::newRow("the sound server's default, loaded by a drop-in's hook")
        << "/etc/alsa/conf.d/99-pulse.conf"
        << "\"/usr/share/alsa/pulse-alsa.conf\""
        << "file"
        << "/usr/share/alsa/pulse-alsa.conf";
}

// This machine's own ALSA configuration, read where it is, with a card of the commonest driver:
// each place a file of it names is watched. A row whose file does not say what the row expects
// does not apply here.
void TestAudioDeviceSnapshot::thisSystemsAlsaConfiguration()
{
    // Whether a row applies is settled before anything is set up, from the file's own text. QSKIP
    // leaves only the present row.
    QFETCH(QString, source);
    QFETCH(QString, says);
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains(says.toUtf8()))
        QSKIP(qPrintable(source + QStringLiteral(" does not say ") + says));
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    Environment environment;
    // Neither folder is made, so the rows with SANDBOX in their path end in the weaker check
    // below, that the path is watched in some way.
    environment.set("HOME", sandbox.filePath(QStringLiteral("home")));
    environment.set("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")));
    environment.unset("ALSA_CONFIG_PATH");
    environment.unset("ALSA_CONFIG_DIR");
    const QString cards = sandbox.filePath(QStringLiteral("cards"));
    // One card in the kernel's format, the second line being the rest of its entry. With it the
    // rows do not depend on the sound hardware of the machine.
    QVERIFY(write(cards, " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                         "                      HDA Intel PCH at 0xf7f10000 irq 32\n"));
    // Only the top files are taken from here; the card list given to the reading is the test's
    // own.
    const AudioDeviceSnapshot::Places places = AudioDeviceSnapshot::Places::ofThisSystem();
    const AlsaConfiguration found = AlsaConfiguration::read(places.alsa, cards);
    path.replace(QLatin1String("SANDBOX"), sandbox.path());
    // What is not there is watched by its status until it is made, as a folder or not.
    if (QFileInfo::exists(path))
        QCOMPARE(watchedAs(found, path), kind);
    else
        QVERIFY2(!watchedAs(found, path).isEmpty(), qPrintable(path + " is not watched"));
}

void TestAudioDeviceSnapshot::followsTheAlsaConfiguration_data()
{
    QTest::addColumn<AlsaChange>("change");
    QTest::addColumn<bool>("changed");
    const auto at = [](const QDir &root, const char *path) {
        return root.filePath(QLatin1String(path));
    };
    // The path is a string literal, so keeping the bare pointer in the returned function is fine
    // after this one has returned.
    const auto edited = [=](const char *path) {
        return AlsaChange(
            [=](const QDir &root) { return append(at(root, path), "pcm.added { type null }\n"); });
    };
    // Makes the missing folders as well, for the files whose folder is part of what was not there.
    const auto made = [=](const char *path) {
        return AlsaChange([=](const QDir &root) {
            return root.mkpath(QFileInfo(at(root, path)).path()) &&
                   write(at(root, path), "pcm.made { type null }\n");
        });
    };

    QTest::newRow("nothing") << AlsaChange([](const QDir &) { return true; }) << false;
    // A folder that does not exist yet still has to be watched, or the first drop-in ever put
    // there would go unnoticed.
    QTest::newRow("a drop-in in a folder not there before")
        << made("var/conf.d/10-new.conf") << true;
    QTest::newRow("a drop-in edited through its link")
        << edited("share/conf.d/50-pulse.conf") << true;
    // Card 0's driver Azalia leads by its alias to HDA.conf. "hw" turned into "HW" keeps the size,
    // so the time is moved on as well.
    QTest::newRow("a card's file by its driver's alias, same size")
        << AlsaChange([=](const QDir &root) {
               return write(at(root, "share/cards/HDA.conf"),
                            "<confdir:pcm/front.conf>\nHDA.pcm.front.0 { type HW }\n") &&
                      touch(at(root, "share/cards/HDA.conf"), 7);
           })
        << true;
    QTest::newRow("a card's file by its driver") << edited("share/cards/USB-Audio.conf") << true;
    // The alias replaces the driver's name, so ALSA loads HDA.conf for card 0 and leaves
    // Azalia.conf alone, although it is there.
    QTest::newRow("the file named as an aliased driver")
        << edited("share/cards/Azalia.conf") << false;
    QTest::newRow("the file of a driver no card has") << edited("share/cards/Other.conf") << false;
    QTest::newRow("a file a card's file includes") << edited("share/pcm/front.conf") << true;
    QTest::newRow("a file the aliases include") << edited("share/pcm/dmix.conf") << true;
    QTest::newRow("a card's drop-in edited") << edited("var/card0.conf.d/10-card.conf") << true;
    // The second card has the number 3. Together with the row for card1.conf.d this tells a number
    // read from the list from a mere count of cards, which would give 1.
    QTest::newRow("a card's folder of drop-ins made")
        << made("var/card3.conf.d/10-card.conf") << true;
    QTest::newRow("the drop-ins of a number no card has")
        << edited("var/card1.conf.d/10-card.conf") << false;
    // The appended line describes no card. The change must show all the same, as the list's text
    // counts and not just the cards found in it.
    QTest::newRow("a card plugged in") << edited("cards") << true;
    // The top file names this one and usr/asound.conf as alternatives, and both are missing at
    // first. Either may appear, so both need watching.
    QTest::newRow("the system's file made") << made("etc/asound.conf") << true;
    QTest::newRow("its alternative made") << made("usr/asound.conf") << true;
    QTest::newRow("the user's file edited") << edited("home/.asoundrc") << true;
    QTest::newRow("a file the user's includes") << edited("home/included.conf") << true;
    QTest::newRow("a file an included file includes") << edited("home/nested.conf") << true;
    QTest::newRow("a file included three deep") << edited("home/deeper.conf") << true;
    // The way there is .asoundrc, included.conf, nested.conf and then its hook, so hooks must be
    // followed in included files as well as in the top file.
    QTest::newRow("a file a hook loads, in a file included twice over")
        << edited("home/hooked.conf") << true;
    // The user's file names share/search with searchdir: and then includes relative.conf without a
    // folder, so the include is resolved by looking there.
    QTest::newRow("a file found in a search folder")
        << edited("share/search/relative.conf") << true;
    QTest::newRow("the file a variable names") << made("config/alsa/asoundrc") << true;
    // The hook has a function of its own name, pulse_load_if_running, which the drop-in defines
    // itself; a reading that knew only "load" would miss the file.
    QTest::newRow("the sound server's file a hook loads")
        << edited("share/pulse-alsa.conf") << true;
    QTest::newRow("a packaged file nothing includes") << edited("share/pcm/unused.conf") << false;
    // This file and the next are named in angle brackets in the top file, one behind a # and one
    // inside quotes. Searching the text for brackets without parsing it would watch them.
    QTest::newRow("a file named in a comment") << made("in-a-comment.conf") << false;
    QTest::newRow("a file named in a string") << made("in-a-string.conf") << false;
    QTest::newRow("a file beside the user's") << edited("home/other.conf") << false;
}

// A system's ALSA configuration in a folder of the test's own, read as ALSA reads it: a change
// to what it loads or includes changes the snapshot, wherever it lies, and nothing else does.
void TestAudioDeviceSnapshot::followsTheAlsaConfiguration()
{
    QFETCH(AlsaChange, change);
    QFETCH(bool, changed);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    QVERIFY(layAlsa(root));
    Environment environment;
    // Comes before the snapshot is built and holds until the test ends, as both readings must
    // resolve the same folders.
    useAlsaFixture(environment, root);

    const AudioDeviceSnapshot snapshot(alsaPlaces(root), false);
    const QByteArray before = snapshot.take(QAudio::AudioOutput);
    QCOMPARE(snapshot.take(QAudio::AudioOutput), before);
    QVERIFY(change(root));
    // The configuration is read again for this snapshot, so a file that has just appeared can
    // bring in others.
    QCOMPARE(snapshot.take(QAudio::AudioOutput) != before, changed);
}

void TestAudioDeviceSnapshot::watchedFromThenOn_data()
{
    // "first" makes the configuration name a new place and "then" edits that place. The test runs
    // "then" once before and once after "first".
    QTest::addColumn<AlsaChange>("first");
    QTest::addColumn<AlsaChange>("then");
    const auto edited = [](const char *path) {
        return AlsaChange([=](const QDir &root) {
            return append(root.filePath(QLatin1String(path)), "pcm.added { type null }\n");
        });
    };
    QTest::newRow("a file an include added names") << AlsaChange([](const QDir &root) {
        return append(root.filePath(QStringLiteral("home/.asoundrc")),
                      "<" + QFile::encodeName(root.filePath("home/later.conf")) + ">\n");
    }) << edited("home/later.conf");
    // The driver's name has a blank in it, which the alias file quotes. The new card 4 leads
    // through that alias to Other.conf, so the name must be taken up to the " - " and not cut at
    // the blank.
    QTest::newRow("the file of a card plugged in, by its driver's alias")
        << AlsaChange([](const QDir &root) {
               return append(root.filePath(QStringLiteral("cards")),
                             " 4 [Odd            ]: Odd Name - Odd\n                      Odd\n");
           })
        << edited("share/cards/Other.conf");
}

// A place the configuration comes to name is watched from then on; before, it was not.
void TestAudioDeviceSnapshot::watchedFromThenOn()
{
    QFETCH(AlsaChange, first);
    QFETCH(AlsaChange, then);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    QVERIFY(layAlsa(root));
    Environment environment;
    useAlsaFixture(environment, root);

    const AudioDeviceSnapshot snapshot(alsaPlaces(root), false);
    const QByteArray before = snapshot.take(QAudio::AudioOutput);
    // The edit comes early on purpose: as the file is not named yet, the snapshot must stay the
    // same. This shows that the later difference comes from "first" having named it.
    QVERIFY(then(root));
    QCOMPARE(snapshot.take(QAudio::AudioOutput), before);
    QVERIFY(first(root));
    const QByteArray named = snapshot.take(QAudio::AudioOutput);
    QVERIFY(named != before);
    // The enlarged configuration must give a steady snapshot too, before the last difference can
    // be put down to the edit.
    QCOMPARE(snapshot.take(QAudio::AudioOutput), named);
    // The same edit a second time adds another line, so the file's size differs from the one in
    // the last snapshot.
    QVERIFY(then(root));
    QVERIFY(snapshot.take(QAudio::AudioOutput) != named);
}

void TestAudioDeviceSnapshot::hostileConfigurationsEnd_data()
{
    QTest::addColumn<QByteArray>("top"); // ROOT: the folder it lies in
    QTest::addColumn<QString>("watched");
    // Included twice, so without a limit each level would double the work as well as never reach
    // an end.
    QTest::newRow("a file that includes itself")
        << QByteArray("<ROOT/alsa.conf>\n<ROOT/alsa.conf>\npcm.a { type null }\n") << "";
    // The folder holds alsa.conf itself, so loading it runs the same hook again. The loop goes
    // through a folder here and not through an include.
    QTest::newRow("a hook that loads its own folder")
        << QByteArray("@hooks [ { func load files [ \"ROOT\" ] } ]\n") << "";
    // A hundred thousand braces are opened and none closed. A parser that calls itself for each
    // block could run out of stack.
    QTest::newRow("blocks a hundred thousand deep")
        << "a " + QByteArray("{ a ").repeated(100000) << "";
    QTest::newRow("an id a hundred thousand parts deep")
        << "a" + QByteArray(".a").repeated(100000) << "";
    QTest::newRow("a string that never ends") << QByteArray("pcm.a \"no end") << "";
    // Nothing writes to the pipe, so opening it for reading in the usual way would wait forever.
    // It still has to be among the watched files, by its status.
    QTest::newRow("a pipe, included and loaded")
        << QByteArray("<ROOT/pipe>\n@hooks [ { func load files [ \"ROOT/pipe\" ] } ]\n") << "pipe";
    // 5000 times "/x" makes a name of 10000 characters, over Linux's limit of 4096 for a path. The
    // name after it must still be reached, so one unusable entry may not end the list.
    QTest::newRow("a name built past any path's length")
        << "@hooks [ { func load files [ { @func concat strings [ " +
               QByteArray("\"/x\" ").repeated(5000) + "] } \"ROOT/after.conf\" ] } ]\n"
        << "after.conf";
}

// The configuration may be anything: a reading of it ends, soon, having watched what it could.
void TestAudioDeviceSnapshot::hostileConfigurationsEnd()
{
    QFETCH(QByteArray, top);
    QFETCH(QString, watched);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    // Made for every row, though one names it: the row that loads its own folder has it there as
    // well.
    QCOMPARE(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("pipe"))).constData(), 0600),
             0);
    const QString path = root.filePath(QStringLiteral("alsa.conf"));
    // QFETCH makes a copy of the row's value, so replacing ROOT in place leaves the table as it
    // was.
    QVERIFY(write(path, top.replace("ROOT", QFile::encodeName(root.path()))));
    // No card list is given, as these rows have no hooks for cards. That this call returns at all
    // is the main thing tested.
    const AlsaConfiguration found = AlsaConfiguration::read({path});
    // However broken the text is, the top file itself stays watched, so that mending it would be
    // noticed.
    QVERIFY(found.files.contains(path));
    if (!watched.isEmpty())
        QCOMPARE(watchedAs(found, root.filePath(watched)), QStringLiteral("file"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestAudioDeviceSnapshot)
#include "tst_audiodevicesnapshot.moc"
