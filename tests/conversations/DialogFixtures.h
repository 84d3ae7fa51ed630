#pragma once

#include "../contactpanel/PanelFixtures.h"

#include "app/ServerParameters.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ModalHooks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <memory>

// The dialog tests run the real window behind the contact flow: frames go in through the
// connection's injector and the requests are read at its frame tap, exactly as they would be
// sent. The contact list is tests/contacts' fixture for account 100 (Anna 5 authed, Boris 6
// requested, Вера 7 authed, Gleb 8 undefined).
namespace dialog {

const int OwnId = 100;
const int AnnaId = 5;
const QString AliceKeyFile =
    QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/alice.pem");
const QString AlicePubFile =
    QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/alice.pub.pem");
const QString BobKeyFile = QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/bob.pem");
const QString BobPubFile =
    QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/bob.pub.pem");
const QByteArray KeyV1("version-one-key-of-the-dialog-01");
const QByteArray KeyV3("version-three-key-of-the-dialog3");

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void inject(const QJsonObject &json)
{
    WSClient::instance()->injectFrame(
        QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

inline QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs a program on `input`; its standard output, or a null array when it failed.
inline QByteArray run(const QString &program, const QStringList &arguments,
                      const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// Base64 of `plain` wrapped by openssl for the holder of the public key file (RSA-OAEP, SHA-1).
inline QByteArray wrapFor(const QString &publicKeyFile, const QByteArray &plain)
{
    return run(QStringLiteral("openssl"),
               {"pkeyutl", "-encrypt", "-pubin", "-inkey", publicKeyFile, "-pkeyopt",
                "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt",
                "rsa_mgf1_md:sha1"},
               plain)
        .toBase64();
}

// The message text of an encrypted buffer, opened without the client's code: the buffer's
// body by `openssl enc -d -aes-256-ecb -nopad`, then the CRC-32 (little-endian, in front) and
// the PKCS#7 padding checked by Python's zlib. Null when any step fails.
inline QByteArray openBuffer(const QString &base64, const QByteArray &key)
{
    const QByteArray buffer = QByteArray::fromBase64(base64.toLatin1());
    if (buffer.size() < 18 || buffer.at(0) != 0 || buffer.at(1) != 0)
        return QByteArray();
    const QByteArray body = run(QStringLiteral("openssl"),
                                {"enc", "-d", "-aes-256-ecb", "-nopad", "-K",
                                 QString::fromLatin1(key.toHex())},
                                buffer.mid(2));
    if (body.isEmpty())
        return QByteArray();
    const QByteArray script =
        "import sys,zlib\n"
        "b=sys.stdin.buffer.read()\n"
        "n=b[-1]\n"
        "assert 1<=n<=16 and b[-n:]==bytes([n])*n\n"
        "d=b[4:-n]\n"
        "assert zlib.crc32(d)==int.from_bytes(b[:4],'little')\n"
        "sys.stdout.write('ok'+d.hex())\n";
    const QByteArray out = run(QStringLiteral("python3"), {"-c", QString::fromLatin1(script)},
                               body);
    if (!out.startsWith("ok"))
        return QByteArray();
    QByteArray plain = QByteArray::fromHex(out.mid(2));
    if (plain.isNull())
        plain = QByteArray("");
    return plain;
}

// A record of a text the contact sent, encrypted with `key` under `version`.
inline QJsonObject textRecord(int id, const QString &text, const QByteArray &key, int version,
                              int from = AnnaId, int to = OwnId)
{
    return QJsonObject{
        {"command", "newmsg"},
        {"msg_id", id},
        {"from", from},
        {"to", to},
        {"receivedtime", 1718000000 + id},
        {"key_version", version},
        {"crypted", 1},
        {"msg", QString::fromLatin1(ZD_Crypt::encrypt(text.toUtf8(), key).toBase64())}};
}

// Every message of the model, top to bottom.
inline QVector<BaseMessage *> messagesOf(const ChatModel *model)
{
    QVector<BaseMessage *> all;
    for (int row = 0; row < model->rowCount(); ++row)
        all += model->index(row).data().value<QVector<BaseMessage *>>();
    return all;
}

// "text" of each text message, "undecrypted:<id>" for an undecryptable row; other rows left out.
inline QStringList shownTexts(const ChatModel *model)
{
    QStringList shown;
    for (BaseMessage *message : messagesOf(model)) {
        if (auto *text = dynamic_cast<UserSimpleMessage *>(message))
            shown << text->text();
        else if (dynamic_cast<SystemUndecryptedMessage *>(message))
            shown << QStringLiteral("undecrypted:%1").arg(message->id);
    }
    return shown;
}

// Where the page a notification is meant for stands when it comes.
enum Front { PageInFront, OtherPageCurrent, NoActiveWindow, PageClosed };

// The flow and its window over the fixture list; frames are collected from the tap.
struct Fixture {
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ContactChatFlow> flow;
    QStringList frames;

    void start()
    {
        panel::loadFixtureList();
        ServerParameters::instance()->setPrivateKey(fileBytes(AliceKeyFile));
        frames.clear();
        WSClient::instance()->setFrameTap([this](const QString &frame) { frames << frame; });
        // The tap stands for the server: what the pages send counts as sent.
        WSClient::instance()->overrideOnline(true);
        parent = std::make_unique<QWidget>();
        flow = std::make_unique<ContactChatFlow>(parent.get());
    }

    void stop()
    {
        ModalHooks::setDialogAnswerer({});
        ModalHooks::setMenuAnswerer({});
        flow.reset();
        parent.reset();
        WSClient::instance()->setFrameTap(nullptr);
        WSClient::instance()->overrideOnline(std::nullopt);
        ZD_Crypt::instance()->dropPendingRequests();
        ServerParameters::instance()->fromJson(QJsonObject());
        fixtures::reset();
    }

    Wnd_MsgHistory *window() const { return flow->historyWindow; }
    ZD_User *user(int id) const { return ContactList::instance()->findUser(id); }

    // The frames of one command, as JSON, in the order sent; taken out of the collection.
    QList<QJsonObject> take(const QString &command)
    {
        QList<QJsonObject> taken;
        const QString prefix = command + QLatin1Char('=');
        for (auto it = frames.begin(); it != frames.end();) {
            if (it->startsWith(prefix)) {
                taken << parse(it->mid(prefix.size()));
                it = frames.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // A page for the contact with the keys given, opened and shown in an active window.
    UserMessageWidget *openDialog(int id, QHash<int, QByteArray> keys = {{1, KeyV1}, {3, KeyV3}})
    {
        ZD_User *contact = user(id);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            contact->setKey(it.key(), CLDeclarations::GKData{QDateTime::currentDateTime(), true,
                                                             it.value()});
        parent->resize(800, 600);
        window()->setParent(parent.get());
        window()->resize(800, 600);
        window()->openChat(contact, true);
        parent->show();
        QApplication::setActiveWindow(parent.get());
        settle();
        return window()->userPage(contact);
    }

    // Opens contact 7's dialog, then the page under test (unless it stays closed), and leaves
    // that page in front, behind contact 7's or in a window that is not active.
    template <typename Open>
    void arrange(Front front, Open openPage)
    {
        openDialog(7);
        if (front != PageClosed)
            openPage();
        switch (front) {
        case OtherPageCurrent:
            window()->openChat(user(7), false);
            break;
        case NoActiveWindow:
            QApplication::setActiveWindow(nullptr);
            break;
        default:
            break;
        }
        settle();
        frames.clear();
    }
};

} // namespace dialog
