// The conference link of the chat and dialog pages against the loopback conference service,
// plain and over TLS: the form exactly as posted, room ids checked with Python's hashlib, which
// replies are taken, the invitation going out encrypted (opened with the openssl command line)
// and read back as a record of the other side, the invitation kept when there is no key, and a
// body longer than any link taken as a failed reply.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"
#include "ConferenceService.h"
#include "KorvainTestServer.h"
#include "LogCapture.h"
#include "PythonGzip.h"
#include "TestCertificates.h"

#include "conversations/ConferenceLink.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace groupchat;

namespace {

const QString Invitation = QStringLiteral(
    "Присоединяйтесь к видеоконференции.\nНажимая на эту ссылку, Вы покидаете Защищённый "
    "периметр Korvain и переходите в режим Открытой Конференции\n");

// The room id as Python's hashlib gives it: the first 8 hex digits of the SHA-1.
QString pythonRoomId(const QByteArray &source)
{
    return QString::fromLatin1(
        run(QStringLiteral("python3"),
            {"-c", "import sys,hashlib;print(hashlib.sha1(sys.stdin.buffer.read()).hexdigest()[:8],"
                   "end='')"},
            source));
}

// False when the build trusts operator CAs rather than the development CA.
bool developmentCaTrusted()
{
    QFile embedded(QStringLiteral(":/certificate/operator-root-1.pem"));
    return embedded.open(QIODevice::ReadOnly)
        && QSslCertificate::fromData(embedded.readAll())
               .contains(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()).value(0));
}

} // namespace

class TestConferenceLink : public QObject {
    Q_OBJECT
    Fixture fixture;
    std::unique_ptr<ConferenceService> service;

    bool startService(bool tls)
    {
        service = std::make_unique<ConferenceService>(tls);
        if (!service->listen())
            return false;
        announce(service->baseUrl());
        return true;
    }

    void announce(const QString &baseUrl)
    {
        ServerParameters::instance()->fromJson(QJsonObject{{"BBB_URL", baseUrl}});
    }

    // The page's conference button pressed, and the reply waited for.
    static bool clickAndWait(QWidget *page)
    {
        auto *manager = page->findChild<QNetworkAccessManager *>(
            QStringLiteral("conference_requests"));
        auto *button = page->findChild<QZDLabel *>(QStringLiteral("conf_btn_chat"));
        if (!manager || !button)
            return false;
        QSignalSpy finished(manager, &QNetworkAccessManager::finished);
        emit button->clicked();
        if (!finished.wait(30000))
            return false;
        settle();
        return true;
    }

    QWidget *openPage(bool chatPage)
    {
        if (chatPage)
            return openGroup(fixture, ProjectId);
        return fixture.openDialog(AnnaId);
    }

    // The texts of the page's outgoing text frames, opened with openssl.
    QStringList sentTexts(bool chatPage)
    {
        QStringList opened;
        const QList<QJsonObject> sent =
            fixture.take(chatPage ? QStringLiteral("chatSendMsg") : QStringLiteral("sendMsg"));
        for (const QJsonObject &frame : sent) {
            const QByteArray key = chatPage ? ChatKeyV2 : KeyV3;
            opened << QString::fromUtf8(openBuffer(frame.value("msg").toString(), key));
        }
        return opened;
    }

private slots:
    void init() { fixture.start(); }
    void cleanup()
    {
        fixture.stop();
        service.reset();
    }

    void roomIdsAreTheConversations_data();
    void roomIdsAreTheConversations();
    void formAsPosted_data();
    void formAsPosted();
    void repliesTaken_data();
    void repliesTaken();
    void untrustedServiceSendsNothing();
    void invitationReadAtTheOtherSide();
    void anInvitationThatCannotGoOutWaits_data();
    void anInvitationThatCannotGoOutWaits();
    void aBodyPastAnyLinkIsAFailedReply_data();
    void aBodyPastAnyLinkIsAFailedReply();
    void aBodyIsReadNoFurtherThanALink_data();
    void aBodyIsReadNoFurtherThanALink();
};

void TestConferenceLink::roomIdsAreTheConversations_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("id");
    QTest::newRow("chat 12") << conversation::chatRoomSource(12) << "17b5e26a";
    QTest::newRow("dialog 17 and 5") << conversation::dialogRoomSource(17, 5) << "a08b4efe";
    QTest::newRow("dialog 5 and 17") << conversation::dialogRoomSource(5, 17) << "a08b4efe";
    QTest::newRow("dialog with oneself") << conversation::dialogRoomSource(100, 100)
                                         << pythonRoomId("dialog100100");
}

void TestConferenceLink::roomIdsAreTheConversations()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, id);
    QCOMPARE(pythonRoomId(source), id);
    QCOMPARE(conversation::conferenceRoomId(source), id);
}

void TestConferenceLink::formAsPosted_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<QString>("chatName");
    QTest::addColumn<QByteArray>("idSource");
    QTest::addColumn<QByteArray>("encodedName");
    // Names reach the page trimmed; the blanks inside stay as they are.
    const QString awkward = QStringLiteral("План  + B & $co\\st$");
    const QByteArray awkwardEncoded = "%D0%9F%D0%BB%D0%B0%D0%BD%20%20+%20B%20%26%20co/st";
    QTest::newRow("chat, http") << false << true << awkward << QByteArray("chat20")
                                << awkwardEncoded;
    QTest::newRow("chat, https") << true << true << awkward << QByteArray("chat20")
                                 << awkwardEncoded;
    QTest::newRow("chat, plain name") << false << true << QStringLiteral("Project")
                                      << QByteArray("chat20") << QByteArray("Project");
    // The dialog's room is never named after either user.
    QTest::newRow("dialog, http") << false << false << QString() << QByteArray("dialog5100")
                                  << QByteArray("Korvain%20Private%20Room");
    QTest::newRow("dialog, https") << true << false << QString() << QByteArray("dialog5100")
                                   << QByteArray("Korvain%20Private%20Room");
}

void TestConferenceLink::formAsPosted()
{
    QFETCH(bool, tls);
    QFETCH(bool, chatPage);
    QFETCH(QString, chatName);
    QFETCH(QByteArray, idSource);
    QFETCH(QByteArray, encodedName);
    if (tls && !developmentCaTrusted())
        QSKIP("this build trusts operator CAs, not the development CA");
    QVERIFY(startService(tls));
    if (chatPage)
        chat(ProjectId)->setName(chatName);
    QWidget *page = openPage(chatPage);
    QVERIFY(page);
    QVERIFY(clickAndWait(page));

    QCOMPARE(service->requests().size(), 1);
    const HttpRequest request = service->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/bbb/room/"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    const QString id = pythonRoomId(idSource);
    QCOMPARE(id.size(), 8);
    QCOMPARE(request.body, "id=" + id.toLatin1() + "&name=" + encodedName);
    // The service's link went out behind the invitation.
    QCOMPARE(sentTexts(chatPage), QStringList{Invitation + service->roomLink(id)});
}

void TestConferenceLink::repliesTaken_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sent");
    const QByteArray link = "https://meet.example/b/room-1";
    QTest::newRow("chat 200") << true << 200 << link << true;
    QTest::newRow("chat 201") << true << 201 << link << true;
    QTest::newRow("chat 204") << true << 204 << link << false;
    QTest::newRow("chat 404") << true << 404 << link << false;
    QTest::newRow("chat 500") << true << 500 << link << false;
    QTest::newRow("chat 200, empty body") << true << 200 << QByteArray() << false;
    QTest::newRow("chat, connection closed") << true << 0 << QByteArray() << false;
    QTest::newRow("chat, connection refused") << true << -1 << QByteArray() << false;
    QTest::newRow("dialog 200") << false << 200 << link << true;
    QTest::newRow("dialog 201") << false << 201 << link << false;
    QTest::newRow("dialog 404") << false << 404 << link << false;
    QTest::newRow("dialog 200, empty body") << false << 200 << QByteArray() << false;
    QTest::newRow("dialog, connection refused") << false << -1 << QByteArray() << false;
}

void TestConferenceLink::repliesTaken()
{
    QFETCH(bool, chatPage);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, sent);
    if (status >= 0) {
        QVERIFY(startService(false));
        service->setReply(status, body);
    } else {
        // A port that was free a moment ago: nobody listens there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        announce(QStringLiteral("http://127.0.0.1:%1/bbb/").arg(port));
    }
    QWidget *page = openPage(chatPage);
    fixture.frames.clear();
    QVERIFY(clickAndWait(page));
    const QStringList expected =
        sent ? QStringList{Invitation + QString::fromUtf8(body)} : QStringList();
    QCOMPARE(sentTexts(chatPage), expected);
}

void TestConferenceLink::untrustedServiceSendsNothing()
{
    QTemporaryDir directory;
    QString error;
    const TestCertificates::Server stranger =
        TestCertificates::makeServer(directory.path(), QStringLiteral("Stranger CA"), &error);
    QVERIFY2(!stranger.isNull(), qPrintable(error));
    service = std::make_unique<ConferenceService>(true);
    service->setCertificate(stranger.chain, stranger.key);
    QVERIFY(service->listen());
    announce(service->baseUrl());
    QWidget *page = openPage(true);
    fixture.frames.clear();
    QVERIFY(clickAndWait(page));
    QVERIFY(service->requests().isEmpty());
    QVERIFY(sentTexts(true).isEmpty());
}

void TestConferenceLink::invitationReadAtTheOtherSide()
{
    QVERIFY(startService(false));
    // A link longer than one piece goes out in two, and reads back whole.
    const QByteArray link = "https://meet.example/b/" + QByteArray(4200, 'x');
    service->setReply(201, link);
    ChatWidget *page = openGroup(fixture, ProjectId);
    fixture.frames.clear();
    QVERIFY(clickAndWait(page));
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("chatSendMsg"));
    QCOMPARE(sent.size(), 2);
    QString whole;
    int id = 700;
    for (const QJsonObject &frame : sent) {
        QVERIFY(frame.value("msg").toString().size() > 0);
        const QString opened = QString::fromUtf8(openBuffer(frame.value("msg").toString(),
                                                            ChatKeyV2));
        QVERIFY(opened.size() <= ChatWidget::PieceLength);
        whole += opened;
        // The same ciphertext, as the other side's page receives it.
        QJsonObject record = frame;
        record.insert("command", "chat_msg");
        record.insert("msg_id", id++);
        record.insert("from", AnnaId);
        record.insert("receivedtime", 1718000000);
        inject(record);
    }
    QCOMPARE(whole, Invitation + QString::fromLatin1(link));
    const QStringList shown = shownTexts(page->chatModel());
    QVERIFY(shown.size() >= 2);
    QCOMPARE(shown.mid(shown.size() - 2).join(QString()), whole);
}

void TestConferenceLink::anInvitationThatCannotGoOutWaits_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("keyRequest");
    QTest::newRow("chat, no key") << true << true << "getChatKey";
    QTest::newRow("dialog, no key") << false << true << "getGroupKey";
    QTest::newRow("chat, no connection") << true << false << "";
    QTest::newRow("dialog, no connection") << false << false << "";
}

// An invitation that can't go out, for want of a key or of a connection, waits in the field
// below what was typed, and the page says why.
void TestConferenceLink::anInvitationThatCannotGoOutWaits()
{
    QFETCH(bool, chatPage);
    QFETCH(bool, online);
    QFETCH(QString, keyRequest);
    QVERIFY(startService(false));
    QWidget *page = nullptr;
    if (chatPage) {
        ZD_Chat *project = chat(ProjectId);
        if (online) {
            project->setKey(1, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
            page = openGroup(fixture, ProjectId, {});
        } else {
            page = openGroup(fixture, ProjectId);
        }
        emit project->sgUnblockPanel();
    } else if (online) {
        // The page exists, yet the key reply brought no key.
        fixture.openDialog(AnnaId);
        const int index = fixture.window()->createUserTab(fixture.user(7));
        page = fixture.window()->tabs()->widget(index);
    } else {
        page = fixture.openDialog(AnnaId);
    }
    QVERIFY(page);
    auto *field = page->findChild<ZDTextEdit *>(QStringLiteral("text_field"));
    QVERIFY(field);
    field->setPlainText(QStringLiteral("уже набрано"));
    fixture.frames.clear();
    WSClient::instance()->overrideOnline(online);
    QVERIFY(clickAndWait(page));
    QVERIFY(sentTexts(chatPage).isEmpty());
    const QString link = service->roomLink(
        pythonRoomId(chatPage ? "chat20" : online ? "dialog7100" : "dialog5100"));
    QCOMPARE(field->toPlainText(), QStringLiteral("уже набрано\n") + Invitation + link);
    if (!keyRequest.isEmpty())
        QCOMPARE(fixture.take(keyRequest).size(), 1);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(notice && !notice->isHidden());
    QCOMPARE(notice->text().startsWith(QStringLiteral("Нет соединения")), !online);
}

void TestConferenceLink::aBodyPastAnyLinkIsAFailedReply_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<bool>("keyHeld");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("sent");
    // 8 KiB is the longest link taken: with the invitation it goes out in three pieces.
    QTest::newRow("chat, 8 KiB") << true << true << 8192 << true;
    QTest::newRow("chat, a byte more") << true << true << 8193 << false;
    QTest::newRow("chat, 8 MiB") << true << true << (8 << 20) << false;
    QTest::newRow("chat without a key, 8 MiB") << true << false << (8 << 20) << false;
    QTest::newRow("dialog, 8 KiB") << false << true << 8192 << true;
    QTest::newRow("dialog, a byte more") << false << true << 8193 << false;
    QTest::newRow("dialog, 8 MiB") << false << true << (8 << 20) << false;
}

// A body past any link is what the service sends when something went wrong: it is handled as a
// failed reply, and only the reply's log line is written, never a piece of it.
void TestConferenceLink::aBodyPastAnyLinkIsAFailedReply()
{
    QFETCH(bool, chatPage);
    QFETCH(bool, keyHeld);
    QFETCH(int, bytes);
    QFETCH(bool, sent);
    QVERIFY(startService(false));
    const QByteArray link = "https://meet.example/b/" + QByteArray(bytes - 23, 'q');
    service->setReply(200, link);
    QWidget *page = nullptr;
    if (keyHeld) {
        page = openPage(chatPage);
    } else {
        // Without a key the invitation would wait in the field.
        ZD_Chat *project = chat(ProjectId);
        project->setKey(1, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
        page = openGroup(fixture, ProjectId, {});
        emit project->sgUnblockPanel();
    }
    QVERIFY(page);
    auto *field = page->findChild<ZDTextEdit *>(QStringLiteral("text_field"));
    QVERIFY(field);
    fixture.frames.clear();
    LogCapture log;
    QVERIFY(clickAndWait(page));

    const QStringList opened = sentTexts(chatPage);
    QCOMPARE(opened.join(QString()), sent ? Invitation + QString::fromLatin1(link) : QString());
    if (sent)
        QCOMPARE(opened.size(), 3);
    QCOMPARE(field->toPlainText(), QString());
    const QStringList lines = log.lines().filter(QStringLiteral("conference reply 200 of"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().contains(QStringLiteral("longer than any link")), !sent);
    QVERIFY(log.lines().filter(QStringLiteral("qqqq")).isEmpty());
}

void TestConferenceLink::aBodyIsReadNoFurtherThanALink_data()
{
    QTest::addColumn<QByteArray>("coding"); // Content-Encoding, empty for none
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("chunked");
    // Far past what the sockets between the two sides hold.
    const QByteArray plain(64 << 10, 'q');
    // 64 MiB of zeros, 64 KiB on the wire.
    static const QByteArray bomb = pythonGzip(QByteArray(64 << 20, '\0'));
    QVERIFY(bomb.startsWith("\x1f\x8b") && bomb.size() < (1 << 20));
    QTest::newRow("64 MiB, its length told") << QByteArray() << plain << 1024 << false;
    QTest::newRow("64 MiB in chunks") << QByteArray() << plain << 1024 << true;
    QTest::newRow("64 MiB in gzip, its length told") << QByteArray("gzip") << bomb << 1 << false;
    QTest::newRow("64 MiB in gzip, in chunks") << QByteArray("gzip") << bomb << 1 << true;
    // Not what was asked for: its bytes are no link, whatever they read as.
    const QByteArray link = "https://meet.example/b/room-1";
    QTest::newRow("a link in gzip") << QByteArray("gzip") << pythonGzip(link) << 1 << false;
    QTest::newRow("a link in deflate")
        << QByteArray("deflate") << pythonDeflate(link) << 1 << false;
    // The link's own bytes, said to be in brotli; the coding's name in any case.
    QTest::newRow("a link said to be in br") << QByteArray("br") << link << 1 << false;
    QTest::newRow("a link said to be in Br") << QByteArray("Br") << link << 1 << false;
}

// The body is asked for unencoded and counted as it comes off the wire, never as Qt would
// inflate it; once past a link nothing more of it is taken in, also while this thread is busy
// and the service, on a thread of its own as a real one is, keeps sending; nothing is sent.
void TestConferenceLink::aBodyIsReadNoFurtherThanALink()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, piece);
    QFETCH(int, times);
    QFETCH(bool, chunked);
    QThread thread;
    thread.start();
    QObject inThread;
    inThread.moveToThread(&thread);
    ConferenceService *far = nullptr;
    std::atomic<bool> answered{false};
    const auto there = [&inThread](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&inThread, work, Qt::BlockingQueuedConnection);
    };
    bool listening = false;
    there([&] {
        far = new ConferenceService(false);
        listening = far->listen();
        HttpHeaders headers{{"Content-Type", "text/plain"}};
        if (!coding.isEmpty())
            headers.append({"Content-Encoding", coding});
        far->setStreamedReply(200, headers, piece, times, chunked);
        connect(far, &ConferenceService::requestAnswered, far, [&answered] { answered = true; });
    });
    const auto cleanup = qScopeGuard([&] {
        there([&] { delete far; });
        thread.quit();
        thread.wait();
    });
    QVERIFY(listening);
    announce(far->baseUrl());
    QWidget *page = openPage(true);
    QVERIFY(page);
    fixture.frames.clear();
    auto *manager = page->findChild<QNetworkAccessManager *>(QStringLiteral("conference_requests"));
    QVERIFY(manager);
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    LogCapture log;
    emit page->findChild<QZDLabel *>(QStringLiteral("conf_btn_chat"))->clicked();
    // The request goes out (its form passes through this thread); once the service answers,
    // this thread is busy until the service has sent all it can.
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QVERIFY(answered);
    const qint64 body = qint64(piece.size()) * times;
    qint64 sent = -1;
    for (QElapsedTimer still; far->streamedBytesSent() < body && clock.elapsed() < 20000;) {
        if (far->streamedBytesSent() != sent) {
            sent = far->streamedBytesSent();
            still.start();
        } else if (still.elapsed() > 200) {
            break;
        }
        QThread::msleep(5);
    }
    // It may have ended before this thread was busy.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    settle();

    QVERIFY(sentTexts(true).isEmpty());
    if (body > (1 << 20)) {
        // What left the service is what the sockets' buffers hold, not the body.
        QVERIFY2(far->streamedBytesSent() < body / 4,
                 qPrintable(QString::number(far->streamedBytesSent())));
    } else if (body <= 8192) {
        // Read as it came, not inflated.
        QCOMPARE(
            log.lines().filter(QStringLiteral("conference reply 200 of %1 bytes").arg(body)).size(),
            1);
    }
    QVector<HttpRequest> requests;
    there([&] { requests = far->requests(); });
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Accept-Encoding"), QByteArray("identity"));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestConferenceLink)
#include "tst_conferencelink.moc"
