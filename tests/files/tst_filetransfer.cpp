// Upload and download of encrypted files against the loopback file service.
#include "LogCapture.h"
#include "SandboxTestMain.h"
#include "TestCertificates.h"
#include "TransferFixture.h"

#include <QProcess>

using namespace transfer;

// One fixture serves the whole run, so the service, its settings and the work folder are shared by
// the tests. init() puts back what a test may have changed, and cleanup() checks after each data
// row that no temporary file is left.
class TestFileTransfer : public QObject {
    Q_OBJECT
    Fixture fx;

    // The body make_container.py builds for the file, name and boundary.
    QByteArray independentBody(const QString &plainPath, const QByteArray &boundary,
                               const QString &name)
    {
        // The script writes its result next to the plain file. It gets the key in hex and the
        // boundary the loader chose, so the one thing taken over from the loader's own output is
        // that boundary.
        const QString out = plainPath + QStringLiteral(".body");
        const int rc = QProcess::execute(
            QStringLiteral("python3"),
            {QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../crypto/make_container.py"), plainPath,
             QString::fromLatin1(Key.toHex()), out, QString::fromLatin1(boundary), name});
        // QProcess::execute returns a negative number if the program can't start or crashes. Those
        // cases and a failing script all give an empty body, which then fails the comparison in
        // the caller.
        return rc == 0 ? fileBytes(out) : QByteArray();
    }

private slots:
    // If the service can't start, this fails and Qt Test skips the remaining tests, so they don't
    // each run into their timeouts.
    void initTestCase() { QVERIFY(fx.start()); }

    void init()
    {
        // Announces the service's address with the default size limit. It has to happen before
        // each row because some tests announce a lower limit and one announces a different service
        // altogether.
        Fixture::announce(fx.service.filesUrl());
        fx.service.setHostile(FileService::Hostile::None);
        fx.service.setDisposition(QByteArray());
        // A null value makes the service answer with the stored container's real size, which is
        // what most of the tests count on.
        fx.service.setSizeAnswer(QByteArray());
        fx.service.clearRequests();
    }

    void cleanup()
    {
        // Boxes are closed before the check below, which may fail and return. Left open, they
        // would be counted by openBoxes() in the next row.
        closeBoxes();
        // Nothing the loader wrote, ciphertext or plaintext, stays behind.
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // Checked against an independent writer: python's zlib and the openssl command line.
    void uploadBodyIsTheContainerPart_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << 0 << QStringLiteral("empty.txt");
        QTest::newRow("twelve bytes, quote") << 12 << QStringLiteral("say \"hi\".doc");
        // The container encrypts the file together with four more bytes, in pieces of 1 MiB. MiB -
        // 4 bytes therefore fill one piece exactly, and MiB - 3 bytes spill a single byte into a
        // second one.
        QTest::newRow("one piece, backslash") << MiB - 4 << QStringLiteral("back\\slash.bin");
        QTest::newRow("two pieces, control") << MiB - 3 << QStringLiteral("tab\there.txt");
        QTest::newRow("cyrillic") << 100 << QStringLiteral("отчёт.tar.gz");
    }
    void uploadBodyIsTheContainerPart()
    {
        QFETCH(int, size);
        QFETCH(QString, name);
        const QString file = fx.path(name);
        QVERIFY(writeFile(file, content(size, size)));

        QByteArrayList boundaries;
        // The same file goes out twice so that the two boundaries can be compared at the end. The
        // request list is emptied on each pass, which keeps the count of posts at one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            fx.service.clearRequests();
            const Outcome outcome = fx.upload(file);
            QCOMPARE(outcome.errors, QList<FileLoader::Error>());
            const auto posts = fx.service.requests(QStringLiteral("file_upload"));
            QCOMPARE(posts.size(), 1);
            const FileService::Request &post = posts.first();
            QCOMPARE(post.query(QStringLiteral("from")), QString::number(OwnId));

            const QByteArray type = post.header("Content-Type");
            QVERIFY(type.startsWith("multipart/form-data; boundary="));
            const QByteArray boundary = type.mid(type.indexOf('=') + 1);
            // 64 lowercase hex digits stand for 32 bytes. The whole header value after the equals
            // sign has to match, so quotes or further parameters would fail here.
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                        .match(QString::fromLatin1(boundary))
                        .hasMatch());
            boundaries << boundary;
            // Compares the complete body byte by byte: part headers with the escaped name,
            // container and closing boundary. A change to compression, padding or escaping in the
            // loader shows up here even if the loader's own download could still read the result.
            QCOMPARE(post.body, independentBody(file, boundary, name));
            QCOMPARE(post.header("Content-Length"), QByteArray::number(post.body.size()));

            // Our headers, in this order, before anything the network layer adds after them.
            QList<QByteArray> ours;
            // Other headers are passed over, since the network layer may add its own. The list
            // keeps repeats, so one of ours sent twice fails the comparison as surely as a wrong
            // order.
            for (const auto &header : post.headers) {
                if (QByteArrayList{"session", "Host", "Note", "Content-Type", "Content-Length"}
                        .contains(header.first))
                    ours << header.first;
            }
            QCOMPARE(ours, (QList<QByteArray>{"session", "Host", "Note", "Content-Type",
                                              "Content-Length"}));
            QCOMPARE(post.header("session"), Session);
            QCOMPARE(post.header("Host"), QByteArray("127.0.0.1"));
            QCOMPARE(post.header("Note"), QByteArray("false"));

            // Looks the file up by the key in the answer, which proves that this key leads to what
            // the service stored.
            const FileService::Stored *stored =
                fx.service.file(outcome.uploaded.value("key").toString());
            QVERIFY(stored);
            // A quote, a backslash and Cyrillic letters have to arrive as they were. Only the tab
            // is replaced, by an underscore.
            QCOMPARE(stored->name, name.contains(QLatin1Char('\t')) ? QString(name).replace('\t', '_')
                                                                   : name);
            // The answer gives the size as text, and it is that of the encrypted container and not
            // of the plain file.
            QCOMPARE(outcome.uploaded.value("size").toString(),
                     QString::number(stored->container.size()));
        }
        QVERIFY(boundaries.at(0) != boundaries.at(1));
    }

    // Whatever the service says of the size it stores goes on as it said it: other clients and
    // the server read it.
    void uploadPassesTheServicesSizeOn_data()
    {
        QTest::addColumn<QByteArray>("answered"); // null: the stored container's size
        QTest::addColumn<QString>("passedOn");
        // A 55-byte file's container has 66 bytes.
        QTest::newRow("the container's size") << QByteArray() << "66";
        QTest::newRow("the file's own size") << QByteArray("55") << "55";
        QTest::newRow("another size") << QByteArray("4242") << "4242";
        // Passed on digit for digit. Turning the text into a number and back would make it "66".
        QTest::newRow("leading zeros") << QByteArray("0066") << "0066";
        QTest::newRow("empty") << QByteArray("") << "";
    }
    void uploadPassesTheServicesSizeOn()
    {
        QFETCH(QByteArray, answered);
        QFETCH(QString, passedOn);
        // Changes only what the service says, not what it stores: the check below still finds the
        // file under its key.
        fx.service.setSizeAnswer(answered);
        const QString file = fx.path(QStringLiteral("small.txt"));
        QVERIFY(writeFile(file, content(55, 3)));
        const Outcome outcome = fx.upload(file);
        QCOMPARE(outcome.errors, QList<FileLoader::Error>());
        QVERIFY(fx.service.file(outcome.uploaded.value("key").toString()));
        // A QJsonValue made from text equals text alone, so a size passed on as a number would
        // fail even with the right digits.
        QCOMPARE(outcome.uploaded.value("size"), QJsonValue(passedOn));
        QCOMPARE(outcome.uploaded.value("name").toString(), QStringLiteral("small.txt"));
    }

    void roundTripKeepsTheBytes_data()
    {
        QTest::addColumn<int>("size");
        // Sizes on either side of the edges. With the four extra bytes, 12 fills one 16-byte
        // block, MiB - 4 fills one piece and 2 * MiB - 4 fills two, while the neighbouring sizes
        // fall just short of the edge or just past it.
        for (int size : {0, 1, 12, MiB - 5, MiB - 4, MiB - 3, 2 * MiB - 4, 2 * MiB - 3, 3 * MiB})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void roundTripKeepsTheBytes()
    {
        QFETCH(int, size);
        const QByteArray data = content(size, size + 3);
        const QString file = fx.path(QStringLiteral("data.bin"));
        QVERIFY(writeFile(file, data));
        const Outcome up = fx.upload(file);
        QCOMPARE(up.errors, QList<FileLoader::Error>());
        const QString key = up.uploaded.value("key").toString();
        QVERIFY(!key.isEmpty());

        const Outcome down = fx.download(key);
        QCOMPARE(down.errors, QList<FileLoader::Error>());
        // Exactly one completion: a second signal would make a receiver save the same file twice.
        QCOMPARE(down.completions, 1);
        QCOMPARE(sha256(down.plain), sha256(data));
        // The name travels too: it goes up in the body and comes back from the service with the
        // download, as fx.download() is given the key alone.
        QCOMPARE(down.name, QStringLiteral("data.bin"));
        QCOMPARE(down.key, key);
    }

    // The default limit is 100 MiB: a file of exactly that size travels, one byte more does not.
    void largestFileAndOneByteMore()
    {
        const QString file = fx.path(QStringLiteral("large.bin"));
        // The digest grows with each piece written, so the 100 MiB need not be held in memory to
        // be compared later.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray piece = content(MiB, 77);
            for (int i = 0; i < 100; ++i) {
                QByteArray block = piece;
                block[i] = char(i); // each MiB its own
                QCOMPARE(f.write(block), qint64(MiB));
                hash.addData(block);
            }
        }
        const Outcome up = fx.upload(file);
        QCOMPARE(up.errors, QList<FileLoader::Error>());
        const QString key = up.uploaded.value("key").toString();
        {
            // Uses its own loader so that the result can be hashed from disk. The test keeps no
            // reference to the temporary file, which may be removed once the last shared pointer
            // goes, so the hash is taken inside the handler.
            FileLoader loader(&fx.owner, OwnId, QString());
            QByteArray digest;
            int completions = 0;
            connect(&loader, &FileLoader::sgDownloadCompleted, this,
                    [&](const QSharedPointer<QTemporaryFile> &result) {
                        QFile f(result->fileName());
                        // A failed check in here leaves the lambda and not the test. The counter
                        // then stays at 0, and the failure ends the test after the wait below has
                        // run out.
                        QVERIFY(f.open(QIODevice::ReadOnly));
                        QCryptographicHash h(QCryptographicHash::Sha256);
                        QVERIFY(h.addData(&f));
                        digest = h.result();
                        ++completions;
                    });
            QSignalSpy failed(&loader, &FileLoader::sgInternalError);
            loader.downloadFile(key, true, KeyVersion);
            // Waits up to five minutes, and stops on an error as well as on completion, so a
            // refused download is reported at once by the check on the next line.
            QVERIFY(runEventLoopUntil([&] { return completions + failed.count() > 0; }, 300000));
            QCOMPARE(failed.count(), 0);
            QCOMPARE(digest, hash.result());
            // Objects handed to deleteLater() are destroyed here. Plain processing of events may
            // leave them alive, along with the temporary files they hold, and cleanup() would then
            // find those.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        {
            QFile f(file);
            // Growing the file by one byte takes it over the limit. The content of that byte
            // doesn't matter, because the refusal rests on the size.
            QVERIFY(f.resize(100 * MiB + 1));
        }
        fx.service.clearRequests();
        const Outcome refused = fx.upload(file);
        QCOMPARE(refused.errors, QList<FileLoader::Error>{FileLoader::FILE_SIZE_EXCEEDED});
        // Gives a wrongly queued request the chance to leave before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(fx.service.requests().size(), 0);
        QFile::remove(file);
    }

    // Whatever stops an upload before it is sent, nothing is posted, exactly one error is
    // reported, and the loader can send the next file.
    void failedUploadPostsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<FileLoader::Error>("error");
        QTest::newRow("no key") << QStringLiteral("plain.txt") << false
                                << FileLoader::GROUP_KEY_MISSED;
        QTest::newRow("missing file") << QStringLiteral("missing.txt") << true
                                      << FileLoader::IO_ERROR;
        QTest::newRow("a directory") << QStringLiteral("folder") << true << FileLoader::IO_ERROR;
        QTest::newRow("no path") << QString() << true << FileLoader::EMPTY_FILE_PATH;
    }
    void failedUploadPostsNothing()
    {
        QFETCH(QString, path);
        QFETCH(bool, withKey);
        QFETCH(FileLoader::Error, error);
        QVERIFY(writeFile(fx.path(QStringLiteral("plain.txt")), "secret words"));
        QVERIFY(QDir().mkpath(fx.path(QStringLiteral("folder"))));
        QVERIFY(writeFile(fx.path(QStringLiteral("next.txt")), "next one"));

        ZD_User keyless(QJsonObject{{"id", 6}, {"name", "Carol"}});
        // Without a key the loader is tied to a user who holds none. The cast gives both branches
        // of the condition the same type, a pointer to the common base.
        FileLoader loader(withKey ? static_cast<ZDBaseChat *>(&fx.owner) : &keyless, OwnId,
                          QString());
        Outcome outcome;
        follow(loader, outcome);
        // An empty path is passed as it is: joined to the work folder it would no longer be empty,
        // and the loader would report something other than EMPTY_FILE_PATH.
        loader.sendFileByPath(path.isEmpty() ? path : fx.path(path));
        // Read straight after the call with no event loop between, so these errors have to be
        // reported before sendFileByPath() returns, and the loader has to be idle again by then.
        QCOMPARE(outcome.errors, QList<FileLoader::Error>{error});
        QCOMPARE(loader.state(), int(FileLoader::Idle));
        QCOMPARE(loader.error(), error);
        QCoreApplication::processEvents();
        QCOMPARE(fx.service.requests().size(), 0);
        QCOMPARE(temporaryEntries(), QStringList());

        // The key arrives after the loader was made. The upload below succeeds only if the loader
        // asks its owner for the key at each send and doesn't keep the earlier answer.
        if (!withKey)
            keyless.setKey(1, CLDeclarations::GKData{QDateTime::currentDateTime(), true, Key});
        // follow() goes on writing to this same object, so assigning an empty one clears the first
        // error while the connections stay in place.
        outcome = Outcome();
        loader.sendFileByPath(fx.path(QStringLiteral("next.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.finished(), 60000);
        QCOMPARE(outcome.errors, QList<FileLoader::Error>());
        QCOMPARE(fx.service.requests(QStringLiteral("file_upload")).size(), 1);
    }

    // A file sent while another is on its way waits its turn and is then sent too.
    void filesSentWhileBusyFollow()
    {
        const QStringList names{"first.txt", "second.txt", "third.txt"};
        for (const QString &name : names)
            QVERIFY(writeFile(fx.path(name), name.toUtf8()));
        FileLoader loader(&fx.owner, OwnId, QString());
        QStringList stored;
        connect(&loader, &FileLoader::sgUploadComplete, this, [&](const QJsonObject &response) {
            stored << response.value("name").toString();
        });
        QSignalSpy failed(&loader, &FileLoader::sgInternalError);
        for (const QString &name : names)
            loader.sendFileByPath(fx.path(name));
        // All three calls return before the event loop runs, so the first file is still on its way
        // and the other two must be queued by now.
        QCOMPARE(loader.state(), int(FileLoader::Busy));
        // Counts successes and failures together, so that a failed file ends the wait too. The
        // list comparison below then shows which name is absent or out of order.
        QTRY_COMPARE_WITH_TIMEOUT(stored.size() + failed.count(), names.size(), 60000);
        QCOMPARE(stored, names);
        // The state may turn idle only after the last completion signal has been handled, hence
        // another wait and not a direct comparison.
        QTRY_COMPARE(loader.state(), int(FileLoader::Idle));
    }

    // A key that arrives while the file is on its way is not the one it was encrypted with:
    // the answer names the version that was, and that version opens the file.
    void uploadNamesTheKeyVersionItWasEncryptedWith()
    {
        const QByteArray data = content(5000, 11);
        const QString file = fx.path(QStringLiteral("sealed.txt"));
        QVERIFY(writeFile(file, data));
        ZD_User sender(QJsonObject{{"id", 6}, {"name", "Vera"}});
        sender.setKey(KeyVersion, CLDeclarations::GKData{QDateTime::currentDateTime(), true, Key});
        FileLoader loader(&sender, OwnId, QString());
        Outcome outcome;
        follow(loader, outcome);
        loader.sendFileByPath(file);
        // Comes before the event loop has run, so the upload can't be finished yet. From here on
        // the newest key of the sender differs from the one the file was encrypted with.
        sender.addNewKey(KeyVersion + 1, content(32, 12));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.finished(), 60000);
        QCOMPARE(outcome.errors, QList<FileLoader::Error>());
        // toInt() returns -1 if the field is absent or not a number, so that can't be mistaken for
        // a real key version.
        QCOMPARE(outcome.uploaded.value("key_version").toInt(-1), KeyVersion);

        // The fixture's owner holds that version alone.
        const Outcome down = fx.download(outcome.uploaded.value("key").toString(),
                                         outcome.uploaded.value("key_version").toInt(-1));
        QCOMPARE(down.errors, QList<FileLoader::Error>());
        QCOMPARE(down.plain, data);
    }

    // Answers that are not a stored file end the upload with an error, never silently, and a
    // warning box only for a real catalogue code.
    void uploadRefusals_data()
    {
        QTest::addColumn<FileService::Hostile>("mode");
        QTest::addColumn<int>("boxes");
        QTest::newRow("malformed xml") << FileService::Hostile::MalformedXml << 0;
        // Only a whole number found in the catalogue opens a box. Zero, text, 1.5, null and a
        // number too large for an int must be neither rounded nor converted into a code that
        // happens to exist.
        QTest::newRow("error code") << FileService::Hostile::ErrorCodeNumber << 1;
        QTest::newRow("error code 0") << FileService::Hostile::ErrorCodeZero << 0;
        QTest::newRow("error code as text") << FileService::Hostile::ErrorCodeString << 0;
        QTest::newRow("error code 1.5") << FileService::Hostile::ErrorCodeFraction << 0;
        QTest::newRow("error code past any int") << FileService::Hostile::ErrorCodePastInt << 0;
        QTest::newRow("error code null") << FileService::Hostile::ErrorCodeNull << 0;
        QTest::newRow("not json") << FileService::Hostile::ErrorNotJson << 0;
    }
    void uploadRefusals()
    {
        QFETCH(FileService::Hostile, mode);
        QFETCH(int, boxes);
        fx.service.setHostile(mode);
        QVERIFY(writeFile(fx.path(QStringLiteral("refused.txt")), "refused"));
        FileLoader loader(&fx.owner, OwnId, QString());
        Outcome outcome;
        follow(loader, outcome);
        loader.sendFileByPath(fx.path(QStringLiteral("refused.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.finished(), 60000);
        // All the refusals end in the same error for the caller. The box is the only visible
        // difference between them.
        QCOMPARE(outcome.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
        QVERIFY(outcome.uploaded.isEmpty());
        QCOMPARE(loader.state(), int(FileLoader::Idle));
        QCOMPARE(openBoxes().size(), boxes);
        // The text is read only if a box is expected, since first() on an empty list is not
        // allowed.
        if (boxes)
            QCOMPARE(openBoxes().first()->text(), QStringLiteral("Invalid file size value"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A hostile or broken download ends in one error: nothing is delivered and neither the
    // encrypted body nor any plaintext stays on disk (checked in cleanup).
    void hostileDownloads_data()
    {
        QTest::addColumn<FileService::Hostile>("mode");
        QTest::addColumn<FileLoader::Error>("error");
        QTest::addColumn<int>("boxes");
        // The errors fall into two groups. If the transfer itself fails or the service answers
        // with an error, NETWORK_ERROR is reported. If a body arrives in full but can't be opened,
        // the result is GROUP_KEY_MISSED, the same as for an unknown key version.
        QTest::newRow("cut off midway")
            << FileService::Hostile::CutMidway << FileLoader::NETWORK_ERROR << 0;
        QTest::newRow("wrong crc")
            << FileService::Hostile::WrongCrc << FileLoader::GROUP_KEY_MISSED << 0;
        QTest::newRow("not a container")
            << FileService::Hostile::NotContainer << FileLoader::GROUP_KEY_MISSED << 0;
        QTest::newRow("error code")
            << FileService::Hostile::ErrorCodeNumber << FileLoader::NETWORK_ERROR << 1;
        QTest::newRow("error code as text")
            << FileService::Hostile::ErrorCodeString << FileLoader::NETWORK_ERROR << 0;
        QTest::newRow("http error") << FileService::Hostile::ErrorNotJson
                                    << FileLoader::NETWORK_ERROR << 0;
    }
    void hostileDownloads()
    {
        QFETCH(FileService::Hostile, mode);
        QFETCH(FileLoader::Error, error);
        QFETCH(int, boxes);
        QVERIFY(writeFile(fx.path(QStringLiteral("victim.bin")), content(3 * MiB, 9)));
        const QString key = fx.upload(fx.path(QStringLiteral("victim.bin"))).uploaded.value("key").toString();
        QVERIFY(!key.isEmpty());
        // Switched on only after the upload, which needs a well-behaved service to store the file.
        // The mode therefore affects just the download that follows.
        fx.service.setHostile(mode);
        const Outcome down = fx.download(key);
        QCOMPARE(down.completions, 0);
        QCOMPARE(down.errors, QList<FileLoader::Error>{error});
        QCOMPARE(openBoxes().size(), boxes);
    }

    // A body larger than the container of the file its record announced, or than that of the
    // largest file the service takes, is cut off as it arrives: one error, nothing delivered,
    // nothing of it left on disk (checked in cleanup). A record's size is the service's, the
    // container's own, or, in records some senders made, the file's; the measure is the
    // container of a file of that size, which holds either.
    void downloadStopsAtTheAnnouncedSize_data()
    {
        // The last argument of fx.download(). Zero and -1 both count as not known, and in that
        // case the service's limit alone decides.
        QTest::addColumn<qint64>("announced"); // 0: not known
        QTest::addColumn<int>("maxFileSize");  // the service's limit; 0: its default
        QTest::addColumn<bool>("delivered");
        // The stored file has 3 MiB: its container S + 22 - ((S + 4) mod 16) = 3 MiB + 18 bytes,
        // the same as for 3 MiB - 4 bytes; 3 MiB - 5 bytes fit in one block less.
        QTest::newRow("exactly as announced") << qint64(3 * MiB) << 0 << true;
        // (3 MiB - 4 + 4) mod 16 is 0, so 22 bytes are added, which again makes 3 MiB + 18. For 3
        // MiB - 5 the remainder is 15, only 7 bytes are added, and the result of 3 MiB + 2 is one
        // block too short for the stored body.
        QTest::newRow("announced smaller, same container") << qint64(3 * MiB - 4) << 0 << true;
        QTest::newRow("one block too many") << qint64(3 * MiB - 5) << 0 << false;
        // The container of a 1000-byte file has 1000 + 22 - 12 = 1010 bytes, so the transfer is
        // cut near its very start.
        QTest::newRow("far more than announced") << qint64(1000) << 0 << false;
        QTest::newRow("container size announced") << qint64(3 * MiB + 18) << 0 << true;
        // Read as a file's size, a container's size leaves room for one block more.
        QTest::newRow("a container one block smaller announced")
            << qint64(3 * MiB + 2) << 0 << true;
        QTest::newRow("a container two blocks smaller announced")
            << qint64(3 * MiB - 14) << 0 << false;
        QTest::newRow("not known, within the limit") << qint64(0) << 3 * MiB << true;
        QTest::newRow("not known, over the limit") << qint64(-1) << 3 * MiB - 5 << false;
        // The sender's claim is no more than that.
        QTest::newRow("announced past the limit, the file within it")
            << qint64(100) * MiB << 3 * MiB << true;
        QTest::newRow("announced past the limit, the file past it too")
            << qint64(100) * MiB << 3 * MiB - 5 << false;
        QTest::newRow("its container announced, past the limit")
            << qint64(3 * MiB + 18) << 3 * MiB - 5 << false;
    }
    void downloadStopsAtTheAnnouncedSize()
    {
        QFETCH(qint64, announced);
        QFETCH(int, maxFileSize);
        QFETCH(bool, delivered);
        const QByteArray data = content(3 * MiB, 11);
        QVERIFY(writeFile(fx.path(QStringLiteral("sized.bin")), data));
        const Outcome up = fx.upload(fx.path(QStringLiteral("sized.bin")));
        const QString key = up.uploaded.value("key").toString();
        QVERIFY(!key.isEmpty());
        // Pins the figure the data rows are built on, once as the service measured it and once as
        // containerSize() calculates it. If the format changes, this fails first and explains the
        // failures that would follow.
        QCOMPARE(fx.service.file(key)->container.size(), 3 * MiB + 18);
        QCOMPARE(FileLoader::containerSize(3 * MiB), qint64(3 * MiB + 18));
        // Lowered only after the upload. With a limit of 3 MiB - 5 the loader would refuse to send
        // the 3 MiB file at all, and there would be nothing to download.
        if (maxFileSize > 0)
            Fixture::announce(fx.service.filesUrl(), maxFileSize);

        const Outcome down = fx.download(key, KeyVersion, announced);
        if (delivered) {
            QCOMPARE(down.errors, QList<FileLoader::Error>());
            QCOMPARE(down.completions, 1);
            QCOMPARE(sha256(down.plain), sha256(data));
        } else {
            QCOMPARE(down.completions, 0);
            QCOMPARE(down.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
            QCOMPARE(openBoxes().size(), 0);
        }
    }

    // Without the key version there is no plaintext to deliver, but the caller still hears
    // the end.
    void unknownKeyVersionStillEnds()
    {
        QVERIFY(writeFile(fx.path(QStringLiteral("k.txt")), "key"));
        const QString key = fx.upload(fx.path(QStringLiteral("k.txt"))).uploaded.value("key").toString();
        // The fixture's owner holds KeyVersion alone, so one above it is unknown to him while the
        // service still delivers the body.
        const Outcome down = fx.download(key, KeyVersion + 1);
        QCOMPARE(down.completions, 0);
        QCOMPARE(down.errors, QList<FileLoader::Error>{FileLoader::GROUP_KEY_MISSED});
    }

    // A name from the other side never leads out of the folder the file is saved in.
    void peerNamesAreSafe_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("attachment; filename=\"a.txt\"") << "a.txt";
        QTest::newRow("parent") << QByteArray("attachment; filename=\"../x\"") << "x";
        // Only the last part of a path is kept, however many parent steps precede it. A name that
        // is nothing but dots has no usable part and becomes "file".
        QTest::newRow("deep") << QByteArray("attachment; filename=\"a/../../../etc/passwd\"")
                              << "passwd";
        QTest::newRow("empty") << QByteArray("attachment; filename=\"\"") << "file";
        QTest::newRow("dot") << QByteArray("attachment; filename=\".\"") << "file";
        QTest::newRow("dot dot") << QByteArray("attachment; filename=\"..\"") << "file";
        // Windows reserves these names in either case and with a suffix as well, so "nul.txt" is
        // replaced as a whole and doesn't keep its ending.
        QTest::newRow("device") << QByteArray("attachment; filename=\"CON\"") << "file";
        QTest::newRow("device with suffix") << QByteArray("attachment; filename=\"nul.txt\"")
                                            << "file";
        // The literal is split because a hex escape takes in all the hex digits that follow:
        // "\x01b" would be read as one character with the value 0x1b.
        QTest::newRow("control") << QByteArray("attachment; filename=\"a\x01" "b.txt\"")
                                 << "a_b.txt";
        QTest::newRow("trailing dot and space")
            << QByteArray("attachment; filename=\"report. \"") << "report";
        QTest::newRow("reserved characters")
            << QByteArray("attachment; filename=\"a:b*c?.txt\"") << "a-b-c-.txt";
        // The name runs from the first quote to the last one in the header, so the parameter after
        // it is taken in as well. Its two quotes then become hyphens, like the reserved characters
        // in the row above.
        QTest::newRow("extra parameters")
            << QByteArray("attachment; filename=\"n.txt\"; size=\"3\"") << "n.txt-; size=-3";
        QTest::newRow("none") << QByteArray("") << "";
    }
    void peerNamesAreSafe()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, name);
        QVERIFY(writeFile(fx.path(QStringLiteral("n.txt")), "named"));
        const QString key = fx.upload(fx.path(QStringLiteral("n.txt"))).uploaded.value("key").toString();
        // Set after the upload: it replaces the header the service sends with the download, while
        // the file keeps its stored name.
        fx.service.setDisposition(disposition);
        const Outcome down = fx.download(key);
        QCOMPARE(down.completions, 1);
        QCOMPARE(down.name, name);
    }

    // Downloads running side by side on one loader each hand over their own name and key.
    void concurrentDownloadsKeepTheirOwnNames()
    {
        QVERIFY(writeFile(fx.path(QStringLiteral("one.txt")), content(2 * MiB, 1)));
        QVERIFY(writeFile(fx.path(QStringLiteral("two.txt")), "two"));
        const QString first = fx.upload(fx.path(QStringLiteral("one.txt"))).uploaded.value("key").toString();
        const QString second = fx.upload(fx.path(QStringLiteral("two.txt"))).uploaded.value("key").toString();

        FileLoader loader(&fx.owner, OwnId, QString());
        QMap<QString, QPair<QString, QByteArray>> delivered;
        connect(&loader, &FileLoader::sgDownloadCompleted, this,
                [&](const QSharedPointer<QTemporaryFile> &file) {
                    // fileKey() and fileName() belong to the loader and not to one download, so
                    // they have to be read inside the handler, while they describe the file being
                    // delivered.
                    delivered.insert(loader.fileKey(),
                                     {loader.fileName(), fileBytes(file->fileName())});
                });
        loader.downloadFile(first, true, KeyVersion);
        // Started while the 2 MiB body is still on its way. The second file has three bytes and
        // may well finish first, which is when a name or key shared between the two would go
        // wrong.
        loader.downloadFile(second, true, KeyVersion);
        // The map is filled by key, so two deliveries under the same key would leave one entry and
        // the wait would fail.
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 60000);
        QCOMPARE(delivered.value(first).first, QStringLiteral("one.txt"));
        QCOMPARE(delivered.value(first).second, content(2 * MiB, 1));
        QCOMPARE(delivered.value(second).first, QStringLiteral("two.txt"));
        QCOMPARE(delivered.value(second).second, QByteArray("two"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An announced upload: the file-send id first, the post only once sendFile is called, and
    // a sendFile with nothing prepared posts nothing.
    void announcedUpload()
    {
        QVERIFY(writeFile(fx.path(QStringLiteral("announced.txt")), "announced"));
        FileLoader loader(&fx.owner, OwnId, QString());
        Outcome outcome;
        follow(loader, outcome);
        QSignalSpy started(&loader, &FileLoader::sgUploadStart);
        // Comes before anything is prepared. It must not be remembered either: the file prepared
        // next would then go out by itself, and the check for zero requests below would see it.
        loader.sendFile();
        loader.prepareUpload(fx.path(QStringLiteral("announced.txt")));
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().at(1).toString(), QStringLiteral("announced.txt"));
        // The third argument of the signal is the file-send id, 64 hex digits, which is known
        // before a single byte is posted.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                    .match(QString::fromLatin1(started.first().at(2).toByteArray()))
                    .hasMatch());
        QCoreApplication::processEvents();
        QCOMPARE(fx.service.requests().size(), 0);

        loader.sendFile();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.finished(), 60000);
        QCOMPARE(outcome.uploaded.value("name").toString(), QStringLiteral("announced.txt"));
        // The prepared file is used up by the send above, so a further call posts nothing and the
        // count stays at one.
        loader.sendFile();
        QCoreApplication::processEvents();
        QCOMPARE(fx.service.requests(QStringLiteral("file_upload")).size(), 1);
    }

    // The service stores nothing for a session it does not know.
    void unknownSessionIsRefused()
    {
        KorvainSettings::Settings::instance()->setSessionId(QStringLiteral("not-a-session"));
        QVERIFY(writeFile(fx.path(QStringLiteral("s.txt")), "session"));
        // The service may already hold files from earlier tests, so the count is compared with its
        // value before the upload and not with zero.
        const int before = fx.service.fileCount();
        const Outcome up = fx.upload(fx.path(QStringLiteral("s.txt")));
        // Put back before the comparisons, since a failed QCOMPARE returns at once and the
        // following tests would go on with the wrong session.
        KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(Session));
        QCOMPARE(up.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
        QCOMPARE(fx.service.fileCount(), before);
        QCOMPARE(openBoxes().size(), 1);
        QCOMPARE(openBoxes().first()->text(), QStringLiteral("Invalid session id value"));
    }

    void aReceiverOfTheErrorMayDeleteTheLoader_data()
    {
        QTest::addColumn<bool>("keyless"); // else the file grows past the limit once announced
        QTest::addColumn<int>("error");
        QTest::newRow("no key to encrypt with") << true << int(FileLoader::GROUP_KEY_MISSED);
        QTest::newRow("grown past the limit") << false << int(FileLoader::FILE_SIZE_EXCEEDED);
    }

    // The error's receiver deletes the loader then and there, with a file waiting behind the
    // refused one: nothing of the loader is touched after, and the waiting file never goes.
    void aReceiverOfTheErrorMayDeleteTheLoader()
    {
        QFETCH(bool, keyless);
        QFETCH(int, error);
        const QString refused = fx.path(QStringLiteral("refused.txt"));
        const QString waiting = fx.path(QStringLiteral("waiting.txt"));
        QVERIFY(writeFile(refused, "refused"));
        QVERIFY(writeFile(waiting, "waiting"));
        // A limit of 1000 bytes lets the 7-byte file pass when it is announced and makes the 2000
        // bytes written later too many. The next init() restores the default.
        Fixture::announce(fx.service.filesUrl(), 1000);
        ZD_User stranger{QJsonObject{{"id", 9}, {"name", "Gleb"}}};

        auto *loader = new FileLoader(keyless ? &stranger : &fx.owner, OwnId, QString());
        QList<int> errors;
        // The slot runs directly inside the loader's emit, so when the signal returns, the
        // loader's code is executing on a deleted object and may not touch its members, not even
        // to start the next file.
        connect(loader, &FileLoader::sgInternalError, this, [&](FileLoader::Error err) {
            errors << int(err);
            delete loader;
        });
        loader->prepareUpload(refused);
        if (keyless) {
            // Waits behind the announced one, which then starts.
            loader->sendFileByPath(waiting);
        } else {
            // The file was announced with 7 bytes and now has 2000, so the size has to be checked
            // again at sending and can't be taken from the announcement.
            QVERIFY(writeFile(refused, content(2000, 3)));
            loader->sendFile();
        }
        // The error arrives within the call above, before the event loop runs, and exactly once.
        QCOMPARE(errors, QList<int>{error});
        // Time for a request or a timer left over from the deleted loader to show itself before
        // the posts are counted.
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(fx.service.requests(QStringLiteral("file_upload")).size(), 0);
    }

    // A loader that goes away mid-transfer takes its body files with it.
    void loaderGoneMidTransfer()
    {
        QVERIFY(writeFile(fx.path(QStringLiteral("gone.bin")), content(3 * MiB, 5)));
        const QString key = fx.upload(fx.path(QStringLiteral("gone.bin"))).uploaded.value("key").toString();
        auto *uploader = new FileLoader(&fx.owner, OwnId, QString());
        uploader->sendFileByPath(fx.path(QStringLiteral("gone.bin")));
        // Deleted before the event loop has run, so the encrypted body has been handed over for
        // sending but can't have been sent in full.
        delete uploader;
        auto *downloader = new FileLoader(&fx.owner, OwnId, QString());
        downloader->downloadFile(key, true, KeyVersion);
        QSignalSpy progress(downloader, &FileLoader::sgLoadProgress);
        // The first progress signal proves that part of the body has arrived, so the loader is
        // deleted with a half-filled file on disk. That this file is gone as well is checked in
        // cleanup().
        QVERIFY(progress.wait(30000));
        delete downloader;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The key is the peer's text: it stays one query value, whatever it holds.
    void downloadKeyIsEncoded()
    {
        // Holds the characters that divide a query. Unencoded, the ampersands would add a second
        // action and a parameter b, and everything after the hash sign would be cut off as a
        // fragment.
        const QString key = QStringLiteral("a&action=file_upload&b=c d#e");
        const Outcome down = fx.download(key);
        QCOMPARE(down.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
        const auto gets = fx.service.requests(QStringLiteral("file_download"));
        // Found under the download action and only once, so the action inside the key did not take
        // effect. The service must read back the key unchanged, and the sender's id next to it.
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().query(QStringLiteral("key")), key);
        QCOMPARE(gets.first().query(QStringLiteral("from")), QString::number(OwnId));
        QCOMPARE(openBoxes().size(), 1); // the service's "Invalid file key value"
    }

    // A service whose certificate comes from a CA the client does not know is never talked to.
    void foreignCertificateIsRefused()
    {
        QTemporaryDir caDir(fx.work + QStringLiteral("/ca-XXXXXX"));
        QString error;
        const TestCertificates::Server foreign =
            TestCertificates::makeServer(caDir.path(), QStringLiteral("Foreign Test CA"), &error);
        QVERIFY2(!foreign.isNull(), qPrintable(error));
        FileService rogue;
        // The service knows the session, so the certificate is the one thing left that can make
        // the transfers fail.
        rogue.addSession(Session, OwnId);
        rogue.setCertificate(foreign.chain, foreign.key);
        QVERIFY(rogue.listen());
        Fixture::announce(rogue.filesUrl());

        QVERIFY(writeFile(fx.path(QStringLiteral("c.txt")), "certificate"));
        const Outcome up = fx.upload(fx.path(QStringLiteral("c.txt")));
        QCOMPARE(up.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
        const Outcome down = fx.download(QStringLiteral("anything"));
        QCOMPARE(down.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
        // The connection has to end during the TLS handshake. A single request here would mean
        // that the session header had already been sent to the unknown service.
        QCOMPARE(rogue.requests().size(), 0);
    }

    // The log of a whole transfer names no session, key, key-bearing address or content.
    void logHoldsNoSecrets()
    {
        // Made before the first transfer, so that it captures the log from the upload onwards.
        LogCapture log;
        const QByteArray plain = "PLAINTEXT-MARKER the meeting is at noon";
        QVERIFY(writeFile(fx.path(QStringLiteral("secret.txt")), plain));
        const Outcome up = fx.upload(fx.path(QStringLiteral("secret.txt")));
        const QString key = up.uploaded.value("key").toString();
        QVERIFY(!key.isEmpty());
        const Outcome down = fx.download(key);
        QCOMPARE(down.plain, plain);
        // The failing paths are covered too, a damaged body and an unknown key version, because
        // error messages are where details of a transfer are easily written out.
        fx.service.setHostile(FileService::Hostile::WrongCrc);
        fx.download(key);
        fx.download(key, KeyVersion + 1);

        const QStringList lines = log.lines();
        // Proves that the capture works and the loader does write to the log. With no lines at
        // all, the loop below would pass without checking anything.
        QVERIFY(lines.join('\n').contains(QLatin1String("FileLoader::downloadFile")));
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(QString::fromLatin1(Session)), qPrintable(line));
            // Relies on the check above that the key isn't empty, because each line would contain
            // an empty string.
            QVERIFY2(!line.contains(key), qPrintable(line));
            // Hex may be written in capitals or small letters, so the case is ignored.
            QVERIFY2(!line.contains(QString::fromLatin1(Key.toHex()), Qt::CaseInsensitive),
                     qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("PLAINTEXT-MARKER")), qPrintable(line));
            // The action name is part of the download address, so finding it would mean that the
            // address, and with it the file's key, had been logged.
            QVERIFY2(!line.contains(QLatin1String("file_download")), qPrintable(line));
        }
    }
};

// The generated moc code is included after this line because the class with Q_OBJECT is defined in
// this .cpp file.
KORVAIN_SANDBOXED_TEST_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
