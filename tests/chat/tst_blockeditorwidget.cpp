// Message blocks: where the bubbles go for each kind of conversation and width, how tall the
// block is, and the avatar with the sender's initials as it is painted.
#include "SandboxTestMain.h"

#include "chat/BlockEditorWidget.h"
#include "chat/MessageWidget.h"

#include <QImage>
#include <QSignalSpy>

#include <memory>

namespace {

// A message of a chosen size, so that the expected geometry depends on the block's arithmetic and
// not on fonts or text. `hint` is public and mutable so that a test can change the size after the
// bubble is in the block.
class FixedBubble : public MessageWidget {
public:
    explicit FixedBubble(QSize hint)
        : hint(hint)
    {
    }
    QSize sizeHint() const override { return hint; }
    QSize hint;
};

// The fill colour expected in the avatar circle.
const QRgb Accent = qRgb(0x37, 0x61, 0xab);

// Compares channel by channel with an inclusive tolerance: Accent's red is 55, so with the default
// of 24 a red from 31 to 79 passes.
bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of one colour inside a rectangle of the image.
int count(const QImage &image, const QRect &rect, QRgb colour, int tolerance = 24)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops; a 24 by 24 rectangle visits 576 pixels. The rectangle must lie within the image.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Paints the block off screen. Image and widget coordinates agree at a device pixel ratio of 1,
// which the pixel checks rely on.
QImage render(BlockEditorWidget &block)
{
    return block.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestBlockEditorWidget : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void stacking();
    void initials_data();
    void initials();
    void avatar_data();
    void avatar();
    void forwardsAndRestacks();
};

// Chat kind 0 is a dialog, 1 a group and 2 the favourites. Placement 0 sets the bubble 6 px from
// the right edge, 1 sets it 6 px from the left, and 2 sets it at x = 62, leaving room for the
// avatar. For a 200 px bubble in a 500 px block, placement 0 gives x = 500 - 6 - 200 = 294.
void TestBlockEditorWidget::placement_data()
{
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("blockWidth");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("placement");

    const QSize small(200, 40);
    QTest::newRow("own, dialog, 500") << 0 << true << 500 << small << QRect(294, 6, 200, 40) << 0;
    QTest::newRow("own, dialog, 800") << 0 << true << 800 << small << QRect(62, 6, 200, 40) << 2;
    QTest::newRow("peer, dialog, 500") << 0 << false << 500 << small << QRect(6, 6, 200, 40) << 1;
    // This row and the next pin the limit for dialogs: 780 px still counts as narrow, 781 px is
    // wide. A group peer has the avatar column at 700 px already, and favourites do not get it
    // even at 900 px.
    QTest::newRow("peer, dialog, 780") << 0 << false << 780 << small << QRect(6, 6, 200, 40) << 1;
    QTest::newRow("peer, dialog, 781") << 0 << false << 781 << small << QRect(62, 6, 200, 40) << 2;
    QTest::newRow("own, group, 700") << 1 << true << 700 << small << QRect(494, 6, 200, 40) << 0;
    QTest::newRow("peer, group, 700") << 1 << false << 700 << small << QRect(62, 6, 200, 40) << 2;
    QTest::newRow("favourites, 500") << 2 << true << 500 << small << QRect(6, 6, 200, 40) << 1;
    QTest::newRow("favourites, 900") << 2 << true << 900 << small << QRect(6, 6, 200, 40) << 1;
    // The hint is wider than the block allows, so the width is cut to 390 while the right margin
    // stays: 500 - 6 - 390 = 104.
    QTest::newRow("600 px wide is given 390")
        << 0 << true << 500 << QSize(600, 40) << QRect(104, 6, 390, 40) << 0;
}

void TestBlockEditorWidget::placement()
{
    QFETCH(int, chatKind);
    QFETCH(bool, own);
    QFETCH(int, blockWidth);
    QFETCH(QSize, hint);
    BlockEditorWidget block(chatKind, own, QStringLiteral("anna maria"));
    // Allocated without a delete because the block becomes its parent, as the last check confirms,
    // and deletes it on destruction.
    auto *bubble = new FixedBubble(hint);
    block.addMessageWidget(bubble);
    // Until the first resize the block is 12 px wide.
    QCOMPARE(block.sizeHint(), QSize(12, 52));
    block.resize(blockWidth, block.sizeHint().height());
    // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is read
    // only after show().
    block.show();
    QTEST(bubble->geometry(), "geometry");
    QTEST(block.currentPlacement(), "placement");
    // The hinted width is the block's width less both 6 px margins, so 500 gives 488. The height
    // is 6 + 40 + 6 = 52.
    QCOMPARE(block.sizeHint(), QSize(blockWidth - 12, 52));
    QCOMPARE(block.minimumSizeHint(), block.sizeHint());
    QCOMPARE(bubble->parent(), &block);
}

void TestBlockEditorWidget::stacking()
{
    BlockEditorWidget block(0, false, QStringLiteral("anna"));
    // An empty block consists of its margins alone, 6 + 6 in both directions.
    QCOMPARE(block.sizeHint(), QSize(12, 12));
    auto *first = new FixedBubble(QSize(100, 40));
    auto *second = new FixedBubble(QSize(150, 30));
    block.addMessageWidget(first);
    block.addMessageWidget(second);
    // 6 px margin, 40 px first bubble and 4 px gap put the second at y = 50, already on adding and
    // before any resize.
    QCOMPARE(second->y(), 50);
    // 6 + 40 + 4 + 30 + 6 = 86: one gap between two bubbles, none after the last.
    QCOMPARE(block.sizeHint().height(), 86);
    block.resize(600, 86);
    block.show();
    QCOMPARE(first->geometry(), QRect(6, 6, 100, 40));
    QCOMPARE(second->geometry(), QRect(6, 50, 150, 30));
    QCOMPARE(block.sizeHint(), QSize(588, 86));
}

// Two or more words give the first letters of the first two, and a third word is ignored; a single
// word gives up to two of its own letters. Blanks and tabs around and between words do not count,
// and the result is in upper case for non-Latin letters too.
void TestBlockEditorWidget::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two words") << "anna maria" << "AM";
    QTest::newRow("one word") << "anna" << "AN";
    QTest::newRow("one letter") << "a" << "A";
    QTest::newRow("three words, extra blanks") << "  anna   maria \t lee  " << "AM";
    QTest::newRow("Cyrillic") << "борис петров" << "БП";
    QTest::newRow("empty") << "" << "";
}

void TestBlockEditorWidget::initials()
{
    QFETCH(QString, name);
    QTEST(BlockEditorWidget::initials(name), "initials");
}

// The circle is drawn only next to left-placed bubbles of a wide block (or any peer block of a
// group chat); its top is 46 px above the block's bottom, and the initials are white in it.
void TestBlockEditorWidget::avatar_data()
{
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("blockWidth");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("circle");
    QTest::addColumn<bool>("letters");
    QTest::newRow("dialog, 800") << 0 << true << 800 << "anna maria" << true << true;
    QTest::newRow("group peer, 600") << 1 << false << 600 << "anna maria" << true << true;
    QTest::newRow("dialog, 600") << 0 << false << 600 << "anna maria" << false << false;
    QTest::newRow("favourites, 900") << 2 << true << 900 << "anna maria" << false << false;
    QTest::newRow("no name") << 0 << true << 800 << "" << true << false;
}

void TestBlockEditorWidget::avatar()
{
    QFETCH(int, chatKind);
    QFETCH(bool, own);
    QFETCH(int, blockWidth);
    QFETCH(QString, name);
    QFETCH(bool, circle);
    QFETCH(bool, letters);
    BlockEditorWidget block(chatKind, own, name);
    // Two bubbles make the block 6 + 40 + 4 + 40 + 6 = 96 px high, so the circle's top falls at 96
    // - 46 = 50, beside the second bubble. One bubble could not show that the circle follows the
    // bottom of the stack.
    block.addMessageWidget(new FixedBubble(QSize(200, 40)));
    block.addMessageWidget(new FixedBubble(QSize(200, 40)));
    block.resize(blockWidth, block.sizeHint().height());
    block.show();
    const QImage image = render(block);
    const int top = block.height() - 46;
    // The inner part of the circle, clear of its antialiased edge.
    const QRect inner(6 + 8, top + 8, 24, 24);
    const int accent = count(image, inner, Accent);
    // White gets a wider tolerance than the fill because the edges of the letters are blended with
    // the blue behind them.
    const int white = count(image, inner, qRgb(255, 255, 255), 40);
    if (!circle) {
        QCOMPARE(accent, 0);
        return;
    }
    const QString counts = QStringLiteral("accent %1 white %2").arg(accent).arg(white);
    // The inner square has 576 pixels, so more than 288 must be fill; the letters may cover the
    // rest.
    QVERIFY2(accent > inner.width() * inner.height() / 2, qPrintable(counts));
    // Nothing of the circle above its top.
    QCOMPARE(count(image, QRect(6, top - 4, 40, 2), Accent), 0);
    // Two rows just below the circle's top must hold some fill. Together with the check above it,
    // this pins the top edge to within a few pixels.
    QCOMPARE(count(image, QRect(20, top + 2, 12, 2), Accent) > 0, true);
    // With a name, more than a dozen white pixels show that letters were drawn without depending
    // on the font. Without one, all 576 pixels must be plain fill.
    if (letters)
        QVERIFY2(white > 12, qPrintable(counts));
    else
        QVERIFY2(white == 0 && accent == inner.width() * inner.height(), qPrintable(counts));
}

// Message signals pass through under their own names; a message that changed its height has
// the block stacked again before the column hears of it.
void TestBlockEditorWidget::forwardsAndRestacks()
{
    BlockEditorWidget block(0, false, QStringLiteral("anna"));
    auto *first = new FixedBubble(QSize(100, 40));
    auto *second = new FixedBubble(QSize(100, 40));
    block.addMessageWidget(first);
    block.addMessageWidget(second);
    block.resize(500, block.sizeHint().height());
    QSignalSpy reply(&block, SIGNAL(reply(QString)));
    QSignalSpy layout(&block, SIGNAL(updateLayout()));
    emit second->reply(QStringLiteral("quote"));
    QCOMPARE(reply.size(), 1);
    QCOMPARE(reply.at(0).at(0).toString(), QStringLiteral("quote"));
    // Changing the hint moves nothing by itself; the block learns of it through the updateLayout()
    // below.
    first->hint = QSize(100, 20);
    int heightSeen = 0;
    // Reads the height while the signal is being delivered. Checking after the emit could not tell
    // whether restacking came before or after the forwarding.
    QObject::connect(&block, &BlockEditorWidget::updateLayout,
                     [&] { heightSeen = block.sizeHint().height(); });
    emit first->updateLayout();
    QCOMPARE(layout.size(), 1);
    QCOMPARE(heightSeen, 6 + 20 + 4 + 40 + 6);
    // The second bubble moved up from 50 to 6 + 20 + 4 = 30.
    QCOMPARE(second->y(), 30);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestBlockEditorWidget)
#include "tst_blockeditorwidget.moc"
