// What a user gives a logged-in window while it is not logged in on a connection (the connection
// dropped, or up again with its log-in still on its way) is kept, or the page says why nothing
// was done, and nothing is shown as done; once the window is logged in again the same action
// reaches the server. Each road against the test server: the drop, the action, the reconnect.
#include "MainWindowTestMain.h"

#include "PanelFixtures.h"
#include "ServerSession.h"
#include "calls/CallWidget.h"
#include "contacts/CLWv2Roles.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZD_User.h"
#include "files/FileItemWidget.h"
#include "files/FilesWidget.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/SecurityWidget.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDListWidget.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

namespace {

// Seven kinds of user action run through one data-driven test: prepare, goOffline, act and
// checkKept, then goOnline with prepare and act once more. Whether a request went out is judged by
// how many frames of the road's command the server has recorded before and after. Dialogs opened
// by act are handled by the answerer that init installs, which leaves what it saw in warnings,
// dialogStayedOpen and keptInDialog. act clears these three first, so checkKept must follow the
// act it judges. A separate test does the same for logging out, where no request may go out even
// after the reconnect.
enum class Road { Picture, DuressPassword, Invitation, NewGroup, AddContact, FileDeletion, Call };

// The server's record of each road's request.
QString commandOf(Road road)
{
    // With no default label, a compiler can warn when a new Road has no command. The return after
    // the switch is reached only by a value outside the enumerators.
    switch (road) {
    case Road::Picture:
        return QStringLiteral("savePublicInfo");
    case Road::DuressPassword:
        return QStringLiteral("changeBlockPassword");
    case Road::Invitation:
        return QStringLiteral("create_admin_invite");
    case Road::NewGroup:
        return QStringLiteral("createGroup");
    case Road::AddContact:
        return QStringLiteral("contactAdd");
    case Road::FileDeletion:
        return QStringLiteral("deleteFile");
    case Road::Call:
        return QStringLiteral("callInvite");
    }
    return QString();
}

// A notice is read whole: inside the window, with the lines its text needs at its width.
bool shownWhole(const QLabel *notice, const QWidget *window)
{
    // The label's corner is mapped into window coordinates, so a notice pushed past the edge is
    // caught: 300 pixels wide at x 500 in a window 700 wide, it reaches x 799 and fails.
    const QRect place(notice->mapTo(window, QPoint()), notice->size());
    // The height is compared at the label's actual width, because wrapped text needs more lines
    // the narrower it gets. A notice needing 48 pixels at its width fails in a label 32 high.
    return notice->isVisible() && window->rect().contains(place) &&
           notice->height() >= notice->heightForWidth(notice->width()) &&
           notice->width() >= notice->minimumSizeHint().width();
}

// The search is typed by name, but the found row and the later contact check go by this id, so it
// must be the id the test server gives Dave.
constexpr int Dave = 1004;
constexpr int Bob = 1002;
// Used only to build the file entry in init; the deletion road takes row 0 of the list and not
// this number.
constexpr int FileId = 71;

} // namespace

// Needed for Road to travel in a QVariant through addColumn and QFETCH. It stands outside the
// unnamed namespace because it specializes a Qt template at global scope.
Q_DECLARE_METATYPE(Road)

class TestOfflineActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row, so a row starts with its own server and
    // its own file entry.
    void init();
    void cleanup();

    void anActionWithoutALogInIsKeptOrTold_data();
    void anActionWithoutALogInIsKeptOrTold();
    void logOutWithoutAConnectionLeavesTheReconnectFree();

private:
    // Not logged in any more: the connection dropped, or up again with the answer to its log-in
    // held back.
    bool goOffline(MainWindow &window, bool loggingIn);
    // Logged in again, with the session's contact list in.
    bool goOnline(MainWindow &window, bool loggingIn);
    void showSection(MainWindow &window, const QString &title);
    // Gives the visible page of that class, or null when the button or the page is not found; the
    // callers check for null.
    QWidget *settingsPage(MainWindow &window, const char *button, const char *pageClass);
    // What the road needs in place while the window is still logged in.
    void prepare(MainWindow &window, Road road);
    // The user's action.
    void act(MainWindow &window, Road road);
    // What the window shows after the action without a log-in.
    void checkKept(MainWindow &window, Road road);

    // Started by init and handed to finish in cleanup, so it is valid only while a test row runs.
    KorvainTestServer *server = nullptr;
    QTemporaryDir files;
    // What the dialogs of the last action showed and kept.
    QStringList warnings;
    // Whether the invitation or group dialog was still visible right after its send button was
    // clicked.
    bool dialogStayedOpen = false;
    QString keptInDialog;
    // Taken by prepare while logged in and compared by checkKept; the second prepare overwrites
    // it.
    QString pictureBefore;
};

void TestOfflineActions::initTestCase()
{
    // A skip in initTestCase skips the whole test class, so no row runs against a certificate the
    // build would refuse.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    QVERIFY(files.isValid());
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x80, 0xc0));
    QVERIFY(picture.save(files.filePath(QStringLiteral("face.png")), "PNG"));
}

void TestOfflineActions::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
    // A file of alice's own, listed by the files section.
    TestServerState::Account *alice = server->state().findAccount(QStringLiteral("alice"));
    QVERIFY(alice);
    // Assigning the array replaces any files the account had, so this is its one entry and the
    // deletion road can work on row 0.
    alice->files = QJsonArray{QJsonObject{{"file_id", FileId},
                                          {"name", "plan.txt"},
                                          {"my", 0},
                                          {"account_id", 1001},
                                          {"user_id", 1001},
                                          {"chat_id", 5001},
                                          {"size", 55},
                                          {"time", 1700000000},
                                          {"file_key", "k71"}}};
    warnings.clear();
    dialogStayedOpen = false;
    keptInDialog.clear();
    // Each dialog of an action: a question is answered yes, a warning is read, and the road's
    // own dialog is filled in and sent.
    ModalHooks::setDialogAnswerer([this](QDialog &dialog) -> int {
        // Message boxes are told apart first because a warning can open over the invitation or
        // group dialog while that dialog is still being answered below. The answerer is then
        // entered a second time, from inside the wait, and adds the text to warnings.
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            // A question is answered without being recorded, so a confirmation never counts as a
            // warning in the later comparisons.
            if (box->icon() == QMessageBox::Question)
                return int(QMessageBox::Yes);
            warnings << box->text();
            return int(QMessageBox::Ok);
        }
        // Whatever is not the invitation dialog is taken for the group dialog. A dialog with
        // neither pair of children is rejected just below instead of being waited on.
        const char *field = dialog.inherits("EmailForInviteDialog") ? "email" : "groupNameEdit";
        const char *send = dialog.inherits("EmailForInviteDialog") ? "send" : "saveButton";
        auto *edit = dialog.findChild<QLineEdit *>(QLatin1String(field));
        auto *button = dialog.findChild<QPushButton *>(QLatin1String(send));
        if (!edit || !button)
            return int(QDialog::Rejected);
        // Emptied first so that the text read back later is exactly what was typed, even if the
        // dialog opened with a value in it.
        edit->clear();
        QTest::keyClicks(edit, dialog.inherits("EmailForInviteDialog") ? "team@example.org"
                                                                       : "Offline group");
        button->click();
        // click() runs the dialog's handler before it returns, so visibility at this point tells
        // whether the dialog refused to close.
        dialogStayedOpen = dialog.isVisible();
        // Read after the click, to show whether a failed send left the user's text in place. If
        // the dialog stayed open and no warning comes within 5 seconds, the placeholder text goes
        // into warnings, which fails the comparison in checkKept and also the check for no
        // warnings after the reconnect.
        keptInDialog = edit->text();
        // A warning over the dialog is read before the dialog is closed, and it with it.
        if (dialogStayedOpen && !QTest::qWaitFor([this] { return !warnings.isEmpty(); }, 5000))
            warnings << QStringLiteral("(none over the dialog)");
        // A dialog still open is rejected so that the action can end; one that closed by itself
        // keeps its own result.
        return dialogStayedOpen ? int(QDialog::Rejected) : dialog.result();
    });
}

void TestOfflineActions::cleanup()
{
    // The answerer captures this object and is removed before the server goes. The window is a
    // local of the test function, so it is already destroyed here and the server outlives its
    // client.
    ModalHooks::setDialogAnswerer({});
    ServerSession::finish(server);
}

bool TestOfflineActions::goOffline(MainWindow &window, bool loggingIn)
{
    // The spy exists before the drop, so the error signal cannot be missed.
    QSignalSpy errors(WSClient::instance(), &WSClient::connectionError);
    server->dropConnection();
    if (!errors.wait(10000))
        return false;
    if (!loggingIn)
        return !WSClient::instance()->isOnline();
    // The window asks to resume on the new connection; the answer is kept back.
    server->holdReplies(QStringLiteral("login"));
    // The first log-in is already on record, so the wait below looks for a higher count: with 1
    // here it ends at 2. Replies are held before the click, or the answer could go out before the
    // action is tried.
    const int logIns = server->frames(QStringLiteral("login")).size();
    QPushButton *reconnect = ServerSession::alertButton(window, QStringLiteral("RECONNECT"));
    if (!reconnect)
        return false;
    reconnect->click();
    // The state wanted is a live connection without a session: the log-in request has reached the
    // server, yet the client does not count itself online.
    return QTest::qWaitFor([&] { return server->frames(QStringLiteral("login")).size() > logIns; },
                           20000) &&
           server->isConnected() && !WSClient::instance()->isOnline();
}

bool TestOfflineActions::goOnline(MainWindow &window, bool loggingIn)
{
    // Made before either path starts, so the contact list of the new session is what ends the
    // wait.
    QSignalSpy received(WSClient::instance(), &WSClient::contactListReceived);
    if (loggingIn) {
        // Holding is switched off before the kept replies are taken and sent, so no later log-in
        // answer gets stuck.
        server->holdReplies(QStringLiteral("login"), false);
        for (const QJsonObject &reply : server->takeHeldReplies(QStringLiteral("login")))
            server->sendJson(reply);
    } else {
        QPushButton *reconnect = ServerSession::alertButton(window, QStringLiteral("RECONNECT"));
        if (!reconnect)
            return false;
        reconnect->click();
    }
    return received.wait(20000) && WSClient::instance()->isOnline() &&
           window.currentPage() == window.applicationPage();
}

void TestOfflineActions::showSection(MainWindow &window, const QString &title)
{
    // A failure here returns from this helper only and the caller runs on, which is why the test
    // function looks at currentTestFailed.
    QVERIFY2(ServerSession::showSection(window, title), qPrintable(title));
}

QWidget *TestOfflineActions::settingsPage(MainWindow &window, const char *button,
                                          const char *pageClass)
{
    showSection(window, QStringLiteral("Settings"));
    auto *menuButton = window.findChild<QPushButton *>(QLatin1String(button));
    // QVERIFY returns without a value and cannot be used in a function with a result, so failure
    // is reported as null.
    if (!menuButton)
        return nullptr;
    menuButton->click();
    // Matched by class name and visibility, so a page that exists but is not the one showing is
    // passed over. The page must be visible as soon as the click returns.
    for (QWidget *page : window.findChildren<QWidget *>())
        if (page->inherits(pageClass) && page->isVisible())
            return page;
    return nullptr;
}

void TestOfflineActions::prepare(MainWindow &window, Road road)
{
    ContactListWidgetV2 *panel = window.applicationPage()->contactPanel();
    switch (road) {
    case Road::Picture:
        QVERIFY(settingsPage(window, "account", "AccountWidget"));
        pictureBefore =
            ContactList::currentUser()->infoPublic().value(QStringLiteral("dataUrl")).toString();
        break;
    case Road::AddContact: {
        // Found while the window is logged in; added once it is not.
        window.applicationPage()->sectionController()->setCurrent(
            window.applicationPage()->contactsId());
        auto *search = panel->findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
        // After the action without a log-in the line still holds "Dave". Setting the same text
        // again would emit no textChanged, so it is emptied first to make the second prepare a
        // real change.
        search->clear();
        search->setText(QStringLiteral("Dave"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The view's model is a filter over the real one, so the row is sought in the
                // source model, by kind and id. The cast is repeated on each poll.
                auto *proxy = qobject_cast<QSortFilterProxyModel *>(panel::viewOf(*panel)->model());
                return proxy &&
                       panel::rowOf(proxy->sourceModel(), CLWv2RowKind::FoundUser, Dave).isValid();
            },
            20000));
        break;
    }
    case Road::FileDeletion: {
        showSection(window, QStringLiteral("Files"));
        auto *browser = window.findChild<FileSystem::FilesWidget *>();
        QVERIFY(browser);
        auto *received = window.findChild<QPushButton *>(QStringLiteral("incomings"));
        QVERIFY(received);
        received->click();
        // act takes the first row without waiting, so the list must have an entry before prepare
        // returns.
        QVERIFY(QTest::qWaitFor([&] { return browser->ui->files->count() > 0; }, 20000));
        break;
    }
    // The duress password, invitation, group and call roads need nothing set up beforehand.
    default:
        break;
    }
}

void TestOfflineActions::act(MainWindow &window, Road road)
{
    // Cleared here and not only in init, so that what is recorded belongs to this action and not
    // to the drop or to an earlier pass.
    warnings.clear();
    dialogStayedOpen = false;
    keptInDialog.clear();
    switch (road) {
    case Road::Picture: {
        auto *page =
            qobject_cast<AccountWidget *>(settingsPage(window, "account", "AccountWidget"));
        QVERIFY(page);
        // Uses the image that initTestCase saved, given directly by path.
        page->useIconFile(files.filePath(QStringLiteral("face.png")));
        break;
    }
    case Road::DuressPassword: {
        QWidget *page = settingsPage(window, "security", "SecurityWidget");
        QVERIFY(page);
        // The first field takes the password alice logs in with; the other two must agree with
        // each other.
        const struct {
            const char *field;
            const char *text;
        } typed[] = {{"passEdit", "alice-demo-1"},
                     {"blockPassEdit", "Duress-pass-1"},
                     {"confirmBlockPassEdit", "Duress-pass-1"}};
        for (const auto &entry : typed) {
            auto *edit = page->findChild<QLineEdit *>(QLatin1String(entry.field));
            QVERIFY(edit);
            // On the second pass the fields can still hold the first pass's text, and typing would
            // append to it, giving "Duress-pass-1Duress-pass-1".
            edit->clear();
            QTest::keyClicks(edit, QLatin1String(entry.text));
        }
        auto *save = page->findChild<QPushButton *>(QStringLiteral("saveBlockPass"));
        // click() also works on a hidden button, so visibility is checked separately to prove that
        // a user could press it.
        QVERIFY(save && save->isVisible());
        save->click();
        break;
    }
    case Road::Invitation: {
        QWidget *page = settingsPage(window, "account", "AccountWidget");
        QVERIFY(page);
        auto *invite = page->findChild<QPushButton *>(QStringLiteral("inviteNewTeam"));
        QVERIFY(invite && invite->isVisible());
        // The dialog has to open and be answered within this click, since checkKept tests
        // dialogStayedOpen at once, without waiting. The same holds for the group signal below.
        invite->click();
        break;
    }
    case Road::NewGroup:
        emit window.applicationPage()->contactPanel()->sgCreateGroupEditBox();
        break;
    case Road::AddContact: {
        ContactListWidgetV2 *panel = window.applicationPage()->contactPanel();
        QListView *view = panel::viewOf(*panel);
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
        QVERIFY(proxy);
        // The click needs a position in the view, so the source row is mapped through the filter.
        // A row that is filtered out maps to an invalid index and fails on the next check.
        const QModelIndex found =
            proxy->mapFromSource(panel::rowOf(proxy->sourceModel(), CLWv2RowKind::FoundUser, Dave));
        QVERIFY(found.isValid());
        // Scrolled into view first: a row outside the viewport has a rectangle outside it too, and
        // the click would miss.
        view->scrollTo(found);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found).center());
        break;
    }
    case Road::FileDeletion: {
        auto *browser = window.findChild<FileSystem::FilesWidget *>();
        QVERIFY(browser);
        QListWidgetItem *item = browser->ui->files->item(0);
        QVERIFY(item);
        auto *row =
            qobject_cast<FileSystem::FileItemWidget *>(browser->ui->files->itemWidget(item));
        QVERIFY(row);
        // The row's own signal is emitted with its model in place of a mouse click; if a question
        // follows, the answerer says yes.
        emit row->sgFileDelete(row->model);
        break;
    }
    case Road::Call:
        emit window.applicationPage()->requestCall(Bob);
        break;
    }
}

void TestOfflineActions::checkKept(MainWindow &window, Road road)
{
    // The shared ending of six of the seven notices; the call's text ends differently.
    const QString again = QStringLiteral("once the connection is back.");
    switch (road) {
    case Road::Picture: {
        // The account keeps the picture the server has, and the page says why.
        QCOMPARE(
            ContactList::currentUser()->infoPublic().value(QStringLiteral("dataUrl")).toString(),
            pictureBefore);
        // The notice is checked without waiting, so the page must have set it by the time act
        // returned.
        auto *status =
            window.findChild<AccountWidget *>()->findChild<QLabel *>(QStringLiteral("msg"));
        QVERIFY(shownWhole(status, &window));
        QCOMPARE(status->text(), QStringLiteral("No connection to the server: the picture was not "
                                                "saved. Choose it again ") +
                                     again);
        break;
    }
    case Road::DuressPassword: {
        auto *page = window.findChild<SecurityWidget *>();
        // The typed password must still be there and the button still shown, so the user can save
        // again without typing it anew.
        QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("blockPassEdit"))->text(),
                 QStringLiteral("Duress-pass-1"));
        QVERIFY(page->findChild<QPushButton *>(QStringLiteral("saveBlockPass"))->isVisible());
        auto *status = page->findChild<QLabel *>(QStringLiteral("statusBlockPass"));
        QVERIFY(shownWhole(status, &window));
        QCOMPARE(status->text(), QStringLiteral("No connection to the server: the duress password "
                                                "was not saved. Save it again ") +
                                     again);
        break;
    }
    case Road::Invitation:
        QVERIFY(dialogStayedOpen);
        QCOMPARE(keptInDialog, QStringLiteral("team@example.org"));
        // Retried because the warning may come after the action returns. The whole list is
        // compared, so a second warning or the answerer's placeholder text fails as well.
        QTRY_COMPARE(warnings, QStringList{QStringLiteral("The invitation was not sent. Send it "
                                                          "again ") +
                                           again});
        break;
    case Road::NewGroup:
        QVERIFY(dialogStayedOpen);
        QCOMPARE(keptInDialog, QStringLiteral("Offline group"));
        QTRY_COMPARE(warnings, QStringList{QStringLiteral("The group was not saved. Save it "
                                                          "again ") +
                                           again});
        break;
    case Road::AddContact: {
        QTRY_COMPARE(warnings, QStringList{QStringLiteral("The contact was not added. Add it "
                                                          "again ") +
                                           again});
        ContactListWidgetV2 *panel = window.applicationPage()->contactPanel();
        // The search text stays, so the user can add the found contact again, and Dave must not
        // have entered the local contact list.
        QCOMPARE(panel->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->text(),
                 QStringLiteral("Dave"));
        QVERIFY(!ContactList::instance()->findUser(Dave));
        break;
    }
    case Road::FileDeletion: {
        QTRY_COMPARE(warnings, QStringList{QStringLiteral("The file was not deleted. Delete it "
                                                          "again ") +
                                           again});
        auto *browser = window.findChild<FileSystem::FilesWidget *>();
        // The row must not be hidden as though the deletion had gone through.
        QVERIFY(!browser->ui->files->item(0)->isHidden());
        break;
    }
    case Road::Call: {
        // The call window says so and closes by itself; no call waits for an answer.
        Calls::CallWidget *call = window.callWindow();
        QTRY_VERIFY(call->isVisible());
        QCOMPARE(call->findChild<QLabel *>(QStringLiteral("callStatus"))->text(),
                 QStringLiteral("No connection to the server: the call was not started"));
        // The closing is only checked as pending, not waited for, so this has to run while the
        // window is still up.
        QVERIFY(call->pendingClose()->isActive());
        break;
    }
    }
}

void TestOfflineActions::anActionWithoutALogInIsKeptOrTold_data()
{
    // The column names must match the names QFETCH uses in the test function.
    QTest::addColumn<Road>("road");
    QTest::addColumn<bool>("loggingIn");
    const QPair<const char *, Road> roads[] = {{"account picture", Road::Picture},
                                               {"duress password", Road::DuressPassword},
                                               {"invitation", Road::Invitation},
                                               {"new group", Road::NewGroup},
                                               {"found user added", Road::AddContact},
                                               {"file deleted", Road::FileDeletion},
                                               {"call", Road::Call}};
    for (const auto &road : roads)
        QTest::newRow(road.first) << road.second << false;
    // Connected again, the log-in still on its way: what is sent now would not count either.
    for (const auto &road : roads) {
        // Three roads run a second time with the log-in pending, which makes 7 + 3 = 10 rows; the
        // added ones are named like "new group, logging in".
        if (road.second == Road::Picture || road.second == Road::NewGroup ||
            road.second == Road::AddContact)
            QTest::newRow(qPrintable(QStringLiteral("%1, logging in").arg(road.first)))
                << road.second << true;
    }
}

void TestOfflineActions::anActionWithoutALogInIsKeptOrTold()
{
    QFETCH(Road, road);
    QFETCH(bool, loggingIn);
    MainWindow window;
    QVERIFY(ServerSession::logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    QTRY_VERIFY(ContactList::currentUser());
    prepare(window, road);
    if (QTest::currentTestFailed())
        return;
    const QString command = commandOf(road);
    // Counted after prepare and before the drop, so the later checks compare against this number
    // and do not assume zero.
    const int sent = server->frames(command).size();

    QVERIFY(goOffline(window, loggingIn));
    act(window, road);
    if (QTest::currentTestFailed())
        return;
    checkKept(window, road);
    if (QTest::currentTestFailed())
        return;
    // This weighs most in the rows with a pending log-in, where the connection is up and could
    // have carried the request.
    QCOMPARE(server->frames(command).size(), sent);

    // Logged in again, the same action goes out.
    QVERIFY(goOnline(window, loggingIn));
    // act relies on what prepare sets up, such as the found row and the filled file list, so it is
    // set up again in the new session.
    prepare(window, road);
    act(window, road);
    QTRY_VERIFY_WITH_TIMEOUT(server->frames(command).size() > sent, 20000);
    // The second act emptied the list, so a warning here would come from the logged-in attempt and
    // not from the earlier one.
    QVERIFY(warnings.isEmpty());
}

// Asked without a connection, the log-out is refused with a word: had it waited for a reply,
// the reconnect's greeting would be taken as the log-out's and the window would never log in.
void TestOfflineActions::logOutWithoutAConnectionLeavesTheReconnectFree()
{
    MainWindow window;
    QVERIFY(ServerSession::logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    // Opened while still logged in; the page pointer is kept and used after the drop.
    auto *page = qobject_cast<AccountWidget *>(settingsPage(window, "account", "AccountWidget"));
    QVERIFY(page);
    QVERIFY(goOffline(window, false));
    page->findChild<QPushButton *>(QStringLiteral("exitBtn"))->click();
    auto *status = page->findChild<QLabel *>(QStringLiteral("msg"));
    QVERIFY(shownWhole(status, &window));
    QCOMPARE(status->text(), QStringLiteral("No connection to the server: you were not logged out. "
                                            "Log out again once the connection is back."));

    QSignalSpy started(&window, &MainWindow::sessionStarted);
    QVERIFY(goOnline(window, false));
    // The signal may already have come while goOnline was waiting, and wait() needs a new
    // emission, so the count is looked at first.
    QVERIFY(started.count() > 0 || started.wait(10000));
    QCOMPARE(window.sessionState(), int(MainWindow::ApplicationShown));
    // The server was started for this test alone, so an empty record means no log-out was sent at
    // any time, not even one kept back until the reconnect.
    QVERIFY(server->frames(QStringLiteral("logout")).isEmpty());
    // 1001 is alice's account id, the same as in the file entry init builds.
    QCOMPARE(server->loggedInAccount(), 1001);
}

// The class with Q_OBJECT is declared in a source file and not in a header, so its generated moc
// code has to be included after it.
KORVAIN_MAINWINDOW_TEST_MAIN(TestOfflineActions)
#include "tst_offlineactions.moc"
