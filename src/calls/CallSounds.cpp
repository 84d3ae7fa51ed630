/*
 * Turns a sound's name into a URL a media player can open, and wraps that URL in a one-entry
 * playlist on request. The first request for a name copies the packed resource into one temporary
 * folder shared by the process; later requests get the remembered URL. No lock guards that shared
 * state, so calls belong on one thread.
 */
#include "calls/CallSounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

Q_LOGGING_CATEGORY(lcCallSounds, "korvain.calls.sounds", QtInfoMsg)

namespace Calls {

namespace {

// Removed with the process; the players that read the copies go before it.
struct Copies {
    std::unique_ptr<QTemporaryDir> folder;
    QHash<QString, QUrl> urls;
};

Copies &copies()
{
    // Built at the first call, so the folder is not made before a sound is wanted.
    static Copies made;
    return made;
}

} // namespace

QUrl CallSounds::url(const QString &name)
{
    Copies &made = copies();
    const auto known = made.urls.constFind(name);
    if (known != made.urls.cend())
        return *known;

    // The fallback, replaced once a copy succeeds: "a.mp3" starts as qrc:/mp3/a.mp3, is read from
    // :/mp3/a.mp3 and ends as a file URL inside the folder.
    QUrl url(QStringLiteral("qrc:/mp3/") + name);
    // A TMPDIR that does not exist reads as "", which would put the folder at the root.
    if (!made.folder && !QDir::tempPath().isEmpty())
        made.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') +
                                                      QCoreApplication::applicationName() +
                                                      QStringLiteral("-sounds-XXXXXX"));
    const QString path =
        made.folder && made.folder->isValid() ? made.folder->filePath(name) : QString();
    if (!path.isEmpty() && QFile::copy(QStringLiteral(":/mp3/") + name, path))
        url = QUrl::fromLocalFile(path);
    else
        qCWarning(lcCallSounds) << "no copy of the sound" << name
                                << "on disk; played from the resources";
    // A fallback is remembered too, so a failed copy is neither retried nor logged again for that
    // name.
    made.urls.insert(name, url);
    return url;
}

QMediaPlaylist *CallSounds::playlist(const QString &name, QMediaPlaylist::PlaybackMode mode,
                                     QObject *parent)
{
    auto *list = new QMediaPlaylist(parent);
    list->addMedia(url(name));
    list->setPlaybackMode(mode);
    return list;
}

} // namespace Calls
