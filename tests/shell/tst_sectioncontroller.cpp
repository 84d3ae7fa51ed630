/*
 * Tests how the section controller switches, counts, resets and destroys application sections, and
 * how sections behave on their own. A counting section records its hook calls, and a fixture puts
 * the controller's two stacked layouts into a window and spies on its signals. Tests add sections,
 * clear the spies, perform one step and compare the counts, so the order of setup and clearing
 * matters. Further tests reach the descriptor list as QML does, send logout through the shared web
 * client, and check that a deferred section is made on first showing and not before.
 */
#include "SandboxTestMain.h"

#include "app/Application.h"
#include "core/web/WSClient.h"
#include "ui/main/AppSection.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/DeferredSection.h"
#include "ui/main/NotifiedProperty.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QStackedLayout>

#include <memory>

namespace {

// A section that counts its hooks and notes its end in a shared journal.
class TestSection : public AppSection {
public:
    // The journal is optional and not owned. It must outlive the section, whose destructor still
    // writes to it.
    explicit TestSection(const QString &title = QString(), QStringList *journal = nullptr,
                         const QString &tooltip = QString())
        : title(title)
        , tooltip(tooltip)
        , journal(journal)
    {
    }
    // Once a label has a parent, that parent deletes it. Deleting it here as well would free it
    // twice, so only labels without a parent are removed.
    ~TestSection() override
    {
        if (journal)
            journal->append(QStringLiteral("deleted ") + title);
        // Widgets never handed to an area are still ours.
        if (!left->parent())
            delete left;
        if (!right->parent())
            delete right;
    }

    // Public, like the counters below, so that tests can compare them directly. The labels exist
    // from construction on, before initView() hands them out.
    QLabel *left = new QLabel;
    QLabel *right = new QLabel;
    int activated = 0;
    int deactivated = 0;
    int resets = 0;

protected:
    void initView(AppSectionView &view) override
    {
        view.info->setIcon(QStringLiteral("style/newStyle/pics/panel/") + title);
        view.info->setTitle(title);
        // An empty tool tip is left unset, which lets the tests see what view() makes of the title
        // alone.
        if (!tooltip.isEmpty())
            view.info->setTooltip(tooltip);
        view.left = left;
        view.right = right;
    }
    void onActivated() override { ++activated; }
    void onDeactivated() override { ++deactivated; }
    // Writes to the journal as well as counting, because the order of resets across several
    // sections is tested too.
    void onReset() override
    {
        ++resets;
        if (journal)
            journal->append(QStringLiteral("reset ") + title);
    }

private:
    QString title;
    QString tooltip;
    QStringList *journal;
};

// The controller as the application area uses it: its two layouts placed in a window's columns.
struct Area {
    // Declared before the controller and so destroyed after it: sections that die with the
    // controller still ask their labels for a parent, and the window must not have deleted those
    // labels by then.
    QWidget window;
    AppSectionController controller;
    // The spies need the controller's address, so they have to be declared after it.
    QSignalSpy currentChanges{&controller, &AppSectionController::currentChanged};
    QSignalSpy listChanges{&controller, &AppSectionController::listChanged};
    QSignalSpy countChanges{&controller, &AppSectionController::visibleCountChanged};
    QSignalSpy widgets{&controller, &AppSectionController::widgetActivated};

    Area()
    {
        // The layouts enter the window before any section is added, so labels put into them get
        // the window as their parent at once.
        auto *columns = new QHBoxLayout(&window);
        columns->addLayout(controller.leftLayout());
        columns->addLayout(controller.rightLayout());
    }

    // The controller owns the section, so the returned pointer is good only while the area lives.
    TestSection *add(const QString &title, QStringList *journal = nullptr)
    {
        auto *section = new TestSection(title, journal);
        controller.addSection(section);
        return section;
    }

    // Unpacks the widget from each recorded signal, in the order of emission, so that tests can
    // check the order as well as the number.
    QList<QWidget *> activatedWidgets() const
    {
        QList<QWidget *> list;
        for (const QList<QVariant> &call : widgets)
            list << call.at(0).value<QWidget *>();
        return list;
    }

    // Called after the setup steps, so that the counts which follow belong to the step under test
    // alone.
    void clearSpies()
    {
        currentChanges.clear();
        listChanges.clear();
        countChanges.clear();
        widgets.clear();
    }
};

} // namespace

class TestSectionController : public QObject {
    Q_OBJECT
private slots:
    // The list property is QML's: its types must be known as they are in the program.
    void initTestCase() { Application::registerQmlTypes(); }
    void emptyControllerHasNothingCurrent();
    void addingASectionCountsItQuietly();
    void sectionIdsComeFromOneCounter();
    void switchingDeactivatesTheOldAndActivatesTheNew();
    void anUnknownIdLeavesTheLayoutsAndClearsCurrent();
    void theCurrentIdAgainReactivatesWithoutAChange();
    void visibleCountFollowsTheDescriptors();
    void qmlListChangesAreAnnounced();
    void aRowWithoutASectionIsHarmless();
    void logoutResetsEverySectionInOrder();
    void sectionsDieWithTheControllerInOrder();

    void viewFillsTheToolTipFromTheTitle_data();
    void viewFillsTheToolTipFromTheTitle();
    void activationHooksRunOnRealChangesOnly();
    void notifiedPropertyIgnoresEqualValues();

    void deferredSectionIsMadeWhenFirstShown();
    void deferredSectionNeverShownIsNeverMade();
};

void TestSectionController::emptyControllerHasNothingCurrent()
{
    AppSectionController controller;
    // Before any choice the current id is an invalid QVariant. This differs from the -1 that a
    // failed choice leaves behind.
    QVERIFY(!controller.current().isValid());
    QCOMPARE(controller.visibleCount(), 0);
    QQmlListReference list(&controller, "list");
    QVERIFY(list.isValid());
    QCOMPARE(list.count(), 0);
}

void TestSectionController::addingASectionCountsItQuietly()
{
    Area area;
    auto *section = new TestSection(QStringLiteral("chats"));
    const QVariant id = area.controller.addSection(section);

    // The id returned by addSection() is the descriptor's own, the same value that setCurrent()
    // takes later.
    QCOMPARE(id, section->info.id());
    QCOMPARE(section->widgetHandler, static_cast<IDynamicWidgetHandler *>(&area.controller));
    QCOMPARE(area.controller.visibleCount(), 1);
    // Adding from C++ reports a new visible count but no list change. An append through the QML
    // list does report one, as qmlListChangesAreAnnounced() checks.
    QCOMPARE(area.countChanges.count(), 1);
    QCOMPARE(area.listChanges.count(), 0);
    QQmlListReference list(&area.controller, "list");
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.at(0), &section->info);
    QCOMPARE(area.controller.leftLayout()->widget(0), section->left);
    QCOMPARE(area.controller.rightLayout()->widget(0), section->right);
    // Nothing is current until someone chooses.
    QVERIFY(!area.controller.current().isValid());
    QCOMPARE(section->activated, 0);

    // Hidden before it is added, so the controller has to look at the flag on adding: two
    // sections, but a visible count of 1.
    auto *hidden = new TestSection(QStringLiteral("admin"));
    hidden->info.setVisible(false);
    area.controller.addSection(hidden);
    QCOMPARE(area.controller.visibleCount(), 1);
}

void TestSectionController::sectionIdsComeFromOneCounter()
{
    TestSection first;
    TestSection second;
    // The start is read, not assumed, because sections made by earlier tests in this process have
    // already used up ids. If the first is 7, the next two must be 8 and 9, so nothing may create
    // another section in between.
    const int start = first.info.id().toInt();
    QCOMPARE(second.info.id().toInt(), start + 1);
    // A later application area goes on counting.
    Area later;
    TestSection *third = later.add(QStringLiteral("x"));
    QCOMPARE(third->info.id().toInt(), start + 2);
}

void TestSectionController::switchingDeactivatesTheOldAndActivatesTheNew()
{
    Area area;
    TestSection *chats = area.add(QStringLiteral("chats"));
    TestSection *files = area.add(QStringLiteral("files"));
    area.controller.setCurrent(chats->info.id());
    // Choosing the first section has already sent signals. Without this the counts below would
    // include them.
    area.clearSpies();

    area.controller.setCurrent(files->info.id());
    QCOMPARE(area.controller.current(), files->info.id());
    QCOMPARE(area.currentChanges.count(), 1);
    QCOMPARE(chats->deactivated, 1);
    QCOMPARE(files->activated, 1);
    QVERIFY(!chats->info.active());
    QVERIFY(files->info.active());
    QCOMPARE(area.controller.leftLayout()->currentWidget(), files->left);
    QCOMPARE(area.controller.rightLayout()->currentWidget(), files->right);
    // One signal for each side, left before right.
    QCOMPARE(area.activatedWidgets(), (QList<QWidget *>{files->left, files->right}));
}

void TestSectionController::anUnknownIdLeavesTheLayoutsAndClearsCurrent()
{
    Area area;
    area.add(QStringLiteral("chats"));
    TestSection *files = area.add(QStringLiteral("files"));
    area.controller.setCurrent(files->info.id());
    area.clearSpies();

    area.controller.setCurrent(QVariant(QStringLiteral("no such section")));
    // A failed lookup stores -1, not the id that was asked for.
    QCOMPARE(area.controller.current(), QVariant(-1));
    QCOMPARE(area.currentChanges.count(), 1);
    QCOMPARE(files->deactivated, 1);
    QCOMPARE(area.controller.leftLayout()->currentWidget(), files->left);
    // The signal is sent for the widgets still on show, even though their section has just been
    // deactivated.
    QCOMPARE(area.activatedWidgets(), (QList<QWidget *>{files->left, files->right}));

    // Already -1: no change to announce, and nobody left to deactivate.
    area.controller.setCurrent(QVariant(12345));
    QCOMPARE(area.currentChanges.count(), 1);
    QCOMPARE(files->deactivated, 1);
    // The spies were not cleared between the two calls: 2 calls with 2 widgets each make 4.
    QCOMPARE(area.widgets.count(), 4);
}

void TestSectionController::theCurrentIdAgainReactivatesWithoutAChange()
{
    Area area;
    TestSection *chats = area.add(QStringLiteral("chats"));
    area.controller.setCurrent(chats->info.id());
    area.clearSpies();

    area.controller.setCurrent(chats->info.id());
    // The section is switched off and on again: its first choice made activated 1, this one makes
    // it 2. A plain setActive(true) would have run no hook, since a section ignores an equal
    // value.
    QCOMPARE(chats->deactivated, 1);
    QCOMPARE(chats->activated, 2);
    QCOMPARE(area.currentChanges.count(), 0);
    QCOMPARE(area.widgets.count(), 2);
}

void TestSectionController::visibleCountFollowsTheDescriptors()
{
    Area area;
    area.add(QStringLiteral("chats"));
    TestSection *admin = area.add(QStringLiteral("admin"));
    area.clearSpies();

    admin->info.setVisible(false);
    QCOMPARE(area.controller.visibleCount(), 1);
    QCOMPARE(area.countChanges.count(), 1);
    // Setting the same value again must not announce anything, so the signal count stays at 1
    // while the visible count stays at 1 too.
    admin->info.setVisible(false);
    QCOMPARE(area.countChanges.count(), 1);
    admin->info.setVisible(true);
    QCOMPARE(area.controller.visibleCount(), 2);
    QCOMPARE(area.countChanges.count(), 2);
}

void TestSectionController::qmlListChangesAreAnnounced()
{
    Area area;
    TestSection *chats = area.add(QStringLiteral("chats"));
    QQmlListReference list(&area.controller, "list");

    // This descriptor has an id of its own and no section behind it, as one appended from QML
    // would.
    AppSectionInfo extra(QVariant(QStringLiteral("extra")));
    QVERIFY(list.append(&extra));
    QCOMPARE(area.listChanges.count(), 1);
    QCOMPARE(list.count(), 2);

    QVERIFY(list.clear());
    QCOMPARE(area.listChanges.count(), 2);
    QCOMPARE(list.count(), 0);
    // The sections themselves stay.
    QCOMPARE(area.controller.leftLayout()->count(), 1);
    // Ids are looked up in the list, so a section whose descriptor was cleared away can no longer
    // be chosen, although its widgets are still in the layouts.
    area.controller.setCurrent(chats->info.id());
    QCOMPARE(area.controller.current(), QVariant(-1));
}

void TestSectionController::aRowWithoutASectionIsHarmless()
{
    Area area;
    TestSection *chats = area.add(QStringLiteral("chats"));
    area.controller.setCurrent(chats->info.id());
    AppSectionInfo extra(QVariant(QStringLiteral("extra")));
    QQmlListReference(&area.controller, "list").append(&extra);
    area.clearSpies();

    // Unlike an unknown id, this one is found in the list, but there are no widgets to switch to.
    // The old section is deactivated, its widgets stay on show and are announced again, which
    // gives the 2 signals.
    area.controller.setCurrent(extra.id());
    QCOMPARE(chats->deactivated, 1);
    QCOMPARE(area.controller.leftLayout()->currentWidget(), chats->left);
    QCOMPARE(area.widgets.count(), 2);
}

void TestSectionController::logoutResetsEverySectionInOrder()
{
    QStringList journal;
    Area area;
    TestSection *chats = area.add(QStringLiteral("chats"), &journal);
    area.add(QStringLiteral("files"), &journal);
    area.controller.setCurrent(chats->info.id());

    QJsonObject reply{{QStringLiteral("command"), QStringLiteral("logout")}};
    // Emits the client's signal directly, so no server is needed. The journal is compared straight
    // afterwards, which requires the controller to handle the signal before emit returns; the
    // local reply object also has to last only that long.
    emit WSClient::instance()->logout(&reply);
    QCOMPARE(journal, (QStringList{QStringLiteral("reset chats"), QStringLiteral("reset files")}));
    // Nothing else moves.
    QCOMPARE(area.controller.current(), chats->info.id());
    QVERIFY(chats->info.active());
}

void TestSectionController::sectionsDieWithTheControllerInOrder()
{
    // Declared outside the block because the sections write to it while the area is being
    // destroyed.
    QStringList journal;
    // A QPointer turns null when its object is deleted, which makes the label's end visible after
    // the block.
    QPointer<QLabel> left;
    {
        Area area;
        TestSection *chats = area.add(QStringLiteral("chats"), &journal);
        area.add(QStringLiteral("files"), &journal);
        left = chats->left;
    }
    QCOMPARE(journal,
             (QStringList{QStringLiteral("deleted chats"), QStringLiteral("deleted files")}));
    // The widgets belonged to the window.
    QVERIFY(!left);

    // Layouts nobody took in go with the controller; the sanitizer would report them otherwise.
    AppSectionController alone;
}

void TestSectionController::viewFillsTheToolTipFromTheTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("tooltipSignals");
    // The title is copied into the empty tool tip, which is one change.
    QTest::newRow("title only") << QStringLiteral("Чаты") << QString() << QStringLiteral("Чаты")
                                << 1;
    QTest::newRow("own tool tip") << QStringLiteral("Чаты") << QStringLiteral("Все чаты")
                                  << QStringLiteral("Все чаты") << 1;
    // An empty title leaves the tool tip equal to what it was, so no signal is sent.
    QTest::newRow("neither") << QString() << QString() << QString() << 0;
}

void TestSectionController::viewFillsTheToolTipFromTheTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, tooltip);
    QFETCH(QString, shown);
    QFETCH(int, tooltipSignals);
    // This section is never added to a controller, so its labels have no parent and its own
    // destructor deletes them.
    TestSection section(title, nullptr, tooltip);
    // The spy has to exist before view() is called, because that call fills the descriptor. With
    // an own tool tip exactly one signal is expected, so the title must not be written there
    // first.
    QSignalSpy changes(&section.info, &AppSectionInfo::tooltipChanged);
    const AppSectionView view = section.view();
    QCOMPARE(view.info, &section.info);
    QCOMPARE(view.left, section.left);
    QCOMPARE(section.info.tooltip(), shown);
    QCOMPARE(changes.count(), tooltipSignals);
}

void TestSectionController::activationHooksRunOnRealChangesOnly()
{
    TestSection section;
    // A new section is inactive, so this call changes nothing and must not run the hook.
    section.setActive(false);
    QCOMPARE(section.deactivated, 0);
    section.setActive(true);
    section.setActive(true);
    QCOMPARE(section.activated, 1);
    section.setActive(false);
    QCOMPARE(section.deactivated, 1);
}

void TestSectionController::notifiedPropertyIgnoresEqualValues()
{
    QStringList calls;
    NotifiedProperty<QString> property([&] { calls << QStringLiteral("notifier"); });
    property.setChangeCallback(
        [&](const QString &value) { calls << QStringLiteral("callback ") + value; });
    // Equal to the initial empty string, so neither function is called. The first "a" calls the
    // notifier and then the callback, and the second "a" is again no change: two entries in all.
    property.set(QString());
    property.set(QStringLiteral("a"));
    property.set(QStringLiteral("a"));
    QCOMPARE(calls, (QStringList{QStringLiteral("notifier"), QStringLiteral("callback a")}));
}

void TestSectionController::deferredSectionIsMadeWhenFirstShown()
{
    QStringList journal;
    Area area;
    TestSection *chats = area.add(QStringLiteral("chats"), &journal);
    area.controller.setCurrent(chats->info.id());
    // Counted in the factory, so a second making would show up even if the first section were
    // still the one in use.
    int makes = 0;
    TestSection *made = nullptr;
    auto *deferred =
        new DeferredSection(QStringLiteral("pics/notes.png"), QStringLiteral("notes"), [&] {
            ++makes;
            made = new TestSection(QStringLiteral("notes"), &journal);
            return made;
        });
    const QVariant id = area.controller.addSection(deferred);
    // In the bar as the section would be, and nothing of it made yet.
    QCOMPARE(makes, 0);
    // The icon, title and tool tip come from the constructor's arguments, with the tool tip taken
    // from the title, so the bar can show the entry before the factory has run.
    QVERIFY(!deferred->section());
    QCOMPARE(deferred->info.icon(), QStringLiteral("pics/notes.png"));
    QCOMPARE(deferred->info.title(), QStringLiteral("notes"));
    QCOMPARE(deferred->info.tooltip(), QStringLiteral("notes"));

    // isVisible() is false for widgets in a window that is not shown, so the window must be open
    // before the checks below.
    area.window.show();
    area.controller.setCurrent(id);
    QCOMPARE(makes, 1);
    QCOMPARE(deferred->section(), static_cast<AppSection *>(made));
    QCOMPARE(made->activated, 1);
    QVERIFY(made->left->isVisible());
    QVERIFY(made->right->isVisible());
    // Asks whether the current page contains the made label, since the deferred section may have
    // its own widget in the layout around it.
    QVERIFY(area.controller.leftLayout()->currentWidget()->isAncestorOf(made->left));
    QVERIFY(area.controller.rightLayout()->currentWidget()->isAncestorOf(made->right));

    // Away and back: the same section, deactivated and activated again.
    area.controller.setCurrent(chats->info.id());
    QCOMPARE(made->deactivated, 1);
    QVERIFY(!made->left->isVisible());
    area.controller.setCurrent(id);
    // Still 1: coming back reuses the section made the first time, and only its activation count
    // grows to 2.
    QCOMPARE(makes, 1);
    QCOMPARE(made->activated, 2);

    QJsonObject reply{{QStringLiteral("command"), QStringLiteral("logout")}};
    emit WSClient::instance()->logout(&reply);
    // The deferred section passes the reset on to the section it made, and keeps its place after
    // the chats.
    QCOMPARE(journal, (QStringList{QStringLiteral("reset chats"), QStringLiteral("reset notes")}));
}

void TestSectionController::deferredSectionNeverShownIsNeverMade()
{
    // Kept outside the block so that it can be read after the area is gone: neither logout nor
    // destruction may run the factory.
    int makes = 0;
    {
        Area area;
        area.add(QStringLiteral("chats"));
        area.controller.addSection(new DeferredSection(QString(), QStringLiteral("admin"), [&] {
            ++makes;
            return new TestSection(QStringLiteral("admin"));
        }));
        QJsonObject reply{{QStringLiteral("command"), QStringLiteral("logout")}};
        emit WSClient::instance()->logout(&reply);
    }
    QCOMPARE(makes, 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSectionController)
#include "tst_sectioncontroller.moc"
