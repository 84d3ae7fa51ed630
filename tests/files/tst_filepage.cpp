// A conversation's file page: the search request and its filter, the rows of a reply (only files
// whose key is held, highest id first), replies taken only by the page that asked, contacts
// fetched once, saving and deleting, the questions in English, the search focused on showing.
#include "FileListFixtures.h"
#include "SandboxTestMain.h"
#include "LogCapture.h"
#include "TransferFixture.h"

#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "files/ChatFilesWidget.h"
#include "files/DownloadManager.h"
#include "files/FileItemModel.h"
#include "files/FileItemWidget.h"
#include "ui/widgets/ZDKorvainProgressBar.h"
#include "ui/widgets/ZDListWidget.h"

#include <QBuffer>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using FileSystem::FileItemWidget;

namespace {

// Own becomes the logged-in user in initTestCase. Bob is the contact behind the dialog pages (kind
// 0) and Chat the group behind the chat pages (kind 1), so the same id pair selects both the page
// and the expected request key.
constexpr int Own = 1;
constexpr int Bob = 7;
constexpr int Chat = 30;

// The frames a piece of work sent, as command and JSON.
QList<QPair<QString, QJsonObject>> sentBy(const std::function<void()> &run)
{
    QList<QPair<QString, QJsonObject>> frames;
    // The tap captures the local list by reference, so it has to come off before the function
    // returns. Frames sent after run() has returned, for example from a queued event, are not
    // recorded.
    WSClient::instance()->setFrameTap([&frames](const QString &frame) {
        // The split is at the first '=', so a later '=' inside the JSON stays with the payload:
        // deleteFile={"file_id":5} gives "deleteFile" and an object with file_id 5.
        const int at = frame.indexOf(QLatin1Char('='));
        frames << qMakePair(frame.left(at),
                            QJsonDocument::fromJson(frame.mid(at + 1).toUtf8()).object());
    });
    run();
    WSClient::instance()->setFrameTap(nullptr);
    return frames;
}

// Builds one file of a search reply. Key version 1 is among those Bob gets in init(), so a file
// left at the default is one he can show. The url_key follows from the id (5 gives "key-5"), which
// lets a test look the download up by that string.
QJsonObject found(int id, const QString &name, int sender, int keyVersion = 1, int size = 100)
{
    return QJsonObject{{"id", id},         {"name", name},
                       {"sender_id", sender}, {"key_version", keyVersion},
                       {"size", size},     {"url_key", QStringLiteral("key-%1").arg(id)}};
}

// The frame names neither a page nor a conversation, so a page can tell that a reply is its own
// only from having asked. The tests on replies rely on this.
void reply(const QJsonArray &payload)
{
    const QJsonObject frame{{"command", "file_storage.file.search"}, {"payload", payload}};
    WSClient::instance()->injectFrame(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void inject(const QJsonObject &frame)
{
    WSClient::instance()->injectFrame(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Lists names from the top of the list down, leaving out hidden items and items that have no row
// widget yet. Rows are made as they come into view, so with a long list this is shorter than the
// number of files.
QStringList rowNames(ChatFilesWidget &page)
{
    QStringList names;
    for (int i = 0; i < page.ui->files->count(); ++i) {
        QListWidgetItem *item = page.ui->files->item(i);
        auto *row = qobject_cast<FileItemWidget *>(page.ui->files->itemWidget(item));
        if (row && !item->isHidden())
            names << row->model->name;
    }
    return names;
}

// Null while the item has no row widget, which the tests use to tell a file without a row from one
// with a row.
FileItemWidget *rowAt(ChatFilesWidget &page, int index)
{
    return qobject_cast<FileItemWidget *>(page.ui->files->itemWidget(page.ui->files->item(index)));
}

// The page shown, so that it asks; the reply answers that request.
void showAndAnswer(ChatFilesWidget &page, const QJsonArray &payload)
{
    // Calling show() on a visible widget raises no show event, so the page is hidden first. That
    // makes a second call on the same page search again, and the reply then has a request to
    // answer.
    page.hide();
    page.show();
    reply(payload);
}

// Takes over file: addresses for the whole process while it lives, so agreeing to open a saved
// file records the address instead of starting a desktop program. Qt calls the handler by its
// name, so open has to remain a slot.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// The tests share one transfer service but build their own pages. Each starts from the contacts
// that init() adds, drives a page through its widgets and signals, and plays the server by
// injecting frames. The page's private parts, such as ui, models and downloadManager, are read
// directly.
class TestFilePage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showingSearchesWithoutFilter_data();
    void showingSearchesWithoutFilter();
    void filter_data();
    void filter();
    void backToTheChatResetsTheName();

    void rowsOfHeldKeysHighestIdFirst();
    void rowsAreMadeForTheRowsInView();
    void rowTexts_data();
    void rowTexts();
    void repeatedIdsKeepTheirRecords();
    void repliesReachOnlyTheAskingPage();
    void aSearchWithoutALogInIsNotCounted();
    void unknownContactIsFetchedOnce();

    void savesWithTheSuffixAndOffersToOpen();
    void cancelledSaveLeavesTheRowIdle();
    void pageGoesWhileItAsks_data();
    void pageGoesWhileItAsks();
    void deleteAsksAndFollowsTheReply_data();
    void deleteAsksAndFollowsTheReply();
    void pageGoesWhileItAsksToDelete_data();
    void pageGoesWhileItAsksToDelete();
    void questionsInEnglish();
    void searchHasTheFocusOnceShown();
    void screenshots_data();
    void screenshots();

private:
    // Started once for the class. Tests that really download store encrypted bytes in it and put
    // the returned key in the file's url_key; path() names the local files that tests save to.
    transfer::Fixture service;
};

void TestFilePage::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them runs without the
    // service.
    QVERIFY(service.start());
    ServerParameters::instance()->setMyUserId(Own);
}

void TestFilePage::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    fixtures::addContact(Own, QStringLiteral("Я"));
    // Bob gets key versions 1 and 2. Files with version 3, 4 or 9 therefore stand for keys not
    // held, unless a test adds that version itself.
    fixtures::addContact(Bob, QStringLiteral("Боб"), {1, 2});
    fixtures::addChat(Chat, QStringLiteral("Проект"));
}

// Runs after failed tests too, because QVERIFY and QCOMPARE just return from the test function.
// The client, the settings and the contact list outlive a test, so a state left behind would
// change the next one.
void TestFilePage::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    KorvainSettings::Settings::instance()->setAutoCollapse(false);
    WSClient::instance()->setFrameTap(nullptr);
    fixtures::clearContacts();
}

void TestFilePage::showingSearchesWithoutFilter_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("idKey");
    QTest::newRow("dialog") << 0 << "contact_id";
    QTest::newRow("group chat") << 1 << "chat_id";
}

void TestFilePage::showingSearchesWithoutFilter()
{
    QFETCH(int, kind);
    QFETCH(QString, idKey);
    ChatFilesWidget page(kind == 0 ? Bob : Chat, kind);
    page.ui->search->setText("plan"); // the form does not narrow what showing asks for
    // The hide in between makes the second show() a new showing, so two searches are expected
    // rather than one.
    const auto frames = sentBy([&] {
        page.show();
        page.hide();
        page.show();
    });
    // The whole object is compared, so an extra key fails the test: neither a filter nor the typed
    // "plan" may appear in the request.
    const QJsonObject expected{{idKey, kind == 0 ? Bob : Chat}};
    QCOMPARE(frames.size(), 2);
    for (const auto &frame : frames) {
        QCOMPARE(frame.first, QStringLiteral("file_storage.file.search"));
        QCOMPARE(frame.second, expected);
    }
}

void TestFilePage::filter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("types");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to"); // invalid: left as built
    QTest::addColumn<double>("minMb");
    QTest::addColumn<double>("maxMb");
    QTest::addColumn<QJsonObject>("expected"); // without the dates

    const QDateTime day(QDate(2024, 3, 10), QTime(12, 0));
    // Empty fields leave no "name" or "type" key at all rather than an empty value. Sizes are
    // entered in units of 1024 * 1024 bytes: 500 becomes 524288000.
    QTest::newRow("defaults") << "" << "" << QDateTime() << QDateTime() << 0.0 << 500.0
                              << QJsonObject{{"min_size", 0}, {"max_size", 524288000}};
    // The types are split at single blanks, so two blanks in "pdf  doc" yield an empty entry
    // between the two. The sizes come to 1.5 * 1048576 = 1572864 and 2.25 * 1048576 = 2359296.
    QTest::newRow("name and types with a double blank")
        << "План" << "pdf  doc" << day << day.addDays(2) << 1.5 << 2.25
        << QJsonObject{{"name", "План"},
                       {"type", QJsonArray{"pdf", "", "doc"}},
                       {"min_size", 1572864},
                       {"max_size", 2359296}};
    // The end lies three days before the start, which leads to the corrected end date in filter().
    // The smaller size is 10485.76 bytes, and the fraction is expected in the request, not rounded
    // away.
    QTest::newRow("end before start") << "" << "jpg" << day << day.addDays(-3) << 0.01 << 999.99
                                      << QJsonObject{{"type", QJsonArray{"jpg"}},
                                                     {"min_size", 0.01 * 1024 * 1024},
                                                     {"max_size", 999.99 * 1024 * 1024}};
}

void TestFilePage::filter()
{
    QFETCH(QString, name);
    QFETCH(QString, types);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(double, minMb);
    QFETCH(double, maxMb);
    QFETCH(QJsonObject, expected);

    // The page fills in its end date from the clock while it is built. The two readings around the
    // constructor bound that moment, since the exact second cannot be known.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ChatFilesWidget page(Bob, 0);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    page.ui->search->setText(name);
    page.ui->fileTypeLineEdit->setText(types);
    if (from.isValid())
        page.ui->dateTimeEditFrom->setDateTime(from);
    if (to.isValid())
        page.ui->dateTimeEditTo->setDateTime(to);
    page.ui->sizeFrom->setValue(minMb);
    page.ui->sizeTo->setValue(maxMb);

    const auto frames = sentBy([&] { QTest::mouseClick(page.ui->pushButton, Qt::LeftButton); });
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().second.value("contact_id").toInt(), Bob);
    // The dates are taken out of the filter because they depend on the clock or the time zone;
    // what remains can then be compared as a whole, including keys that must be absent. They are
    // read as 64-bit numbers, as QJsonValue::toInt() gives 0 for a value that does not fit an int.
    QJsonObject filter = frames.first().second.value("filter").toObject();
    const qint64 dateFrom = filter.take("date_from").toVariant().toLongLong();
    const qint64 dateTo = filter.take("date_to").toVariant().toLongLong();
    QCOMPARE(filter, expected);

    // Without a date from the test, the form starts at midnight on 1 January 2000, local time.
    const QDateTime start = from.isValid() ? from : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    QCOMPARE(dateFrom, start.toSecsSinceEpoch());
    if (!to.isValid()) {
        // An end date up to a minute older than the page is accepted, but none later than its
        // construction. With before = 1000 and after = 1001, values from 940 to 1001 pass.
        QVERIFY2(dateTo >= before - 60 && dateTo <= after, qPrintable(QString::number(dateTo)));
    } else if (to < from) {
        // An end before the start is replaced by the start plus one day: from 10 March 12:00 and
        // to 7 March 12:00, the request ends on 11 March 12:00.
        QCOMPARE(dateTo, from.addDays(1).toSecsSinceEpoch());
        QCOMPARE(page.ui->dateTimeEditTo->dateTime(), from.addDays(1)); // the form shows it
    } else {
        QCOMPARE(dateTo, to.toSecsSinceEpoch());
    }
}

void TestFilePage::backToTheChatResetsTheName()
{
    ChatFilesWidget page(Bob, 0);
    QSignalSpy back(&page, &ChatFilesWidget::clickBack);
    page.ui->search->setText("plan");
    page.ui->fileTypeLineEdit->setText("pdf");
    // A page as built ends at the present, so an old date is set to make the reset visible. The
    // check below then needs just a later year.
    page.ui->dateTimeEditTo->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    QTest::mouseClick(page.ui->goToChat, Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QVERIFY(page.ui->search->text().isEmpty());
    // The file types survive the way back to the chat, while the name and the end date are reset.
    QCOMPARE(page.ui->fileTypeLineEdit->text(), QStringLiteral("pdf"));
    QVERIFY(page.ui->dateTimeEditTo->dateTime().date().year() > 2001);
}

void TestFilePage::rowsOfHeldKeysHighestIdFirst()
{
    // Version 3 is present but its flag is false. Together with version 4, which is absent, this
    // covers both ways in which a key does not count as held.
    ContactList::instance()->findUser(Bob)->setKey(
        3, {QDateTime::currentDateTime(), false, QByteArray(32, 'x')});
    ChatFilesWidget page(Bob, 0);
    showAndAnswer(page, QJsonArray{found(5, "five.txt", Bob), found(9, "nine.txt", Own, 2),
                                   found(7, "seven.txt", Bob),
                                   found(8, "missing-version.txt", Bob, 4),
                                   found(6, "flag-not-set.txt", Bob, 3)});
    // By descending id the reply is 9, 8, 7, 6, 5. File 8 drops out for its missing version and
    // file 6 for its unset flag, which leaves 9, 7, 5 whatever the order of the reply.
    QCOMPARE(rowNames(page), (QStringList{"nine.txt", "seven.txt", "five.txt"}));
    // Records are kept for all five files, including the two without a row, so a file can get its
    // row later when its key version is held.
    QCOMPARE(page.models.keys(), (QList<int>{5, 6, 7, 8, 9}));
}

// A search's hundreds of files: an item each, rows only for the items in view, made as they
// scroll in; a double click on a file whose row was never made saves that file. A row per file
// placed at once laid out the rows before it each time: 400 files took most of a second.
void TestFilePage::rowsAreMadeForTheRowsInView()
{
    constexpr int Files = 300;
    ChatFilesWidget page(Bob, 0);
    // The size is fixed so that a small part of the 300 items fits into the view. A much taller
    // window would rightly make more rows and break the limit checked below.
    page.resize(640, 700);
    QJsonArray payload;
    for (int id = 1; id <= Files; ++id)
        payload << found(id, QStringLiteral("f%1.txt").arg(id), Bob);
    showAndAnswer(page, payload);
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    QListWidget *list = page.ui->files;
    QCOMPARE(list->count(), Files);
    // A list widget parents its item widgets to the viewport, so counting the children there
    // counts the rows made so far, without asking item by item.
    const auto madeRows = [list] {
        return list->viewport()->findChildren<FileItemWidget *>().size();
    };
    QVERIFY2(madeRows() < Files / 4, qPrintable(QString::number(madeRows())));

    // Empty when every item in view has its own file's row; else the first one without.
    const auto inViewWithoutRow = [&]() -> QString {
        const QRect view = list->viewport()->rect();
        // Counts the items that touch the viewport. Without it, a list that had not been laid out
        // would pass, as no item would have been checked.
        int seen = 0;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            if (!list->visualItemRect(item).intersects(view))
                continue;
            ++seen;
            FileItemWidget *row = rowAt(page, i);
            if (!row)
                return QStringLiteral("no row at %1").arg(i);
            // The highest id comes first, so index i shows file 300 - i: index 0 is f300.txt and
            // index 299 is f1.txt.
            if (row->model->name != QStringLiteral("f%1.txt").arg(Files - i))
                return QStringLiteral("another file's row at %1").arg(i);
        }
        return seen > 0 ? QString() : QStringLiteral("nothing in view");
    };
    QCOMPARE(inViewWithoutRow(), QString());
    list->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(inViewWithoutRow(), QString());
    QCOMPARE(rowAt(page, Files - 1)->model->name, QStringLiteral("f1.txt"));

    // Jumping straight from the top to the bottom skips the middle, so index 150 still has no row.
    // Its name has to come from the record: 300 - 150 gives f150.txt.
    QListWidgetItem *middle = list->item(Files / 2);
    QVERIFY(!rowAt(page, Files / 2));
    fixtures::Answers answers; // the save question is cancelled
    // The signal is emitted directly because the item is out of view, and scrolling to it for a
    // real click would make its row.
    page.ui->files->itemDoubleClicked(middle);
    QTRY_COMPARE(answers.captions, QStringList{"Сохранение файла"});
    QVERIFY2(answers.proposed.value(0).endsWith(QStringLiteral("/f%1.txt").arg(Files - Files / 2)),
             qPrintable(answers.proposed.value(0)));
}

// In a dialog the contact's name appears on one's own files and is hidden on the contact's files.
// In a group chat the row shows the chat's name instead.
void TestFilePage::rowTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sender");
    QTest::addColumn<QString>("userName"); // empty: hidden
    QTest::addColumn<QString>("chatName"); // empty: hidden
    QTest::newRow("dialog, the contact's file") << 0 << Bob << ""
                                                << "";
    QTest::newRow("dialog, own file") << 0 << Own << "Боб"
                                      << "";
    QTest::newRow("chat") << 1 << Bob << ""
                          << "Чат: Проект";
}

void TestFilePage::rowTexts()
{
    QFETCH(int, kind);
    QFETCH(int, sender);
    QFETCH(QString, userName);
    QFETCH(QString, chatName);

    ChatFilesWidget page(kind == 0 ? Bob : Chat, kind);
    showAndAnswer(page, QJsonArray{found(5, "a.txt", sender, 1, 2048)});
    FileItemWidget *row = rowAt(page, 0);
    QVERIFY(row);
    QCOMPARE(row->ui->size->text(), QStringLiteral("2Kb"));
    QVERIFY(row->ui->date->text().isEmpty()); // the search tells no time
    // isVisibleTo() tells whether the label would show if the row did, so the result does not
    // depend on the window being on screen. A hidden label counts as empty even if it holds text.
    const auto shownText = [row](QLabel *label) {
        return label->isVisibleTo(row) ? label->text() : QString();
    };
    QCOMPARE(shownText(row->ui->userName), userName);
    QCOMPARE(shownText(row->ui->chatName), chatName);
}

void TestFilePage::repeatedIdsKeepTheirRecords()
{
    ChatFilesWidget page(Bob, 0);
    showAndAnswer(page, QJsonArray{found(5, "a.txt", Bob), found(6, "b.txt", Bob)});
    const FileSystem::FileItemPtr kept = page.models.value(5);
    kept->startDownload();
    kept->setLoadProgress(1, 4);
    // A download that waits for a key counts as running.
    kept->keyVersion = 9;
    // Bob does not hold version 9, so the download stays waiting and hasDownload() remains true
    // without a transfer that could finish during the test.
    page.downloadManager->addFile(service.path("x.txt"), kept);
    QVERIFY(page.downloadManager->hasDownload(kept->fileKey));

    showAndAnswer(page, QJsonArray{found(5, "renamed.txt", Bob), found(6, "b.txt", Bob)});
    // The same record object has to survive the new reply, since the running download holds it.
    // The reply's "renamed.txt" is ignored for that reason, and the name stays "a.txt".
    QCOMPARE(page.models.value(5), kept);
    QCOMPARE(kept->name, QStringLiteral("a.txt"));
    // While its key version is missing the record gets no row.
    QCOMPARE(rowNames(page), QStringList{"b.txt"});
    kept->keyVersion = 1;
    showAndAnswer(page, QJsonArray{found(5, "a.txt", Bob), found(6, "b.txt", Bob)});
    // File 6 stands above file 5, so the kept record is at index 1. Its row takes the running
    // state and the progress from the record: 1 of 4 shows as 25.
    FileItemWidget *row = rowAt(page, 1);
    QCOMPARE(row->model, kept);
    QVERIFY(row->isDownloading);
    QVERIFY(row->ui->load->isVisibleTo(row));
    QCOMPARE(row->ui->load->value(), 25);
}

void TestFilePage::repliesReachOnlyTheAskingPage()
{
    ChatFilesWidget asking(Bob, 0);
    ChatFilesWidget other(Chat, 1);
    showAndAnswer(other, QJsonArray{found(1, "chat.txt", Bob)});
    QCOMPARE(rowNames(other), QStringList{"chat.txt"});

    // Both pages are on the same connection, and the other one is still visible. Its request has
    // already been answered, so it must leave this reply alone.
    showAndAnswer(asking, QJsonArray{found(2, "dialog.txt", Bob)});
    QCOMPARE(rowNames(asking), QStringList{"dialog.txt"});
    QCOMPARE(rowNames(other), QStringList{"chat.txt"});

    // A reply nobody asked for changes nothing.
    reply(QJsonArray{found(3, "stray.txt", Bob)});
    QCOMPARE(rowNames(asking), QStringList{"dialog.txt"});
    QCOMPARE(rowNames(other), QStringList{"chat.txt"});

    // Deletes: only the page that asked hears its answer, warnings included.
    fixtures::Answers answers;
    answers.click = "Да";
    emit rowAt(asking, 0)->sgFileDelete(asking.models.value(2));
    // Drops the title of the confirmation that the signal above has just raised, so the comparison
    // that follows sees the server's refusal alone.
    answers.titles.clear();
    inject(QJsonObject{{"command", "deleteFile"}, {"status", "error"}, {"file_id", 2}});
    QTRY_COMPARE(answers.titles, QStringList{"Ошибка удаления файла"});
    // The first answer used up the page's one request, so the same frame again finds nobody
    // waiting and raises no second warning.
    inject(QJsonObject{{"command", "deleteFile"}, {"status", "error"}, {"file_id", 2}});
    // A warning would have been answered by now.
    QCoreApplication::processEvents();
    QCOMPARE(answers.titles.size(), 1);
}

// Shown while no account is logged in on a connection, a page asks nothing and counts nothing:
// the answer to another page's search later is not taken for its own.
void TestFilePage::aSearchWithoutALogInIsNotCounted()
{
    ChatFilesWidget shownOffline(Chat, 1);
    ChatFilesWidget asking(Bob, 0);
    WSClient::instance()->overrideOnline(false);
    // The page stays visible while the other one is answered. Had it counted a request here, it
    // would take that reply and show dialog.txt.
    QVERIFY(sentBy([&] { shownOffline.show(); }).isEmpty());
    WSClient::instance()->overrideOnline(true);
    showAndAnswer(asking, QJsonArray{found(2, "dialog.txt", Bob)});
    QCOMPARE(rowNames(asking), QStringList{"dialog.txt"});
    QCOMPARE(rowNames(shownOffline), QStringList());
}

void TestFilePage::unknownContactIsFetchedOnce()
{
    constexpr int Vera = 40;
    ChatFilesWidget page(Vera, 0);
    const auto frames = sentBy([&] {
        showAndAnswer(page, QJsonArray{found(1, "a.txt", Vera), found(2, "b.txt", Own)});
    });
    // One search and one getContact are expected, although both files in the reply belong to the
    // conversation with the unknown contact.
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(1).first, QStringLiteral("getContact"));
    QCOMPARE(frames.at(1).second, (QJsonObject{{"contact_id", Vera}}));
    QVERIFY(rowNames(page).isEmpty());

    // The contact and chat flow records the contact before the page hears the reply.
    fixtures::addContact(Vera, QStringLiteral("Вера"));
    inject(QJsonObject{{"command", "contact_update"},
                       {"contact", QJsonObject{{"id", Vera}, {"name", "Вера"}}}});
    // The reply ends the wait for the contact and fills in the owner of both records, including
    // the file that Own sent. A contact left pending would keep later searches from being clean of
    // further fetches.
    QVERIFY(page.pendingContacts.isEmpty());
    QVERIFY(page.models.value(1)->owner);
    QVERIFY(page.models.value(2)->owner);
    const auto later = sentBy(
        [&] { showAndAnswer(page, QJsonArray{found(1, "a.txt", Vera), found(2, "b.txt", Own)}); });
    QCOMPARE(later.size(), 1); // the search only
    QCOMPARE(rowNames(page), (QStringList{"b.txt", "a.txt"}));
}

void TestFilePage::savesWithTheSuffixAndOffersToOpen()
{
    const QByteArray plain = transfer::content(5000, 3);
    QBuffer in, out;
    in.setData(plain);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    // The service holds encrypted bytes, as the page downloads and decrypts them. The same key is
    // then given to Bob under the version that the file names.
    QVERIFY(ZD_Crypt::encrypt(&in, &out, transfer::Key));
    const QString key = service.service.store(out.data(), "a.txt", Bob);
    ContactList::instance()->findUser(Bob)->setKey(
        transfer::KeyVersion, {QDateTime::currentDateTime(), true, transfer::Key});

    // Capturing starts before the page is built, so the lines from its whole run are covered.
    const LogCapture log;
    ChatFilesWidget page(Bob, 0);
    QJsonObject file = found(5, "a.txt", Bob, transfer::KeyVersion, plain.size());
    file["url_key"] = key;
    showAndAnswer(page, QJsonArray{file});
    UrlCatcher urls;
    fixtures::Answers answers;
    // The path is chosen without a suffix; the page is expected to add ".txt" from the file's own
    // name. A leftover from an earlier run is removed, so the bytes read at the end come from this
    // download.
    const QString target = QDir::cleanPath(service.path(QStringLiteral("page-notes")));
    QFile::remove(target + ".txt");
    answers.savePath = target;
    answers.click = "Да";
    page.ui->files->itemDoubleClicked(page.ui->files->item(0));
    QTRY_VERIFY_WITH_TIMEOUT(!answers.titles.isEmpty(), 20000);
    QCOMPARE(answers.captions, QStringList{"Сохранение файла"});
    QCOMPARE(answers.titles, QStringList{"Загрузка файла завершена"});
    QCOMPARE(answers.texts, QStringList{"Открыть файл сейчас?"});
    QCOMPARE(transfer::fileBytes(target + ".txt"), plain);
    QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(target + ".txt")});

    // The page logged its work, and nothing secret went with it.
    const QStringList lines = log.lines();
    // Proves that the capture works. With an empty log, the search for secrets below would pass
    // without having checked anything.
    QVERIFY(lines.filter("ChatFilesWidget::setData").size() >= 1);
    const QString all = lines.join('\n');
    // The keys are looked for as hex and as Base64, and the content both as text and as hex, since
    // a log line could carry bytes in either form.
    for (const QString &secret :
         {QString::fromLatin1(transfer::Session), key, QString::fromLatin1(transfer::Key.toHex()),
          QString::fromLatin1(transfer::Key.toBase64()), QString::fromLatin1(plain.left(16).toHex()),
          QString::fromLatin1(plain.left(24))})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
}

void TestFilePage::cancelledSaveLeavesTheRowIdle()
{
    ChatFilesWidget page(Bob, 0);
    showAndAnswer(page, QJsonArray{found(5, "a.txt", Bob)});
    fixtures::Answers answers;
    FileItemWidget *row = rowAt(page, 0);
    // The record announces the start before the user has chosen a path. The checks after it make
    // sure that the cancelled question takes the row back to idle and registers no download.
    QSignalSpy started(row->model.data(), &FileSystem::FileItemModel::sgStartDownload);
    row->getMenu()->actions().at(0)->trigger(); // "Скачать"
    QTRY_COMPARE(started.count(), 1);
    QTRY_COMPARE(answers.captions.size(), 1);
    QVERIFY(!row->isDownloading);
    QVERIFY(!page.downloadManager->hasDownload(QStringLiteral("key-5")));
}

void TestFilePage::pageGoesWhileItAsks_data()
{
    QTest::addColumn<QString>("question"); // the title of what is open when the page goes
    QTest::addColumn<bool>("ownDialog");   // the "autoCollapse" setting
    QTest::addColumn<bool>("saved");
    // In the first two cases the page goes before a path is known, so no file may appear. In the
    // last one the download has finished, and the saved file has to remain without the page.
    QTest::newRow("asking where to save, platform dialog") << "Сохранение файла" << false << false;
    QTest::newRow("asking where to save, own dialog") << "Сохранение файла" << true << false;
    QTest::newRow("offering to open the file") << "Загрузка файла завершена" << false << true;
}

// The page goes with its conversation's tab, which may close while the page waits for the user:
// asking where to save, or offering to open the saved file. The question goes with the page,
// and nothing of it or of its download manager is touched afterwards (under ASan).
void TestFilePage::pageGoesWhileItAsks()
{
    QFETCH(QString, question);
    QFETCH(bool, ownDialog);
    QFETCH(bool, saved);
    KorvainSettings::Settings::instance()->setAutoCollapse(ownDialog);
    const QByteArray plain = transfer::content(4000, 12);
    QBuffer in, out;
    in.setData(plain);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QVERIFY(ZD_Crypt::encrypt(&in, &out, transfer::Key));
    const QString key = service.service.store(out.data(), "b.txt", Bob);
    ContactList::instance()->findUser(Bob)->setKey(
        transfer::KeyVersion, {QDateTime::currentDateTime(), true, transfer::Key});
    // Compared again at the end: an abandoned download must leave no temporary entry behind.
    const QStringList temporaries = transfer::temporaryEntries();

    // Created on the heap because the page is destroyed inside the question's event loop. The
    // QPointer turns null at that moment, while the plain pointer must not be used any more.
    auto *page = new ChatFilesWidget(Bob, 0);
    const QPointer<ChatFilesWidget> alive(page);
    QJsonObject file = found(6, "b.txt", Bob, transfer::KeyVersion, plain.size());
    file["url_key"] = key;
    showAndAnswer(*page, QJsonArray{file});
    const QString target = QDir::cleanPath(service.path(QStringLiteral("page-gone")));
    QFile::remove(target + ".txt");

    QStringList asked;
    // The tab closes, and the page goes in the question's event loop.
    fixtures::deleteWhileAsking(question, page, target, &asked);
    page->ui->files->itemDoubleClicked(page->ui->files->item(0));
    QTRY_VERIFY_WITH_TIMEOUT(asked.contains(question), 20000);
    // Removed while asked and the other locals still exist, so a later dialog cannot reach them.
    ModalHooks::setDialogAnswerer(nullptr);
    QVERIFY(!alive);
    // Runs deletions that are still queued, so that a late access to the page or its download
    // manager happens within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QFile::exists(target + ".txt"), saved);
    QCOMPARE(transfer::temporaryEntries(), temporaries);
}

void TestFilePage::deleteAsksAndFollowsTheReply_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("confirmed, deleted")
        << "Да" << "ok" << 1 << QStringList{"Подтверждение действий"} << QStringList{"b.txt"};
    // A refusal by the server brings a second message, and the row stays because the file still
    // exists there.
    QTest::newRow("confirmed, refused by the server")
        << "Да" << "error" << 1
        << QStringList{"Подтверждение действий", "Ошибка удаления файла"}
        << QStringList{"b.txt", "a.txt"};
    // The "ok" is injected although nothing was sent. The row has to stay, since a reply without a
    // request of this page must not remove it.
    QTest::newRow("refused") << "Нет" << "ok" << 0 << QStringList{"Подтверждение действий"}
                             << QStringList{"b.txt", "a.txt"};
}

void TestFilePage::deleteAsksAndFollowsTheReply()
{
    QFETCH(QString, click);
    QFETCH(QString, status);
    QFETCH(int, requests);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, names);

    ChatFilesWidget page(Bob, 0);
    showAndAnswer(page, QJsonArray{found(5, "a.txt", Bob), found(6, "b.txt", Bob)});
    fixtures::Answers answers;
    answers.click = click;
    // The signal is emitted as the row itself would do it; index 1 is file 5, below file 6. The
    // confirmation is answered within the call, so the request is already among the frames when it
    // returns.
    const auto frames = sentBy([&] { emit rowAt(page, 1)->sgFileDelete(page.models.value(5)); });
    QCOMPARE(frames.size(), requests);
    if (requests) {
        QCOMPARE(frames.first().first, QStringLiteral("deleteFile"));
        QCOMPARE(frames.first().second, (QJsonObject{{"file_id", 5}}));
    }
    inject(QJsonObject{{"command", "deleteFile"}, {"status", status}, {"file_id", 5}});
    QTRY_COMPARE(answers.titles, titles);
    QCOMPARE(rowNames(page), names);
}

void TestFilePage::pageGoesWhileItAsksToDelete_data()
{
    QTest::addColumn<QString>("question"); // the title of what is open when the page goes
    QTest::addColumn<int>("requests");
    // Leaving at the confirmation must send nothing. Leaving at the server's refusal means that
    // the one request had already gone out.
    QTest::newRow("confirming the deletion") << "Подтверждение действий" << 0;
    QTest::newRow("telling the server refused") << "Ошибка удаления файла" << 1;
}

// The page goes with its conversation's tab, which may close while the user answers a question
// about deleting a file: nothing more is sent for it, and neither the page nor the question is
// touched afterwards (under ASan).
void TestFilePage::pageGoesWhileItAsksToDelete()
{
    QFETCH(QString, question);
    QFETCH(int, requests);
    auto *page = new ChatFilesWidget(Bob, 0);
    const QPointer<ChatFilesWidget> alive(page);
    showAndAnswer(*page, QJsonArray{found(5, "a.txt", Bob)});
    QStringList asked;
    // Confirmed with "Да" unless it is the question the page goes in.
    ModalHooks::setDialogAnswerer([&, page](QDialog &dialog) -> int {
        asked << dialog.windowTitle();
        if (dialog.windowTitle() == question) {
            // deleteLater() alone would wait for the event loop. Sending the deferred deletions at
            // once destroys the page while the code that opened the question is still on the
            // stack, which is the case under test.
            page->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return QDialog::Rejected;
        }
        return QMessageBox::Yes;
    });
    const auto frames = sentBy([&] { emit rowAt(*page, 0)->sgFileDelete(page->models.value(5)); });
    // In the first case the page is already gone and no reply is needed. In the second it is
    // alive, and this error opens the question in which it goes.
    if (alive)
        inject(QJsonObject{{"command", "deleteFile"}, {"status", "error"}, {"file_id", 5}});
    QTRY_VERIFY(asked.contains(question));
    ModalHooks::setDialogAnswerer(nullptr);
    QVERIFY(!alive);
    QCOMPARE(frames.size(), requests);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The questions the page asks like the file browser still speak the page's own translations.
void TestFilePage::questionsInEnglish()
{
    const fixtures::Language language(true);
    QVERIFY(language.installed);
    KorvainSettings::Settings::instance()->setAutoCollapse(true); // shows the accept label
    ChatFilesWidget page(Bob, 0);
    showAndAnswer(page, QJsonArray{found(5, "a.txt", Bob), found(6, "b.txt", Bob)});
    QCOMPARE(rowNames(page), (QStringList{"b.txt", "a.txt"}));

    // Each question as "title | text | buttons"; the save question as "caption | accept label",
    // cancelled. The open question is declined.
    QStringList asked;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) -> int {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            asked << files->windowTitle() + " | " + files->labelText(QFileDialog::Accept);
            return QDialog::Rejected;
        }
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (!box)
            return QDialog::Rejected;
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons << button->text().remove(QLatin1Char('&'));
        // The order of buttons depends on the platform's style, so the names are sorted and their
        // shortcut marks removed before they are compared.
        buttons.sort();
        asked << box->windowTitle() + " | " + box->text() + " | " + buttons.join(',');
        // Only the deletion is agreed to, because the server's refusal needs a request first. The
        // open question gets "No", so no program is started for the file.
        const QString click = box->windowTitle() == "Please confirm" ? "Yes" : "No";
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == click) {
                button->click();
                return box->result();
            }
        }
        // Reached by messages that have no "Yes" or "No" button, such as the two warnings.
        return QMessageBox::Ok;
    });
    page.ui->files->itemDoubleClicked(page.ui->files->item(1));
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    // Emitted directly in place of a finished download, since the question's wording is all that
    // matters here.
    emit page.downloadManager->sgOpenFile(service.path("a.txt"));
    emit rowAt(page, 0)->sgFileDelete(page.models.value(5));
    inject(QJsonObject{{"command", "deleteFile"}, {"status", "error"}, {"file_id", 5}});
    // Four so far: saving, opening, confirming the deletion and the server's refusal.
    QTRY_COMPARE(asked.size(), 4);
    // A download that waits for its key is running: the file is not deleted meanwhile.
    const FileSystem::FileItemPtr waiting = page.models.value(6);
    waiting->keyVersion = 9;
    page.downloadManager->addFile(service.path("y.txt"), waiting);
    // File 6 is at index 0. The warning takes the place of the confirmation, so the list ends with
    // five entries and not six.
    emit rowAt(page, 0)->sgFileDelete(waiting);
    ModalHooks::setDialogAnswerer(nullptr);

    QCOMPARE(asked, (QStringList{
                        "Save file | Save",
                        "Download complete | Open the file now? | No,Yes",
                        "Please confirm | Are you sure you want to delete this file?\n"
                        "This cannot be undone. | No,Yes",
                        "Could not delete the file | Something went wrong while deleting the "
                        "file.\nPlease try again later. | OK",
                        "File is downloading | Please wait until the download finishes. | OK",
                    }));
}

// Typing goes to the name search as soon as the page shows.
void TestFilePage::searchHasTheFocusOnceShown()
{
    ChatFilesWidget page(Bob, 0);
    page.show();
    // QWidget::focusWidget() gives the child that last took the focus inside the page, even when
    // the window is not active, so the test does not depend on the desktop activating it. The cast
    // gives both sides the same type for the comparison.
    QTRY_COMPARE(page.focusWidget(), static_cast<QWidget *>(page.ui->search));
}

void TestFilePage::screenshots_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Russian") << false;
    QTest::newRow("English") << true;
}

void TestFilePage::screenshots()
{
    QFETCH(bool, english);
    const fixtures::Language language(english);
    // The Russian texts are the source texts, so no translation is expected to be installed for
    // them.
    QCOMPARE(language.installed, english);
    for (int kind : {0, 1}) {
        ChatFilesWidget page(kind == 0 ? Bob : Chat, kind);
        page.resize(720, 560);
        showAndAnswer(page, QJsonArray{found(5, "Договор поставки.pdf", Bob, 1, 250000),
                                       found(9, "photo_2024.jpg", Own, 1, 3 * 1048576),
                                       found(7, "notes", Bob, 1, 900)});
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(rowNames(page).size(), 3);
        // By descending id the rows are 9, 7, 5, so index 1 is "notes". It is put into its
        // downloading look without a real transfer and stopped at 2 of 3, which keeps the pictures
        // the same from run to run.
        rowAt(page, 1)->continueDownload();
        rowAt(page, 1)->model->setLoadProgress(2, 3);
        QVERIFY(fixtures::savePicture(page, QStringLiteral("filepage-%1-%2")
                                                .arg(kind == 0 ? "dialog" : "chat",
                                                     english ? "en" : "ru")));
    }
}

// Supplies the program's entry point. The Q_OBJECT classes are declared in a .cpp file, so the
// generated moc code has to be included after them.
KORVAIN_SANDBOXED_TEST_MAIN(TestFilePage)
#include "tst_filepage.moc"
