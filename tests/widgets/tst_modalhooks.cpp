/*
 * Drives dialogs and menus through ModalHooks with answerers standing in for the user, then checks
 * results, signals and object lifetimes. Answerers are process-wide state: a test sets one,
 * ModalHooks asks it, and cleanup() takes it away before the next test. Opened dialogs are
 * answered later from the event loop, so those tests check the state first and then let the loop
 * turn. The executable also serves as its own child process: the nested-loop test starts it again
 * with ProbeVariable set, main() then calls runProbe() instead of the tests, and the parent judges
 * the child by its exit and its error output.
 */
#include "SandboxTestMain.h"

#include "ui/widgets/ModalHooks.h"

#include "core/web/FrameDelivery.h"
#include "core/web/WSClient.h"

#include <QtTest>

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

namespace {

// What the probe child does inside a delivery (or beside one), by name.
const char ProbeVariable[] = "KORVAIN_NESTED_LOOP_PROBE";

// Returns 0 when the probe ran to its end, 3 when the opened box got no answer, and 2 for an
// unknown name. A probe expected to be fatal passes only if the process dies before any of these
// returns.
int runProbe(const QByteArray &probe)
{
    // Neither an unchecked loop nor a dialog waits for long: the child ends either way.
    const auto briefLoop = [] {
        QEventLoop loop;
        // Set before exec(), which blocks: the quit has to be waiting already when the loop
        // starts.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // With answerers in place no probe needs a user, so a box or a menu that is let through cannot
    // leave the child hanging.
    ModalHooks::setDialogAnswerer([](QDialog &) { return int(QMessageBox::Ok); });
    ModalHooks::setMenuAnswerer([](QMenu &, const QPoint &) -> QAction * { return nullptr; });
    QWidget page;
    if (probe == "event loop") {
        // A named object, so the delivery lasts to the end of the branch; an unnamed temporary
        // would be gone before the loop starts.
        const FrameDelivery delivery(QStringLiteral("probe"));
        briefLoop();
    } else if (probe == "message box") {
        const FrameDelivery delivery(QStringLiteral("probe"));
        ModalHooks::message(QMessageBox::Warning, &page, QStringLiteral("Ошибка"),
                            QStringLiteral("Код ошибки: 5"));
    } else if (probe == "menu") {
        const FrameDelivery delivery(QStringLiteral("probe"));
        QMenu menu(&page);
        menu.addAction(QStringLiteral("Удалить"));
        ModalHooks::exec(menu, QPoint(5, 5));
    } else if (probe == "a handler of a frame") {
        // No FrameDelivery is made in this branch: the delivery has to come from injectFrame()
        // itself, and the name the parent looks for from the frame's command. The handler must be
        // connected before the frame is injected.
        QObject::connect(WSClient::instance(), &WSClient::response, &page, briefLoop);
        WSClient::instance()->injectFrame(QStringLiteral("{\"command\":\"probe\"}"));
    } else if (probe == "an opened box") {
        // Declared outside the delivery's block because the handler writes to it by reference
        // after that block has ended, while briefLoop() runs.
        bool answered = false;
        {
            const FrameDelivery delivery(QStringLiteral("probe"));
            ModalHooks::openMessage(QMessageBox::Warning, &page, QStringLiteral("Ошибка"),
                                    QStringLiteral("Код ошибки: 5"), QMessageBox::Ok,
                                    QMessageBox::NoButton,
                                    [&](QMessageBox::StandardButton) { answered = true; });
        }
        // The delivery is over here, and this loop is where the answer can arrive. If it does not
        // within the 300 ms, the 3 returned below fails the parent's check of the exit code.
        briefLoop();
        return answered ? 0 : 3;
    } else if (probe == "a loop beside a delivery") {
        { const FrameDelivery delivery(QStringLiteral("probe")); }
        // The delivery ended with its own braces, so this loop runs beside it and must be let
        // through.
        briefLoop();
    } else {
        // A misspelt probe name fails either kind of row: a fatal one expects a crash, the others
        // an exit code of 0.
        return 2;
    }
    return 0;
}

} // namespace

// QtTest finds the private slots by name. One ending in _data fills the table for the slot of the
// same name without the suffix, so the two must be renamed together or QFETCH finds no data.
class TestModalHooks : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void withoutAnswererTheDialogRuns();
    void answererFinishesTheDialog();
    void answererMayClickAButton();
    void messageBoxAsTheStaticFunctions();
    void menuEntryChosen_data();
    void menuEntryChosen();
    void aMenuThatGoesChoosesNothing_data();
    void aMenuThatGoesChoosesNothing();
    void aHeapModalGoesWithItsParent_data();
    void aHeapModalGoesWithItsParent();

    void openedDialogsAreAnsweredAfterTheEvent_data();
    void openedDialogsAreAnsweredAfterTheEvent();
    void withoutAnswererAnOpenedDialogWaitsForTheUser();
    void anOpenedDialogGoesWithItsParent_data();
    void anOpenedDialogGoesWithItsParent();
    void nestedLoopsInADeliveryEndTheRun_data();
    void nestedLoopsInADeliveryEndTheRun();
};

// QtTest calls this after each test function and each data row, also when a check failed and
// returned early. The answerers capture locals of the tests by reference, so none may stay set
// once its test has returned.
void TestModalHooks::cleanup()
{
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
}

void TestModalHooks::withoutAnswererTheDialogRuns()
{
    QDialog dialog;
    // Queued before exec() and fired by the loop that exec() runs. The 42 is neither Accepted (1)
    // nor Rejected (0), so it can only come from this done().
    QTimer::singleShot(0, &dialog, [&] { dialog.done(42); });
    QCOMPARE(ModalHooks::exec(dialog), 42);
}

void TestModalHooks::answererFinishesTheDialog()
{
    QDialog dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    bool shownWhileAsked = false;
    ModalHooks::setDialogAnswerer([&](QDialog &asked) {
        // Comparing addresses shows that the answerer is given the very dialog passed to exec(),
        // and that it is already on screen when asked.
        shownWhileAsked = &asked == &dialog && asked.isVisible();
        return 7;
    });
    QCOMPARE(ModalHooks::exec(dialog), 7);
    QVERIFY(shownWhileAsked);
    QVERIFY(!dialog.isVisible());
    // Listeners to finished() must see an answered dialog end as one the user closed: one signal,
    // carrying the answerer's 7.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 7);
}

void TestModalHooks::answererMayClickAButton()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Удалить?"),
                    QStringLiteral("Удалить файл?"), QMessageBox::Yes | QMessageBox::No);
    QSignalSpy finished(&box, &QDialog::finished);
    ModalHooks::setDialogAnswerer([](QDialog &dialog) {
        // The click already finishes the box inside the answerer. The value returned afterwards
        // must not finish it again, which the single finished() below proves.
        static_cast<QMessageBox &>(dialog).button(QMessageBox::No)->click();
        return int(QMessageBox::No);
    });
    QCOMPARE(ModalHooks::exec(box), int(QMessageBox::No));
    QCOMPARE(box.clickedButton(), box.button(QMessageBox::No));
    QCOMPARE(finished.count(), 1);
}

void TestModalHooks::messageBoxAsTheStaticFunctions()
{
    QWidget parent;
    QString seen;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        // QCOMPARE leaves by a bare return, which a lambda returning int cannot do, so the
        // answerer records what it sees and the test compares later. The two conditions come out
        // as 1 or 0: a warning with the right parent and default button gives
        // "Заголовок|Текст|2|1|1".
        seen = QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(box.windowTitle(), box.text())
                   .arg(box.icon())
                   .arg(box.parentWidget() == &parent)
                   .arg(box.defaultButton() == box.button(QMessageBox::Cancel));
        return int(QMessageBox::Cancel);
    });
    const QMessageBox::StandardButton answer = ModalHooks::message(
        QMessageBox::Warning, &parent, QStringLiteral("Заголовок"), QStringLiteral("Текст"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    QCOMPARE(answer, QMessageBox::Cancel);
    QCOMPARE(seen, QStringLiteral("Заголовок|Текст|%1|1|1").arg(int(QMessageBox::Warning)));
}

void TestModalHooks::menuEntryChosen_data()
{
    QTest::addColumn<int>("choice"); // -1: dismissed
    // An index into the menu's actions: 1 is the second entry, so a hook that always took the
    // first would fail.
    QTest::newRow("second entry") << 1;
    QTest::newRow("dismissed") << -1;
}

void TestModalHooks::menuEntryChosen()
{
    QFETCH(int, choice);

    QMenu menu;
    QList<QAction *> entries{menu.addAction(QStringLiteral("Копировать")),
                             menu.addAction(QStringLiteral("Удалить"))};
    QSignalSpy firstTriggered(entries.at(0), &QAction::triggered);
    QSignalSpy secondTriggered(entries.at(1), &QAction::triggered);
    QSignalSpy menuTriggered(&menu, &QMenu::triggered);
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    QSignalSpy hidden(&menu, &QMenu::aboutToHide);
    QPoint askedAt;
    bool visibleWhileAsked = false;
    ModalHooks::setMenuAnswerer([&](QMenu &asked, const QPoint &pos) -> QAction * {
        askedAt = pos;
        visibleWhileAsked = asked.isVisible();
        // A null action stands for a menu closed without a choice; -1 must not reach at(), which
        // needs a valid index.
        return choice < 0 ? nullptr : asked.actions().at(choice);
    });

    QAction *chosen = ModalHooks::exec(menu, QPoint(40, 50));
    QCOMPARE(askedAt, QPoint(40, 50));
    QVERIFY(visibleWhileAsked);
    QVERIFY(!menu.isVisible());
    // Code that fills or tidies a menu on aboutToShow and aboutToHide relies on both, so an
    // answered menu must send each once, chosen from or not.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(firstTriggered.count(), 0);
    // With choice 1 exec() returns the second action, which triggers once on its own signal and
    // once on the menu's; with -1 it returns null and nothing triggers.
    QCOMPARE(chosen, choice < 0 ? nullptr : entries.at(choice));
    QCOMPARE(secondTriggered.count(), choice < 0 ? 0 : 1);
    QCOMPARE(menuTriggered.count(), choice < 0 ? 0 : 1);
}

void TestModalHooks::aMenuThatGoesChoosesNothing_data()
{
    QTest::addColumn<bool>("byItsEntry"); // else while it is open
    QTest::newRow("while open") << false;
    QTest::newRow("by its entry") << true;
}

// As QMenu::exec: a menu deleted with its parent chose nothing, and is not touched again.
void TestModalHooks::aMenuThatGoesChoosesNothing()
{
    QFETCH(bool, byItsEntry);

    auto *parent = new QWidget;
    auto *menu = new QMenu(parent);
    QAction *entry = menu->addAction(QStringLiteral("Удалить"));
    int triggered = 0;
    // In the "by its entry" row this deletes the menu and the entry while the entry's own signal
    // is still being emitted, so exec() may use neither once the trigger returns.
    connect(entry, &QAction::triggered, parent, [&] {
        ++triggered;
        if (byItsEntry)
            delete parent;
    });
    // In the "while open" row the pointer returned is to an action already deleted with its
    // parent. exec() has to notice that the menu is gone before it looks at the answer.
    ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
        if (!byItsEntry)
            delete parent;
        return entry;
    });

    QCOMPARE(ModalHooks::exec(*menu, QPoint(10, 10)), static_cast<QAction *>(nullptr));
    // Deleted while open, the entry never triggers (0); deleted by its entry, it has triggered
    // once before it went (1).
    QCOMPARE(triggered, byItsEntry ? 1 : 0);
}

void TestModalHooks::aHeapModalGoesWithItsParent_data()
{
    QTest::addColumn<bool>("menu"); // else a message box
    QTest::newRow("message box") << false;
    QTest::newRow("menu") << true;
}

// Its parent deleted while it is open: the modal went once, with it, and says so.
void TestModalHooks::aHeapModalGoesWithItsParent()
{
    QFETCH(bool, menu);

    auto *parent = new QWidget;
    // Setting the pointer to null lets the last check prove that the answerer ran, and makes a
    // second call harmless.
    const auto goes = [&] {
        delete parent;
        parent = nullptr;
    };
    ModalHooks::setDialogAnswerer([&](QDialog &) {
        goes();
        return int(QMessageBox::Yes);
    });
    if (menu) {
        // adopt() takes a menu that already exists, while the message box below is built by
        // HeapModal from the constructor's arguments. In both the parent owns the modal too, so it
        // must not be deleted a second time when the holder goes out of scope.
        auto heap = HeapModal<QMenu>::adopt(new QMenu(parent));
        QAction *entry = heap->addAction(QStringLiteral("Копировать"));
        ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
            goes();
            return entry;
        });
        QCOMPARE(heap.exec(QPoint(10, 10)), static_cast<QAction *>(nullptr));
        QVERIFY(!heap);
    } else {
        HeapModal<QMessageBox> box(QMessageBox::Question, QStringLiteral("Удалить?"),
                                   QStringLiteral("Удалить файл?"),
                                   QMessageBox::Yes | QMessageBox::No, parent);
        // The answerer returned Yes, but the box was gone by then, so the caller gets Rejected and
        // does not act on a question that no longer exists.
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QVERIFY(!box);
    }
    QVERIFY(!parent);
}

void TestModalHooks::openedDialogsAreAnsweredAfterTheEvent_data()
{
    QTest::addColumn<bool>("messageBox"); // else a plain dialog through open()
    QTest::addColumn<bool>("clicks");     // the answerer clicks No itself
    QTest::addColumn<int>("answer");      // what the answerer returns
    QTest::addColumn<int>("told");        // what the handler gets
    QTest::newRow("dialog") << false << false << 7 << 7;
    QTest::newRow("message box, answer returned")
        << true << false << int(QMessageBox::Yes) << int(QMessageBox::Yes);
    // The answerer clicks No and then returns Yes: the click came first, so the handler is told No
    // and the Yes is dropped.
    QTest::newRow("message box, button clicked")
        << true << true << int(QMessageBox::Yes) << int(QMessageBox::No);
}

// Shown at once and window-modal, answered only once the event that opened it has been handled;
// its handler gets the answer once, and the dialog goes after it.
void TestModalHooks::openedDialogsAreAnsweredAfterTheEvent()
{
    QFETCH(bool, messageBox);
    QFETCH(bool, clicks);
    QFETCH(int, answer);
    QFETCH(int, told);

    QWidget page;
    int asked = 0;
    bool visibleWhileAsked = false;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        ++asked;
        visibleWhileAsked = dialog.isVisible();
        if (clicks)
            static_cast<QMessageBox &>(dialog).button(QMessageBox::No)->click();
        return answer;
    });
    QList<int> results;
    // Becomes null by itself when the dialog is deleted, which is how the end of the test sees
    // that it went.
    QPointer<QDialog> dialog;
    if (messageBox) {
        dialog = ModalHooks::openMessage(
            QMessageBox::Question, &page, QStringLiteral("Удалить?"), QStringLiteral("Удалить файл?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
            [&](QMessageBox::StandardButton button) { results << int(button); });
        auto *box = static_cast<QMessageBox *>(dialog.data());
        // As plain text, markup in a message is shown as it is written and not rendered.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    } else {
        dialog = new QDialog(&page);
        ModalHooks::open(dialog, [&](int result) { results << result; });
    }
    QCOMPARE(dialog->parentWidget(), &page);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // No event loop has run since the dialog was opened, so an answer at this point would have
    // come from inside the opening call.
    QCOMPARE(asked, 0);

    // Turns the event loop until the answer arrives. Comparing the whole list also catches a
    // handler called with a wrong value or called twice.
    QTRY_COMPARE(results, QList<int>{told});
    QCOMPARE(asked, 1);
    QVERIFY(visibleWhileAsked);
    // The dialog may outlive its handler for a while, so its deletion is waited for and not
    // checked at once.
    QTRY_VERIFY(!dialog);
}

void TestModalHooks::withoutAnswererAnOpenedDialogWaitsForTheUser()
{
    QWidget page;
    QList<int> results;
    QPointer<QMessageBox> box = ModalHooks::openMessage(
        QMessageBox::Warning, &page, QStringLiteral("Ошибка"), QStringLiteral("Код ошибки: 5"),
        QMessageBox::Ok, QMessageBox::NoButton,
        [&](QMessageBox::StandardButton button) { results << int(button); });
    // Long enough for an answer queued by mistake to arrive; the box must still be open and its
    // handler not called.
    QTest::qWait(50);
    QVERIFY(box && box->isVisible());
    QVERIFY(results.isEmpty());
    box->button(QMessageBox::Ok)->click();
    // Compared without waiting: the click itself must reach the handler before it returns. Only
    // the deletion of the box is left to the event loop.
    QCOMPARE(results, QList<int>{int(QMessageBox::Ok)});
    QTRY_VERIFY(!box);
}

void TestModalHooks::anOpenedDialogGoesWithItsParent_data()
{
    QTest::addColumn<bool>("whileAsked"); // else before the answerer runs
    QTest::newRow("before it is answered") << false;
    QTest::newRow("while it is answered") << true;
}

// The page owns it: a page that goes takes it along, and its handler is never called.
void TestModalHooks::anOpenedDialogGoesWithItsParent()
{
    QFETCH(bool, whileAsked);

    auto *page = new QWidget;
    int asked = 0;
    ModalHooks::setDialogAnswerer([&](QDialog &) {
        ++asked;
        // exchange() sets page to null before the delete starts, so neither a second call nor the
        // delete at the end of the test can free it again.
        if (whileAsked)
            delete std::exchange(page, nullptr);
        return int(QMessageBox::Ok);
    });
    int told = 0;
    QPointer<QMessageBox> box =
        ModalHooks::openMessage(QMessageBox::Warning, page, QStringLiteral("Ошибка"),
                                QStringLiteral("Код ошибки: 5"), QMessageBox::Ok,
                                QMessageBox::NoButton, [&](QMessageBox::StandardButton) { ++told; });
    if (!whileAsked)
        delete std::exchange(page, nullptr);
    // When the page is to go during the answer, the box must still be here now: it has not been
    // asked yet.
    QVERIFY(!whileAsked || box);
    QTRY_VERIFY(!box);
    // The box is gone, but a late answer or handler call could still be queued; this gives it time
    // to show in the counts.
    QTest::qWait(20);
    QCOMPARE(asked, whileAsked ? 1 : 0);
    QCOMPARE(told, 0);
    delete page;
}

void TestModalHooks::nestedLoopsInADeliveryEndTheRun_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("checked"); // KORVAIN_FAIL_NESTED_LOOPS=1
    QTest::addColumn<bool>("fatal");
    // However the loop is started, and whether or not a test answers it.
    QTest::newRow("an event loop") << "event loop" << true << true;
    QTest::newRow("a message box, answered") << "message box" << true << true;
    QTest::newRow("a menu, answered") << "menu" << true << true;
    QTest::newRow("a loop in a handler of a frame") << "a handler of a frame" << true << true;
    // Opening a box starts no loop of its own, so the child must survive and also see the answer
    // arrive after the delivery.
    QTest::newRow("a box opened") << "an opened box" << true << false;
    QTest::newRow("a loop after a delivery") << "a loop beside a delivery" << true << false;
    // The same probe as the first row with the check switched off: the variable alone decides
    // whether the loop is fatal.
    QTest::newRow("unchecked") << "event loop" << false << false;
}

// A child process of this program runs the probe: a nested loop inside a frame's delivery ends it
// at once, naming the command; what runs without a loop of its own, or outside any delivery,
// does not.
void TestModalHooks::nestedLoopsInADeliveryEndTheRun()
{
    QFETCH(QString, probe);
    QFETCH(bool, checked);
    QFETCH(bool, fatal);

    QProcess child;
    // Starts from the parent's own environment, so the child finds its libraries and display
    // settings as this process does.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ProbeVariable), probe);
    // Written in both cases, because the environment copied above may already carry a value that
    // would decide the unchecked row.
    environment.insert(QStringLiteral("KORVAIN_FAIL_NESTED_LOOPS"),
                       checked ? QStringLiteral("1") : QStringLiteral("0"));
    // The expected abort is not a finding of the sanitizers.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // Also false when the child could not be started. The limit is far above the 300 ms a probe's
    // loop takes, to leave room for slow start-up.
    QVERIFY(child.waitForFinished(120000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    if (fatal) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // A crash alone is not enough, since any fault would give one: the message must name the
        // command whose delivery was open.
        QVERIFY2(errors.contains(QStringLiteral("while the server frame \"probe\" was being delivered")),
                 qPrintable(errors));
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // Tells a probe that ran through from an unknown name (2), an unanswered box (3) or a
        // sandbox that could not be set up (1).
        QVERIFY2(child.exitCode() == 0, qPrintable(errors));
    }
}

// The variable's presence alone makes this process a probe child, so it must not be set in the
// environment of a normal test run.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    if (!qEnvironmentVariableIsSet(ProbeVariable))
        return runSandboxed<TestModalHooks>(argc, argv);
    // Declared before the application, so the directory is removed only after the application has
    // been destroyed.
    QTemporaryDir sandbox;
    if (!sandboxProcess(sandbox))
        return 1;
    // Must exist before runProbe() creates its first widget.
    QApplication app(argc, argv);
    return runProbe(qgetenv(ProbeVariable));
}

#include "tst_modalhooks.moc"
