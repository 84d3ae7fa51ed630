// The group chat's files against the loopback file service: an upload the service refuses, the
// network loses or the loader cannot start leaves no placeholder behind, is told until a later
// file goes out, and nothing is announced; a file is announced under the key version it was
// encrypted with, whatever version came while it was on its way, and opens for a member under that
// version.
#include "SandboxTestMain.h"

#include "../files/TransferFixture.h"
#include "ChatFixtures.h"

#include "app/Settings.h"
#include "chat/ChatView.h"
#include "chat/UserFileMessage.h"

#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTranslator>

using namespace groupchat;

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

// A file service address nothing answers on: a loopback port taken and let go again.
QString unreachableFilesUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return QString();
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("https://127.0.0.1:%1/files").arg(port);
}

} // namespace

class TestChatFiles : public QObject {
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

    void failedUploadLeavesNoPlaceholder_data();
    void failedUploadLeavesNoPlaceholder();
    void newKeyDuringUploadKeepsItsVersion();
};

void TestChatFiles::initTestCase()
{
    QVERIFY(work.isValid());
    service.addSession(session, OwnId);
    QVERIFY(service.listen());
}

void TestChatFiles::init()
{
    fixture.start();
    transfer::Fixture::announce(service.filesUrl());
    KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(session));
    service.setHostile(FileService::Hostile::None);
    service.clearRequests();
}

void TestChatFiles::cleanup()
{
    transfer::closeBoxes();
    fixture.stop();
    KorvainSettings::Settings::instance()->setSessionId(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestChatFiles::failedUploadLeavesNoPlaceholder_data()
{
    QTest::addColumn<FileService::Hostile>("hostile");
    QTest::addColumn<bool>("knownSession");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("keyed"); // without a chat key the loader refuses at once
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("told");
    const QString russian = QStringLiteral("Файл «lost.bin» не отправлен");
    QTest::newRow("session refused")
        << FileService::Hostile::None << false << true << true << "ru" << russian;
    QTest::newRow("answer not well-formed")
        << FileService::Hostile::MalformedXml << true << true << true << "ru" << russian;
    QTest::newRow("server error") << FileService::Hostile::ErrorNotJson << true << true << true
                                  << "ru" << russian;
    QTest::newRow("network fails")
        << FileService::Hostile::None << true << false << true << "ru" << russian;
    QTest::newRow("no chat key") << FileService::Hostile::None << true << true << false << "ru"
                                 << russian;
    QTest::newRow("network fails, in English")
        << FileService::Hostile::None << true << false << true << "en"
        << QStringLiteral("The file “lost.bin” was not sent");
}

void TestChatFiles::failedUploadLeavesNoPlaceholder()
{
    QFETCH(FileService::Hostile, hostile);
    QFETCH(bool, knownSession);
    QFETCH(bool, reachable);
    QFETCH(bool, keyed);
    QFETCH(QString, language);
    QFETCH(QString, told);
    QTranslator translator;
    if (language == QLatin1String("en")) {
        QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
        QCoreApplication::installTranslator(&translator);
    }
    service.setHostile(hostile);
    if (!knownSession)
        KorvainSettings::Settings::instance()->setSessionId(QStringLiteral("unknown-session"));
    if (!reachable) {
        const QString nowhere = unreachableFilesUrl();
        QVERIFY(!nowhere.isEmpty());
        transfer::Fixture::announce(nowhere);
    }
    ChatWidget *page = openGroup(fixture, ProjectId);
    QVERIFY(page);
    if (!keyed)
        chat(ProjectId)->setKeys({});
    fixture.frames.clear();

    page->sendFileByPath(writeFile("lost.bin", transfer::content(3000)));
    QCOMPARE(fileMessages(page->chatModel()).size(), keyed ? 1 : 0);

    // The placeholder leaves, so no bubble is left to download with an empty key; the user reads
    // which file was lost; nothing is announced.
    QTRY_VERIFY_WITH_TIMEOUT(fileMessages(page->chatModel()).isEmpty(), 30000);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("file_notice"));
    QVERIFY(notice);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisibleTo(page), 30000);
    QCOMPARE(notice->text(), told);
    QVERIFY(fixture.take(QStringLiteral("chatFileSend")).isEmpty());
    if (!keyed)
        return;

    // A later file that goes out ends the notice.
    service.setHostile(FileService::Hostile::None);
    KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(session));
    transfer::Fixture::announce(service.filesUrl());
    page->sendFileByPath(writeFile("sent.bin", transfer::content(3000)));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.frames.filter(QRegularExpression("^chatFileSend=")).isEmpty(),
                             30000);
    QCOMPARE(fixture.take(QStringLiteral("chatFileSend")).size(), 1);
    QVERIFY(notice->isHidden());
}

void TestChatFiles::newKeyDuringUploadKeepsItsVersion()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    fixture.frames.clear();
    const QByteArray plain = transfer::content(70000, 5);
    const QByteArray keyV3("version-three-key-of-the-chat-03");

    page->sendFileByPath(writeFile("plan.txt", plain));
    // The file went into its body under version 2; version 3 comes before the service answers.
    giveKeys(chat(ProjectId), {{3, keyV3}});
    QCOMPARE(chat(ProjectId)->lastKeyVersion(), 3);

    QTRY_VERIFY_WITH_TIMEOUT(!fixture.frames.filter(QRegularExpression("^chatFileSend=")).isEmpty(),
                             30000);
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("chatFileSend"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("chat_id").toInt(), ProjectId);
    const int announced = sent.first().value("key_version").toInt();
    QCOMPARE(announced, 2);
    // The announcement's file record is the stored file's alone.
    const QJsonObject info = sent.first().value("info").toObject();
    QCOMPARE(info.keys(), (QStringList{"key", "name", "size"}));
    const FileService::Stored *stored = service.file(info.value("key").toString());
    QVERIFY(stored);
    // Its size as the service told it: the stored container's.
    QCOMPARE(info.value("size"), QJsonValue(QString::number(stored->container.size())));

    // A member holding every version opens the file under the version announced.
    ZD_Chat member(QJsonObject{{"id", ProjectId}, {"name", "Project"}, {"owner", AnnaId}});
    giveKeys(&member, {{1, ChatKeyV1}, {2, ChatKeyV2}, {3, keyV3}});
    FileLoader loader(&member, AnnaId, QString());
    transfer::Outcome opened;
    transfer::follow(loader, opened);
    loader.downloadFile(info.value("key").toString(), true, announced);
    QTRY_VERIFY_WITH_TIMEOUT(opened.finished(), 30000);
    QCOMPARE(opened.errors, QList<FileLoader::Error>());
    QCOMPARE(opened.plain, plain);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatFiles)
#include "tst_chatfiles.moc"
