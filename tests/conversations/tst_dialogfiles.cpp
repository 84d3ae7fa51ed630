// The dialog's files: a file sent from the file button goes to the loopback file service as a
// container and is announced with "dialogFileSend" under the key version it was encrypted with,
// even when a newer one came while it was on its way; its placeholder stays in the history until
// the server's record replaces it; failed uploads are told until a later file goes out; drops send
// at most 32 files, one per event-loop turn; the file page from the menu; a downloaded file saved
// where the user chose.
#include "FileDialogAnswers.h"
#include "SandboxTestMain.h"

#include "../files/TransferFixture.h"
#include "ChatFixtures.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "chat/ChatView.h"
#include "chat/UserFileMessage.h"
#include "files/ChatFilesWidget.h"
#include "files/FileSaving.h"
#include "ui/widgets/QZDLabel.h"

#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace dialog;
using groupchat::ProjectId;

namespace {

QVector<UserFileMessage *> fileMessages(const ChatModel *model)
{
    QVector<UserFileMessage *> files;
    for (BaseMessage *message : messagesOf(model)) {
        if (auto *file = dynamic_cast<UserFileMessage *>(message))
            files << file;
    }
    return files;
}

QList<int> idsOf(const QVector<UserFileMessage *> &files)
{
    QList<int> ids;
    for (UserFileMessage *file : files)
        ids << file->id;
    return ids;
}

// The record the server stores and pushes to both sides once a dialog file was announced.
QJsonObject fileRecord(int id, const QJsonObject &info, int keyVersion, int from = OwnId,
                       int to = AnnaId)
{
    return QJsonObject{{"command", "dialog_file_sent"},
                       {"msg_id", id},
                       {"from", from},
                       {"to", to},
                       {"receivedtime", 1718000000 + id},
                       {"key_version", keyVersion},
                       {"readed", 0},
                       {"msg", QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact))}};
}

void drop(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(target)->event(&event);
    QVERIFY(event.isAccepted());
}

// The container of a file as the contact's client stores it, under the dialog key.
QByteArray containerOf(const QByteArray &plain, const QByteArray &key)
{
    QBuffer in, out;
    in.setData(plain);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
        !ZD_Crypt::encrypt(&in, &out, key))
        return QByteArray();
    return out.data();
}

// Answers the question a file dialog asks of itself (whether to replace a file) with the button
// of that text, and keeps the question; a Qt dialog asks it in an event loop of its own.
struct ReplaceAnswer {
    explicit ReplaceAnswer(const QString &button)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            asked << box->text();
            for (QAbstractButton *candidate : box->buttons()) {
                if (box->buttonRole(candidate) ==
                    (button == QLatin1String("Yes") ? QMessageBox::YesRole : QMessageBox::NoRole))
                    candidate->click();
            }
        });
        poll.start(10);
    }
    QTimer poll;
    QStringList asked;
};

QList<QMessageBox *> boxesOf(QWidget *page)
{
    QList<QMessageBox *> shown;
    for (QMessageBox *box : page->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            shown << box;
    }
    return shown;
}

} // namespace

class TestDialogFiles : public QObject {
    Q_OBJECT
    Fixture fixture;
    FileService service;
    QTemporaryDir work;
    const QByteArray session = transfer::Session;

    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = work.filePath(name);
        return transfer::writeFile(path, data) ? path : QString();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileButtonSendsThroughTheService();
    void failedUploadIsTold_data();
    void failedUploadIsTold();
    void newKeyDuringUploadKeepsItsVersion();
    void sizeLimit_data();
    void sizeLimit();
    void bubbleShowsTheStoredSize_data();
    void bubbleShowsTheStoredSize();
    void openQuestionStartsInTheUsersFolder();
    void dropSendsAtMost32_data();
    void dropSendsAtMost32();
    void dropThenThePageGoes();
    void filePageFromTheMenu();
    void savingADownload_data();
    void savingADownload();
    void saveQuestionOutlivesTheMessage_data();
    void saveQuestionOutlivesTheMessage();
    void replacingIsAskedAboutTheFileWritten_data();
    void replacingIsAskedAboutTheFileWritten();
};

void TestDialogFiles::initTestCase()
{
    QVERIFY(work.isValid());
    service.addSession(session, OwnId);
    QVERIFY(service.listen());
}

void TestDialogFiles::init()
{
    fixture.start();
    transfer::Fixture::announce(service.filesUrl());
    KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(session));
    service.setHostile(FileService::Hostile::None);
    service.clearRequests();
    // Each save question starts as the first one of a run would.
    FileSystem::FileSaving::forgetChoices();
}

void TestDialogFiles::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            box->close();
    }
    KorvainSettings::Settings::instance()->setAutoCollapse(false);
    fixture.stop();
    KorvainSettings::Settings::instance()->setSessionId(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogFiles::fileButtonSendsThroughTheService()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    auto *button = page->findChild<QZDLabel *>("send_file");
    QVERIFY(button && button->isVisibleTo(page));
    const QByteArray plain = transfer::content(70000, 3);
    const QString path = writeFile("plan.txt", plain);

    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QMessageBox::No);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(button, Qt::LeftButton);

    // The placeholder shows while the file uploads.
    QVector<UserFileMessage *> shown = fileMessages(page->chatModel());
    QCOMPARE(shown.size(), 1);
    const int placeholder = shown.first()->id;
    QVERIFY(placeholder < 0);
    QVERIFY(shown.first()->transferring);

    QList<QJsonObject> sent;
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.frames.filter(QRegularExpression("^dialogFileSend=")).isEmpty(),
                             30000);
    sent = fixture.take("dialogFileSend");
    QCOMPARE(sent.size(), 1);
    const QJsonObject frame = sent.first();
    QCOMPARE(frame.value("to").toInt(), AnnaId);
    QCOMPARE(frame.value("key_version").toInt(), 3);
    const QJsonObject info = frame.value("info").toObject();
    const QString key = info.value("key").toString();
    QVERIFY(!key.isEmpty());
    // The service holds an encrypted container, not the file.
    const FileService::Stored *stored = service.file(key);
    QVERIFY(stored);
    QCOMPARE(stored->account, OwnId);
    QVERIFY(stored->container.size() > plain.size());
    QVERIFY(!stored->container.contains(plain.left(64)));
    QCOMPARE(page->finishedUploads().value(key), placeholder);
    QCOMPARE(idsOf(fileMessages(page->chatModel())), QList<int>{placeholder});

    // The record coming back replaces the placeholder; the same key again only adds.
    inject(fileRecord(90, info, 3));
    QCOMPARE(idsOf(fileMessages(page->chatModel())), QList<int>{90});
    QVERIFY(page->finishedUploads().isEmpty());
    inject(fileRecord(91, info, 3));
    QCOMPARE(idsOf(fileMessages(page->chatModel())), (QList<int>{90, 91}));

    // The stored file comes back whole, saved where the user chose.
    const QString target = work.filePath("saved/plan.txt");
    QVERIFY(QDir().mkpath(work.filePath("saved")));
    QStringList questions;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            files->selectFile(target);
            return int(QDialog::Accepted);
        }
        questions << dialog.windowTitle();
        return int(QMessageBox::No);
    });
    fileMessages(page->chatModel()).first()->startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(!questions.isEmpty(), 30000);
    QCOMPARE(questions, QStringList{"Открыть файл"});
    QCOMPARE(transfer::fileBytes(target), plain);
}

void TestDialogFiles::failedUploadIsTold_data()
{
    QTest::addColumn<FileService::Hostile>("hostile");
    QTest::addColumn<bool>("knownSession");
    QTest::newRow("session refused") << FileService::Hostile::None << false;
    QTest::newRow("answer not well-formed") << FileService::Hostile::MalformedXml << true;
    QTest::newRow("error without a code") << FileService::Hostile::ErrorNotJson << true;
}

void TestDialogFiles::failedUploadIsTold()
{
    QFETCH(FileService::Hostile, hostile);
    QFETCH(bool, knownSession);
    service.setHostile(hostile);
    if (!knownSession)
        KorvainSettings::Settings::instance()->setSessionId(QStringLiteral("unknown-session"));
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    page->sendFileByPath(writeFile("lost.bin", transfer::content(3000)));
    QCOMPARE(fileMessages(page->chatModel()).size(), 1);

    // The placeholder leaves and the user reads why; nothing is announced.
    QTRY_VERIFY_WITH_TIMEOUT(fileMessages(page->chatModel()).isEmpty(), 30000);
    QVERIFY(page->dropNotice()->isVisibleTo(page));
    QVERIFY(page->dropNotice()->text().contains("lost.bin"));
    QVERIFY(page->finishedUploads().isEmpty());
    QVERIFY(fixture.take("dialogFileSend").isEmpty());

    // A later file that goes out ends the notice.
    service.setHostile(FileService::Hostile::None);
    KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(session));
    page->sendFileByPath(writeFile("sent.bin", transfer::content(3000)));
    QTRY_VERIFY_WITH_TIMEOUT(
        !fixture.frames.filter(QRegularExpression("^dialogFileSend=")).isEmpty(), 30000);
    QCOMPARE(fixture.take("dialogFileSend").size(), 1);
    QVERIFY(page->dropNotice()->isHidden());
}

void TestDialogFiles::newKeyDuringUploadKeepsItsVersion()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    const QByteArray plain = transfer::content(70000, 7);
    const QByteArray keyV4("version-four-key-of-the-dialog-4");

    page->sendFileByPath(writeFile("sealed.txt", plain));
    // The file went into its body under version 3; version 4 comes before the service answers.
    fixture.user(AnnaId)->addNewKey(4, keyV4);
    QCOMPARE(fixture.user(AnnaId)->lastKeyVersion(), 4);

    QTRY_VERIFY_WITH_TIMEOUT(
        !fixture.frames.filter(QRegularExpression("^dialogFileSend=")).isEmpty(), 30000);
    const QList<QJsonObject> sent = fixture.take("dialogFileSend");
    QCOMPARE(sent.size(), 1);
    const int announced = sent.first().value("key_version").toInt();
    QCOMPARE(announced, 3);
    // The announcement's file record is the stored file's alone.
    const QJsonObject info = sent.first().value("info").toObject();
    QCOMPARE(info.keys(), (QStringList{"key", "name", "size"}));

    // The contact, holding both versions, opens the file under the version announced.
    ZD_User peer(QJsonObject{{"id", OwnId}, {"name", "Me"}});
    peer.setKey(3, CLDeclarations::GKData{QDateTime::currentDateTime(), true, KeyV3});
    peer.setKey(4, CLDeclarations::GKData{QDateTime::currentDateTime(), true, keyV4});
    FileLoader loader(&peer, AnnaId, QString());
    transfer::Outcome opened;
    transfer::follow(loader, opened);
    loader.downloadFile(info.value("key").toString(), true, announced);
    QTRY_VERIFY_WITH_TIMEOUT(opened.finished(), 30000);
    QCOMPARE(opened.errors, QList<FileLoader::Error>());
    QCOMPARE(opened.plain, plain);
}

void TestDialogFiles::sizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly the limit") << 4096 << true;
    QTest::newRow("one byte over") << 4097 << false;
}

void TestDialogFiles::sizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    transfer::Fixture::announce(service.filesUrl(), 4096);
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    page->sendFileByPath(writeFile("sized.bin", transfer::content(size)));
    QCOMPARE(fileMessages(page->chatModel()).size(), accepted ? 1 : 0);
    const QList<QMessageBox *> boxes = boxesOf(page);
    QCOMPARE(boxes.size(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(boxes.first()->windowTitle(), QStringLiteral("Внимание"));
        QCOMPARE(boxes.first()->text(),
                 QStringLiteral("Максимальный размер файла составляет %1").arg(fileSizeText(4096)));
    }
}

void TestDialogFiles::bubbleShowsTheStoredSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("shown"); // empty: no size label
    // The service tells the size of the container it stores, 7 to 22 bytes more than the file.
    QTest::newRow("empty") << 0 << "18b";
    QTest::newRow("55 bytes") << 55 << "66b";
    QTest::newRow("1023 bytes") << 1023 << "1Kb";
    QTest::newRow("1024 bytes") << 1024 << "1Kb";
    QTest::newRow("a byte short of 1 MiB") << 1048575 << "1Mb";
    QTest::newRow("a byte short of 5 MiB") << 5 * 1048576 - 1 << "5Mb";
}

// What the sender's file button uploads is announced with the service's own record, unchanged,
// and that comes back as the record both sides show.
void TestDialogFiles::bubbleShowsTheStoredSize()
{
    QFETCH(int, size);
    QFETCH(QString, shown);
    transfer::Fixture::announce(service.filesUrl(), 8 * 1048576);
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    const QString path = writeFile("sized.bin", transfer::content(size, 5));
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QMessageBox::No);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(page->findChild<QZDLabel *>("send_file"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.frames.filter(QRegularExpression("^dialogFileSend=")).isEmpty(),
                             30000);
    const QJsonObject info = fixture.take("dialogFileSend").first().value("info").toObject();
    const FileService::Stored *stored = service.file(info.value("key").toString());
    QVERIFY(stored);
    QCOMPARE(stored->container.size(), FileLoader::containerSize(size));
    // The service's answer, in its own form (text).
    QCOMPARE(info, (QJsonObject{{"key", info.value("key")},
                                {"name", "sized.bin"},
                                {"size", QString::number(stored->container.size())}}));

    for (const int from : {OwnId, AnnaId}) {
        const int id = from == OwnId ? 90 : 91;
        inject(fileRecord(id, info, 3, from, from == OwnId ? AnnaId : OwnId));
        UserFileMessage *message = nullptr;
        for (UserFileMessage *file : fileMessages(page->chatModel()))
            message = file->id == id ? file : message;
        QVERIFY(message);
        std::unique_ptr<QWidget> bubble(message->createWidget());
        auto *label = bubble->findChild<QLabel *>("fileSize");
        QCOMPARE(label ? label->text() : QString(), shown);
    }
    ModalHooks::setDialogAnswerer(nullptr);
}

// The file button's question starts in the user's documents folder, then where the user last
// took a file from; never in the working directory.
void TestDialogFiles::openQuestionStartsInTheUsersFolder()
{
    namespace Saving = FileSystem::FileSaving;
    Saving::forgetChoices();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The sandbox's home: its documents folder is ours to take away and make.
    QVERIFY(documents.startsWith(QDir::homePath() + QLatin1Char('/')));
    QVERIFY(!QDir(documents).exists() || QDir().rmdir(documents));
    QVERIFY(QDir().mkpath(work.filePath("elsewhere")) && QDir().mkpath(work.filePath("picked")));
    const QString workingDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.filePath("elsewhere")));
    const QString taken = writeFile("picked/plan.txt", "plan");
    QVERIFY(!taken.isEmpty());
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    auto *button = page->findChild<QZDLabel *>("send_file");

    FileDialogAnswers answers;
    const auto ask = [&](const QString &with) {
        answers.answer = with;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    ask(QString()); // no documents folder: the home folder
    QVERIFY(QDir().mkpath(documents));
    ask(QString()); // the documents folder, once there is one
    KorvainSettings::Settings::instance()->setAutoCollapse(true); // the page's own dialog
    ask(taken);
    ask(QString()); // where the last file came from
    QVERIFY(QDir(work.filePath("picked")).removeRecursively());
    ask(QString()); // that folder gone: the documents folder again
    Saving::forgetChoices();
    QDir::setCurrent(workingDirectory);
    QCOMPARE(answers.starts, (QStringList{QDir::homePath(), QDir::cleanPath(documents),
                                          QDir::cleanPath(documents), work.filePath("picked"),
                                          QDir::cleanPath(documents)}));
}

void TestDialogFiles::dropSendsAtMost32_data()
{
    QTest::addColumn<int>("contactId");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("foreign"); // URLs that are no local file, after the files
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("told");
    QTest::newRow("three") << AnnaId << 3 << 0 << 3 << false;
    QTest::newRow("forty") << AnnaId << 40 << 0 << 32 << true;
    QTest::newRow("not local") << AnnaId << 1 << 2 << 1 << false;
    QTest::newRow("contact not authorised") << 6 << 3 << 0 << 0 << false;
}

void TestDialogFiles::dropSendsAtMost32()
{
    QFETCH(int, contactId);
    QFETCH(int, files);
    QFETCH(int, foreign);
    QFETCH(int, sent);
    QFETCH(bool, told);
    UserMessageWidget *page = fixture.openDialog(contactId);
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i)
        urls << QUrl::fromLocalFile(writeFile(QStringLiteral("dropped%1.txt").arg(i), "x"));
    for (int i = 0; i < foreign; ++i)
        urls << QUrl(QStringLiteral("https://example.invalid/file%1.txt").arg(i));

    drop(page, urls);
    // Nothing yet: each file starts from its own event-loop turn.
    QCOMPARE(fileMessages(page->chatModel()).size(), 0);
    QTRY_COMPARE(fileMessages(page->chatModel()).size(), sent);
    QTest::qWait(50);
    QCOMPARE(fileMessages(page->chatModel()).size(), sent);
    QCOMPARE(page->dropNotice()->isVisibleTo(page), told);
    if (told)
        QVERIFY(page->dropNotice()->text().contains(QStringLiteral("40")));
}

void TestDialogFiles::dropThenThePageGoes()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    const QString path = writeFile("late.txt", "late");
    drop(page, {QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    // The tab closes before the files' turns come: nothing is sent, nothing touches the page.
    delete page;
    QTest::qWait(20);
    QCOMPARE(service.requests().size(), 0);
}

void TestDialogFiles::filePageFromTheMenu()
{
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    ChatFilesWidget *files = page->filePage();
    QVERIFY(files);
    QCOMPARE(files->kind, 0);
    QCOMPARE(files->id, AnnaId);
    QVERIFY(!files->isVisibleTo(page));

    ModalHooks::setMenuAnswerer([](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions()) {
            if (action->text() == QStringLiteral("Файлы чата"))
                return action;
        }
        return nullptr;
    });
    QTest::mouseClick(page->findChild<QZDLabel *>("btn_combo_box"), Qt::LeftButton);
    QVERIFY(files->isVisibleTo(page));
    QVERIFY(!page->mainPageWidget()->isVisibleTo(page));

    emit files->clickBack();
    QVERIFY(!files->isVisibleTo(page));
    QVERIFY(page->mainPageWidget()->isVisibleTo(page));

    // Coming back to the tab shows the messages again.
    QTest::mouseClick(page->findChild<QZDLabel *>("btn_combo_box"), Qt::LeftButton);
    QVERIFY(files->isVisibleTo(page));
    page->hide();
    page->show();
    QVERIFY(!files->isVisibleTo(page));
    QVERIFY(page->mainPageWidget()->isVisibleTo(page));
}

void TestDialogFiles::savingADownload_data()
{
    QTest::addColumn<QString>("fileName");   // as the peer named it
    QTest::addColumn<QString>("proposed");   // file name the dialog proposes
    QTest::addColumn<QString>("chosen");     // relative to the work folder
    QTest::addColumn<QString>("written");    // relative to the work folder; empty: none
    QTest::addColumn<bool>("temporaryGone");
    QTest::addColumn<bool>("failureTold");
    QTest::newRow("suffix added") << "report.pdf" << "report.pdf" << "out/report" << "out/report.pdf"
                                  << false << false;
    QTest::newRow("own suffix kept") << "report.pdf" << "report.pdf" << "out/r.txt" << "out/r.txt"
                                     << false << false;
    QTest::newRow("peer's path parts dropped")
        << "../../.bashrc.txt" << ".bashrc.txt" << "out/x.txt" << "out/x.txt" << false << false;
    QTest::newRow("old file replaced") << "a.txt" << "a.txt" << "out/old.txt" << "out/old.txt"
                                       << false << false;
    QTest::newRow("folder missing, told") << "a.txt" << "a.txt" << "nowhere/a.txt" << ""
                                          << false << true;
    QTest::newRow("temporary file gone") << "a.txt" << "a.txt" << "out/old.txt" << "" << true
                                         << false;
}

void TestDialogFiles::savingADownload()
{
    QFETCH(QString, fileName);
    QFETCH(QString, proposed);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, temporaryGone);
    QFETCH(bool, failureTold);
    QVERIFY(QDir().mkpath(work.filePath("out")));
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    QFile::remove(work.filePath("out/report.pdf"));
    QVERIFY(transfer::writeFile(work.filePath("out/old.txt"), "old contents"));

    UserMessageWidget *page = fixture.openDialog(AnnaId);
    auto temporary = QSharedPointer<QTemporaryFile>::create();
    QVERIFY(temporary->open());
    temporary->write("the downloaded bytes");
    temporary->flush();
    if (temporaryGone)
        QVERIFY(QFile::remove(temporary->fileName()));

    QString seenProposal;
    QStringList questions;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            seenProposal = files->selectedFiles().value(0);
            files->selectFile(work.filePath(chosen));
            return int(QDialog::Accepted);
        }
        questions << dialog.windowTitle();
        return int(QMessageBox::No);
    });
    emit page->chatView()->fileDownloadCompleted(fileName, temporary);

    QCOMPARE(QFileInfo(seenProposal).fileName(), proposed);
    QCOMPARE(QFileInfo(seenProposal).absolutePath(),
             QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absoluteFilePath());
    if (!written.isEmpty()) {
        QCOMPARE(transfer::fileBytes(work.filePath(written)), QByteArray("the downloaded bytes"));
        QCOMPARE(questions, QStringList{"Открыть файл"});
    } else {
        QVERIFY(questions.isEmpty());
    }
    // What was there before stays when nothing was written over it.
    if (written != QLatin1String("out/old.txt"))
        QCOMPARE(transfer::fileBytes(work.filePath("out/old.txt")), QByteArray("old contents"));
    QCOMPARE(boxesOf(page).size(), failureTold ? 1 : 0);
}

void TestDialogFiles::saveQuestionOutlivesTheMessage_data()
{
    QTest::addColumn<bool>("chat"); // a group chat's page, else the dialog's
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ownDialog"); // the "autoCollapse" setting
    QTest::addColumn<bool>("saved");     // else dropped: the question went with the page
    for (bool own : {false, true}) {
        const char *kind = own ? "own dialog" : "platform dialog";
        QTest::addRow("sender deletes the message, %s", kind) << false << "removed" << own << true;
        QTest::addRow("history deleted, %s", kind) << false << "history deleted" << own << true;
        QTest::addRow("tab closed, %s", kind) << false << "tab closed" << own << false;
        QTest::addRow("log-out, %s", kind) << false << "log-out" << own << false;
    }
    QTest::newRow("chat: sender deletes the message") << true << "removed" << false << true;
    QTest::newRow("chat: history cleared") << true << "history deleted" << false << true;
    QTest::newRow("chat: tab closed") << true << "tab closed" << true << false;
}

// A downloaded file is saved after a question in an event loop of its own; meanwhile the message,
// and with it the loader that is still delivering the file, may go, or the whole page. The
// client survives (under ASan), and the file is saved or cleanly dropped, nothing left behind.
void TestDialogFiles::saveQuestionOutlivesTheMessage()
{
    QFETCH(bool, chat);
    QFETCH(QString, how);
    QFETCH(bool, ownDialog);
    QFETCH(bool, saved);
    KorvainSettings::Settings::instance()->setAutoCollapse(ownDialog);
    const QByteArray plain = transfer::content(5000, 8);
    const QString key = service.store(containerOf(plain, chat ? groupchat::ChatKeyV1 : KeyV3),
                                      "report.pdf", AnnaId);
    const QJsonObject info{{"key", key}, {"name", "report.pdf"}, {"size", plain.size()}};
    QWidget *page = nullptr;
    const ChatModel *model = nullptr;
    if (chat) {
        ChatWidget *chatPage = groupchat::openGroup(fixture, ProjectId);
        inject(QJsonObject{
            {"command", "chat_file_sent"},
            {"msg_id", 95},
            {"chat_id", ProjectId},
            {"from", AnnaId},
            {"to", OwnId},
            {"receivedtime", 1718000095},
            {"key_version", 1},
            {"msg", QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact))}});
        page = chatPage;
        model = chatPage->chatModel();
    } else {
        UserMessageWidget *dialogPage = fixture.openDialog(AnnaId);
        inject(fileRecord(95, info, 3, AnnaId, OwnId));
        page = dialogPage;
        model = dialogPage->chatModel();
    }
    const QVector<UserFileMessage *> files = fileMessages(model);
    QCOMPARE(files.size(), 1);
    QVERIFY(QDir().mkpath(work.filePath("outlived")));
    const QString target = work.filePath("outlived/report.pdf");
    QFile::remove(target);
    const QStringList temporaries = transfer::temporaryEntries();

    const QPointer<QWidget> pageGuard(page);
    QStringList questions;
    bool asked = false;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) -> int {
        auto *saveDialog = qobject_cast<QFileDialog *>(&dialog);
        if (!saveDialog) {
            questions << dialog.windowTitle();
            return QMessageBox::No;
        }
        asked = true;
        const QPointer<QDialog> shown(&dialog);
        if (how == QLatin1String("removed") && chat) {
            inject(QJsonObject{{"command", "remove_chat_msg_by_id"},
                               {"msg_id", 95},
                               {"chat_id", ProjectId},
                               {"from", AnnaId}});
        } else if (how == QLatin1String("removed")) {
            inject(QJsonObject{{"command", "remove_dialog_msg_by_id"},
                               {"msg_id", 95},
                               {"from", AnnaId},
                               {"to", OwnId}});
        } else if (how == QLatin1String("history deleted") && chat) {
            inject(QJsonObject{{"command", "chat_history_cleared"},
                               {"chat_id", QString::number(ProjectId)}});
        } else if (how == QLatin1String("history deleted")) {
            inject(
                QJsonObject{{"command", "history_deleted"}, {"from", OwnId}, {"user_id", AnnaId}});
        } else if (how == QLatin1String("tab closed")) {
            fixture.window()->closeUserTab(fixture.window()->tabs()->indexOf(page));
        } else {
            ContactList::instance()->clearAtLogout();
        }
        // What the question's event loop runs meanwhile: whatever was deleted later goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!shown)
            return QDialog::Rejected;
        saveDialog->selectFile(target);
        return QDialog::Accepted;
    });
    files.first()->startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(asked, 30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (saved) {
        QCOMPARE(transfer::fileBytes(target), plain);
        QCOMPARE(questions, QStringList{"Открыть файл"});
        QVERIFY(pageGuard);
        QVERIFY(fileMessages(model).isEmpty());
    } else {
        QVERIFY(!QFile::exists(target));
        QVERIFY(questions.isEmpty());
        QVERIFY(!pageGuard);
    }
    // Neither the encrypted body nor the plaintext stays.
    QCOMPARE(transfer::temporaryEntries(), temporaries);
}

void TestDialogFiles::replacingIsAskedAboutTheFileWritten_data()
{
    QTest::addColumn<bool>("ownDialog"); // the "autoCollapse" setting
    QTest::addColumn<QString>("typed");  // in the dialog, relative to the work folder
    QTest::addColumn<QString>("answer"); // to the dialog's question whether to replace
    QTest::addColumn<QString>("asked");  // the file it asks about; empty: no question
    QTest::addColumn<QString>("written");
    for (bool own : {false, true}) {
        const char *kind = own ? "own dialog" : "platform dialog";
        QTest::addRow("suffix added, existing file kept, %s", kind) << own << "keep/name (2)"
                                                                    << "No"
                                                                    << "name (2).pdf"
                                                                    << "";
        QTest::addRow("suffix added, existing file replaced, %s", kind) << own << "keep/name (2)"
                                                                        << "Yes"
                                                                        << "name (2).pdf"
                                                                        << "keep/name (2).pdf";
        QTest::addRow("suffix added, nothing there, %s", kind) << own << "keep/name (3)"
                                                               << "No"
                                                               << ""
                                                               << "keep/name (3).pdf";
    }
}

// The suffix of the peer's name is added by the save dialog itself, so that its question
// whether to replace a file is about the file really written: an existing "name (2).pdf" is
// never replaced without a word when "name (2)" is chosen, and nothing but the confirmed path
// is written.
void TestDialogFiles::replacingIsAskedAboutTheFileWritten()
{
    QFETCH(bool, ownDialog);
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(QString, asked);
    QFETCH(QString, written);
    KorvainSettings::Settings::instance()->setAutoCollapse(ownDialog);
    QDir(work.filePath("keep")).removeRecursively();
    QVERIFY(QDir().mkpath(work.filePath("keep")));
    QVERIFY(transfer::writeFile(work.filePath("keep/name (2).pdf"), "older file"));
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    auto temporary = QSharedPointer<QTemporaryFile>::create();
    QVERIFY(temporary->open());
    temporary->write("the downloaded bytes");
    temporary->flush();

    ReplaceAnswer replace(answer);
    QStringList questions;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) -> int {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files) {
            questions << dialog.windowTitle();
            return QMessageBox::No;
        }
        // As a user types the name and presses the dialog's button.
        files->selectFile(work.filePath(typed));
        dialog.accept();
        return files->isVisible() ? int(QDialog::Rejected) : files->result();
    });
    emit page->chatView()->fileDownloadCompleted("name.pdf", temporary);

    const QStringList expectedQuestions =
        asked.isEmpty()
            ? QStringList()
            : QStringList{
                  QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(asked)};
    QCOMPARE(replace.asked, expectedQuestions);
    QStringList present = QDir(work.filePath("keep")).entryList(QDir::Files);
    if (written.isEmpty()) {
        QCOMPARE(present, QStringList{"name (2).pdf"});
        QCOMPARE(transfer::fileBytes(work.filePath("keep/name (2).pdf")), QByteArray("older file"));
        QVERIFY(questions.isEmpty());
    } else {
        QCOMPARE(transfer::fileBytes(work.filePath(written)), QByteArray("the downloaded bytes"));
        QCOMPARE(questions, QStringList{"Открыть файл"});
        if (written != QLatin1String("keep/name (2).pdf"))
            QCOMPARE(transfer::fileBytes(work.filePath("keep/name (2).pdf")),
                     QByteArray("older file"));
        // Only the confirmed file was written.
        present.removeOne(QFileInfo(written).fileName());
        present.removeOne("name (2).pdf");
        QCOMPARE(present, QStringList());
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDialogFiles)
#include "tst_dialogfiles.moc"
