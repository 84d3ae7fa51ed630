/*
 * Exercises the rows of the contact panel from the inside out: first the avatar icon with its
 * initials, picture and status dot, then the user, group and search rows, and last the list widget
 * that holds them. The tests look at child widgets by object name, at single pixels of grabbed
 * images and at recorded signals. They share the ContactList and ServerParameters singletons, so
 * contacts are loaded before each test and both are put back after it; a test may therefore change
 * a user or add contacts freely.
 */
#include "PanelFixtures.h"

#include "contacts/ContactListWidget.h"
#include "contacts/HeadersClickHandler.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdGroupView.h"
#include "contacts/ZdIconWidget.h"
#include "contacts/ZdSearchItemView.h"
#include "contacts/ZdUserView.h"

#include <QBuffer>
#include <QLabel>
#include <QListWidget>

namespace {
// A 4 x 4 red PNG, Base64 (made here with QImage, read back by the widget).
QByteArray redPngBase64()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the PNG is there once save() returns. The result
    // carries no "data:" prefix, and Base64 has no commas, so any comma a test sees was put there
    // by its own data row.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

// Reads the rows from top to bottom through their item widgets. An item without a contact view or
// without a model yields "?" instead of being skipped, so the length of the result always equals
// the number of items.
QStringList rowNames(ContactListWidget &widget)
{
    auto *list = widget.findChild<QListWidget *>();
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        auto *row = qobject_cast<AbstractContactListItemView *>(list->itemWidget(list->item(i)));
        names << (row && row->model() ? row->model()->name() : QStringLiteral("?"));
    }
    return names;
}

QListWidgetItem *entry(ContactListWidget &widget, int row)
{
    return widget.findChild<QListWidget *>()->item(row);
}
} // namespace

class TestContactRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initials_data();
    void initials();
    void avatarData_data();
    void avatarData();
    void statusDot();
    void userRow();
    void userRowFollowsPresenceNotAuth();
    void userRowHiddenLogin();
    void groupRowFolds();
    void searchItemRow();

    void listShowsGivenItems();
    void listSearchIsCaseSensitive();
    void newContactsJoinOnlyTheListOfAll();
    void userDeletedRemovesUpperRow();
    void listSignals();

private:
    void save(QWidget &widget, const QString &name);
};

void TestContactRows::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant and needs pointer types known to the meta-type
    // system; listSignals reads a ZD_User * back that way.
    qRegisterMetaType<ZD_User *>();
    qRegisterMetaType<ZD_Group *>();
}

void TestContactRows::init()
{
    // The ids the tests look up, such as users 5 and 6, groups 3 and 4 and chat 20, come from this
    // list, so it has to be loaded before a test body runs.
    panel::loadFixtureList();
}

void TestContactRows::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, and after each data row. userRowHiddenLogin
    // changes this shared instance, which is why it is given an empty object here.
    ServerParameters::instance()->fromJson(QJsonObject());
    fixtures::reset();
}

void TestContactRows::save(QWidget &widget, const QString &name)
{
    // A failing QVERIFY returns only from this helper: the test is marked as failed, yet the
    // calling test function runs on.
    QVERIFY(widget.grab().save(panel::pictureDir().filePath(name), "PNG"));
}

void TestContactRows::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // Two words or more give the first letter of the first two, and the third is ignored. A single
    // word gives its first two letters, or just one if it has no more.
    QTest::newRow("three words") << "Иван Петров Сидорович"
                                 << "ИП";
    QTest::newRow("one word") << "john"
                              << "JO";
    QTest::newRow("one letter") << "x"
                                << "X";
    // Runs of blanks count as one separator and outer blanks do not count, so the words are anna,
    // and, maria, which makes "AA".
    QTest::newRow("blanks around and between") << "  anna   and maria "
                                               << "AA";
    QTest::newRow("two words among blanks") << "  anna    maria  "
                                            << "AM";
    QTest::newRow("empty") << ""
                           << "";
}

void TestContactRows::initials()
{
    QFETCH(QString, name);
    ZdIconWidget icon;
    // Starting with some text lets the "empty" row prove that an empty name clears the label, not
    // merely that it was blank before.
    icon.setText(QStringLiteral("old"));
    icon.setInitials(name);
    QTEST(icon.text(), "initials");
}

void TestContactRows::avatarData_data()
{
    QTest::addColumn<QByteArray>("iconData");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("text");
    const QByteArray png = redPngBase64();
    QTest::newRow("data URL") << "data:image/png;base64," + png << true << "";
    // The picture is taken from the part after the first comma. With no comma there is no such
    // part, so even valid image data falls back to the initials of "Anna Nova".
    QTest::newRow("no comma, though a picture") << png << false << "AN";
    QTest::newRow("empty") << QByteArray() << false << "AN";
    QTest::newRow("three parts: the middle one") << "x," + png + ",garbage" << true << "";
    // Here a second part exists but gives no image. Neither picture nor initials are expected: the
    // fallback depends on the part being absent, not on decoding having failed.
    QTest::newRow("unreadable picture") << QByteArray("data:image/png;base64,AAAA") << false << "";
}

void TestContactRows::avatarData()
{
    QFETCH(QByteArray, iconData);
    ZdIconWidget icon;
    showAvatar(&icon, iconData, QStringLiteral("Anna Nova"));
    QTEST(!icon.pixmap(Qt::ReturnByValue).isNull(), "picture");
    QTEST(icon.text(), "text");
}

void TestContactRows::statusDot()
{
    ZdIconWidget icon;
    icon.setFixedSize(40, 40);
    icon.setStyleSheet(QStringLiteral("background: transparent;"));
    showAvatar(&icon, "data:image/png;base64," + redPngBase64(), QString());
    // The image without a dot has to be grabbed before the status is switched on, as it is the
    // reference for the pixels compared below.
    const QImage plain = icon.grab().toImage();
    QVERIFY(!icon.showStatus());
    icon.setStatusColor(QColor(54, 97, 171));
    icon.setShowStatus(true);
    const QImage dotted = icon.grab().toImage();
    save(icon, QStringLiteral("avatar-picture-dot.png"));
    // The picture fills the circle; the dot is a quarter of the size in the corner, x/y 30..39.
    QCOMPARE(dotted.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(dotted.pixelColor(33, 33), QColor(54, 97, 171));
    // The centre of pixel 33,33 is about 19.1 from the middle of the icon, just within the radius
    // of 20, so without a dot it shows the picture.
    QCOMPARE(plain.pixelColor(33, 33), QColor(Qt::red));
    // Pixel 28,35 lies just left of the dot's square and must not change when the dot is drawn.
    QCOMPARE(dotted.pixelColor(28, 35), plain.pixelColor(28, 35));
    // The corner pixel is about 26 from the middle, outside the circle. It can only be transparent
    // because the style sheet above removes the background.
    QCOMPARE(qAlpha(dotted.pixel(1, 1)), 0);
}

void TestContactRows::userRow()
{
    ZD_User *anna = ContactList::instance()->findUser(5);
    ZdUserView row(anna);
    row.resize(220, 60);
    save(row, QStringLiteral("row-user.png"));
    QCOMPARE(row.objectName(), QStringLiteral("ZdUserView"));
    QCOMPARE(row.model(), anna);
    QCOMPARE(row.findChild<QLabel *>("name")->text(), QStringLiteral("Anna"));
    QCOMPARE(row.findChild<QLabel *>("login")->text(), QStringLiteral("anna"));
    auto *icon = row.findChild<ZdIconWidget *>("icon");
    QCOMPARE(icon->text(), QStringLiteral("AN"));
    QVERIFY(icon->showStatus());
    QCOMPARE(row.findChild<QLabel *>("name")->property("authed").toBool(), true);
    // The factory makes views for users only: a chat yields null.
    QCOMPARE(createUserView(ContactList::instance()->findChat(20)), nullptr);
    std::unique_ptr<ZdUserView> made(createUserView(anna));
    // The view comes without a parent, so the caller owns it; here the unique_ptr deletes it.
    QVERIFY(made && !made->parent());
}

void TestContactRows::userRowFollowsPresenceNotAuth()
{
    ZD_User *boris = ContactList::instance()->findUser(6); // requested, offline
    ZdUserView row(boris);
    row.resize(220, 60);
    // Samples the middle of the dot: 10 for the icon's offset in the row plus 35, the middle of
    // 30..39. Each call grabs anew and so sees the current state.
    const auto dot = [&row] { return row.grab().toImage().pixelColor(10 + 35, 10 + 35); };
    const auto nameColour = [&row] {
        auto *name = row.findChild<QLabel *>("name");
        return name->palette().color(name->foregroundRole());
    };
    QCOMPARE(dot(), QColor(217, 217, 217));
    QCOMPARE(nameColour(), QColor(136, 138, 133));
    boris->setStatus(CLDeclarations::Online);
    QCOMPARE(dot(), QColor(54, 97, 171));
    // A live row repaints its dot when the presence changes, but its name keeps the grey after the
    // user becomes authorised. Only the row built below for an already authorised user has the
    // blue name.
    boris->setAuthType(CLDeclarations::Authed);
    QCOMPARE(nameColour(), QColor(136, 138, 133));

    ZdUserView authed(ContactList::instance()->findUser(5));
    // This row is never grabbed, so its style has to be applied by hand, children included, before
    // the label's palette can be read.
    authed.ensurePolished();
    auto *name = authed.findChild<QLabel *>("name");
    QCOMPARE(name->palette().color(name->foregroundRole()), QColor(54, 97, 171));
}

void TestContactRows::userRowHiddenLogin()
{
    // The parameter is set before the row is built, so the row is constructed with it already in
    // force.
    ServerParameters::instance()->fromJson(QJsonObject{{"HIDDEN_LOGINS", true}});
    ZdUserView row(ContactList::instance()->findUser(5));
    // The row is never shown, so isVisible() would be false for any label. isHidden() tells
    // whether the label itself was hidden.
    QVERIFY(row.findChild<QLabel *>("login")->isHidden());
}

void TestContactRows::groupRowFolds()
{
    ZD_Group *friends = ContactList::instance()->findGroup(4);
    ZdGroupView row(friends);
    QCOMPARE(row.model(), friends);
    auto *header = row.findChild<QWidget *>("header");
    auto *container = row.findChild<QWidget *>("container");
    auto *icon = row.findChild<QLabel *>("dropDownIcon");
    const QImage collapsed(":/style/newStyle/pics/contact-list/group_collapsed.png");
    const QImage expanded(":/style/newStyle/pics/contact-list/group_expanded.png");
    QVERIFY(!collapsed.isNull() && !expanded.isNull());
    QCOMPARE(row.findChild<QLabel *>("name")->text(), QStringLiteral("Friends"));
    QCOMPARE(container->findChildren<ZdUserView *>().size(), 2);
    QVERIFY(container->isHidden());
    // QImage treats images of different formats as unequal, so the file's image is first converted
    // to the format of the shown pixmap.
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(),
             collapsed.convertToFormat(icon->pixmap(Qt::ReturnByValue).toImage().format()));

    // Only the left button folds: the right press leaves the container hidden, the first left
    // press opens it and the next closes it again.
    QTest::mousePress(header, Qt::RightButton);
    QVERIFY(container->isHidden());
    QTest::mousePress(header, Qt::LeftButton);
    QVERIFY(!container->isHidden());
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(),
             expanded.convertToFormat(icon->pixmap(Qt::ReturnByValue).toImage().format()));
    row.resize(220, 200);
    save(row, QStringLiteral("row-group-expanded.png"));
    QTest::mousePress(header, Qt::LeftButton);
    QVERIFY(container->isHidden());

    // The filter lets the press through to the header.
    HeadersClickHandler handler;
    QSignalSpy clicked(&handler, &HeadersClickHandler::onHeaderClicked);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, {});
    // Calling through QObject uses the public declaration of eventFilter() and still reaches the
    // handler's override. A false result means the event is not swallowed.
    QVERIFY(!static_cast<QObject &>(handler).eventFilter(header, &press));
    QCOMPARE(clicked.count(), 1);
}

void TestContactRows::searchItemRow()
{
    // The row keeps a pointer to this item, as model() shows. Declared first, the item is
    // destroyed after the row.
    ZD_SearchItem item(QJsonObject{{"id", 77}, {"name", "Zed Found"}});
    ZdSearchItemView row(&item);
    QCOMPARE(row.model(), &item);
    QCOMPARE(row.findChild<QLabel *>("name")->text(), QStringLiteral("Zed Found"));
    QCOMPARE(row.findChild<ZdIconWidget *>("icon")->text(), QStringLiteral("ZF"));
    QVERIFY(!row.findChild<ZdIconWidget *>("icon")->showStatus());
    QCOMPARE(row.findChild<QLabel *>("status")->text(), QStringLiteral("нет в списке контактов"));
}

void TestContactRows::listShowsGivenItems()
{
    ZD_Chat *project = ContactList::instance()->findChat(20);
    ContactListWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("ContactListWidget"));
    ZDModelList members = project->members(); // Me Myself, Anna, Boris (42 unknown)
    widget.setContacts(members);
    QCOMPARE(rowNames(widget), QStringList({"Me Myself", "Anna", "Boris"}));
    // A second call replaces the rows instead of adding to them: without the first member, two are
    // left.
    widget.setContacts(members.mid(1));
    QCOMPARE(rowNames(widget), QStringList({"Anna", "Boris"}));
    // Neither the chat nor the null entry gets a row and neither stops the fill; only group 3
    // appears.
    widget.setContacts({project, ContactList::instance()->findGroup(3), nullptr});
    QCOMPARE(rowNames(widget), QStringList({"Работа"}));
}

void TestContactRows::listSearchIsCaseSensitive()
{
    ContactListWidget widget;
    // Organised by groups: the search matches group names.
    widget.search(QStringLiteral("Fri"));
    QCOMPARE(rowNames(widget), QStringList({"Friends"}));
    widget.search(QStringLiteral("fri"));
    QCOMPARE(rowNames(widget), QStringList());
    // An empty text lifts the filter, so all three groups are back after the search that matched
    // nothing.
    widget.search(QString());
    QCOMPARE(rowNames(widget).size(), 3);
}

void TestContactRows::newContactsJoinOnlyTheListOfAll()
{
    ContactListWidget members;
    members.setContacts(ContactList::instance()->findChat(20)->members());
    ContactListWidget all;
    all.showAllContactList();
    // The count taken before the additions lets mid(before) below pick out just the appended rows,
    // which come at the end in order of arrival.
    const int before = rowNames(all).size();
    auto *zoya = new ZD_User(QJsonObject{{"id", 50}, {"name", "Zoya"}, {"auth", "authed"}});
    ContactList::instance()->addUser(zoya);
    auto *group = new ZD_Group(QJsonObject{{"id", 51}, {"name", "New"}});
    ContactList::instance()->addGroup(group);
    // The list announces no added group itself; its signal is declared for the views.
    emit ContactList::instance()->sgGroupAdded(group);
    QCOMPARE(rowNames(members), QStringList({"Me Myself", "Anna", "Boris"}));
    QCOMPARE(rowNames(all).size(), before + 2);
    QCOMPARE(rowNames(all).mid(before), QStringList({"Zoya", "New"}));
    // A list that became a given list stops following.
    all.setContacts({zoya});
    // Yan is added to the shared list after the switch; had the widget still been following, a
    // second row would show up here.
    ContactList::instance()->addUser(new ZD_User(QJsonObject{{"id", 52}, {"name", "Yan"}}));
    QCOMPARE(rowNames(all), QStringList({"Zoya"}));
}

void TestContactRows::userDeletedRemovesUpperRow()
{
    ZD_User *anna = ContactList::instance()->findUser(5);
    ContactListWidget widget;
    // Anna is listed twice on purpose. Removal takes the first match from the top, so Anna, Boris,
    // Anna becomes Boris, Anna.
    widget.setContacts({anna, ContactList::instance()->findUser(6), anna});
    // The slot is called by name through the meta-object, so renaming it still compiles and only
    // fails here at run time.
    QVERIFY(QMetaObject::invokeMethod(&widget, "userDeleted", Q_ARG(ZD_User *, anna)));
    QCOMPARE(rowNames(widget), QStringList({"Boris", "Anna"}));
    // Group 3 has no row in this list, so its removal must leave the rows as they are.
    QVERIFY(QMetaObject::invokeMethod(&widget, "groupDeleted",
                                      Q_ARG(ZD_Group *, ContactList::instance()->findGroup(3))));
    QCOMPARE(rowNames(widget), QStringList({"Boris", "Anna"}));
}

void TestContactRows::listSignals()
{
    ContactList *list = ContactList::instance();
    ContactListWidget widget;
    widget.setContacts({list->findUser(5), list->findGroup(3)});
    auto *view = widget.findChild<QListWidget *>();
    QSignalSpy userClicked(&widget, &ContactListWidget::user_clicked);
    QSignalSpy groupClicked(&widget, &ContactListWidget::group_clicked);
    QSignalSpy userDouble(&widget, &ContactListWidget::user_dblclicked);
    QSignalSpy userMenu(&widget, &ContactListWidget::user_contextMenu);
    QSignalSpy groupMenu(&widget, &ContactListWidget::group_contextMenu);

    // The inner view's signals are emitted directly, without real mouse events. Row 0 is a user
    // and row 1 a group, so each spy shows whether the widget picks its own signal by the kind of
    // model.
    emit view->itemClicked(entry(widget, 0));
    emit view->itemClicked(entry(widget, 1));
    emit view->itemDoubleClicked(entry(widget, 0));
    emit view->itemDoubleClicked(entry(widget, 1));
    QCOMPARE(userClicked.count(), 1);
    QCOMPARE(userClicked.first().at(0).value<ZD_User *>(), list->findUser(5));
    QCOMPARE(groupClicked.count(), 1);
    // Both rows were double-clicked, but the one on the group must not be reported as a user's.
    QCOMPARE(userDouble.count(), 1);

    const QPoint onGroup = view->visualItemRect(entry(widget, 1)).center();
    emit view->customContextMenuRequested(onGroup);
    // This point is far below the last row, where there is no item, so no menu signal may follow
    // and the group count stays at 1.
    emit view->customContextMenuRequested(QPoint(5, 5000));
    QCOMPARE(userMenu.count(), 0);
    QCOMPARE(groupMenu.count(), 1);
    // The second argument is the requested position, handed on unchanged in the view's
    // coordinates.
    QCOMPARE(groupMenu.first().at(1).toPoint(), onGroup);
}

QTEST_MAIN(TestContactRows)
#include "tst_contactrows.moc"
