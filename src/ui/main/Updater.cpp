/*
 * Schedules update checks with a timer on the GUI thread and runs the HTTP client on a worker
 * thread. Each timeout marks the state as Checking and queues checkUpdates() to the client, whose
 * signals come back queued and set or clear stagingComplete. installUpdate() only records the
 * request and quits the program, now or once the staging is complete. The handover to the
 * installer happens in innerInstallUpdate(), on aboutToQuit, whether or not an install was
 * requested.
 */
#include "ui/main/Updater.h"

#include "platform/UpdateInstaller.h"
#include "ui/main/UpdaterHttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString &directoryOverride()
{
    static QString path;
    return path;
}

std::function<void()> &quitOverride()
{
    static std::function<void()> quit;
    return quit;
}

} // namespace

Updater::Updater(const QString &url, const QString &target,
                 std::function<QByteArray(const QByteArray &)> digest,
                 std::function<QString(const QByteArray &)> digestText, QObject *parent)
    : QObject(parent)
    , filesUrl(url)
    , updateTarget(target)
    , directory(programDirectory())
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Updater::innerInstallUpdate,
            Qt::UniqueConnection);
    // An installation we cannot write to cannot be updated in place, and without the server's
    // file address there is nowhere to look.
    if (target != QLatin1String("no") && !url.isEmpty() && QFileInfo(directory).isWritable()) {
        // Created without a parent, since moveToThread() refuses an object that has one; the
        // thread's finished signal deletes it instead.
        client = new UpdaterHttpClient(url, target, std::move(digest), std::move(digestText));
        client->setDirectory(directory);
        connect(&workerThread, &QThread::finished, client, &QObject::deleteLater);
        connect(&checkTimer, &QTimer::timeout, this, &Updater::onUpdateCheckerTimedOut);
        connect(&checkTimer, &QTimer::timeout, client, &UpdaterHttpClient::checkUpdates);
        connect(client, &UpdaterHttpClient::readyToUpdate, this, &Updater::onReadyToUpdate);
        connect(client, &UpdaterHttpClient::stagingChanged, this, &Updater::onStagingChanged);
        // The connections above may be made before the move, because Qt picks direct or queued
        // delivery by thread when a signal is emitted.
        client->moveToThread(&workerThread);
    }
    workerThread.start();
}

Updater::~Updater()
{
    // quit() lets a slot that is already running finish, and wait() is needed because destroying a
    // QThread that still runs aborts the program.
    workerThread.quit();
    workerThread.wait();
}

void Updater::start(bool atOnce)
{
    if (!client)
        return;
    // With 0 the timer fires as soon as the event loop is reached; onUpdateCheckerTimedOut() then
    // puts the regular interval back.
    checkTimer.start(atOnce ? 0 : checkInterval);
}

void Updater::stop()
{
    if (client && checkTimer.isActive())
        checkTimer.stop();
}

int Updater::remainingTime() const
{
    return client ? checkTimer.remainingTime() : 0;
}

void Updater::setInterval(int ms)
{
    // Starts the timer even if it was stopped, and begins a full new wait if it was running.
    checkInterval = ms;
    if (client)
        checkTimer.start(checkInterval);
}

QString Updater::programDirectory()
{
    const QString path = directoryOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                                       : directoryOverride();
    return QDir::fromNativeSeparators(path);
}

void Updater::setProgramDirectory(const QString &path)
{
    directoryOverride() = path;
}

void Updater::setQuitFunction(std::function<void()> quit)
{
    quitOverride() = std::move(quit);
}

void Updater::quitApplication()
{
    if (quitOverride())
        quitOverride()();
    else
        QCoreApplication::quit();
}

void Updater::installUpdate()
{
    installRequested = true;
    // During a check without a complete staging the program stays open, and onReadyToUpdate()
    // quits later. A staging completed by an earlier check is enough to quit at once.
    if (state != Checking || stagingComplete)
        quitApplication();
}

void Updater::onUpdateCheckerTimedOut()
{
    if (!client)
        return;
    state = Checking;
    // Restores the interval after an immediate start, by default 7200000 ms or two hours. Left at
    // 0, the timer would fire on every pass of the event loop.
    checkTimer.start(checkInterval);
}

void Updater::onReadyToUpdate()
{
    state = Ready;
    stagingComplete = true;
    if (installRequested)
        quitApplication();
    else
        emit readyToUpdate();
}

void Updater::onStagingChanged()
{
    stagingComplete = false;
}

void Updater::innerInstallUpdate()
{
    if (client && workerThread.isRunning()) {
        // No file work may run while, or after, the staging is judged and handed over; what the
        // worker reported before it stopped is taken in first.
        workerThread.quit();
        workerThread.wait();
        // The worker's last signals are still queued calls to this object, and either may change
        // stagingComplete, so they are delivered before it is tested.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    if (!stagingComplete)
        return;
    UpdateInstaller::start(directory, QCoreApplication::applicationPid(), installRequested);
}
