// Mass mailing against the test server: alice writes to her contacts, one of whose dialog keys
// she already holds, one whose key comes with the server's reply and one for whom there is
// none; a contact she only asked to authorise and she herself get nothing. Each text that
// leaves is opened by open_buffer.py under the key the dialog uses. The pauses between the
// recipients are fired by hand.
#include "InterfaceLanguage.h"
#include "SandboxTestMain.h"
#include "ServerFixture.h"

#include "admin/MassMailingWidget.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ModalHooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

using Administration::MassMailingWidget;

namespace {

const int Alice = 1001;
const int Bob = 1002;   // his dialog key is fetched before the mailing
const int Carol = 1003; // has no key pair: no dialog key can exist
const int Dave = 1004;  // his key comes with the server's reply
const int DaveVersion = 3;
const QByteArray DaveKey =
    QByteArray::fromHex("5f0c1e2d3b4a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0");

struct Frame {
    QString command;
    QJsonObject json;
};

// The texts open_buffer.py reads from the buffers under `key`; a null entry for a buffer the
// key does not open. Empty when the script failed.
QJsonArray opened(const QByteArray &key, const QStringList &buffers)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/open_buffer.py"),
                  QString::fromLatin1(key.toHex())});
    python.write(QJsonDocument(QJsonArray::fromStringList(buffers)).toJson());
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

class TestMassMailing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idleForm();
    void sendsToAuthorisedContactsWithKeys();
    void lengths_data();
    void lengths();
    void logOutDuringMailing();
    void widgetGoneBeforeKeyReply();
    void skippedNamesShowAsTheyAre();
    void whatCannotGoOutIsListedNotCounted_data();
    void whatCannotGoOutIsListedNotCounted();
    void gallery_data();
    void gallery();

private:
    bool logIn();
    // Fires the pending pause; false when none is pending.
    bool firePause(MassMailingWidget &widget);
    void start(MassMailingWidget &widget, const QString &text);
    QVector<Frame> sent(const QString &command) const;
    // What reached the server, as opposed to what the client wrote on no socket.
    QList<int> messagesReceived() const;

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    QVector<Frame> frames;
    int frank = 0;
};

void TestMassMailing::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
    // Each frame leaves as "command=json".
    client->setFrameTap([this](const QString &frame) {
        const int split = frame.indexOf(QLatin1Char('='));
        frames << Frame{frame.left(split),
                        QJsonDocument::fromJson(frame.mid(split + 1).toUtf8()).object()};
    });
}

void TestMassMailing::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    TestServerState &state = server->state();
    state.setContactEntry(Alice, QJsonObject{{"id", Dave}, {"auth", "authed"}});
    state.dialogKeyTable[TestServerState::dialog(Alice, Dave)].insert(DaveVersion, DaveKey);
    state.account(Carol)->privateKey.clear();
    state.account(Carol)->publicKey.clear();
    frank = state.addAccount("frank", "Frank Requested", TestServerState::credential("frank-8"));
    state.setContactEntry(Alice, QJsonObject{{"id", frank}, {"auth", "requested"}});
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(logIn());
    frames.clear();
}

void TestMassMailing::cleanup()
{
    ModalHooks::setDialogAnswerer({});
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestMassMailing::logIn()
{
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-1"));
    if (!received.wait(20000))
        return false;
    ContactList *list = ContactList::instance();
    ZD_User *bob = list->findUser(Bob);
    if (!bob || !list->findUser(Carol) || !list->findUser(Dave) || !list->findUser(frank))
        return false;
    // Bob's dialog key is held already, as after opening his conversation.
    bool arrived = false;
    ZD_Crypt::instance()->requestGroupKey(bob, [&arrived] { arrived = true; });
    return QTest::qWaitFor([&arrived] { return arrived; }, 20000) && !bob->lastKey().isEmpty() &&
           list->findUser(Dave)->lastKey().isEmpty() && list->findUser(Carol)->lastKey().isEmpty();
}

bool TestMassMailing::firePause(MassMailingWidget &widget)
{
    QTimer *pause = widget.pauseTimer();
    if (!pause->isActive())
        return false;
    pause->stop();
    return QMetaObject::invokeMethod(pause, "timeout");
}

void TestMassMailing::start(MassMailingWidget &widget, const QString &text)
{
    // No pause ends by itself: each is fired by hand.
    widget.pauseTimer()->setInterval(24 * 3600 * 1000);
    widget.findChild<QTextEdit *>("message")->setPlainText(text);
    QTest::mouseClick(widget.findChild<QPushButton *>("sendBtn"), Qt::LeftButton);
}

QVector<Frame> TestMassMailing::sent(const QString &command) const
{
    QVector<Frame> found;
    for (const Frame &frame : frames) {
        if (frame.command == command)
            found << frame;
    }
    return found;
}

QList<int> TestMassMailing::messagesReceived() const
{
    QList<int> to;
    for (const KorvainTestServer::Frame &frame : server->frames(QStringLiteral("sendMsg")))
        to << frame.object.value("to").toInt();
    return to;
}

void TestMassMailing::idleForm()
{
    MassMailingWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.findChild<QLabel *>("header")->text(), QStringLiteral("Массовая рассылка"));
    QCOMPARE(widget.findChild<QPushButton *>("sendBtn")->text(), QStringLiteral("Отправить"));
    QVERIFY(widget.findChild<QPushButton *>("sendBtn")->isVisible());
    QVERIFY(!widget.findChild<QProgressBar *>("progressBar")->isVisible());
    QVERIFY(!widget.findChild<QWidget *>("progress")->isVisible());
    QVERIFY(!widget.findChild<QTextEdit *>("message")->isReadOnly());
    QCOMPARE(widget.findChild<QProgressBar *>("progressBar")->value(), 0);
    QCOMPARE(widget.pauseTimer()->interval(), 200);
    QVERIFY(widget.pauseTimer()->isSingleShot());
}

void TestMassMailing::sendsToAuthorisedContactsWithKeys()
{
    ContactList *list = ContactList::instance();
    ZD_User *bob = list->findUser(Bob);
    MassMailingWidget widget;
    widget.show();
    QSignalSpy finished(&widget, &MassMailingWidget::mailingFinished);
    const QString text = QStringLiteral("Собрание в 10:00 ✓ — meeting at ten");
    start(widget, "  \n" + text + "\t\n");

    auto *send = widget.findChild<QPushButton *>("sendBtn");
    auto *bar = widget.findChild<QProgressBar *>("progressBar");
    auto *editor = widget.findChild<QTextEdit *>("message");
    QVERIFY(widget.isSending());
    QVERIFY(!send->isVisible());
    QVERIFY(bar->isVisible());
    QVERIFY(editor->isReadOnly());
    QVERIFY(!widget.findChild<QWidget *>("progress")->isVisible());
    QCOMPARE(bar->maximum(), 5);
    QCOMPARE(widget.findChild<QLabel *>("count")->text(), QStringLiteral("5"));

    // Alice herself is passed over without a pause; bob's key is there: his text leaves at once
    // and the pause before the next recipient runs.
    QCOMPARE(sent("sendMsg").size(), 1);
    QCOMPARE(sent("sendMsg").first().json.value("to").toInt(), Bob);
    QVERIFY(sent("getGroupKey").isEmpty());
    QCOMPARE(bar->value(), 2);

    // Nothing more leaves until the pause ends; then carol's key is asked for, then dave's,
    // each followed by its pause; frank (only requested) ends the mailing without one.
    QVERIFY(firePause(widget));
    QCOMPARE(sent("getGroupKey").size(), 1);
    QCOMPARE(sent("getGroupKey").last().json.value("user_id").toInt(), Carol);
    QVERIFY(firePause(widget));
    QCOMPARE(sent("getGroupKey").size(), 2);
    QCOMPARE(sent("getGroupKey").last().json.value("user_id").toInt(), Dave);
    QCOMPARE(finished.count(), 0);
    QVERIFY(firePause(widget));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!widget.pauseTimer()->isActive());
    QVERIFY(!widget.isSending());
    QVERIFY(send->isVisible());
    QVERIFY(!bar->isVisible());
    QVERIFY(!editor->isReadOnly());

    // The key replies come after the mailing: dave's text under his new key, carol listed.
    QTRY_COMPARE_WITH_TIMEOUT(sent("sendMsg").size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(widget.skippedContacts(), QStringList{list->findUser(Carol)->name()},
                              20000);
    QVERIFY(widget.findChild<QLabel *>("skipped")->text().contains(list->findUser(Carol)->name()));
    // Carol got nothing: she is listed, not counted.
    QCOMPARE(bar->value(), 4);
    QCOMPARE(widget.findChild<QLabel *>("value")->text(), QStringLiteral("4"));

    const QVector<Frame> messages = sent("sendMsg");
    QCOMPARE(messages.size(), 2);
    const struct {
        int to;
        QByteArray key;
        int version;
    } expected[] = {{Bob, bob->lastKey(), bob->lastKeyVersion()}, {Dave, DaveKey, DaveVersion}};
    QCOMPARE(list->findUser(Dave)->lastKey(), DaveKey);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject json = messages.at(i).json;
        QCOMPARE(json.value("to").toInt(), expected[i].to);
        QCOMPARE(json.value("key_version").toInt(), expected[i].version);
        QCOMPARE(json.value("crypted").toInt(), 1);
        QCOMPARE(json.value("type").toString(), QStringLiteral("test"));
        const QJsonArray texts = opened(expected[i].key, {json.value("msg").toString()});
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().toString(), text);
    }
    // Another dialog's key opens neither.
    QCOMPARE(opened(DaveKey, {messages.first().json.value("msg").toString()}).first(),
             QJsonValue(QJsonValue::Null));
}

void TestMassMailing::lengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("warning");

    const QString empty = QStringLiteral("Пустое сообщение.");
    const QString emptyText = QStringLiteral("Отправляемое сообщение не может быть пустым.");
    const QString longTitle = QStringLiteral("Превышенна максимальная длинна сообщения.");
    const QString longText =
        QStringLiteral("Отправляемое сообщение не может быть длиннее 4096 символов");
    QTest::newRow("empty") << QString() << empty << emptyText;
    QTest::newRow("blanks and line breaks") << QStringLiteral(" \n\t\n  ") << empty << emptyText;
    QTest::newRow("4096") << QString(4096, QChar(0x0436)) << QString() << QString();
    QTest::newRow("4096 within blanks") << "\n  " + QString(4095, 'x') + "y  \n"
                                        << QString() << QString();
    QTest::newRow("4097") << QString(4097, 'x') << longTitle << longText;
}

void TestMassMailing::lengths()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, warning);

    QStringList boxes;
    ModalHooks::setDialogAnswerer([&boxes](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        boxes << (box ? box->windowTitle() + " | " + box->text() : QStringLiteral("?"));
        return int(QMessageBox::Ok);
    });
    MassMailingWidget widget;
    widget.show();
    start(widget, text);
    auto *editor = widget.findChild<QTextEdit *>("message");
    if (!title.isEmpty()) {
        QCOMPARE(boxes, QStringList{title + " | " + warning});
        QVERIFY(!widget.isSending());
        QVERIFY(!widget.pauseTimer()->isActive());
        QVERIFY(frames.isEmpty());
        QCOMPARE(editor->toPlainText(), text);
        QVERIFY(!editor->isReadOnly());
        QVERIFY(widget.findChild<QPushButton *>("sendBtn")->isVisible());
        return;
    }
    QVERIFY(boxes.isEmpty());
    QCOMPARE(sent("sendMsg").size(), 1);
    ZD_User *bob = ContactList::instance()->findUser(Bob);
    const QJsonArray texts =
        opened(bob->lastKey(), {sent("sendMsg").first().json.value("msg").toString()});
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().toString(), text.trimmed());
    while (firePause(widget)) {
    }
    QVERIFY(!widget.isSending());
}

void TestMassMailing::logOutDuringMailing()
{
    MassMailingWidget widget;
    widget.show();
    start(widget, QStringLiteral("до выхода"));
    QVERIFY(firePause(widget));
    QCOMPARE(sent("getGroupKey").size(), 1);

    // The log-out drops every contact while carol's key request is out and a pause runs.
    ServerFixture::reset(client);
    QVERIFY(!widget.isSending());
    QVERIFY(!widget.pauseTimer()->isActive());
    QVERIFY(widget.findChild<QPushButton *>("sendBtn")->isVisible());
    QVERIFY(!widget.findChild<QTextEdit *>("message")->isReadOnly());
    // A pause that ends anyway reaches no contact.
    QMetaObject::invokeMethod(widget.pauseTimer(), "timeout");
    QCOMPARE(sent("sendMsg").size(), 1);
    QCOMPARE(sent("getGroupKey").size(), 1);

    // The next account mails as usual.
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(logIn());
    frames.clear();
    start(widget, QStringLiteral("после входа"));
    QCOMPARE(sent("sendMsg").size(), 1);
    while (firePause(widget)) {
    }
    QTRY_COMPARE_WITH_TIMEOUT(sent("sendMsg").size(), 2, 20000);
}

void TestMassMailing::widgetGoneBeforeKeyReply()
{
    auto *widget = new MassMailingWidget;
    widget->show();
    start(*widget, QStringLiteral("никому"));
    QVERIFY(firePause(*widget));
    QVERIFY(firePause(*widget));
    QCOMPARE(sent("getGroupKey").size(), 2);
    delete widget;
    // Dave's key arrives for a page that is no more: nothing is sent for it.
    ZD_User *dave = ContactList::instance()->findUser(Dave);
    QTRY_VERIFY_WITH_TIMEOUT(!dave->lastKey().isEmpty(), 20000);
    QCOMPARE(sent("sendMsg").size(), 1);
}

// A name with markup in it is listed as it is, not read as markup.
void TestMassMailing::skippedNamesShowAsTheyAre()
{
    const QString name = QStringLiteral("<b>Carol</b> <img src=\"carol.png\">");
    ContactList::instance()->findUser(Carol)->setName(name);
    MassMailingWidget widget;
    widget.show();
    start(widget, QStringLiteral("Собрание в 10:00"));
    while (firePause(widget)) {
    }
    QTRY_COMPARE_WITH_TIMEOUT(widget.skippedContacts(), QStringList{name}, 20000);

    const QLabel *skipped = widget.findChild<QLabel *>("skipped");
    const bool rich = skipped->textFormat() == Qt::RichText ||
                      (skipped->textFormat() == Qt::AutoText && Qt::mightBeRichText(skipped->text()));
    const QString shown = rich ? QTextDocumentFragment::fromHtml(skipped->text()).toPlainText()
                               : skipped->text();
    QVERIFY2(shown.endsWith(name), qPrintable(shown));
}

void TestMassMailing::whatCannotGoOutIsListedNotCounted_data()
{
    QTest::addColumn<QString>("outage");
    QTest::newRow("down at the press") << "before";
    QTest::newRow("dropped after the first recipient") << "after bob";
    QTest::newRow("dropped while carol's key is asked for") << "during carol's key";
    QTest::newRow("logged out while carol's key is asked for") << "logout during carol's key";
}

// The connection goes down before or during a mailing: no recipient it could not reach is
// counted as sent, each is listed as not sent for want of a connection, and the page says so
// until the next log-in. Down at the press, nothing starts and the text stays to be sent again.
void TestMassMailing::whatCannotGoOutIsListedNotCounted()
{
    QFETCH(QString, outage);
    ContactList *list = ContactList::instance();
    const QString carol = list->findUser(Carol)->name();
    const QString dave = list->findUser(Dave)->name();
    MassMailingWidget widget;
    widget.show();
    auto *notice = widget.findChild<QLabel *>("notice");
    auto *bar = widget.findChild<QProgressBar *>("progressBar");
    auto *editor = widget.findChild<QTextEdit *>("message");
    auto *skipped = widget.findChild<QLabel *>("skipped");
    QVERIFY(notice && bar && editor && skipped);
    QSignalSpy finished(&widget, &MassMailingWidget::mailingFinished);
    // Dave's key is held: nothing but the connection keeps his text from going out.
    bool arrived = false;
    ZD_Crypt::instance()->requestGroupKey(list->findUser(Dave), [&arrived] { arrived = true; });
    QTRY_VERIFY_WITH_TIMEOUT(arrived, 20000);
    QCOMPARE(list->findUser(Dave)->lastKey(), DaveKey);
    server->clearRecords();
    const auto goDown = [&] {
        if (outage.startsWith("logout")) {
            server->sendJson({{"command", "logout"}});
        } else {
            QSignalSpy dropped(client, &WSClient::connectionError);
            server->dropConnection();
            QVERIFY(dropped.wait(20000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!client->isOnline(), 20000);
    };
    const QString text = QStringLiteral("рассылка во время обрыва");

    if (outage == "before") {
        goDown();
        start(widget, text);
        QVERIFY(!widget.isSending());
        QVERIFY(!editor->isReadOnly());
        QCOMPARE(editor->toPlainText(), text);
        QVERIFY(widget.findChild<QPushButton *>("sendBtn")->isVisible());
        QCOMPARE(bar->value(), 0);
    } else {
        if (outage.contains("carol's key"))
            server->holdReplies(QStringLiteral("group_key"));
        start(widget, text);
        QTRY_COMPARE_WITH_TIMEOUT(messagesReceived(), QList<int>{Bob}, 20000);
        if (outage.contains("carol's key")) {
            QVERIFY(firePause(widget));
            QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("getGroupKey")).size(), 1,
                                      20000);
        }
        goDown();
        while (firePause(widget)) {
        }
        QCOMPARE(finished.count(), 1);
        // Alice passed over, bob sent, frank passed over: three of five, and no more.
        QCOMPARE(bar->value(), 3);
        QCOMPARE(widget.findChild<QLabel *>("value")->text(), QStringLiteral("3"));
        // Carol's request was dropped with the connection: her end comes from the event loop,
        // after dave's or before it.
        const auto unreached = [&widget] {
            QStringList names = widget.unreachedContacts();
            names.sort();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(unreached(), (QStringList{carol, dave}), 20000);
        QVERIFY(widget.skippedContacts().isEmpty());
        QVERIFY(skipped->isVisible());
        const QString listed = skipped->text();
        QVERIFY2(listed.startsWith(QStringLiteral("Не отправлено, нет соединения с сервером: ")) &&
                     listed.contains(carol) && listed.contains(dave),
                 qPrintable(listed));
    }
    QVERIFY(notice->isVisible());
    QVERIFY(!notice->property("unsentText").toString().isEmpty());
    QCOMPARE(notice->text(), notice->property("unsentText").toString());
    QCOMPARE(messagesReceived(), outage == "before" ? QList<int>() : QList<int>{Bob});

    // Logged in again: the notice goes, the list of those not reached stays, and the text goes
    // out when sent again.
    server->holdReplies(QStringLiteral("group_key"), false);
    if (!server->isConnected())
        QVERIFY(ServerFixture::connectAndGreet(client, server));
    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-1"));
    QVERIFY(listed.wait(20000));
    QVERIFY(notice->isHidden());
    QCOMPARE(skipped->isVisible(), outage != "before");
    server->clearRecords();
    start(widget, text);
    while (firePause(widget)) {
    }
    QTRY_COMPARE_WITH_TIMEOUT(messagesReceived(), (QList<int>{Bob, Dave}), 20000);
    QVERIFY(notice->isHidden());
}

void TestMassMailing::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("skippedText");
    QTest::addColumn<QString>("unreachedText");
    QTest::addColumn<QString>("noticeText");
    QTest::newRow("ru") << "ru" << QStringLiteral("Массовая рассылка")
                        << QStringLiteral("Не отправлено, нет ключа диалога: ")
                        << QStringLiteral("Не отправлено, нет соединения с сервером: ")
                        << QStringLiteral("Нет соединения с сервером: рассылка дошла не до всех. "
                                          "Кому она не отправлена, указано ниже.");
    QTest::newRow("en") << "en" << QStringLiteral("Mass mailing")
                        << QStringLiteral("Not sent, no conversation key: ")
                        << QStringLiteral("Not sent, no connection to the server: ")
                        << QStringLiteral("No connection to the server: the mailing did not reach "
                                          "everyone. Those it was not sent to are listed below.");
}

// The page idle, while sending, after a mailing that left a contact out and after one that the
// connection cut short, in both languages; KORVAIN_TEST_BINARY_DIR/gallery keeps the pictures.
void TestMassMailing::gallery()
{
    QFETCH(QString, language);
    QFETCH(QString, header);
    QFETCH(QString, skippedText);
    QFETCH(QString, unreachedText);
    QFETCH(QString, noticeText);
    const InterfaceLanguage translation(language);
    QVERIFY(translation.isLoaded());
    QDir out(qEnvironmentVariable("KORVAIN_TEST_BINARY_DIR", QDir::currentPath()));
    QVERIFY(out.mkpath(QStringLiteral("gallery")));
    QVERIFY(out.cd(QStringLiteral("gallery")));
    auto save = [&](QWidget &widget, const char *state) {
        return widget.grab().save(out.filePath(
            QStringLiteral("massmailing-%1-%2.png").arg(language, QLatin1String(state))));
    };

    MassMailingWidget widget;
    widget.resize(599, 426);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.findChild<QLabel *>("header")->text(), header);
    QVERIFY(save(widget, "idle"));
    start(widget, language == "ru" ? QStringLiteral("Добрый день, коллеги!")
                                   : QStringLiteral("Good afternoon, colleagues!"));
    QVERIFY(save(widget, "sending"));
    while (firePause(widget)) {
    }
    const QString carol = ContactList::instance()->findUser(Carol)->name();
    QTRY_COMPARE_WITH_TIMEOUT(widget.skippedContacts(), QStringList{carol}, 20000);
    QCOMPARE(widget.findChild<QLabel *>("skipped")->text(), skippedText + carol);
    QVERIFY(save(widget, "done"));

    // Bob's text goes out, then the connection is gone for the rest.
    start(widget,
          language == "ru" ? QStringLiteral("Добрый вечер!") : QStringLiteral("Good evening!"));
    client->overrideOnline(false);
    while (firePause(widget)) {
    }
    client->overrideOnline(std::nullopt);
    const QString dave = ContactList::instance()->findUser(Dave)->name();
    QCOMPARE(widget.findChild<QLabel *>("skipped")->text(), unreachedText + carol + ", " + dave);
    QCOMPARE(widget.findChild<QLabel *>("notice")->text(), noticeText);
    QVERIFY(save(widget, "cut-short"));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestMassMailing)
#include "tst_massmailing.moc"
