// File records read from the server's JSON, their owner and list, their download progress, and
// the row that shows one record.
#include "FileListFixtures.h"
#include "SandboxTestMain.h"

#include "files/FileItemModel.h"
#include "files/FileItemWidget.h"
#include "ui/widgets/ZDElidedLabel.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTextDocumentFragment>

#include <ctime>

using FileSystem::FileItemModel;
using FileSystem::FileItemPtr;
using FileSystem::FileItemWidget;
using FileSystem::TypeFile;

namespace {

// Malformed text gives a null document, and object() then returns an empty object, so a typing
// slip in a record shows up as failed field comparisons and not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Calls getMenu() anew on each use, so the texts reflect the row's state at that moment. The order
// is kept, since the tests compare whole lists and menuActions picks entries by index.
QStringList menuTexts(FileItemWidget &row)
{
    QStringList texts;
    for (QAction *action : row.getMenu()->actions())
        texts << action->text();
    return texts;
}

// The tests never show the row itself, so isVisible() would be false for each child. isVisibleTo()
// asks instead whether the child would appear if the row were shown, which leaves only the child's
// own hidden flag to decide.
bool shown(QWidget *child, FileItemWidget &row)
{
    return child->isVisibleTo(&row);
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot X from X_data when that exists.
// initTestCase runs once before the others, while cleanup runs after each data row, so contacts
// added for one row are gone in the next.
class TestFileRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void readsTheRecord_data();
    void readsTheRecord();
    void ownerAndList_data();
    void ownerAndList();
    void resolveOwnerFindsContactsThatArrived();
    void percentage_data();
    void percentage();

    void rowTexts_data();
    void rowTexts();
    void extensionOnTheIcon_data();
    void extensionOnTheIcon();
    void downloadDisplay();
    void refreshDuringDownloadKeepsTheRing();
    void continueDownloadShowsLastProgress();
    void menuFollowsTheState();
    void menuActions();
};

void TestFileRecords::initTestCase()
{
    // Makes account 1 the client's own user. The records rely on it: a file sent by 1 to user 1
    // counts as favourites, while user 7 is the other side.
    ServerParameters::instance()->setMyUserId(1);
    // Ten hours east of UTC, whatever the machine's zone: a row shows its time in local time.
    qputenv("TZ", "KRV-10");
    // The C library reads TZ again only when told to. POSIX offsets count westwards, so the -10
    // set above means UTC+10: 22:13:20 UTC on 14 November becomes 8:13 on the 15th, the text
    // rowTexts expects.
    tzset();
}

// ownerAndList depends on this between its rows: the one after "chat known" expects chat 30 to be
// unknown again, and would otherwise find the chat as owner.
void TestFileRecords::cleanup()
{
    fixtures::clearContacts();
}

void TestFileRecords::readsTheRecord_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<int>("fileId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    // The list the file belongs to, as the enum's number: 1 received, 2 sent, 3 favourites, 0
    // none. readsTheRecord casts the model's type to int to compare it.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileKey");
    QTest::addColumn<int>("keyVersion");
    QTest::addColumn<bool>("timeValid");

    QTest::newRow("received") << json(R"({"file_id":5,"name":"a.txt","size":10,"my":0,
        "account_id":1,"user_id":7,"chat_id":0,"time":1700000000,"file_key":"k5","key_version":2})")
                              << 5 << "a.txt" << qint64(10) << 1 << "k5" << 2 << true;
    QTest::newRow("sent") << json(R"({"file_id":6,"my":1,"account_id":1,"user_id":7})") << 6 << ""
                          << qint64(0) << 2 << "" << 0 << false;
    QTest::newRow("no my: received") << json(R"({"file_id":7,"account_id":1,"user_id":7})") << 7
                                     << "" << qint64(0) << 1 << "" << 0 << false;
    // Just 0 and 1 are directions. Another number puts the file in no list, unlike an absent or
    // null "my", which reads as received.
    QTest::newRow("my 2: no list") << json(R"({"file_id":8,"my":2,"account_id":1,"user_id":7})")
                                   << 8 << "" << qint64(0) << 0 << "" << 0 << false;
    QTest::newRow("sent to oneself: favourites")
        << json(R"({"file_id":9,"my":1,"account_id":1,"user_id":1,"chat_id":0})") << 9 << ""
        << qint64(0) << 3 << "" << 0 << false;
    // Sender and receiver are both user 1, as in the favourites row, but the non-zero chat id
    // takes precedence and keeps the type at 2.
    QTest::newRow("own file in a chat stays sent")
        << json(R"({"file_id":10,"my":1,"account_id":1,"user_id":1,"chat_id":30})") << 10 << ""
        << qint64(0) << 2 << "" << 0 << false;
    // The same fields may come as text or as numbers. "1536" must read as 1536, the numeric file
    // key must turn into the text "123456", and a written date must be accepted next to the Unix
    // seconds used in the first row.
    QTest::newRow("numbers as text, key as number")
        << json(R"({"file_id":"11","size":"1536","my":"1","account_id":"1","user_id":"7",
            "file_key":123456,"key_version":"4","time":"2024-05-06 07:08:09"})")
        << 11 << "" << qint64(1536) << 2 << "123456" << 4 << true;
    QTest::newRow("mistyped values read as nothing")
        << json(R"({"file_id":"x","name":42,"size":true,"my":null,"file_key":[1],"time":{},
            "account_id":1,"user_id":7})")
        << 0 << "" << qint64(0) << 1 << "" << 0 << false;
    // 5368709120 is 5 * 2^30, too large for 32 bits, so the size has to stay 64-bit from the JSON
    // to the model. A JSON number is a double, which holds integers up to 2^53 exactly.
    QTest::newRow("sizes past 2 GiB") << json(R"({"file_id":12,"size":5368709120,"user_id":7})") << 12 << ""
                                      << qint64(5368709120) << 1 << "" << 0 << false;
}

void TestFileRecords::readsTheRecord()
{
    QFETCH(QJsonObject, record);
    QFETCH(int, fileId);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(int, type);
    QFETCH(QString, fileKey);
    QFETCH(int, keyVersion);
    QFETCH(bool, timeValid);

    const FileItemModel model(record);
    QCOMPARE(model.fileId, fileId);
    QCOMPARE(model.name, name);
    QCOMPARE(model.size, size);
    QCOMPARE(int(model.type), type);
    QCOMPARE(model.fileKey, fileKey);
    QCOMPARE(model.keyVersion, keyVersion);
    QCOMPARE(model.time.isValid(), timeValid);
    QCOMPARE(model.progress, qint64(0));
}

void TestFileRecords::ownerAndList_data()
{
    QTest::addColumn<bool>("contactKnown");
    QTest::addColumn<bool>("chatKnown");
    QTest::addColumn<int>("chatId");
    QTest::addColumn<QString>("owner"); // the owner's name after requestOwner
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("contactRequests");

    // In a dialog an unknown contact is asked for once. With a chat id nothing is asked for: the
    // owner is the chat if known, else the sender if known, and with neither the file drops out of
    // its list with type 0.
    QTest::newRow("dialog, contact known") << true << false << 0 << "Боб" << 1 << 0;
    QTest::newRow("dialog, contact unknown") << false << false << 0 << "" << 1 << 1;
    QTest::newRow("chat known") << true << true << 30 << "Проект" << 1 << 0;
    QTest::newRow("chat unknown, contact known") << true << false << 30 << "Боб" << 1 << 0;
    QTest::newRow("chat and contact unknown") << false << false << 30 << "" << 0 << 0;
}

void TestFileRecords::ownerAndList()
{
    QFETCH(bool, contactKnown);
    QFETCH(bool, chatKnown);
    QFETCH(int, chatId);
    QFETCH(QString, owner);
    QFETCH(int, type);
    QFETCH(int, contactRequests);

    if (contactKnown)
        fixtures::addContact(7, QStringLiteral("Боб"));
    if (chatKnown)
        fixtures::addChat(30, QStringLiteral("Проект"));

    FileItemModel model(fixtures::file(5, "a.txt", 0, 1, 7, chatId));
    // Attached after construction, so it counts just what requestOwner() emits.
    QSignalSpy asked(&model, &FileItemModel::sgGetContact);
    model.requestOwner();
    QCOMPARE(model.owner ? model.owner->name() : QString(), owner);
    QCOMPARE(int(model.type), type);
    QCOMPARE(asked.count(), contactRequests);
    // The signal carries the contact's id and then the file's id. The condition also keeps first()
    // from being called on an empty spy, which is not allowed.
    if (contactRequests)
        QCOMPARE(asked.first(), (QVariantList{7, 5}));
}

void TestFileRecords::resolveOwnerFindsContactsThatArrived()
{
    // Both files come from user 7, and only the second names a chat, number 30. The steps below
    // add the contact first and the chat later, to follow how the owner changes with each arrival.
    FileItemModel dialog(fixtures::file(5, "a.txt", 0, 1, 7));
    FileItemModel chat(fixtures::file(6, "b.txt", 0, 1, 7, 30));
    QVERIFY(!dialog.resolveOwner());
    QVERIFY(!chat.resolveOwner());

    fixtures::addContact(7, QStringLiteral("Боб"));
    QVERIFY(dialog.resolveOwner());
    QCOMPARE(dialog.owner->name(), QStringLiteral("Боб"));
    // A chat file whose chat is still unknown has the sender as owner meanwhile.
    QVERIFY(chat.resolveOwner());
    QCOMPARE(chat.owner->name(), QStringLiteral("Боб"));

    fixtures::addChat(30, QStringLiteral("Проект"));
    QVERIFY(chat.resolveOwner());
    QCOMPARE(chat.owner->name(), QStringLiteral("Проект"));

    // The contact list going away leaves no dangling owner behind.
    fixtures::clearContacts();
    QVERIFY(!dialog.owner);
    QVERIFY(!dialog.resolveOwner());
}

void TestFileRecords::percentage_data()
{
    QTest::addColumn<qlonglong>("done");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<qlonglong>("percent");
    // The percentage is a whole number cut towards zero: 2 * 100 / 3 gives 66, not 67. A total of
    // zero or less yields 0 without a division, and a result above 100 is held at 100, as 8192 of
    // 4096 would otherwise give 200.
    QTest::newRow("a third") << 1LL << 3LL << 33LL;
    QTest::newRow("two thirds, truncated") << 2LL << 3LL << 66LL;
    QTest::newRow("all") << 3LL << 3LL << 100LL;
    QTest::newRow("nothing of nothing") << 0LL << 0LL << 0LL;
    QTest::newRow("total unknown") << 5LL << 0LL << 0LL;
    QTest::newRow("past 4 GiB") << 5368709120LL << 10737418240LL << 50LL;
    // A download without a Content-Length reports a total of -1.
    QTest::newRow("no length announced") << 4096LL << -1LL << 0LL;
    QTest::newRow("body longer than announced") << 8192LL << 4096LL << 100LL;
}

void TestFileRecords::percentage()
{
    QFETCH(qlonglong, done);
    QFETCH(qlonglong, total);
    QFETCH(qlonglong, percent);

    FileItemModel model(fixtures::file(5, "a.txt", 0, 1, 7));
    QSignalSpy progress(&model, &FileItemModel::sgLoadProgress);
    model.setLoadProgress(done, total);
    QCOMPARE(model.progress, percent);
    // One call emits exactly one signal, and its argument equals the stored field, so a row fed by
    // the signal and a row that reads the field later show the same number.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.first().first().toLongLong(), percent);

    QSignalSpy finished(&model, &FileItemModel::sgDownoadFinish);
    model.downoadFinish();
    // Finishing sets the progress back to 0, so a later download of the same record does not start
    // from the old figure.
    QCOMPARE(model.progress, 0LL);
    QCOMPARE(finished.count(), 1);
}

void TestFileRecords::rowTexts_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("userName"); // empty: hidden
    QTest::addColumn<QString>("chatName"); // empty: hidden

    // One record object is changed step by step. Each row stores its own copy, so later edits
    // don't reach earlier rows, but values not set again carry over: "favourites" still has the
    // "my" of 1 set for the row before it.
    QJsonObject record = fixtures::file(5, "a.txt", 0, 1, 7);
    // Sizes are cut to whole units of 1024: 1536 / 1024 is 1.5 and shows as "1Kb", while 1023
    // stays in bytes.
    record["size"] = 1536;
    QTest::newRow("received in a dialog") << record << "1Kb"
                                          << "Боб"
                                          << "";
    record["size"] = 1048576;
    record["my"] = 1;
    QTest::newRow("sent in a dialog") << record << "1Mb"
                                      << "Боб"
                                      << "";
    record["size"] = 1023;
    record["user_id"] = 1;
    QTest::newRow("favourites") << record << "1023b"
                                << ""
                                << "";
    record = fixtures::file(6, "b.txt", 0, 1, 7, 30);
    record["size"] = 1073741824;
    QTest::newRow("received in a chat") << record << ""
                                        << "Боб"
                                        << "Чат: Проект";
    record["my"] = 1;
    record["size"] = 0;
    QTest::newRow("sent in a chat") << record << "0b"
                                    << ""
                                    << "Чат: Проект";
}

void TestFileRecords::rowTexts()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, size);
    QFETCH(QString, userName);
    QFETCH(QString, chatName);

    // Both names must be known before the row is built, because its texts are read straight after
    // construction with no refresh in between.
    fixtures::addContact(7, QStringLiteral("Боб"));
    fixtures::addChat(30, QStringLiteral("Проект"));
    FileItemWidget row(FileItemPtr(new FileItemModel(record)));
    // The tool tip shows the name as it is (given as escaped markup).
    QCOMPARE(QTextDocumentFragment::fromHtml(row.ui->fileName->toolTip()).toPlainText(),
             record["name"].toString());
    QCOMPARE(row.ui->size->text(), size);
    QCOMPARE(row.ui->date->text(), QStringLiteral("15.11.2023 8:13")); // 22:13:20 UTC
    QCOMPARE(shown(row.ui->userName, row) ? row.ui->userName->text() : QString(), userName);
    QCOMPARE(shown(row.ui->chatName, row) ? row.ui->chatName->text() : QString(), chatName);
    // With no download running, the icon is visible and the progress ring is not. The two swap
    // places when a download starts.
    QVERIFY(!shown(row.ui->load, row));
    QVERIFY(shown(row.ui->icon, row));
}

void TestFileRecords::extensionOnTheIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    // The icon takes what follows the last dot, with its case unchanged. "report.final.pdf" gives
    // "pdf", a name that ends in a dot gives nothing, and for ".bashrc" everything after the
    // leading dot counts.
    QTest::newRow("last of several dots") << "report.final.pdf"
                                          << "pdf";
    QTest::newRow("case kept") << "IMG.JPG"
                               << "JPG";
    QTest::newRow("no dot") << "README"
                            << "";
    QTest::newRow("ends in a dot") << "draft."
                                   << "";
    QTest::newRow("dot file") << ".bashrc"
                              << "bashrc";
}

void TestFileRecords::extensionOnTheIcon()
{
    QFETCH(QString, name);
    QFETCH(QString, icon);
    FileItemWidget row(FileItemPtr(new FileItemModel(fixtures::file(5, name, 0, 1, 7))));
    QCOMPARE(row.ui->icon->text(), icon);
}

void TestFileRecords::downloadDisplay()
{
    fixtures::addContact(7, QStringLiteral("Боб"));
    const FileItemPtr model(new FileItemModel(fixtures::file(5, "a.txt", 0, 1, 7)));
    FileItemWidget row(model);

    emit row.itemDoubleClicked(); // what a page does on a double-click
    QVERIFY(row.isDownloading);
    QVERIFY(shown(row.ui->load, row));
    QVERIFY(!shown(row.ui->icon, row));
    QCOMPARE(row.ui->load->value(), 0);

    // Goes through the model, whose signal has to reach the row: 1 * 100 / 4 is 25. The two calls
    // that follow go to the row directly, since the model itself keeps its result within 0 to 100.
    model->setLoadProgress(1, 4);
    QCOMPARE(row.ui->load->value(), 25);
    row.setLoadProgress(101); // out of range: the ring stays
    QCOMPARE(row.ui->load->value(), 25);
    row.setLoadProgress(-1);
    QCOMPARE(row.ui->load->value(), 25);

    model->downoadFinish();
    QVERIFY(!row.isDownloading);
    QVERIFY(!shown(row.ui->load, row));
    QVERIFY(shown(row.ui->icon, row));
}

void TestFileRecords::refreshDuringDownloadKeepsTheRing()
{
    // The page refreshes rows when a contact arrives; a running download must stay visible.
    const FileItemPtr model(new FileItemModel(fixtures::file(5, "a.txt", 0, 1, 7)));
    FileItemWidget row(model);
    // Started on the model and not on the row, so the row learns of the download through the model
    // alone. updateData() must then leave both the flag and the 50 percent in place.
    model->startDownload();
    model->setLoadProgress(1, 2);
    row.updateData();
    QVERIFY(row.isDownloading);
    QVERIFY(shown(row.ui->load, row));
    QCOMPARE(row.ui->load->value(), 50);
}

void TestFileRecords::continueDownloadShowsLastProgress()
{
    const FileItemPtr model(new FileItemModel(fixtures::file(5, "a.txt", 0, 1, 7)));
    {
        // This row is destroyed at the end of the block while the shared model lives on with its
        // progress of 2 * 100 / 5 = 40.
        FileItemWidget first(model);
        model->startDownload();
        model->setLoadProgress(2, 5);
    }
    // The list was rebuilt while the download runs: a new row for the same record.
    FileItemWidget row(model);
    // A new row starts out idle even if its model is in the middle of a download. Whoever builds
    // it has to call continueDownload(), which takes the 40 from the model and shows the ring.
    QVERIFY(!row.isDownloading);
    row.continueDownload();
    QVERIFY(row.isDownloading);
    QVERIFY(shown(row.ui->load, row));
    QVERIFY(!shown(row.ui->icon, row));
    QCOMPARE(row.ui->load->value(), 40);
    model->setLoadProgress(3, 5);
    QCOMPARE(row.ui->load->value(), 60);
}

void TestFileRecords::menuFollowsTheState()
{
    const FileItemPtr model(new FileItemModel(fixtures::file(5, "a.txt", 0, 1, 7)));
    FileItemWidget row(model);
    QCOMPARE(menuTexts(row), (QStringList{"Скачать", "Удалить"}));
    model->startDownload();
    // While the download runs the first entry is gone, which moves "Удалить" from index 1 to index
    // 0. Code that picks entries by index has to know the state.
    QCOMPARE(menuTexts(row), QStringList{"Удалить"});
    model->downoadFinish();
    QCOMPARE(menuTexts(row), (QStringList{"Скачать", "Удалить"}));
}

void TestFileRecords::menuActions()
{
    const FileItemPtr model(new FileItemModel(fixtures::file(5, "a.txt", 0, 1, 7)));
    FileItemWidget row(model);
    QSignalSpy starts(model.data(), &FileItemModel::sgStartDownload);
    QSignalSpy deletes(&row, &FileItemWidget::sgFileDelete);

    // Each entry runs once the menu has returned, not inside its signal.
    QMenu *menu = row.getMenu();
    menu->actions().at(1)->trigger(); // "Удалить"
    // Still zero, because the trigger only queues the work. The QTRY macro below runs the event
    // loop, which then delivers it.
    QCOMPARE(deletes.count(), 0);
    QTRY_COMPARE(deletes.count(), 1);
    // Compares shared pointers, so the row has to hand over the very record it shows and not a
    // copy.
    QCOMPARE(deletes.first().first().value<FileItemPtr>(), model);
    QCOMPARE(starts.count(), 0);

    row.getMenu()->actions().at(0)->trigger(); // "Скачать"
    QTRY_COMPARE(starts.count(), 1);
    QCOMPARE(starts.first().first().toInt(), 5);
    QVERIFY(row.isDownloading);

    // An entry the row did not make does nothing.
    QAction stray(QStringLiteral("stray"), nullptr);
    stray.setData(7);
    // Put into the row's own menu, so the row may well see the trigger, and it carries data of 7
    // like an entry with a meaning. The row must act on its own entries alone.
    row.menu->addAction(&stray);
    stray.trigger();
    // Entries run from the event loop, so comparing the counts at once would prove nothing. The
    // wait gives a wrongly queued call time to run.
    QTest::qWait(20);
    QCOMPARE(starts.count(), 1);
    QCOMPARE(deletes.count(), 1);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// at the end, after the full class definition.
KORVAIN_SANDBOXED_TEST_MAIN(TestFileRecords)
#include "tst_filerecords.moc"
