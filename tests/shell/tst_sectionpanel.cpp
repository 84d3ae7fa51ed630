/*
 * Tests the section bar, a QML panel driven by the section controller, by finding its items in the
 * visual tree and measuring them. A fixture builds a window with five sections, makes the second
 * one current and gives the bar a width at which the cells come out at round numbers. Tests then
 * change descriptors or click, and wait for sizes that are animated. The last test builds its own
 * page instead, to catch the very first frame.
 */
#include "SandboxTestMain.h"

#include "app/Application.h"
#include "ui/main/AppSection.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVBoxLayout>

#include <memory>

namespace {

class PanelSection : public AppSection {
public:
    explicit PanelSection(const QString &title)
        : title(title)
    {
    }

protected:
    // Makes new labels on every call and keeps no pointer to them, so they depend on the layout's
    // window to delete them.
    void initView(AppSectionView &view) override
    {
        view.info->setTitle(title);
        view.info->setIcon(QStringLiteral("image://icons/shell/pics/box.svg"));
        view.left = new QLabel;
        view.right = new QLabel;
    }

private:
    QString title;
};

// Walks the visual children, depth first, because items made by QML delegates need not be QObject
// children of the item they appear in. The starting item itself is not tested, and matches are
// appended to whatever the list already holds.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            found << child;
        collect(child, name, found);
    }
}

// The bar of an area with five sections, 520 px wide: a row of 500 px between its margins.
struct Bar {
    // Members are destroyed in reverse order, so the controller goes before this window. Left to
    // the window, the bar would outlive its controller, which is why the destructor deletes it
    // first; a deleted child also leaves its parent, so it is not deleted twice.
    QWidget area;
    AppSectionController controller;
    QList<AppSection *> sections;
    AppSectionPanel *panel = nullptr;

    Bar()
    {
        auto *columns = new QHBoxLayout(&area);
        columns->addLayout(controller.leftLayout());
        columns->addLayout(controller.rightLayout());
        for (const char *title : {"Контакты", "Чаты", "Администрирование", "Файлы", "Заметки"}) {
            auto *section = new PanelSection(QString::fromUtf8(title));
            sections << section;
            controller.addSection(section);
        }
        // Index 1 is the current section in every test that starts from this fixture.
        controller.setCurrent(sections.at(1)->info.id());
        // The area's tree owns the bar, as in the program.
        panel = new AppSectionPanel(&controller, &area);
        // 520 less 20 px of margins leaves 500, so five cells get 100 each.
        panel->resize(520, 66);
        area.show();
    }
    // The bar goes before the controller it shows.
    ~Bar() { delete panel; }

    // The cell showing that section.
    QQuickItem *cell(int section) const { return find(QStringLiteral("sectionCell"), section); }
    // Finds the cell by the descriptor it shows, not by its position, so the answer does not
    // depend on the order of items in the tree. A part is then searched for inside that cell
    // alone. Returns null if there is no such cell or part.
    QQuickItem *find(const QString &name, int section) const
    {
        QList<QQuickItem *> cells;
        collect(panel->rootObject(), QStringLiteral("sectionCell"), cells);
        for (QQuickItem *candidate : cells) {
            if (candidate->property("info").value<QObject *>() != &sections.at(section)->info)
                continue;
            if (name == QLatin1String("sectionCell"))
                return candidate;
            QList<QQuickItem *> parts;
            collect(candidate, name, parts);
            return parts.value(0);
        }
        return nullptr;
    }
};

} // namespace

class TestSectionPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loads();
    void visibleSectionsShareTheRowEqually();
    void badgeShowsTheIndicatorText();
    void badgeStaysInsideItsCell_data();
    void badgeStaysInsideItsCell();
    void onlyTheActiveSectionShowsItsTitle();
    void clickMakesTheSectionCurrent();
    void firstLayoutIsDrawnAsItIs();

private:
    // Shared by all tests of the class, since the bars use its QML engine.
    std::unique_ptr<Application> application;
};

void TestSectionPanel::initTestCase()
{
    // Stops the run here if the QML resources are not built in, rather than in every later test
    // with a less direct message.
    QVERIFY(QFile::exists(QStringLiteral(":/qml/Component/KorvainImage.qml")));
    Application::registerQmlTypes();
    application = std::make_unique<Application>();
}

void TestSectionPanel::cleanupTestCase()
{
    // Ends the application right after the last test, without waiting for the destructor of the
    // test object.
    application.reset();
}

void TestSectionPanel::loads()
{
    Bar bar;
    QCOMPARE(bar.panel->status(), QQuickWidget::Ready);
    // value(0) gives an empty error on an empty list, where first() would not be allowed.
    QVERIFY2(bar.panel->errors().isEmpty(), qPrintable(bar.panel->errors().value(0).toString()));
    // The bar must run in the application's engine and not in one of its own.
    QCOMPARE(bar.panel->engine(), application->engine());
    QCOMPARE(bar.panel->resizeMode(), QQuickWidget::SizeRootObjectToView);
    QCOMPARE(bar.panel->rootObject()->width(), 520.0);
}

void TestSectionPanel::visibleSectionsShareTheRowEqually()
{
    Bar bar;
    for (int i = 0; i < 5; ++i)
        QTRY_COMPARE(bar.cell(i)->width(), 100.0);

    // Hiding one section leaves four to share the row: 500 / 4 = 125, and the last cell starts at
    // 3 * 125 = 375.
    bar.sections.at(2)->info.setVisible(false);
    QVERIFY(!bar.cell(2)->isVisible());
    for (int i : {0, 1, 3, 4})
        QTRY_COMPARE(bar.cell(i)->width(), 125.0);
    QTRY_COMPARE(bar.cell(4)->x(), 375.0);
}

void TestSectionPanel::badgeShowsTheIndicatorText()
{
    Bar bar;
    // The same item is checked before and after the text changes, so the badge has to be shown and
    // hidden, not created anew.
    QQuickItem *badge = bar.find(QStringLiteral("sectionBadge"), 1);
    QVERIFY(badge);
    QVERIFY(!badge->isVisible());

    bar.sections.at(1)->info.setIndicatorText(QStringLiteral("3"));
    QVERIFY(badge->isVisible());
    QCOMPARE(bar.find(QStringLiteral("sectionBadgeText"), 1)->property("text").toString(),
             QStringLiteral("3"));
    QCOMPARE(badge->property("color").value<QColor>(), QColor(Qt::red));

    bar.sections.at(1)->info.setIndicatorText(QString());
    QVERIFY(!badge->isVisible());
}

// In the program's narrow bar a cell is hardly wider than its icon: the count sits on the icon's
// upper right corner and never reaches over the next section's icon.
void TestSectionPanel::badgeStaysInsideItsCell_data()
{
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("count");
    // At 230 px the row is 210 wide and a cell 42, hardly more than the current icon's 32. At 520
    // a cell is 100.
    QTest::newRow("narrow, current, 5") << 230 << 1 << QStringLiteral("5");
    QTest::newRow("narrow, current, 42") << 230 << 1 << QStringLiteral("42");
    QTest::newRow("narrow, other, 128") << 230 << 3 << QStringLiteral("128");
    QTest::newRow("narrow, last, 7") << 230 << 4 << QStringLiteral("7");
    QTest::newRow("wide, current, 5") << 520 << 1 << QStringLiteral("5");
}

void TestSectionPanel::badgeStaysInsideItsCell()
{
    QFETCH(int, barWidth);
    QFETCH(int, section);
    QFETCH(QString, count);
    Bar bar;
    bar.panel->resize(barWidth, 66);
    QTRY_COMPARE(bar.cell(section)->width(), (barWidth - 20) / 5.0);
    QQuickItem *icon = bar.find(QStringLiteral("sectionIcon"), section);
    // The icon is 32 px in the current section and 24 in the others. Both sizes are waited for,
    // because the badge's place is measured against the icon and a running animation would give
    // passing values.
    QTRY_COMPARE(icon->width(), section == 1 ? 32.0 : 24.0);
    bar.sections.at(section)->info.setIndicatorText(count);

    // Badge, icon and cell may have different parents, so their own coordinates cannot be
    // compared. Scene coordinates can.
    const auto sceneRect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    QQuickItem *badge = bar.find(QStringLiteral("sectionBadge"), section);
    QVERIFY(badge->isVisible());
    const QRectF shown = sceneRect(badge);
    const QRectF own = sceneRect(bar.cell(section));
    QVERIFY2(own.contains(shown), qPrintable(QStringLiteral("badge %1,%2 %3x%4 outside its cell "
                                                            "%5..%6")
                                                 .arg(shown.x())
                                                 .arg(shown.y())
                                                 .arg(shown.width())
                                                 .arg(shown.height())
                                                 .arg(own.left())
                                                 .arg(own.right())));
    // The badge has to cover the icon's upper right corner, so keeping it inside the cell by
    // moving it elsewhere would fail.
    QVERIFY(shown.contains(sceneRect(icon).topRight()));
    // The implicit width is what the text needs by itself, so this fails if a long count such as
    // 128 is wider than its badge.
    QVERIFY(bar.find(QStringLiteral("sectionBadgeText"), section)->property("implicitWidth")
                .toReal() <= shown.width());
}

void TestSectionPanel::onlyTheActiveSectionShowsItsTitle()
{
    Bar bar;
    QQuickItem *active = bar.find(QStringLiteral("sectionTitle"), 1);
    QQuickItem *other = bar.find(QStringLiteral("sectionTitle"), 0);
    QVERIFY(active->isVisible());
    QCOMPARE(active->property("text").toString(), QStringLiteral("Чаты"));
    QVERIFY(!other->isVisible());
    QTRY_COMPARE(bar.find(QStringLiteral("sectionIcon"), 1)->width(), 32.0);
    QTRY_COMPARE(bar.find(QStringLiteral("sectionIcon"), 0)->width(), 24.0);
}

void TestSectionPanel::clickMakesTheSectionCurrent()
{
    Bar bar;
    QVERIFY(QTest::qWaitForWindowExposed(&bar.area));
    // The click point is computed from the cell's geometry, so the cells must have reached their
    // final width first. (50, 32) is then about the middle of a 100 px cell.
    QTRY_COMPARE(bar.cell(3)->width(), 100.0);
    const QPointF centre = bar.cell(3)->mapToScene(QPointF(50, 32));
    QTest::mouseClick(bar.panel, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTRY_COMPARE(bar.controller.current(), bar.sections.at(3)->info.id());
    QVERIFY(bar.sections.at(3)->info.active());
    QVERIFY(!bar.sections.at(1)->info.active());
}

// Built as the application page builds it: the bar in the column's layout, sized only when the
// page is shown, and the section made current after the bar exists. Its first frame shows the
// cells and the current icon at their size; only later changes are animated.
void TestSectionPanel::firstLayoutIsDrawnAsItIs()
{
    QWidget area;
    area.resize(520, 200);
    AppSectionController controller;
    auto *column = new QVBoxLayout(&area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(controller.leftLayout());
    QList<AppSection *> sections;
    for (const char *title : {"Контакты", "Чаты", "Файлы", "Заметки", "Настройки"}) {
        sections << new PanelSection(QString::fromUtf8(title));
        controller.addSection(sections.last());
    }
    auto *panel = new AppSectionPanel(&controller, &area);
    // Declared after the controller and so destroyed before it, the same order the fixture's
    // destructor keeps. The window then no longer has the panel among its children.
    const std::unique_ptr<AppSectionPanel> panelFirst(panel);
    panel->setMinimumHeight(65);
    column->addWidget(panel, 0, Qt::AlignBottom);
    controller.setCurrent(sections.at(1)->info.id());

    QList<QQuickItem *> cells;
    // The cells exist before the page is shown, which allows them to be collected here and
    // measured during the first frame.
    collect(panel->rootObject(), QStringLiteral("sectionCell"), cells);
    QCOMPARE(cells.size(), 5);
    QList<qreal> firstDrawn;
    qreal firstIconSize = 0;
    // Connected before show(), or the first frame could be missed. The direct connection runs the
    // function within the signal, before later frames can change the sizes, and the filled list
    // makes it skip every frame after the first.
    QObject::connect(
        panel->quickWindow(), &QQuickWindow::afterRendering, panel,
        [&] {
            if (!firstDrawn.isEmpty())
                return;
            for (QQuickItem *cell : cells)
                firstDrawn << cell->width();
            QList<QQuickItem *> icons;
            collect(cells.at(1), QStringLiteral("sectionIcon"), icons);
            firstIconSize = icons.value(0)->width();
        },
        Qt::DirectConnection);

    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QTRY_COMPARE(firstDrawn.size(), 5);
    // Compared without waiting: a cell growing towards its size would have been recorded at a
    // smaller width.
    for (qreal width : firstDrawn)
        QCOMPARE(width, 100.0);
    QCOMPARE(firstIconSize, 32.0);

    sections.at(4)->info.setVisible(false);
    // Straight after the change the width is still the old one, which shows that the way to 500 /
    // 4 = 125 is animated and not a jump.
    QCOMPARE(cells.at(0)->width(), 100.0);
    QTRY_COMPARE(cells.at(0)->width(), 125.0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSectionPanel)
#include "tst_sectionpanel.moc"
