// The call sounds on the test run's null sink, through the player of the call windows: every
// packed sound plays to its last sample, also when it takes the place of a sound that has only
// just started, and the end of a call sounds after whatever the call played before.
#include "SandboxTestMain.h"

#include "calls/CallSounds.h"
#include "calls/CallWidget.h"
#include "calls/ChatCallWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

using Calls::CallSounds;
using Calls::CallWidget;
using Calls::ChatCallWidget;

namespace {

const int AnnaId = 5;
const int ChatId = 40;
// Real-time playback of the longest sound, with room for a loaded machine.
const int SoundTimeout = 30000;

// What the player reports from the moment it is watched.
struct Watch {
    explicit Watch(QMediaPlayer *player)
        : player(player)
        , statuses(player, &QMediaPlayer::mediaStatusChanged)
        , errors(player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error))
    {
    }

    void clear()
    {
        statuses.clear();
        errors.clear();
    }

    // The end passes by at once: the player goes on to the playlist's next item, or to none.
    bool ended() const
    {
        for (const QList<QVariant> &args : statuses)
            if (args.at(0).value<QMediaPlayer::MediaStatus>() == QMediaPlayer::EndOfMedia)
                return true;
        return false;
    }

    QMediaPlayer *player;
    QSignalSpy statuses;
    QSignalSpy errors;
};

// One of the two call windows, driven through its slots by name.
struct Window {
    std::unique_ptr<QWidget> widget;
    QMediaPlayer *player = nullptr;

    explicit Window(bool group)
    {
        if (group) {
            auto *window = new ChatCallWidget;
            widget.reset(window);
            player = window->player();
        } else {
            auto *window = new CallWidget;
            widget.reset(window);
            player = window->mediaPlayer();
        }
    }

    bool run(const QString &step)
    {
        const bool group = qobject_cast<ChatCallWidget *>(widget.get());
        const int id = group ? ChatId : AnnaId;
        if (step == QLatin1String("incoming") || step == QLatin1String("outgoing"))
            return QMetaObject::invokeMethod(
                widget.get(),
                step == QLatin1String("incoming") ? "showIncomingCall" : "showOutcomingCall",
                Q_ARG(int, id), Q_ARG(bool, false));
        return QMetaObject::invokeMethod(widget.get(), step.toLatin1().constData());
    }
};

} // namespace

class TestCallSounds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everySoundPlaysToItsEnd_data();
    void everySoundPlaysToItsEnd();
    void endOfCallSounds_data();
    void endOfCallSounds();
    void noPlugInBeyondTheTestSet();
};

void TestCallSounds::initTestCase()
{
    if (!CallWidget().mediaPlayer()->isAvailable())
        QSKIP("no media back end (GStreamer and its plugins)");
}

void TestCallSounds::everySoundPlaysToItsEnd_data()
{
    QTest::addColumn<QString>("name");
    // Every packed sound, so that one added later is held to the same.
    const QStringList names = QDir(QStringLiteral(":/mp3")).entryList(QDir::Files);
    QVERIFY(names.contains(QStringLiteral("call_end.mp3")));
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Given to the window's player while the dial tone is still starting, as a hang-up soon after
// dialling gives it the end of the call.
void TestCallSounds::everySoundPlaysToItsEnd()
{
    QFETCH(QString, name);
    CallWidget window;
    Watch watch(window.mediaPlayer());
    window.showOutcomingCall(AnnaId, false);
    QCoreApplication::processEvents(); // the tone starts to stream
    QMediaPlaylist *once = CallSounds::playlist(name, QMediaPlaylist::Sequential, &window);
    watch.player->setPlaylist(once);
    once->setCurrentIndex(0);
    watch.player->play();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended() || !watch.errors.isEmpty(), SoundTimeout);
    QVERIFY2(watch.errors.isEmpty(), qPrintable(watch.player->errorString()));
}

void TestCallSounds::endOfCallSounds_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QStringList>("steps"); // "end" waits for the end of that call's sound

    // Before the end: a sound that has only just started, or one that was stopped.
    QTest::newRow("one-to-one: hung up while dialling") << false << QStringList{"outgoing"};
    QTest::newRow("one-to-one: after talking, then the next call's")
        << false
        << QStringList{"incoming", "initConnection", "connectionEstablished", "end", "outgoing"};
    QTest::newRow("group: hung up while dialling") << true << QStringList{"outgoing"};
    QTest::newRow("group: after talking, then the next call's")
        << true << QStringList{"incoming", "connectionEstablished", "end", "outgoing"};
}

// The end of the call plays to its last sample, whatever sounded before it.
void TestCallSounds::endOfCallSounds()
{
    QFETCH(bool, group);
    QFETCH(QStringList, steps);
    Window window(group);
    Watch watch(window.player);
    for (const QString &step : steps + QStringList{"end"}) {
        if (step != QLatin1String("end")) {
            QVERIFY2(window.run(step), qPrintable(step));
            // The player goes on with the step's sound, as between the events of a call.
            QCoreApplication::processEvents();
            continue;
        }
        watch.clear();
        QVERIFY(window.run(QStringLiteral("callEnd")));
        QTRY_VERIFY_WITH_TIMEOUT(watch.ended() || !watch.errors.isEmpty(), SoundTimeout);
        QVERIFY2(watch.errors.isEmpty(), qPrintable(watch.player->errorString()));
    }
}

// After every sound has played: each GStreamer plug-in library in this process is one the
// tests' own set links to, whatever else the machine has installed.
void TestCallSounds::noPlugInBeyondTheTestSet()
{
    const QStringList linked = QDir(QStringLiteral(KORVAIN_TEST_GST_PLUGINS))
                                   .entryList({QStringLiteral("libgst*.so")}, QDir::Files);
    QVERIFY(linked.contains(QStringLiteral("libgstplayback.so")));
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QStringList loaded, beyond;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (!line.contains('/') || !path.contains(QLatin1String("/gstreamer-1.0/libgst")))
            continue;
        const QString name = QFileInfo(path).fileName();
        loaded << name;
        if (!linked.contains(name) && !beyond.contains(name))
            beyond << name;
    }
    QVERIFY(loaded.contains(QStringLiteral("libgstplayback.so")));
    QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QLatin1String(", "))));
}

KORVAIN_SOUND_TEST_MAIN(TestCallSounds)
#include "tst_callsounds.moc"
