// The notes section through its QML with mouse and keys against the test server's demo vault:
// folders open and close from the list, entries open in their pages, and entries are created,
// edited, renamed and deleted the way a user does it.
#include "SandboxTestMain.h"
#include "FileDialogAnswers.h"
#include "FileService.h"
#include "ServerFixture.h"

#include "app/ServerParameters.h"
#include "core/web/NetworkGate.h"
#include "notes/Account.h"
#include "notes/Director.h"
#include "notes/EntityWidget.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"
#include "notes/NoteListWidget.h"
#include "notes/NoteSection.h"
#include "notes/Type.h"
#include "ui/main/AppSectionView.h"

#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace logic::note;

namespace {
const int Alice = 1001;

void typeText(QWidget *view, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
    }
}

QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Items in the item tree by object name: the visible one, or the one that passes the test.
QQuickItem *findItem(QQuickItem *from, const QString &name,
                     const std::function<bool(QQuickItem *)> &test = {})
{
    QList<QQuickItem *> items{from};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->objectName() == name && (test ? test(item) : item->isVisible()))
            return item;
        items << item->childItems();
    }
    return nullptr;
}

// A file with the content given, in the folder; its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return file.fileName();
}

QStringList namesIn(const QJsonArray &content)
{
    QStringList names;
    for (const QJsonValue &v : content) {
        const QJsonObject o = v.toObject();
        names << o.value(o.contains("nameNode") ? "nameNode" : "name").toString();
    }
    return names;
}
} // namespace

class TestNoteViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handsOverTheListAndThePane();
    void clicksOpenFoldersAndEntries();
    void activationClosesTheOpenPage();
    void newEntryIsCreatedFromItsPage();
    void editingAnEntrySavesIt();
    void refusedSaveKeepsTheInput_data();
    void refusedSaveKeepsTheInput();
    void aChangeWithoutALogInIsNotShownAsDone_data();
    void aChangeWithoutALogInIsNotShownAsDone();
    void cancelRestoresTheFields_data();
    void cancelRestoresTheFields();
    void renameFromTheRowMenu_data();
    void renameFromTheRowMenu();
    void deleteAsksFirst();
    void newFolderFromThePopup();
    void fileEntryTakesTheChosenFile_data();
    void fileEntryTakesTheChosenFile();
    void aQuestionOutlivingItsPageAnswersNothing_data();
    void aQuestionOutlivingItsPageAnswersNothing();
    void aFileEntryThatCannotBeMadeSaysWhy_data();
    void aFileEntryThatCannotBeMadeSaysWhy();
    void savingAFileAsksForADirectory();
    void directorMessagesReachThePage();
    void kindPicturesAreResources_data();
    void kindPicturesAreResources();
    void noPictureIsMissing();
    void movingBetweenFoldersWarnsOfNothing();

private:
    bool activate();
    NoteListWidget *list() const { return section->listWidget(); }
    EntityWidget *page() const { return section->entityWidget(); }
    QQuickItem *row(const QString &name) const
    {
        return findItem(list()->rootObject(), "nodeRow",
                        [&](QQuickItem *item) {
                            return item->isVisible() && item->property("text").toString() == name;
                        });
    }
    QQuickItem *listItem(const QString &name) const { return findItem(list()->rootObject(), name); }
    // A new file entry's page, from the list's add menu.
    void openNewFilePage()
    {
        click(list(), listItem("addButton"));
        QObject *menu = listPopup("addMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        click(list(), inPopup(menu, "addFileItem"));
        QTRY_COMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/FilePage.qml"));
    }
    // The new folder's pop-up, from the list's add menu.
    void openFolderPopup()
    {
        click(list(), listItem("addButton"));
        QObject *menu = listPopup("addMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        click(list(), inPopup(menu, "addFolderItem"));
        QTRY_VERIFY(listPopup("folderPopup")->property("opened").toBool());
    }
    QQuickItem *pageItem(const QString &name) const
    {
        return page()->rootObject() ? findItem(page()->rootObject(), name) : nullptr;
    }
    QObject *listPopup(const char *name) const
    {
        return list()->rootObject()->findChild<QObject *>(QLatin1String(name));
    }
    // Items inside a pop-up or menu hang under its own item.
    QQuickItem *inPopup(QObject *popup, const QString &name) const
    {
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        if (auto *found = content ? findItem(content->parentItem() ? content->parentItem() : content, name) : nullptr)
            return found;
        QQuickItem *found = popup->findChild<QQuickItem *>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    void click(QQuickWidget *view, QQuickItem *item)
    {
        // A frame first: a page just loaded has not laid out its columns yet.
        view->grabFramebuffer();
        QVERIFY(item);
        QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
        // The list and the pane are two windows here; keys and focus go to the active one.
        if (!view->isActiveWindow()) {
            view->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(view));
        }
        QTest::mouseClick(view, Qt::LeftButton, {}, centre(item));
    }
    void typeInto(QQuickWidget *view, QQuickItem *field, const QString &text)
    {
        QVERIFY(field);
        click(view, field);
        QVERIFY(field->hasActiveFocus());
        typeText(view, text);
    }
    QJsonArray held(const QString &keyText) const
    {
        return server->state().vaultContent(Alice, keyText);
    }
    Folder *root() { return section->director()->storage()->root(); }
    Node *childNamed(Folder *folder, const QString &name)
    {
        for (Node *child : folder->childList()) {
            if (child->name() == name)
                return child;
        }
        return nullptr;
    }

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<NetworkGate> gate;
    // How far the gate's clock runs ahead, for deadlines that pass at once.
    std::chrono::seconds skew{0};
    NoteSection *section = nullptr;
    AppSectionView view;
};

void TestNoteViews::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

void TestNoteViews::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    gate = std::make_unique<NetworkGate>(client);
    skew = std::chrono::seconds(0);
    gate->setClock([this] { return NetworkGate::Clock::now() + skew; });
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendLogin("alice", "alice-demo-1");
    QVERIFY(received.wait(20000));
    section = new NoteSection;
    view = section->view();
    list()->resize(420, 640);
    view.right->resize(480, 720);
    list()->show();
    view.right->show();
    QVERIFY(QTest::qWaitForWindowExposed(list()));
    QVERIFY(QTest::qWaitForWindowExposed(view.right));
    QVERIFY(activate());
}

void TestNoteViews::cleanup()
{
    // The panes go first: their pages read the Director's nodes until they are gone.
    delete view.left;
    delete view.right;
    delete section;
    section = nullptr;
    view = {};
    gate.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestNoteViews::activate()
{
    section->setActive(true);
    return QTest::qWaitFor([this] { return root()->isLoaded() && row("Работа"); }, 20000);
}

void TestNoteViews::handsOverTheListAndThePane()
{
    QCOMPARE(section->info.title(), QStringLiteral("Заметки"));
    QCOMPARE(section->info.icon(),
             QStringLiteral("image://icons/style/newStyle/pics/panel/records.png"));
    QCOMPARE(list()->source().toString(), QStringLiteral("qrc:/qml/Note/NodeView.qml"));
    QCOMPARE(list()->status(), QQuickWidget::Ready);
    auto *stack = qobject_cast<QStackedWidget *>(view.right);
    QVERIFY(stack);
    QCOMPARE(stack->currentWidget(), page());
    // The pane stays empty until an entry is chosen.
    QVERIFY(!page()->rootObject());
}

void TestNoteViews::clicksOpenFoldersAndEntries()
{
    NodeModel *model = section->director()->nodeModel();
    // At the root the ".." row takes no room.
    QQuickItem *back = findItem(list()->rootObject(), "backRow", [](QQuickItem *) { return true; });
    QVERIFY(back);
    QVERIFY(!back->isVisible());
    QCOMPARE(back->height(), 0.0);

    // One click on a folder only highlights it.
    auto *work = qobject_cast<Folder *>(childNamed(root(), "Работа"));
    click(list(), row("Работа"));
    QTRY_VERIFY(row("Работа")->property("isSelect").toBool());
    QCOMPARE(model->currentFolder(), root());
    QVERIFY(!page()->rootObject());

    // A double click opens it, read from the server.
    server->clearRecords();
    QTest::mouseDClick(list(), Qt::LeftButton, {}, centre(row("Работа")));
    QTRY_COMPARE_WITH_TIMEOUT(model->currentFolder(), work, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(row("Корпоративная почта"), 20000);
    QCOMPARE(server->frames("getNode").size(), 1);
    QTRY_VERIFY(listItem("backRow"));
    QCOMPARE(listItem("backRow")->height(), 64.0);
    QVERIFY(listItem("pathText")->property("text").toString().contains("Работа"));

    // One click on an entry opens its page.
    click(list(), row("Корпоративная почта"));
    QTRY_COMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/AccountPage.qml"));
    QCOMPARE(page()->currentNode(), childNamed(work, "Корпоративная почта"));
    QCOMPARE(pageItem("passwordField")->property("text").toString(), QStringLiteral("Пароль-2024"));
    QCOMPARE(pageItem("pageTitle")->property("text").toString(),
             QStringLiteral("Корпоративная почта"));

    // ".." goes back and closes the page; home comes from memory without a request.
    click(list(), listItem("backRow"));
    QTRY_COMPARE(model->currentFolder(), root());
    QVERIFY(!page()->rootObject());
    QTRY_VERIFY(!listItem("backRow"));
    QTest::mouseDClick(list(), Qt::LeftButton, {}, centre(row("Работа")));
    QTRY_COMPARE(model->currentFolder(), work);
    server->clearRecords();
    click(list(), listItem("homeIcon"));
    QTRY_COMPARE(model->currentFolder(), root());
    QTest::qWait(50);
    QVERIFY(server->frames("getNode").isEmpty());
}

void TestNoteViews::activationClosesTheOpenPage()
{
    click(list(), row("Wi-Fi дома"));
    QTRY_VERIFY(page()->rootObject());
    server->clearRecords();
    section->setActive(false);
    section->setActive(true);
    QVERIFY(!page()->rootObject());
    QVERIFY(page()->source().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!server->frames("getNode").isEmpty(), 20000);
    QCOMPARE(server->frames("getGroupKey").size(), 1);
}

void TestNoteViews::newEntryIsCreatedFromItsPage()
{
    QSignalSpy ok(section->director(), &Director::okMessage);
    const QString rootKey = root()->key();
    const int before = root()->childList().size();
    click(list(), listItem("addButton"));
    QObject *menu = listPopup("addMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    click(list(), inPopup(menu, "addAccountItem"));
    QTRY_COMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/AccountPage.qml"));
    // Empty, titled for a new entry, nothing to press yet; the folder has no new row.
    QCOMPARE(pageItem("pageTitle")->property("text").toString(), QStringLiteral("Новый аккаунт"));
    QCOMPARE(pageItem("nameField")->property("text").toString(), QString());
    QVERIFY(!pageItem("mainButton"));
    QVERIFY(!pageItem("cancelButton"));
    QCOMPARE(root()->childList().size(), before);
    QCOMPARE(page()->currentNode()->parent(), root());

    typeInto(page(), pageItem("nameField"), "Банк онлайн");
    typeInto(page(), pageItem("loginField"), "alice77");
    QTRY_VERIFY(pageItem("mainButton"));
    QCOMPARE(pageItem("mainButton")->property("text").toString(), QStringLiteral("Создать"));
    click(page(), pageItem("mainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!ok.isEmpty(), 20000);
    QVERIFY(namesIn(held(rootKey)).contains("Банк онлайн"));
    // The page stays, now for an existing entry.
    QVERIFY(page()->rootObject());
    QTRY_COMPARE(pageItem("pageTitle")->property("text").toString(), QStringLiteral("Банк онлайн"));
    QCOMPARE(pageItem("mainButton")->property("text").toString(), QStringLiteral("Изменить"));
    QTRY_VERIFY(row("Банк онлайн"));
    QCOMPARE(qobject_cast<Account *>(childNamed(root(), "Банк онлайн"))->login(),
             QStringLiteral("alice77"));
}

void TestNoteViews::editingAnEntrySavesIt()
{
    QSignalSpy ok(section->director(), &Director::okMessage);
    click(list(), row("Wi-Fi дома"));
    QTRY_VERIFY(pageItem("passwordField"));
    QVERIFY(!pageItem("mainButton"));
    typeInto(page(), pageItem("passwordField"), "-новый");
    QTRY_VERIFY(pageItem("mainButton"));
    QCOMPARE(pageItem("mainButton")->property("text").toString(), QStringLiteral("Изменить"));
    click(page(), pageItem("mainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!ok.isEmpty(), 20000);
    auto *account = qobject_cast<Account *>(childNamed(root(), "Wi-Fi дома"));
    QVERIFY(account && account->password().endsWith("-новый"));
    // A fresh read of the vault sees the new password.
    section->setActive(true);
    QTRY_VERIFY_WITH_TIMEOUT(root()->isLoaded() && childNamed(root(), "Wi-Fi дома"), 20000);
    account = qobject_cast<Account *>(childNamed(root(), "Wi-Fi дома"));
    QVERIFY(account && account->password().endsWith("-новый"));
}

void TestNoteViews::refusedSaveKeepsTheInput_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("silent"); // no reply at all: the deadline passes
    QTest::addColumn<bool>("cancel"); // the user gives the input up instead of saving again

    // Refusals and deadlines reach the page alike (the Director's tests take each of them).
    QTest::newRow("edit refused") << false << false << false;
    QTest::newRow("new entry unanswered") << true << true << false;
    QTest::newRow("edit refused, then cancelled") << false << false << true;
}

void TestNoteViews::refusedSaveKeepsTheInput()
{
    QFETCH(bool, create);
    QFETCH(bool, silent);
    QFETCH(bool, cancel);
    QSignalSpy ok(section->director(), &Director::okMessage);
    const QString rootKey = root()->key();
    if (create) {
        click(list(), listItem("addButton"));
        QObject *menu = listPopup("addMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        click(list(), inPopup(menu, "addAccountItem"));
        QTRY_COMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/AccountPage.qml"));
        typeInto(page(), pageItem("nameField"), "Банк онлайн");
    } else {
        click(list(), row("Wi-Fi дома"));
        QTRY_VERIFY(pageItem("passwordField"));
    }
    typeInto(page(), pageItem("passwordField"), "-новый");
    const QString typed = pageItem("passwordField")->property("text").toString();
    const QString button = create ? QStringLiteral("Создать") : QStringLiteral("Изменить");

    // The server refuses the write, or never answers it.
    server->setHandler("changeNode", [&](const KorvainTestServer::Frame &frame) {
        if (silent)
            return;
        server->sendJson(QJsonObject{{"command", "changeNode"},
                                     {"actionId", frame.object.value("actionId")},
                                     {"status", "error"},
                                     {"error_code", "100500"},
                                     {"error", "Хранилище недоступно"}},
                         frame.connection);
    });
    QPointer<Node> written = page()->currentNode();
    server->clearRecords();
    QTRY_VERIFY(pageItem("mainButton"));
    click(page(), pageItem("mainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!server->frames("changeNode").isEmpty(), 20000);
    if (silent) {
        skew = std::chrono::seconds(31);
        gate->checkTimeouts();
    }
    // The folder is read again and the entry written is replaced by what the server holds.
    QTRY_VERIFY_WITH_TIMEOUT(!written, 20000);
    QTRY_VERIFY(page()->rootObject()->property("saveFailed").toBool());
    QVERIFY(pageItem("saveFailedText"));
    QCOMPARE(pageItem("saveFailedText")->property("text").toString(),
             QStringLiteral("Запись не сохранена. Введённые данные остались на странице."));
    QObject *errorPopup = page()->rootObject()->findChild<QObject *>("errorPopup");
    QTRY_VERIFY(errorPopup->property("opened").toBool());
    QTRY_VERIFY(row("Wi-Fi дома"));
    QVERIFY(!row("Банк онлайн"));
    QCOMPARE(qobject_cast<Account *>(childNamed(root(), "Wi-Fi дома"))->password(),
             QStringLiteral("correct horse"));
    // The page keeps what was typed: an edited entry is found again in the folder read, a new
    // one stays new.
    QTRY_COMPARE(page()->currentNode(), create ? nullptr : childNamed(root(), "Wi-Fi дома"));
    QTRY_COMPARE(pageItem("mainButton")->property("text").toString(), button);
    QCOMPARE(pageItem("passwordField")->property("text").toString(), typed);
    QVERIFY(ok.isEmpty());

    // Saved again once the server takes it.
    server->setHandler("changeNode", {});
    click(page(), inPopup(errorPopup, "closeButton"));
    QTRY_VERIFY(!errorPopup->property("visible").toBool());
    if (cancel) {
        // The fields show the entry as the server holds it.
        click(page(), pageItem("cancelButton"));
        QTRY_COMPARE(pageItem("passwordField")->property("text").toString(),
                     QStringLiteral("correct horse"));
        QVERIFY(!pageItem("saveFailedText"));
        QVERIFY(!pageItem("mainButton"));
        QCOMPARE(server->frames("changeNode").size(), 1);
        return;
    }
    click(page(), pageItem("mainButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!ok.isEmpty(), 20000);
    const QString name = create ? QStringLiteral("Банк онлайн") : QStringLiteral("Wi-Fi дома");
    QJsonObject stored;
    for (const QJsonValue &item : held(rootKey)) {
        if (item.toObject().value("name") == name) {
            QVERIFY2(stored.isEmpty(), "stored twice");
            stored = item.toObject();
        }
    }
    QCOMPARE(stored.value("password").toString(), typed);
    QTRY_VERIFY(!pageItem("saveFailedText"));
    QCOMPARE(pageItem("mainButton")->property("text").toString(), QStringLiteral("Изменить"));
    QCOMPARE(page()->currentNode(), childNamed(root(), name));
    QCOMPARE(qobject_cast<Account *>(page()->currentNode())->password(), typed);
}

void TestNoteViews::aChangeWithoutALogInIsNotShownAsDone_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("loggingIn"); // connected again, the log-in still on its way
    QTest::newRow("entry edited") << "edit" << false;
    QTest::newRow("entry edited, logging in") << "edit" << true;
    QTest::newRow("folder made") << "folder" << false;
    QTest::newRow("entry deleted") << "delete" << false;
}

// Without an account logged in on a connection nothing is changed in memory, the page keeps
// what was typed and says why; logged in again, the same change is stored.
void TestNoteViews::aChangeWithoutALogInIsNotShownAsDone()
{
    QFETCH(QString, change);
    QFETCH(bool, loggingIn);
    const QString rootKey = root()->key();
    const QString unsent = QStringLiteral("Нет соединения с сервером: изменения не сохранены. "
                                          "Повторите, когда соединение восстановится.");
    QSignalSpy errors(section->director(), &Director::errorMessage);
    QSignalSpy ok(section->director(), &Director::okMessage);
    const auto act = [&] {
        if (change == QLatin1String("edit")) {
            QTRY_VERIFY(pageItem("mainButton"));
            click(page(), pageItem("mainButton"));
        } else if (change == QLatin1String("folder")) {
            openFolderPopup();
            QObject *popup = listPopup("folderPopup");
            typeText(list(), "Семья");
            QTRY_VERIFY(inPopup(popup, "acceptButton"));
            QTest::keyClick(list(), Qt::Key_Return);
            QTRY_VERIFY(!popup->property("visible").toBool());
        } else {
            QObject *confirm = listPopup("deletePopup");
            // Offered on the row chosen.
            click(list(), row("Wi-Fi дома"));
            QTRY_VERIFY(page()->rootObject());
            QQuickItem *erase =
                findItem(row("Wi-Fi дома"), "eraseArea", [](QQuickItem *) { return true; });
            click(list(), erase);
            QTRY_VERIFY(confirm->property("opened").toBool());
            click(list(), inPopup(confirm, "acceptButton"));
            QTRY_VERIFY(!confirm->property("visible").toBool());
        }
    };
    if (change == QLatin1String("edit")) {
        click(list(), row("Wi-Fi дома"));
        QTRY_VERIFY(pageItem("passwordField"));
        typeInto(page(), pageItem("passwordField"), "-новый");
    }
    const QString typed = change == QLatin1String("edit")
                              ? pageItem("passwordField")->property("text").toString()
                              : QString();
    QVERIFY(ServerFixture::drop(client, server));
    if (loggingIn)
        QVERIFY(ServerFixture::resume(client, server, true));
    server->clearRecords();

    act();
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), unsent);
    QVERIFY(server->frames("changeNode").isEmpty());
    // The list and the entries are as the server holds them.
    QVERIFY(row("Wi-Fi дома"));
    QVERIFY(!row("Семья") && !childNamed(root(), "Семья"));
    QCOMPARE(qobject_cast<Account *>(childNamed(root(), "Wi-Fi дома"))->password(),
             QStringLiteral("correct horse"));
    if (change == QLatin1String("edit")) {
        QTRY_VERIFY(page()->rootObject()->property("saveFailed").toBool());
        QObject *errorPopup = page()->rootObject()->findChild<QObject *>("errorPopup");
        QTRY_VERIFY(errorPopup->property("opened").toBool());
        QCOMPARE(errorPopup->property("message").toString(), unsent);
        QCOMPARE(pageItem("passwordField")->property("text").toString(), typed);
        click(page(), inPopup(errorPopup, "closeButton"));
        QTRY_VERIFY(!errorPopup->property("visible").toBool());
    }

    QVERIFY(loggingIn ? ServerFixture::releaseLogIn(client, server)
                      : ServerFixture::resume(client, server));
    act();
    if (change == QLatin1String("folder"))
        QTRY_VERIFY_WITH_TIMEOUT(namesIn(held(rootKey)).contains("Семья"), 20000);
    if (change == QLatin1String("delete"))
        QTRY_VERIFY_WITH_TIMEOUT(!namesIn(held(rootKey)).contains("Wi-Fi дома"), 20000);
    if (change == QLatin1String("edit")) {
        QTRY_VERIFY_WITH_TIMEOUT(!ok.isEmpty(), 20000);
        for (const QJsonValue &item : held(rootKey))
            if (item.toObject().value("name") == QLatin1String("Wi-Fi дома"))
                QCOMPARE(item.toObject().value("password").toString(), typed);
    }
    QCOMPARE(errors.size(), 1);
}

void TestNoteViews::cancelRestoresTheFields_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("field");

    QTest::newRow("account") << "Wi-Fi дома" << "qrc:/qml/Note/AccountPage.qml" << "loginField";
    QTest::newRow("card") << "Зарплатная карта" << "qrc:/qml/Note/BankCardPage.qml" << "holderNameField";
    QTest::newRow("contact") << "Стоматолог" << "qrc:/qml/Note/ContactPage.qml" << "companyField";
    QTest::newRow("memo") << "Список покупок" << "qrc:/qml/Note/MemoPage.qml" << "nameField";
}

void TestNoteViews::cancelRestoresTheFields()
{
    QFETCH(QString, entry);
    QFETCH(QString, url);
    QFETCH(QString, field);

    click(list(), row(entry));
    QTRY_COMPARE(page()->source().toString(), url);
    const QString was = pageItem(field)->property("text").toString();
    server->clearRecords();
    typeInto(page(), pageItem(field), "XYZ");
    QTRY_VERIFY(pageItem("cancelButton"));
    QVERIFY(pageItem(field)->property("text").toString() != was);
    click(page(), pageItem("cancelButton"));
    QTRY_VERIFY(!pageItem("cancelButton"));
    QCOMPARE(pageItem(field)->property("text").toString(), was);
    QVERIFY(!pageItem("mainButton"));
    QVERIFY(!page()->rootObject()->property("changed").toBool());
    QTest::qWait(50);
    QVERIFY(server->frames("changeNode").isEmpty());
}

void TestNoteViews::renameFromTheRowMenu_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new name") << "Покупки" << "Покупки";
    // An empty name changes nothing and sends nothing.
    QTest::newRow("empty") << "" << "Список покупок";
}

void TestNoteViews::renameFromTheRowMenu()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    const QString rootKey = root()->key();
    server->clearRecords();
    QTest::mouseClick(list(), Qt::RightButton, {}, centre(row("Список покупок")));
    QQuickItem *renameItem = nullptr;
    QTRY_VERIFY((renameItem = findItem(list()->rootObject()->window()->contentItem(), "renameItem")));
    click(list(), renameItem);
    QQuickItem *editor = nullptr;
    QTRY_VERIFY((editor = listItem("rowEditor")));
    QTRY_VERIFY(editor->hasActiveFocus());
    editor->setProperty("text", QString());
    typeText(list(), typed);
    QTest::keyClick(list(), Qt::Key_Return);
    if (typed.isEmpty()) {
        QTest::qWait(100);
        QVERIFY(server->frames("changeNode").isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(namesIn(held(rootKey)).contains(expected), 20000);
    }
    QVERIFY(childNamed(root(), expected));
    QTRY_VERIFY(row(expected));
}

void TestNoteViews::deleteAsksFirst()
{
    const QString rootKey = root()->key();
    QObject *confirm = listPopup("deletePopup");
    QVERIFY(confirm);
    for (const bool yes : {false, true}) {
        click(list(), row("Wi-Fi дома"));
        QTRY_VERIFY(page()->rootObject());
        QQuickItem *erase = findItem(row("Wi-Fi дома"), "eraseArea", [](QQuickItem *) { return true; });
        click(list(), erase);
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Вы уверены?"));
        click(list(), inPopup(confirm, yes ? "acceptButton" : "rejectButton"));
        QTRY_VERIFY(!confirm->property("visible").toBool());
        if (!yes) {
            QVERIFY(childNamed(root(), "Wi-Fi дома"));
            QVERIFY(page()->rootObject());
        }
    }
    QVERIFY(!page()->rootObject());
    QTRY_VERIFY_WITH_TIMEOUT(!namesIn(held(rootKey)).contains("Wi-Fi дома"), 20000);
    QTRY_VERIFY(!row("Wi-Fi дома"));
}

void TestNoteViews::newFolderFromThePopup()
{
    const QString rootKey = root()->key();
    openFolderPopup();
    QObject *popup = listPopup("folderPopup");
    // Nothing to accept while the name is empty; Return does nothing.
    QVERIFY(!inPopup(popup, "acceptButton"));
    QTest::keyClick(list(), Qt::Key_Return);
    QVERIFY(popup->property("visible").toBool());
    typeText(list(), "Семья");
    QTRY_VERIFY(inPopup(popup, "acceptButton"));
    QTest::keyClick(list(), Qt::Key_Return);
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(namesIn(held(rootKey)).contains("Семья"), 20000);
    QTRY_VERIFY(row("Семья"));
    // Opened again, the field starts empty.
    openFolderPopup();
    QCOMPARE(inPopup(popup, "folderName")->property("text").toString(), QString());
}

void TestNoteViews::fileEntryTakesTheChosenFile_data()
{
    // What each question is answered with, in turn: "" dismisses it, a name picks that file.
    // The first opens with the page, each further one from its "Выбрать файл".
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("picked as the page opens") << QStringList{"смета.txt"};
    QTest::newRow("picked after the first was dismissed") << QStringList{"", "смета.txt"};
    QTest::newRow("dismissed twice, then picked") << QStringList{"", "", "смета.txt"};
    QTest::newRow("the last pick counts") << QStringList{"черновик.md", "смета.txt"};
}

// A new file entry takes the file its question answered with, asked as the page opens or
// again from the page as often as needed; Create then uploads exactly that file.
void TestNoteViews::fileEntryTakesTheChosenFile()
{
    QFETCH(QStringList, answers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!writeFile(dir, "смета.txt", "twelve bytes").isEmpty());
    QVERIFY(!writeFile(dir, "черновик.md", "draft").isEmpty());
    FileDialogAnswers questions;

    questions.answer = answers.first().isEmpty() ? QString() : dir.filePath(answers.first());
    openNewFilePage();
    // The question opens by itself with the page.
    QTRY_COMPARE(questions.titles.size(), 1);
    for (int i = 1; i < answers.size(); ++i) {
        // Always offered, whatever the last answer was.
        QTRY_VERIFY(pageItem("chooseFileButton"));
        questions.answer = answers.at(i).isEmpty() ? QString() : dir.filePath(answers.at(i));
        click(page(), pageItem("chooseFileButton"));
        QTRY_COMPARE(questions.titles.size(), i + 1);
    }
    // One file to read, from the home folder, each time.
    for (int i = 0; i < answers.size(); ++i) {
        QCOMPARE(questions.titles.at(i), QStringLiteral("Укажите файл"));
        QCOMPARE(questions.modes.at(i), QFileDialog::ExistingFile);
        QCOMPARE(questions.starts.at(i), QDir::cleanPath(QDir::homePath()));
    }
    QTRY_COMPARE(pageItem("nameField")->property("text").toString(), QStringLiteral("смета.txt"));
    QTRY_VERIFY(pageItem("mainButton"));
    QCOMPARE(pageItem("mainButton")->property("text").toString(), QStringLiteral("Создать"));
    QVERIFY(pageItem("chooseFileButton"));
    QVERIFY(!pageItem("saveFileButton"));
    QPointer<File> entry = qobject_cast<File *>(page()->currentNode());
    QVERIFY(entry);
    click(page(), pageItem("mainButton"));
    // The upload creates the entry later; the page closes at once.
    QTRY_VERIFY(!page()->rootObject());
    // The entry the upload is for holds what the page took from the file.
    QVERIFY(entry);
    QCOMPARE(entry->name(), QStringLiteral("смета.txt"));
    QCOMPARE(entry->size(), QStringLiteral("12"));
    QCOMPARE(entry->type(), QStringLiteral("txt"));
    QCOMPARE(questions.titles.size(), answers.size());
}

void TestNoteViews::aQuestionOutlivingItsPageAnswersNothing_data()
{
    QTest::addColumn<bool>("anotherEntry"); // else the page is closed
    QTest::newRow("page closed") << false;
    QTest::newRow("another entry shown") << true;
}

// The pane shows something else by the time the file question is answered, as after a
// notification handled while it was open: the answer goes nowhere, and the page shown then
// keeps what it holds.
void TestNoteViews::aQuestionOutlivingItsPageAnswersNothing()
{
    QFETCH(bool, anotherEntry);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, "смета.txt", "twelve bytes");
    QVERIFY(!path.isEmpty());
    Node *other = anotherEntry ? childNamed(root(), "Wi-Fi дома") : nullptr;
    QVERIFY(!anotherEntry || other);
    int asked = 0;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        ++asked;
        if (other)
            page()->setNode(other);
        else
            page()->closePage();
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    const auto restore = qScopeGuard([] { ModalHooks::setDialogAnswerer(nullptr); });

    click(list(), listItem("addButton"));
    QObject *menu = listPopup("addMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    click(list(), inPopup(menu, "addFileItem"));
    QTRY_COMPARE(asked, 1);
    QCoreApplication::sendPostedEvents();
    if (other) {
        QCOMPARE(page()->source(), other->qmlPage());
        QCOMPARE(page()->currentNode(), other);
        QCOMPARE(pageItem("nameField")->property("text").toString(), QStringLiteral("Wi-Fi дома"));
        QCOMPARE(other->name(), QStringLiteral("Wi-Fi дома"));
    } else {
        QVERIFY(!page()->rootObject());
    }
    QCOMPARE(asked, 1);
}

void TestNoteViews::aFileEntryThatCannotBeMadeSaysWhy_data()
{
    QTest::addColumn<bool>("chooses");
    QTest::addColumn<int>("maxFileSize");
    QTest::addColumn<int>("hostile");
    QTest::addColumn<bool>("pageStays");
    QTest::addColumn<QString>("message");
    const int refused = int(FileService::Hostile::ErrorNotJson);
    const int none = int(FileService::Hostile::None);
    QTest::newRow("no file chosen") << false << 1000 << none << true
                                    << QStringLiteral("Файл не выбран. Сначала выберите файл.");
    QTest::newRow("upload refused later")
        << true << 1000 << refused << false << QStringLiteral("Не удалось загрузить файл");
    QTest::newRow("file too big") << true << 4 << none << false
                                  << QStringLiteral("Файл слишком большой");
}

// Create on a new file entry that can't become one: the page stays open and says why when no
// file was chosen; it closes as the upload starts, and a refusal, at once or from the file
// service later, opens on the empty pane. The folder is not written either way.
void TestNoteViews::aFileEntryThatCannotBeMadeSaysWhy()
{
    QFETCH(bool, chooses);
    QFETCH(int, maxFileSize);
    QFETCH(int, hostile);
    QFETCH(bool, pageStays);
    QFETCH(QString, message);
    FileService files;
    files.setSessionLookup(
        [this](const QByteArray &session) { return server->sessionAccount(session); });
    files.setHostile(FileService::Hostile(hostile));
    QVERIFY(files.listen());
    ServerParameters::instance()->fromJson(
        QJsonObject{{"FILES_URL", files.filesUrl()}, {"MAX_FILE_SIZE", maxFileSize}});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, "смета.txt", "twelve bytes");
    QVERIFY(!path.isEmpty());
    const QString rootKey = root()->key();
    const QJsonArray before = held(rootKey);

    FileDialogAnswers questions;
    questions.answer = chooses ? path : QString();
    openNewFilePage();
    QTRY_COMPARE(questions.titles.size(), 1);
    if (chooses)
        QTRY_COMPARE(pageItem("nameField")->property("text").toString(),
                     QStringLiteral("смета.txt"));
    server->clearRecords();
    QTRY_VERIFY(pageItem("mainButton"));
    click(page(), pageItem("mainButton"));

    // The message of the error pop-up the pane shows now, empty while none is open.
    const auto shownError = [this]() -> QString {
        QQuickItem *root = page()->rootObject();
        QObject *popup = root ? root->findChild<QObject *>("errorPopup") : nullptr;
        return popup && popup->property("visible").toBool() ? popup->property("message").toString()
                                                            : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownError(), message, 20000);
    if (pageStays) {
        QCOMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/FilePage.qml"));
        QVERIFY(pageItem("mainButton"));
    } else {
        QCOMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/EmptyPage.qml"));
    }
    QCOMPARE(files.fileCount(), 0);
    QCOMPARE(server->frames("changeNode").size(), 0);
    QCOMPARE(held(rootKey), before);
}

void TestNoteViews::savingAFileAsksForADirectory()
{
    FileDialogAnswers questions;
    QTest::mouseDClick(list(), Qt::LeftButton, {}, centre(row("Работа")));
    QTRY_VERIFY_WITH_TIMEOUT(row("отчёт.txt"), 20000);
    click(list(), row("отчёт.txt"));
    QTRY_COMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/Note/FilePage.qml"));
    // An existing entry: no question until asked, and then for a directory.
    QCoreApplication::sendPostedEvents();
    QVERIFY(questions.titles.isEmpty());
    QCOMPARE(pageItem("nameField")->property("text").toString(), QStringLiteral("отчёт.txt"));
    QVERIFY(!pageItem("chooseFileButton"));
    // The English title says what the folder is for; dismissed, nothing is saved.
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/en.qm")));
    QCoreApplication::installTranslator(&english);
    click(page(), pageItem("saveFileButton"));
    QTRY_COMPARE(questions.titles.size(), 1);
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(questions.titles.first(), QStringLiteral("Choose a folder to save the file in"));

    // The folder the question answers with receives the file under the entry's name.
    FileService files;
    files.setSessionLookup([this](const QByteArray &session) {
        return server->sessionAccount(session);
    });
    QVERIFY(files.listen());
    for (const TestServerState::StoredFile &stored : qAsConst(server->state().fixtureFiles))
        files.put(stored.key, stored.container, stored.name, stored.account);
    // Announced as the server would; the next test's connection announces its own.
    ServerParameters::instance()->fromJson(QJsonObject{{"FILES_URL", files.filesUrl()}});
    QTemporaryDir chosen;
    QVERIFY(chosen.isValid());
    QList<QUrl> opened;
    section->director()->setOpener([&opened](const QUrl &url) { opened << url; });
    questions.answer = chosen.path();
    click(page(), pageItem("saveFileButton"));
    QTRY_COMPARE(questions.titles.size(), 2);
    QCOMPARE(questions.titles.last(), QStringLiteral("Место для сохранения"));
    QCOMPARE(questions.modes,
             (QList<QFileDialog::FileMode>{QFileDialog::Directory, QFileDialog::Directory}));
    QCOMPARE(questions.starts.last(), QDir::cleanPath(QDir::homePath()));
    const QString saved = chosen.filePath(QStringLiteral("отчёт.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl::fromLocalFile(saved)}, 20000);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("Квартальный отчёт\n\nВсе показатели в норме.\n"));
}

void TestNoteViews::directorMessagesReachThePage()
{
    click(list(), row("Wi-Fi дома"));
    QTRY_VERIFY(page()->rootObject());
    QObject *errorPopup = page()->rootObject()->findChild<QObject *>("errorPopup");
    QObject *okPopup = page()->rootObject()->findChild<QObject *>("okPopup");
    QVERIFY(errorPopup && okPopup);
    emit section->director()->errorMessage("сбой записи");
    QTRY_VERIFY(errorPopup->property("visible").toBool());
    QCOMPARE(errorPopup->property("message").toString(), QStringLiteral("сбой записи"));
    emit section->director()->okMessage("сохранено");
    QTRY_VERIFY(okPopup->property("visible").toBool());
    QCOMPARE(okPopup->property("message").toString(), QStringLiteral("сохранено"));
}

void TestNoteViews::kindPicturesAreResources_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hasPage"); // a folder is entered, never shown as a page
    QTest::newRow("folder") << int(Type::FolderType) << false;
    QTest::newRow("memo") << int(Type::MemoType) << true;
    QTest::newRow("account") << int(Type::AccountType) << true;
    QTest::newRow("contact") << int(Type::ContactType) << true;
    QTest::newRow("bank card") << int(Type::BankCardType) << true;
    QTest::newRow("file") << int(Type::FileType) << true;
}

void TestNoteViews::kindPicturesAreResources()
{
    QFETCH(int, type);
    QFETCH(bool, hasPage);
    const auto resource = [](const QUrl &url) { return ":" + url.path(); };
    QVERIFY2(QImage(resource(Type::smallIcon(type))).size() == QSize(24, 24),
             qPrintable(Type::smallIcon(type).toString()));
    if (hasPage) {
        QVERIFY2(QImage(resource(Type::bigIcon(type))).size() == QSize(48, 48),
                 qPrintable(Type::bigIcon(type).toString()));
        QVERIFY(QFile::exists(resource(Type::qmlPage(type))));
    }
}

namespace {
// The warnings the QML engine prints, with the file and line they come from.
QStringList qmlWarnings;
QtMessageHandler passOn = nullptr;
void catchQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith("qrc:/qml/"))
        qmlWarnings << text;
    passOn(type, context, text);
}
} // namespace

void TestNoteViews::noPictureIsMissing()
{
    qmlWarnings.clear();
    passOn = qInstallMessageHandler(catchQmlWarnings);
    auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });

    // The list from a fresh load, a subfolder with its ".." row, the add menu and every kind of
    // entry page.
    delete view.left;
    view.left = nullptr;
    auto *fresh = new NoteListWidget(section->director());
    fresh->resize(420, 640);
    fresh->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh));
    fresh->grabFramebuffer();
    auto *work = qobject_cast<Folder *>(childNamed(root(), "Работа"));
    section->director()->openFolder(work);
    QTRY_VERIFY_WITH_TIMEOUT(work->isLoaded(), 20000);
    fresh->grabFramebuffer();
    QObject *menu = fresh->rootObject()->findChild<QObject *>("addMenu");
    QVERIFY(menu);
    QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(menu->property("opened").toBool());
    fresh->grabFramebuffer();
    QMetaObject::invokeMethod(menu, "close");
    QSet<int> kinds;
    for (Node *node : root()->childList() + work->childList()) {
        if (node->isFolder())
            continue;
        kinds << node->typeId();
        page()->setNode(node, false);
        QVERIFY2(page()->status() == QQuickWidget::Ready, qPrintable(node->name()));
        page()->grabFramebuffer();
    }
    delete fresh;
    QCOMPARE(kinds.size(), 5);
    const QStringList missing = qmlWarnings.filter("Cannot open");
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

void TestNoteViews::movingBetweenFoldersWarnsOfNothing()
{
    qmlWarnings.clear();
    passOn = qInstallMessageHandler(catchQmlWarnings);
    auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });

    // Into a folder with fewer rows than the root, deeper, and back: the rows a view still
    // shows from the folder before must never be read from the new one.
    NodeModel *model = section->director()->nodeModel();
    // No rows built ahead of the view: every row it uncovers is built at that moment, the way
    // it happens on a busy machine before the rows ahead are ready.
    QQuickItem *nodeList = listItem("nodeList");
    QVERIFY(nodeList);
    nodeList->setProperty("cacheBuffer", 0);
    QTest::mouseDClick(list(), Qt::LeftButton, {}, centre(row("Работа")));
    QTRY_VERIFY_WITH_TIMEOUT(row("Проекты"), 20000);
    QVERIFY(model->rowCount() < root()->count());
    list()->grabFramebuffer();
    QTest::mouseDClick(list(), Qt::LeftButton, {}, centre(row("Проекты")));
    QTRY_VERIFY_WITH_TIMEOUT(row("План на квартал"), 20000);
    list()->grabFramebuffer();
    click(list(), listItem("backRow"));
    QTRY_VERIFY(row("Проекты"));
    list()->grabFramebuffer();
    click(list(), listItem("homeIcon"));
    QTRY_VERIFY(row("Работа"));
    list()->grabFramebuffer();

    // A folder longer than the view, left for the root: the ".." row goes, and the room it
    // leaves is filled while the model is reset.
    auto *personal = qobject_cast<Folder *>(childNamed(root(), "Личное"));
    QVERIFY(personal);
    QTest::mouseDClick(list(), Qt::LeftButton, {}, centre(row("Личное")));
    QTRY_COMPARE_WITH_TIMEOUT(model->currentFolder(), personal, 20000);
    for (int i = 0; i < 40; ++i) {
        auto *memo = new Memo(personal);
        memo->setName(QString("Памятка %1").arg(i));
        model->insertChild(personal, memo);
    }
    QVERIFY(model->rowCount() > root()->count());
    QTRY_VERIFY(row("Памятка 7"));
    list()->grabFramebuffer();
    click(list(), listItem("homeIcon"));
    QTRY_VERIFY(row("Работа"));
    list()->grabFramebuffer();
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestNoteViews)
#include "tst_noteviews.moc"
