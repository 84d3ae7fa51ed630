/*
 * Checks how the panel's delegate draws a row, by painting into an image and reading pixels back.
 * addRow() puts an item in the test's own model, paint() runs the widget's delegate over it on a
 * flat canvas, and the helpers look for a colour or for columns that differ from the canvas. The
 * widget lends its view, font and delegate; panelPages() alone fills and shows it. Many positions
 * follow from a 44 pixel avatar at x 14, centred in a row 68 high, so a new layout means new
 * numbers in several tests. The saved pictures are not compared with anything.
 */
#include "PanelFixtures.h"

#include "contacts/CLWv2ItemDelegate.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>

namespace {
const QColor blue(0x37, 0x61, 0xab);
const QColor grey(0x99, 0x99, 0x99);
const QColor canvas(0xd0, 0xd0, 0xd0); // neither white nor any colour of the sheet

bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Some pixel of the rectangle has exactly this colour (text has full-coverage pixels).
bool hasColour(const QImage &image, const QRect &rect, const QColor &colour, int tolerance = 2)
{
    // Cut to the image, as pixelColor() needs a coordinate inside it. A rectangle wholly outside
    // leaves nothing to scan and gives false, so a negated check on a misplaced rectangle would
    // pass.
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

// The columns where the row differs from the canvas, between two rows of pixels.
QPair<int, int> inkColumns(const QImage &image, int top, int bottom, int from = 0)
{
    // Both stay -1 if no ink is found. Gaps are not reported: letters at 71 to 75 and 90 to 95
    // give 71 and 95.
    int first = -1;
    int last = -1;
    for (int x = from; x < image.width(); ++x)
        for (int y = top; y <= bottom; ++y)
            if (!near(image.pixelColor(x, y), canvas, 6)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return qMakePair(first, last);
}
} // namespace

class TestPanelPainting : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sizeHints();
    void contactRowGeometry_data();
    void contactRowGeometry();
    void initials_data();
    void initials();
    void unreadBadge_data();
    void unreadBadge();
    void secondLine_data();
    void secondLine();
    void favouriteRow();
    void groupHeader_data();
    void groupHeader();
    void searchHeaderAndHover();
    void panelPages();

private:
    QStandardItem *addRow(const QString &title, int kind,
                          std::initializer_list<std::pair<int, QVariant>> roles = {});
    QImage paint(QStandardItem *item, int height, QStyle::State state = QStyle::State_Enabled,
                 int width = 300);
    void save(const QImage &image, const QString &name);

    std::unique_ptr<ContactListWidgetV2> widget;
    QStandardItemModel model;
};

void TestPanelPainting::init()
{
    widget = std::make_unique<ContactListWidgetV2>();
    model.clear();
}

void TestPanelPainting::cleanup()
{
    widget.reset();
    // The server parameters are shared by the whole process, so the HIDDEN_LOGINS value from
    // secondLine() is cleared here and cannot change what a later test paints.
    ServerParameters::instance()->fromJson(QJsonObject());
    fixtures::reset();
}

QStandardItem *TestPanelPainting::addRow(const QString &title, int kind,
                                         std::initializer_list<std::pair<int, QVariant>> roles)
{
    // The defaults are set first and the caller's roles after them, so a caller can override
    // either. The model owns the item once it is appended, and the pointer is good until init()
    // clears the model.
    auto *item = new QStandardItem(title);
    item->setData(kind, CLWv2Role::Kind);
    item->setData(CLDeclarations::Authed, CLWv2Role::AuthType);
    for (const auto &role : roles)
        item->setData(role.second, role.first);
    model.appendRow(item);
    return item;
}

QImage TestPanelPainting::paint(QStandardItem *item, int height, QStyle::State state, int width)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(canvas);
    QStyleOptionViewItem option;
    // initFrom() also copies the rect and state of the view, so both are set after it. The other
    // way round, the row would take the view's size and state.
    option.initFrom(panel::viewOf(*widget));
    option.rect = QRect(0, 0, width, height);
    option.state = state;
    QPainter painter(&image);
    panel::viewOf(*widget)->itemDelegate()->paint(&painter, option, item->index());
    return image;
}

void TestPanelPainting::save(const QImage &image, const QString &name)
{
    // A QVERIFY in a helper ends the helper alone. A failed save marks the test as failed, yet the
    // caller goes on with its pixel checks.
    QVERIFY(image.save(panel::pictureDir().filePath(name), "PNG"));
}

void TestPanelPainting::sizeHints()
{
    QStyleOptionViewItem option;
    option.initFrom(panel::viewOf(*widget));
    QAbstractItemDelegate *delegate = panel::viewOf(*widget)->itemDelegate();
    QStyledItemDelegate plain;
    QStandardItem *contact = addRow("Anna", 0);
    QStandardItem *header = addRow("Работа", 1);
    QStandardItem *search = addRow("Чаты", 3);
    // The plain delegate gives the height that the factors refer to. With a base of 15 a contact
    // row is 60 high; with 20 it would be 80 and is held at 68. Both kinds of header are twice the
    // plain height.
    const int base = plain.sizeHint(option, contact->index()).height();
    QVERIFY(base > 0);
    QCOMPARE(delegate->sizeHint(option, contact->index()).height(), qMin(4 * base, 68));
    QCOMPARE(delegate->sizeHint(option, header->index()).height(),
             2 * plain.sizeHint(option, header->index()).height());
    QCOMPARE(delegate->sizeHint(option, search->index()).height(),
             2 * plain.sizeHint(option, search->index()).height());
}

void TestPanelPainting::contactRowGeometry_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QColor>("dot");
    QTest::newRow("online") << 1 << blue;
    QTest::newRow("offline") << 0 << grey;
}

void TestPanelPainting::contactRowGeometry()
{
    QFETCH(int, status);
    QFETCH(QColor, dot);
    QStandardItem *item =
        addRow("Anna Petrova", 0, {{CLWv2Role::Status, status}, {CLWv2Role::Text, "anna"}});
    const QImage image = paint(item, 68);
    save(image, QStringLiteral("panel-contact-%1.png").arg(QTest::currentDataTag()));

    // Avatar: a white-ringed blue disc at x 14..57, y 12..55.
    QCOMPARE(inkColumns(image, 12, 55).first, 14);
    // x 15 lies in the two-pixel ring, x 20 in the disc, and y 17 a little below the ring at the
    // top. x 11 and x 60 are outside on either side, where the canvas has to be untouched.
    QCOMPARE(image.pixelColor(15, 34), QColor(Qt::white));
    QVERIFY(near(image.pixelColor(20, 34), blue));
    QVERIFY(near(image.pixelColor(35, 17), blue));
    QVERIFY(near(image.pixelColor(11, 34), canvas));
    QVERIFY(near(image.pixelColor(60, 34), canvas));
    // White initials in the middle of the avatar.
    QVERIFY(hasColour(image, QRect(24, 24, 22, 22), Qt::white, 0));
    // Presence dot: 11 pixels at x 46..56, y 44..54, a white ring round the colour.
    QVERIFY(near(image.pixelColor(51, 49), dot));
    QCOMPARE(image.pixelColor(47, 49), QColor(Qt::white));
    // Name in 14-pixel bold from x 71 in the upper half, the login below it.
    const QPair<int, int> name = inkColumns(image, 12, 33, 60);
    // The search starts at x 60 to leave out the avatar, which ends at 57. Two pixels of play
    // allow for the blank at the left of the first glyph, which depends on the font.
    QVERIFY2(name.first >= 71 && name.first <= 73, qPrintable(QString::number(name.first)));
    QVERIFY(hasColour(image, QRect(71, 12, 150, 22), blue, 0));
    QVERIFY(hasColour(image, QRect(71, 34, 150, 22), grey, 0));
    // The wider tolerance also catches blended edge pixels: nothing of the blue name may reach the
    // lower half, which starts at 34, 22 pixels below the avatar's top.
    QVERIFY(!hasColour(image, QRect(71, 34, 150, 22), blue, 10));
}

void TestPanelPainting::initials_data()
{
    // Expected are the first character and the one after a blank, or the second character if there
    // is no blank, in upper case. " bo" therefore starts with the blank itself, and in "Ян "
    // nothing follows the blank, which leaves one letter.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("initials");
    QTest::newRow("one word") << "Иван"
                              << "ИВ";
    QTest::newRow("two words") << "anna maria"
                               << "AM";
    QTest::newRow("one character") << "x"
                                   << "X";
    QTest::newRow("leading blank") << " bo"
                                   << " B";
    QTest::newRow("blank at the end") << "Ян "
                                      << "Я";
}

void TestPanelPainting::initials()
{
    QFETCH(QString, title);
    QFETCH(QString, initials);
    // Drawn alone: the avatar of the row against the text the rule gives, in the same font.
    QStandardItem *item = addRow(title, 2);
    // Kind 2 has no presence dot over the avatar's corner, so the cut-out holds the disc and the
    // letters and nothing else.
    const QImage row = paint(item, 68).copy(14, 12, 44, 44);

    QImage expected(44, 44, QImage::Format_ARGB32);
    // Both pictures start from the same canvas, because the smoothed edge of the circle blends
    // with what is below it and the compare at the end allows no difference.
    expected.fill(canvas);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        drawRingedCircle(&painter, QRect(0, 0, 44, 44), 2, Qt::white, blue);
        QFont font = panel::viewOf(*widget)->font();
        font.setPixelSize(44 / 3);
        font.setWeight(75);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 44, 44), Qt::AlignCenter, initials);
    }
    QCOMPARE(row, expected);
}

void TestPanelPainting::unreadBadge_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("text"); // empty: no badge
    QTest::newRow("contact 7") << 0 << 7 << "7";
    QTest::newRow("chat 99") << 2 << 99 << "99";
    QTest::newRow("chat 100") << 2 << 100 << "99+";
    QTest::newRow("zero") << 0 << 0 << "";
    QTest::newRow("negative") << 2 << -3 << "";
    QTest::newRow("found user") << 4 << 5 << "";
}

void TestPanelPainting::unreadBadge()
{
    QFETCH(int, kind);
    QFETCH(int, unread);
    QFETCH(QString, text);
    QStandardItem *item = addRow("Anna", kind, {{CLWv2Role::Unread, unread}});
    const int width = 300;
    const QImage image = paint(item, 68, QStyle::State_Enabled, width);
    save(image, QStringLiteral("panel-badge-%1.png")
                    .arg(QString(QTest::currentDataTag()).replace(' ', '-')));

    const QRect badgeArea(150, 0, width - 150, 68);
    if (text.isEmpty()) {
        QVERIFY(!hasColour(image, badgeArea, Qt::red, 0));
        return;
    }
    QFont font = panel::viewOf(*widget)->font();
    font.setWeight(75);
    font.setPixelSize(10);
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // The badge is w + 10 columns wide and leaves 14 pixels free at the right. For a text 6 wide
    // in a row of 300 it covers x 270 to 285, 16 columns. The probes take the last red pixel and
    // the first one past it at the left, right and bottom edges.
    const int top = (68 - h) / 2;
    // Red from W - w - 24 to W - 15, h high and centred; white figures in it.
    QCOMPARE(image.pixelColor(width - 15, top + 1), QColor(Qt::red));
    QVERIFY(image.pixelColor(width - 14, top + 1) != QColor(Qt::red));
    QCOMPARE(image.pixelColor(width - w - 24, top + 1), QColor(Qt::red));
    QVERIFY(image.pixelColor(width - w - 25, top + 1) != QColor(Qt::red));
    QCOMPARE(image.pixelColor(width - 15, top), QColor(Qt::red));
    QCOMPARE(image.pixelColor(width - 15, top + h - 1), QColor(Qt::red));
    QVERIFY(image.pixelColor(width - 15, top + h) != QColor(Qt::red));
    QVERIFY(hasColour(image, QRect(width - w - 24, top, w + 10, h), Qt::white, 0));
}

void TestPanelPainting::secondLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hiddenLogins");
    QTest::addColumn<int>("authType");
    QTest::addColumn<QColor>("nameColour");
    QTest::addColumn<QColor>("lineColour"); // invalid: no second line

    QTest::newRow("contact login") << 0 << "ivan" << false << 1 << blue << grey;
    // Hidden logins take away a contact's second line, while a chat keeps its owner's line under
    // the same setting. Auth type 2 greys a contact's name; a chat's name is blue even with auth
    // type 0.
    QTest::newRow("contact, hidden logins") << 0 << "ivan" << true << 1 << blue << QColor();
    QTest::newRow("requested contact") << 0 << "ivan" << false << 2 << grey << grey;
    QTest::newRow("chat owner") << 2 << "ivan" << false << 0 << blue << QColor(Qt::red);
    QTest::newRow("chat owner, hidden logins")
        << 2 << "Иван" << true << 0 << blue << QColor(Qt::red);
    QTest::newRow("chat of an unknown owner") << 2 << "" << false << 0 << blue << QColor();
    QTest::newRow("found user") << 4 << "" << false << 0 << grey << QColor();
}

void TestPanelPainting::secondLine()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, hiddenLogins);
    QFETCH(int, authType);
    QFETCH(QColor, nameColour);
    QFETCH(QColor, lineColour);
    ServerParameters::instance()->fromJson(QJsonObject{{"HIDDEN_LOGINS", hiddenLogins}});
    QStandardItem *item = addRow("Project", kind, {{CLWv2Role::Text, text}});
    item->setData(authType, CLWv2Role::AuthType);
    const QImage image = paint(item, 68);
    save(image, QStringLiteral("panel-line-%1.png")
                    .arg(QString(QTest::currentDataTag()).replace(' ', '-').remove(',')));

    const QRect upper(71, 12, 210, 22);
    const QRect lower(71, 34, 210, 22);
    if (text.isEmpty()) {
        // The name is centred on the avatar's whole height.
        QVERIFY(hasColour(image, QRect(71, 26, 210, 16), nameColour, 0));
        // The avatar spans y 12 to 55, so a name centred on it stays clear of the first and last
        // six rows. A name left in the upper half would show up here.
        QVERIFY(!hasColour(image, QRect(71, 12, 210, 6), nameColour, 40));
        QVERIFY(!hasColour(image, QRect(71, 50, 210, 6), nameColour, 40));
        return;
    }
    // A contact with a hidden login gets here too: its name stays in the upper half over an empty
    // lower half, unlike a row whose Text is empty, where the name is centred.
    QVERIFY(hasColour(image, upper, nameColour, 0));
    if (!lineColour.isValid()) {
        // Starts at 36, two rows into the lower half, which leaves room for the tail of a letter
        // such as the j in "Project".
        QVERIFY(inkColumns(image, 36, 55, 60).first < 0);
        return;
    }
    QVERIFY(hasColour(image, lower, lineColour, 0));
    if (kind == 2) {
        // "admin: " comes first: the line is longer than the owner's name alone.
        QFont font = panel::viewOf(*widget)->font();
        font.setPixelSize(44 / 3);
        const int ownerOnly = QFontMetrics(font).horizontalAdvance(text);
        QVERIFY(inkColumns(image, 36, 55, 60).second - 71 > ownerOnly + 20);
    }
}

void TestPanelPainting::favouriteRow()
{
    QStandardItem *item =
        addRow("Favorites", 0, {{CLWv2Role::Favorite, true}, {CLWv2Role::Status, 1}});
    const QImage image = paint(item, 68);
    save(image, QStringLiteral("panel-favourite.png"));
    // The given state replaces the default one, so State_Enabled has to be named again or the row
    // would be painted without it.
    const QImage selected = paint(item, 68, QStyle::State_Enabled | QStyle::State_Selected);
    save(selected, QStringLiteral("panel-favourite-selected.png"));

    // The icon in the name colour, no ringed disc, no dot.
    QVERIFY(hasColour(image, QRect(14, 12, 44, 44), blue, 0));
    QVERIFY(!hasColour(image, QRect(14, 12, 44, 44), Qt::white, 0));
    QVERIFY(near(image.pixelColor(51, 49), canvas) || near(image.pixelColor(51, 49), blue));
    // An online dot would be blue, which the check above accepts as part of the icon. The missing
    // white ring is what shows that no dot was drawn.
    QVERIFY(!hasColour(image, QRect(44, 42, 15, 15), Qt::white, 0));
    // The name without a second line sits in the middle of the avatar's height.
    QVERIFY(hasColour(image, QRect(71, 26, 150, 16), blue, 0));
    QVERIFY(!hasColour(image, QRect(71, 12, 150, 8), blue, 40));
    // Selected: blue row, white icon and name.
    QVERIFY(near(selected.pixelColor(2, 2), blue));
    QVERIFY(hasColour(selected, QRect(14, 12, 44, 44), Qt::white, 0));
    QVERIFY(hasColour(selected, QRect(71, 26, 150, 16), Qt::white, 0));
}

void TestPanelPainting::groupHeader_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("expanded");
    QTest::newRow("short, folded") << "Работа" << false;
    QTest::newRow("short, unfolded") << "Работа" << true;
    QTest::newRow("long") << "Очень длинное название группы контактов, которое не влезет" << false;
}

void TestPanelPainting::groupHeader()
{
    QFETCH(QString, title);
    QFETCH(bool, expanded);
    QStandardItem *item = addRow(title, 1, {{CLWv2Role::Expanded, expanded}});
    const int width = 250;
    const QImage image = paint(item, 34, QStyle::State_Enabled, width);
    save(image, QStringLiteral("panel-header-%1.png")
                    .arg(QString(QTest::currentDataTag()).remove(',').replace(' ', '-')));

    QFont font = panel::viewOf(*widget)->font();
    font.setPixelSize(17);
    font.setWeight(75);
    const QFontMetrics metrics(font);
    const int arrow = 27;
    // In a row of 250 this leaves 195 for the title. The long title is cut there, and its arrow
    // box runs from x 209 to 235, inside the row.
    const int available = width - 1 - arrow - 27;
    const int titleWidth = qMin(metrics.horizontalAdvance(title), available);

    const QPair<int, int> ink = inkColumns(image, 0, 33);
    QVERIFY2(ink.first >= 14 && ink.first <= 16, qPrintable(QString::number(ink.first)));
    // The arrow right after the title and inside the row; title and arrow in the header grey.
    QVERIFY(ink.second <= 14 + titleWidth + arrow);
    QVERIFY(ink.second > 14 + titleWidth + arrow / 2);
    QVERIFY(hasColour(image, QRect(14 + titleWidth, 3, arrow, arrow), grey, 0));
    QVERIFY(hasColour(image, QRect(14, 0, titleWidth, 34), grey, 0));
    QVERIFY(!hasColour(image, image.rect(), blue, 30));

    // Folded points right, unfolded down: the arrow's ink spans differ.
    const QImage arrowPart = image.copy(14 + titleWidth, 3, arrow, arrow);
    // These hold the lowest row and the rightmost column with pure grey, not counts. An arrow
    // pointing right is taller than wide, so it reaches further down than right in its square box;
    // pointing down, it is the reverse.
    int inkRows = 0;
    int inkCols = 0;
    for (int y = 0; y < arrow; ++y)
        for (int x = 0; x < arrow; ++x)
            if (near(arrowPart.pixelColor(x, y), grey, 0)) {
                inkRows = qMax(inkRows, y);
                inkCols = qMax(inkCols, x);
            }
    if (expanded)
        QVERIFY(inkRows < inkCols);
    else
        QVERIFY(inkRows > inkCols);
}

void TestPanelPainting::searchHeaderAndHover()
{
    QStandardItem *search = addRow("Найдено локально", 3);
    QStandardItem *header = addRow("Работа", 1);
    QStandardItem *contact = addRow("Anna", 0);
    const QImage searchImage = paint(search, 34, QStyle::State_Enabled | QStyle::State_MouseOver);
    const QImage headerSelected = paint(header, 34, QStyle::State_Enabled | QStyle::State_Selected);
    const QImage contactHover = paint(contact, 68, QStyle::State_Enabled | QStyle::State_MouseOver);
    save(searchImage, QStringLiteral("panel-search-header-hover.png"));

    // Grey tint over the canvas, never blue; no arrow: nothing drawn past the title.
    const QColor tinted = searchImage.pixelColor(2, 2);
    // The canvas has equal channels, so a tint that keeps red and blue within 2 of each other is
    // grey. The tint of a contact row is told below by its surplus of blue.
    QVERIFY(!near(tinted, canvas) && qAbs(tinted.red() - tinted.blue()) <= 2);
    QFont font = panel::viewOf(*widget)->font();
    font.setPixelSize(17);
    font.setWeight(75);
    const int titleEnd = 14 + QFontMetrics(font).horizontalAdvance("Найдено локально");
    QVERIFY(!hasColour(searchImage, QRect(titleEnd + 2, 0, 300 - titleEnd - 2, 34), grey, 0));
    // A selected header keeps the canvas; a hovered contact row is tinted blue.
    QVERIFY(near(headerSelected.pixelColor(2, 2), canvas));
    const QColor rowTint = contactHover.pixelColor(2, 2);
    QVERIFY(rowTint.blue() > rowTint.red() + 10);
}

void TestPanelPainting::panelPages()
{
    panel::loadFixtureList();
    ContactList::instance()->findUser(5)->setUnreadCount(120);
    ContactList::instance()->findChat(20)->setUnreadCount(3);
    widget->setData(ContactList::instance());
    panel::answerLikeTheFlow(widget.get());
    widget->resize(320, 560);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    // Indexed by view mode: 0, 1 and 2 are the pages, and 3 is the search mode that the last check
    // expects.
    const char *names[] = {"contacts", "groups", "chats"};
    for (int mode = 0; mode < 3; ++mode) {
        widget->setViewMode(mode);
        if (mode == 1) {
            // Unfold "Friends" to show member rows under their header.
            QListView *view = panel::viewOf(*widget);
            // With the groups folded, row 2 is the third header. The click goes to the viewport,
            // because visualRect() gives viewport coordinates.
            view->setCurrentIndex(view->model()->index(2, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(2, 0)).center());
        }
        if (mode == 2)
            widget->selectItem(ContactList::instance()->findChat(20));
        QApplication::processEvents();
        save(widget->grab().toImage(), QStringLiteral("panel-page-%1.png").arg(names[mode]));
    }
    // Setting the text is enough to leave the chats page: no mode is set by hand, yet the last
    // check finds mode 3.
    widget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))
        ->setText(QStringLiteral("o"));
    QApplication::processEvents();
    save(widget->grab().toImage(), QStringLiteral("panel-page-search.png"));
    QCOMPARE(widget->viewMode(), 3);
}

QTEST_MAIN(TestPanelPainting)
#include "tst_panelpainting.moc"
