// The application area: its sections in the bar's order with their icons, the administration
// entry by the log-in's flag, the chats section current, notification clicks, the settings
// callback reaching the main window, the order of its destruction, and the QML sections made
// only when first shown.
#include "MainWindowTestMain.h"

#include "admin/AdministrationWidget.h"
#include "contacts/ContactListWidgetV2.h"
#include "notes/NoteListWidget.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/AppSectionPanel.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SettingsSection.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDTextIconButton.h"

#include <QDialog>
#include <QLabel>
#include <QScreen>

#include <QQmlError>
#include <QQmlListProperty>
#include <QQuickItem>

namespace {

// Reads the sections through the list property's own count and at functions, the way QML reads
// them, so the result has the order the bar is given. The other tests pick entries out of it by
// position.
QList<AppSectionInfo *> infos(AppSectionController *controller)
{
    // Kept in a named variable because count and at take the property's address.
    QQmlListProperty<AppSectionInfo> list = controller->list();
    QList<AppSectionInfo *> result;
    for (int i = 0; i < list.count(&list); ++i)
        result << list.at(&list, i);
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Each builds its own area or
// window, so the one thing they share is the list of collected QML errors, which its users clear
// first.
class TestDoubleWidget : public QObject {
    Q_OBJECT
private slots:
    void sectionsInTheBarsOrder();
    void administrationEntryFollowsTheFlag();
    void notificationClickSwitchesToChats();
    void settingsChangeReachesTheMainWindowOnce();
    void destroyedWithoutQmlErrors();
    void qmlSectionsAreMadeWhenFirstShown();
    void groupDialogOpensOverTheWindow();
};

void TestDoubleWidget::sectionsInTheBarsOrder()
{
    DoubleWidget area;
    QStringList titles;
    QStringList icons;
    for (AppSectionInfo *info : infos(area.sectionController())) {
        titles << info->title();
        icons << info->icon();
    }
    QCOMPARE(titles, (QStringList{"Contacts", "Chats", "Admin", "Files", "Notes", "Settings"}));
    const QString panel = QStringLiteral("image://icons/style/newStyle/pics/panel/");
    QCOMPARE(icons, (QStringList{panel + "contacts_new_active.png", panel + "chats_new_active.png",
                                 panel + "admin_active.png", panel + "file_active.png",
                                 panel + "records.png", panel + "properties_new_active.png"}));
    // Every icon is a picture of the resources.
    for (const QString &icon : icons)
        QVERIFY2(QFile::exists(QStringLiteral(":/") + icon.mid(panel.indexOf("style"))),
                 qPrintable(icon));
    // Nothing has chosen a section yet, so this is the starting state: chats current, with the
    // contact panel already in the matching mode 2.
    QCOMPARE(area.sectionController()->current(), area.chatsId());
    QCOMPARE(area.contactPanel()->viewMode(), 2);
    QCOMPARE(area.sectionPanel()->status(), QQuickWidget::Ready);
    QVERIFY(area.sectionPanel()->errors().isEmpty());

    // One contact panel serves both sections, so a change made through the controller alone has to
    // take it from mode 2 to mode 0.
    area.sectionController()->setCurrent(area.contactsId());
    QCOMPARE(area.contactPanel()->viewMode(), 0);
}

void TestDoubleWidget::administrationEntryFollowsTheFlag()
{
    DoubleWidget area;
    // Counted from zero in the order checked above: Contacts 0, Chats 1, Admin 2.
    AppSectionInfo *admin = infos(area.sectionController()).at(2);
    // Watches from before the first log-in, so that the one change from shown to hidden is
    // counted.
    QSignalSpy changed(admin, &AppSectionInfo::visibleChanged);
    area.onLogin(false);
    QVERIFY(!admin->visible());
    QCOMPARE(area.sectionController()->visibleCount(), 5);
    // Repeating the same flag must stay silent: two log-ins with false give one signal, not two.
    area.onLogin(false);
    QCOMPARE(changed.count(), 1);
    area.onLogin(true);
    QVERIFY(admin->visible());
    QCOMPARE(area.sectionController()->visibleCount(), 6);
}

void TestDoubleWidget::notificationClickSwitchesToChats()
{
    DoubleWidget area;
    // Chats is current from the start, so without leaving it first the check would pass even if
    // the click did nothing.
    area.sectionController()->setCurrent(area.settingsId());
    // The switch must not depend on the message: a null one still leads to the chats.
    area.onNotificationMessageClicked(nullptr);
    QCOMPARE(area.sectionController()->current(), area.chatsId());
    QCOMPARE(area.contactPanel()->viewMode(), 2);
}

void TestDoubleWidget::settingsChangeReachesTheMainWindowOnce()
{
    MainWindow window;
    window.showDoubleWidget();
    QSignalSpy changed(&window, &MainWindow::settingsChanged);
    // What the security page does through the settings section.
    DoubleWidget *area = window.applicationPage();
    QSignalSpy updated(area, &DoubleWidget::settingsUpdated);
    // Called through the callback interface, which is all a settings section needs to know of the
    // area.
    static_cast<ISettingsSectionCallback *>(area)->onSettingsUpdated();
    QCOMPARE(updated.count(), 1);
    // Exactly one: a second connection between the area and the window would make it two.
    QCOMPARE(changed.count(), 1);
}

namespace {
// At namespace scope because a Qt message handler is a plain function and cannot capture a test's
// locals.
QStringList typeErrors;
void collectTypeErrors(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("TypeError")))
        typeErrors << message;
}
} // namespace

void TestDoubleWidget::destroyedWithoutQmlErrors()
{
    // The bar's bindings must not read a controller that is going away.
    typeErrors.clear();
    // The old handler is kept so that it can be put back once the area is gone.
    const QtMessageHandler previous = qInstallMessageHandler(collectTypeErrors);
    {
        // The inner block ends the area's life while messages are still being collected; errors
        // raised during its destruction would otherwise be missed.
        DoubleWidget area;
        area.resize(900, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.sectionController()->setCurrent(area.settingsId());
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    QVERIFY2(typeErrors.isEmpty(), qPrintable(typeErrors.join(QLatin1Char('\n'))));
}

void TestDoubleWidget::qmlSectionsAreMadeWhenFirstShown()
{
    typeErrors.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTypeErrors);
    {
        // In the window, whose connection the sections' first requests go through.
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        window.showDoubleWidget();
        DoubleWidget *area = window.applicationPage();
        QVERIFY(area);
        // Logged in as an administrator, so the administration entry is there to be chosen, yet
        // the log-in alone must make neither widget.
        area->onLogin(true);
        // None of their QML at log-in.
        QVERIFY(!area->findChild<AdministrationWidget *>());
        QVERIFY(!area->findChild<NoteListWidget *>());

        area->sectionController()->setCurrent(area->adminId());
        // Looked up with no event processing in between: the section has to exist as soon as
        // setCurrent returns.
        auto *admin = area->findChild<AdministrationWidget *>();
        QVERIFY(admin);
        QVERIFY(admin->isVisible());
        QCOMPARE(admin->status(), QQuickWidget::Ready);

        // Position 4 is Notes, after Contacts, Chats, Admin and Files.
        area->sectionController()->setCurrent(infos(area->sectionController()).at(4)->id());
        auto *notes = area->findChild<NoteListWidget *>();
        QVERIFY(notes);
        QVERIFY(notes->isVisible());
        // Leaving a section hides its widget but does not delete it, so the earlier pointer is
        // still good here.
        QVERIFY(!admin->isVisible());
        QCoreApplication::processEvents();
    }
    // Made late, they still go without their bindings reading the dying area.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    QVERIFY2(typeErrors.isEmpty(), qPrintable(typeErrors.join(QLatin1Char('\n'))));
}

void TestDoubleWidget::groupDialogOpensOverTheWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // After the start's own page change, which would drop the application page.
    QCoreApplication::processEvents();
    window.showDoubleWidget();
    // Delivers the pending layout requests now, so that the minimum size read below already
    // accounts for the application page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // At its smallest, away from the middle of the screen.
    window.move(90, 0);
    window.resize(window.minimumSize());

    DoubleWidget *area = window.applicationPage();
    area->sectionController()->setCurrent(area->contactsId());
    ContactListWidgetV2 *panel = area->contactPanel();
    // Set after the change of section, which itself puts the panel in mode 0 and would undo this.
    panel->setViewMode(1);
    QRect frame;
    QRect dialogFrame;
    QWidget *dialogWindow = nullptr;
    int titleHeight = 0;
    int titleNeeds = 0;
    // Measures the dialog while it is open and stores the results for later: QVERIFY contains a
    // plain return, which does not compile in a lambda returning int. The results are read
    // straight after the click, so the dialog must have been answered by the time mouseClick
    // returns.
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        frame = window.frameGeometry();
        dialogFrame = dialog.frameGeometry();
        dialogWindow = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
        auto *title = dialog.findChild<QLabel *>(QStringLiteral("title"));
        titleHeight = title->height();
        titleNeeds = title->fontMetrics().height();
        return int(QDialog::Rejected);
    });
    // The button is taken by its place among the panel's buttons, so adding one ahead of it
    // changes which is clicked.
    const auto buttons = panel->findChildren<ZDTextIconButton *>();
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    // The answerer holds references to this function's locals and must not outlive them.
    ModalHooks::setDialogAnswerer({});

    // A default QRect is invalid, so this fails if no dialog was ever opened.
    QVERIFY(dialogFrame.isValid());
    // Were the two centres the same, a dialog centred on the screen would pass as well.
    QVERIFY(frame.center() != window.screen()->availableGeometry().center());
    // Over the window it belongs to, inside it and in its middle, wherever the screen's is.
    QCOMPARE(dialogWindow, &window);
    QVERIFY2(frame.contains(dialogFrame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(dialogFrame.x())
                                                         .arg(dialogFrame.y())
                                                         .arg(dialogFrame.width())
                                                         .arg(dialogFrame.height())));
    // Allows three pixels each way. With a frame spanning x 90 to 889 the centre is 489; a dialog
    // from 340 to 639 is off by 0, one from 344 to 643 by 4 and fails.
    const QPoint off = dialogFrame.center() - frame.center();
    QVERIFY2(qAbs(off.x()) <= 3 && qAbs(off.y()) <= 3, qPrintable(QStringLiteral("%1,%2 in %3,%4")
                                                                      .arg(dialogFrame.center().x())
                                                                      .arg(dialogFrame.center().y())
                                                                      .arg(frame.center().x())
                                                                      .arg(frame.center().y())));
    // A label lower than one line of its font would cut the title off.
    QVERIFY2(titleHeight >= titleNeeds, qPrintable(QString::number(titleHeight)));
}

// The moc output is included after this because a Q_OBJECT class defined in a source file needs
// its meta-object code compiled in the same file.
KORVAIN_MAINWINDOW_TEST_MAIN(TestDoubleWidget)
#include "tst_doublewidget.moc"
