// The main window at its smallest, in both interface languages: every page it can show, each
// section of the application area and each settings page among them, lays out without a part
// squeezed under its own minimum, overlapping a sibling or reaching outside its parent.
#include "MainWindowTestMain.h"

#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SecurityWidget.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlListProperty>
#include <QSplitter>
#include <QStackedWidget>
#include <QTranslator>

#include <functional>

namespace {

bool holds(QLayout *layout, QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// Placed by its parent: by the parent's layout or a splitter. Scrolled contents, list rows and the
// insides of compound widgets (a line edit's button, a spin box's editor) are placed otherwise.
bool placedByParent(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return false;
    // A splitter's handle reaches over its neighbours' edges to be easier to grab.
    if (qobject_cast<QSplitter *>(parent))
        return !qobject_cast<QSplitterHandle *>(widget);
    return parent->layout() && holds(parent->layout(), widget);
}

// The least a layout gives a widget when there is room for it.
QSize leastSize(QWidget *widget)
{
    QSize least = widget->minimumSizeHint();
    if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        least.setWidth(0);
    if (widget->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
        least.setHeight(0);
    if (widget->hasHeightForWidth())
        least.setHeight(widget->heightForWidth(widget->width()));
    if (widget->minimumWidth() > 0)
        least.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0)
        least.setHeight(widget->minimumHeight());
    return least.boundedTo(widget->maximumSize());
}

QString describe(QWidget *widget)
{
    const QRect g = widget->geometry();
    return QStringLiteral("%1 \"%2\" %3x%4+%5+%6")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(g.width())
        .arg(g.height())
        .arg(g.x())
        .arg(g.y());
}

// What is wrong with the page as it is laid out now; empty when every part fits.
QStringList layoutFaults(QWidget *page)
{
    QStringList faults;
    QList<QWidget *> shown;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (widget->isVisible() && placedByParent(widget))
            shown << widget;
    }
    for (QWidget *widget : qAsConst(shown)) {
        const QSize least = leastSize(widget);
        if (widget->width() < least.width() || widget->height() < least.height()) {
            faults << QStringLiteral("%1 squeezed under %2x%3")
                          .arg(describe(widget))
                          .arg(least.width())
                          .arg(least.height());
        }
        if (!widget->parentWidget()->rect().contains(widget->geometry()))
            faults << describe(widget) + QStringLiteral(" outside ") +
                          describe(widget->parentWidget());
        for (QWidget *other : qAsConst(shown)) {
            if (other != widget && other->parentWidget() == widget->parentWidget() &&
                widget < other && widget->geometry().intersects(other->geometry()))
                faults << describe(widget) + QStringLiteral(" overlaps ") + describe(other);
        }
    }
    return faults;
}

QList<AppSectionInfo *> sectionsOf(AppSectionController *controller)
{
    QQmlListProperty<AppSectionInfo> list = controller->list();
    QList<AppSectionInfo *> result;
    for (int i = 0; i < list.count(&list); ++i)
        result << list.at(&list, i);
    return result;
}

// The application's translators are out while the interface is shown in Russian, its source
// language.
class Russian {
public:
    Russian()
    {
        for (QTranslator *translator : Application::Get()->findChildren<QTranslator *>()) {
            if (QCoreApplication::removeTranslator(translator))
                removed << translator;
        }
    }
    ~Russian()
    {
        for (QTranslator *translator : qAsConst(removed))
            QCoreApplication::installTranslator(translator);
    }

private:
    QList<QTranslator *> removed;
};

} // namespace

class TestPagesFit : public QObject {
    Q_OBJECT
private slots:
    void everyPageFitsTheSmallestWindow_data();
    void everyPageFitsTheSmallestWindow();

private:
    void checkAtMinimum(MainWindow &window, const QString &name);
    QString language;
    QStringList faults;
};

void TestPagesFit::checkAtMinimum(MainWindow &window, const QString &name)
{
    // The window's minimum as the shown page leaves it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QWidget *page = window.currentPage();
    // Every page's own minimum is within the window's.
    const QSize need = page->minimumSizeHint();
    const QSize minimum = window.minimumSize();
    if (need.width() > minimum.width() || need.height() > minimum.height())
        faults << QStringLiteral("%1: needs %2x%3, the window may be %4x%5")
                      .arg(name)
                      .arg(need.width())
                      .arg(need.height())
                      .arg(minimum.width())
                      .arg(minimum.height());
    window.resize(minimum);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QVERIFY2(window.size() == minimum, qPrintable(name));
    for (const QString &fault : layoutFaults(page))
        faults << name + QStringLiteral(": ") + fault;
    const QString file = QStringLiteral("window-minimum-%1-%2.png").arg(language, name);
    QVERIFY(window.grab().save(
        QDir(QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR"))).filePath(file), "PNG"));
}

void TestPagesFit::everyPageFitsTheSmallestWindow_data()
{
    QTest::addColumn<bool>("russian");
    QTest::newRow("ru") << true;
    QTest::newRow("en") << false;
}

void TestPagesFit::everyPageFitsTheSmallestWindow()
{
    QFETCH(bool, russian);
    language = QLatin1String(QTest::currentDataTag());
    faults.clear();
    std::unique_ptr<Russian> source(russian ? new Russian : nullptr);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<std::pair<const char *, void (MainWindow::*)()>> pages = {
        {"server-selector", &MainWindow::showServerSelector},
        {"server-editor", &MainWindow::showServerEditor},
        {"log-in", &MainWindow::showAuthorisation},
        {"password-reset", &MainWindow::showResetPassword},
        {"registration-code", &MainWindow::showRegistrationCode},
        {"registration", &MainWindow::showRegistration},
        {"loading", &MainWindow::showLoadingWithDisconnectButton},
    };
    for (const auto &page : pages) {
        (window.*page.second)();
        checkAtMinimum(window, QLatin1String(page.first));
    }

    window.showDoubleWidget();
    DoubleWidget *area = window.applicationPage();
    QVERIFY(area);
    // An administrator's: every page at its fullest.
    area->onLogin(true);
    const QList<AppSectionInfo *> sections = sectionsOf(area->sectionController());
    for (int at = 0; at < sections.size(); ++at) {
        AppSectionInfo *section = sections.at(at);
        area->sectionController()->setCurrent(section->id());
        const QString name = QStringLiteral("section-%1").arg(at);
        auto *security = area->findChild<SecurityWidget *>();
        auto *settingsPages = qobject_cast<QStackedWidget *>(security->parentWidget());
        if (section->id() != area->settingsId()) {
            checkAtMinimum(window, name);
            continue;
        }
        for (int i = 0; i < settingsPages->count(); ++i) {
            settingsPages->setCurrentIndex(i);
            QWidget *settingsPage = settingsPages->currentWidget();
            if (settingsPage == security) {
                // At its tallest: every control and status line shown.
                security->init();
                security->findChild<QGroupBox *>("autoFoldingGroupBox")->setChecked(true);
                security->findChild<QPushButton *>("saveBtn")->click();
                security->findChild<QLineEdit *>("passEdit")->insert(QStringLiteral("x"));
                security->findChild<QPushButton *>("saveBlockPass")->click();
            }
            checkAtMinimum(window, name + QLatin1Char('-') +
                                       QLatin1String(settingsPage->metaObject()->className()));
        }
    }

    window.showPincode();
    checkAtMinimum(window, QStringLiteral("pin"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestPagesFit)
#include "tst_pagesfit.moc"
