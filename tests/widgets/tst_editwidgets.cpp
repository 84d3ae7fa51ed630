/*
 * Checks a line edit with a clear button, a text edit that caps its text and grows with it, and a
 * number edit stepped by two arrows. Message boxes and context menus would normally wait for a
 * user, so init() installs answerers in ModalHooks that record what came up and reply at once, and
 * cleanup() takes them out. Tests read the records from boxes and menus, which start empty, and
 * set chooseEntry beforehand when a menu entry is to be picked.
 */
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDLineEdit.h"
#include "ui/widgets/ZDTextEdit.h"
#include "ui/widgets/ZdNumberEdit.h"

#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// What a message box showed, as the user would have seen it.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    const QWidget *parent;
    bool hasDefaultButton;
};

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestEditWidgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lineEditFollowsUserEdits();
    void lineEditClearButtonEmptiesTheField();
    void lineEditClearButtonStaysAtTheRight();
    void lineEditContextMenuIsStandardAndDeleted();

    void textEditCapsText_data();
    void textEditCapsText();
    void textEditReturnKey_data();
    void textEditReturnKey();
    void textEditGrowsUpToLargestHeight();
    void textEditContextMenuIsDeleted();

    void numberEditSteps_data();
    void numberEditSteps();
    void numberEditArrowsShowTheirPictures();

private:
    QList<ShownBox> boxes;
    // QPointers turn null when a menu is destroyed, which is how the tests see that it was
    // deleted.
    QList<QPointer<QMenu>> menus;
    // Consulted by the menu answerer; a null result stands for a menu closed without a choice.
    std::function<QAction *(QMenu &)> chooseEntry;
};

// Qt Test calls this before every test function and every data row, so nothing is carried over,
// including a chooseEntry set by an earlier test.
void TestEditWidgets::init()
{
    boxes.clear();
    menus.clear();
    chooseEntry = [](QMenu &) { return nullptr; };
    ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
        // The cast is unchecked, so every dialog these tests bring up through the hook must be a
        // QMessageBox.
        auto &box = static_cast<QMessageBox &>(dialog);
        boxes << ShownBox{box.windowTitle(),
                          box.text(),
                          box.icon(),
                          box.standardButtons(),
                          box.parentWidget(),
                          box.defaultButton() != nullptr};
        return int(QMessageBox::Ok);
    });
    ModalHooks::setMenuAnswerer([this](QMenu &menu, const QPoint &) {
        menus << QPointer<QMenu>(&menu);
        return chooseEntry(menu);
    });
}

void TestEditWidgets::cleanup()
{
    // The answerers capture this and must not outlive the test object. cleanup() runs after a
    // failed test too.
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
}

void TestEditWidgets::lineEditFollowsUserEdits()
{
    ZDLineEdit edit;
    auto *clearButton = edit.findChild<QToolButton *>();
    QVERIFY(clearButton);
    QSignalSpy active(&edit, &ZDLineEdit::workOnTheTextIsActive);
    QSignalSpy over(&edit, &ZDLineEdit::workOnTheTextIsOver);
    // The edit is never shown here, so isVisible() would be false in either case; isHidden()
    // reports the button's own state.
    QVERIFY(clearButton->isHidden());

    QTest::keyClick(&edit, Qt::Key_A);
    QVERIFY(!clearButton->isHidden());
    QCOMPARE(active.count(), 1);
    QTest::keyClick(&edit, Qt::Key_B);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Three edits left text behind: a, ab and, after Backspace, a again. Each counts as active,
    // and none as over.
    QCOMPARE(active.count(), 3);
    QCOMPARE(over.count(), 0);

    // This one empties the field and is reported as over instead; the count of active is still 3
    // at the end.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QVERIFY(clearButton->isHidden());
    QCOMPARE(over.count(), 1);

    // Text set by the program moves the button only.
    edit.setText(QStringLiteral("группа"));
    QVERIFY(!clearButton->isHidden());
    edit.setText(QString());
    QVERIFY(clearButton->isHidden());
    QCOMPARE(active.count(), 3);
    QCOMPARE(over.count(), 1);
}

void TestEditWidgets::lineEditClearButtonEmptiesTheField()
{
    ZDLineEdit edit;
    auto *clearButton = edit.findChild<QToolButton *>();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    QSignalSpy over(&edit, &ZDLineEdit::workOnTheTextIsOver);
    QSignalSpy changed(&edit, &QLineEdit::textChanged);

    clearButton->click();
    QVERIFY(edit.text().isEmpty());
    QVERIFY(clearButton->isHidden());
    // The button counts as an edit by the user, so unlike setText(QString()) it reports that the
    // text is over.
    QCOMPARE(over.count(), 1);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toString(), QString());
}

void TestEditWidgets::lineEditClearButtonStaysAtTheRight()
{
    ZDLineEdit edit;
    auto *clearButton = edit.findChild<QToolButton *>();
    edit.setText(QStringLiteral("x"));
    edit.show(); // resize events reach shown widgets only
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);

    for (const int width : {200, 320}) {
        edit.resize(width, 40);
        const QRect button = clearButton->geometry();
        QVERIFY2(edit.rect().contains(button), qPrintable(QString::number(width)));
        // Flush with the inside of the frame, 5 pixels above the bottom.
        QCOMPARE(button.x() + clearButton->sizeHint().width(), width - 1 - frame);
        QCOMPARE(button.y() + clearButton->sizeHint().height(), 40 - 1 - 5);
    }
}

void TestEditWidgets::lineEditContextMenuIsStandardAndDeleted()
{
    ZDLineEdit edit;
    edit.setText(QStringLiteral("текст"));
    // The return type is spelled out because the two returns, a pointer and nullptr, would not
    // deduce to one type. The text is matched by its start, as Qt may append a shortcut to it.
    chooseEntry = [](QMenu &menu) -> QAction * {
        for (QAction *action : menu.actions())
            if (action->text().startsWith(QLatin1String("Select All")))
                return action;
        return nullptr;
    };

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 205));
    QCoreApplication::sendEvent(&edit, &event);
    QCOMPARE(menus.size(), 1);
    // Still alive, because this field defers the deletion; flushing the pending deletes below
    // removes it.
    QVERIFY(menus.first());
    QCOMPARE(edit.selectedText(), QStringLiteral("текст"));

    flushDeferredDeletes();
    QVERIFY(!menus.first());
}

void TestEditWidgets::textEditCapsText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("kept");

    const QString limit(ZDTextEdit::maxTextLength, QLatin1Char('x'));
    QTest::newRow("70000 characters") << QString(70000, QLatin1Char('x')) << limit;
    QTest::newRow("one too many") << limit + QLatin1Char('y') << limit;
    QTest::newRow("exactly the limit") << limit << limit;

    // A pair of UTF-16 units across the limit goes whole.
    const QString beforeEmoji(ZDTextEdit::maxTextLength - 1, QLatin1Char('a'));
    // With the limit L, the emoji's two units are number L and L + 1, so a plain cut after L units
    // would keep half of it. The kept text ends one unit short of the limit, and the bbb goes as
    // well.
    QTest::newRow("emoji across the limit")
        << beforeEmoji + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("bbb")
        << beforeEmoji;

    // Cut text that looks like HTML stays text.
    const QString html = QStringLiteral("<b>жирный</b>\n");
    QTest::newRow("markup")
        << html + QString(70000, QLatin1Char('x'))
        << (html + QString(70000, QLatin1Char('x'))).left(ZDTextEdit::maxTextLength);
}

void TestEditWidgets::textEditCapsText()
{
    QFETCH(QString, input);
    QFETCH(QString, kept);

    ZDTextEdit edit;
    QGuiApplication::clipboard()->setText(input);
    edit.paste();

    QCOMPARE(edit.toPlainText().size(), kept.size());
    QVERIFY(edit.toPlainText() == kept);
    if (input == kept) {
        QCoreApplication::processEvents();
        QVERIFY(boxes.isEmpty());
        return;
    }
    // Shown without a loop of its own, and answered once the edit has returned.
    QTRY_COMPARE(boxes.size(), 1);
    const ShownBox &box = boxes.first();
    QCOMPARE(box.title, QStringLiteral("Превышен максимальный объем текста"));
    QCOMPARE(box.text,
             QStringLiteral("Превышен максимальный объем текста.\nВоспользуйтесь отправкой файла"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The field's own: it goes with the field.
    QCOMPARE(box.parent, static_cast<const QWidget *>(&edit));
    QVERIFY(!box.hasDefaultButton);
}

void TestEditWidgets::textEditReturnKey_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("returns");
    QTest::addColumn<QString>("text");

    // The returns column counts sgReturnPressed, and text shows whether the key broke the line.
    // Return, with or without Ctrl, emits the signal and adds nothing, so a and b join; with
    // Shift, or as Enter on the keypad, it breaks the line and emits nothing.
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << 1 << "ab";
    QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << 1 << "ab";
    QTest::newRow("Shift+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0
                                  << "a\nb";
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0
                                  << "a\nb";
}

void TestEditWidgets::textEditReturnKey()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, returns);
    QFETCH(QString, text);

    ZDTextEdit edit;
    QSignalSpy returnPressed(&edit, &ZDTextEdit::sgReturnPressed);
    QTest::keyClick(&edit, Qt::Key_A);
    QTest::keyClick(&edit, key, modifiers);
    QTest::keyClick(&edit, Qt::Key_B);
    QCOMPARE(returnPressed.count(), returns);
    QCOMPARE(edit.toPlainText(), text);
}

void TestEditWidgets::textEditGrowsUpToLargestHeight()
{
    ZDTextEdit edit;
    edit.setMaxHeight(100);
    edit.resize(300, edit.height());
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const int empty = edit.height();

    edit.setPlainText(QStringLiteral("1\n2"));
    const int twoLines = edit.height();
    QVERIFY2(twoLines > empty, qPrintable(QStringLiteral("%1 %2").arg(empty).arg(twoLines)));
    QVERIFY(twoLines < 100);

    // Thirty lines need more than the largest height, so the field stops at 100 and the rest is
    // reached by scrolling.
    edit.setPlainText(QStringLiteral("line\n").repeated(30));
    QCOMPARE(edit.height(), 100);
    QVERIFY(edit.verticalScrollBar()->maximum() > 0);
}

void TestEditWidgets::textEditContextMenuIsDeleted()
{
    ZDTextEdit edit;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 205));
    // Mouse requests reach a scroll area through its viewport.
    QCoreApplication::sendEvent(edit.viewport(), &event);
    QCOMPARE(menus.size(), 1);
    // Already gone without flushing deferred deletes, unlike the menu of the line edit.
    QVERIFY(!menus.first());
}

void TestEditWidgets::numberEditSteps_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("clicks");    // U up, D down
    QTest::addColumn<QStringList>("shown"); // the text before and after each click
    QTest::addColumn<int>("changes");

    const QStringList entries{"1", "5", "10"};
    QTest::newRow("last entry shown, down does nothing")
        << entries << "D" << QStringList{"10", "10"} << 0;
    // Up moves towards the first entry. From 10 the clicks give 5, then 1, and the third is
    // ignored, so sgItemChanged comes twice.
    QTest::newRow("up to the first and no further")
        << entries << "UUU" << QStringList{"10", "5", "1", "1"} << 2;
    QTest::newRow("up and down again")
        << entries << "UUDD" << QStringList{"10", "5", "1", "5", "10"} << 4;
    // Without entries the text is a single space, and the clicks leave it so.
    QTest::newRow("no entries") << QStringList() << "UD" << QStringList{" ", " ", " "} << 0;
}

void TestEditWidgets::numberEditSteps()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, clicks);
    QFETCH(QStringList, shown);
    QFETCH(int, changes);

    ZdNumberEdit edit;
    QSignalSpy changed(&edit, &ZdNumberEdit::sgItemChanged);
    for (const QString &entry : entries)
        edit.addItem(entry);
    // Adding entries changes the text shown but does not count as a change of item.
    QCOMPARE(changed.count(), 0);
    // Children come in the order they were added to the parent, so the up arrow has to be the
    // first; numberEditArrowsShowTheirPictures() checks that order by position.
    const QList<QZDLabel *> arrows = edit.findChildren<QZDLabel *>();
    QCOMPARE(arrows.size(), 2);

    QStringList seen{edit.text()};
    for (const QChar click : clicks) {
        QTest::mouseClick(click == QLatin1Char('U') ? arrows.at(0) : arrows.at(1), Qt::LeftButton);
        seen << edit.text();
    }
    QCOMPARE(seen, shown);
    QCOMPARE(changed.count(), changes);
}

namespace {

// Opaque pixels in a row of a picture.
int inked(const QImage &picture, int y)
{
    int count = 0;
    for (int x = 0; x < picture.width(); ++x)
        count += qAlpha(picture.pixel(x, y)) > 128;
    return count;
}

} // namespace

// The upper arrow points up and the lower one down, each a picture of the resources (a label's
// rich text finds no "qrc:" image and shows a blank page instead).
void TestEditWidgets::numberEditArrowsShowTheirPictures()
{
    ZdNumberEdit edit;
    edit.addItem(QStringLiteral("1"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QList<QZDLabel *> arrows = edit.findChildren<QZDLabel *>();
    QCOMPARE(arrows.size(), 2);
    QZDLabel *up = arrows.at(0);
    QZDLabel *down = arrows.at(1);
    QVERIFY(up->geometry().bottom() <= down->geometry().top());

    const QImage upPicture(QStringLiteral(":/style/newStyle/pics/dialog/picker_up.png"));
    const QImage downPicture(QStringLiteral(":/style/newStyle/pics/dialog/picker_down.png"));
    QVERIFY(!upPicture.isNull() && !downPicture.isNull());
    // One row in from the bottom, to match row 1 at the top: in a picture 10 pixels high these are
    // rows 1 and 8. An arrow is narrow at its tip, so fewer pixels are inked there.
    const int last = upPicture.height() - 2;
    QVERIFY(inked(upPicture, 1) < inked(upPicture, last));
    QVERIFY(inked(downPicture, 1) > inked(downPicture, last));
    for (const auto &[label, picture] : {std::pair{up, upPicture}, std::pair{down, downPicture}}) {
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        QVERIFY(!shown.isNull());
        // Both sides pass through QPixmap because the conversion may change the pixel format.
        QCOMPARE(shown.toImage(), QPixmap::fromImage(picture).toImage());
        // The label must not be smaller than the picture, or part of it would be cut off.
        QVERIFY(label->width() >= picture.width() && label->height() >= picture.height());
    }
}

QTEST_MAIN(TestEditWidgets)
#include "tst_editwidgets.moc"
