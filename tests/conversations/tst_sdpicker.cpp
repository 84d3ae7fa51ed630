// The self-destruct picker: each choice emits the mode with the lifetime of the picker shown,
// marks only its own button, and shows only its own lifetime picker; the lifetimes map from
// the entries as shown, in either interface language. The dialog's footer button shows the mode.
#include "SandboxTestMain.h"

#include "DialogFixtures.h"

#include "conversations/Msg_SD_Widget.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDTextEdit.h"
#include "ui/widgets/ZdNumberEdit.h"

#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTranslator>

using PickerAction = std::function<void(Msg_SD_Widget &)>;
using Emitted = QList<QPair<int, int>>;
Q_DECLARE_METATYPE(PickerAction)

namespace {

// The arrows of a lifetime picker: up to the previous entry, down to the next one.
void arrowUp(ZdNumberEdit *picker)
{
    QMetaObject::invokeMethod(picker, "clickBtUp");
}

void arrowDown(ZdNumberEdit *picker)
{
    QMetaObject::invokeMethod(picker, "clickBtDn");
}

Emitted emitted(const QSignalSpy &spy)
{
    Emitted list;
    for (const QList<QVariant> &call : spy)
        list << qMakePair(call.at(0).toInt(), call.at(1).toInt());
    return list;
}

} // namespace

class TestSdPicker : public QObject {
    Q_OBJECT
private slots:
    void choices_data();
    void choices();
    void lifetimesInEveryLanguage_data();
    void lifetimesInEveryLanguage();
    void footerButton_data();
    void footerButton();
};

void TestSdPicker::choices_data()
{
    QTest::addColumn<PickerAction>("act");
    QTest::addColumn<Emitted>("expected");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<bool>("onceShown");
    QTest::addColumn<bool>("alwaysShown");
    using P = Emitted;

    QTest::newRow("once") << PickerAction([](Msg_SD_Widget &w) { w.onceButton()->click(); })
                          << P{{1, 86400}} << 1 << "sd_once" << true << false;
    QTest::newRow("once, arrow up")
        << PickerAction([](Msg_SD_Widget &w) {
               w.onceButton()->click();
               arrowUp(w.oncePicker());
           })
        << P{{1, 86400}, {1, 21600}} << 1 << "sd_once" << true << false;
    // The last entry, the longest lifetime, shows first: down has nowhere to go.
    QTest::newRow("once, arrow down at the last entry")
        << PickerAction([](Msg_SD_Widget &w) {
               w.onceButton()->click();
               arrowDown(w.oncePicker());
           })
        << P{{1, 86400}} << 1 << "sd_once" << true << false;
    QTest::newRow("once, up twice and down")
        << PickerAction([](Msg_SD_Widget &w) {
               w.onceButton()->click();
               arrowUp(w.oncePicker());
               arrowUp(w.oncePicker());
               arrowDown(w.oncePicker());
           })
        << P{{1, 86400}, {1, 21600}, {1, 3600}, {1, 21600}} << 1 << "sd_once" << true << false;
    QTest::newRow("always, arrow up twice")
        << PickerAction([](Msg_SD_Widget &w) {
               w.alwaysButton()->click();
               arrowUp(w.alwaysPicker());
               arrowUp(w.alwaysPicker());
           })
        << P{{2, 86400}, {2, 21600}, {2, 3600}} << 2 << "sd_always" << false << true;
    // The once picker's arrows in mode always report the always picker's lifetime.
    QTest::newRow("always, then the once arrows")
        << PickerAction([](Msg_SD_Widget &w) {
               w.alwaysButton()->click();
               arrowUp(w.oncePicker());
           })
        << P{{2, 86400}, {2, 86400}} << 2 << "sd_always" << false << true;
    QTest::newRow("off") << PickerAction([](Msg_SD_Widget &w) {
        w.onceButton()->click();
        w.offButton()->click();
    }) << P{{1, 86400}, {0, 0}} << 0 << "sd_off" << false << false;
    QTest::newRow("resetToOff after once") << PickerAction([](Msg_SD_Widget &w) {
        w.onceButton()->click();
        w.resetToOff();
    }) << P{{1, 86400}, {0, 0}} << 0 << "sd_off" << false << false;
}

void TestSdPicker::choices()
{
    QFETCH(PickerAction, act);
    QFETCH(Emitted, expected);
    QFETCH(int, mode);
    QFETCH(QString, marked);
    QFETCH(bool, onceShown);
    QFETCH(bool, alwaysShown);

    Msg_SD_Widget picker;
    picker.show();
    QSignalSpy spy(&picker, &Msg_SD_Widget::sgGetTimeMsg);
    act(picker);

    QCOMPARE(emitted(spy), expected);
    QCOMPARE(picker.mode(), mode);
    for (QRadioButton *button : {picker.onceButton(), picker.alwaysButton(), picker.offButton()}) {
        QCOMPARE(button->property("cliked").toBool(), button->objectName() == marked);
        QCOMPARE(button->isChecked(), button->objectName() == marked);
    }
    QCOMPARE(picker.oncePicker()->isVisible(), onceShown);
    QCOMPARE(picker.alwaysPicker()->isVisible(), alwaysShown);
}

void TestSdPicker::lifetimesInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Russian") << QString();
    QTest::newRow("English") << QStringLiteral(":/translations/en.qm");
}

void TestSdPicker::lifetimesInEveryLanguage()
{
    QFETCH(QString, language);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language));
        QCoreApplication::installTranslator(&translator);
    }
    Msg_SD_Widget picker;
    QSignalSpy spy(&picker, &Msg_SD_Widget::sgGetTimeMsg);
    picker.onceButton()->click();
    const QList<int> expected{86400, 21600, 3600, 1800, 300, 60, 30, 5, 1, 1};
    for (int i = 1; i < expected.size(); ++i)
        arrowUp(picker.oncePicker());
    QList<int> seconds;
    for (const QList<QVariant> &call : spy)
        seconds << call.at(1).toInt();
    // The first entry stays: its arrow does nothing there.
    QCOMPARE(seconds, expected.mid(0, 9));
    if (!language.isEmpty()) {
        QCOMPARE(picker.onceButton()->text(), QStringLiteral("Once"));
        QCoreApplication::removeTranslator(&translator);
    }
}

void TestSdPicker::footerButton_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("send");   // a text sent after the choice
    QTest::addColumn<bool>("active"); // else the button shows as it did before any choice
    QTest::newRow("once, then a text") << "sd_once" << true << false;
    QTest::newRow("always, then a text") << "sd_always" << true << true;
    QTest::newRow("once, then off") << "sd_off" << false << false;
}

// The footer's button shows the mode the next text goes in: after the one text of "once" it looks
// as before any choice. The menu that took the choice held the pointer, so no leave reached the
// button since the pointer came onto it to open the menu.
void TestSdPicker::footerButton()
{
    QFETCH(QString, choice);
    QFETCH(bool, send);
    QFETCH(bool, active);
    dialog::Fixture fixture;
    fixture.start();
    UserMessageWidget *page = fixture.openDialog(dialog::AnnaId);
    auto *button = page->findChild<QZDLabel *>("send_msg");
    QVERIFY(button);
    const QImage untouched = button->grab().toImage();

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *menu = page->findChild<QMenu *>("sd_menu");
    QVERIFY(menu && menu->isVisible());
    QTest::mouseClick(page->sdPicker()->onceButton(), Qt::LeftButton);
    const QImage chosen = button->grab().toImage();
    QVERIFY(chosen != untouched);
    if (choice != QLatin1String("sd_once"))
        QTest::mouseClick(page->sdPicker()->findChild<QRadioButton *>(choice), Qt::LeftButton);
    QTest::keyClick(menu, Qt::Key_Escape);
    QVERIFY(!menu->isVisible());
    // The pointer goes to the text field.
    QCursor::setPos(page->textField()->mapToGlobal(page->textField()->rect().center()));
    if (send) {
        page->textField()->setPlainText(QStringLiteral("a text"));
        page->sendMessageEnter();
        QCOMPARE(page->textField()->toPlainText(), QString());
    }
    dialog::settle();

    QCOMPARE(button->property("active").toBool(), active);
    QCOMPARE(button->grab().toImage(), active ? chosen : untouched);
    fixture.stop();
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSdPicker)
#include "tst_sdpicker.moc"
