/*
 * Drives the group dialog and the subscription request dialog through their real child widgets,
 * found by object name, and checks the signals, results and texts that come out. Each test builds
 * its dialog on the stack, types into the edits and clicks the buttons or sends a key. The data
 * functions supply the rows that the test of the same name fetches. Two pieces of shared state are
 * set outside the dialogs: the online override of the one WSClient and the modal hook. cleanup()
 * takes both back, so a test must not count on what another one left.
 */
#include "PanelFixtures.h"

#include "contacts/SubscribeRequestDialog.h"
#include "contacts/ZDGroupDialog.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ClickableLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

class TestContactDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void groupDialogForm_data();
    void groupDialogForm();
    void groupDialogSaves_data();
    void groupDialogSaves();
    void groupDialogClosesWithoutSaving_data();
    void groupDialogClosesWithoutSaving();
    void groupGoneWhileOpen();
    void groupDialogHoldsItsFormUnderAWindowManager();

    void subscribeDialogForm();
    void subscribeMessageCap_data();
    void subscribeMessageCap();
    void subscribeResult_data();
    void subscribeResult();
};

// Qt Test runs this before each test function, and for a function with data before each row, so
// every row starts from a freshly loaded list.
void TestContactDialogs::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    panel::loadFixtureList();
}

// Runs after a failed check too, which leaves the test function early. The answerer must go here
// because the one in subscribeMessageCap() holds a reference to a local list that is gone once
// that function returns.
void TestContactDialogs::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    ModalHooks::setDialogAnswerer({});
    fixtures::reset();
}

// The id -1 stands for a dialog built with a null group. The name column is what the edit holds at
// the start: empty for a new group, the present name for a rename.
void TestContactDialogs::groupDialogForm_data()
{
    QTest::addColumn<int>("groupId"); // -1: a new group
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("new group") << -1 << "Новая группа"
                               << "";
    QTest::newRow("rename") << 4 << "Переименовать группу"
                            << "Friends";
}

// The window title is the same in both modes; the mode shows in the title label and in the text
// the edit starts with. QTEST compares with the named column of the current row.
void TestContactDialogs::groupDialogForm()
{
    QFETCH(int, groupId);
    ZDGroupDialog dialog(groupId < 0 ? nullptr : ContactList::instance()->findGroup(groupId));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Добавление группы"));
    QVERIFY(dialog.isModal());
    QTEST(dialog.findChild<QLabel *>("title")->text(), "title");
    QTEST(dialog.findChild<QLineEdit *>("groupNameEdit")->text(), "name");
    QCOMPARE(dialog.findChild<QLabel *>("groupNameLabel")->text(),
             QStringLiteral("Название группы"));
    QCOMPARE(dialog.findChild<QPushButton *>("saveButton")->text(), QStringLiteral("Сохранить"));
    QCOMPARE(dialog.findChild<QPushButton *>("cancelButton")->text(), QStringLiteral("Отмена"));
    QVERIFY(!dialog.findChild<QLabel *>("closeButton")->pixmap(Qt::ReturnByValue).isNull());
    // The file's sheet replaced the form's own.
    QVERIFY(dialog.styleSheet().contains(QStringLiteral("ZDGroupDialog #mainFrame")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The picture is taken only after the window is exposed, so the sizes and colours read below
    // come from a dialog that has been laid out and styled.
    const QImage image = dialog.grab().toImage();
    QVERIFY(
        image.save(panel::pictureDir().filePath(
                       QStringLiteral("group-dialog-%1.png").arg(groupId < 0 ? "new" : "rename")),
                   "PNG"));
    // The sheet is in force: 400 x 300 inside a 1-pixel blue border, a blue save button.
    auto *frame = dialog.findChild<QFrame *>("mainFrame");
    // 402 x 302 is the 400 x 300 inside plus one pixel of border on each of the four sides.
    QCOMPARE(frame->size(), QSize(402, 302));
    // The frame's leftmost column at half its height is border and nothing else, so one pixel
    // tells its colour.
    QCOMPARE(image.pixelColor(frame->geometry().left(), frame->geometry().center().y()),
             QColor(0x37, 0x61, 0xab));
    auto *save = dialog.findChild<QPushButton *>("saveButton");
    // The button is grabbed by itself, so this point is in the button's own coordinates: the
    // middle column, 22 pixels above the bottom.
    QCOMPARE(save->grab().toImage().pixelColor(save->width() / 2, save->height() - 22),
             QColor(0x37, 0x61, 0xab));
}

// Checks the size limits the dialog hands to its native window, then shrinks the window to them
// and looks whether each part of the form still has room.
void TestContactDialogs::groupDialogHoldsItsFormUnderAWindowManager()
{
    ZDGroupDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWindow *window = dialog.windowHandle();
    const QSize minimum = window->minimumSize();
    const QSize maximum = window->maximumSize();
    // With a smallest size above the largest in either direction no size would satisfy both
    // limits, so this is checked before the largest one is applied.
    QVERIFY2(minimum.width() <= maximum.width() && minimum.height() <= maximum.height(),
             qPrintable(QStringLiteral("at least %1x%2, at most %3x%4")
                            .arg(minimum.width())
                            .arg(minimum.height())
                            .arg(maximum.width())
                            .arg(maximum.height())));
    // A window manager keeps the window within the largest size it is told it may take.
    window->resize(window->size().boundedTo(maximum));
    // The new size reaches the dialog through an event, so the comparison is retried while events
    // are processed.
    QTRY_COMPARE(dialog.size(), window->size());
    // A layout request still waiting is delivered now; otherwise the heights below could be those
    // from before the resize.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    // The caption and every line of the form keep the height their text needs.
    auto *title = dialog.findChild<QLabel *>("title");
    // The label's margin counts twice, once above the text and once below it.
    QVERIFY2(title->height() >= title->fontMetrics().height() + title->margin() * 2,
             qPrintable(QString::number(title->height())));
    for (const char *name :
         {"title", "groupNameLabel", "groupNameEdit", "saveButton", "cancelButton"}) {
        auto *part = dialog.findChild<QWidget *>(name);
        QVERIFY2(part->height() >= part->minimumSizeHint().height(), name);
        // A part may sit deeper than directly in the dialog, so its origin is mapped to the dialog
        // before the rectangles are compared. One that sticks out by a pixel fails, and the
        // message is its name.
        QVERIFY2(dialog.rect().contains(QRect(part->mapTo(&dialog, QPoint()), part->size())), name);
    }
}

// The typed name is sent without the blanks around it: "  Семья \t" gives "Семья". A name of
// blanks only sends nothing, while renaming to the name the group already has still sends the
// update.
void TestContactDialogs::groupDialogSaves_data()
{
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("created"); // "-": no signal
    QTest::addColumn<QString>("updated");
    QTest::newRow("new, framed by blanks") << -1 << "  Семья \t"
                                           << "Семья"
                                           << "-";
    QTest::newRow("new, blanks only") << -1 << "   "
                                      << "-"
                                      << "-";
    QTest::newRow("rename") << 4 << " Друзья "
                            << "-"
                            << "4:Друзья";
    QTest::newRow("rename to the same name") << 4 << "Friends"
                                             << "-"
                                             << "4:Friends";
    QTest::newRow("rename to blanks") << 4 << " "
                                      << "-"
                                      << "-";
}

// Both texts start as "-", the table's mark for no signal, so one comparison covers a wrong name
// as well as a signal that should not have come.
void TestContactDialogs::groupDialogSaves()
{
    QFETCH(int, groupId);
    QFETCH(QString, typed);
    ZDGroupDialog dialog(groupId < 0 ? nullptr : ContactList::instance()->findGroup(groupId));
    QString created = QStringLiteral("-");
    QString updated = QStringLiteral("-");
    connect(&dialog, &ZDGroupDialog::sgCreateGroup, this,
            [&](const QString &name) { created = name; });
    connect(&dialog, &ZDGroupDialog::sgUpdateGroup, this, [&](int id, const QString &name) {
        updated = QStringLiteral("%1:%2").arg(id).arg(name);
    });
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.findChild<QLineEdit *>("groupNameEdit")->setText(typed);
    dialog.findChild<QPushButton *>("saveButton")->click();
    QTEST(created, "created");
    QTEST(updated, "updated");
    QVERIFY(!dialog.isVisible());
    // Saving ends the dialog once and as accepted in every row, even where the name was blank and
    // nothing was sent. A caller therefore can't take Accepted as proof of a change.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), int(QDialog::Accepted));
    // Where a name was sent, the edit itself is left holding the trimmed text, not what was typed.
    if (created != "-" || updated != "-")
        QCOMPARE(dialog.findChild<QLineEdit *>("groupNameEdit")->text(), typed.trimmed());
}

void TestContactDialogs::groupDialogClosesWithoutSaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("close picture") << "close";
    QTest::newRow("Esc") << "esc";
}

// A usable name is typed first, so a dialog that saved on its way out would be caught by the
// signal counts.
void TestContactDialogs::groupDialogClosesWithoutSaving()
{
    QFETCH(QString, how);
    ZDGroupDialog dialog(nullptr);
    QSignalSpy created(&dialog, &ZDGroupDialog::sgCreateGroup);
    QSignalSpy updated(&dialog, &ZDGroupDialog::sgUpdateGroup);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit *>("groupNameEdit")->setText(QStringLiteral("Семья"));
    if (how == "cancel")
        dialog.findChild<QPushButton *>("cancelButton")->click();
    else if (how == "close")
        QTest::mouseClick(dialog.findChild<ClickableLabel *>("closeButton"), Qt::LeftButton);
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Counts can't be negative, so a sum of zero means that neither signal came.
    QCOMPARE(created.count() + updated.count(), 0);
}

// The dialog was opened for a group that is removed before the user saves. Saving must then
// neither update the lost group nor fall back to creating a new one under the typed name.
void TestContactDialogs::groupGoneWhileOpen()
{
    ZD_Group *friends = ContactList::instance()->findGroup(4);
    ZDGroupDialog dialog(friends);
    QSignalSpy created(&dialog, &ZDGroupDialog::sgCreateGroup);
    QSignalSpy updated(&dialog, &ZDGroupDialog::sgUpdateGroup);
    dialog.show();
    // The server removes the group while the dialog waits for the user.
    ContactList::instance()->removeGroup(friends);
    // Pending deletes are carried out before the click, so the save meets a group that is really
    // gone and not one merely taken out of the list.
    fixtures::flushDeletes();
    dialog.findChild<QLineEdit *>("groupNameEdit")->setText(QStringLiteral("Друзья"));
    dialog.findChild<QPushButton *>("saveButton")->click();
    QCOMPARE(created.count() + updated.count(), 0);
    QCOMPARE(dialog.findChild<QLabel *>("title")->text(), QStringLiteral("Переименовать группу"));
}

// Checks the dialog as built, before it is shown: the message field is hidden at first, and Tab
// typed into it inserts a tab instead of moving the focus.
void TestContactDialogs::subscribeDialogForm()
{
    SubscribeRequestDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Запрос авторизации"));
    QCOMPARE(dialog.findChild<QLabel *>("title")->text(),
             QStringLiteral("Запрос на авторизацию контакта"));
    auto *content = dialog.findChild<QPlainTextEdit *>("content");
    QVERIFY(content->isHidden());
    QCOMPARE(content->placeholderText(), QStringLiteral("Введите сообщение"));
    QVERIFY(!content->tabChangesFocus());
    QCOMPARE(dialog.findChild<QPushButton *>("rejectButton")->text(), QStringLiteral("Отмена"));
    QCOMPARE(dialog.findChild<QPushButton *>("acceptButton")->text(), QStringLiteral("Отправить"));
    QVERIFY(dialog.styleSheet().contains(QStringLiteral("acceptButton")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(panel::pictureDir().filePath("subscribe-dialog.png"), "PNG"));
}

// The limit is 1000 UTF-16 units, the units in which QString counts. Exactly 1000 pass without a
// warning; 1500 are cut to the first 1000.
void TestContactDialogs::subscribeMessageCap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("kept");
    const QString thousand(1000, QLatin1Char('a'));
    QTest::newRow("exactly 1000") << thousand << 0 << thousand;
    QTest::newRow("1500 pasted") << QString(1500, QLatin1Char('b')) << 1
                                 << QString(1000, QLatin1Char('b'));
    // A cut never keeps half of an emoji.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two units, so this text has 999 + 2 = 1001. A plain cut at 1000 would leave
    // the first half of the pair, so the whole emoji goes and 999 units stay.
    QTest::newRow("pair across the limit")
        << QString(999, QLatin1Char('c')) + emoji << 1 << QString(999, QLatin1Char('c'));
}

// Setting the text runs the length check at once: the warning box is answered by the hook and the
// text is already cut when setPlainText() returns.
void TestContactDialogs::subscribeMessageCap()
{
    QFETCH(QString, text);
    QStringList boxes;
    // Stands in for the user in front of the modal box. The cast is unchecked and holds only while
    // each dialog that reaches the hook here is a message box.
    ModalHooks::setDialogAnswerer([&boxes](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        boxes << box.windowTitle() + '|' + box.text() + '|' +
                     QString::number(box.standardButtons());
        return int(QMessageBox::Ok);
    });
    SubscribeRequestDialog dialog;
    auto *content = dialog.findChild<QPlainTextEdit *>("content");
    content->setPlainText(text);
    // One warning for 1500 characters also shows that writing the cut text back does not warn a
    // second time.
    QTEST(boxes.size(), "warnings");
    QTEST(content->toPlainText(), "kept");
    if (!boxes.isEmpty())
        QCOMPARE(boxes.first(), QStringLiteral("SubscribeRequestDialog.Title_long_msg|"
                                               "SubscribeRequestDialog.long_msg|%1")
                                    .arg(int(QMessageBox::Ok)));
}

void TestContactDialogs::subscribeResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("send") << "acceptButton" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "rejectButton" << int(QDialog::Rejected);
}

// message() trims like the group name: blanks and line breaks alone give an empty message, and "
// добавь меня\n" loses both ends. The text is read before the dialog is shown, so it does not
// depend on the field being visible.
void TestContactDialogs::subscribeResult()
{
    QFETCH(QString, button);
    SubscribeRequestDialog dialog;
    dialog.findChild<QPlainTextEdit *>("content")->setPlainText(QStringLiteral("  \n "));
    QCOMPARE(dialog.message(), QString());
    dialog.findChild<QPlainTextEdit *>("content")->setPlainText(QStringLiteral("  добавь меня\n"));
    QCOMPARE(dialog.message(), QStringLiteral("добавь меня"));
    dialog.show();
    dialog.findChild<QPushButton *>(button)->click();
    QVERIFY(!dialog.isVisible());
    QTEST(dialog.result(), "result");
}

// The test class has Q_OBJECT and lives in a .cpp file, so its moc output has to be included below
// the class.
QTEST_MAIN(TestContactDialogs)
#include "tst_contactdialogs.moc"
