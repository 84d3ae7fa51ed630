// Strings from peers, other users and the server are shown as the text they are. Read as rich
// text, an <img> in a chat name, a login or a call payload makes Qt Quick fetch the picture from
// wherever it points, and a widget label reads markup and local pictures. Every screen that shows
// such strings gets them with a picture on a local listener: nothing is asked of the listener,
// and the screen shows the very characters it was given.
#include "OrganisationFixture.h"
#include "SandboxTestMain.h"

#include "admin/AdministrationWidget.h"
#include "admin/GroupWidget.h"
#include "admin/UnitWidget.h"
#include "admin/UserWidget.h"
#include "app/Application.h"
#include "app/ServerParameters.h"
#include "calls/CallWidget.h"
#include "calls/ChatCallWidget.h"
#include "chat/UserFileMessage.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdGroupView.h"
#include "contacts/ZdSearchItemView.h"
#include "contacts/ZdUserView.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/ChatInfoWidget.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "files/FileItemModel.h"
#include "files/FileItemWidget.h"
#include "notes/Director.h"
#include "notes/EntityWidget.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"
#include "notes/NoteListWidget.h"
#include "ou/Director.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/ConnectionAlertWidget.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/SessionView.h"
#include "ui/main/SettingsWidget.h"
#include "ui/widgets/ModalHooks.h"

#include <QLabel>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The rows refer to people and chats by these ids: peer() makes the contact PeerId, and chat()
// makes the chat ChatId with OwnId and PeerId as its users. A screen given only an id finds its
// names through them.
const int OwnId = 100;
const int PeerId = 51;
const int ChatId = 61;

// An HTTP server on the loopback interface that notes the path of every request and answers
// each with 404.
class Listener : public QObject {
public:
    Listener()
    {
        // No port is given, so the system picks a free one, and bait() and url() read it back. A
        // constructor cannot fail a test, so initTestCase() checks listening() instead.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                // Drops what a client sent before closing without a full request. The key is a
                // pointer, and a later socket could get the same address and inherit the old
                // bytes. The socket is the sender of this signal, so it is deleted later, not
                // here.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    bool listening() const { return server.isListening(); }

    // A peer's string that asks for a picture named `name` and says it in bold.
    QString bait(const QString &name) const
    {
        // The name goes in twice, as the picture's path and as the bold text. Read as markup, the
        // string shrinks to little more than the name; shown plainly, it keeps its tags and
        // address. That difference is what asItIs() detects.
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/%2.png\"><b>%2</b>")
            .arg(server.serverPort())
            .arg(name);
    }

    QUrl url(const QString &name) const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/%2.png").arg(server.serverPort()).arg(name));
    }

    bool asked(const QString &name) const
    {
        // Compares whole paths: a request for /peer1-after.png or /peer10.png does not count as
        // one for peer1.
        return paths.contains(QStringLiteral("/%1.png").arg(name));
    }

    // Kept for the whole run and not cleared between rows, so each row needs a picture name of its
    // own.
    QStringList paths;

private:
    void read(QTcpSocket *socket)
    {
        // A request may arrive in pieces, so bytes are gathered per socket until the blank line
        // that ends the headers.
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // "GET /peer1.png HTTP/1.1" splits into three parts, of which the second is the path.
        // value(1) gives an empty path for a line without a space, where an index would be out of
        // range.
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        paths << QString::fromLatin1(requestLine.value(1));
        // This ends the life of the buffer reference taken above, so nothing below may use it.
        buffers.remove(socket);
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes only after the reply has been written out. With one request per connection,
        // read() never has to look for a second request in the buffer.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
};

// What a label shows of its text: markup is read only when the label takes the text as rich.
QString shownText(const QLabel *label)
{
    // Automatic format is decided by the test Qt itself offers for this, so a bait in a label left
    // at its default format counts as rich and comes back without its tags.
    const Qt::TextFormat format = label->textFormat();
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Tool tips are read as rich text whenever they look like it.
QString shownToolTip(const QWidget *widget)
{
    const QString tip = widget->toolTip();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// The same for Qt Quick's text items; an item without a text format (TextInput) is plain.
QString shownText(const QQuickItem *item)
{
    const QString text = item->property("text").toString();
    const QVariant format = item->property("textFormat");
    // Reading a property the item does not have gives an invalid QVariant. Formats other than
    // plain and automatic, styled text among them, fall through to the HTML reading at the end.
    if (!format.isValid() || format.toInt() == Qt::PlainText)
        return text;
    if (format.toInt() == Qt::AutoText && !Qt::mightBeRichText(text))
        return text;
    return QTextDocumentFragment::fromHtml(text).toPlainText();
}

// Shown as it is: the text itself, or markup that shows the whole string (some screens show only
// a part of a string, such as the end of a file's name).
bool asItIs(const QString &shown, const QString &text, const QString &bait)
{
    // A plain label passes by the first test. A label with escaped markup passes by the second:
    // its text holds entities, but what is shown is the whole bait. A bait read as markup fails
    // both, since the shown text has lost the tags that the label's text still has.
    return shown == text || shown.contains(bait);
}

// Every item of the window, pop-ups included, that holds a text with `name` in it.
QList<QQuickItem *> textItems(QQuickWidget *view, const QString &name)
{
    QList<QQuickItem *> found;
    // Starts from the window's content item, not the page's root, and follows visual children,
    // because an open pop-up's items hang under the window and not under the page. Hidden items
    // are visited too, as visibility is not looked at.
    QList<QQuickItem *> items{view->quickWindow()->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->property("text").toString().contains(name))
            found << item;
        items << item->childItems();
    }
    return found;
}

// One loader fetches the pictures of an engine: once a picture asked for after the screen was
// drawn has reached the listener, anything the screen asked for while it was drawn has too.
bool askAfterwards(QQuickWidget *view, const QUrl &url)
{
    QQmlComponent component(view->engine());
    component.setData("import QtQuick 2.12\nImage {}", QUrl());
    auto *image = qobject_cast<QQuickItem *>(component.create(view->rootContext()));
    if (!image)
        return false;
    // The QObject parent makes the image die with the page; the item parent puts it into the
    // page's scene. The two are separate and setting one does not set the other.
    image->setParent(view->rootObject());
    image->setParentItem(view->rootObject());
    image->setProperty("source", url);
    return true;
}

QJsonObject organisation(const QString &bait)
{
    // The ids tie the objects together: unit 2 lies in unit 1, group 10 belongs to unit 1 and
    // links unit 2 and user 20, and user 20 is in unit 2. Each of them is named by the bait, so an
    // owner or a member shown on any page carries it too. The rows look up 2, 10 and 20, so a
    // change here must be made there as well.
    return QJsonObject{
        {"org_units",
         QJsonArray{
             QJsonObject{{"id", 1}, {"name", bait}, {"parent_ou_id", 0}, {"editable", true}},
             QJsonObject{{"id", 2}, {"name", bait}, {"parent_ou_id", 1}, {"editable", true}}}},
        {"sec_groups", QJsonArray{QJsonObject{{"id", 10},
                                              {"name", bait},
                                              {"owner_ou_id", 1},
                                              {"linked_org_units_ids", QJsonArray{2}},
                                              {"linked_users_ids", QJsonArray{20}}}}},
        {"users", QJsonArray{QJsonObject{{"id", 20},
                                         {"login", bait},
                                         {"name", bait},
                                         {"ou_id", 2},
                                         {"admin_in_ou_ids", QJsonArray{2}}}}}};
}

} // namespace

// Declared ahead because Screen takes a pointer to the class, while the class itself uses Screen
// as the type of a test column.
class TestPlainText;
// Builds a screen that shows `bait` wherever an outside string goes; the test owns what it makes.
using Screen = std::function<QWidget *(TestPlainText *, const QString &bait)>;
// Needed for addColumn and QFETCH to carry a std::function, and it must stand at global scope
// before either is used.
Q_DECLARE_METATYPE(Screen)

class TestPlainText : public QObject {
    Q_OBJECT
public:
    // Takes ownership until cleanup(), which deletes in reverse order of keeping. An object must
    // therefore be kept before the screen that shows it. A nested call does this by itself: in
    // keep(new Widget(keep(data))) the inner call runs first.
    template <typename T> T *keep(T *object)
    {
        kept.emplace_back(object);
        return object;
    }

    // A contact named by himself, and a chat of which he is a member.
    ZD_User *peer(const QString &name)
    {
        auto *user =
            new ZD_User(QJsonObject{{"id", PeerId}, {"name", name}, {"login", name}, {"auth", 1}});
        ContactList::instance()->addUser(user);
        return user;
    }
    ZD_Chat *chat(const QString &name, const QString &member = QString())
    {
        // A null member, the default, gives the contact the chat's name, so one bait reaches both.
        // Passing a member keeps the two apart, as the row on companions does with a harmless chat
        // name. The contact is added before the chat that lists him.
        peer(member.isNull() ? name : member);
        auto *chat = new ZD_Chat(QJsonObject{{"id", ChatId},
                                             {"name", name},
                                             {"owner", PeerId},
                                             {"users", QJsonArray{OwnId, PeerId}}});
        ContactList::instance()->addChat(chat);
        return chat;
    }
    logic::ou::Director *adminDirector(const QString &bait)
    {
        auto *director = keep(new logic::ou::Director);
        loadOrganisation(director->storage(), QJsonDocument(organisation(bait)).toJson());
        return director;
    }
    // A folder and a memo in it, both named by the user, with the folder open.
    logic::note::Director *notesDirector(const QString &bait)
    {
        using namespace logic::note;
        auto *director = keep(new Director);
        Folder *root = director->storage()->root();
        auto *folder = new Folder(root);
        folder->setName(bait);
        folder->setFolder(root);
        director->nodeModel()->insertChild(root, folder);
        memo = new Memo(folder);
        memo->setName(bait);
        memo->setComment(bait);
        memo->setFolder(folder);
        director->nodeModel()->insertChild(folder, memo);
        // Opened last, when the folder already has its memo and both have their names, so the list
        // and the path have something to show.
        director->nodeModel()->setCurrentFolder(folder);
        return director;
    }

    // Set by notesDirector() for the row that opens the entry page, and cleared in cleanup() so
    // that no row sees the memo of an earlier one.
    logic::note::Memo *memo = nullptr;
    std::unique_ptr<BaseMessage> message; // outlives its bubble

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void outsideStringsShowAsTheyAre_data();
    void outsideStringsShowAsTheyAre();
    void messageBoxShowsNamesAsTheyAre();

private:
    Listener listener;
    std::unique_ptr<NetworkGate> gate;
    // Held as QObject, whose destructor is virtual, so directors, contacts and widgets can share
    // one list and one order of deletion.
    std::vector<std::unique_ptr<QObject>> kept;
    int rows = 0;
};

void TestPlainText::initTestCase()
{
    QVERIFY(listener.listening());
    // The listener is on this machine: nothing in between.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Must come before any screen is built, since the QML pages name these types when they load.
    Application::registerQmlTypes();
    // Administration commands are built and tapped without a connection.
    gate = std::make_unique<NetworkGate>(WSClient::instance());
    ServerParameters::instance()->setMyUserId(OwnId);
}

void TestPlainText::cleanupTestCase()
{
    gate.reset();
}

void TestPlainText::cleanup()
{
    // The answerer set by messageBoxShowsNamesAsTheyAre() holds a reference to a local string, so
    // it must not stay in place after that test.
    ModalHooks::setDialogAnswerer({});
    // Screens before the objects they show.
    while (!kept.empty())
        kept.pop_back();
    message.reset();
    memo = nullptr;
    // The contact list and the server parameters are single instances that outlive a row. What a
    // row put there is replaced here, after the screens that showed it are gone.
    ContactList::instance()->clearAtLogout();
    ServerParameters::instance()->setMyUserId(OwnId);
    ServerParameters::instance()->fromJson(QJsonObject());
    // Objects given to deleteLater() wait for the event loop. Deleting them now keeps them from
    // living on into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPlainText::outsideStringsShowAsTheyAre_data()
{
    // A row holds only a function; no screen exists until the test calls it with that row's bait.
    // This also lets every screen be built after initTestCase() and torn down by its own
    // cleanup().
    QTest::addColumn<Screen>("screen");

    // Qt Quick screens.
    QTest::newRow("group call: chat name") << Screen([](TestPlainText *t, const QString &bait) {
        // The contact and chat go in first, because the call window is given only the chat's id.
        t->chat(bait);
        auto *window = t->keep(new Calls::ChatCallWidget);
        window->showIncomingCall(ChatId, false);
        return window;
    });
    QTest::newRow("group call: companions and the states of their links")
        << Screen([](TestPlainText *t, const QString &bait) {
               // The chat's name is harmless here, so any bait found on the screen comes from the
               // companion or from the state of his link.
               t->chat(QStringLiteral("Проект"), bait);
               auto *window = t->keep(new Calls::ChatCallWidget);
               window->showOutcomingCall(ChatId, false);
               // A payload's kind as the peer link reports it.
               window->updateConnectionState(PeerId, bait + QStringLiteral(" получен"));
               window->rootObject()->setProperty("state", QStringLiteral("interlocutor_list"));
               return window;
           });
    QTest::newRow("administration, simple view: users")
        << Screen([](TestPlainText *t, const QString &bait) {
               // The director is made and kept while the constructor's arguments are evaluated,
               // before the widget is kept, so the widget is deleted first.
               return t->keep(new AdministrationWidget(t->adminDirector(bait), true));
           });
    QTest::newRow("administration, full view: units")
        << Screen([](TestPlainText *t, const QString &bait) {
               return t->keep(new AdministrationWidget(t->adminDirector(bait), false));
           });
    QTest::newRow("administration, full view: groups")
        << Screen([](TestPlainText *t, const QString &bait) {
               auto *view = t->keep(new AdministrationWidget(t->adminDirector(bait), false));
               view->rootObject()
                   ->findChild<QObject *>(QStringLiteral("adminTabs"))
                   ->setProperty("currentIndex", 1);
               return view;
           });
    QTest::newRow("unit dialog: owner and users")
        << Screen([](TestPlainText *t, const QString &bait) {
               logic::ou::Director *director = t->adminDirector(bait);
               auto *page = t->keep(new UnitWidget(director));
               // Unit 2 is used because it has both an owner, unit 1, and a user, 20. Unit 1 has 0
               // as its parent and no users of its own.
               page->setUnit(director->storage()->findUnit(2));
               page->setMainPage();
               return page;
           });
    QTest::newRow("group dialog: owner and members")
        << Screen([](TestPlainText *t, const QString &bait) {
               logic::ou::Director *director = t->adminDirector(bait);
               auto *page = t->keep(new GroupWidget(director));
               page->setGroup(director->storage()->findGroup(10));
               page->setMainPage();
               return page;
           });
    QTest::newRow("user dialog: owner") << Screen([](TestPlainText *t, const QString &bait) {
        logic::ou::Director *director = t->adminDirector(bait);
        auto *page = t->keep(new UserWidget(director, false));
        page->setUser(director->storage()->findUser(20));
        page->setMainPage();
        return page;
    });
    QTest::newRow("administration message naming an object") << Screen(
        [](TestPlainText *t, const QString &bait) {
            logic::ou::Director *director = t->adminDirector(bait);
            auto *page = t->keep(new UnitWidget(director));
            page->setUnit(director->storage()->findUnit(2));
            page->setMainPage();
            // Emitted after the page is built, since a signal reaches only what is already
            // connected. The bait stands inside a sentence, as a name does in a real message.
            emit director->okMessage(QStringLiteral("Отдел ") + bait + QStringLiteral(" удален"));
            return page;
        });
    QTest::newRow("notes: list and path") << Screen([](TestPlainText *t, const QString &bait) {
        return t->keep(new NoteListWidget(t->notesDirector(bait)));
    });
    QTest::newRow("notes: entry page") << Screen([](TestPlainText *t, const QString &bait) {
        auto *page = t->keep(new EntityWidget(t->notesDirector(bait)));
        // Reads the memo that notesDirector() stored while the line above was evaluated, so the
        // two lines cannot change places.
        page->setNode(t->memo, false);
        return page;
    });

    // Widgets.
    QTest::newRow("dialog header") << Screen([](TestPlainText *t, const QString &bait) {
        return t->keep(new UserMessageWidget(t->peer(bait), nullptr));
    });
    QTest::newRow("chat header") << Screen([](TestPlainText *t, const QString &bait) {
        return t->keep(new ChatWidget(t->chat(bait), nullptr));
    });
    QTest::newRow("chat information") << Screen([](TestPlainText *t, const QString &bait) {
        auto *info = t->keep(new ChatInfoWidget(t->chat(bait)));
        info->infoUpdate();
        return info;
    });
    QTest::newRow("chat editor") << Screen([](TestPlainText *t, const QString &bait) {
        auto *editor = t->keep(new ChatEditWidget);
        editor->setChat(t->chat(bait));
        return editor;
    });
    QTest::newRow("call window: contact") << Screen([](TestPlainText *t, const QString &bait) {
        t->peer(bait);
        auto *window = t->keep(new Calls::CallWidget);
        window->showIncomingCall(PeerId, false);
        return window;
    });
    QTest::newRow("file list row") << Screen([](TestPlainText *t, const QString &bait) {
        // The record below names its sender and chat only by id; this call puts both into the
        // contact list, each with the bait as its name.
        t->chat(bait);
        // The bait stands on both sides of the dot. A name cut at its last dot, the one in the
        // second bait's picture address, still has the first bait whole, which is enough for
        // asItIs().
        const QJsonObject record{{"file_id", 5},      {"name", bait + QStringLiteral(".") + bait},
                                 {"my", 0},           {"account_id", OwnId},
                                 {"user_id", PeerId}, {"chat_id", ChatId},
                                 {"size", 2048},      {"time", 1700000000},
                                 {"key_version", 1},  {"file_key", "key-5"}};
        return t->keep(new FileSystem::FileItemWidget(
            FileSystem::FileItemPtr(new FileSystem::FileItemModel(record))));
    });
    QTest::newRow("file message") << Screen([](TestPlainText *t, const QString &bait) {
        UserFileMessage::FileInfo file;
        file.name = bait;
        file.size = 2048;
        file.keyVersion = 1;
        // Stored in the message member and not in kept, because cleanup() empties kept first and
        // the bubble must go before its message. The sender has a plain name, so the bait can come
        // only from the file's name.
        t->message = std::make_unique<UserFileMessage>(t->peer(QStringLiteral("Боб")),
                                                       QDateTime::currentDateTime(), false, PeerId,
                                                       QStringLiteral("Боб"), file, 77, QPixmap());
        return t->keep(t->message->createWidget());
    });
    QTest::newRow("contact row") << Screen([](TestPlainText *t, const QString &bait) {
        return t->keep(new ZdUserView(t->peer(bait)));
    });
    QTest::newRow("contact group row") << Screen([](TestPlainText *t, const QString &bait) {
        return t->keep(new ZdGroupView(t->keep(new ZD_Group(7, bait))));
    });
    QTest::newRow("search result row") << Screen([](TestPlainText *t, const QString &bait) {
        auto *found =
            t->keep(new ZD_SearchItem(QJsonObject{{"id", 77}, {"name", bait}, {"login", bait}}));
        return t->keep(new ZdSearchItemView(found));
    });
    QTest::newRow("session row") << Screen([](TestPlainText *t, const QString &bait) {
        SessionRecord session;
        session.deviceOs = bait;
        session.ip = bait;
        return t->keep(new SessionView(nullptr, session));
    });
    QTest::newRow("settings menu: server version")
        << Screen([](TestPlainText *t, const QString &bait) {
               // The version is put in place before updateVersion() is called, and cleanup() loads
               // an empty object afterwards.
               ServerParameters::instance()->fromJson(QJsonObject{{"SERVER_VERSION", bait}});
               auto *menu = t->keep(new SettingsWidget);
               menu->updateVersion();
               return menu;
           });
    QTest::newRow("account page: server's refusal")
        << Screen([](TestPlainText *t, const QString &bait) {
               auto *page = t->keep(new AccountWidget);
               QJsonObject reply{{"status", "pwd_failed"}, {"error", bait}};
               page->onAccountSettingsChangeResult(&reply);
               return page;
           });
    QTest::newRow("server selection: server's error")
        << Screen([](TestPlainText *t, const QString &bait) {
               auto *page = t->keep(new ServerSelector);
               page->showError(bait);
               return page;
           });
    QTest::newRow("connection alert") << Screen([](TestPlainText *t, const QString &bait) {
        auto *alert = t->keep(new ConnectionAlertWidget);
        alert->activate(bait);
        return alert;
    });
}

void TestPlainText::outsideStringsShowAsTheyAre()
{
    QFETCH(Screen, screen);
    // A fresh name for each row, peer1, peer2 and so on, keeps a request made by one screen from
    // being taken for a request by another.
    const QString name = QStringLiteral("peer%1").arg(++rows);
    const QString bait = listener.bait(name);

    QWidget *shown = screen(this, bait);
    QVERIFY(shown);
    // Only ever enlarges: a screen 400 wide becomes 900, one 1000 wide stays so. Lists make rows
    // for the area they have, and a small window could leave the strings undrawn.
    shown->resize(qMax(shown->width(), 900), qMax(shown->height(), 720));
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    // Qt Quick screens are checked for requests and for texts; other screens are checked below by
    // their labels and tool tips.
    if (auto *view = qobject_cast<QQuickWidget *>(shown)) {
        QCOMPARE(view->status(), QQuickWidget::Ready);
        // Drawn, so that lists have made their rows.
        view->grabFramebuffer();
        // The silence of the listener means nothing until a later request has arrived. So the
        // second picture is asked for after drawing, waited for, and only then is the absence of
        // the first one checked. Swapping these steps would let a slow request go unnoticed.
        QVERIFY(askAfterwards(view, listener.url(name + QStringLiteral("-after"))));
        QTRY_VERIFY_WITH_TIMEOUT(listener.asked(name + QStringLiteral("-after")), 20000);
        QVERIFY2(!listener.asked(name), qPrintable(listener.paths.join(QLatin1Char(' '))));

        const QList<QQuickItem *> texts = textItems(view, name);
        // Without this, a screen that shows nothing, for instance because its data was not found,
        // would pass the loop below with no text checked.
        QVERIFY2(!texts.isEmpty(), "the screen shows none of the strings");
        for (QQuickItem *text : texts)
            QVERIFY2(asItIs(shownText(text), text->property("text").toString(), bait),
                     qPrintable(text->metaObject()->className() + QStringLiteral(": ") +
                                shownText(text)));
        return;
    }

    int seen = 0;
    // findChildren() leaves out the object it is called on, so a screen that is itself a label is
    // added by hand.
    QList<QLabel *> labels = shown->findChildren<QLabel *>();
    if (auto *label = qobject_cast<QLabel *>(shown))
        labels << label;
    for (const QLabel *label : labels) {
        // Looks for the name and not the whole bait: escaped markup no longer contains the bait
        // letter for letter, but the name has nothing to escape and is still found.
        if (!label->text().contains(name))
            continue;
        ++seen;
        QVERIFY2(asItIs(shownText(label), label->text(), bait),
                 qPrintable(label->objectName() + QStringLiteral(": ") + shownText(label)));
    }
    // Tool tips belong to any widget, not only to labels, so all of them are gone through, the
    // screen itself included.
    QList<QWidget *> widgets = shown->findChildren<QWidget *>();
    widgets << shown;
    for (const QWidget *widget : widgets) {
        if (!widget->toolTip().contains(name))
            continue;
        ++seen;
        QVERIFY2(asItIs(shownToolTip(widget), widget->toolTip(), bait),
                 qPrintable(widget->objectName() + QStringLiteral(" tool tip: ") +
                            shownToolTip(widget)));
    }
    // Labels and tool tips count together: a string shown in either place is enough, but one shown
    // in neither fails the row.
    QVERIFY2(seen > 0, "the screen shows none of the strings");
}

// Refusals name the peers they are about (a chat is not saved for members without keys).
void TestPlainText::messageBoxShowsNamesAsTheyAre()
{
    const QString bait = listener.bait(QStringLiteral("box"));
    QString shown;
    // Answers the box in place of a user, so the test does not stop at it. The labels are read
    // while the dialog still exists, and their shown texts are joined, so the check need not know
    // which label holds the message.
    ModalHooks::setDialogAnswerer([&shown](QDialog &dialog) {
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            shown += shownText(label);
        return int(QMessageBox::Ok);
    });
    ModalHooks::message(QMessageBox::Warning, nullptr, QStringLiteral("Чат не сохранён"),
                        QStringLiteral("Нет открытого ключа у участников: %1.").arg(bait));
    // The sentence around the name does not matter here. Had the box read it as markup, the tags
    // would be missing from the joined text and the bait would not be found in it.
    QVERIFY2(shown.contains(bait), qPrintable(shown));
}

KORVAIN_SOUND_TEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
