#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

class UpdaterHttpClient;

// Keeps the installation up to date: checks the update server on a schedule through its HTTP
// client on a worker thread, and hands a complete staging to the installer when the program
// quits. Lives on the GUI thread; meets the client only through queued signals.
class Updater : public QObject {
    Q_OBJECT
public:
    enum State { Idle = 0, Checking = 1, Ready = 2 };

    Updater(const QString &url, const QString &target,
            std::function<QByteArray(const QByteArray &)> digest,
            std::function<QString(const QByteArray &)> digestText, QObject *parent = nullptr);
    ~Updater() override;

    void start(bool atOnce);
    void stop();
    int remainingTime() const;
    void setInterval(int ms);
    int interval() const { return checkInterval; }

    QString url() const { return filesUrl; }
    QString target() const { return updateTarget; }
    int state = Idle;
    bool installRequested = false;
    // Every file of the last check that staged anything is in place; only a later check that
    // writes into the staging folder clears it.
    bool stagingComplete = false;
    // False when updates are off: target "no", or a program directory we cannot write to.
    bool isActive() const { return client != nullptr; }

    // The program directory D; tests point it elsewhere before creating an updater.
    static QString programDirectory();
    static void setProgramDirectory(const QString &path);
    // Test seam for QCoreApplication::quit; an empty function restores it.
    static void setQuitFunction(std::function<void()> quit);

public slots:
    void installUpdate();

signals:
    void readyToUpdate();

private slots:
    void onUpdateCheckerTimedOut();
    void onReadyToUpdate();
    void onStagingChanged();
    void innerInstallUpdate();

private:
    static void quitApplication();

    int checkInterval = 7200000;
    QString filesUrl;
    QString updateTarget;
    QString directory;
    QTimer checkTimer;
    UpdaterHttpClient *client = nullptr;
    QThread workerThread;
};
