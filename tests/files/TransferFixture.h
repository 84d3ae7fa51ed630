#pragma once

// A conversation with a key, a loopback file service that knows the session, and helpers that
// run one upload or download to its end.
#include "EventLoopWait.h"
#include "FileService.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "contacts/ZD_User.h"
#include "files/FileLoader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonObject>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace transfer {

constexpr int MiB = 1048576;
const QByteArray Session = "S3ss10nS3ss10nS3ss10nS3ss10nS3ss10nS3ss10nS3ss10nS3ss10nS3ss10nAB";
const QByteArray Key =
    QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr int KeyVersion = 4;
constexpr int OwnId = 12;

// Bytes that differ from piece to piece, so that a piece out of place shows.
inline QByteArray content(int n, int seed = 1)
{
    QByteArray data(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = char(x >> 24);
    }
    return data;
}

inline QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Everything in the temporary directory, where the loader's body and plaintext files live.
inline QStringList temporaryEntries()
{
    return QDir(QDir::tempPath())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

inline QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

inline void closeBoxes()
{
    for (QMessageBox *box : openBoxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What one request ended in.
struct Outcome {
    QJsonObject uploaded;
    QList<FileLoader::Error> errors;
    int completions = 0;
    QByteArray plain;       // copied inside the slot, as receivers must
    QString name;           // the loader's file name during the emission
    QString key;            // the loader's file key during the emission
    bool finished() const { return completions > 0 || !errors.isEmpty() || !uploaded.isEmpty(); }
};

inline void follow(FileLoader &loader, Outcome &outcome)
{
    QObject::connect(&loader, &FileLoader::sgUploadComplete, &loader,
                     [&outcome](const QJsonObject &response) { outcome.uploaded = response; });
    QObject::connect(&loader, &FileLoader::sgInternalError, &loader,
                     [&outcome](FileLoader::Error err) { outcome.errors << err; });
    QObject::connect(&loader, &FileLoader::sgDownloadCompleted, &loader,
                     [&outcome, &loader](const QSharedPointer<QTemporaryFile> &file) {
                         ++outcome.completions;
                         outcome.plain = fileBytes(file->fileName());
                         outcome.name = loader.fileName();
                         outcome.key = loader.fileKey();
                     });
}

// The service and the client's view of it, shared by the transfer tests.
class Fixture {
public:
    FileService service;
    ZD_User owner{QJsonObject{{"id", 5}, {"name", "Bob"}}};
    QString work; // the tests' own files, outside the temporary directory

    bool start()
    {
        service.addSession(Session, OwnId);
        if (!service.listen())
            return false;
        announce(service.filesUrl());
        KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(Session));
        owner.setKey(KeyVersion, CLDeclarations::GKData{QDateTime::currentDateTime(), true, Key});
        work = QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("../work"));
        return QDir().mkpath(work);
    }

    static void announce(const QString &filesUrl, int maxFileSize = 0)
    {
        QJsonObject config{{"FILES_URL", filesUrl}};
        if (maxFileSize > 0)
            config.insert("MAX_FILE_SIZE", maxFileSize);
        ServerParameters::instance()->fromJson(config);
    }

    QString path(const QString &name) const { return work + QLatin1Char('/') + name; }

    Outcome upload(const QString &filePath, ZDBaseChat *from = nullptr)
    {
        FileLoader loader(from ? from : &owner, OwnId, QString());
        Outcome outcome;
        follow(loader, outcome);
        loader.sendFileByPath(filePath);
        // The file service runs in this thread: the event loop hands it a body as it comes.
        [&] { QVERIFY(runEventLoopUntil([&] { return outcome.finished(); }, 120000)); }();
        return outcome;
    }

    // announced: the file's size as its record would give it; 0 or less when not known.
    Outcome download(const QString &key, int keyVersion = KeyVersion, qint64 announced = -1)
    {
        FileLoader loader(&owner, OwnId, QString());
        Outcome outcome;
        follow(loader, outcome);
        loader.downloadFile(key, true, keyVersion, announced);
        [&] { QVERIFY(runEventLoopUntil([&] { return outcome.finished(); }, 120000)); }();
        // The loader's own clean-up runs when control returns to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return outcome;
    }
};

} // namespace transfer
