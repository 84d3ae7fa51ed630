// The widgets of the history rows: text bubbles with links, marks and their menu,
// self-destructing bubbles and their countdown, and every system row with its buttons.
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "chat/HistoryRows.h"
#include "chat/MessageWidget.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemChatUpdateMessage.h"
#include "chat/SystemContactDeleteMessage.h"
#include "chat/SystemContactUpdateMessage.h"
#include "chat/SystemDateDividerMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemLoadingMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/SystemUserNameMessage.h"
#include "chat/UnknownMessage.h"
#include "chat/UserFileMessage.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDClickableFrame.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <memory>

namespace {

// The account's own id, registered in initTestCase. A message sent by Me is drawn as own, one sent
// by Peer as the other side's.
const int Me = 5;
const int Peer = 9;
// The fixed time behind several expected texts: "14:07" under a bubble, "5.3 14:07" in a quoted
// reply and "05 March 2026" in the date divider.
const QDateTime When(QDate(2026, 3, 5), QTime(14, 7));

using Widget = std::unique_ptr<QWidget>;

// Searches the row's children at any depth and gives null when there is no such button; the tests
// use that to check that a button is absent. A button released with deleteLater is still found
// until deferred deletions have been carried out.
QZDLabel *button(QWidget *row, const char *objectName)
{
    return row->findChild<QZDLabel *>(QLatin1String(objectName));
}

// Texts of the labels inside a row, buttons included, since QZDLabel counts as a QLabel here. The
// row itself is not searched, so a row that is a bare label gives an empty list.
QStringList labelTexts(QWidget *row)
{
    QStringList texts;
    for (QLabel *label : row->findChildren<QLabel *>()) {
        // In a row on screen, hidden labels are left out. A row that was never shown has no
        // visible children to go by, so there its labels are all taken.
        if (label->isVisibleTo(row) || !row->isVisible())
            texts << label->text();
    }
    return texts;
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Links of a rich text as (target, text) pairs.
QList<QPair<QString, QString>> links(const QString &html)
{
    // The text is parsed as Qt itself would show it, so entities are already decoded: &amp; in the
    // markup comes back as & in both the target and the text.
    QTextDocument document;
    document.setHtml(html);
    QList<QPair<QString, QString>> result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block is made of fragments of equal formatting, so a link shows up as a fragment of
        // its own, apart from the plain text around it.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                result << qMakePair(fragment.charFormat().anchorHref(), fragment.text());
        }
    }
    return result;
}

// What a reader sees of a rich text: tags gone, entities decoded, line breaks as \n. Comparing
// this with the sent text shows that nothing was taken for markup.
QString plainOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Takes the first label among the bubble's children, so it relies on the message text being
// created before the time and the read mark. Gives null for a widget without labels.
QLabel *textLabelOf(QWidget *bubble)
{
    return bubble->findChildren<QLabel *>().value(0);
}

// What the bubble's menu offers, and optionally picks one entry by its text.
QStringList menuEntries(QWidget *bubble, const QString &choose = QString())
{
    QStringList entries;
    ModalHooks::setMenuAnswerer([&](QMenu &menu, const QPoint &) -> QAction * {
        QAction *chosen = nullptr;
        for (QAction *action : menu.actions()) {
            entries << action->text();
            if (action->text() == choose)
                chosen = action;
        }
        return chosen;
    });
    // The bubble opens its menu inside this emit, so the entries are complete when it returns.
    emit bubble->customContextMenuRequested(QPoint(5, 5));
    // The hook holds references to locals of this function and must be gone before they are.
    ModalHooks::setMenuAnswerer({});
    return entries;
}

// Lets a second pass without waiting. timeout is a private signal of QTimer, so it is invoked by
// name. No event loop runs between the calls, so the timer's own ticks do not disturb the count.
void emitTimeout(QTimer &timer)
{
    QVERIFY(QMetaObject::invokeMethod(&timer, "timeout"));
}

} // namespace

using MessageFactory = std::function<BaseMessage *()>;
// Needed to carry a std::function through a test table. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace, as does the one below.
Q_DECLARE_METATYPE(MessageFactory)
using Act = std::function<void(QWidget *)>;
Q_DECLARE_METATYPE(Act)

class TestHistoryRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void textMarkupAndLinks_data();
    void textMarkupAndLinks();
    void textMinimumWidth_data();
    void textMinimumWidth();
    void textSizesFollowTheFont();
    void emojiIsDrawnInColour();
    void readMarks_data();
    void readMarks();
    void menuEntries_data();
    void menuEntries();
    void menuActions_data();
    void menuActions();
    void deleteConfirmation_data();
    void deleteConfirmation();

    void sdUnopened_data();
    void sdUnopened();
    void sdCountsDown();
    void sdExpiredAtFirstTick();
    void sdRebuiltContinues();
    void sdSentNotOpened();
    void sdTextIsPlain();
    void sdCountsWithoutWidget();

    void dateDivider_data();
    void dateDivider();
    void senderHeaderLiteral();
    void unknownRow();
    void loadingRow();
    void undecryptedRequestsOnce_data();
    void undecryptedRequestsOnce();

    void keyRequestRows_data();
    void keyRequestRows();
    void keyRequestAnswers_data();
    void keyRequestAnswers();
    void keysSentTexts_data();
    void keysSentTexts();

    void noticeTexts_data();
    void noticeTexts();
    void subscribeRequestRows();
    void subscribeRequestAnswers_data();
    void subscribeRequestAnswers();

    void widgetOutlivesItsMessage_data();
    void widgetOutlivesItsMessage();
};

// The expected texts in this file are Russian, and own rows are told from peer rows by the user
// id, so both are set before the first test.
void TestHistoryRows::initTestCase()
{
    ServerParameters::instance()->setMyUserId(Me);
    KorvainSettings::Settings::instance()->setLanguage(QStringLiteral("Russian"));
}

// Runs after each test function and data row, also after a failed one, so a connection state
// forced by one test does not reach the next.
void TestHistoryRows::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
}

void TestHistoryRows::textMarkupAndLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("targets");
    // Tags and ampersands typed by a sender must reach the reader as typed, although the label
    // itself is set to rich text.
    QTest::newRow("markup shows as text") << "<b>bold</b> & <i>co</i>"
                                          << "<b>bold</b> & <i>co</i>" << QStringList();
    QTest::newRow("a link ends at the blank, keeps &")
        << "see https://x.example/a?b=1&c=2 now"
        << "see https://x.example/a?b=1&c=2 now" << QStringList{"https://x.example/a?b=1&c=2"};
    // The line break ends the first address just as a blank would, and the second one shows that
    // links are not limited to the web schemes.
    QTest::newRow("http and ftp, line break")
        << "http://a.example/\nftp://f.example/file.txt"
        << "http://a.example/\nftp://f.example/file.txt"
        << QStringList{"http://a.example/", "ftp://f.example/file.txt"};
    QTest::newRow("no scheme, no link") << "www.example.com" << "www.example.com" << QStringList();
    QTest::newRow("two lines") << "one\ntwo" << "one\ntwo" << QStringList();
}

// Builds a bubble and reads its label back through a QTextDocument, so the checks concern what is
// displayed and not how the markup is spelled.
void TestHistoryRows::textMarkupAndLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, targets);
    UserSimpleMessage message(1, When, false, 1, Peer, "Peer", text, QPixmap());
    Widget bubble(message.createWidget());
    QVERIFY(qobject_cast<MessageWidget *>(bubble.get()));
    QLabel *label = textLabelOf(bubble.get());
    QCOMPARE(label->textFormat(), Qt::RichText);
    QVERIFY(label->wordWrap());
    QVERIFY(label->openExternalLinks());
    // With this policy Qt leaves a right click to the parent widget. The bubble's own menu opens
    // instead of the standard copy menu of a selectable label.
    QCOMPARE(label->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(label->textInteractionFlags(), Qt::TextSelectableByMouse |
                                                Qt::LinksAccessibleByMouse |
                                                Qt::LinksAccessibleByKeyboard);
    QTEST(plainOf(label->text()), "shown");
    QStringList found;
    for (const auto &link : links(label->text())) {
        // The address shown and the address opened must be the same. An ampersand escaped once too
        // often or too seldom would make them differ.
        QCOMPARE(link.first, link.second);
        found << link.first;
    }
    QCOMPARE(found, targets);
}

void TestHistoryRows::textMinimumWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("widest");
    QTest::newRow("short") << "Hi" << "Hi";
    // The longest line sets the width, wherever it stands in the text: here the middle one of
    // three.
    QTest::newRow("longer line decides") << "ab\nabcdefg\nabc" << "abcdefg";
    // An empty second column marks the row that must hit the upper limit.
    QTest::newRow("capped") << QString(200, QLatin1Char('w')) << QString();
}

void TestHistoryRows::textMinimumWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, widest);
    UserSimpleMessage message(1, When, false, 1, Peer, "Peer", text, QPixmap());
    Widget bubble(message.createWidget());
    QLabel *label = textLabelOf(bubble.get());
    // The minimum width is the advance of the widest line times 0.72 times 2, cut to whole pixels
    // and limited to 378. A line of 55 px gives 79.2, so 79; from 263 px up the limit is reached.
    const int expected = widest.isEmpty()
                             ? 378
                             : int(label->fontMetrics().horizontalAdvance(widest) * 0.72 * 2);
    QCOMPARE(label->minimumWidth(), expected);
    QVERIFY(label->minimumWidth() <= 378);
}

// A bubble built again for a message answers size questions from what the message kept; the
// answers must be the label's own, also when the bubble is shown in another font.
void TestHistoryRows::textSizesFollowTheFont()
{
    // Forty words wrap differently at each width asked for below, and the forced line break adds a
    // line that does not depend on wrapping.
    UserSimpleMessage message(1, When, false, 1, Peer, "Peer",
                              QStringLiteral("word ").repeated(40) + QStringLiteral("\nend"),
                              QPixmap());
    QWidget small;
    small.setStyleSheet(QStringLiteral("QLabel { font-size: 12px; }"));
    QWidget large;
    large.setStyleSheet(QStringLiteral("QLabel { font-size: 24px; }"));
    QMap<QWidget *, int> heights;
    // The two fonts alternate, so every bubble after the first finds sizes that were last kept for
    // the other font. An answer reused without regard to the font fails here.
    for (QWidget *parent : {&small, &large, &small, &large, &small}) {
        QWidget *bubble = message.createWidget();
        bubble->setParent(parent);
        // The font comes from the parent's style sheet, which is applied only on polishing.
        // Without this the label would be measured in the default font.
        bubble->ensurePolished();
        QLabel *label = textLabelOf(bubble);
        // Asked twice: the second answers come from what the first left.
        for (int round = 0; round < 2; ++round) {
            // The qualified call goes past any override to QLabel's own calculation, which serves
            // as the reference.
            QCOMPARE(label->sizeHint(), label->QLabel::sizeHint());
            QCOMPARE(label->minimumSizeHint(), label->QLabel::minimumSizeHint());
            // 150 is asked again after other widths, so an answer kept for one width must not be
            // given for another.
            for (int width : {150, 250, 378, 150})
                QCOMPARE(label->heightForWidth(width), label->QLabel::heightForWidth(width));
        }
        // Coming back to a font must give the height found there the first time.
        if (heights.contains(parent))
            QCOMPARE(label->heightForWidth(250), heights.value(parent));
        heights.insert(parent, label->heightForWidth(250));
        // The parent would delete the bubble only at the end of the test. It goes now, so that the
        // next one starts from the message alone.
        delete bubble;
    }
    QVERIFY(heights.value(&large) > heights.value(&small));
}


// Peers send emoji; without a colour emoji font they come out as empty boxes.
void TestHistoryRows::emojiIsDrawnInColour()
{
    UserSimpleMessage message(1, When, false, 1, Peer, "Peer",
                              QString::fromUtf8("\xF0\x9F\x91\x8D"), QPixmap());
    Widget bubble(message.createWidget());
    bubble->show();
    // The window has to be on screen before its label is grabbed, so that polishing and layout are
    // done.
    QVERIFY(QTest::qWaitForWindowExposed(bubble.get()));
    const QImage image = textLabelOf(bubble.get())->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Both values run from 0 to 255. Black, white and grey have little or no saturation,
            // so the outline of an empty box does not count as colour.
            if (c.saturation() > 100 && c.value() > 80)
                ++coloured;
        }
    }
    // A margin of 20 pixels keeps a few stray coloured pixels at glyph edges from passing for an
    // emoji.
    QVERIFY2(coloured > 20, qPrintable(QString("%1 coloured pixels").arg(coloured)));
}
void TestHistoryRows::readMarks_data()
{
    QTest::addColumn<int>("sender");
    QTest::addColumn<int>("readState");
    QTest::addColumn<QString>("expected");
    // Read state 1 gives one tick and 2 gives two, but only on own messages; a peer's message
    // shows no mark in either state.
    QTest::newRow("own, unread") << Me << 1 << "✓";
    QTest::newRow("own, read") << Me << 2 << "✓✓";
    QTest::newRow("peer, unread") << Peer << 1 << "";
    QTest::newRow("peer, read") << Peer << 2 << "";
}

void TestHistoryRows::readMarks()
{
    QFETCH(int, sender);
    QFETCH(int, readState);
    UserSimpleMessage message(1, When, false, readState, sender, "S", "text", QPixmap());
    Widget bubble(message.createWidget());
    auto *mark = bubble->findChild<QLabel *>(QStringLiteral("readMark"));
    QFETCH(QString, expected);
    // A peer's bubble may have no mark label at all, which counts the same as an empty one.
    QCOMPARE(mark ? mark->text() : QString(), expected);
    if (mark) {
        QCOMPARE(mark->margin(), 10);
        // Negative spacing pulls the two ticks over each other, so that they read as one sign. It
        // must be absolute: as a percentage the same number would mean something else.
        QCOMPARE(mark->font().letterSpacing(), -6.0);
        QCOMPARE(mark->font().letterSpacingType(), QFont::AbsoluteSpacing);
    }
    // findChild returns the first label found, so this also checks that the text still comes
    // before the mark, which textLabelOf depends on.
    QVERIFY(bubble->findChild<QLabel *>()->text().contains("text"));
    // The time sits under the text.
    QVERIFY(labelTexts(bubble.get()).contains("14:07"));
}

void TestHistoryRows::menuEntries_data()
{
    QTest::addColumn<bool>("favourites");
    QTest::addColumn<int>("sender");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QStringList>("entries");
    // The table fixes the rules of the menu: copying needs a selection, deleting for everyone is
    // offered on own messages only, and a note to oneself can be neither saved to favourites nor
    // answered.
    QTest::newRow("peer") << false << Peer << false
                          << QStringList{"Выделить все", "В избранное", "Ответить"};
    QTest::newRow("peer, selection")
        << false << Peer << true
        << QStringList{"Выделить все", "Копировать", "В избранное", "Ответить"};
    QTest::newRow("own") << false << Me << false
                         << QStringList{"Выделить все", "Удалить для всех", "В избранное",
                                        "Ответить"};
    QTest::newRow("favourites") << true << Me << false
                                << QStringList{"Выделить все", "Удалить"};
    QTest::newRow("favourites, selection")
        << true << Me << true << QStringList{"Выделить все", "Копировать", "Удалить"};
}

void TestHistoryRows::menuEntries()
{
    QFETCH(bool, favourites);
    QFETCH(int, sender);
    QFETCH(bool, selection);
    UserSimpleMessage message(3, When, favourites, 1, sender, "S", "Hello there", QPixmap());
    Widget bubble(message.createWidget());
    // Selects the first five characters, "Hello". The position counts characters of the displayed
    // text, not of its markup.
    if (selection)
        textLabelOf(bubble.get())->setSelection(0, 5);
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the helper of the same name.
    QTEST(::menuEntries(bubble.get()), "entries");
}

void TestHistoryRows::menuActions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("argument");
    // Saving takes the whole text when nothing is selected and only the selection otherwise, as
    // the next row shows. The line break must survive in the plain text.
    QTest::newRow("favourites, whole text")
        << "Hi\nthere" << "В избранное" << false << "saveToFavorites(QString)" << "Hi\nthere";
    QTest::newRow("favourites, selection")
        << "Hi\nthere" << "В избранное" << true << "saveToFavorites(QString)" << "Hi";
    // The quote starts with the sender's name, the day and month without leading zeros and the
    // time, then gives the text and closes with a line of its own.
    QTest::newRow("reply, one line")
        << "Hi" << "Ответить" << false << "reply(QString)" << ">>>Re: Test 5.3 14:07\nHi\n<<<";
    // The whole message is quoted even when only a part is selected; links as plain addresses.
    QTest::newRow("reply, selection, link")
        << "Hi\nhttp://a.example/?x=1&y=2" << "Ответить" << true << "reply(QString)"
        << ">>>Re: Test 5.3 14:07\nHi\nhttp://a.example/?x=1&y=2\n<<<";
}

void TestHistoryRows::menuActions()
{
    QFETCH(QString, text);
    QFETCH(QString, entry);
    QFETCH(bool, selection);
    QFETCH(QString, signal);
    UserSimpleMessage message(3, When, false, 1, Peer, "Test", text, QPixmap());
    Widget bubble(message.createWidget());
    if (selection)
        textLabelOf(bubble.get())->setSelection(0, 2);
    // The signal comes from the table as text. The "2" in front is the code that the SIGNAL macro
    // adds, and QSignalSpy expects it in this form.
    QSignalSpy spy(bubble.get(), QByteArray("2" + signal.toLatin1()).constData());
    // Watched as well, so that an entry wired to deletion by mistake would be noticed.
    QSignalSpy destruction(bubble.get(), SIGNAL(requestDestruction(int)));
    ::menuEntries(bubble.get(), entry);
    QCOMPARE(spy.size(), 1);
    QTEST(spy.at(0).at(0).toString(), "argument");
    QCOMPARE(destruction.size(), 0);
}

void TestHistoryRows::deleteConfirmation_data()
{
    QTest::addColumn<bool>("favourites");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("emitted");
    // Only a Yes lets the deletion go on; both No and closing the box, which is answered here with
    // Cancel, leave the message alone.
    QTest::newRow("own, yes") << false << "Удалить для всех" << int(QMessageBox::Yes) << 1;
    QTest::newRow("own, no") << false << "Удалить для всех" << int(QMessageBox::No) << 0;
    QTest::newRow("own, closed") << false << "Удалить для всех" << int(QMessageBox::Cancel) << 0;
    QTest::newRow("favourites, yes") << true << "Удалить" << int(QMessageBox::Yes) << 1;
}

// Picks the delete entry, answers the question through a hook and notes how the box looked. The
// hook runs while the menu entry is being handled, so the result is known when menuEntries
// returns.
void TestHistoryRows::deleteConfirmation()
{
    QFETCH(bool, favourites);
    QFETCH(QString, entry);
    QFETCH(int, answer);
    UserSimpleMessage message(41, When, favourites, 1, Me, "Me", "Hi", QPixmap());
    Widget bubble(message.createWidget());
    QSignalSpy spy(bubble.get(), SIGNAL(requestDestruction(int)));
    QString title, text, yes, no;
    // Starts as true so that the check below fails if the box was never opened.
    bool icon = true;
    QWidget *parent = nullptr;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        // The hook hands over a plain QDialog; the delete entry asks with a message box, which is
        // what this cast relies on.
        auto &box = static_cast<QMessageBox &>(dialog);
        title = box.windowTitle();
        text = box.text();
        yes = box.button(QMessageBox::Yes)->text();
        no = box.button(QMessageBox::No)->text();
        icon = box.icon() != QMessageBox::NoIcon;
        parent = box.parentWidget();
        return answer;
    });
    ::menuEntries(bubble.get(), entry);
    // The hook refers to locals of this test. It is removed before the first comparison, because a
    // failed one returns at once.
    ModalHooks::setDialogAnswerer({});
    QCOMPARE(title, QStringLiteral("Подтверждение"));
    QCOMPARE(text, QStringLiteral("Вы уверены, что хотите удалить сообщение?"));
    QCOMPARE(yes, QStringLiteral("Да"));
    QCOMPARE(no, QStringLiteral("Нет"));
    QVERIFY(!icon);
    QCOMPARE(parent, bubble.get());
    // The cast gives the value the type of the table column, which QTEST needs for the comparison.
    QTEST(int(spy.size()), "emitted");
    if (!spy.isEmpty())
        QCOMPARE(spy.at(0).at(0).toInt(), 41);
}

void TestHistoryRows::sdUnopened_data()
{
    // Whether what the user asks for reaches the server: when not, the page says why and the
    // button stays to be pressed again.
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
}

// An unopened message from a peer hides its text behind a button and does not count yet. Pressing
// the button only asks for the text, so the row changes according to whether the request can go
// out.
void TestHistoryRows::sdUnopened()
{
    QFETCH(bool, online);
    WSClient::instance()->overrideOnline(online);
    UserSdMessage message(7, When, false, Peer, "Peer", QString(), 30, false, false, QPixmap());
    QVERIFY(!message.isCounting());
    Widget bubble(message.createWidget());
    QCOMPARE(bubble->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(bubble->findChild<QLabel *>("aboutLabel")->text(),
             QStringLiteral("Самоуничтожающееся сообщение."));
    QZDLabel *show = button(bubble.get(), "acceptButton");
    QVERIFY(show && show->isEnabled());
    QCOMPARE(show->text(), QStringLiteral("Показать"));
    QSignalSpy spy(bubble.get(), SIGNAL(showSdMessage(int)));
    bubble->show();
    // Online, the first click disables the button and the second one does nothing, which makes one
    // request. Offline, the button stays enabled and both clicks are reported, which makes two.
    click(show);
    click(show);
    QCOMPARE(spy.size(), online ? 1 : 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 7);
    QCOMPARE(show->isEnabled(), !online);
    // Header, button and time: no text.
    QCOMPARE(bubble->findChildren<QLabel *>().size(), 3);
}

// Follows an opened message through its whole life with the widget present: the header shows the
// seconds left, and the row asks for removal when they run out.
void TestHistoryRows::sdCountsDown()
{
    UserSdMessage message(8, When, false, Peer, "Peer", "secret", 30, false, true, QPixmap());
    Widget bubble(message.createWidget());
    QLabel *about = bubble->findChild<QLabel *>("aboutLabel");
    QCOMPARE(about->text(), QStringLiteral("Самоуничтожится через: 30"));
    QSignalSpy removal(bubble.get(), SIGNAL(requestInModelDestruction(int)));
    emitTimeout(message.countdown);
    QCOMPARE(about->text(), QStringLiteral("Самоуничтожится через: 29"));
    // One tick took 30 to 29, and 28 more bring it to 1. The row must still be there at 1; the
    // thirtieth tick removes it.
    for (int i = 0; i < 28; ++i)
        emitTimeout(message.countdown);
    QCOMPARE(about->text(), QStringLiteral("Самоуничтожится через: 1"));
    QCOMPARE(removal.size(), 0);
    emitTimeout(message.countdown);
    QCOMPARE(removal.size(), 1);
    QCOMPARE(removal.at(0).at(0).toInt(), 8);
    QVERIFY(!message.isCounting());
}

void TestHistoryRows::sdExpiredAtFirstTick()
{
    // A message may arrive with its time already used up. Zero and negative values must both end
    // at the first tick and not count on below zero.
    for (int seconds : {0, -3}) {
        UserSdMessage message(9, When, false, Me, "Me", "text", seconds, true, true, QPixmap());
        Widget bubble(message.createWidget());
        QSignalSpy removal(bubble.get(), SIGNAL(requestInModelDestruction(int)));
        emitTimeout(message.countdown);
        QCOMPARE(removal.size(), 1);
    }
}

// The seconds left belong to the message and not to its widget, so scrolling a row away and back
// must neither stop the countdown nor start it again.
void TestHistoryRows::sdRebuiltContinues()
{
    UserSdMessage message(10, When, false, Peer, "Peer", "secret", 30, false, true, QPixmap());
    Widget first(message.createWidget());
    for (int i = 0; i < 5; ++i)
        emitTimeout(message.countdown);
    first.reset(); // scrolled away
    for (int i = 0; i < 3; ++i)
        emitTimeout(message.countdown);
    // Five ticks with a widget and three without one leave 30 - 8 = 22 seconds for the new widget,
    // which must also follow the ticks that come after.
    Widget again(message.createWidget());
    QCOMPARE(again->findChild<QLabel *>("aboutLabel")->text(),
             QStringLiteral("Самоуничтожится через: 22"));
    emitTimeout(message.countdown);
    QCOMPARE(again->findChild<QLabel *>("aboutLabel")->text(),
             QStringLiteral("Самоуничтожится через: 21"));
}

// The sender sees the text at once and gets no button, but the countdown waits until the other
// side has opened the message.
void TestHistoryRows::sdSentNotOpened()
{
    UserSdMessage message(11, When, false, Me, "Me", "my text", 30, true, false, QPixmap());
    Widget bubble(message.createWidget());
    QVERIFY(!message.isCounting());
    QCOMPARE(bubble->findChild<QLabel *>("aboutLabel")->text(),
             QStringLiteral("Самоуничтожающееся сообщение."));
    QVERIFY(labelTexts(bubble.get()).contains("my text"));
    QVERIFY(!button(bubble.get(), "acceptButton"));
}

// Mended: the text is shown as the sender wrote it, never as markup.
void TestHistoryRows::sdTextIsPlain()
{
    UserSdMessage message(12, When, false, Peer, "Peer", "<b>big</b>", 30, false, true, QPixmap());
    Widget bubble(message.createWidget());
    QLabel *text = nullptr;
    // The label is looked up by the literal text, tags included, so text that was escaped or
    // changed on its way would not be found.
    for (QLabel *label : bubble->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("<b>big</b>"))
            text = label;
    }
    QVERIFY(text);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // The text of a self-destructing message cannot be selected, and so cannot be copied from the
    // label.
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
}

// Mended: the countdown runs with the message, so a message whose row has no widget still
// leaves when its time is up.
void TestHistoryRows::sdCountsWithoutWidget()
{
    UserSdMessage message(13, When, false, Peer, "Peer", "secret", 3, false, true, QPixmap());
    QList<int> expired;
    message.expired = [&](int id) { expired << id; };
    QVERIFY(message.isCounting());
    // Each tick takes off one second, so the interval must be exactly 1000 ms for the number to be
    // true.
    QCOMPARE(message.countdown.interval(), 1000);
    emitTimeout(message.countdown);
    emitTimeout(message.countdown);
    QVERIFY(expired.isEmpty());
    emitTimeout(message.countdown);
    QCOMPARE(expired, QList<int>{13});
    // A tick after the end must not report the id again, since the receiver may already have
    // dropped the message.
    emitTimeout(message.countdown);
    QCOMPARE(expired, QList<int>{13});
}

// Mended: month names follow the interface language (a language name handed to QLocale as
// it is gives the C locale's English names whatever the setting).
void TestHistoryRows::dateDivider_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("date");
    // The month comes from Qt's own locale data, because the form of a Russian month name depends
    // on it. English is written out to pin the whole format, with its two-digit day.
    QTest::newRow("Russian") << "Russian"
                             << QStringLiteral("05 ") + QLocale(QLocale::Russian).monthName(3) +
                                    QStringLiteral(" 2026");
    QTest::newRow("English") << "English" << "05 March 2026";
    // The expected text is worked out on the machine that runs the test, so the row holds in any
    // system language.
    QTest::newRow("System") << "System"
                            << QStringLiteral("05 ") + QLocale::system().monthName(3) +
                                   QStringLiteral(" 2026");
}

void TestHistoryRows::dateDivider()
{
    QFETCH(QString, language);
    KorvainSettings::Settings::instance()->setLanguage(language);
    SystemDateDividerMessage message(When);
    Widget row(message.createWidget());
    // Set back right after the row is built and before the first check: a failed comparison
    // returns at once, and cleanup() does not restore the language.
    KorvainSettings::Settings::instance()->setLanguage(QStringLiteral("Russian"));
    QCOMPARE(row->objectName(), QStringLiteral("systemDateDividerMessageWidget"));
    const QList<QFrame *> lines = row->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
    // Line, date, line.
    QCOMPARE(row->layout()->count(), 3);
    auto *first = qobject_cast<QFrame *>(row->layout()->itemAt(0)->widget());
    auto *date = qobject_cast<QLabel *>(row->layout()->itemAt(1)->widget());
    auto *last = qobject_cast<QFrame *>(row->layout()->itemAt(2)->widget());
    // Three frames and not two, because QLabel is itself a QFrame and the date is found along with
    // the lines.
    QVERIFY(first && date && last && lines.size() == 3);
    QCOMPARE(first->frameShape(), QFrame::HLine);
    QCOMPARE(last->frameShape(), QFrame::HLine);
    QTEST(date->text(), "date");
    // Maximum keeps the date no wider than its text, which leaves the remaining width to the two
    // lines.
    QCOMPARE(date->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
}

void TestHistoryRows::senderHeaderLiteral()
{
    // The name holds characters that mean something in markup; they must come out as typed.
    SystemUserNameMessage message(When, SystemUserNameMessage::UserInfo{4, "<Anna> & Co"});
    Widget row(message.createWidget());
    auto *label = qobject_cast<QLabel *>(row.get());
    QVERIFY(label);
    QCOMPARE(label->objectName(), QStringLiteral("systemUserNameMessageWidget"));
    QCOMPARE(plainOf(label->text()), QStringLiteral("<Anna> & Co"));
    QVERIFY(!qobject_cast<MessageWidget *>(row.get()));
    // No record: an empty header.
    message.payload = QVariant(5);
    Widget empty(message.createWidget());
    QCOMPARE(qobject_cast<QLabel *>(empty.get())->text(), QString());
}

// The row is a single label, so it is read through a cast; a search among children would not find
// it.
void TestHistoryRows::unknownRow()
{
    UnknownMessage message(5, When, "brand_new_type");
    Widget row(message.createWidget());
    auto *label = qobject_cast<QLabel *>(row.get());
    QCOMPARE(label->text(), QStringLiteral("Не поддерживаемый тип сообщения."));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->minimumHeight(), 40);
}

void TestHistoryRows::loadingRow()
{
    SystemLoadingMessage message;
    Widget row(message.createWidget());
    auto *label = qobject_cast<QLabel *>(row.get());
    QVERIFY(label && label->movie());
    // Invalid if the animation's resource is missing or its image format has no plugin. The label
    // would then just stay blank.
    QVERIFY(label->movie()->isValid());
    QCOMPARE(label->movie()->state(), QMovie::Running);
    QVERIFY(label->text().isEmpty());
}

void TestHistoryRows::undecryptedRequestsOnce_data()
{
    // When the request does not reach the server, the page says why and the button stays.
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
}

// Asks for keys and checks the order of the signals, the state left in the message, the row itself
// and a second row built from the same message.
void TestHistoryRows::undecryptedRequestsOnce()
{
    QFETCH(bool, online);
    WSClient::instance()->overrideOnline(online);
    SystemUndecryptedMessage message(6, When);
    Widget row(message.createWidget());
    // Shown so that labelTexts goes by visibility and the size hint is that of a laid out row.
    row->show();
    QStringList order;
    auto *emitter = static_cast<MessageWidget *>(row.get());
    connect(emitter, &MessageWidget::requestGk, this, [&] { order << "requestGk"; });
    connect(emitter, &MessageWidget::updateLayout, this, [&] { order << "updateLayout"; });
    QZDLabel *request = button(row.get(), "acceptButton");
    QCOMPARE(request->text(), QStringLiteral("Запросить ключи"));
    const int before = row->sizeHint().height();
    click(request);
    // The request comes first. The row reports a changed layout only if the request could go out,
    // because otherwise nothing in it changes.
    QCOMPARE(order, online ? QStringList({"requestGk", "updateLayout"}) : QStringList("requestGk"));
    // The payload is true while the keys can still be asked for, and it decides whether a new
    // widget gets the button.
    QCOMPARE(message.payload.toBool(), !online);
    // The row must be lower straight after the click, while the button is only marked for
    // deletion; whoever hears updateLayout measures it at that moment.
    QCOMPARE(row->sizeHint().height() < before, online);
    // Carries out the pending deletion. Until then the button would still be found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(bool(button(row.get(), "acceptButton")), !online);
    if (online)
        QCOMPARE(labelTexts(row.get()), QStringList{"Невозможно расшифровать сообщение."});
    // A new widget knows nothing of the click and has only the message to go by.
    Widget again(message.createWidget());
    QCOMPARE(bool(button(again.get(), "acceptButton")), !online);
}

void TestHistoryRows::keyRequestRows_data()
{
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("mayAnswer");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("buttons");
    // Buttons appear only when three things hold: the request came from someone else, this account
    // may answer it, and it is still pending. The other rows each break one of them.
    QTest::newRow("own request") << true << true << true
                                 << "Вы запросили доступ к истории переписки." << false;
    QTest::newRow("incoming") << false << true << true
                              << "Vera запросил доступ к истории переписки." << true;
    QTest::newRow("incoming, not the owner")
        << false << false << true << "Vera запросил доступ к истории переписки." << false;
    QTest::newRow("incoming, superseded")
        << false << true << false << "Vera запросил доступ к истории переписки." << false;
}

void TestHistoryRows::keyRequestRows()
{
    QFETCH(bool, outgoing);
    QFETCH(bool, mayAnswer);
    QFETCH(bool, pending);
    QFETCH(bool, buttons);
    SystemGkRequestMessage message(20, When, outgoing, mayAnswer, 7, "Vera");
    auto info = message.requestInfo();
    // The constructor makes a pending request, so the other state is set through the payload.
    info.pending = pending;
    message.payload = QVariant::fromValue(info);
    Widget row(message.createWidget());
    // An own request offers nothing to press and is a plain widget. An incoming one has the
    // signal-carrying class even when its buttons are missing.
    QCOMPARE(bool(qobject_cast<MessageWidget *>(row.get())), !outgoing);
    QTEST(row->findChildren<QLabel *>().value(0)->text(), "text");
    QCOMPARE(bool(button(row.get(), "acceptButton")), buttons);
    QCOMPARE(bool(button(row.get(), "rejectButton")), buttons);
    if (buttons) {
        QCOMPARE(button(row.get(), "acceptButton")->text(), QStringLiteral("Отправить ключи"));
        QCOMPARE(button(row.get(), "rejectButton")->text(), QStringLiteral("Отклонить запрос"));
    }
}

void TestHistoryRows::keyRequestAnswers_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("online"); // when not, keys do not go: the request stays unanswered
    QTest::addColumn<QStringList>("signals");
    QTest::addColumn<bool>("answered");
    // The number passed along is the id of the one who asked, so the receiver knows whom to send
    // the keys to.
    QTest::newRow("send") << "acceptButton" << true << QStringList{"sendGk 7", "updateLayout"}
                          << true;
    QTest::newRow("send, offline") << "acceptButton" << false << QStringList{"sendGk 7"} << false;
    QTest::newRow("reject") << "rejectButton" << true << QStringList{"updateLayout"} << true;
    // Declining sends nothing: it needs no connection.
    QTest::newRow("reject, offline")
        << "rejectButton" << false << QStringList{"updateLayout"} << true;
}

// Answers a key request with one of its buttons. Sending depends on the connection, declining does
// not, and only an answer that counted takes the buttons away for good.
void TestHistoryRows::keyRequestAnswers()
{
    QFETCH(QString, which);
    QFETCH(bool, online);
    QFETCH(bool, answered);
    WSClient::instance()->overrideOnline(online);
    SystemGkRequestMessage message(21, When, false, true, 7, "Vera");
    Widget row(message.createWidget());
    row->show();
    auto *emitter = static_cast<MessageWidget *>(row.get());
    QStringList seen;
    // The page finds the request still pending when it is told: it may have to answer it again.
    QVector<bool> pendingWhenTold;
    connect(emitter, &MessageWidget::sendGk, this, [&](int id) {
        seen << QStringLiteral("sendGk %1").arg(id);
        pendingWhenTold << message.requestInfo().pending;
    });
    connect(emitter, &MessageWidget::updateLayout, this, [&] { seen << "updateLayout"; });
    click(button(row.get(), which.toLatin1().constData()));
    QTEST(seen, "signals");
    // Also holds when sendGk was not raised, as on declining, because the list is then empty.
    QVERIFY(!pendingWhenTold.contains(false));
    QCOMPARE(message.requestInfo().pending, !answered);
    // Only the pending flag may change when the record is written back; the name is still needed
    // for the row's text.
    QCOMPARE(message.requestInfo().senderName, QStringLiteral("Vera"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The two buttons go or stay together, so both are asked for.
    QCOMPARE(bool(button(row.get(), "acceptButton")) && bool(button(row.get(), "rejectButton")),
             !answered);
    if (answered)
        QCOMPARE(labelTexts(row.get()), QStringList{"Vera запросил доступ к истории переписки."});
    // Built again, as after scrolling, the row must show the same state as the one that was
    // clicked.
    Widget again(message.createWidget());
    QCOMPARE(bool(button(again.get(), "acceptButton")), !answered);
}

void TestHistoryRows::keysSentTexts_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    // The id 0 stands for a missing user; the lookup in the test turns it into a null pointer.
    QTest::newRow("nobody named") << 0 << 0 << "Доступ к истории переписки был восстановлен";
    QTest::newRow("by me") << Me << 7 << "Вы восстановили Vera доступ к истории переписки";
    QTest::newRow("to me") << 7 << Me << "Vera восстановил вам доступ к истории переписки";
    // The account's own id picks one of the forms with "you"; when neither side is the account,
    // both names are used.
    QTest::newRow("between others") << 7 << 8 << "Vera восстановил Gleb доступ к истории переписки";
}

void TestHistoryRows::keysSentTexts()
{
    QFETCH(int, from);
    QFETCH(int, to);
    ZD_User me(QJsonObject{{"id", Me}, {"name", "Me"}});
    ZD_User vera(QJsonObject{{"id", 7}, {"name", "Vera"}});
    ZD_User gleb(QJsonObject{{"id", 8}, {"name", "Gleb"}});
    // Gives null for an id it does not know, so the row is also tested without users.
    const auto user = [&](int id) -> const ZD_User * {
        return id == Me ? &me : id == 7 ? &vera : id == 8 ? &gleb : nullptr;
    };
    SystemGkSentMessage message(22, When, user(from), user(to));
    Widget row(message.createWidget());
    QVERIFY(!qobject_cast<MessageWidget *>(row.get()));
    QTEST(row->findChild<QLabel *>()->text(), "text");
}

void TestHistoryRows::noticeTexts_data()
{
    QTest::addColumn<MessageFactory>("make");
    QTest::addColumn<QString>("text");
    using Make = std::function<BaseMessage *()>;
    // The table holds factories and not messages: a message is made only when its row runs, and
    // that run owns it.
    const auto call = [](int kind, bool outgoing) {
        return Make([=] { return new SystemCallMessage(kind, 1, When, outgoing); });
    };
    const auto answer = [](int value, bool outgoing) {
        return Make([=] { return new SystemSubscribeAnswerMessage(value, 1, When, outgoing); });
    };
    QTest::newRow("call 0 out") << call(0, true) << "Исходящий вызов.";
    QTest::newRow("call 0 in") << call(0, false) << "Входящий вызов.";
    // For kinds 1 and 2 the flag tells who sent the answer. An outgoing "accepted" therefore means
    // that the call itself came in, and the text says incoming.
    QTest::newRow("call 1 out") << call(1, true) << "Входящий вызов принят.";
    QTest::newRow("call 1 in") << call(1, false) << "Исходящий вызов принят.";
    QTest::newRow("call 2 out") << call(2, true) << "Входящий вызов отклонен.";
    QTest::newRow("call 2 in") << call(2, false) << "Исходящий вызов отклонен.";
    QTest::newRow("call 3 out") << call(3, true) << "Пропущенный вызов.";
    QTest::newRow("call 3 in") << call(3, false) << "Пропущенный вызов.";
    // Kinds outside 0 to 3, on either side, give an empty text; the row is still built, with its
    // one label.
    QTest::newRow("call 4") << call(4, true) << "";
    QTest::newRow("call -1") << call(-1, false) << "";
    QTest::newRow("answer 0 out") << answer(0, true) << "Вы авторизовали собеседника.";
    QTest::newRow("answer 0 in") << answer(0, false) << "Ваш запрос авторизации принят.";
    QTest::newRow("answer 1 out") << answer(1, true) << "Вы отклонили запрос авториации.";
    QTest::newRow("answer 1 in") << answer(1, false)
                                 << "Собеседник отклонил ваш запрос авторизации.";
    // Answers other than 0 and 1 are handled in the same way as unknown call kinds.
    QTest::newRow("answer 2") << answer(2, true) << "";
    QTest::newRow("contact removed out")
        << Make([] { return new SystemContactDeleteMessage(1, When, true); })
        << "Вы удалили собеседника из контактов.";
    QTest::newRow("contact removed in")
        << Make([] { return new SystemContactDeleteMessage(1, When, false); })
        << "Собеседник удалил Вас из контактов.";
    QTest::newRow("contact updated")
        << Make([] { return new SystemContactUpdateMessage(1, When); }) << "Контакт обновлен.";
    QTest::newRow("chat updated")
        << Make([] { return new SystemChatUpdateMessage(1, When); }) << "Чат обновлен.";
}

void TestHistoryRows::noticeTexts()
{
    QFETCH(MessageFactory, make);
    // Declared before the widget, so the message is destroyed after it.
    std::unique_ptr<BaseMessage> message(make());
    Widget row(message->createWidget());
    // Notices have nothing to press, so they are plain widgets without the signals of
    // MessageWidget.
    QVERIFY(!qobject_cast<MessageWidget *>(row.get()));
    const QList<QLabel *> labels = row->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QTEST(labels.first()->text(), "text");
    QCOMPARE(row->layout()->itemAt(0)->alignment(), Qt::AlignHCenter);
}

// Covers the forms without buttons: an own request, an incoming one already dealt with, and one
// whose record cannot be read.
void TestHistoryRows::subscribeRequestRows()
{
    SystemSubscribeRequestMessage own(30, When, true);
    Widget ownRow(own.createWidget());
    QVERIFY(!qobject_cast<MessageWidget *>(ownRow.get()));
    QCOMPARE(ownRow->findChild<QLabel *>()->text(),
             QStringLiteral("Вы отправили запрос на авторизацию."));
    QVERIFY(!button(ownRow.get(), "acceptButton"));

    SystemSubscribeRequestMessage superseded(31, When, false);
    // Not outgoing and no longer pending: the receiver's wording stays, the buttons do not.
    superseded.payload = QVariant::fromValue(
        SystemSubscribeRequestMessage::SubscribeRequestInfo{false, false});
    Widget supersededRow(superseded.createWidget());
    QVERIFY(!button(supersededRow.get(), "acceptButton"));
    QCOMPARE(supersededRow->findChild<QLabel *>()->text(),
             QStringLiteral("Запрос на авторизацию контакта."));

    // A payload that holds no request record shows the sender's form.
    superseded.payload = QVariant(true);
    Widget unreadable(superseded.createWidget());
    QCOMPARE(unreadable->findChild<QLabel *>()->text(),
             QStringLiteral("Вы отправили запрос на авторизацию."));
}

void TestHistoryRows::subscribeRequestAnswers_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("online"); // when not, the page says why and the row stays unanswered
    QTest::addColumn<QStringList>("signals");
    // Unlike a key request, declining here also has to reach the server. Both answers therefore
    // need the connection, and offline both leave the row as it was.
    QTest::newRow("accept") << "acceptButton" << true << QStringList{"accepted", "updateLayout"};
    QTest::newRow("reject") << "rejectButton" << true << QStringList{"canceled", "updateLayout"};
    QTest::newRow("accept, offline") << "acceptButton" << false << QStringList{"accepted"};
    QTest::newRow("reject, offline") << "rejectButton" << false << QStringList{"canceled"};
}

void TestHistoryRows::subscribeRequestAnswers()
{
    QFETCH(QString, which);
    QFETCH(bool, online);
    WSClient::instance()->overrideOnline(online);
    SystemSubscribeRequestMessage message(32, When, false);
    Widget row(message.createWidget());
    row->show();
    auto *emitter = static_cast<MessageWidget *>(row.get());
    QCOMPARE(button(row.get(), "acceptButton")->text(), QStringLiteral("Авторизовать"));
    QCOMPARE(button(row.get(), "rejectButton")->text(), QStringLiteral("Отклонить"));
    // The second item of the row's layout holds the answers: a stretch, the two buttons and
    // another stretch, which keeps the pair centred.
    auto *answers = qobject_cast<QBoxLayout *>(row->layout()->itemAt(1)->layout());
    QVERIFY(answers && answers->count() == 4 && answers->itemAt(0)->spacerItem() &&
            answers->itemAt(3)->spacerItem());
    QStringList seen;
    connect(emitter, &MessageWidget::subscribeAccepted, this, [&] { seen << "accepted"; });
    connect(emitter, &MessageWidget::subscribeCanceled, this, [&] { seen << "canceled"; });
    connect(emitter, &MessageWidget::updateLayout, this, [&] { seen << "updateLayout"; });
    click(button(row.get(), which.toLatin1().constData()));
    QTEST(seen, "signals");
    QCOMPARE(message.requestInfo().pending, !online);
    // The answers' layout leaves the row during the click, before the deferred deletion of the
    // buttons, so the count falls from 2 to 1 at once.
    QCOMPARE(row->layout()->count(), online ? 1 : 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (online)
        QCOMPARE(labelTexts(row.get()), QStringList{"Запрос на авторизацию контакта."});
    Widget again(message.createWidget());
    // The answer is kept in the message, so a row built later must not offer the buttons again.
    QCOMPARE(bool(button(again.get(), "acceptButton")), !online);
    QCOMPARE(bool(button(row.get(), "acceptButton")) && bool(button(row.get(), "rejectButton")),
             !online);
}

// A row widget may outlive its message for a moment (its deletion pending, or its menu open
// while the model lets the message go): whatever is done with it then reaches nothing of the
// message and raises nothing.
void TestHistoryRows::widgetOutlivesItsMessage_data()
{
    QTest::addColumn<MessageFactory>("make");
    QTest::addColumn<Act>("act");
    const MessageFactory text = [] {
        return new UserSimpleMessage(1, When, false, 1, Me, "Me", "hello", QPixmap());
    };
    // Finds the button only when the action runs, on the row of that run; the captured name is a
    // string literal and outlives the table.
    const auto press = [](const char *name) {
        return Act([name](QWidget *row) { click(button(row, name)); });
    };
    QTest::newRow("text, its menu asked for") << text << Act([](QWidget *row) {
        emit static_cast<MessageWidget *>(row)->customContextMenuRequested(QPoint(5, 5));
    });
    QTest::newRow("text, measured") << text << Act([](QWidget *row) {
        QLabel *label = textLabelOf(row);
        // A new font makes sizes measured earlier useless, so the label has to measure again at a
        // time when the message is gone.
        label->setFont(QFont(QStringLiteral("Open Sans"), 17));
        QVERIFY(label->sizeHint().isValid());
        QVERIFY(label->heightForWidth(120) > 0);
    });
    QTest::newRow("file, double click") << MessageFactory([] {
        return new UserFileMessage(nullptr, When, false, Peer, "Peer", {"a.txt", 3, "k", 2}, 12,
                                   QPixmap());
    }) << Act([](QWidget *row) { emit row->findChild<ZDClickableFrame *>()->dblclicked(); });
    QTest::newRow("self-destructing, shown") << MessageFactory([] {
        // Not yet opened, because only then does the row have a button to press.
        return new UserSdMessage(2, When, false, Peer, "Peer", QString(), 30, false, false,
                                 QPixmap());
    }) << press("acceptButton");
    QTest::newRow("key request, keys sent") << MessageFactory([] {
        return new SystemGkRequestMessage(3, When, false, true, 7, "Vera");
    }) << press("acceptButton");
    QTest::newRow("subscription request, accepted")
        << MessageFactory([] { return new SystemSubscribeRequestMessage(4, When, false); })
        << press("acceptButton");
    QTest::newRow("undecryptable, keys asked for")
        << MessageFactory([] { return new SystemUndecryptedMessage(6, When); })
        << press("acceptButton");
}

// Builds a row, deletes its message, then acts on the row. Reaching into the deleted message would
// crash or show up in a memory checker; a signal or a menu is caught by the checks below.
void TestHistoryRows::widgetOutlivesItsMessage()
{
    QFETCH(MessageFactory, make);
    QFETCH(Act, act);
    BaseMessage *message = make();
    Widget row(message->createWidget());
    row->show();
    // Held by pointer because a QSignalSpy is a QObject and cannot be moved when the vector grows.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject &emits = MessageWidget::staticMetaObject;
    // methodOffset() skips what is inherited from QWidget, so only the signals declared in
    // MessageWidget itself are watched.
    for (int i = emits.methodOffset(); i < emits.methodCount(); ++i) {
        if (emits.method(i).methodType() == QMetaMethod::Signal)
            spies.emplace_back(new QSignalSpy(row.get(), emits.method(i)));
    }
    // Guards the loop above, which would otherwise pass by watching nothing. A signal added to
    // MessageWidget changes the number here.
    QCOMPARE(spies.size(), size_t(12));
    int menus = 0;
    // Counts menus and closes them without a choice, so that one opened by mistake fails the test
    // and does not block it.
    ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
        ++menus;
        return nullptr;
    });
    // The spies and the hook are in place before this, so whatever the deletion itself sets off is
    // counted too.
    delete message;
    act(row.get());
    // The hook refers to the local counter, so it is removed before a failed comparison can leave
    // the function.
    ModalHooks::setMenuAnswerer({});
    QCOMPARE(menus, 0);
    for (const auto &spy : spies)
        QCOMPARE(spy->size(), 0);
}

// The main function comes from this macro. The moc output follows because the test class is
// declared in this .cpp file.
KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryRows)
#include "tst_historyrows.moc"
