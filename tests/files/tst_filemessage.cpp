// File messages: the bubble of a received file and of one being sent, the download a double
// click starts and its progress ring, results that arrive while no bubble exists, and the
// upload's answer with the temporary id. Transfers run against the loopback file service.
#include "FileListFixtures.h"
#include "SandboxTestMain.h"
#include "TransferFixture.h"

#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/MessageWidget.h"
#include "chat/UserFileMessage.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ZDClickableFrame.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

namespace {

struct Bubble {
    explicit Bubble(UserFileMessage &message)
        : widget(qobject_cast<MessageWidget *>(message.createWidget()))
    {
    }
    ~Bubble() { delete widget; }
    QLabel *icon() const { return widget->findChild<QLabel *>("fileIcon"); }
    ZDKorvainProgressBar *ring() const { return widget->findChild<ZDKorvainProgressBar *>(); }
    QLabel *size() const { return widget->findChild<QLabel *>("fileSize"); }
    bool ringShown() const { return ring()->isVisibleTo(widget) && !icon()->isVisibleTo(widget); }
    bool iconShown() const { return !ring()->isVisibleTo(widget) && icon()->isVisibleTo(widget); }
    void doubleClick() const
    {
        emit widget->findChild<ZDClickableFrame *>()->dblclicked();
    }
    MessageWidget *widget;
};

UserFileMessage::FileInfo info(const QString &name, int size, const QString &key = QString())
{
    UserFileMessage::FileInfo file;
    file.name = name;
    file.size = size;
    file.key = key;
    file.keyVersion = transfer::KeyVersion;
    return file;
}

} // namespace

class TestFileMessage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void uploadAnswersWithTheTemporaryId();
    void receivedBubble_data();
    void receivedBubble();
    void progressRing();
    void downloadDeliversTheFile();
    void rebuiltBubbleFollowsTheTransfer();
    void resultWithoutBubbleReachesTheView();
    void failedDownloadMayBeTriedAgain();
    void messageGoesWhileItsFileIsSaved_data();
    void messageGoesWhileItsFileIsSaved();
    void bodyLargerThanTheRecordSaysFails();
    void conversationGoesMidDownload_data();
    void conversationGoesMidDownload();
    void loaderOutlivesItsMessage();
    void screenshots();

private:
    QString storeFile(const QByteArray &plain, const QString &name);
    transfer::Fixture service;
};

void TestFileMessage::initTestCase()
{
    QVERIFY(service.start());
    ServerParameters::instance()->setMyUserId(transfer::OwnId);
}

void TestFileMessage::cleanup()
{
    transfer::closeBoxes();
    service.service.setHostile(FileService::Hostile::None);
    service.service.releaseHeld();
    fixtures::clearContacts();
}

QString TestFileMessage::storeFile(const QByteArray &plain, const QString &name)
{
    QBuffer in, out;
    in.setData(plain);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
        || !ZD_Crypt::encrypt(&in, &out, transfer::Key))
        return QString();
    return service.service.store(out.data(), name, 5);
}

void TestFileMessage::uploadAnswersWithTheTemporaryId()
{
    const QString path = service.path("upload me.txt");
    QVERIFY(transfer::writeFile(path, transfer::content(4000)));
    // The first file sent in this process.
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, transfer::OwnId,
                            "Я", path, QPixmap());
    QCOMPARE(message.id, -1);
    QVERIFY(message.transferring);
    Bubble bubble(message);
    QVERIFY(bubble.ringShown());
    QCOMPARE(message.fileInfo().name, QStringLiteral("upload me")); // the loader's base name
    QVERIFY(!bubble.size()); // no size while sending

    QSignalSpy uploaded(bubble.widget, &MessageWidget::uploadComplete);
    bubble.doubleClick(); // starts nothing while the upload runs
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, 20000);
    const QJsonObject answer = uploaded.first().at(0).toJsonObject();
    QCOMPARE(uploaded.first().at(1).toInt(), -1);
    QVERIFY(service.service.file(answer.value("key").toString()));
    QCOMPARE(service.service.requests("file_download").size(), 0);
    // The conversation window replaces the message; until then it stays as it is.
    QVERIFY(message.transferring);
}

void TestFileMessage::receivedBubble_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sizeText"); // empty: no label
    QTest::newRow("kilobytes") << 1536 << "1Kb";
    QTest::newRow("bytes") << 12 << "12b";
    QTest::newRow("nothing told") << 0 << "";
}

void TestFileMessage::receivedBubble()
{
    QFETCH(int, size);
    QFETCH(QString, sizeText);
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, 5, "Bob",
                            info("plan.pdf", size), 77, QPixmap());
    QVERIFY(!message.transferring);
    Bubble bubble(message);
    QVERIFY(bubble.iconShown());
    // The tool tip shows the name as it is (given as escaped markup).
    QCOMPARE(QTextDocumentFragment::fromHtml(
                 bubble.widget->findChild<QWidget *>("fileName")->toolTip()).toPlainText(),
             QStringLiteral("plan.pdf"));
    QCOMPARE(bubble.size() ? bubble.size()->text() : QString(), sizeText);
}

void TestFileMessage::progressRing()
{
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, 5, "Bob",
                            info("a.txt", 10, "nowhere"), 78, QPixmap());
    Bubble bubble(message);
    message.transferring = true; // as if a download ran
    emit message.loader->sgLoadProgress(1, 3);
    QCOMPARE(message.progress, 33);
    QCOMPARE(bubble.ring()->value(), 33);
    emit message.loader->sgLoadProgress(5, 0); // total unknown: a full ring, progress kept
    QCOMPARE(bubble.ring()->value(), 100);
    QCOMPARE(message.progress, 33);
    // As the network layer says it of a body without a length (chunked): unknown too, past
    // the 21 MB whose hundredfold leaves int.
    emit message.loader->sgLoadProgress(30000000, -1);
    QCOMPARE(bubble.ring()->value(), 100);
    QCOMPARE(message.progress, 33);
    // More than the length the service announced: no more than whole.
    emit message.loader->sgLoadProgress(qint64(1) << 40, 1000);
    QCOMPARE(message.progress, 100);
    QCOMPARE(bubble.ring()->value(), 100);
}

void TestFileMessage::downloadDeliversTheFile()
{
    const QByteArray plain = transfer::content(70000, 4);
    const QString key = storeFile(plain, "b.bin");
    QVERIFY(!key.isEmpty());
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, 5, "Bob",
                            info("report.bin", plain.size(), key), 79, QPixmap());
    Bubble bubble(message);
    QByteArray delivered;
    QString name;
    QObject::connect(bubble.widget, &MessageWidget::fileDownloadCompleted, bubble.widget,
                     [&](const QString &fileName, QSharedPointer<QTemporaryFile> file) {
                         name = fileName;
                         delivered = transfer::fileBytes(file->fileName());
                     });
    service.service.clearRequests();
    bubble.doubleClick();
    QVERIFY(message.transferring);
    QVERIFY(bubble.ringShown());
    QCOMPARE(bubble.ring()->value(), 0);
    bubble.doubleClick(); // a second one while it runs starts nothing
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), plain.size(), 20000);
    QCOMPARE(delivered, plain);
    QCOMPARE(name, QStringLiteral("report.bin"));
    QCOMPARE(service.service.requests("file_download").size(), 1);
    QVERIFY(!message.transferring);
    QVERIFY(bubble.iconShown());
}

void TestFileMessage::rebuiltBubbleFollowsTheTransfer()
{
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, 5, "Bob",
                            info("a.txt", 10, "nowhere"), 80, QPixmap());
    {
        Bubble first(message);
        message.transferring = true;
        emit message.loader->sgLoadProgress(2, 5);
    } // scrolled away
    Bubble again(message);
    QVERIFY(again.ringShown());
    QCOMPARE(again.ring()->value(), 40);
    emit message.loader->sgLoadProgress(3, 5);
    QCOMPARE(again.ring()->value(), 60);
}

void TestFileMessage::resultWithoutBubbleReachesTheView()
{
    const QByteArray plain = transfer::content(3000, 5);
    const QString key = storeFile(plain, "c.bin");
    ChatModel model(0);
    ChatView view(transfer::OwnId, 0, &model);
    auto *message = new UserFileMessage(&service.owner, QDateTime::currentDateTime(), false, 5,
                                        "Bob", info("late.bin", plain.size(), key), 81, QPixmap());
    view.addMessage(message);
    QByteArray delivered;
    QString name;
    QObject::connect(&view, &ChatView::fileDownloadCompleted, &view,
                     [&](const QString &fileName, QSharedPointer<QTemporaryFile> file) {
                         name = fileName;
                         delivered = transfer::fileBytes(file->fileName());
                     });
    {
        Bubble bubble(*message);
        bubble.doubleClick();
    } // the row scrolled away while the file arrives
    QTRY_COMPARE_WITH_TIMEOUT(delivered, plain, 20000);
    QCOMPARE(name, QStringLiteral("late.bin"));
    QVERIFY(!message->transferring);
}

void TestFileMessage::failedDownloadMayBeTriedAgain()
{
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, 5, "Bob",
                            info("gone.txt", 10, "no-such-key"), 82, QPixmap());
    Bubble bubble(message);
    service.service.clearRequests();
    bubble.doubleClick();
    QVERIFY(message.transferring);
    QTRY_VERIFY_WITH_TIMEOUT(!message.transferring, 20000);
    QVERIFY(bubble.iconShown());
    bubble.doubleClick();
    QVERIFY(message.transferring);
    QTRY_COMPARE_WITH_TIMEOUT(service.service.requests("file_download").size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!message.transferring, 20000);
}

void TestFileMessage::messageGoesWhileItsFileIsSaved_data()
{
    QTest::addColumn<bool>("bubbleShown");
    QTest::addColumn<bool>("historyCleared"); // else the one message is removed
    QTest::newRow("removed, bubble shown") << true << false;
    QTest::newRow("removed, row scrolled away") << false << false;
    QTest::newRow("history cleared, bubble shown") << true << true;
    QTest::newRow("history cleared, row scrolled away") << false << true;
}

// Whoever saves a downloaded file asks the user first, in an event loop of its own. The message
// may go meanwhile (its sender deletes it, the history is cleared): it and its loader are deleted
// in that loop, and neither is touched afterwards. The file itself is still there to be saved.
void TestFileMessage::messageGoesWhileItsFileIsSaved()
{
    QFETCH(bool, bubbleShown);
    QFETCH(bool, historyCleared);
    const QByteArray plain = transfer::content(3000, 6);
    const QString key = storeFile(plain, "d.bin");
    const QStringList temporaries = transfer::temporaryEntries();
    ChatModel model(0);
    ChatView view(transfer::OwnId, 0, &model);
    auto *message = new UserFileMessage(&service.owner, QDateTime::currentDateTime(), false, 5,
                                        "Bob", info("d.bin", plain.size(), key), 83, QPixmap());
    view.addMessage(message);
    std::unique_ptr<Bubble> bubble;
    if (bubbleShown)
        bubble = std::make_unique<Bubble>(*message);

    QByteArray saved;
    const auto save = [&](const QString &, QSharedPointer<QTemporaryFile> file) {
        if (historyCleared)
            model.clear();
        else
            model.removeMessage(83);
        // What the save question's event loop does with what was deleted later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saved = transfer::fileBytes(file->fileName());
    };
    if (bubbleShown)
        QObject::connect(bubble->widget, &MessageWidget::fileDownloadCompleted, &view, save);
    else
        QObject::connect(&view, &ChatView::fileDownloadCompleted, &view, save);
    message->startDownload();
    QTRY_COMPARE_WITH_TIMEOUT(saved, plain, 20000);
    QCOMPARE(model.rowCount(), 0);
    // The loader went with its message, and its encrypted body and plaintext with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(transfer::temporaryEntries(), temporaries);
}

// A stored body larger than the size its record announced is refused: nothing delivered, and
// the bubble returns to its icon, ready for another try.
void TestFileMessage::bodyLargerThanTheRecordSaysFails()
{
    const QByteArray plain = transfer::content(70000, 7);
    const QString key = storeFile(plain, "e.bin");
    UserFileMessage message(&service.owner, QDateTime::currentDateTime(), false, 5, "Bob",
                            info("small.txt", 100, key), 84, QPixmap());
    Bubble bubble(message);
    QSignalSpy delivered(bubble.widget, &MessageWidget::fileDownloadCompleted);
    QSignalSpy failed(message.loader, &FileLoader::sgInternalError);
    bubble.doubleClick();
    QVERIFY(message.transferring);
    QTRY_VERIFY_WITH_TIMEOUT(!message.transferring, 20000);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().value<FileLoader::Error>(), FileLoader::NETWORK_ERROR);
    QCOMPARE(delivered.count(), 0);
    QVERIFY(bubble.iconShown());
}

void TestFileMessage::conversationGoesMidDownload_data()
{
    QTest::addColumn<bool>("chat"); // else a dialog
    QTest::newRow("the chat is removed") << true;
    QTest::newRow("the contacts go at log-out") << false;
}

// The chat's owner deletes the chat, or drops the user from it, while one of its files downloads;
// or every contact goes at log-out. The conversation object is freed under the running download:
// its request stops, it ends without its key, nothing is delivered, and nothing of it stays on
// disk.
void TestFileMessage::conversationGoesMidDownload()
{
    QFETCH(bool, chat);
    const QByteArray plain = transfer::content(3 * transfer::MiB, 12);
    const QString key = storeFile(plain, "f.bin");
    const QStringList temporaries = transfer::temporaryEntries();
    ZDBaseChat *conversation = chat ? static_cast<ZDBaseChat *>(fixtures::addChat(40, "Проект", {}))
                                    : fixtures::addContact(41, "Вера", {});
    conversation->setKey(transfer::KeyVersion, {QDateTime::currentDateTime(), true, transfer::Key});
    UserFileMessage message(conversation, QDateTime::currentDateTime(), false, 41, "Вера",
                            info("f.bin", plain.size(), key), 86, QPixmap());
    Bubble bubble(message);
    QSignalSpy delivered(bubble.widget, &MessageWidget::fileDownloadCompleted);
    QSignalSpy failed(message.loader, &FileLoader::sgInternalError);
    service.service.setHostile(FileService::Hostile::HoldMidway);
    service.service.clearRequests();

    // What the download has put on disk so far.
    const auto spooled = [&message] {
        qint64 bytes = 0;
        for (const QTemporaryFile *file : message.loader->findChildren<QTemporaryFile *>())
            bytes += file->isOpen() ? file->size() : 0;
        return bytes;
    };
    bubble.doubleClick();
    // Half the stored file has come; the rest waits.
    QTRY_COMPARE_WITH_TIMEOUT(service.service.heldCount(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(spooled() > 0, 20000);
    QCOMPARE(service.service.heldOpen(), 1);
    if (chat)
        ContactList::instance()->removeChat(ContactList::instance()->findChat(40));
    else
        ContactList::instance()->clear(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!message.conversation);
    // What had come of the file is gone with its key, and the request stops: the service sees
    // the connection closed before it sent the rest.
    QCOMPARE(spooled(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(service.service.heldOpen(), 0, 20000);
    service.service.releaseHeld();
    service.service.setHostile(FileService::Hostile::None);

    QTRY_VERIFY_WITH_TIMEOUT(!message.transferring, 20000);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().value<FileLoader::Error>(), FileLoader::GROUP_KEY_MISSED);
    QCOMPARE(delivered.count(), 0);
    QVERIFY(bubble.iconShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(transfer::temporaryEntries(), temporaries);
}

// A message deleted by its owner takes its loader along only when the event loop next turns (the
// loader may be inside one of its own signals), and nothing the loader says meanwhile reaches it.
void TestFileMessage::loaderOutlivesItsMessage()
{
    auto *message = new UserFileMessage(&service.owner, QDateTime::currentDateTime(), false, 5,
                                        "Bob", info("a.txt", 10, "nowhere"), 85, QPixmap());
    Bubble bubble(*message);
    const QPointer<FileLoader> loader(message->loader);
    delete message;
    QVERIFY(loader);
    emit loader->sgLoadProgress(1, 2);
    emit loader->sgInternalError(FileLoader::NETWORK_ERROR);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!loader);
}

void TestFileMessage::screenshots()
{
    // The sizes are written in the interface's units: one picture per language.
    for (const QString &language : {QStringLiteral("ru"), QStringLiteral("en")}) {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/%1.qm").arg(language)));
        QCoreApplication::installTranslator(&translator);
        UserFileMessage idle(&service.owner, QDateTime(QDate(2024, 5, 6), QTime(9, 41)), false, 5,
                             "Bob", info("Квартальный отчёт за 2024 год.xlsx", 734003), 90,
                             QPixmap());
        UserFileMessage small(&service.owner, QDateTime(QDate(2024, 5, 6), QTime(9, 41)), false,
                              5, "Bob", info("notes.txt", 55), 92, QPixmap());
        UserFileMessage running(&service.owner, QDateTime(QDate(2024, 5, 6), QTime(9, 42)), false,
                                5, "Bob", info("photo.jpg", 2400000, "nowhere"), 91, QPixmap());
        QWidget column;
        column.setStyleSheet("background: white;");
        auto *layout = new QVBoxLayout(&column);
        layout->addWidget(idle.createWidget());
        layout->addWidget(small.createWidget());
        QWidget *transferring = running.createWidget();
        layout->addWidget(transferring);
        running.transferring = true;
        emit running.loader->sgLoadProgress(3, 8);
        column.resize(380, 280);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // The ring shows once the bubble learns of the transfer: rebuilt, as a scrolled row
        // would be.
        layout->removeWidget(transferring);
        delete transferring;
        layout->addWidget(running.createWidget());
        QStringList shown;
        for (QLabel *size : column.findChildren<QLabel *>("fileSize"))
            shown << size->text();
        QVERIFY(fixtures::savePicture(column, "filemessages-" + language));
        QCoreApplication::removeTranslator(&translator);
        QVERIFY2(shown.contains(language == QLatin1String("ru") ? QStringLiteral("55 байт")
                                                                : QStringLiteral("55b")),
                 qPrintable(shown.join(", ")));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestFileMessage)
#include "tst_filemessage.moc"
