// The files section over the file browser: the first list asked for while it is built, the
// three buttons, no fetch on activation, log-out, the connections of the browser with the server
// (frames compared with those of the client's own slots; replies injected as the socket delivers
// them), the road of watched widgets, and widgets that outlive the section.
#include "SandboxTestMain.h"
#include "SectionFixture.h"

#include "files/FilesWidget.h"
#include "files/SelectFileTypeWidget.h"
#include "ui/widgets/ZDListWidget.h"

#include <QLabel>
#include <QLineEdit>
#include "ui/main/AppSectionInfo.h"
#include "ui/main/FilesSection.h"

using FileSystem::FilesWidget;
using FileSystem::TypeFile;

namespace {

// The view hands over plain widgets, and the casts give null for a wrong type, so check complete()
// before using either pointer. Owns nothing: the widgets are deleted by whoever holds the section.
struct Widgets {
    explicit Widgets(const AppSectionView &view)
        : selector(qobject_cast<SelectFileTypeWidget *>(view.left))
        , browser(qobject_cast<FilesWidget *>(view.right))
    {
    }
    bool complete() const { return selector && browser; }

    SelectFileTypeWidget *selector;
    FilesWidget *browser;
};

using OnSelector = std::function<void(SelectFileTypeWidget *)>;
using OnBrowser = std::function<void(FilesWidget *)>;
using OnClient = std::function<void(WSClient *)>;
// Tells whether a reply reached the browser.
using Reached = std::function<bool(FilesWidget *)>;

// Carries no kind of list, so the same frame is expected whichever button is pressed.
const QString ListRequest = QStringLiteral("listFiles={}");

} // namespace

// Lets these function types travel through the test data table and QFETCH. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(OnSelector)
Q_DECLARE_METATYPE(OnBrowser)
Q_DECLARE_METATYPE(OnClient)
Q_DECLARE_METATYPE(Reached)

class TestFilesSection : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void buildingAsksForFavourites();
    void buttonsAskAndShowTheirList_data();
    void buttonsAskAndShowTheirList();
    void activationFetchesNothing();
    void resetEmptiesTheBrowser();
    void browserRequestsReachTheServer_data();
    void browserRequestsReachTheServer();
    void serverRepliesReachTheBrowser_data();
    void serverRepliesReachTheBrowser();
    void watchedWidgetsReachTheHandlerWhenSet_data();
    void watchedWidgetsReachTheHandlerWhenSet();
    void widgetsOutlivingTheSectionReachNothing();
    void iconAndTitle_data();
    void iconAndTitle();
    void inTheController();
};

// Runs after each test and each data row, also after a failed one. The client is a single shared
// instance, so a tap or an unanswered request left behind would reach into the next row.
void TestFilesSection::cleanup()
{
    WSClient::instance()->setFrameTap(nullptr);
    WSClient::instance()->stop();
}

void TestFilesSection::buildingAsksForFavourites()
{
    std::unique_ptr<Hosted<FilesSection>> files;
    // The section is built inside the recorded call because the request goes out during
    // construction. The pointer is declared outside so that the widgets are still alive for the
    // checks below.
    const QStringList sent =
        framesSentBy([&] { files = std::make_unique<Hosted<FilesSection>>(); });
    const Widgets widgets(files->view);
    QVERIFY(widgets.complete());
    QCOMPARE(sent, QStringList{ListRequest});
    QCOMPARE(widgets.selector->listType(), 3);
    QCOMPARE(widgets.browser->listType, FileSystem::Favorites);
    QCOMPARE(widgets.browser->ui->header->text(), QStringLiteral("Избранные"));
}

void TestFilesSection::buttonsAskAndShowTheirList_data()
{
    QTest::addColumn<OnSelector>("press");
    QTest::addColumn<TypeFile>("type");

    // The rows emit the selector's signals instead of clicking its buttons, so what is tested is
    // how the section reacts to them.
    QTest::newRow("favourites") << OnSelector([](SelectFileTypeWidget *s) {
        emit s->pressFavorites();
    }) << FileSystem::Favorites;
    QTest::newRow("received") << OnSelector([](SelectFileTypeWidget *s) {
        emit s->pressIncomings();
    }) << FileSystem::Incomings;
    QTest::newRow("sent") << OnSelector([](SelectFileTypeWidget *s) { emit s->pressOutgoings(); })
                          << FileSystem::Outgoings;
}

void TestFilesSection::buttonsAskAndShowTheirList()
{
    QFETCH(OnSelector, press);
    QFETCH(TypeFile, type);

    Hosted<FilesSection> files;
    const Widgets widgets(files.view);
    QVERIFY(widgets.complete());

    // The second round presses the button of a list that is already shown: it has to ask and clear
    // the search line again.
    for (int round = 1; round <= 2; ++round) {
        // Showing a list clears the search line: what it held when the request went out tells
        // whether the list was shown before or after asking.
        widgets.browser->ui->search->setText(QStringLiteral("plan"));
        QStringList searchAtRequest;
        QStringList sent;
        // The tap is called while the request is being written, so it sees the browser as it is at
        // that moment. "plan" means that the request came first; an empty string would mean that
        // the list was already shown.
        WSClient::instance()->setFrameTap([&](const QString &frame) {
            sent << frame;
            searchAtRequest << widgets.browser->ui->search->text();
        });
        press(widgets.selector);
        // The tap refers to locals of this round, so it goes before the checks, any of which may
        // leave the function.
        WSClient::instance()->setFrameTap(nullptr);

        QCOMPARE(sent, QStringList{ListRequest});
        QCOMPARE(searchAtRequest, QStringList{"plan"});
        QVERIFY(widgets.browser->ui->search->text().isEmpty());
        QCOMPARE(widgets.browser->listType, type);
    }
}

void TestFilesSection::activationFetchesNothing()
{
    Hosted<FilesSection> files;
    const Widgets widgets(files.view);
    QVERIFY(widgets.complete());
    // Recording starts after construction, so the request made there is not counted. The section
    // is switched on twice to cover a return to it as well as the first visit.
    const QStringList sent = framesSentBy([&] {
        files.section->setActive(true);
        files.section->setActive(false);
        files.section->setActive(true);
    });
    QVERIFY(sent.isEmpty());
    QCOMPARE(widgets.browser->listType, FileSystem::Favorites);
}

void TestFilesSection::resetEmptiesTheBrowser()
{
    Hosted<FilesSection> files;
    const Widgets widgets(files.view);
    QVERIFY(widgets.complete());
    QJsonObject list = QJsonDocument::fromJson(
        R"({"files":[{"file_id":1017,"name":"plan.pdf","my":1,"account_id":7,"user_id":7}]})")
                           .object();
    widgets.browser->setData(&list);
    // Makes sure there is something to empty; without it, the zero after the reset would prove
    // nothing.
    QCOMPARE(widgets.browser->ui->files->count(), 1);
    widgets.browser->ui->search->setText(QStringLiteral("plan"));
    // Recorded because a reset must not ask for a new list.
    const QStringList sent = framesSentBy([&] { files.section->reset(); });
    QCOMPARE(widgets.browser->ui->files->count(), 0);
    QVERIFY(widgets.browser->models.isEmpty());
    QVERIFY(widgets.browser->ui->search->text().isEmpty());
    QVERIFY(sent.isEmpty());
    QCOMPARE(widgets.browser->listType, FileSystem::Favorites);
}

void TestFilesSection::browserRequestsReachTheServer_data()
{
    QTest::addColumn<OnBrowser>("emitOnBrowser");
    QTest::addColumn<OnClient>("callClient");
    QTest::addColumn<QString>("command");

    // Each row pairs a signal of the browser with the client call it should lead to, both given
    // the same argument. The command name is a third, independent value.
    QTest::newRow("file list") << OnBrowser([](FilesWidget *b) { emit b->getFilesList(); })
                               << OnClient([](WSClient *c) { c->getFilesList(); }) << "listFiles";
    QTest::newRow("delete file") << OnBrowser([](FilesWidget *b) {
        emit b->deleteFileFromServer(1017);
    }) << OnClient([](WSClient *c) { c->deleteFileFromServer(1017); })
                                 << "deleteFile";
    QTest::newRow("contact") << OnBrowser([](FilesWidget *b) { emit b->getContactFromServer(23); })
                             << OnClient([](WSClient *c) { c->getContactFromServer(23); })
                             << "getContact";
}

void TestFilesSection::browserRequestsReachTheServer()
{
    QFETCH(OnBrowser, emitOnBrowser);
    QFETCH(OnClient, callClient);
    QFETCH(QString, command);

    Hosted<FilesSection> files;
    const Widgets widgets(files.view);
    QVERIFY(widgets.complete());

    // The browser is built before recording starts, which keeps the first list request out of the
    // comparison.
    const QStringList sent = framesSentBy([&] { emitOnBrowser(widgets.browser); });
    // A user is asked for once while the request is out: the connection it went on ends first.
    WSClient::instance()->stop();
    const QStringList expected = framesSentBy([&] { callClient(WSClient::instance()); });
    // Two empty lists would compare equal, so the direct call must be seen to write one frame. The
    // check also has to come before first(), which needs a non-empty list.
    QCOMPARE(expected.size(), 1);
    // The equals sign closes the name, so a longer command with the same beginning does not pass.
    QVERIFY2(expected.first().startsWith(command + QLatin1Char('=')), qPrintable(expected.first()));
    QCOMPARE(sent, expected);
}

void TestFilesSection::serverRepliesReachTheBrowser_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<OnBrowser>("prepare");
    QTest::addColumn<Reached>("reached");

    // Two files of the account's dialog with itself, listed before the reply.
    const OnBrowser listed = [](FilesWidget *b) {
        QJsonObject list = QJsonDocument::fromJson(
            R"({"files":[{"file_id":1017,"name":"a.pdf","my":1,"account_id":7,"user_id":7},
                         {"file_id":1018,"name":"b.pdf","my":1,"account_id":7,"user_id":7}]})")
                               .object();
        b->setData(&list);
    };
    QTest::newRow("file list")
        << R"({"command":"listFiles","account_id":7,"files":[{"file_id":1017,"name":"plan.pdf","my":1,"account_id":7,"user_id":7}]})"
        << OnBrowser([](FilesWidget *) {})
        << Reached([](FilesWidget *b) { return b->models.keys() == QList<int>{1017}; });
    // Starts from files 1017 and 1018; once 1017 is deleted, 1018 alone must be left.
    QTest::newRow("file deleted") << R"({"command":"deleteFile","file_id":1017,"status":"ok"})"
                                  << listed << Reached([](FilesWidget *b) {
                                         return b->models.keys() == QList<int>{1018};
                                     });
    // The browser has to obey this spelling too. It deletes the other file, so here 1017 is the
    // one left.
    QTest::newRow("file deleted, misspelt")
        << R"({"command":"deteleFile","file_id":1018,"status":"ok"})" << listed
        << Reached([](FilesWidget *b) { return b->models.keys() == QList<int>{1017}; });
    // The entry waiting under 23 is planted by hand, and a reply about contact 23 has to clear it.
    QTest::newRow("contact")
        << R"({"command":"contact_update","contact":{"id":23,"name":"Боб"}})"
        << OnBrowser([](FilesWidget *b) { b->pendingContacts.insert(23, 1017); })
        << Reached([](FilesWidget *b) { return b->pendingContacts.isEmpty(); });
}

void TestFilesSection::serverRepliesReachTheBrowser()
{
    QFETCH(QString, frame);
    QFETCH(OnBrowser, prepare);
    QFETCH(Reached, reached);

    Hosted<FilesSection> files;
    const Widgets widgets(files.view);
    QVERIFY(widgets.complete());
    // The rows count on a client in this state, so it is checked first and a failure is not
    // mistaken for a broken connection.
    QVERIFY(!WSClient::instance()->isWaitingForContactList());
    prepare(widgets.browser);
    // The condition must not hold yet, so that its holding afterwards can be put down to the
    // frame.
    QVERIFY(!reached(widgets.browser));

    // Delivered within the dispatch, while the reply object still lives.
    injectCommand(frame);
    // The test runs no event loop after the injection, so a queued connection would not have
    // delivered by now.
    QVERIFY(reached(widgets.browser));
}

void TestFilesSection::watchedWidgetsReachTheHandlerWhenSet_data()
{
    QTest::addColumn<bool>("handlerSet");
    QTest::newRow("handler") << true;
    QTest::newRow("none") << false;
}

void TestFilesSection::watchedWidgetsReachTheHandlerWhenSet()
{
    QFETCH(bool, handlerSet);

    // Declared before the section, and so destroyed after it: the section is given its address.
    RecordingHandler handler;
    Hosted<FilesSection> files;
    const Widgets widgets(files.view);
    QVERIFY(widgets.complete());
    // Set once the browser is already built, so the section has to look for its handler when the
    // signal arrives. In the other row the signal must pass without effect.
    if (handlerSet)
        files.section->widgetHandler = &handler;

    QWidget dialog;
    emit widgets.browser->newWatchedWidget(&dialog);
    QCOMPARE(handler.widgets, handlerSet ? QList<QWidget *>{&dialog} : QList<QWidget *>());
}

void TestFilesSection::widgetsOutlivingTheSectionReachNothing()
{
    RecordingHandler handler;
    // Made by hand because Hosted deletes the section and the widgets together, while here the
    // widgets are used in between.
    auto *section = new FilesSection;
    section->widgetHandler = &handler;
    // A copy, since the section is about to go. Its info pointer leads into the section and
    // dangles after the delete, so only the two widgets may be used from then on.
    const AppSectionView view = section->view();
    const Widgets widgets(view);
    QVERIFY(widgets.complete());
    delete section;

    QWidget dialog;
    // One signal that would ask for a list and one that would call the handler: with the section
    // gone, neither may have any effect.
    const QStringList sent = framesSentBy([&] {
        emit widgets.selector->pressIncomings();
        emit widgets.browser->newWatchedWidget(&dialog);
    });
    QVERIFY(sent.isEmpty());
    QCOMPARE(widgets.browser->listType, FileSystem::Favorites);
    QVERIFY(handler.widgets.isEmpty());

    // Nothing else deletes them once the section is gone.
    delete view.left;
    delete view.right;
}

void TestFilesSection::iconAndTitle_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::newRow("source") << false << QStringLiteral("Файлы");
    QTest::newRow("English") << true << QStringLiteral("Files");
}

void TestFilesSection::iconAndTitle()
{
    QFETCH(bool, english);
    QFETCH(QString, title);

    // Declared before the section, so the translation stays installed until the section is
    // destroyed.
    const InterfaceLanguage language(english);
    // If the translation file fails to load, the English row stops here instead of at a puzzling
    // title.
    QCOMPARE(language.english(), english);
    Hosted<FilesSection> files;
    // The view points at the section's own info, not at a copy, so it is valid only as long as the
    // section.
    QCOMPARE(files.view.info, &files.section->info);
    QCOMPARE(files.section->info.icon(),
             QStringLiteral("image://icons/style/newStyle/pics/panel/file_active.png"));
    QCOMPARE(files.section->info.title(), title);
}

void TestFilesSection::inTheController()
{
    ControllerHost area;
    const QVariant id = area.controller->addSection(new FilesSection);
    // Index 0 is right because this is the one section added. The info pointer may be null, as
    // Widgets reads just the two widgets.
    const Widgets widgets(AppSectionView{area.controller->leftLayout()->widget(0),
                                         area.controller->rightLayout()->widget(0), nullptr});
    QVERIFY(widgets.complete());

    // The section was added before recording began, so a frame seen here could come only from
    // making it current.
    const QStringList sent = framesSentBy([&] { area.controller->setCurrent(id); });
    QVERIFY(sent.isEmpty());

    // Created after setCurrent, so whatever that call announced is not counted.
    QSignalSpy activated(area.controller, &AppSectionController::widgetActivated);
    QWidget dialog;
    emit widgets.browser->newWatchedWidget(&dialog);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().value<QWidget *>(), &dialog);

    // The server's log-out notice empties the browser.
    QJsonObject list = QJsonDocument::fromJson(
        R"({"files":[{"file_id":1017,"name":"plan.pdf","my":1,"account_id":7,"user_id":7}]})")
                           .object();
    widgets.browser->setData(&list);
    QCOMPARE(widgets.browser->models.size(), 1);
    // Nothing here calls reset(): the notice has to find its way from the client to the section.
    // The count of one above shows that there was a file to remove.
    injectCommand(QStringLiteral(R"({"command":"logout"})"));
    QVERIFY(widgets.browser->models.isEmpty());
    QCOMPARE(widgets.browser->ui->files->count(), 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestFilesSection)
#include "tst_filessection.moc"
