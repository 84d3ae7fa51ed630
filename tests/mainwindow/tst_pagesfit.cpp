// The main window at its smallest and at its default size, in both interface languages: every
// page it can show, each section of the application area and each settings page among them,
// lays out without a part squeezed under its own minimum, overlapping a sibling, reaching
// outside its parent, or, on a QML screen, cut off (PagesFit.h). Pictures of every page land in
// the binary folder (or in KORVAIN_SHOTS).
#include "MainWindowTestMain.h"
#include "PagesFit.h"

#include "app/ServerParameters.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/SecurityWidget.h"

#include <QGroupBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <functional>

using ShowPage = std::function<void(MainWindow &)>;
Q_DECLARE_METATYPE(ShowPage)

namespace {

ShowPage section(int at)
{
    return [at](MainWindow &window) { pagesfit::applicationArea(window, at); };
}

// A settings page, or the page a scroll area in its place holds.
QWidget *settingsPageIn(QWidget *place)
{
    auto *scroll = qobject_cast<QScrollArea *>(place);
    return scroll ? scroll->widget() : place;
}

ShowPage settingsPage(const char *className)
{
    return [className](MainWindow &window) {
        DoubleWidget *area = pagesfit::applicationArea(window);
        area->sectionController()->setCurrent(area->settingsId());
        auto *security = area->findChild<SecurityWidget *>();
        auto *pages = qobject_cast<QStackedWidget *>(security->parentWidget());
        for (int i = 0; i < pages->count(); ++i) {
            if (settingsPageIn(pages->widget(i))->inherits(className))
                pages->setCurrentIndex(i);
        }
        if (pages->currentWidget() == security) {
            // At its tallest: every control and status line shown.
            security->init();
            security->findChild<QGroupBox *>("autoFoldingGroupBox")->setChecked(true);
            security->findChild<QPushButton *>("saveBtn")->click();
            security->findChild<QLineEdit *>("passEdit")->insert(QStringLiteral("x"));
            security->findChild<QPushButton *>("saveBlockPass")->click();
        }
        if (auto *account = qobject_cast<AccountWidget *>(settingsPageIn(pages->currentWidget()))) {
            // At its tallest: both administrator blocks and the save button shown.
            ServerParameters::instance()->fromJson(QJsonObject{{"ENABLE_ADMIN_INVITE", true}});
            account->setAdminMode(true);
            QTest::keyClick(account->findChild<QLineEdit *>("nameEdit"), Qt::Key_A);
            QVERIFY(account->findChild<QWidget *>("inviteNewTeamWidget")->isVisible());
            QVERIFY(account->findChild<QWidget *>("saveBtn")->isVisible());
        }
        QVERIFY(settingsPageIn(pages->currentWidget())->inherits(className));
    };
}

ShowPage windowPage(void (MainWindow::*show)())
{
    return [show](MainWindow &window) { (window.*show)(); };
}

} // namespace

class TestPagesFit : public QObject {
    Q_OBJECT
private slots:
    void everyPageFitsTheWindow_data();
    void everyPageFitsTheWindow();
    void cleanupTestCase() { walk.drop(); }

private:
    pagesfit::Walk walk;
};

void TestPagesFit::everyPageFitsTheWindow_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<ShowPage>("show");
    const QList<std::pair<const char *, ShowPage>> pages = {
        {"server-selector", windowPage(&MainWindow::showServerSelector)},
        {"server-editor", windowPage(&MainWindow::showServerEditor)},
        {"log-in", windowPage(&MainWindow::showAuthorisation)},
        {"password-reset", windowPage(&MainWindow::showResetPassword)},
        {"registration-code", windowPage(&MainWindow::showRegistrationCode)},
        {"registration", windowPage(&MainWindow::showRegistration)},
        {"loading", windowPage(&MainWindow::showLoadingWithDisconnectButton)},
        // The sections in the bar's order: contacts, chats, administration, files, notes.
        {"section-contacts", section(0)},
        {"section-chats", section(1)},
        {"section-admin", section(2)},
        {"section-files", section(3)},
        {"section-notes", section(4)},
        {"settings-account", settingsPage("AccountWidget")},
        {"settings-security", settingsPage("SecurityWidget")},
        {"settings-language", settingsPage("ChoiceOfLanguageWidget")},
        {"settings-calls", settingsPage("CallsSettingsWidget")},
        {"pin", windowPage(&MainWindow::showPincode)},
    };
    for (const char *language : {"ru", "en"}) {
        for (const auto &page : pages)
            QTest::addRow("%s/%s", language, page.first)
                << (language == QLatin1String("ru")) << page.second;
    }
}

void TestPagesFit::everyPageFitsTheWindow()
{
    QFETCH(bool, russian);
    QFETCH(ShowPage, show);
    MainWindow *window = walk.window(russian);
    QVERIFY(window);
    show(*window);
    if (QTest::currentTestFailed())
        return;
    walk.faults.clear();
    walk.checkPage(QLatin1String(QTest::currentDataTag()));
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QLatin1Char('\n'))));
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestPagesFit)
#include "tst_pagesfit.moc"
