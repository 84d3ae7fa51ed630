// The unit, group and user dialogs on a small organisation without a server: what the table
// buttons and "Сохранить" do when there is nothing to send, and the pictures of the unit tree
// and of the tables. Frames are read at the connection's tap.
#include "InterfaceLanguage.h"
#include "OrganisationFixture.h"
#include "SandboxTestMain.h"

#include "admin/GroupWidget.h"
#include "admin/Presenter.h"
#include "admin/UnitWidget.h"
#include "admin/UserWidget.h"
#include "app/Application.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "ou/Director.h"

#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QtTest>

#include <functional>
#include <memory>

using logic::ou::Director;

namespace {

const QString BranchOpened =
    QStringLiteral("qrc:/style/newStyle/pics/administration/opened_branch_icon.png");
const QString BranchClosed =
    QStringLiteral("qrc:/style/newStyle/pics/administration/closed_branch_icon.png");
const QString AddPicture = QStringLiteral("qrc:/style/newStyle/pics/administration/add_icon.png");
const QString RemovePicture =
    QStringLiteral("qrc:/style/newStyle/pics/administration/delete_icon.png");
const QString NoChanges = QStringLiteral("Нет изменений для сохранения");

// The fixture organisation's objects the rows open.
enum : int { Sales = 2, Everyone = 10, Smith = 22 };

// Every shown item of the window (pop-ups included) with that object name.
QList<QQuickItem *> shownItems(QQuickWidget *view, const QString &name)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> items{view->quickWindow()->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *candidate = items.takeFirst();
        if (candidate->objectName() == name && candidate->isVisible() && candidate->width() > 0)
            found << candidate;
        items << candidate->childItems();
    }
    return found;
}

QQuickItem *shownItem(QQuickWidget *view, const QString &name, const char *property,
                      const QString &value)
{
    for (QQuickItem *candidate : shownItems(view, name)) {
        if (candidate->property(property).toString() == value)
            return candidate;
    }
    return nullptr;
}

// An item of the page by its object name, or the content of the pop-up of that name.
QQuickItem *item(QQuickWidget *view, const QString &name)
{
    QQuickItem *root = view->rootObject();
    if (!root)
        return nullptr;
    if (auto *found = root->findChild<QQuickItem *>(name))
        return found;
    if (QObject *popup = root->findChild<QObject *>(name))
        return popup->property("contentItem").value<QQuickItem *>();
    return nullptr;
}

QObject *object(QQuickWidget *view, const QString &name)
{
    return view->rootObject() ? view->rootObject()->findChild<QObject *>(name) : nullptr;
}

void click(QQuickWidget *view, QQuickItem *target)
{
    QVERIFY(target);
    QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
    const QPointF middle(target->width() / 2, target->height() / 2);
    QTest::mouseClick(view, Qt::LeftButton, {}, target->mapToScene(middle).toPoint());
}

void accept(QQuickWidget *view, QObject *popup)
{
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    auto *button = popup->property("contentItem")
                       .value<QQuickItem *>()
                       ->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
    QVERIFY(button);
    QTRY_VERIFY(button->isEnabled());
    click(view, button);
    QTRY_VERIFY(!popup->property("visible").toBool());
}

// Brings a page of the dialog forward and waits until it has slid into place.
void showDialogPage(QQuickWidget *view, int index)
{
    QTRY_COMPARE(view->rootObject()->size(), QSizeF(view->size()));
    view->grabFramebuffer();
    QObject *swipe = view->rootObject()->property("swipe").value<QObject *>();
    QVERIFY(swipe);
    swipe->setProperty("currentIndex", index);
    QQuickItem *page = nullptr;
    QVERIFY(QMetaObject::invokeMethod(swipe, "itemAt", Q_RETURN_ARG(QQuickItem *, page),
                                      Q_ARG(int, index)));
    QVERIFY(page);
    auto *swipeItem = qobject_cast<QQuickItem *>(swipe);
    QTRY_VERIFY(page->width() == swipeItem->width() && page->height() > 0);
    QTRY_COMPARE(page->mapToScene(QPointF()).x(), swipeItem->mapToScene(QPointF()).x());
}

bool rootSays(QQuickWidget *view, const char *function)
{
    QVariant result;
    QMetaObject::invokeMethod(view->rootObject(), function, Q_RETURN_ARG(QVariant, result));
    return result.toBool();
}

// The pixel nearest to `colour` inside `area` of the picture, as the largest channel distance.
int nearest(const QImage &picture, const QRect &area, QColor colour)
{
    int best = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            best = qMin(best, qMax(qMax(qAbs(pixel.red() - colour.red()),
                                        qAbs(pixel.green() - colour.green())),
                                   qAbs(pixel.blue() - colour.blue())));
        }
    }
    return best;
}

void savePicture(QWidget *widget, const QString &name)
{
    const QString path = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                         QStringLiteral("/admindialogs-%1.png").arg(name);
    QVERIFY(widget->grab().save(path));
}

} // namespace

class TestAdminDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTableEditsChangeNothing_data();
    void emptyTableEditsChangeNothing();
    void addedThenRemovedChangesNothing();
    void saveWithNothingToSendSaysSoAndCloses_data();
    void saveWithNothingToSendSaysSoAndCloses();
    void noChangesMessageInBothLanguages_data();
    void noChangesMessageInBothLanguages();
    void tableButtonsShowTheirPictures();
    void unitTreeShowsBranchPictures();

private:
    // The editing page of one object of the fixture ("unit", "group" or "user"), shown.
    QQuickWidget *openDialog(const QString &kind);
    QStringList adminFrames() const { return frames.filter(QRegularExpression("^admin\\.")); }

    std::unique_ptr<NetworkGate> gate;
    std::unique_ptr<Director> director;
    std::unique_ptr<QQuickWidget> page;
    QStringList frames;
};

void TestAdminDialogs::initTestCase()
{
    Application::registerQmlTypes();
}

void TestAdminDialogs::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // Commands are built and tapped without a connection.
    gate = std::make_unique<NetworkGate>(WSClient::instance());
    director = std::make_unique<Director>();
    loadOrganisation(director->storage());
    frames.clear();
    WSClient::instance()->setFrameTap([this](const QString &frame) { frames << frame; });
}

void TestAdminDialogs::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    WSClient::instance()->setFrameTap(nullptr);
    page.reset();
    director.reset();
    gate.reset();
}

QQuickWidget *TestAdminDialogs::openDialog(const QString &kind)
{
    logic::ou::Storage *storage = director->storage();
    if (kind == QLatin1String("unit")) {
        auto *unitPage = new UnitWidget(director.get());
        page.reset(unitPage);
        unitPage->setUnit(storage->findUnit(Sales));
        unitPage->setMainPage();
    } else if (kind == QLatin1String("group")) {
        auto *groupPage = new GroupWidget(director.get());
        page.reset(groupPage);
        groupPage->setGroup(storage->findGroup(Everyone));
        groupPage->setMainPage();
    } else {
        // The full view: the administrator box is not offered there.
        auto *userPage = new UserWidget(director.get(), false);
        page.reset(userPage);
        userPage->setUser(storage->findUser(Smith));
        userPage->setMainPage();
    }
    page->resize(900, 720);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()) || page->status() != QQuickWidget::Ready ||
        !page->errors().isEmpty())
        return nullptr;
    return page.get();
}

void TestAdminDialogs::emptyTableEditsChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("dialogPage");
    QTest::addColumn<QString>("table");
    // Empty: the remove button with no row checked; else the picker accepted with none picked.
    QTest::addColumn<QString>("picker");

    QTest::newRow("unit administrators, remove") << "unit" << 1 << "adminTable" << "";
    QTest::newRow("unit administrators, add") << "unit" << 1 << "adminTable" << "adminPicker";
    QTest::newRow("group members, remove") << "group" << 0 << "memberTable" << "";
    QTest::newRow("group members, add") << "group" << 0 << "memberTable" << "memberPicker";
    QTest::newRow("group visibility, remove") << "group" << 1 << "visibilityTable" << "";
    QTest::newRow("group visibility, add")
        << "group" << 1 << "visibilityTable" << "visibilityPicker";
}

// Nothing checked or picked: the page holds no change, so "Сохранить" stays off.
void TestAdminDialogs::emptyTableEditsChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, dialogPage);
    QFETCH(QString, table);
    QFETCH(QString, picker);
    QQuickWidget *view = openDialog(kind);
    QVERIFY(view);
    showDialogPage(view, dialogPage);
    QVERIFY(!item(view, "saveButton")->isEnabled());

    QQuickItem *buttons = item(view, table);
    QVERIFY(buttons);
    if (picker.isEmpty()) {
        click(view, buttons->findChild<QQuickItem *>(QStringLiteral("removeArea")));
    } else {
        click(view, buttons->findChild<QQuickItem *>(QStringLiteral("appendArea")));
        accept(view, object(view, picker));
    }

    QVERIFY(!rootSays(view, "isChange"));
    QVERIFY(!item(view, "saveButton")->isEnabled());
    QVERIFY(adminFrames().isEmpty());
}

// An administrator picked and then removed again leaves the list as it was.
void TestAdminDialogs::addedThenRemovedChangesNothing()
{
    QQuickWidget *view = openDialog(QStringLiteral("unit"));
    QVERIFY(view);
    showDialogPage(view, 1);
    QQuickItem *table = item(view, "adminTable");
    click(view, table->findChild<QQuickItem *>(QStringLiteral("appendArea")));
    QTRY_VERIFY(object(view, "adminPicker")->property("opened").toBool());
    QQuickItem *smith = nullptr;
    QTRY_VERIFY((smith = shownItem(view, "addUserRow", "firstText", "smith")));
    click(view, smith);
    accept(view, object(view, "adminPicker"));
    QTRY_VERIFY(item(view, "saveButton")->isEnabled());

    QTRY_VERIFY((smith = shownItem(view, "adminRow", "firstText", "smith")));
    click(view, smith);
    click(view, table->findChild<QQuickItem *>(QStringLiteral("removeArea")));
    QTRY_VERIFY(!shownItem(view, "adminRow", "firstText", "smith"));

    QVERIFY(!rootSays(view, "isChange"));
    QVERIFY(!item(view, "saveButton")->isEnabled());
    QVERIFY(adminFrames().isEmpty());
}

void TestAdminDialogs::saveWithNothingToSendSaysSoAndCloses_data()
{
    QTest::addColumn<QString>("kind");
    // The page (a property of the dialog's root) and its flag that claims a change.
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("helpUrl");

    QTest::newRow("unit administrators")
        << "unit" << "adminPage" << "isChange" << "qrc:/qml/UnitDialog/HelpPage.qml";
    QTest::newRow("group visibility")
        << "group" << "visibilityPage" << "isChange" << "qrc:/qml/GroupDialog/HelpPage.qml";
    QTest::newRow("group members")
        << "group" << "mainPage" << "membersChanged" << "qrc:/qml/GroupDialog/HelpPage.qml";
    QTest::newRow("user administrator box, full view")
        << "user" << "mainPage.adminBox" << "isChange" << "qrc:/qml/UserDialog/HelpPage.qml";
}

// A page that claims a change its lists do not hold: the save sends nothing, says so, and the
// page closes as after a confirmed save rather than waiting for a reply that never comes.
void TestAdminDialogs::saveWithNothingToSendSaysSoAndCloses()
{
    QFETCH(QString, kind);
    QFETCH(QString, pageName);
    QFETCH(QString, flag);
    QFETCH(QString, helpUrl);
    QQuickWidget *view = openDialog(kind);
    QVERIFY(view);
    showDialogPage(view, 0);
    QObject *target = view->rootObject();
    for (const QString &step : pageName.split(QLatin1Char('.'))) {
        target = target->property(qPrintable(step)).value<QObject *>();
        QVERIFY2(target, qPrintable(step));
    }
    QVERIFY(target->setProperty(qPrintable(flag), true));
    QTRY_VERIFY(item(view, "saveButton")->isEnabled());

    click(view, item(view, "saveButton"));

    QObject *okPopup = object(view, "okPopup");
    QTRY_VERIFY(okPopup->property("visible").toBool());
    QCOMPARE(okPopup->property("message").toString(), NoChanges);
    QVERIFY(adminFrames().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(view->source().toString(), helpUrl, 10000);
    QVERIFY(adminFrames().isEmpty());
}

void TestAdminDialogs::noChangesMessageInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("en") << "en" << "No changes to save";
    QTest::newRow("ru") << "ru" << NoChanges;
}

// The message as the page shows it; the picture is for a look.
void TestAdminDialogs::noChangesMessageInBothLanguages()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    const InterfaceLanguage translation(language);
    QVERIFY(translation.isLoaded());
    QQuickWidget *view = openDialog(QStringLiteral("unit"));
    QVERIFY(view);
    showDialogPage(view, 1);
    view->rootObject()->property("adminPage").value<QObject *>()->setProperty("isChange", true);
    QTRY_VERIFY(item(view, "saveButton")->isEnabled());
    click(view, item(view, "saveButton"));

    QObject *okPopup = object(view, "okPopup");
    QTRY_VERIFY(okPopup->property("opened").toBool());
    // Held open for the picture.
    QMetaObject::invokeMethod(okPopup->property("closeTimer").value<QObject *>(), "stop");
    QMetaObject::invokeMethod(view->rootObject()->property("closeTimer").value<QObject *>(),
                              "stop");
    auto *text = okPopup->findChild<QQuickItem *>(QStringLiteral("popupMessage"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), message);
    // The text fits its line.
    QVERIFY(text->property("lineCount").toInt() == 1);
    savePicture(view, language + QStringLiteral("-no-changes"));
}

void TestAdminDialogs::tableButtonsShowTheirPictures()
{
    QQuickWidget *view = openDialog(QStringLiteral("unit"));
    QVERIFY(view);
    showDialogPage(view, 1);
    QQuickItem *buttons = item(view, "adminTable")->findChild<QQuickItem *>("tableButtons");
    QVERIFY(buttons);
    const QPair<const char *, QString> pictures[] = {{"appendIcon", AddPicture},
                                                     {"removeIcon", RemovePicture}};
    for (const auto &picture : pictures) {
        auto *image = buttons->findChild<QQuickItem *>(QLatin1String(picture.first));
        QVERIFY2(image, picture.first);
        QCOMPARE(image->property("source").toUrl().toString(), picture.second);
        QVERIFY(QFile::exists(picture.second.mid(3)));
        // Image.Ready
        QTRY_COMPARE(image->property("status").toInt(), 1);
        QVERIFY(image->width() > 0 && image->height() > 0);
    }
}

// The tree marks its branches with the two pictures, open or closed, and no longer with text.
void TestAdminDialogs::unitTreeShowsBranchPictures()
{
    for (const QString &picture : {BranchOpened, BranchClosed}) {
        QImage drawn(picture.mid(3));
        QVERIFY2(!drawn.isNull(), qPrintable(picture));
    }

    QQuickWidget tree;
    tree.rootContext()->setContextProperty(QStringLiteral("Director"), director.get());
    tree.rootContext()->setContextProperty(QStringLiteral("Presenter"), director->presenter());
    tree.setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The tree as the full view holds it, under its search box and button.
    tree.setSource(QUrl(QStringLiteral("qrc:/qml/AdminMenu/UnitControl.qml")));
    QCOMPARE(tree.status(), QQuickWidget::Ready);
    tree.resize(360, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    // Closed at first: only the top units are rows, one of them with units below.
    const auto marks = [&tree](const QString &source) {
        QList<QQuickItem *> found;
        for (QQuickItem *image : shownItems(&tree, QStringLiteral("branchIcon"))) {
            if (image->property("source").toUrl().toString() == source)
                found << image;
        }
        return found;
    };
    QTRY_COMPARE(marks(BranchClosed).size(), 1);
    QVERIFY(marks(BranchOpened).isEmpty());
    QVERIFY(QMetaObject::invokeMethod(tree.rootObject(), "open"));
    // Open: Компания and Продажи show their units.
    QTRY_COMPARE(marks(BranchOpened).size(), 2);
    QVERIFY(marks(BranchClosed).isEmpty());

    QImage shot = tree.grabFramebuffer();
    savePicture(&tree, QStringLiteral("tree"));
    for (QQuickItem *image : marks(BranchOpened)) {
        QCOMPARE(image->property("status").toInt(), 1);
        const QRect area = image->mapRectToScene(QRectF(0, 0, image->width(), image->height()))
                               .toAlignedRect()
                               .intersected(shot.rect());
        QVERIFY(!area.isEmpty());
        QVERIFY2(nearest(shot, area, QColor("#3761ab")) < 24,
                 qPrintable(QStringLiteral("%1,%2").arg(area.x()).arg(area.y())));
    }
    // No triangle drawn as text is left anywhere in the tree.
    QList<QQuickItem *> items{tree.quickWindow()->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *candidate = items.takeFirst();
        const QString text = candidate->property("text").toString();
        QVERIFY2(!text.contains(QChar(0x25BE)) && !text.contains(QChar(0x25B8)), qPrintable(text));
        items << candidate->childItems();
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestAdminDialogs)
#include "tst_admindialogs.moc"
