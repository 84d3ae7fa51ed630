// A note, error or question shown in answer to the server while the connection drops under it.
// The reply comes through the socket from the test server; the box is answered only once the
// connection has gone and what it freed is freed. The client lives on and connects again.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"
#include "KorvainTestServer.h"

#include "conversations/ChatEditWidget.h"
#include "contacts/ContactSelectionWidget.h"
#include "files/DownloadManager.h"
#include "files/FileItemModel.h"
#include "files/FilesWidget.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/SecurityWidget.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"

#include <QLineEdit>
#include <QSignalSpy>

using namespace groupchat;

namespace {

// Each answers one reply of the server with a box of its own.
enum class Site {
    SessionList,       // the session list refused
    SessionEnd,        // ending a session refused
    InvitationSent,    // the three-second note
    InvitationRefused, // the error box
    SearchCode,        // the code's dialog, then the note that it was copied
    FileDeletion,      // the file browser's deletion refused
    ChatNotSaved,      // a member's public key never came
    MissingKey,        // a download's key reply brought no key
};

// Reduces a dialog to one string that can be compared with the expected list: the title for a
// message box, "note" for the information dialog, and "code " plus the field's text for the code
// dialog, so K7-19 becomes "code K7-19". An unrecognised dialog gives "?", which matches no row
// and so fails the test.
QString describe(QDialog &dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(&dialog))
        return box->windowTitle();
    if (qobject_cast<QZDWidgetInfoDialog *>(&dialog))
        return QStringLiteral("note");
    // This dialog is recognised by the object name of its line edit, so renaming that field would
    // turn the result into "?".
    if (auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("code")))
        return QStringLiteral("code ") + code->text();
    return QStringLiteral("?");
}

} // namespace

// Needed for Site to travel through the test table as a QVariant; the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Site)

class TestRepliesOnDrop : public QObject {
    Q_OBJECT
    Fixture fixture;
    // Made anew for each row by init() and deleted by cleanup(), while the client below is the one
    // shared instance that all rows use.
    KorvainTestServer *server = nullptr;
    WSClient *client = WSClient::instance();

    // Starts the client and succeeds only when both ends have reported the connection, since a row
    // makes the server send straight afterwards. It serves both the first connection and the one
    // after the drop.
    bool connectToServer()
    {
        // Both spies exist before start(), so a signal emitted early is still counted.
        QSignalSpy connected(client, &WSClient::connected);
        QSignalSpy serverSide(server, &KorvainTestServer::clientConnected);
        client->start(server->address());
        // QSignalSpy::wait() sees only signals that arrive during the wait. The count is checked
        // first because the server may already have reported while the client's signal was
        // awaited.
        return (connected.count() > 0 || connected.wait(10000))
            && (serverSide.count() > 0 || serverSide.wait(10000));
    }

    // The page that answers the reply, wired as its section wires it, and the reply sent.
    std::unique_ptr<QWidget> answerFrom(Site site);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aBoxOpenWhileTheConnectionDrops_data();
    void aBoxOpenWhileTheConnectionDrops();
};

void TestRepliesOnDrop::initTestCase()
{
    // The embedded root decides whether the client can accept the test server. A skip here, in
    // initTestCase(), skips every row.
    QFile embedded(QStringLiteral(":/certificate/operator-root-1.pem"));
    QVERIFY(embedded.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> roots = QSslCertificate::fromData(embedded.readAll());
    // value(0) yields a null certificate when the path holds none, which leads to the skip instead
    // of an out-of-range access.
    if (!roots.contains(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()).value(0)))
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

// Runs before every row. The server must be listening before the client is given its address.
void TestRepliesOnDrop::init()
{
    fixture.start();
    server = new KorvainTestServer(this);
    QVERIFY(server->listen());
    QVERIFY(connectToServer());
}

// Runs after every row, failed ones included. The client is stopped while the server still exists,
// and the pointer is cleared because init() assigns a new server.
void TestRepliesOnDrop::cleanup()
{
    client->stop();
    delete server;
    server = nullptr;
    fixture.stop();
}

// The caller must keep the returned page alive while it waits, as the page receives the reply and
// is the parent of the box. A null result means the request that the reply should answer was not
// made exactly once.
std::unique_ptr<QWidget> TestRepliesOnDrop::answerFrom(Site site)
{
    // A direct connection runs the slot inside the client's emit, so the box's event loop, and the
    // drop within it, run with the emitting code still on the stack.
    const auto direct = Qt::DirectConnection;
    switch (site) {
    case Site::SessionList:
    case Site::SessionEnd: {
        auto page = std::make_unique<SecurityWidget>();
        connect(client, &WSClient::onSessionList, page.get(), &SecurityWidget::onSessionList);
        connect(client, &WSClient::onTerminateSession, page.get(),
                &SecurityWidget::onTerminateSession);
        server->sendJson(site == Site::SessionList
                             ? QJsonObject{{"command", "get_session_list"}, {"status", "error"},
                                           {"error_code", 5}}
                             : QJsonObject{{"command", "terminate_session"}, {"status", "error"},
                                           {"error_code", 7}});
        return page;
    }
    case Site::InvitationSent:
    case Site::InvitationRefused:
    case Site::SearchCode: {
        auto page = std::make_unique<AccountWidget>();
        connect(client, &WSClient::onSendInvite, page.get(), &AccountWidget::responseSendInvite);
        connect(client, &WSClient::onUserSearchCode, page.get(),
                &AccountWidget::responseUserSearchCode);
        // The two invitation sites differ only in error_code: 0 leads to the note, 3 to the error
        // box.
        if (site == Site::SearchCode)
            server->sendJson({{"command", "getNewUserSearchCode"},
                              {"payload", QJsonObject{{"code", "K7-19"}}}});
        else
            server->sendJson({{"command", "create_admin_invite"},
                              {"error_code", site == Site::InvitationSent ? 0 : 3}});
        return page;
    }
    case Site::FileDeletion: {
        auto page = std::make_unique<FileSystem::FilesWidget>();
        connect(client, &WSClient::deleteFileResult, page.get(),
                &FileSystem::FilesWidget::deleteFile, direct);
        server->sendJson({{"command", "deleteFile"}, {"status", "error"}, {"file_id", 3}});
        return page;
    }
    case Site::ChatNotSaved: {
        // The current user and Anna have public keys and user 7 has an empty one, so creating the
        // chat has to request a key first. The reply's empty payload then leaves that key missing.
        ContactList::currentUser()->setPublicKey(fileBytes(AlicePubFile));
        fixture.user(AnnaId)->setPublicKey(fileBytes(BobPubFile));
        fixture.user(7)->setPublicKey(QByteArray());
        auto page = std::make_unique<ChatEditWidget>();
        page->resetForm();
        page->picker()->setSelectedIds({fixture.user(AnnaId), fixture.user(7)});
        page->nameEdit()->setText(QStringLiteral("Команда"));
        page->createChat();
        const QList<QJsonObject> asked = fixture.take(QStringLiteral("keys.public_key.fetch"));
        if (asked.size() != 1)
            return nullptr;
        // The action_id is copied from the captured request, so the reply answers that very
        // request.
        server->sendJson({{"command", "keys.public_key.fetch"},
                          {"payload", QJsonObject()},
                          {"action_id", asked.first().value("action_id")}});
        return page;
    }
    case Site::MissingKey: {
        auto page = std::make_unique<FileSystem::FilesWidget>();
        ZD_User *anna = fixture.user(AnnaId);
        // Anna holds key version 1 while the record below names version 9, so the download must
        // ask for a key.
        anna->setKey(1, CLDeclarations::GKData{QDateTime::currentDateTime(), true, KeyV1});
        FileSystem::FileItemPtr record(new FileSystem::FileItemModel(
            QJsonObject{{"file_id", 31}, {"name", "report.pdf"}, {"account_id", OwnId},
                        {"user_id", AnnaId}, {"key_version", 9}, {"file_key", "key-31"}}));
        record->owner = anna;
        page->downloadManager->addFile(QStringLiteral("unused.pdf"), record);
        const QList<QJsonObject> asked = fixture.take(QStringLiteral("getGroupKey"));
        if (asked.size() != 1)
            return nullptr;
        // Names the same users and request but carries no key field.
        server->sendJson({{"command", "group_key"},
                          {"your_id", OwnId},
                          {"user_id", AnnaId},
                          {"action_id", asked.first().value("action_id")}});
        return page;
    }
    }
    return nullptr;
}

void TestRepliesOnDrop::aBoxOpenWhileTheConnectionDrops_data()
{
    // The list is compared whole and in order, so a missing, extra or repeated box fails the row.
    QTest::addColumn<Site>("site");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("session list refused") << Site::SessionList
                                          << QStringList{"Ошибка списка сессий"};
    QTest::newRow("session end refused") << Site::SessionEnd
                                         << QStringList{"Ошибка деактивации сессии"};
    QTest::newRow("invitation sent") << Site::InvitationSent
                                     << QStringList{"note"};
    QTest::newRow("invitation refused") << Site::InvitationRefused << QStringList{"Ошибка"};
    QTest::newRow("search code copied")
        << Site::SearchCode << QStringList{"code K7-19", "note"};
    QTest::newRow("file deletion refused") << Site::FileDeletion
                                           << QStringList{"Ошибка удаления файла"};
    QTest::newRow("chat not saved") << Site::ChatNotSaved << QStringList{"Чат не сохранён"};
    QTest::newRow("download key missing") << Site::MissingKey
                                          << QStringList{"Отсутствует ключ шифрования"};
}

void TestRepliesOnDrop::aBoxOpenWhileTheConnectionDrops()
{
    QFETCH(Site, site);
    QFETCH(QStringList, shown);

    QStringList seen;
    bool dropped = false;
    bool parented = true;
    // Installed before the reply is requested, so the first box already finds it. It blocks until
    // the drop has been handled, which keeps the box open throughout.
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        seen << describe(dialog);
        // Stays false once any dialog lacks a parent, whatever later dialogs have.
        parented = parented && dialog.parentWidget();
        // Only the first box drops the connection. For the search code, the dialog is open during
        // the drop and the note follows with the connection already gone.
        if (seen.size() == 1) {
            QSignalSpy errors(client, &WSClient::connectionError);
            server->dropConnection();
            dropped = errors.wait(10000);
            // What the drop released goes now, as in any loop that runs while the box is open.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The result handed back has to suit the dialog: a message box reports a standard button,
        // other dialogs an accept code.
        return qobject_cast<QMessageBox *>(&dialog) ? int(QMessageBox::Ok)
                                                    : int(QDialog::Accepted);
    });
    const std::unique_ptr<QWidget> page = answerFrom(site);
    QVERIFY(page);
    // The wait runs the event loop that delivers the reply. It cannot compare again until the
    // answerer returns, so dropped is settled by the time the lists match.
    QTRY_COMPARE_WITH_TIMEOUT(seen, shown, 10000);
    QVERIFY(dropped);
    // Each belongs to its page.
    QVERIFY(parented);
    // Connecting again with the same client, while the page still exists, shows that the client
    // survived the drop.
    QVERIFY(connectToServer());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestRepliesOnDrop)
#include "tst_repliesondrop.moc"
