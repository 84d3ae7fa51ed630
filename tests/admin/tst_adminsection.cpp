// The administration section without a server: what it hands the area, the reload on each
// activation, and how the list view's requests drive the user page.
#include "SandboxTestMain.h"
#include "SectionFixture.h"

#include "admin/AdminSection.h"
#include "admin/AdministrationWidget.h"
#include "admin/GroupWidget.h"
#include "admin/UnitWidget.h"
#include "admin/UserWidget.h"
#include "app/Application.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "ou/Director.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QStackedWidget>
#include <QtTest>

using logic::ou::Director;
using logic::ou::User;

namespace {
const QString helpUrl = QStringLiteral("qrc:/qml/UserDialog/HelpPage.qml");
const QString mainUrl = QStringLiteral("qrc:/qml/UserDialog/Main.qml");

// Counts the frames of one command. The "=" after the name is part of the match, so
// "admin.getAllList" counts "admin.getAllList=..." but not a command whose name merely begins the
// same way. No match or an empty list gives 0.
int commandCount(const QStringList &frames, const QString &command)
{
    int n = 0;
    // The bool from startsWith() is added as a number: 1 for a match, 0 otherwise.
    for (const QString &frame : frames)
        n += frame.startsWith(command + QLatin1Char('='));
    return n;
}
} // namespace

// Each test emits the list view's signals as QML would and then reads the outcome from the page:
// its source, its context properties and its place in the stack. Qt Test calls init() and
// cleanup() around every data row too, so rows share no section, and a slot named with "_data"
// supplies the rows of the slot it is named after.
class TestAdminSection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handsOverTheListAndTheUserPage();
    void eachActivationReloads();
    void listRequestsDriveThePage_data();
    void listRequestsDriveThePage();
    void deletionFromTheListReachesTheDirector();
    void closePageReturnsToHelpAfterTheEvent();
    void newUsersAreDistinctAndOwnedByThePage();
    void dialogClosesOnlyAfterTheServerConfirmed_data();
    void dialogClosesOnlyAfterTheServerConfirmed();
    void inviteRequestOpensTheDialog_data();
    void inviteRequestOpensTheDialog();
    void fullViewRequestsDriveTheirPages_data();
    void fullViewRequestsDriveTheirPages();

private:
    // The cast gives null when the right-hand widget is of another type.
    // handsOverTheListAndTheUserPage() checks for that; the helpers below use the result
    // unchecked.
    QStackedWidget *stack() const { return qobject_cast<QStackedWidget *>(hosted->view.right); }
    AdministrationWidget *list() const
    {
        return qobject_cast<AdministrationWidget *>(hosted->view.left);
    }
    // Found by type among the stack's descendants at each call, so nothing here has to be
    // refreshed when init() builds another section.
    UserWidget *userPage() const { return stack()->findChild<UserWidget *>(); }
    // Reads what the page's QML sees under this name. A name that was not set gives an invalid
    // QVariant, which is something other than the boolean false that some rows expect.
    QVariant context(const char *name) const
    {
        return userPage()->rootContext()->contextProperty(QLatin1String(name));
    }

    // Commands are built and tapped without a connection.
    std::unique_ptr<NetworkGate> gate;
    // Declared after the gate, so it is destroyed before it even without cleanup(), which keeps to
    // the same order.
    std::unique_ptr<Hosted<AdminSection>> hosted;
    User *first = nullptr;
    User *second = nullptr;
};

void TestAdminSection::initTestCase()
{
    // Once for the whole run is enough, as type registration belongs to the process; it has to
    // come before init() builds the first section and loads its QML.
    Application::registerQmlTypes();
}

void TestAdminSection::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    gate = std::make_unique<NetworkGate>(WSClient::instance());
    hosted = std::make_unique<Hosted<AdminSection>>();
    first = new User(hosted->section->director());
    second = new User(hosted->section->director());
}

void TestAdminSection::cleanup()
{
    // The client is a single instance that outlives the test, so the forced online state has to be
    // taken back here. The section then goes before the gate, the reverse of the order in init().
    WSClient::instance()->overrideOnline(std::nullopt);
    hosted.reset();
    gate.reset();
}

void TestAdminSection::handsOverTheListAndTheUserPage()
{
    QCOMPARE(hosted->section->info.title(), QStringLiteral("Админ"));
    QCOMPARE(hosted->section->info.icon(),
             QStringLiteral("image://icons/style/newStyle/pics/panel/admin_active.png"));
    // A failed QVERIFY leaves the function, so the lines below can use the pointer without a check
    // of their own.
    QVERIFY(list());
    QCOMPARE(list()->status(), QQuickWidget::Ready);
    QCOMPARE(list()->source().toString(), QStringLiteral("qrc:/qml/AdminMenu/SimpleAdminView.qml"));
    QCOMPARE(list()->rootContext()->contextProperty("isSimple"), QVariant(true));
    QVERIFY(stack());
    // The blank page, then the user page, which is shown with its help.
    QCOMPARE(stack()->count(), 2);
    QCOMPARE(stack()->currentWidget(), userPage());
    QCOMPARE(userPage()->source().toString(), helpUrl);
    QCOMPARE(userPage()->status(), QQuickWidget::Ready);
    QCOMPARE(userPage()->rootContext()->contextProperty("userWidget").value<QObject *>(),
             userPage());
}

void TestAdminSection::eachActivationReloads()
{
    // The two checks complete each other: the first says which command left, the second that no
    // other frame left with it.
    const QStringList frames = framesSentBy([&] { hosted->section->setActive(true); });
    QCOMPARE(commandCount(frames, QStringLiteral("admin.getAllList")), 1);
    QCOMPARE(frames.size(), 1);
}

void TestAdminSection::listRequestsDriveThePage_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isCreate");
    // "new", "first", "second" or "false".
    QTest::addColumn<QString>("current");

    // Every row starts with the first user's editing page open.
    QTest::newRow("add") << "addUser" << mainUrl << true << "new";
    // first is already open, so the row can pass only if the page moves on to the other user.
    QTest::newRow("select another") << "selectUser" << mainUrl << false << "second";
    QTest::newRow("change page") << "changeUserPage" << helpUrl << false << "first";
    // The request names the second user while the first is open: the page turns to help, yet
    // currentUser stays as it was.
    QTest::newRow("delete") << "deleteUser" << helpUrl << false << "first";
    // The reload also resets the organisation, which brings the help page back.
    QTest::newRow("reload") << "reloadAll" << helpUrl << false << "false";
    // Emitted by the director itself and not by the list. Compared with the row above, it shows
    // what a reset alone does: the help page returns but currentUser is kept.
    QTest::newRow("organisation reset") << "beginResetData" << helpUrl << false << "first";
}

void TestAdminSection::listRequestsDriveThePage()
{
    QFETCH(QString, request);
    QFETCH(QString, url);
    QFETCH(bool, isCreate);
    QFETCH(QString, current);

    // With the blank page in front, the check after selectUser() shows that the request itself
    // brings the user page forward.
    stack()->setCurrentIndex(0);
    emit list()->selectUser(first);
    QCOMPARE(stack()->currentWidget(), userPage());
    QCOMPARE(userPage()->source().toString(), mainUrl);
    QCOMPARE(context("currentUser").value<QObject *>(), first);
    QQuickItem *before = userPage()->rootObject();
    // Back to the blank page once more, so that the comparison with "brought" at the end judges
    // the row's request and not the selection above.
    stack()->setCurrentIndex(0);

    // The frames are not looked at here, just the page. A request name that matches no branch
    // emits nothing and leaves the first user's Main.qml open, so a new row in the table needs its
    // branch here as well.
    framesSentBy([&] {
        if (request == "addUser")
            emit list()->addUser();
        else if (request == "selectUser")
            emit list()->selectUser(second);
        else if (request == "changeUserPage")
            emit list()->changeUserPage();
        else if (request == "deleteUser")
            emit list()->deleteUser(second);
        else if (request == "reloadAll")
            emit list()->reloadAll();
        else if (request == "beginResetData")
            emit hosted->section->director()->beginResetData();
    });

    QCOMPARE(userPage()->source().toString(), url);
    QCOMPARE(userPage()->status(), QQuickWidget::Ready);
    QVERIFY2(userPage()->errors().isEmpty(), qPrintable(userPage()->errors().value(0).toString()));
    QCOMPARE(context("isCreate"), QVariant(isCreate));
    const QVariant shown = context("currentUser");
    if (current == "false") {
        // The return below skips the check of "brought", so this line makes sure that a reload
        // leaves the blank page in front.
        QCOMPARE(stack()->currentIndex(), 0);
        // The boolean false, not a null object.
        QCOMPARE(shown.userType(), int(QMetaType::Bool));
        QCOMPARE(shown.toBool(), false);
        return;
    }
    auto *user = qobject_cast<User *>(shown.value<QObject *>());
    QVERIFY(user);
    if (current == "new") {
        QVERIFY(user != first && user != second);
        // The page is the parent of the user it creates, so Qt deletes that user with the page at
        // the latest.
        QCOMPARE(user->parent(), userPage());
        QVERIFY(!user->password().canEmpty());
    } else {
        QCOMPARE(user, current == "first" ? first : second);
    }
    // Requests to show something bring the page forward; a deletion or a reset only changes
    // what it shows.
    const bool brought =
        request == "addUser" || request == "selectUser" || request == "changeUserPage";
    QCOMPARE(stack()->currentWidget() == userPage(), brought);
    // Every load is a fresh page: nothing of the previous one survives.
    if (url == mainUrl)
        QVERIFY(userPage()->rootObject() != before);
}

void TestAdminSection::deletionFromTheListReachesTheDirector()
{
    // Opens Main.qml first, so that the help page found at the end is the deletion's doing and not
    // the state the page started in.
    emit list()->selectUser(first);
    first->setId(1002);
    QQuickItem *root = list()->rootObject();
    QSignalSpy forwarded(list(), &AdministrationWidget::deleteUser);
    const QStringList frames = framesSentBy([&] {
        // Starts at the QML root, one step before the widget's signal, to cover the whole way from
        // QML through the widget to the director. The argument travels as a QVariant, the type QML
        // gives untyped parameters. QVERIFY leaves just the lambda here; after a failed call the
        // test goes on and fails at the frame count, which is then 0.
        QVERIFY(QMetaObject::invokeMethod(root, "deleteUser",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(first))));
    });
    QCOMPARE(commandCount(frames, QStringLiteral("admin.DeleteUser")), 1);
    QCOMPARE(forwarded.size(), 1);
    QCOMPARE(forwarded.first().first().value<User *>(), first);
    QCOMPARE(userPage()->source().toString(), helpUrl);
}

void TestAdminSection::closePageReturnsToHelpAfterTheEvent()
{
    emit list()->selectUser(first);
    QQuickItem *dialog = userPage()->rootObject();
    QVERIFY(QMetaObject::invokeMethod(dialog, "closePage"));
    // Not inside the emitting item's own handler.
    QCOMPARE(userPage()->source().toString(), mainUrl);
    // Lets the event loop run until the queued change happens. Loading another source deletes the
    // old root item, so "dialog" must not be used from here on.
    QTRY_COMPARE(userPage()->source().toString(), helpUrl);
}

void TestAdminSection::newUsersAreDistinctAndOwnedByThePage()
{
    emit list()->addUser();
    // A QPointer turns null when its object is deleted, so the check after the second addUser()
    // proves that the first user is still alive. A plain pointer could not tell.
    QPointer<QObject> one = context("currentUser").value<QObject *>();
    emit list()->addUser();
    QObject *two = context("currentUser").value<QObject *>();
    QVERIFY(one);
    QVERIFY(two && two != one);
    QCOMPARE(one->parent(), userPage());

    // The queued form used from QML: first the user, then the page.
    userPage()->createUser();
    // Nothing has changed right after the call, because the work waits for the event loop; the
    // QTRY checks below let it run.
    QCOMPARE(context("currentUser").value<QObject *>(), two);
    QTRY_VERIFY(context("currentUser").value<QObject *>() != two);
    QTRY_COMPARE(userPage()->source().toString(), mainUrl);
    QCOMPARE(context("isCreate"), QVariant(true));
}

void TestAdminSection::dialogClosesOnlyAfterTheServerConfirmed_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("closing");
    QTest::newRow("confirmed") << true << true;
    QTest::newRow("refused") << false << false;
}

void TestAdminSection::dialogClosesOnlyAfterTheServerConfirmed()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, closing);
    first->setId(1003);
    first->setName(NotEmptyString(QStringLiteral("Carol Demo")));
    emit list()->selectUser(first);
    QQuickItem *dialog = userPage()->rootObject();
    auto *name = dialog->findChild<QQuickItem *>(QStringLiteral("nameField"));
    QVERIFY(name);
    // The field's properties are written directly in place of typing, the change mark included.
    name->setProperty("dataText", QStringLiteral("Carol Second"));
    name->setProperty("isChange", true);
    QObject *closeTimer = dialog->property("closeTimer").value<QObject *>();

    const QStringList frames =
        framesSentBy([&] { QVERIFY(QMetaObject::invokeMethod(dialog, "save")); });
    QCOMPARE(commandCount(frames, QStringLiteral("admin.ChangeUser")), 1);
    // No answer yet: however long it takes, the dialog stays.
    QVERIFY(!closeTimer->property("running").toBool());

    Director *director = hosted->section->director();
    // There is no server, so its answer is played by emitting the director's own signal.
    if (confirmed)
        emit director->okMessage(QStringLiteral("ok"));
    else
        emit director->errorMessage(QStringLiteral("refused"));
    QCOMPARE(closeTimer->property("running").toBool(), closing);
    QObject *error = dialog->findChild<QObject *>(QStringLiteral("errorPopup"));
    QCOMPARE(error->property("visible").toBool(), !confirmed);
    // A refusal ends here: the popup shows the text it was given and the close timer stays idle,
    // so there is no closing to follow.
    if (!confirmed) {
        QCOMPARE(error->property("message").toString(), QStringLiteral("refused"));
        return;
    }
    // Fires the timer's signal by hand so that the test need not wait for its interval.
    QVERIFY(QMetaObject::invokeMethod(closeTimer, "triggered"));
    QTRY_COMPARE(userPage()->source().toString(), helpUrl);
}

void TestAdminSection::inviteRequestOpensTheDialog_data()
{
    QTest::addColumn<bool>("fromEditingPage");
    QTest::newRow("help page") << false;
    QTest::newRow("editing page") << true;
}

void TestAdminSection::inviteRequestOpensTheDialog()
{
    QFETCH(bool, fromEditingPage);
    // Without a selection the page still shows the help that a new section opens with. Both pages
    // have to contain an "inviteDialog" for the two rows to pass.
    if (fromEditingPage)
        emit list()->selectUser(first);
    QQuickItem *root = userPage()->rootObject();
    auto *dialog = root->findChild<QObject *>(QStringLiteral("inviteDialog"));
    QVERIFY(dialog);
    QVERIFY(!dialog->property("visible").toBool());
    const QStringList frames = framesSentBy([&] { emit list()->createInvite(); });
    QCOMPARE(commandCount(frames, QStringLiteral("create_invite")), 1);
    QVERIFY(dialog->property("visible").toBool());
    // The same root item means the dialog opened within the loaded page. A reload would have
    // thrown away whatever was being edited.
    QCOMPARE(userPage()->rootObject(), root);
}

void TestAdminSection::fullViewRequestsDriveTheirPages_data()
{
    QTest::addColumn<QString>("request");
    // "unit", "group" or "user": the page the request concerns.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("mainPage");
    QTest::addColumn<bool>("isCreate");
    // "new", "object", "root", "false" or "" (left as it was).
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("brought");

    QTest::newRow("add unit") << "addUnit" << "unit" << true << true << "new" << true;
    QTest::newRow("select unit") << "selectUnit" << "unit" << true << false << "object" << true;
    QTest::newRow("select root") << "selectRoot" << "unit" << true << false << "root" << true;
    QTest::newRow("unit tab") << "changeUnitPage" << "unit" << false << false << "" << true;
    QTest::newRow("delete unit") << "deleteUnit" << "unit" << false << false << "" << false;
    // reloadAll concerns more than one page, so it has a row for the unit page here and another
    // for the group page below.
    QTest::newRow("reload: unit") << "reloadAll" << "unit" << false << false << "false" << false;
    QTest::newRow("add group") << "addGroup" << "group" << true << true << "new" << true;
    QTest::newRow("select group") << "selectGroup" << "group" << true << false << "object" << true;
    QTest::newRow("group tab") << "changeGroupPage" << "group" << false << false << "" << true;
    QTest::newRow("delete group") << "deleteGroup" << "group" << false << false << "" << false;
    QTest::newRow("reload: group") << "reloadAll" << "group" << false << false << "false" << false;
    QTest::newRow("select user") << "selectUser" << "user" << true << false << "object" << true;
}

void TestAdminSection::fullViewRequestsDriveTheirPages()
{
    QFETCH(QString, request);
    QFETCH(QString, kind);
    QFETCH(bool, mainPage);
    QFETCH(bool, isCreate);
    QFETCH(QString, current);
    QFETCH(bool, brought);

    // A second section beside the one from init(), with its own director. list(), stack() and
    // userPage() still refer to the other, hence the local pointers below.
    Hosted<AdminSection> full(AdminSection::View::Full);
    auto *left = qobject_cast<AdministrationWidget *>(full.view.left);
    auto *pages = qobject_cast<QStackedWidget *>(full.view.right);
    QCOMPARE(left->source().toString(),
             QStringLiteral("qrc:/qml/AdminMenu/AdministrationView.qml"));
    QVERIFY2(left->errors().isEmpty(), qPrintable(left->errors().value(0).toString()));
    QCOMPARE(left->rootContext()->contextProperty("isSimple"), QVariant(false));
    // The blank page, then the unit, group and user pages.
    QCOMPARE(pages->count(), 4);
    auto *unitPage = pages->findChild<UnitWidget *>();
    auto *groupPage = pages->findChild<GroupWidget *>();
    auto *userPage = pages->findChild<UserWidget *>();
    QVERIFY(unitPage && groupPage && userPage);
    QCOMPARE(userPage->rootContext()->contextProperty("isSimple"), QVariant(false));
    // The view opens on its units tab, and so does the stack.
    QCOMPARE(pages->currentWidget(), unitPage);
    QCOMPARE(unitPage->source().toString(), QStringLiteral("qrc:/qml/UnitDialog/HelpPage.qml"));

    Director *director = full.section->director();
    auto *unit = new logic::ou::OrganizationalUnit(director);
    auto *group = new logic::ou::SecurityGroup(director);
    auto *user = new User(director);
    // Each page starts with an object of its own open.
    emit left->selectUnit(unit);
    emit left->selectGroup(group);
    // Both selections brought a page forward; the blank page in front makes "brought" depend on
    // the request alone.
    pages->setCurrentIndex(0);

    BaseRightWidget *page = kind == "unit" ? static_cast<BaseRightWidget *>(unitPage)
                            : kind == "group" ? static_cast<BaseRightWidget *>(groupPage)
                                              : userPage;
    const char *property = kind == "unit" ? "currentUnit" : kind == "group" ? "currentGroup"
                                                                            : "currentUser";
    // Taken after the selections: rows with an empty "current" must still show this object, and
    // "new" rows must show a different one.
    QObject *before = page->rootContext()->contextProperty(property).value<QObject *>();
    framesSentBy([&] {
        // Requests that carry an object are emitted by hand, the rest are called by name without
        // arguments. The deletions pass null, which is enough to turn the page to help.
        const QByteArray name = request.toLatin1();
        if (name == "selectUnit")
            emit left->selectUnit(unit);
        else if (name == "selectGroup")
            emit left->selectGroup(group);
        else if (name == "selectUser")
            emit left->selectUser(user);
        else if (name == "deleteUnit")
            emit left->deleteUnit(nullptr);
        else if (name == "deleteGroup")
            emit left->deleteGroup(nullptr);
        else
            QVERIFY(QMetaObject::invokeMethod(left, name.constData()));
    });

    const QString folder = kind == "unit" ? "UnitDialog" : kind == "group" ? "GroupDialog"
                                                                           : "UserDialog";
    // For "add unit" this expects qrc:/qml/UnitDialog/Main.qml, for "group tab"
    // qrc:/qml/GroupDialog/HelpPage.qml.
    QCOMPARE(page->source().toString(), QStringLiteral("qrc:/qml/%1/%2.qml")
                                            .arg(folder, mainPage ? "Main" : "HelpPage"));
    QVERIFY2(page->errors().isEmpty(), qPrintable(page->errors().value(0).toString()));
    // Checked both ways: where "brought" is false, the page must not have come forward.
    QCOMPARE(pages->currentWidget() == page, brought);
    QCOMPARE(page->rootContext()->contextProperty("isCreate"), QVariant(isCreate));
    const QVariant shown = page->rootContext()->contextProperty(property);
    if (current == "false") {
        QCOMPARE(shown.userType(), int(QMetaType::Bool));
        QCOMPARE(shown.toBool(), false);
    } else if (current == "new") {
        QObject *created = shown.value<QObject *>();
        QVERIFY(created && created != before);
        QCOMPARE(created->parent(), page);
    } else if (current == "object") {
        QCOMPARE(shown.value<QObject *>(),
                 kind == "unit" ? static_cast<QObject *>(unit)
                 : kind == "group" ? static_cast<QObject *>(group) : user);
    } else if (current == "root") {
        QCOMPARE(shown.value<QObject *>(), director->rootUnit());
    } else {
        // Turning to the help page, by tab or by deletion, leaves the page's current object in
        // place.
        QCOMPARE(shown.value<QObject *>(), before);
    }
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
KORVAIN_SANDBOXED_TEST_MAIN(TestAdminSection)
#include "tst_adminsection.moc"
