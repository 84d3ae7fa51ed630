#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The HTTP side of the updater, living on the updater's worker thread: fetches the version list,
// downloads every file that differs from the installed copy and stages it in D/temp.
class UpdaterHttpClient : public QObject {
    Q_OBJECT
public:
    UpdaterHttpClient(const QString &url, const QString &target,
                      std::function<QByteArray(const QByteArray &)> digest,
                      std::function<QString(const QByteArray &)> digestText,
                      QObject *parent = nullptr);

    // The program directory D whose "temp" folder receives the staged files.
    void setDirectory(const QString &path) { directory = path; }

    int pendingFiles = 0;
    QMap<QString, QString> expectedDigests;

public slots:
    void checkUpdates();

signals:
    void readyToUpdate();
    // This check is about to write into the staging folder: a staging completed earlier is no
    // longer whole.
    void stagingChanged();

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    void get(const QUrl &url, const QString &kind, const QString &fileName);
    void processLastVersionData(const QByteArray &data);
    void processVersionFile(const QByteArray &data, const QString &fileName);

    QString url;
    QString target;
    QString directory;
    QNetworkAccessManager *manager = nullptr;
    std::function<QByteArray(const QByteArray &)> digest;
    std::function<QString(const QByteArray &)> digestText;
    QList<QSslCertificate> trusted; // read at the first check, on the worker thread
    bool stagingTouched = false;    // this check has written into the staging folder
    bool failed = false;            // a file of this check could not be staged
};
