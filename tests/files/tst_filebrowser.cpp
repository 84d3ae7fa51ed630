// The account's file browser: the three lists, the search, saving a file where the user chooses
// (end to end against the loopback file service), deleting after asking, contacts fetched once
// for many files, and the list buttons.
#include "FileDialogAnswers.h"
#include "FileListFixtures.h"
#include "SandboxTestMain.h"
#include "TransferFixture.h"

#include "app/Settings.h"
#include "chat/ContactChatFlow.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "files/DownloadManager.h"
#include "files/FileItemWidget.h"
#include "files/FileSaving.h"
#include "files/FilesWidget.h"
#include "files/SelectFileTypeWidget.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/FilesSection.h"
#include "ui/widgets/ZDElidedLabel.h"
#include "ui/widgets/ZDKorvainProgressBar.h"
#include "ui/widgets/ZDListWidget.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QDesktopServices>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>

using FileSystem::FileItemWidget;
using FileSystem::FilesWidget;
using FileSystem::TypeFile;

namespace {

constexpr int Own = 1;

// Catches what the platform would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

QJsonObject listReply(const QJsonArray &files)
{
    return QJsonObject{{"command", "listFiles"}, {"files", files}};
}

void give(FilesWidget &browser, const QJsonArray &files)
{
    QJsonObject reply = listReply(files);
    browser.setData(&reply);
}

// Names of the files shown, top to bottom; rows out of view may not be made yet.
QStringList shownNames(FilesWidget &browser)
{
    QStringList names;
    for (int i = 0; i < browser.ui->files->count(); ++i) {
        QListWidgetItem *item = browser.ui->files->item(i);
        const FileSystem::FileItemPtr record = browser.recordOf(item);
        if (record && !item->isHidden())
            names << record->name;
    }
    return names;
}

QListWidgetItem *itemNamed(FilesWidget &browser, const QString &name)
{
    for (int i = 0; i < browser.ui->files->count(); ++i) {
        QListWidgetItem *item = browser.ui->files->item(i);
        const FileSystem::FileItemPtr record = browser.recordOf(item);
        if (record && record->name == name)
            return item;
    }
    return nullptr;
}

FileItemWidget *rowOf(FilesWidget &browser, QListWidgetItem *item)
{
    return item ? qobject_cast<FileItemWidget *>(browser.ui->files->itemWidget(item)) : nullptr;
}

FileItemWidget *rowNamed(FilesWidget &browser, const QString &name)
{
    return rowOf(browser, itemNamed(browser, name));
}

// The browser as the application area builds it: the contact flow first, then the files section.
struct WiredBrowser {
    QWidget area;
    ContactChatFlow flow{&area};
    FilesSection section;
    AppSectionView view = section.view();
    FilesWidget *browser = qobject_cast<FilesWidget *>(view.right);
    ~WiredBrowser()
    {
        delete view.left;
        delete view.right;
    }
};

// Incoming and outgoing files by turns, f1.txt first.
QJsonArray manyFiles(int count)
{
    QJsonArray files;
    for (int i = 1; i <= count; ++i)
        files.append(fixtures::file(i, QStringLiteral("f%1.txt").arg(i), i % 2, Own, 7));
    return files;
}

// The rows the list has made.
int madeRows(FilesWidget &browser)
{
    return browser.ui->files->viewport()->findChildren<FileItemWidget *>().size();
}

// Received from Боб, sent to Боб, the account's own, a chat file of a known chat, and records
// that belong to no list.
QJsonArray mixedFiles()
{
    QJsonObject nullIds = fixtures::file(6, "ghost.txt", 0, Own, 7);
    nullIds["chat_id"] = QJsonValue::Null;
    nullIds["user_id"] = QJsonValue::Null;
    QJsonObject noIds = fixtures::file(7, "Plan.PDF", 0, Own, 7);
    noIds.remove("chat_id");
    noIds.remove("user_id");
    noIds["my"] = 0;
    noIds["account_id"] = Own;
    return QJsonArray{fixtures::file(1, "Report.docx", 0, Own, 7),
                      fixtures::file(2, "photo.jpg", 1, Own, 7),
                      fixtures::file(3, "notes.txt", 1, Own, Own),
                      fixtures::file(4, "minutes.txt", 0, Own, 7, 30),
                      fixtures::file(5, "lost.txt", 0, Own, 9, 31), // unknown chat and sender
                      nullIds,
                      noIds,
                      fixtures::file(8, "odd.bin", 2, Own, 7),
                      fixtures::file(9, "report-old.doc", 1, Own, 7, 30)};
}

} // namespace

class TestFileBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsShowTheirFiles_data();
    void listsShowTheirFiles();
    void searchIgnoresCase_data();
    void searchIgnoresCase();
    void switchingListsClearsTheSearch();
    void repliesRebuildKeepingRecords();
    void oneRowPerFileId();
    void filesNotAnArrayEmptyTheList();
    void shownListPlacesEachRowOnce();
    void rowsAreMadeForTheRowsInView();
    void searchKeepsSelectionOrderAndDownloads();
    void selectedRowsLookSelected();

    void savePath_data();
    void savePath();
    void saveQuestionStartsInTheUsersFolder();
    void savesWhereChosenAndOffersToOpen_data();
    void savesWhereChosenAndOffersToOpen();
    void cancelledSaveLeavesTheRowIdle();
    void missingKeyIsReported();
    void closingDialogsRejectsTheSaveDialog();
    void browserGoesWhileItAsks_data();
    void browserGoesWhileItAsks();
    void chatGoesMidDownload();

    void deleteAsks_data();
    void deleteAsks();
    void deleteReplies_data();
    void deleteReplies();
    void menuEntriesAskOnceTheMenuHasReturned_data();
    void menuEntriesAskOnceTheMenuHasReturned();

    void oneContactRequestForManyFiles();
    void contactReplyReachesTheFlowFirst();
    void manyUnknownOwnersAreAskedForAFewAtATime();

    void listButtons();
    void screenshots_data();
    void screenshots();

private:
    transfer::Fixture service;
};

void TestFileBrowser::initTestCase()
{
    QVERIFY(service.start());
    ServerParameters::instance()->setMyUserId(Own);
}

void TestFileBrowser::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    fixtures::addContact(7, QStringLiteral("Боб"));
    fixtures::addChat(30, QStringLiteral("Проект"));
    fixtures::addContact(Own, QStringLiteral("Я"));
}

void TestFileBrowser::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    KorvainSettings::Settings::instance()->setAutoCollapse(false);
    WSClient::instance()->setFrameTap(nullptr);
    fixtures::clearContacts();
    transfer::closeBoxes();
    service.service.setHostile(FileService::Hostile::None);
    service.service.releaseHeld();
}

void TestFileBrowser::listsShowTheirFiles_data()
{
    QTest::addColumn<TypeFile>("type");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("user");
    QTest::newRow("received") << FileSystem::Incomings
                              << QStringList{"Report.docx", "minutes.txt", "Plan.PDF"}
                              << "Полученные"
                              << "От кого";
    QTest::newRow("sent") << FileSystem::Outgoings
                          << QStringList{"photo.jpg", "report-old.doc"} << "Отправленные"
                          << "Кому";
    QTest::newRow("favourites") << FileSystem::Favorites << QStringList{"notes.txt"}
                                << "Избранные"
                                << "";
}

void TestFileBrowser::listsShowTheirFiles()
{
    QFETCH(TypeFile, type);
    QFETCH(QStringList, names);
    QFETCH(QString, header);
    QFETCH(QString, user);

    FilesWidget browser;
    browser.showListType(type);
    give(browser, mixedFiles());
    QCOMPARE(shownNames(browser), names);
    QCOMPARE(browser.ui->header->text(), header);
    QCOMPARE(browser.ui->user->text(), user);
    // Null ids are no file of the account; absent ones are.
    QVERIFY(!browser.models.contains(6));
    QVERIFY(browser.models.contains(7));
    // Records that belong to no list never show.
    for (TypeFile other : {FileSystem::Incomings, FileSystem::Outgoings, FileSystem::Favorites}) {
        browser.showListType(other);
        QVERIFY(!shownNames(browser).contains("lost.txt"));
        QVERIFY(!shownNames(browser).contains("odd.bin"));
    }
}

void TestFileBrowser::searchIgnoresCase_data()
{
    QTest::addColumn<TypeFile>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("lower finds upper") << FileSystem::Incomings << "report"
                                       << QStringList{"Report.docx"};
    QTest::newRow("upper finds mixed") << FileSystem::Incomings << "PDF"
                                       << QStringList{"Plan.PDF"};
    QTest::newRow("middle of the name") << FileSystem::Incomings << "nut"
                                        << QStringList{"minutes.txt"};
    QTest::newRow("other lists stay hidden") << FileSystem::Outgoings << "REPORT"
                                             << QStringList{"report-old.doc"};
    QTest::newRow("nothing") << FileSystem::Favorites << "report" << QStringList{};
    QTest::newRow("Cyrillic") << FileSystem::Incomings << "отчёт"
                              << QStringList{"Отчёт.odt"};
}

void TestFileBrowser::searchIgnoresCase()
{
    QFETCH(TypeFile, type);
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    FilesWidget browser;
    browser.showListType(type);
    QJsonArray files = mixedFiles();
    files.append(fixtures::file(20, QStringLiteral("Отчёт.odt"), 0, Own, 7));
    give(browser, files);
    const QStringList all = shownNames(browser);
    browser.ui->search->setText(text);
    QCOMPARE(shownNames(browser), names);
    browser.ui->search->clear();
    QCOMPARE(shownNames(browser), all);
}

void TestFileBrowser::switchingListsClearsTheSearch()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, mixedFiles());
    browser.ui->search->setText("report");
    QCOMPARE(shownNames(browser), QStringList{"Report.docx"});
    browser.showListType(FileSystem::Outgoings);
    QVERIFY(browser.ui->search->text().isEmpty());
    QCOMPARE(shownNames(browser), (QStringList{"photo.jpg", "report-old.doc"}));
    QCOMPARE(browser.listType, FileSystem::Outgoings);
}

void TestFileBrowser::repliesRebuildKeepingRecords()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, mixedFiles());
    const FileSystem::FileItemPtr kept = browser.models.value(1);
    QVERIFY(kept);
    kept->progress = 42;
    give(browser, QJsonArray{fixtures::file(1, "renamed.docx", 0, Own, 7),
                             fixtures::file(11, "new.txt", 0, Own, 7)});
    // The same record, its values as first read.
    QCOMPARE(browser.models.value(1), kept);
    QCOMPARE(kept->name, QStringLiteral("Report.docx"));
    QCOMPARE(browser.models.keys(), (QList<int>{1, 11}));
    QCOMPARE(shownNames(browser), (QStringList{"Report.docx", "new.txt"}));
}

void TestFileBrowser::oneRowPerFileId()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7),
                             fixtures::file(1, "a.txt", 0, Own, 7)});
    QCOMPARE(browser.ui->files->count(), 1);
    QCOMPARE(shownNames(browser), QStringList{"a.txt"});
}

// Counts how often the list positions its row widgets.
class PlacingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        ++placed;
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    }
    mutable int placed = 0;
};

// A reply filling a shown list lays the rows out once, not once per row added: the list of
// 10,000 files took minutes.
void TestFileBrowser::shownListPlacesEachRowOnce()
{
    constexpr int Rows = 300;
    FilesWidget browser;
    browser.resize(640, 600);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    browser.showListType(FileSystem::Incomings);
    PlacingDelegate delegate;
    browser.ui->files->setItemDelegate(&delegate);
    QJsonArray files;
    for (int i = 1; i <= Rows; ++i)
        files.append(fixtures::file(i, QStringLiteral("f%1.txt").arg(i), i % 2, Own, 7));
    give(browser, files);
    QCoreApplication::processEvents();
    QCOMPARE(shownNames(browser).size(), Rows / 2);
    QVERIFY2(delegate.placed <= 4 * Rows, qPrintable(QString::number(delegate.placed)));
    browser.ui->files->setItemDelegate(nullptr);
}

// Thousands of files: the list holds items only for the files shown and rows only for the
// items in view, made as they scroll in. Hidden items and rows cost the list on every
// relayout: one search keystroke over 10,000 files took seconds.
void TestFileBrowser::rowsAreMadeForTheRowsInView()
{
    constexpr int Files = 400;
    FilesWidget browser;
    browser.resize(640, 600);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    browser.showListType(FileSystem::Incomings);
    give(browser, manyFiles(Files));
    QCoreApplication::processEvents();
    QListWidget *list = browser.ui->files;
    QCOMPARE(list->count(), Files / 2);
    QVERIFY2(madeRows(browser) < Files / 4, qPrintable(QString::number(madeRows(browser))));

    // Empty when every item in view has its row; else the first one without.
    const auto inViewWithoutRow = [&]() -> QString {
        const QRect view = list->viewport()->rect();
        int seen = 0;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            if (!list->visualItemRect(item).intersects(view))
                continue;
            ++seen;
            FileItemWidget *row = rowOf(browser, item);
            if (!row)
                return QStringLiteral("no row at %1").arg(i);
            if (row->model != browser.recordOf(item))
                return QStringLiteral("another file's row at %1").arg(i);
        }
        return seen > 0 ? QString() : QStringLiteral("nothing in view");
    };
    QCOMPARE(inViewWithoutRow(), QString());
    list->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(inViewWithoutRow(), QString());
    QVERIFY(rowOf(browser, list->item(list->count() - 1)));

    // A search takes the other files out and brings them back.
    browser.ui->search->setText("f39");
    const QStringList found{"f39.txt", "f390.txt", "f392.txt", "f394.txt", "f396.txt",
                            "f398.txt"};
    QStringList expected;
    for (const QString &name : found) {
        if (name.mid(1, name.indexOf('.') - 1).toInt() % 2 == 0)
            expected << name;
    }
    QCOMPARE(list->count(), expected.size());
    QCOMPARE(shownNames(browser), expected);
    QCOMPARE(inViewWithoutRow(), QString());
    browser.ui->search->clear();
    QCOMPARE(list->count(), Files / 2);
    QCOMPARE(shownNames(browser).first(), QStringLiteral("f2.txt"));
    QCOMPARE(inViewWithoutRow(), QString());

    // Files kept here and there: many insertions and removals at once.
    list->setCurrentItem(itemNamed(browser, "f152.txt"));
    browser.ui->search->setText("5");
    expected.clear();
    for (int hundreds : {0, 100, 200, 300}) {
        for (int units = 0; units <= 8; units += 2)
            expected << QStringLiteral("f%1.txt").arg(hundreds + 50 + units);
    }
    QCOMPARE(shownNames(browser), expected);
    QCOMPARE(inViewWithoutRow(), QString());
    QCOMPARE(browser.recordOf(list->currentItem())->name, QStringLiteral("f152.txt"));
    browser.ui->search->clear();
    QCOMPARE(list->count(), Files / 2);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(browser.recordOf(list->selectedItems().first())->name, QStringLiteral("f152.txt"));
    QCOMPARE(inViewWithoutRow(), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(madeRows(browser) < Files / 4, qPrintable(QString::number(madeRows(browser))));
}

// Searching adds and removes items around the others: the selected file stays selected and
// current, the order stays that of the server's list, and a row made again shows its
// running download.
void TestFileBrowser::searchKeepsSelectionOrderAndDownloads()
{
    FilesWidget browser;
    browser.resize(640, 600);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "alpha.txt", 0, Own, 7),
                             fixtures::file(2, "beta.txt", 0, Own, 7),
                             fixtures::file(3, "gamma.txt", 1, Own, 7),
                             fixtures::file(4, "delta.txt", 0, Own, 7),
                             fixtures::file(5, "epsilon.txt", 0, Own, 7)});
    // A download that waits for keys the contact lacks.
    fixtures::Answers answers;
    answers.savePath = service.path(QStringLiteral("later.txt"));
    browser.models.value(2)->keyVersion = 8;
    rowNamed(browser, "beta.txt")->getMenu()->actions().at(0)->trigger();
    QTRY_VERIFY(browser.downloadManager->hasDownload(QStringLiteral("key-2")));

    QListWidget *list = browser.ui->files;
    list->setCurrentItem(itemNamed(browser, "delta.txt"));
    const auto selected = [&] {
        QStringList names;
        for (QListWidgetItem *item : list->selectedItems())
            names << browser.recordOf(item)->name;
        return names;
    };
    browser.ui->search->setText("ta");
    QCOMPARE(shownNames(browser), (QStringList{"beta.txt", "delta.txt"}));
    browser.ui->search->setText("lta");
    QCOMPARE(shownNames(browser), QStringList{"delta.txt"});
    QCOMPARE(selected(), QStringList{"delta.txt"});
    QCOMPARE(browser.recordOf(list->currentItem())->name, QStringLiteral("delta.txt"));
    browser.ui->search->setText("l");
    QCOMPARE(shownNames(browser), (QStringList{"alpha.txt", "delta.txt", "epsilon.txt"}));
    browser.ui->search->clear();
    QCOMPARE(shownNames(browser),
             (QStringList{"alpha.txt", "beta.txt", "delta.txt", "epsilon.txt"}));
    QCOMPARE(selected(), QStringList{"delta.txt"});
    QVERIFY(rowNamed(browser, "delta.txt")->property("selection").toBool());
    FileItemWidget *beta = rowNamed(browser, "beta.txt");
    QVERIFY(beta->isDownloading);
    QVERIFY(beta->ui->load->isVisibleTo(beta));
}

// The rows take their look from the list's sheet, the selected look too, also a row made
// for a selected item once it scrolls into view.
void TestFileBrowser::selectedRowsLookSelected()
{
    FilesWidget browser;
    browser.resize(640, 400);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    browser.showListType(FileSystem::Incomings);
    give(browser, manyFiles(200));
    QCoreApplication::processEvents();
    const auto nameColour = [&](const QString &name) {
        FileItemWidget *row = rowNamed(browser, name);
        return row ? row->ui->fileName->palette().color(QPalette::WindowText) : QColor();
    };
    const auto nameFont = [&](const QString &name) {
        FileItemWidget *row = rowNamed(browser, name);
        return row ? row->ui->fileName->font().pixelSize() : 0;
    };
    QCOMPARE(nameColour("f2.txt"), QColor(Qt::black));
    QCOMPARE(nameFont("f2.txt"), 14);
    browser.ui->files->setCurrentItem(itemNamed(browser, "f2.txt"));
    QCOMPARE(nameColour("f2.txt"), QColor(Qt::white));
    QCOMPARE(nameColour("f4.txt"), QColor(Qt::black));

    // The last file, selected before its row exists.
    QListWidgetItem *last = itemNamed(browser, "f200.txt");
    QVERIFY(!rowOf(browser, last));
    browser.ui->files->setCurrentItem(last);
    browser.ui->files->scrollToItem(last);
    QCoreApplication::processEvents();
    QCOMPARE(nameColour("f200.txt"), QColor(Qt::white));
    QCOMPARE(nameFont("f200.txt"), 14);
    QCOMPARE(nameColour("f198.txt"), QColor(Qt::black));
}

void TestFileBrowser::filesNotAnArrayEmptyTheList()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, mixedFiles());
    QJsonObject reply{{"files", "none"}};
    browser.setData(&reply);
    QCOMPARE(browser.ui->files->count(), 0);
    QVERIFY(browser.models.isEmpty());
    // A reply without "files" changes nothing.
    give(browser, mixedFiles());
    QJsonObject other{{"status", "ok"}};
    browser.setData(&other);
    QVERIFY(!browser.models.isEmpty());
}

void TestFileBrowser::savePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("proposed"); // the file name the question proposes

    QTest::newRow("suffix added") << "a.pdf"
                                  << "/d/report"
                                  << "/d/report.pdf"
                                  << "a.pdf";
    QTest::newRow("own suffix kept") << "a.pdf"
                                     << "/d/report.txt"
                                     << "/d/report.txt"
                                     << "a.pdf";
    QTest::newRow("last suffix only") << "archive.tar.gz"
                                      << "/d/backup"
                                      << "/d/backup.gz"
                                      << "archive.tar.gz";
    QTest::newRow("no suffix to add") << "README"
                                      << "/d/readme"
                                      << "/d/readme"
                                      << "README";
    QTest::newRow("separators replaced") << "a:b*c?.txt"
                                         << "/d/x.txt"
                                         << "/d/x.txt"
                                         << "a-b-c-.txt";
    QTest::newRow("path in the name") << "../../etc/passwd"
                                      << "/d/p"
                                      << "/d/p"
                                      << "passwd";
    QTest::newRow("dots only") << ".."
                               << "/d/p"
                               << "/d/p"
                               << "file";
    QTest::newRow("empty") << ""
                           << "/d/p"
                           << "/d/p"
                           << "file";
    QTest::newRow("device name") << "CON.txt"
                                 << "/d/p"
                                 << "/d/p.txt"
                                 << "file";
    QTest::newRow("control characters") << "a\nb.txt"
                                        << "/d/p"
                                        << "/d/p.txt"
                                        << "a_b.txt";
}

void TestFileBrowser::savePath()
{
    QFETCH(QString, name);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, proposed);
    // "/d" stands for a folder of the user's; the name is chosen in the save question, which
    // adds the suffix itself and reports the path to be written.
    const QString folder = QDir::cleanPath(service.path(QStringLiteral("d")));
    QVERIFY(QDir().mkpath(folder));
    const auto inFolder = [&folder](const QString &path) { return folder + path.mid(2); };
    struct Restore {
        ~Restore() { ModalHooks::setDialogAnswerer(nullptr); }
    } restore;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        qobject_cast<QFileDialog *>(&dialog)->selectFile(inFolder(chosen));
        return int(QDialog::Accepted);
    });
    FileSystem::FileSaving::forgetChoices();
    FileSystem::FileSaving::SaveQuestion question;
    question.proposed = FileSystem::FileSaving::proposedPath(name);
    question.suffix = FileSystem::FileSaving::suffixOf(name);
    QCOMPARE(FileSystem::FileSaving::askSavePath(question), inFolder(written));
    // The next question proposes the same name in the folder just chosen.
    const QString path = FileSystem::FileSaving::proposedPath(name);
    QCOMPARE(QFileInfo(path).fileName(), proposed);
    QCOMPARE(QFileInfo(path).absolutePath(), folder);
    FileSystem::FileSaving::forgetChoices();
}

// Every save question of the browser starts in the user's downloads folder (the home folder
// while there is none), then in the folder last saved into while it exists; never in the
// working directory, which is the program's own.
void TestFileBrowser::saveQuestionStartsInTheUsersFolder()
{
    namespace Saving = FileSystem::FileSaving;
    Saving::forgetChoices();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The sandbox's home: its downloads folder is ours to take away and make.
    QVERIFY(downloads.startsWith(QDir::homePath() + QLatin1Char('/')));
    QVERIFY(!QDir(downloads).exists() || QDir().rmdir(downloads));
    const QString kept = QDir::cleanPath(service.path(QStringLiteral("kept")));
    const QString elsewhere = QDir::cleanPath(service.path(QStringLiteral("elsewhere")));
    QVERIFY(QDir().mkpath(kept) && QDir().mkpath(elsewhere));
    const QString workingDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere));

    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7)});
    FileDialogAnswers answers;
    const auto ask = [&](const QString &with) {
        answers.answer = with;
        browser.ui->files->itemDoubleClicked(itemNamed(browser, "a.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!rowNamed(browser, "a.txt")->isDownloading, 20000);
    };
    ask(QString()); // no downloads folder: the home folder
    QVERIFY(QDir().mkpath(downloads));
    ask(QString()); // the downloads folder, once there is one
    ask(kept + QStringLiteral("/a.txt")); // saved there; the download itself fails, unserved
    ask(QString()); // where the last file went
    QVERIFY(QDir(kept).removeRecursively());
    ask(QString()); // that folder gone: the downloads folder again
    Saving::forgetChoices();
    QDir::setCurrent(workingDirectory);
    QCOMPARE(answers.starts, (QStringList{QDir::homePath(), QDir::cleanPath(downloads),
                                          QDir::cleanPath(downloads), kept, QDir::cleanPath(downloads)}));
}

void TestFileBrowser::savesWhereChosenAndOffersToOpen_data()
{
    QTest::addColumn<bool>("ownDialog"); // the "autoCollapse" setting
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("opened");
    QTest::newRow("platform dialog, open") << false << "Yes" << 1;
    QTest::newRow("own dialog, do not open") << true << "No" << 0;
}

void TestFileBrowser::savesWhereChosenAndOffersToOpen()
{
    QFETCH(bool, ownDialog);
    QFETCH(QString, answer);
    QFETCH(int, opened);

    KorvainSettings::Settings::instance()->setAutoCollapse(ownDialog);
    // The stored container of a text file, encrypted with the dialog's key.
    const QByteArray plain = transfer::content(3000, 9);
    QBuffer in, out;
    in.setData(plain);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QVERIFY(ZD_Crypt::encrypt(&in, &out, transfer::Key));
    const QString key = service.service.store(out.data(), "a.txt", 5);
    auto *bob = fixtures::addContact(5, QStringLiteral("Bob"), {});
    bob->setKey(transfer::KeyVersion, {QDateTime::currentDateTime(), true, transfer::Key});

    FilesWidget browser;
    QSignalSpy watched(&browser, &FilesWidget::newWatchedWidget);
    browser.showListType(FileSystem::Incomings);
    QJsonObject record = fixtures::file(1, "a.txt", 0, Own, 5, 0, transfer::KeyVersion);
    record["file_key"] = key;
    record["size"] = plain.size();
    give(browser, QJsonArray{record});

    UrlCatcher urls;
    fixtures::Answers answers;
    const QString target = QDir::cleanPath(service.path(QStringLiteral("notes")));
    QFile::remove(target + ".txt");
    answers.savePath = target;
    answers.click = answer;
    FileItemWidget *row = rowNamed(browser, "a.txt");
    browser.ui->files->itemDoubleClicked(itemNamed(browser, "a.txt"));
    QVERIFY(row->isDownloading); // shown before the question is asked
    QTRY_VERIFY_WITH_TIMEOUT(!answers.titles.isEmpty(), 20000);
    // The dialog itself reports the name with the suffix: the path it asked about is written.
    QCOMPARE(answers.chosen, QStringList{target + ".txt"});
    QCOMPARE(answers.titles, QStringList{"Загрузка файла завершена"});
    QCOMPARE(answers.captions, QStringList{"Сохранение файла"});
    QCOMPARE(QFileInfo(answers.proposed.value(0)).fileName(), QStringLiteral("a.txt"));
    QCOMPARE(watched.count(), ownDialog ? 1 : 0);
    QCOMPARE(transfer::fileBytes(target + ".txt"), plain);
    QVERIFY(!row->isDownloading);
    QCOMPARE(urls.opened.size(), opened);
    if (opened)
        QCOMPARE(urls.opened.first(), QUrl::fromLocalFile(target + ".txt"));
    QVERIFY(!browser.downloadManager->hasDownload(key));
}

void TestFileBrowser::cancelledSaveLeavesTheRowIdle()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7)});
    fixtures::Answers answers; // no path: cancelled
    FileItemWidget *row = rowNamed(browser, "a.txt");
    QListWidgetItem *item = itemNamed(browser, "a.txt");

    for (int attempt = 1; attempt <= 2; ++attempt) {
        browser.ui->files->itemDoubleClicked(item);
        QVERIFY(row->isDownloading);
        QTRY_COMPARE(answers.captions.size(), attempt);
        QVERIFY(!row->isDownloading);
        QVERIFY(!row->ui->load->isVisibleTo(row));
    }
    // A double-click while downloading asks nothing.
    row->continueDownload();
    browser.ui->files->itemDoubleClicked(item);
    QCoreApplication::processEvents();
    QCOMPARE(answers.captions.size(), 2);
}

void TestFileBrowser::missingKeyIsReported()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    // The contact holds no key of version 3; its key request goes nowhere in this test, so a
    // record without owner is the case that answers at once.
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7, 0, 3)});
    browser.models.value(1)->owner = nullptr;
    fixtures::Answers answers;
    answers.savePath = service.path(QStringLiteral("never"));
    FileItemWidget *row = rowNamed(browser, "a.txt");
    row->getMenu()->actions().at(0)->trigger(); // "Скачать"
    QTRY_COMPARE(answers.titles, QStringList{"Отсутствует ключ шифрования"});
    QVERIFY(!row->isDownloading);
    QVERIFY(!browser.downloadManager->hasDownload(QStringLiteral("key-1")));
}

void TestFileBrowser::closingDialogsRejectsTheSaveDialog()
{
    KorvainSettings::Settings::instance()->setAutoCollapse(true);
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7)});
    FileItemWidget *row = rowNamed(browser, "a.txt");
    bool asked = false;
    // The owner closes the browser's dialogs while the save question is open.
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        asked = true;
        browser.closeChildDialogs();
        return dialog.result();
    });
    row->getMenu()->actions().at(0)->trigger();
    QTRY_VERIFY(asked);
    ModalHooks::setDialogAnswerer(nullptr);
    QVERIFY(!row->isDownloading);
    QVERIFY(!browser.downloadManager->hasDownload(QStringLiteral("key-1")));
}

void TestFileBrowser::browserGoesWhileItAsks_data()
{
    QTest::addColumn<QString>("question"); // the title of what is open when the browser goes
    QTest::addColumn<bool>("ownDialog");   // the "autoCollapse" setting
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("saved");
    QTest::newRow("asking where to save, platform dialog")
        << "Сохранение файла" << false << "" << false;
    QTest::newRow("asking where to save, own dialog") << "Сохранение файла" << true << "" << false;
    QTest::newRow("offering to open the file") << "Загрузка файла завершена" << false << "" << true;
    QTest::newRow("telling the download failed")
        << "Ошибка загрузки" << false << "not a container" << false;
    QTest::newRow("telling the key is missing")
        << "Отсутствует ключ шифрования" << false << "no owner" << false;
}

// A log-out drops the browser with the application page, and may come while the browser waits
// for the user: asking where to save, offering to open a saved file, telling of a failure. Its
// question goes with it, and nothing of it is touched afterwards (under ASan).
void TestFileBrowser::browserGoesWhileItAsks()
{
    QFETCH(QString, question);
    QFETCH(bool, ownDialog);
    QFETCH(QString, failure);
    QFETCH(bool, saved);
    KorvainSettings::Settings::instance()->setAutoCollapse(ownDialog);
    const QByteArray plain = transfer::content(3000, 10);
    QBuffer in, out;
    in.setData(plain);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QVERIFY(ZD_Crypt::encrypt(&in, &out, transfer::Key));
    const QString key = service.service.store(out.data(), "a.txt", 5);
    fixtures::addContact(5, QStringLiteral("Bob"), {})
        ->setKey(transfer::KeyVersion, {QDateTime::currentDateTime(), true, transfer::Key});
    if (failure == QLatin1String("not a container"))
        service.service.setHostile(FileService::Hostile::NotContainer);
    const QStringList temporaries = transfer::temporaryEntries();

    auto *browser = new FilesWidget;
    const QPointer<FilesWidget> alive(browser);
    browser->showListType(FileSystem::Incomings);
    QJsonObject record = fixtures::file(1, "a.txt", 0, Own, 5, 0, transfer::KeyVersion);
    record["file_key"] = key;
    record["size"] = plain.size();
    give(*browser, QJsonArray{record});
    if (failure == QLatin1String("no owner"))
        browser->models.value(1)->owner = nullptr;
    const QString target = QDir::cleanPath(service.path(QStringLiteral("gone")));
    QFile::remove(target + ".txt");

    QStringList asked;
    // The application page goes, and the browser with it, in the question's event loop.
    fixtures::deleteWhileAsking(question, browser, target, &asked);
    rowNamed(*browser, "a.txt")->getMenu()->actions().at(0)->trigger(); // "Скачать"
    QTRY_VERIFY_WITH_TIMEOUT(asked.contains(question), 20000);
    ModalHooks::setDialogAnswerer(nullptr);
    service.service.setHostile(FileService::Hostile::None);
    QVERIFY(!alive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QFile::exists(target + ".txt"), saved);
    QCOMPARE(transfer::temporaryEntries(), temporaries);
}

// The chat's owner deletes the chat, or drops the user from it, while the browser downloads one
// of its files. The chat object is freed under the running download (under ASan nothing reads
// it afterwards): the download ends as a failure the user is told of, nothing is saved, and
// nothing of it stays on disk.
void TestFileBrowser::chatGoesMidDownload()
{
    const QByteArray plain = transfer::content(3 * transfer::MiB, 13);
    QBuffer in, out;
    in.setData(plain);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QVERIFY(ZD_Crypt::encrypt(&in, &out, transfer::Key));
    const QString key = service.service.store(out.data(), "a.txt", 7);
    ZD_Chat *chat = ContactList::instance()->findChat(30);
    QVERIFY(chat);
    chat->setKey(transfer::KeyVersion, {QDateTime::currentDateTime(), true, transfer::Key});
    const QStringList temporaries = transfer::temporaryEntries();

    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    QJsonObject record = fixtures::file(1, "a.txt", 0, Own, 7, 30, transfer::KeyVersion);
    record["file_key"] = key;
    record["size"] = out.data().size();
    give(browser, QJsonArray{record});
    QCOMPARE(browser.models.value(1)->owner.data(), static_cast<ZDBaseChat *>(chat));
    fixtures::Answers answers;
    const QString target = QDir::cleanPath(service.path(QStringLiteral("from the chat")));
    QFile::remove(target + ".txt");
    answers.savePath = target;
    service.service.setHostile(FileService::Hostile::HoldMidway);
    FileItemWidget *row = rowNamed(browser, "a.txt");
    row->getMenu()->actions().at(0)->trigger(); // "Скачать"

    // Half the stored file is on its way; the rest waits.
    QTRY_COMPARE_WITH_TIMEOUT(service.service.heldCount(), 1, 20000);
    QVERIFY(row->isDownloading);
    QCOMPARE(service.service.heldOpen(), 1);
    ContactList::instance()->removeChat(chat);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The request stops with its chat: the service sees the connection closed before it sent
    // the rest.
    QTRY_COMPARE_WITH_TIMEOUT(service.service.heldOpen(), 0, 20000);
    service.service.releaseHeld();
    service.service.setHostile(FileService::Hostile::None);

    QTRY_COMPARE_WITH_TIMEOUT(answers.titles, QStringList{"Ошибка загрузки"}, 20000);
    QVERIFY(!row->isDownloading);
    QVERIFY(!browser.downloadManager->hasDownload(key));
    QVERIFY(!QFile::exists(target + ".txt"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(transfer::temporaryEntries(), temporaries);
}

void TestFileBrowser::deleteAsks_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("requested");
    QTest::newRow("confirmed") << "Да" << false << "Подтверждение действий" << QList<int>{1};
    QTest::newRow("refused") << "Нет" << false << "Подтверждение действий" << QList<int>{};
    QTest::newRow("downloading") << "OK" << true << "Файл загружается" << QList<int>{};
}

void TestFileBrowser::deleteAsks()
{
    QFETCH(QString, click);
    QFETCH(bool, downloading);
    QFETCH(QString, title);
    QFETCH(QList<int>, requested);

    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7)});
    fixtures::Answers answers;
    if (downloading) {
        // A download that waits: the contact lacks the key version, the request goes nowhere.
        answers.savePath = service.path(QStringLiteral("later.txt"));
        browser.models.value(1)->keyVersion = 8;
        rowNamed(browser, "a.txt")->getMenu()->actions().at(0)->trigger();
        QTRY_VERIFY(browser.downloadManager->hasDownload(QStringLiteral("key-1")));
        answers.captions.clear();
    }
    answers.click = click;
    QSignalSpy deletes(&browser, &FilesWidget::deleteFileFromServer);
    emit rowNamed(browser, "a.txt")->sgFileDelete(browser.models.value(1));
    QCOMPARE(answers.titles, QStringList{title});
    QList<int> sent;
    for (const QVariantList &args : deletes)
        sent << args.first().toInt();
    QCOMPARE(sent, requested);
    // Nothing changes before the server answers.
    QCOMPARE(shownNames(browser), QStringList{"a.txt"});
}

void TestFileBrowser::deleteReplies_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("ok") << QJsonObject{{"status", "ok"}, {"file_id", 1}} << QStringList{}
                        << QStringList{"b.txt"};
    QTest::newRow("id as text") << QJsonObject{{"status", "ok"}, {"file_id", "2"}} << QStringList{}
                                << QStringList{"a.txt"};
    QTest::newRow("error") << QJsonObject{{"status", "error"}, {"file_id", 1}}
                           << QStringList{"Ошибка удаления файла"}
                           << QStringList{"a.txt", "b.txt"};
    QTest::newRow("case counts") << QJsonObject{{"status", "OK"}, {"file_id", 1}}
                                 << QStringList{"Ошибка удаления файла"}
                                 << QStringList{"a.txt", "b.txt"};
    QTest::newRow("status a number") << QJsonObject{{"status", 1}, {"file_id", 1}}
                                     << QStringList{"Ошибка удаления файла"}
                                     << QStringList{"a.txt", "b.txt"};
    QTest::newRow("unknown id") << QJsonObject{{"status", "ok"}, {"file_id", 99}} << QStringList{}
                                << QStringList{"a.txt", "b.txt"};
}

void TestFileBrowser::deleteReplies()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, names);

    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7),
                             fixtures::file(2, "b.txt", 0, Own, 7)});
    fixtures::Answers answers;
    browser.deleteFile(&reply);
    QTRY_COMPARE(answers.titles, warnings);
    QCOMPARE(shownNames(browser), names);
    QCOMPARE(browser.models.size(), names.size());
    // The deleted file's item stays hidden until the next list, even when the list is shown
    // again.
    browser.showListType(FileSystem::Incomings);
    QCOMPARE(shownNames(browser), names);
    QCOMPARE(browser.ui->files->count(), 2);
}

void TestFileBrowser::menuEntriesAskOnceTheMenuHasReturned_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("question");
    QTest::newRow("download") << 0 << "QFileDialog";
    QTest::newRow("delete") << 1 << "QMessageBox";
}

// A row's entry asks its question once the menu has returned: asked inside the menu's own
// signal, the question's loop could rebuild the list and take the menu and the row along. The
// menu is opened as a user opens it, with a right click on the row.
void TestFileBrowser::menuEntriesAskOnceTheMenuHasReturned()
{
    QFETCH(int, entry);
    QFETCH(QString, question);

    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 7),
                             fixtures::file(2, "b.txt", 0, Own, 7)});
    browser.resize(600, 400);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    bool menuDone = false;
    QString menuOf;
    ModalHooks::setMenuAnswerer([&](QMenu &menu, const QPoint &) -> QAction * {
        for (const char *name : {"a.txt", "b.txt"}) {
            if (FileItemWidget *row = rowNamed(browser, QString::fromLatin1(name));
                row && menu.parent() == row)
                menuOf = QString::fromLatin1(name);
        }
        // After the row's own receiver of the choice.
        connect(&menu, &QMenu::triggered, &browser, [&menuDone] { menuDone = true; });
        return menu.actions().value(entry);
    });
    QStringList asked;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        asked << QString::fromLatin1(dialog.metaObject()->className())
                     + (menuDone ? QStringLiteral(" after the menu")
                                 : QStringLiteral(" inside the menu"));
        return int(QDialog::Rejected);
    });
    // The second row, not the current one: the press makes it so.
    ZDListWidget *list = browser.ui->files;
    const QRect rowArea = list->visualItemRect(itemNamed(browser, "b.txt"));
    QVERIFY(!rowArea.isEmpty());
    const QPoint at = list->viewport()->mapTo(&browser, rowArea.center());
    QTest::mouseClick(browser.windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QTRY_COMPARE(asked, QStringList{question + QStringLiteral(" after the menu")});
    QCOMPARE(menuOf, QStringLiteral("b.txt"));
    ModalHooks::setMenuAnswerer({});
    ModalHooks::setDialogAnswerer({});
}

void TestFileBrowser::oneContactRequestForManyFiles()
{
    FilesWidget browser;
    browser.showListType(FileSystem::Incomings);
    QSignalSpy asked(&browser, &FilesWidget::getContactFromServer);
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 40),
                             fixtures::file(2, "b.txt", 0, Own, 40),
                             fixtures::file(3, "c.txt", 1, Own, 41)});
    QCOMPARE(asked.count(), 2);
    QCOMPARE(asked.at(0).first().toInt(), 40);
    QCOMPARE(asked.at(1).first().toInt(), 41);
    // A second list while waiting asks no more.
    give(browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 40),
                             fixtures::file(2, "b.txt", 0, Own, 40)});
    QCOMPARE(asked.count(), 2);
    QCOMPARE(browser.pendingContacts.count(40), 2);
}

void TestFileBrowser::contactReplyReachesTheFlowFirst()
{
    WiredBrowser wired;
    FilesWidget *browser = wired.browser;
    QVERIFY(browser);
    browser->showListType(FileSystem::Incomings);

    QStringList sent;
    WSClient::instance()->setFrameTap([&sent](const QString &frame) { sent << frame; });
    give(*browser, QJsonArray{fixtures::file(1, "a.txt", 0, Own, 40),
                              fixtures::file(2, "b.txt", 0, Own, 40)});
    QCOMPARE(sent, QStringList{R"(getContact={"contact_id":40})"});
    QVERIFY(!rowNamed(*browser, "a.txt")->model->owner);

    WSClient::instance()->injectFrame(
        R"({"command":"contact_update","contact":{"id":40,"name":"Вера","auth":"authed"}})");
    for (const QString &name : {"a.txt", "b.txt"}) {
        FileItemWidget *row = rowNamed(*browser, name);
        QCOMPARE(row->ui->userName->text(), QStringLiteral("Вера"));
        QVERIFY(row->model->owner);
    }
    QVERIFY(browser->pendingContacts.isEmpty());
    QCOMPARE(shownNames(*browser), (QStringList{"a.txt", "b.txt"}));
}

// A list whose files come from 40 senders the client does not know, wired as the application
// area wires it: no more than eight are asked for at a time, each once, the next as an answer
// comes; every file knows its owner in the end.
void TestFileBrowser::manyUnknownOwnersAreAskedForAFewAtATime()
{
    // Nothing asked for before, and left unanswered, takes a place.
    WSClient::instance()->stop();
    WiredBrowser wired;
    FilesWidget *browser = wired.browser;
    QVERIFY(browser);
    browser->showListType(FileSystem::Incomings);

    QList<int> asked;
    WSClient::instance()->setFrameTap([&asked](const QString &frame) {
        const int at = frame.indexOf(QLatin1Char('='));
        if (frame.left(at) == QLatin1String("getContact"))
            asked << QJsonDocument::fromJson(frame.mid(at + 1).toUtf8())
                         .object()
                         .value("contact_id")
                         .toInt();
    });
    QJsonArray files;
    QList<int> senders;
    for (int i = 0; i < 40; ++i) {
        senders << 500 + i;
        files.append(fixtures::file(100 + i, QStringLiteral("f%1.txt").arg(i), 0, Own, 500 + i));
    }
    give(*browser, files);
    QCOMPARE(asked.size(), 8);
    for (int answered = 0; answered < asked.size(); ++answered) {
        WSClient::instance()->injectFrame(
            QStringLiteral(R"({"command":"contact_update","contact":{"id":%1,"name":"N%1"}})")
                .arg(asked.at(answered)));
        QCOMPARE(asked.size(), qMin(40, answered + 1 + 8));
    }
    WSClient::instance()->setFrameTap(nullptr);
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked, senders);
    QVERIFY(browser->pendingContacts.isEmpty());
    QCOMPARE(shownNames(*browser).size(), 40);
    for (int i = 0; i < 40; ++i) {
        QListWidgetItem *item = itemNamed(*browser, QStringLiteral("f%1.txt").arg(i));
        QVERIFY(item && browser->recordOf(item)->owner);
    }
}

void TestFileBrowser::listButtons()
{
    SelectFileTypeWidget buttons;
    QSignalSpy favourites(&buttons, &SelectFileTypeWidget::pressFavorites);
    QSignalSpy received(&buttons, &SelectFileTypeWidget::pressIncomings);
    QSignalSpy sent(&buttons, &SelectFileTypeWidget::pressOutgoings);
    const auto checked = [&buttons] {
        return QList<bool>{buttons.ui->favorites->isChecked(), buttons.ui->incomings->isChecked(),
                           buttons.ui->outgoings->isChecked()};
    };
    QCOMPARE(buttons.listType(), 3);
    QCOMPARE(checked(), (QList<bool>{true, false, false}));

    buttons.ui->favorites->click(); // already checked: nothing
    QCOMPARE(checked(), (QList<bool>{true, false, false}));
    QCOMPARE(favourites.count(), 0);

    buttons.ui->incomings->click();
    QCOMPARE(checked(), (QList<bool>{false, true, false}));
    QCOMPARE(received.count(), 1);
    QCOMPARE(buttons.listType(), 1);

    buttons.ui->outgoings->click();
    QCOMPARE(checked(), (QList<bool>{false, false, true}));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(buttons.listType(), 2);

    buttons.ui->favorites->click();
    QCOMPARE(checked(), (QList<bool>{true, false, false}));
    QCOMPARE(favourites.count(), 1);
    QCOMPARE(buttons.listType(), 3);
}

void TestFileBrowser::screenshots_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Russian") << false;
    QTest::newRow("English") << true;
}

void TestFileBrowser::screenshots()
{
    QFETCH(bool, english);
    const fixtures::Language language(english);
    QCOMPARE(language.installed, english);
    const QString suffix = english ? QStringLiteral("-en") : QStringLiteral("-ru");

    QWidget section;
    auto *layout = new QHBoxLayout(&section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *buttons = new SelectFileTypeWidget;
    buttons->setFixedWidth(300); // the application area's left column
    auto *browser = new FilesWidget;
    layout->addWidget(buttons);
    layout->addWidget(browser, 1);
    section.resize(960, 520);
    browser->showListType(FileSystem::Favorites);
    QJsonArray files = mixedFiles();
    QJsonObject big = fixtures::file(12, "Квартальный отчёт о продажах по всем регионам (итог).xlsx",
                                     0, Own, 7);
    big["size"] = 5 * 1048576;
    files.append(big);
    give(*browser, files);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));

    const struct {
        QPushButton *button;
        const char *name;
    } lists[] = {{buttons->ui->favorites, "favourites"},
                 {buttons->ui->incomings, "received"},
                 {buttons->ui->outgoings, "sent"}};
    QObject::connect(buttons, &SelectFileTypeWidget::pressFavorites, browser,
                     [browser] { browser->showListType(FileSystem::Favorites); });
    QObject::connect(buttons, &SelectFileTypeWidget::pressIncomings, browser,
                     [browser] { browser->showListType(FileSystem::Incomings); });
    QObject::connect(buttons, &SelectFileTypeWidget::pressOutgoings, browser,
                     [browser] { browser->showListType(FileSystem::Outgoings); });
    for (const auto &list : lists) {
        list.button->click();
        QVERIFY(list.button->isChecked());
        QVERIFY(!shownNames(*browser).isEmpty());
        QVERIFY(fixtures::savePicture(section, QStringLiteral("files-%1%2").arg(list.name, suffix)));
    }

    // A row downloading, selected, next to one that is not.
    buttons->ui->incomings->click();
    FileItemWidget *row = rowNamed(*browser, "Report.docx");
    row->continueDownload();
    row->model->setLoadProgress(3, 8);
    browser->ui->files->setCurrentItem(itemNamed(*browser, "minutes.txt"));
    QVERIFY(fixtures::savePicture(section, "files-downloading" + suffix));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestFileBrowser)
#include "tst_filebrowser.moc"
