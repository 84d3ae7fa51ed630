// The full administration view driven through its QML with mouse and keys against the test
// server: the unit and group dialogs with their pickers, each step as the frames it sends.
#include "AdminSession.h"
#include "InterfaceLanguage.h"
#include "SandboxTestMain.h"
#include "ServerFixture.h"

#include "admin/AdminSection.h"
#include "admin/AdministrationWidget.h"
#include "admin/GroupWidget.h"
#include "admin/UnitWidget.h"
#include "app/Application.h"
#include "core/web/NetworkGate.h"
#include "ou/Director.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

namespace {
// The demo organisation's units and groups by id.
enum : int { Root = 0, Korvain = 1, Development = 2, Sales = 3, Mobile = 4, Accounts = 5 };
// Units and groups are numbered in separate enums, and the numbers are compared with the ids
// inside the sent frames, so they must match what the test server serves. A changed demo
// organisation shows up here first, as a wrong field in the two dialog tables below.
enum : int { Everyone = 10, Developers = 11, Finance = 12 };
} // namespace

// QObject stays the first base, as moc requires, and the session helper is inherited privately, so
// its members are used inside the tests only. init() starts a server for every test row, and each
// test then calls logIn() itself, which lets pictures() install its language before the views are
// built.
class TestAdminFull : public QObject, AdminSession {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unitTreeOpensExpanded();
    void unitDialog_data();
    void unitDialog();
    void unitIsNeverOfferedItsOwnSubtree_data();
    void unitIsNeverOfferedItsOwnSubtree();
    void unitDialogClosesOnlyAfterTheServerConfirmed_data();
    void unitDialogClosesOnlyAfterTheServerConfirmed();
    void aSaveWithoutALogInKeepsTheDialog_data();
    void aSaveWithoutALogInKeepsTheDialog();
    void aDeletionWithoutALogInIsToldOnThePage();
    void groupDialog_data();
    void groupDialog();
    void pictures_data();
    void pictures();

private:
    bool logIn();
    QQuickWidget *list() const { return section->listView(); }
    // The page is looked up on every call, so no pointer outlives a session. The result is null
    // when the stack holds no such widget, and the callers dereference it without asking.
    QQuickWidget *unitPage() const { return section->pages()->findChild<UnitWidget *>(); }
    QQuickWidget *groupPage() const { return section->pages()->findChild<GroupWidget *>(); }
    static QObject *object(QQuickWidget *view, const QString &name);
    static QQuickItem *row(QQuickWidget *view, const QString &name, const QString &text);
    static void accept(QQuickWidget *view, QObject *popup, const char *button = "acceptButton");
    // Rejecting takes the same path as accepting, with the other button: it too waits until the
    // pop-up has fully opened, and returns once it is hidden.
    static void reject(QQuickWidget *view, QObject *popup) { accept(view, popup, "rejectButton"); }
    void type(QQuickWidget *view, const QString &field, const QString &text)
    {
        typeInto(view, field, text);
    }
    void openTab(const QString &tab);
    // Waits until the swipe view's page at that index has its size and has stopped moving.
    static void settle(QObject *swipe, int index);
    void selectUnit(const QString &name);
    void selectGroup(const QString &name);
    void showDialogPage(QQuickWidget *view, int index);
    void pickOwner(QQuickWidget *view, const QString &field, const QString &unit);
    void save(QQuickWidget *view);
    // The error pop-up says the change was not saved for want of a connection.
    static void toldUnsent(QObject *error);
    QVector<Frame> adminFrames() const;
    void picture(const QString &language, const QString &name);
};

void TestAdminFull::initTestCase()
{
    // A skip raised in initTestCase() skips all tests of the class, so a build that does not trust
    // the test server's certificate reports a skip instead of a row of failed log-ins.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    // The QML files can import the application's types only after registration, so this comes
    // before any view is created.
    Application::registerQmlTypes();
}

void TestAdminFull::init()
{
    // When a check fails in init(), Qt Test does not run the test function, so no test works on a
    // server that did not start.
    QVERIFY(startServer(this));
}

void TestAdminFull::cleanup()
{
    // Qt Test calls cleanup() after a failed test as well, so the session is ended even when a
    // check left the test halfway.
    endSession();
}

bool TestAdminFull::logIn()
{
    // The qualified call reaches the base's log-in, which this method of the same name hides. The
    // full view is requested because these tests need the unit and group dialogs.
    if (!AdminSession::logIn(QStringLiteral("alice"), QStringLiteral("alice-demo-1"),
                             AdminSection::View::Full))
        return false;
    // Frames recorded during the log-in are dropped, so later counts start at zero. Without this,
    // a check for exactly one admin frame, or for none, could be upset by what the view asked for
    // while opening.
    frames.clear();
    return true;
}

QObject *TestAdminFull::object(QQuickWidget *view, const QString &name)
{
    // The search follows QObject parents and not the visual tree, which is how pop-ups are found:
    // a Popup is a QObject but not an item. The result is null while the view has no root.
    return view->rootObject() ? view->rootObject()->findChild<QObject *>(name) : nullptr;
}

QQuickItem *TestAdminFull::row(QQuickWidget *view, const QString &name, const QString &text)
{
    // Rows hang in the item tree only; pop-up rows under the window's overlay.
    QList<QQuickItem *> items{view->quickWindow()->contentItem()};
    // The walk is breadth-first: children go to the end of the queue, so of several matches the
    // one nearest the top of the window wins. A hidden or zero-width match is passed over, but its
    // children are still searched.
    while (!items.isEmpty()) {
        QQuickItem *candidate = items.takeFirst();
        if (candidate->objectName() == name && candidate->property("text").toString() == text &&
            candidate->isVisible() && candidate->width() > 0)
            return candidate;
        items << candidate->childItems();
    }
    return nullptr;
}

// Waits for the pop-up, presses the named button of its content, and returns once the pop-up is
// gone. A failing check here leaves only this helper: the failure is recorded, but the calling
// test carries on with its next line, which holds for the other void helpers too.
void TestAdminFull::accept(QQuickWidget *view, QObject *popup, const char *button)
{
    QVERIFY(popup);
    // "opened" turns true only when the opening transition has finished, unlike "visible", which
    // is true from its start. A click sent earlier could land beside a button that is still
    // moving.
    QTRY_VERIFY(popup->property("opened").toBool());
    auto *pressed = popup->property("contentItem").value<QQuickItem *>()->findChild<QQuickItem *>(
        QLatin1String(button));
    QVERIFY(pressed);
    // The button may become enabled only after the choice made just before has reached it, so this
    // is retried rather than checked once.
    QTRY_VERIFY(pressed->isEnabled());
    click(view, pressed);
    QTRY_VERIFY(!popup->property("visible").toBool());
}

void TestAdminFull::openTab(const QString &tab)
{
    click(list(), item(list(), tab));
    // The swipe view follows the tab bar: wait until its page has slid into place.
    QObject *swipe = item(list(), "adminPages");
    // The index is read once, straight after the click, so the wait is for whichever page the
    // swipe view names as current at that moment.
    settle(swipe, swipe->property("currentIndex").toInt());
}

void TestAdminFull::settle(QObject *swipe, int index)
{
    QVERIFY(swipe);
    QQuickItem *page = nullptr;
    // itemAt() belongs to the QML control and is called by name. The return type given here must
    // match the declared one exactly, or the call fails and the page stays null.
    QVERIFY(QMetaObject::invokeMethod(swipe, "itemAt", Q_RETURN_ARG(QQuickItem *, page),
                                      Q_ARG(int, index)));
    QVERIFY(page);
    auto *view = qobject_cast<QQuickItem *>(swipe);
    // Pages get their size from the swipe view's first layout, after the load.
    QTRY_VERIFY(page->width() == view->width() && page->height() > 0);
    // The size alone would already be right in the middle of a slide, so the horizontal positions
    // are compared as well. In a view 600 wide at x = 0, without spacing, page 1 starts at x = 600
    // while page 0 is shown, and the wait ends when it reaches 0.
    QTRY_COMPARE(page->mapToScene(QPointF()).x(), view->mapToScene(QPointF()).x());
}

// Opens a unit's dialog from the tree and leaves it on its first page. The units' tab must be
// showing, because row() ignores hidden rows and, unlike selectGroup(), this method does not
// switch tabs.
void TestAdminFull::selectUnit(const QString &name)
{
    QQuickItem *found = nullptr;
    // The assignment sits inside the condition because the macro evaluates it again on each poll.
    // The row is searched for anew every time, and the last result stays in the variable for the
    // click.
    QTRY_VERIFY((found = row(list(), "unitRow", name)));
    // The point is given in the row's own coordinates: for a row 300 wide and 30 high it is (100,
    // 15), left of the middle.
    click(list(), found, QPointF(found->width() / 3, found->height() / 2));
    QTRY_COMPARE(unitPage()->source().toString(), QStringLiteral("qrc:/qml/UnitDialog/Main.qml"));
    // value(0) returns a blank error for an empty list, where first() must not be called. This
    // matters because the message can be built even when the check passes.
    QVERIFY2(unitPage()->errors().isEmpty(), qPrintable(unitPage()->errors().value(0).toString()));
    showDialogPage(unitPage(), 0);
}

void TestAdminFull::selectGroup(const QString &name)
{
    // The tab comes first: until the groups' page is shown and in place, its rows are not visible
    // items and row() would not find them.
    openTab("groupsTab");
    QQuickItem *found = nullptr;
    QTRY_VERIFY((found = row(list(), "groupRow", name)));
    click(list(), found, QPointF(found->width() / 3, found->height() / 2));
    QTRY_COMPARE(groupPage()->source().toString(),
                 QStringLiteral("qrc:/qml/GroupDialog/Main.qml"));
    QVERIFY2(groupPage()->errors().isEmpty(),
             qPrintable(groupPage()->errors().value(0).toString()));
    showDialogPage(groupPage(), 0);
}

void TestAdminFull::showDialogPage(QQuickWidget *view, int index)
{
    // A page brought forward in the stack gets its size when it is shown; positioners place
    // their items only when a frame is drawn, and nobody clicks before the first one.
    QTRY_COMPARE(view->rootObject()->size(), QSizeF(view->size()));
    view->grabFramebuffer();
    // The dialog's root has to offer its swipe view under this property, so the dialog document
    // must already be loaded when this is called.
    QObject *swipe = view->rootObject()->property("swipe").value<QObject *>();
    QVERIFY(swipe);
    swipe->setProperty("currentIndex", index);
    settle(swipe, index);
}

// Works for both dialogs, since each names its owner pop-up and its rows alike, and only the
// label's name differs. The choice is still local when this returns: nothing is sent before
// save().
void TestAdminFull::pickOwner(QQuickWidget *view, const QString &field, const QString &unit)
{
    // The label's corner: the path in the middle takes presses for its selection.
    click(view, item(view, field), QPointF(4, 4));
    QObject *popup = object(view, "unitPopup");
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem *found = nullptr;
    QTRY_VERIFY((found = row(view, "unitPopupRow", unit)));
    click(view, found);
    accept(view, popup);
}

void TestAdminFull::save(QQuickWidget *view)
{
    QQuickItem *button = item(view, "saveButton");
    QVERIFY(button);
    // Checked once, without a retry, so the edit before it must already have enabled the button.
    // The click does not wait for the server either: callers follow the frames or the page's close
    // timer themselves.
    QVERIFY(button->isEnabled());
    click(view, button);
}

// Collects the administration commands of every kind, in the order they were recorded. sent()
// answers whether one given command went out, while this one shows that no other admin command
// went with it.
QVector<Frame> TestAdminFull::adminFrames() const
{
    QVector<Frame> found;
    for (const Frame &frame : frames) {
        if (frame.command.startsWith(QLatin1String("admin.")))
            found << frame;
    }
    return found;
}

void TestAdminFull::unitTreeOpensExpanded()
{
    QVERIFY(logIn());
    // Ten units or fewer: every level is open, the deepest unit included.
    for (const QString &name :
         {"Корвейн", "Разработка", "Мобильная группа", "Отдел продаж", "Бухгалтерия"})
        QTRY_VERIFY2(row(list(), "unitRow", name), qPrintable(name));
    // Only removable (empty) units offer the erase icon, and only when selected.
    selectUnit("Отдел продаж");
    // This row is kept across the next selection and read again at the end, which relies on the
    // tree keeping the same item when the selection moves.
    QQuickItem *sales = row(list(), "unitRow", "Отдел продаж");
    QVERIFY(sales->property("isSelect").toBool());
    QVERIFY(sales->property("canErase").toBool());
    QVERIFY(sales->findChild<QQuickItem *>("eraseArea")->isVisible());
    selectUnit("Мобильная группа");
    // The mobile group is the selected unit now and still cannot be erased, so being selected is
    // not enough by itself.
    QVERIFY(!row(list(), "unitRow", "Мобильная группа")->property("canErase").toBool());
    QVERIFY(!sales->property("isSelect").toBool());
}

void TestAdminFull::unitDialog_data()
{
    // "steps" chooses the branch in unitDialog(), and "fields" lists only the keys worth checking.
    // For "move", unit 4 is put under unit 3, so the frame must carry id 4 and ou_id 3.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("fields");

    // Each row drives the dialog through one kind of save and names the one frame it sends.
    QTest::newRow("create") << "create" << "admin.CreateOrgUnit"
                            << QJsonObject{{"name", "Склад"}, {"parent_ou_id", Root}};
    QTest::newRow("create under a unit")
        << "create under Отдел продаж" << "admin.CreateOrgUnit"
        << QJsonObject{{"name", "Склад"}, {"parent_ou_id", Sales}};
    QTest::newRow("rename") << "rename" << "admin.ChangeOrgUnit"
                            << QJsonObject{{"id", Sales}, {"name", "Отдел продаж 2"}};
    QTest::newRow("move") << "move" << "admin.MoveOrgUnit"
                          << QJsonObject{{"id", Mobile}, {"ou_id", Sales}};
    // The frame carries the difference and not the whole list: the picked user, 1002, is linked,
    // and the unlink list is present but empty.
    QTest::newRow("administrator")
        << "admin" << "admin.BulkChangeUserToOrgUnitAsAdminLink"
        << QJsonObject{{"ou_id", Sales}, {"link_uids", QJsonArray{1002}}, {"unlink_uids", QJsonArray{}}};
}

void TestAdminFull::unitDialog()
{
    QFETCH(QString, steps);
    QFETCH(QString, command);
    QFETCH(QJsonObject, fields);
    QVERIFY(logIn());

    // Both creating rows start this way. The longer one, "create under Отдел продаж", also ends
    // with the unit's name, which is what sends it through the owner picker below.
    if (steps.startsWith("create")) {
        click(list(), item(list(), "addUnitButton"));
        QTRY_COMPARE(unitPage()->source().toString(),
                     QStringLiteral("qrc:/qml/UnitDialog/Main.qml"));
        showDialogPage(unitPage(), 0);
        // A new unit has no name yet, so there is nothing to save until one is typed.
        QVERIFY(!item(unitPage(), "saveButton")->isEnabled());
        // "Пригласить" waits until the unit exists.
        QVERIFY(!item(unitPage(), "unitInviteButton")->isEnabled());
        type(unitPage(), "unitNameField", "Склад");
        if (steps.endsWith("Отдел продаж"))
            pickOwner(unitPage(), "unitOwnerField", "Отдел продаж");
    } else if (steps == "rename") {
        selectUnit("Отдел продаж");
        // The text is added to the name already in the field, giving "Отдел продаж 2" as the table
        // expects.
        type(unitPage(), "unitNameField", " 2");
    } else if (steps == "move") {
        selectUnit("Мобильная группа");
        pickOwner(unitPage(), "unitOwnerField", "Отдел продаж");
    } else if (steps == "admin") {
        selectUnit("Отдел продаж");
        showDialogPage(unitPage(), 1);
        click(unitPage(), item(unitPage(), "adminTable")->findChild<QQuickItem *>("appendArea"));
        QQuickItem *bob = nullptr;
        // row() compares the "text" property, but these rows show the login in "firstText", hence
        // a walk of their own. The lambda is called again on each poll, so rows that appear late
        // are still found.
        QTRY_VERIFY((bob = [this]() -> QQuickItem * {
            QList<QQuickItem *> items{unitPage()->quickWindow()->contentItem()};
            while (!items.isEmpty()) {
                QQuickItem *candidate = items.takeFirst();
                if (candidate->objectName() == "addUserRow" &&
                    candidate->property("firstText").toString() == "bob" &&
                    candidate->isVisible())
                    return candidate;
                items << candidate->childItems();
            }
            return nullptr;
        }()));
        click(unitPage(), bob);
        accept(unitPage(), object(unitPage(), "adminPicker"));
    }
    save(unitPage());

    QTRY_COMPARE_WITH_TIMEOUT(sent(command).size(), 1, 10000);
    const QJsonObject json = sent(command).first().json;
    // Only the listed keys are compared, so the frame may hold more. A key absent from the frame
    // reads as undefined, which equals none of the expected values, and the message then prints
    // the whole frame.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        QVERIFY2(json.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + QJsonDocument(json).toJson(QJsonDocument::Compact)));
    QObject *closeTimer = unitPage()->rootObject()->property("closeTimer").value<QObject *>();
    // The close timer starts only after a confirmed save, so this also shows that the server
    // accepted the command. The wait has to come before the count of frames, so that anything sent
    // in the meantime is counted.
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);
    // Nothing beyond the one request the save stands for.
    QCOMPARE(adminFrames().size(), 1);
}

void TestAdminFull::unitIsNeverOfferedItsOwnSubtree_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("offered");
    // Refused are the edited unit and everything below it, since moving it there would close a
    // loop. Its present parent remains on offer.
    QTest::newRow("with a unit below") << "Разработка" << QStringList{"Разработка", "Мобильная группа"}
                                       << QStringList{"Корвейн", "Отдел продаж", "Бухгалтерия"};
    // Everything but the accounts department hangs below this unit, so that department is the one
    // owner left to offer.
    QTest::newRow("top unit") << "Корвейн"
                              << QStringList{"Корвейн", "Разработка", "Мобильная группа",
                                             "Отдел продаж"}
                              << QStringList{"Бухгалтерия"};
}

void TestAdminFull::unitIsNeverOfferedItsOwnSubtree()
{
    QFETCH(QString, edited);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, offered);
    QVERIFY(logIn());
    selectUnit(edited);
    click(unitPage(), item(unitPage(), "unitOwnerField"), QPointF(4, 4));
    QObject *popup = object(unitPage(), "unitPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    // All rows are awaited before the first click, so the loop below may use row() without
    // checking for null.
    for (const QString &name : refused + offered)
        QTRY_VERIFY2(row(unitPage(), "unitPopupRow", name), qPrintable(name));

    for (const QString &name : refused) {
        QQuickItem *found = row(unitPage(), "unitPopupRow", name);
        QVERIFY2(!found->property("offered").toBool(), qPrintable(name));
        // The click really is made on a refused row: it must leave the pop-up's selection null,
        // not merely look disabled.
        click(unitPage(), found);
        QVERIFY2(!popup->property("selectUnit").value<QObject *>(), qPrintable(name));
    }
    // Accepting with nothing offered picked changes nothing and sends nothing.
    accept(unitPage(), popup);
    QVERIFY(!item(unitPage(), "unitOwnerField")->property("isChange").toBool());
    QVERIFY(!item(unitPage(), "saveButton")->isEnabled());

    // The pop-up is opened a second time to try the units on offer. Each click replaces the
    // previous choice, and the pop-up is never accepted, which is why no frame may exist at the
    // end.
    click(unitPage(), item(unitPage(), "unitOwnerField"), QPointF(4, 4));
    QTRY_VERIFY(popup->property("opened").toBool());
    for (const QString &name : offered) {
        QQuickItem *found = nullptr;
        QTRY_VERIFY2((found = row(unitPage(), "unitPopupRow", name)), qPrintable(name));
        QVERIFY2(found->property("offered").toBool(), qPrintable(name));
        click(unitPage(), found);
        auto *picked =
            qobject_cast<logic::ou::OrganizationalUnit *>(popup->property("selectUnit").value<QObject *>());
        QVERIFY(picked);
        QCOMPARE(picked->name().value(), name);
    }
    QVERIFY(adminFrames().isEmpty());
}

void TestAdminFull::unitDialogClosesOnlyAfterTheServerConfirmed_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << "Отдел продаж" << true;
    // The locked unit is refused: the dialog stays with the error shown.
    QTest::newRow("refused") << "Бухгалтерия" << false;
}

void TestAdminFull::unitDialogClosesOnlyAfterTheServerConfirmed()
{
    QFETCH(QString, unit);
    QFETCH(bool, confirmed);
    QVERIFY(logIn());
    selectUnit(unit);
    // The letter is added to the present name, which is enough of a change to enable the save.
    type(unitPage(), "unitNameField", "X");
    save(unitPage());
    QObject *closeTimer = unitPage()->rootObject()->property("closeTimer").value<QObject *>();
    // No answer can have come yet: the page waits.
    QVERIFY(!closeTimer->property("running").toBool());
    QObject *error = object(unitPage(), "errorPopup");
    if (confirmed) {
        QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);
        // The timer's signal is raised by hand, so its handler closes the page at once and the
        // test need not sit out the interval.
        QVERIFY(QMetaObject::invokeMethod(closeTimer, "triggered"));
        QTRY_COMPARE(unitPage()->source().toString(),
                     QStringLiteral("qrc:/qml/UnitDialog/HelpPage.qml"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(error->property("visible").toBool(), 10000);
        QVERIFY(!error->property("message").toString().isEmpty());
        // The error has arrived by now, so a timer still at rest means that the refusal did not
        // start the closing.
        QVERIFY(!closeTimer->property("running").toBool());
        QCOMPARE(unitPage()->source().toString(), QStringLiteral("qrc:/qml/UnitDialog/Main.qml"));
    }
}

// The full Russian text is compared, so callers must run without an English translation, and a new
// wording has to be changed here too.
void TestAdminFull::toldUnsent(QObject *error)
{
    QVERIFY(error);
    QTRY_VERIFY(error->property("visible").toBool());
    QCOMPARE(error->property("message").toString(),
             QStringLiteral("Нет соединения с сервером: изменения не сохранены. Повторите, когда "
                            "соединение восстановится."));
}

void TestAdminFull::aSaveWithoutALogInKeepsTheDialog_data()
{
    QTest::addColumn<bool>("loggingIn"); // connected again, the log-in still on its way
    QTest::newRow("connection dropped") << false;
    QTest::newRow("logging in") << true;
}

// Without an account logged in on a connection the save is refused before the dialog writes
// the name into the unit: the tree and the unit keep the server's name, the dialog keeps what
// was typed, and saving again once logged in goes out.
void TestAdminFull::aSaveWithoutALogInKeepsTheDialog()
{
    QFETCH(bool, loggingIn);
    QVERIFY(logIn());
    selectUnit("Отдел продаж");
    type(unitPage(), "unitNameField", " 2");
    QVERIFY(ServerFixture::drop(client, server));
    // With the last argument the connection returns but the log-in is held back, until
    // releaseLogIn() below lets it through.
    if (loggingIn)
        QVERIFY(ServerFixture::resume(client, server, true));
    // Cleared after the drop and the reconnection, so that only what the save itself sends is
    // counted.
    frames.clear();

    save(unitPage());
    QObject *error = object(unitPage(), "errorPopup");
    toldUnsent(error);
    QVERIFY(adminFrames().isEmpty());
    // The stored unit is checked apart from the tree row, as a name written too early would change
    // the model even though nothing was sent.
    QCOMPARE(section->director()->storage()->findUnit(Sales)->name().value(),
             QStringLiteral("Отдел продаж"));
    QVERIFY(row(list(), "unitRow", "Отдел продаж"));
    // The typed text belongs to the inner input item, so it is read there and not from the field
    // around it.
    QQuickItem *input =
        item(unitPage(), "unitNameField")->findChild<QQuickItem *>(QStringLiteral("input"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("Отдел продаж 2"));
    QVERIFY(item(unitPage(), "saveButton")->isEnabled());
    QCOMPARE(unitPage()->source().toString(), QStringLiteral("qrc:/qml/UnitDialog/Main.qml"));

    // The two rows recover differently: a held log-in only has to be released, while a dropped
    // connection must be set up again.
    QVERIFY(loggingIn ? ServerFixture::releaseLogIn(client, server)
                      : ServerFixture::resume(client, server));
    QVERIFY(QMetaObject::invokeMethod(error, "close"));
    QTRY_VERIFY(!error->property("visible").toBool());
    save(unitPage());
    // One frame in all: the refused attempt left none behind to be sent after the reconnection,
    // and the second save sent its own.
    QTRY_COMPARE_WITH_TIMEOUT(sent("admin.ChangeOrgUnit").size(), 1, 10000);
    QObject *closeTimer = unitPage()->rootObject()->property("closeTimer").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);
    QCOMPARE(section->director()->storage()->findUnit(Sales)->name().value(),
             QStringLiteral("Отдел продаж 2"));
}

// Refused at once rather than timed out half a minute later, and said on the unit's page, which
// stays; once logged in again, the same deletion goes out and the page leaves.
void TestAdminFull::aDeletionWithoutALogInIsToldOnThePage()
{
    QVERIFY(logIn());
    selectUnit("Отдел продаж");
    QObject *confirm = object(list(), "deleteUnitConfirm");
    // The row is looked up afresh on each call, and the unit must be selected already, since the
    // erase icon shows only on a selected row. accept() answers the confirmation that the click
    // brings up.
    const auto erase = [&] {
        QQuickItem *sales = row(list(), "unitRow", "Отдел продаж");
        QVERIFY(sales);
        click(list(), sales->findChild<QQuickItem *>("eraseArea"));
        accept(list(), confirm);
    };
    QVERIFY(ServerFixture::drop(client, server));
    frames.clear();
    erase();
    QObject *error = object(unitPage(), "errorPopup");
    toldUnsent(error);
    QVERIFY(adminFrames().isEmpty());
    QCOMPARE(unitPage()->source().toString(), QStringLiteral("qrc:/qml/UnitDialog/Main.qml"));
    // The unit must still be in the storage: a refused deletion may not remove it locally.
    QVERIFY(section->director()->storage()->findUnit(Sales));

    QVERIFY(ServerFixture::resume(client, server));
    QVERIFY(QMetaObject::invokeMethod(error, "close"));
    QTRY_VERIFY(!error->property("visible").toBool());
    erase();
    QTRY_COMPARE_WITH_TIMEOUT(sent("admin.DeleteOrgUnit").size(), 1, 10000);
    QTRY_COMPARE(unitPage()->source().toString(),
                 QStringLiteral("qrc:/qml/UnitDialog/HelpPage.qml"));
    // The page leaves first, and the row goes in its own time, so the two are awaited separately,
    // the row with the longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(!row(list(), "unitRow", "Отдел продаж"), 10000);
}

void TestAdminFull::groupDialog_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("fields");

    QTest::newRow("create") << "create" << "admin.CreateSecGroup"
                            << QJsonObject{{"name", "Склад"}, {"ou_id", Root}};
    QTest::newRow("rename") << "rename" << "admin.ChangeSecGroup"
                            << QJsonObject{{"id", Developers}, {"name", "Разработчики 2"}};
    QTest::newRow("move") << "move" << "admin.MoveSecGroup"
                          << QJsonObject{{"id", Developers}, {"ou_id", Sales}};
    // Whatever follows "member " names the row to pick. Users and units go out in different
    // commands with different keys: link_uids here, link_ouids for the unit below.
    QTest::newRow("member user") << "member carol" << "admin.BulkChangeUserToSecGroupLink"
                                 << QJsonObject{{"sg_id", Everyone},
                                                {"link_uids", QJsonArray{1003}},
                                                {"unlink_uids", QJsonArray{}}};
    QTest::newRow("member unit") << "member Отдел продаж" << "admin.BulkChangeOrgUnitToSecGroupLink"
                                 << QJsonObject{{"sg_id", Everyone},
                                                {"link_ouids", QJsonArray{Sales}},
                                                {"unlink_ouids", QJsonArray{}}};
    // The opened group goes into to_id and the picked one into set_ids: with developers (11) open
    // and finance (12) picked, the frame holds to_id 11 and set_ids [12].
    QTest::newRow("visibility") << "visibility" << "admin.BulkChangeSecGroupDiscoverable"
                                << QJsonObject{{"to_id", Developers},
                                               {"set_ids", QJsonArray{Finance}},
                                               {"unset_ids", QJsonArray{}}};
}

void TestAdminFull::groupDialog()
{
    QFETCH(QString, steps);
    QFETCH(QString, command);
    QFETCH(QJsonObject, fields);
    QVERIFY(logIn());

    if (steps == "create") {
        openTab("groupsTab");
        click(list(), item(list(), "addGroupButton"));
        QTRY_COMPARE(groupPage()->source().toString(),
                     QStringLiteral("qrc:/qml/GroupDialog/Main.qml"));
        showDialogPage(groupPage(), 0);
        QVERIFY(!item(groupPage(), "saveButton")->isEnabled());
        type(groupPage(), "groupNameField", "Склад");
    } else if (steps == "rename") {
        selectGroup("Разработчики");
        type(groupPage(), "groupNameField", " 2");
    } else if (steps == "move") {
        selectGroup("Разработчики");
        pickOwner(groupPage(), "groupOwnerField", "Отдел продаж");
    } else if (steps.startsWith("member")) {
        selectGroup("Все сотрудники");
        click(groupPage(), item(groupPage(), "memberTable")->findChild<QQuickItem *>("appendArea"));
        QObject *picker = object(groupPage(), "memberPicker");
        QTRY_VERIFY(picker->property("opened").toBool());
        // Seven is the length of "member " with its space, so "member carol" gives "carol" and
        // "member Отдел продаж" gives "Отдел продаж".
        const QString name = steps.mid(7);
        const bool user = name == "carol";
        if (user) {
            // The picker opens on the units, so a user is reached through the other tab. The tab
            // is found by its Russian caption, which ties this step to the untranslated interface.
            click(groupPage(), row(groupPage(), "usersPickTab", "Пользователи"));
            // The users' page slides in, and only the part inside the page's margins takes
            // clicks: a row is clicked once its page sits where the user sees it.
            settle(picker->findChild<QObject *>(QStringLiteral("itemPages")), 1);
        }
        QQuickItem *found = nullptr;
        if (user) {
            // The extra parentheses around the assignment are needed: the comma in the capture
            // list would otherwise split the macro's argument in two.
            QTRY_VERIFY((found = [this, &name]() -> QQuickItem * {
                QList<QQuickItem *> items{groupPage()->quickWindow()->contentItem()};
                while (!items.isEmpty()) {
                    QQuickItem *candidate = items.takeFirst();
                    if (candidate->objectName() == "addUserRow" &&
                        candidate->property("firstText").toString() == name &&
                        candidate->isVisible())
                        return candidate;
                    items << candidate->childItems();
                }
                return nullptr;
            }()));
        } else {
            QTRY_VERIFY((found = row(groupPage(), "addUnitRow", name)));
        }
        click(groupPage(), found);
        // Checked, as the user sees it, before the pop-up is accepted.
        QVERIFY(found->property("check").toBool());
        accept(groupPage(), picker);
    } else if (steps == "visibility") {
        selectGroup("Разработчики");
        showDialogPage(groupPage(), 1);
        click(groupPage(),
              item(groupPage(), "visibilityTable")->findChild<QQuickItem *>("appendArea"));
        QObject *picker = object(groupPage(), "visibilityPicker");
        QTRY_VERIFY(picker->property("opened").toBool());
        QQuickItem *found = nullptr;
        QTRY_VERIFY((found = row(groupPage(), "addGroupRow", "Финансы")));
        click(groupPage(), found);
        accept(groupPage(), picker);
    }
    save(groupPage());

    // Only the expected command is counted here: unlike unitDialog(), this test does not check
    // that other admin commands stayed away.
    QTRY_COMPARE_WITH_TIMEOUT(sent(command).size(), 1, 10000);
    const QJsonObject json = sent(command).first().json;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        QVERIFY2(json.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + QJsonDocument(json).toJson(QJsonDocument::Compact)));
    QObject *closeTimer = groupPage()->rootObject()->property("closeTimer").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);
}

void TestAdminFull::picture(const QString &language, const QString &name)
{
    // The opening transitions end before the picture is taken.
    QTest::qWait(400);
    // The language and the step make each name unique within a run: "en" and "tree" give
    // adminfull-en-tree.png in the directory named by the environment.
    const QString path = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                         QStringLiteral("/adminfull-%1-%2.png").arg(language, name);
    // The whole host widget is grabbed, list and dialog together, and save() returns false when
    // the file cannot be written.
    QVERIFY(host->grab().save(path));
}

void TestAdminFull::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("ru") << QStringLiteral("ru");
}

// For a look at the full view and its dialogs in both languages.
void TestAdminFull::pictures()
{
    QFETCH(QString, language);
    // Created before the log-in so that the views load with the translation in place, and kept in
    // a variable so that it lasts to the end of the test. The unit and group names searched for
    // below are data, and stay Russian in both languages.
    const InterfaceLanguage translation(language);
    QVERIFY(translation.isLoaded());

    QVERIFY(logIn());
    QTRY_VERIFY(row(list(), "unitRow", "Мобильная группа"));
    picture(language, "tree");
    selectUnit("Разработка");
    click(unitPage(), item(unitPage(), "unitOwnerField"), QPointF(4, 4));
    QTRY_VERIFY(row(unitPage(), "unitPopupRow", "Мобильная группа"));
    picture(language, "unit-owner-picker");
    // Rejected rather than accepted, so the unit keeps its owner and the dialog can go on to its
    // next page.
    reject(unitPage(), object(unitPage(), "unitPopup"));
    showDialogPage(unitPage(), 1);
    click(unitPage(), item(unitPage(), "adminTable")->findChild<QQuickItem *>("appendArea"));
    QTRY_VERIFY(object(unitPage(), "adminPicker")->property("opened").toBool());
    picture(language, "unit-admin-picker");
    // The administrator pop-up is still open at this point, but it belongs to the unit page's own
    // view, while the next clicks go to the list. Groups come after units because selectUnit()
    // would need the units' tab back.
    selectGroup("Все сотрудники");
    picture(language, "group");
    click(groupPage(), item(groupPage(), "memberTable")->findChild<QQuickItem *>("appendArea"));
    QTRY_VERIFY(object(groupPage(), "memberPicker")->property("opened").toBool());
    picture(language, "group-member-picker");
    reject(groupPage(), object(groupPage(), "memberPicker"));
    showDialogPage(groupPage(), 1);
    click(groupPage(),
          item(groupPage(), "visibilityTable")->findChild<QQuickItem *>("appendArea"));
    QTRY_VERIFY(object(groupPage(), "visibilityPicker")->property("opened").toBool());
    picture(language, "group-visibility-picker");
}

// The test class is declared in this source file, so its moc output has to be included after it,
// or the class's meta-object would be missing at link time.
KORVAIN_SANDBOXED_TEST_MAIN(TestAdminFull)
#include "tst_adminfull.moc"
