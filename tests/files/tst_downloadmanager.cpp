// The download manager of the file lists against the loopback file service.
#include "SandboxTestMain.h"
#include "TransferFixture.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "core/crypto/ZD_Crypt.h"
#include "files/DownloadManager.h"
#include "files/FileItemModel.h"

#include <QJsonDocument>

using namespace transfer;
using FileSystem::DownloadManager;
using FileSystem::FileItemModel;
using FileSystem::FileItemPtr;

namespace {
// Compared with the first argument of sgErrorMsg, so it has to stay equal, character for
// character, to the Russian source text the manager reports when no translator is installed.
const QString MissingKeyTitle = QStringLiteral("Отсутствует ключ шифрования");
}

// One file is uploaded once and then downloaded over and over: the tests build their own manager
// and record but share the service, the key it returned and the plaintext. What a test changes in
// the shared service is put back by init().
class TestDownloadManager : public QObject {
    Q_OBJECT
    Fixture fx;
    // The key the service returned for the upload. Records made by record() carry it as file_key,
    // and the manager is asked for its entries by the same string.
    QString storedKey;
    // 1048676 bytes, a little over 1 MiB. The generator is seeded, so the bytes are the same on
    // each run and a saved file can be compared whole.
    const QByteArray plain = content(MiB + 100, 42);

    // Builds a list record for the stored file without a size; tests that depend on one set
    // file->size afterwards. A chatId of 0 makes it a file of the dialog with userId, any other
    // value a file of that group chat.
    FileItemPtr record(ZDBaseChat *owner, int chatId = 0, int userId = 5)
    {
        FileItemPtr file(new FileItemModel(QJsonObject{{"file_id", 31},
                                                       {"name", "report.pdf"},
                                                       {"account_id", OwnId},
                                                       {"user_id", userId},
                                                       {"chat_id", chatId},
                                                       {"key_version", KeyVersion},
                                                       {"file_key", storedKey}}));
        // The JSON carries ids only, so the conversation is attached by hand. It is a plain
        // pointer: the conversation must outlive the record's use of it, and it is null in the "no
        // owner" case.
        file->owner = owner;
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fx.start());
        QVERIFY(writeFile(fx.path(QStringLiteral("report.pdf")), plain));
        // A failed upload leaves `uploaded` empty and this string with it, which the next check
        // turns into a failure of the whole run rather than of each test.
        storedKey = fx.upload(fx.path(QStringLiteral("report.pdf"))).uploaded.value("key").toString();
        QVERIFY(!storedKey.isEmpty());
    }

    void init()
    {
        // failedDownloadEnds() leaves the service in a hostile mode, and several tests expect a
        // request count of exactly 0, so both are reset before each data row.
        fx.service.setHostile(FileService::Hostile::None);
        fx.service.clearRequests();
        fx.owner.setKey(KeyVersion, CLDeclarations::GKData{QDateTime::currentDateTime(), true, Key});
    }

    void cleanup()
    {
        // Objects waiting in deleteLater() may still hold their temporary files, so they go before
        // the directory is listed. Saved files do not count here: fx.path() lies in ../work,
        // outside the temporary directory.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // The saved file replaces what was at the chosen path, and the record follows the transfer.
    void savesAtTheChosenPath()
    {
        const QString target = fx.path(QStringLiteral("saved.pdf"));
        QVERIFY(writeFile(target, "an older file"));
        DownloadManager manager;
        FileItemPtr file = record(&fx.owner);
        QSignalSpy opened(&manager, &DownloadManager::sgOpenFile);
        QSignalSpy errors(&manager, &DownloadManager::sgErrorMsg);
        QSignalSpy progress(file.data(), &FileItemModel::sgLoadProgress);
        QSignalSpy finished(file.data(), &FileItemModel::sgDownoadFinish);
        // 1048676, the length of the plaintext and not of the stored container. The "larger than
        // its record" row of failedDownloadEnds() shows the other side, where 1000 is announced
        // for the same file.
        file->size = plain.size(); // exactly as stored: it fits

        manager.addFile(target, file);
        // Checked before the event loop turns: the key is at hand, and the entry must exist as
        // soon as addFile() returns.
        QVERIFY(manager.hasDownload(storedKey));
        QVERIFY(opened.wait(60000));
        QCOMPARE(opened.first().first().toString(), target);
        QCOMPARE(fileBytes(target), plain);
        QVERIFY(progress.count() > 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!manager.hasDownload(storedKey));
    }

    // A size the list reports at the end of what a record can say: the download runs as any
    // other, held to what the service takes. The record is read from its text, as a list's
    // records are: Qt holds such a number exactly only so.
    void sizesFromTheExtremes_data()
    {
        QTest::addColumn<QString>("size");
        // The value is pasted into the JSON text as it stands, so the quotes of the second row
        // make it a JSON string. A double could not carry it: 2^63 - 1 would round up to 2^63, one
        // past the largest qint64.
        QTest::newRow("2^63 - 1") << QStringLiteral("9223372036854775807");
        QTest::newRow("2^63 - 1 as text") << QStringLiteral("\"9223372036854775807\"");
    }
    void sizesFromTheExtremes()
    {
        QFETCH(QString, size);
        const QString target = fx.path(QStringLiteral("extreme.pdf"));
        DownloadManager manager;
        const QJsonObject listed =
            QJsonDocument::fromJson(QStringLiteral(R"({"file_id":32,"name":"report.pdf","size":%1,)"
                                                   R"("account_id":%2,"user_id":5,)"
                                                   R"("key_version":%3,"file_key":"%4"})")
                                        .arg(size)
                                        .arg(OwnId)
                                        .arg(KeyVersion)
                                        .arg(storedKey)
                                        .toUtf8())
                .object();
        QVERIFY(!listed.isEmpty());
        FileItemPtr file(new FileItemModel(listed));
        file->owner = &fx.owner;
        // Guards the premise: a size that wrapped to a negative number or fell back to 0 would
        // count as not known, and the download would pass without testing the extreme.
        QVERIFY(file->size > 0);
        QSignalSpy opened(&manager, &DownloadManager::sgOpenFile);
        QSignalSpy errors(&manager, &DownloadManager::sgErrorMsg);
        manager.addFile(target, file);
        QVERIFY(opened.wait(60000));
        QCOMPARE(fileBytes(target), plain);
        QCOMPARE(errors.count(), 0);
    }

    // No key to be had: the user is told, the row leaves its downloading state, nothing is
    // fetched.
    void missingKey_data()
    {
        QTest::addColumn<bool>("withOwner");
        QTest::addColumn<bool>("unusableEntry");
        QTest::addColumn<int>("chatId");
        QTest::newRow("no owner") << false << false << 0;
        QTest::newRow("entry never decrypted") << true << true << 0;
        // This owner has no key at all and the record names chat 404, so there is neither a usable
        // key nor a known chat to ask for one.
        QTest::newRow("chat not in the contact list") << true << false << 404;
    }
    void missingKey()
    {
        QFETCH(bool, withOwner);
        QFETCH(bool, unusableEntry);
        QFETCH(int, chatId);
        // Declared before the manager and the record, so it is destroyed after both, which hold or
        // may follow a pointer to it. It is not added to the contact list.
        ZD_User owner(QJsonObject{{"id", 8}, {"name", "Dan"}});
        if (unusableEntry)
            owner.setKey(KeyVersion, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
        DownloadManager manager;
        FileItemPtr file = record(withOwner ? &owner : nullptr, chatId);
        QSignalSpy errors(&manager, &DownloadManager::sgErrorMsg);
        QSignalSpy finished(file.data(), &FileItemModel::sgDownoadFinish);
        QSignalSpy chatKeys(ZD_Crypt::instance(), &ZD_Crypt::sgGetChatKey);
        QSignalSpy dialogKeys(ZD_Crypt::instance(), &ZD_Crypt::sgGetGroupKey);

        manager.addFile(fx.path(QStringLiteral("never.pdf")), file);
        // No event loop has run since addFile(), so the error and the end of the row's downloading
        // state must both come from within that call.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), MissingKeyTitle);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!manager.hasDownload(storedKey));
        // Neither kind of key request may go out, for a group chat or for a dialog.
        QCOMPARE(chatKeys.count() + dialogKeys.count(), 0);
        // Gives a request started by mistake the chance to reach the service, which runs in this
        // thread; without it the count below would be 0 either way.
        QCoreApplication::processEvents();
        QCOMPARE(fx.service.requests().size(), 0);
        QVERIFY(!QFile::exists(fx.path(QStringLiteral("never.pdf"))));
    }

    // A key version the conversation lacks is asked for first; the download starts once the
    // reply has stored it.
    void keyFetchedFirst_data()
    {
        QTest::addColumn<bool>("chat");
        QTest::newRow("dialog") << false;
        QTest::newRow("group chat") << true;
    }
    void keyFetchedFirst()
    {
        QFETCH(bool, chat);
        ContactList *contacts = ContactList::instance();
        auto *user = new ZD_User(QJsonObject{{"id", 71}, {"name", "Eve"}});
        auto *group = new ZD_Chat(QJsonObject{{"id", 72}, {"name", "Team"}});
        contacts->addUser(user);
        contacts->addChat(group);
        // The cast gives both branches a common type; ZD_Chat and ZD_User pointers alone would not
        // convert to each other.
        ZDBaseChat *owner = chat ? static_cast<ZDBaseChat *>(group) : user;

        DownloadManager manager;
        // The group's record names user 71 as well, so the id asked for shows which field decided:
        // 72 for the group chat, 71 for the dialog.
        FileItemPtr file = record(owner, chat ? 72 : 0, 71);
        QSignalSpy opened(&manager, &DownloadManager::sgOpenFile);
        QSignalSpy chatKeys(ZD_Crypt::instance(), &ZD_Crypt::sgGetChatKey);
        QSignalSpy dialogKeys(ZD_Crypt::instance(), &ZD_Crypt::sgGetGroupKey);
        const QString target = fx.path(QStringLiteral("fetched.pdf"));
        manager.addFile(target, file);

        QSignalSpy &asked = chat ? chatKeys : dialogKeys;
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().at(0).toInt(), chat ? 72 : 71);
        QCOMPARE(fx.service.requests().size(), 0);
        // The entry is there while the key is still awaited, before anything has been requested
        // from the file service.
        QVERIFY(manager.hasDownload(storedKey));

        // Plays the key reply by hand. The key is stored first because the callback goes on to the
        // download at once; the callback's id is the second argument of the signal that asked.
        owner->setKey(KeyVersion, CLDeclarations::GKData{QDateTime::currentDateTime(), true, Key});
        ZD_Crypt::instance()->runCallback(asked.first().at(1).toInt());
        QVERIFY(opened.wait(60000));
        QCOMPARE(fileBytes(target), plain);
        // Both rows save to this path, so the file goes before the next row could mistake it for
        // its own.
        QFile::remove(target);
    }

    // A key reply that comes after clear() finds its download gone and starts nothing.
    void keyReplyAfterClearStartsNothing()
    {
        ZD_User owner(QJsonObject{{"id", 73}, {"name", "Fay"}});
        // A second object with the same id goes into the contact list, so that the key can be
        // asked for, while the record points at the local `owner`.
        auto *known = new ZD_User(QJsonObject{{"id", 73}, {"name", "Fay"}});
        ContactList::instance()->addUser(known);
        DownloadManager manager;
        FileItemPtr file = record(&owner, 0, 73);
        QSignalSpy dialogKeys(ZD_Crypt::instance(), &ZD_Crypt::sgGetGroupKey);
        QSignalSpy opened(&manager, &DownloadManager::sgOpenFile);
        manager.addFile(fx.path(QStringLiteral("late.pdf")), file);
        QCOMPARE(dialogKeys.count(), 1);
        manager.clear();
        QVERIFY(!manager.hasDownload(storedKey));
        // Carries out deletions that clear() may have put off, so the reply arrives when whatever
        // it would have served is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The owner does get a good key, so a missing key cannot be what keeps the download from
        // starting; only the cleared entry can.
        owner.setKey(KeyVersion, CLDeclarations::GKData{QDateTime::currentDateTime(), true, Key});
        ZD_Crypt::instance()->runCallback(dialogKeys.first().at(1).toInt());
        QCoreApplication::processEvents();
        QCOMPARE(fx.service.requests().size(), 0);
        QCOMPARE(opened.count(), 0);
    }

    // A download that fails ends: the row stops downloading, the user hears of it, the entry
    // goes, and the file at the target stays as it was.
    void failedDownloadEnds_data()
    {
        QTest::addColumn<FileService::Hostile>("mode");
        QTest::addColumn<qint64>("size"); // as the record announces it; 0: not known
        QTest::newRow("damaged") << FileService::Hostile::WrongCrc << qint64(0);
        QTest::newRow("cut off") << FileService::Hostile::CutMidway << qint64(0);
        QTest::newRow("refused") << FileService::Hostile::ErrorNotJson << qint64(0);
        // The service behaves here and the stored file is intact: 1000 bytes announced against
        // 1048676 is the only thing wrong.
        QTest::newRow("larger than its record") << FileService::Hostile::None << qint64(1000);
    }
    void failedDownloadEnds()
    {
        QFETCH(FileService::Hostile, mode);
        QFETCH(qint64, size);
        fx.service.setHostile(mode);
        const QString target = fx.path(QStringLiteral("kept.pdf"));
        QVERIFY(writeFile(target, "keep me"));
        DownloadManager manager;
        FileItemPtr file = record(&fx.owner);
        file->size = size;
        QSignalSpy errors(&manager, &DownloadManager::sgErrorMsg);
        QSignalSpy finished(file.data(), &FileItemModel::sgDownoadFinish);
        QSignalSpy opened(&manager, &DownloadManager::sgOpenFile);
        manager.addFile(target, file);
        // Waits for the record's signal and not for sgOpenFile, which a failed download must not
        // send.
        QVERIFY(finished.wait(60000));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(!manager.hasDownload(storedKey));
        QCOMPARE(fileBytes(target), QByteArray("keep me"));
    }

    // Saving never removes the old file before the new one is complete.
    void failedSaveKeepsTheOldFile()
    {
        const QString target = fx.path(QStringLiteral("old.pdf"));
        QVERIFY(writeFile(target, "the old file"));
        DownloadManager manager;
        QSignalSpy errors(&manager, &DownloadManager::sgErrorMsg);
        QSignalSpy opened(&manager, &DownloadManager::sgOpenFile);
        QSharedPointer<QTemporaryFile> gone(new QTemporaryFile);
        QVERIFY(gone->open());
        // The object stays alive but its file is gone from disk, so saveFile() receives a source
        // it cannot save from.
        gone->remove();
        // Called by name through the meta-object; the check fails if no such method with these
        // argument types is found. The manager lives in this thread, so the call is direct and its
        // results can be checked on the next lines.
        QVERIFY(QMetaObject::invokeMethod(&manager, "saveFile", Q_ARG(QString, target),
                                          Q_ARG(QSharedPointer<QTemporaryFile>, gone)));
        QCOMPARE(fileBytes(target), QByteArray("the old file"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(opened.count(), 0);
    }
};

KORVAIN_SANDBOXED_TEST_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
