// The chat view over a real model: placeholders, paging at the top with the reading position
// kept, scrolling, the row signals' way out, and what it frees.
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "chat/BaseUserMessage.h"
#include "chat/BlockEditorWidget.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/ContentsWidget.h"
#include "chat/MessageWidget.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/TimeLabel.h"
#include "chat/UnknownMessage.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "ui/widgets/ModalHooks.h"

#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

const int Me = 5;
const int Peer = 9;
const QDateTime Day(QDate(2026, 3, 5), QTime(9, 0));

// Delivers what the view queued for itself (the column's heights, the scroll range).
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ProbeWidget : public MessageWidget {
public:
    explicit ProbeWidget(int height)
        : height(height)
    {
    }
    QSize sizeHint() const override { return QSize(200, height); }
    int height;
};

// Bubbles built from user probes.
int probesBuilt = 0;

// A message whose widget the test can reach, in a block (user) or as its own row (system).
class ProbeUser : public BaseUserMessage {
public:
    ProbeUser(int id, int height, int sender = Peer, int readState = 0)
        : BaseUserMessage(Simple, id, Day.addSecs(id), false, readState, sender,
                          sender == Me ? "Me" : "Peer", QPixmap(), QVariant())
        , height(height)
    {
    }
    QWidget *createWidget() override
    {
        ++probesBuilt;
        auto *widget = new ProbeWidget(height);
        last = widget;
        return widget;
    }
    int height;
    QPointer<ProbeWidget> last;
};

class ProbeSystem : public BaseSystemMessage {
public:
    ProbeSystem(int id, int height)
        : BaseSystemMessage(Call, id, Day.addSecs(id))
        , height(height)
    {
    }
    QWidget *createWidget() override
    {
        ++builds;
        auto *widget = new ProbeWidget(height);
        last = widget;
        return widget;
    }
    int height;
    int builds = 0;
    QPointer<ProbeWidget> last;
};

// Counts its deletions.
class Counted : public UnknownMessage {
public:
    explicit Counted(int id)
        : UnknownMessage(id, Day, "x")
    {
    }
    ~Counted() override { ++deleted; }
    static int deleted;
};
int Counted::deleted = 0;

struct Fixture {
    ChatModel model;
    std::unique_ptr<ChatView> view;
    QSignalSpy *more = nullptr;

    explicit Fixture(QSize size = QSize(600, 400), int chatKind = 0)
        : model(chatKind)
    {
        view.reset(new ChatView(Me, chatKind, &model));
        view->resize(size);
        view->show();
        more = new QSignalSpy(view.get(), &ChatView::needToLoadMoreMessages);
    }
    ~Fixture()
    {
        delete more;
        view.reset();
    }
    QScrollBar *bar() const { return view->verticalScrollBar(); }

    // Messages ids first..last, alternating senders so that each is a row of its own.
    static QVector<BaseMessage *> page(int first, int last, int lines = 1)
    {
        QVector<BaseMessage *> messages;
        for (int id = first; id <= last; ++id)
            messages << new UserSimpleMessage(id, Day.addSecs(id * 60), false, 2,
                                              id % 2 ? Me : Peer, id % 2 ? "Me" : "Peer",
                                              QStringLiteral("message %1").arg(id) +
                                                  QString("\nline").repeated(lines - 1),
                                              QPixmap());
        return messages;
    }
    // The way the window loads a page: the loading row first, then the page through the view.
    void loadPage(const QVector<BaseMessage *> &messages)
    {
        model.checkAndSetReadyToLoad();
        settle();
        view->loadMoreMessages(messages);
        settle();
    }
    // The live widget showing the message with this id, and its top in the view.
    int topOf(int id) const
    {
        const auto &live = view->column()->liveRows();
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const auto row =
                model.index(it.key()).data().value<QVector<BaseMessage *>>();
            for (BaseMessage *m : row)
                if (m && m->id == id)
                    return it.value()->y();
        }
        return -100000;
    }
};

// Own text messages of one block, oldest first.
UserSimpleMessage *ownText(int id, const QString &text)
{
    return new UserSimpleMessage(id, Day.addSecs(id * 60), false, 1, Me, "Me", text, QPixmap());
}

QVector<BaseMessage *> ownTexts(int first, int last)
{
    QVector<BaseMessage *> messages;
    for (int id = first; id <= last; ++id)
        messages << ownText(id, QStringLiteral("message %1").arg(id) +
                                    (id % 2 ? QStringLiteral("\nsecond line") : QString()));
    return messages;
}

// What a block shows: each bubble's place and the texts in it, top to bottom.
QStringList shown(QWidget *block)
{
    QList<QWidget *> bubbles;
    for (QWidget *child : block->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(block))
            bubbles << child;
    std::sort(bubbles.begin(), bubbles.end(),
              [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QStringList lines;
    for (QWidget *bubble : bubbles) {
        const QRect r = bubble->geometry();
        QStringList texts;
        for (QLabel *label : bubble->findChildren<QLabel *>())
            texts << label->text();
        if (auto *label = qobject_cast<QLabel *>(bubble))
            texts << label->text();
        lines << QStringLiteral("%1,%2 %3x%4: %5")
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(texts.join(QLatin1Char('|')));
    }
    return lines;
}

// The bubble of a text message among the rows in sight.
MessageWidget *bubbleOf(ChatView *view, const QString &text)
{
    for (QWidget *row : view->column()->liveRows()) {
        for (MessageWidget *bubble : row->findChildren<MessageWidget *>()) {
            const QLabel *label = bubble->findChild<QLabel *>();
            if (bubble->isVisibleTo(row) && label && label->text().startsWith(text))
                return bubble;
        }
    }
    return nullptr;
}

} // namespace

class TestChatView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadingThenRowsAtBottom();
    void emptyPlaceholderAndReset();
    void topAsksOncePerArrival();
    void pageKeepsTopRow();
    void shortContentAsksAgain();
    void enlargingAsksAgain();
    void endOfHistoryStopsAsking();
    void newMessageScrollsToBottom();
    void messagesOfOneTurnEndAtTheBottom();
    void wheel_data();
    void wheel();
    void multiRowSignalsIgnored();
    void signalChain_data();
    void signalChain();
    void countdownWithoutWidget();
    void refusedPageIsFreed();
    void rowsStyledByTheColumn();
    void joiningMessageAddsItsBubble_data();
    void joiningMessageAddsItsBubble();
    void readReport_data();
    void readReport();
    void changeOutOfSight_data();
    void changeOutOfSight();
    void changedBlockLooksBuiltAnew_data();
    void changedBlockLooksBuiltAnew();
    void rowMenuAfterItsMessageLeft_data();
    void rowMenuAfterItsMessageLeft();
    void rowsGoWithTheirModel();
    void pageBuildsWhatItBrings_data();
    void pageBuildsWhatItBrings();
    void windowLaidOutAfterTheTurnsLayout();
};

using Change = std::function<void(ChatModel &)>;
Q_DECLARE_METATYPE(Change)

void TestChatView::initTestCase()
{
    ServerParameters::instance()->setMyUserId(Me);
}

void TestChatView::loadingThenRowsAtBottom()
{
    Fixture f;
    QCOMPARE(f.view->state(), int(ChatView::ShowLoading));
    QCOMPARE(f.view->placeholderText()->text(), QStringLiteral("Загрузка истории..."));
    QVERIFY(f.view->placeholderImage()->movie());
    QCOMPARE(f.view->placeholderImage()->movie()->state(), QMovie::Running);
    QVERIFY(f.view->placeholderImage()->isVisible());
    QVERIFY(!f.view->column()->isVisible());
    f.loadPage(Fixture::page(1, 10, 3));
    QCOMPARE(f.view->state(), int(ChatView::ShowContents));
    // The loader shows no more, and no longer turns.
    const QMovie *loader = f.view->findChild<QMovie *>();
    QVERIFY(loader);
    QCOMPARE(loader->state(), QMovie::NotRunning);
    QVERIFY(f.view->column()->isVisible());
    QVERIFY(!f.view->placeholderText()->isVisible());
    QVERIFY(f.bar()->isVisible());
    QVERIFY(f.bar()->maximum() > 0);
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
    // The newest row ends at the bottom of the view.
    const QWidget *last = f.view->column()->liveRows().last();
    QCOMPARE(last->geometry().bottom() + 1, f.view->column()->height());
}

void TestChatView::emptyPlaceholderAndReset()
{
    Fixture f;
    f.loadPage({});
    QCOMPARE(f.view->state(), int(ChatView::ShowEmpty));
    QCOMPARE(f.view->placeholderText()->text(), QStringLiteral("История сообщений пуста."));
    QVERIFY(!f.view->placeholderImage()->movie());
    QVERIFY(!f.view->placeholderImage()->pixmap(Qt::ReturnByValue).isNull());
    const QMovie *loader = f.view->findChild<QMovie *>();
    QVERIFY(loader);
    QCOMPARE(loader->state(), QMovie::NotRunning);

    f.model.clear();
    settle();
    QCOMPARE(f.view->state(), int(ChatView::ShowEmpty));
    // Armed once: the reset shows the loading placeholder, the rows after it show as usual.
    f.view->resetView();
    f.model.clear();
    settle();
    QCOMPARE(f.view->state(), int(ChatView::ShowLoading));
    QCOMPARE(f.view->placeholderText()->text(), QStringLiteral("Загрузка истории..."));
    QVERIFY(f.view->placeholderImage()->movie());
    QCOMPARE(loader->state(), QMovie::Running);
    f.loadPage(Fixture::page(1, 2));
    QCOMPARE(f.view->state(), int(ChatView::ShowContents));
}

void TestChatView::topAsksOncePerArrival()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 10, 3));
    f.more->clear();
    f.bar()->setValue(10);
    QCOMPARE(f.more->size(), 0);
    f.bar()->setValue(0);
    QCOMPARE(f.more->size(), 1);
    f.bar()->setValue(0);
    QCOMPARE(f.more->size(), 1);
    f.bar()->setValue(30);
    f.bar()->setValue(0);
    QCOMPARE(f.more->size(), 2);
}

void TestChatView::pageKeepsTopRow()
{
    Fixture f;
    f.loadPage(Fixture::page(11, 20, 3));
    f.bar()->setValue(0);
    QCOMPARE(f.more->size(), 1);
    const int before = f.topOf(11);
    QVERIFY(before > -100000);
    // Older messages on an earlier day: a divider and rows come in above.
    QVector<BaseMessage *> older;
    for (int id = 1; id <= 10; ++id)
        older << new UserSimpleMessage(id, Day.addDays(-1).addSecs(id * 60), false, 2,
                                       id % 2 ? Me : Peer, "x", QString("older\nline\nline"),
                                       QPixmap());
    f.more->clear();
    f.loadPage(older);
    QVERIFY(f.bar()->value() > 0);
    QCOMPARE(f.topOf(11), before);
    QCOMPARE(f.more->size(), 0);
}

void TestChatView::shortContentAsksAgain()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 2));
    QVERIFY(!f.bar()->isVisible());
    QCOMPARE(f.more->size(), 1);
    f.loadPage(Fixture::page(-5, -4));
    QCOMPARE(f.more->size(), 2);
}

void TestChatView::enlargingAsksAgain()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 8, 2));
    QVERIFY(f.bar()->isVisible());
    f.more->clear();
    f.view->resize(600, 3000);
    settle();
    QVERIFY(!f.bar()->isVisible());
    // The bar goes, and its value drops to the top: either asks, the window's loading guard
    // makes it one request.
    QVERIFY(f.more->size() >= 1);
}

void TestChatView::endOfHistoryStopsAsking()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 10, 3));
    f.loadPage({});
    QVERIFY(!f.model.canLoadMore());
    f.more->clear();
    f.bar()->setValue(20);
    f.bar()->setValue(0);
    QCOMPARE(f.more->size(), 0);
}

void TestChatView::newMessageScrollsToBottom()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 10, 3));
    f.bar()->setValue(0);
    f.view->addMessage(Fixture::page(11, 11).first());
    settle();
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
    QVERIFY(f.topOf(11) > 0);
}

// A new sender's message and the next one joining it, in one turn: the view goes to the bottom
// of both, the one drawn in the block at the end of the turn included.
void TestChatView::messagesOfOneTurnEndAtTheBottom()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 10, 3));
    f.bar()->setValue(0);
    f.view->addMessage(ownText(11, "eleven"));
    f.view->addMessage(ownText(12, "twelve\nand more\nand more"));
    settle();
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
    MessageWidget *last = bubbleOf(f.view.get(), "twelve");
    QVERIFY(last);
    const QPoint bottom = last->mapTo(f.view->column(), QPoint(0, last->height()));
    QVERIFY2(bottom.y() <= f.view->column()->height(), qPrintable(QString::number(bottom.y())));
    QCOMPARE(f.view->column()->liveRows().last()->geometry().bottom() + 1,
             f.view->column()->height());
}

void TestChatView::wheel_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QPoint>("pixels");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("to");
    QTest::newRow("notch up at 50") << 50 << QPoint() << QPoint(0, 120) << 0;
    QTest::newRow("notch up at the top") << 0 << QPoint() << QPoint(0, 120) << 0;
    QTest::newRow("notch down") << 50 << QPoint() << QPoint(0, -120) << 170;
    QTest::newRow("pixels win") << 50 << QPoint(0, 30) << QPoint(0, 120) << 20;
    QTest::newRow("nothing") << 50 << QPoint() << QPoint() << 50;
    QTest::newRow("down past the bottom") << -1 << QPoint() << QPoint(0, -120) << -1;
}

void TestChatView::wheel()
{
    QFETCH(int, from);
    QFETCH(QPoint, pixels);
    QFETCH(QPoint, angle);
    QFETCH(int, to);
    Fixture f;
    f.loadPage(Fixture::page(1, 10, 3));
    const int maximum = f.bar()->maximum();
    f.bar()->setValue(from < 0 ? maximum : from);
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QVERIFY(QCoreApplication::sendEvent(f.view.get(), &event));
    QVERIFY(event.isAccepted());
    QCOMPARE(f.bar()->value(), to < 0 ? maximum : to);
}

void TestChatView::multiRowSignalsIgnored()
{
    Fixture f;
    f.loadPage(Fixture::page(1, 10, 3));
    const int rows = f.view->column()->heights().count();
    const auto live = f.view->column()->liveRows();
    QVERIFY(QMetaObject::invokeMethod(&f.model, "rowsInserted", Q_ARG(QModelIndex, QModelIndex()),
                                      Q_ARG(int, 0), Q_ARG(int, 1)));
    const QVector<int> roles{Qt::DisplayRole, Qt::EditRole};
    QVERIFY(QMetaObject::invokeMethod(&f.model, "dataChanged",
                                      Q_ARG(QModelIndex, f.model.index(rows - 2)),
                                      Q_ARG(QModelIndex, f.model.index(rows - 1)),
                                      Q_ARG(QVector<int>, roles)));
    settle();
    QCOMPARE(f.view->column()->heights().count(), rows);
    QCOMPARE(f.view->column()->liveRows(), live);
}

using Emit = std::function<void(IKorvainEmits *)>;
using Check = std::function<bool(Fixture &, QSignalSpy &)>;
Q_DECLARE_METATYPE(Emit)

// Each signal raised by a row widget, in a block and as a row of its own, comes out of the
// view under its name, except the two the view and the column handle themselves.
void TestChatView::signalChain_data()
{
    QTest::addColumn<bool>("inBlock");
    QTest::addColumn<Emit>("raise");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("arguments");
    struct Row {
        const char *name;
        Emit raise;
        QByteArray signal;
        QVariantList arguments;
    };
    auto file = QSharedPointer<QTemporaryFile>::create();
    const QList<Row> rows{
        {"requestGk", [](IKorvainEmits *e) { e->requestGk(); }, "requestGk()", {}},
        {"sendGk", [](IKorvainEmits *e) { e->sendGk(7); }, "sendGk(int)", {7}},
        {"subscribeAccepted", [](IKorvainEmits *e) { e->subscribeAccepted(); },
         "subscribeAccepted()", {}},
        {"subscribeCanceled", [](IKorvainEmits *e) { e->subscribeCanceled(); },
         "subscribeCanceled()", {}},
        {"showSdMessage", [](IKorvainEmits *e) { e->showSdMessage(3); }, "showSdMessage(int)", {3}},
        {"requestDestruction", [](IKorvainEmits *e) { e->requestDestruction(4); },
         "requestDestruction(int)", {4}},
        {"saveToFavorites", [](IKorvainEmits *e) { e->saveToFavorites("keep"); },
         "saveToFavorites(QString)", {"keep"}},
        {"fileDownloadCompleted", [file](IKorvainEmits *e) { e->fileDownloadCompleted("a.txt", file); },
         "fileDownloadCompleted(QString,QSharedPointer<QTemporaryFile>)", {"a.txt"}},
        {"uploadComplete",
         [](IKorvainEmits *e) { e->uploadComplete(QJsonObject{{"key", "k"}}, -1); },
         "uploadComplete(QJsonObject,int)", {QJsonObject{{"key", "k"}}, -1}},
        {"reply", [](IKorvainEmits *e) { e->reply("quote"); }, "reply(QString)", {"quote"}},
        // Handled on the way: the message leaves the model; the row is measured again.
        {"requestInModelDestruction", [](IKorvainEmits *e) { e->requestInModelDestruction(100); },
         "requestInModelDestruction(int)", {QStringLiteral("removed")}},
        {"updateLayout", [](IKorvainEmits *e) { e->updateLayout(); }, "updateLayout()",
         {QStringLiteral("measured")}},
    };
    for (bool inBlock : {true, false})
        for (const Row &row : rows)
            QTest::newRow(qPrintable(QString::fromLatin1(row.name) +
                                     (inBlock ? " in a block" : " as a row")))
                << inBlock << row.raise << row.signal << row.arguments;
}

void TestChatView::signalChain()
{
    QFETCH(bool, inBlock);
    QFETCH(Emit, raise);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, arguments);
    Fixture f;
    f.loadPage({});
    QPointer<ProbeWidget> widget;
    if (inBlock) {
        auto *probe = new ProbeUser(100, 50);
        f.view->addMessage(probe);
        widget = probe->last;
    } else {
        auto *probe = new ProbeSystem(100, 50);
        f.view->addMessage(probe);
        widget = probe->last;
    }
    settle();
    QVERIFY(widget);
    QSignalSpy out(f.view.get(), QByteArray("2" + signal).constData());
    QSignalSpy destruction(f.view.get(), SIGNAL(requestInModelDestruction(int)));
    QSignalSpy layout(f.view.get(), SIGNAL(updateLayout()));
    const int heightBefore = f.view->column()->contentsHeight();
    if (arguments.value(0) == QVariant(QStringLiteral("measured")))
        widget->height = 90;
    raise(widget.data());
    settle();
    QCOMPARE(destruction.size() + layout.size(), 0);
    if (arguments.value(0) == QVariant(QStringLiteral("removed"))) {
        // Divider and row gone: nothing of the message is left.
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(f.view->column()->contentsHeight(), 0);
    } else if (arguments.value(0) == QVariant(QStringLiteral("measured"))) {
        QCOMPARE(f.view->column()->contentsHeight(), heightBefore + 40);
    } else {
        QCOMPARE(out.size(), 1);
        for (int i = 0; i < arguments.size(); ++i) {
            if (arguments.at(i).userType() == QMetaType::QJsonObject)
                QCOMPARE(out.at(0).at(i).toJsonObject(), arguments.at(i).toJsonObject());
            else
                QCOMPARE(out.at(0).at(i), arguments.at(i));
        }
    }
}

// Mended: a counting message whose row is out of sight (no widget) still leaves on time.
void TestChatView::countdownWithoutWidget()
{
    Fixture f;
    f.loadPage({});
    auto *sd = new UserSdMessage(500, Day, false, Peer, "Peer", "secret", 3, false, true, QPixmap());
    f.view->addMessage(sd);
    for (BaseMessage *m : Fixture::page(501, 530, 3))
        f.view->addMessage(m);
    settle();
    QVERIFY(f.bar()->value() > 0);
    QVERIFY(f.topOf(500) == -100000); // no widget
    for (int i = 0; i < 3; ++i)
        QVERIFY(QMetaObject::invokeMethod(&sd->countdown, "timeout"));
    settle();
    for (int row = 0; row < f.model.rowCount(); ++row)
        for (BaseMessage *m : f.model.index(row).data().value<QVector<BaseMessage *>>())
            QVERIFY(m->id != 500);
    QCOMPARE(f.view->column()->heights().count(), f.model.rowCount());
}

// Mended: a page the view does not hand to the model is deleted, not left to nobody.
void TestChatView::refusedPageIsFreed()
{
    Fixture f;
    f.loadPage({});
    QVERIFY(!f.model.canLoadMore());
    Counted::deleted = 0;
    f.view->loadMoreMessages({new Counted(1), new Counted(2)});
    QCOMPARE(Counted::deleted, 2);
}


// Every row is built again as it scrolls in, and takes its look from the column's style sheet:
// bubbles in the colours of their block, the text at 14 px and the time at 12 px.
void TestChatView::rowsStyledByTheColumn()
{
    Fixture f(QSize(600, 800));
    f.loadPage(Fixture::page(1, 6));
    QSet<bool> owners;
    for (QWidget *row : f.view->column()->liveRows()) {
        auto *block = qobject_cast<BlockEditorWidget *>(row);
        if (!block)
            continue;
        const QImage image = block->grab().toImage();
        const auto bubbles =
            block->findChildren<MessageWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (MessageWidget *bubble : bubbles) {
            const QPoint inside(bubble->geometry().right() - 3, bubble->geometry().center().y());
            QCOMPARE(QColor(image.pixel(inside)).name(),
                     QString(block->ownerMessages() ? "#d7deee" : "#dddddd"));
            const auto times = bubble->findChildren<TimeLabel *>();
            QCOMPARE(times.size(), 1);
            QCOMPARE(times.first()->font().pixelSize(), 12);
            QLabel *text = bubble->findChild<QLabel *>();
            QCOMPARE(text->textFormat(), Qt::RichText);
            QCOMPARE(text->font().pixelSize(), 14);
            owners.insert(block->ownerMessages());
        }
    }
    QCOMPARE(owners.size(), 2);
}

// A message joining its sender's block adds its bubble: the block stays and no bubble already
// in it is built again; messages of one turn change the column's height once.
void TestChatView::joiningMessageAddsItsBubble_data()
{
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<int>("perTurn");
    QTest::newRow("dialog, one a turn") << 0 << 1;
    QTest::newRow("dialog, five a turn") << 0 << 5;
    QTest::newRow("group chat, one a turn") << 1 << 1;
    QTest::newRow("group chat, five a turn") << 1 << 5;
}

void TestChatView::joiningMessageAddsItsBubble()
{
    QFETCH(int, chatKind);
    QFETCH(int, perTurn);
    Fixture f(QSize(600, 400), chatKind);
    f.loadPage({});
    probesBuilt = 0;
    QVector<ProbeUser *> probes;
    QPointer<QWidget> block;
    QSignalSpy heights(f.view->column(), &ContentsWidget::sizeHintsChanged);
    bool barShown = false;
    for (int id = 1; id <= 40; ++id) {
        if (id % perTurn == 1 % perTurn) {
            // Once the scroll bar is there the column keeps its width: only the block grows.
            barShown = f.bar()->isVisible();
            heights.clear();
        }
        probes << new ProbeUser(id, 50);
        f.view->addMessage(probes.last());
        if (id % perTurn)
            continue;
        settle();
        if (barShown)
            QCOMPARE(heights.size(), 1);
        if (id == perTurn)
            block = f.view->column()->liveRows().value(1);
        QVERIFY(block);
        QCOMPARE(f.view->column()->liveRows().value(1), block.data());
    }
    QVERIFY(qobject_cast<BlockEditorWidget *>(block));
    QCOMPARE(probesBuilt, 40);
    // Stacked as a block built at once: 4 px apart, the newest at the bottom of the view.
    for (int i = 1; i < probes.size(); ++i) {
        QVERIFY(probes.at(i)->last);
        QCOMPARE(probes.at(i)->last->parentWidget(), block.data());
        QCOMPARE(probes.at(i)->last->y(), probes.at(i - 1)->last->y() + 54);
    }
    QCOMPARE(block->sizeHint().height(), f.view->column()->heights().rowHeight(1));
    QCOMPARE(block->height(), block->sizeHint().height());
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
    QCOMPARE(block->geometry().bottom() + 1, f.view->column()->height());
}

// A read report marks each message once and builds again only the bubbles whose message it
// changed; the model announces the block once for the whole report.
void TestChatView::readReport_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("report");
    QTest::addColumn<int>("rebuilt");
    QTest::addColumn<int>("announced");
    QList<int> all;
    for (int id = 1; id <= 30; ++id)
        all << id;
    QList<int> unknown;
    for (int id = 1000; id < 1064; ++id)
        unknown << id;
    QTest::newRow("one id 200 times") << QList<int>() << QVector<int>(200, 7).toList() << 1 << 1;
    QTest::newRow("every message of the block") << QList<int>() << all << 30 << 1;
    QTest::newRow("all read already") << all << all << 0 << 0;
    QTest::newRow("half read already") << all.mid(0, 15) << all << 15 << 1;
    QTest::newRow("ids of no message") << QList<int>() << unknown << 0 << 0;
}

void TestChatView::readReport()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, report);
    Fixture f;
    f.loadPage({});
    QVector<ProbeUser *> probes;
    for (int id = 1; id <= 30; ++id) {
        probes << new ProbeUser(id, 50, Me, 1);
        f.view->addMessage(probes.last());
    }
    settle();
    if (!before.isEmpty()) {
        f.model.markMessagesAsRead(before);
        settle();
    }
    const QPointer<QWidget> block = f.view->column()->liveRows().value(1);
    QVERIFY(qobject_cast<BlockEditorWidget *>(block));
    QVector<QPointer<ProbeWidget>> bubbles;
    for (ProbeUser *probe : probes)
        bubbles << probe->last;
    probesBuilt = 0;
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.markMessagesAsRead(report);
    settle();
    QTEST(probesBuilt, "rebuilt");
    QTEST(int(changed.size()), "announced");
    QCOMPARE(f.view->column()->liveRows().value(1), block.data());
    for (int i = 0; i < probes.size(); ++i) {
        const int id = probes.at(i)->id;
        QCOMPARE(probes.at(i)->readState, report.contains(id) || before.contains(id) ? 2 : 1);
        const bool changedNow = report.contains(id) && !before.contains(id);
        QCOMPARE(probes.at(i)->last == bubbles.at(i), !changedNow);
        QCOMPARE(probes.at(i)->last->parentWidget(), block.data());
        QCOMPARE(probes.at(i)->last->y(), 6 + i * 54);
    }
}

// A block out of sight is measured again without being built: only the messages that changed
// are, and it comes into sight as tall as it was measured.
void TestChatView::changeOutOfSight_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("built");
    QTest::newRow("read marks") << Change([](ChatModel &m) { m.markMessagesAsRead({2, 5, 9}); })
                                << 3;
    QTest::newRow("one replaced by a taller one")
        << Change([](ChatModel &m) { m.updateMessage(new ProbeUser(4, 90, Peer, 1)); }) << 1;
    QTest::newRow("one removed") << Change([](ChatModel &m) { m.removeMessage(6); }) << 0;
    QTest::newRow("read, replaced and removed in one turn") << Change([](ChatModel &m) {
        m.markMessageAsRead(2);
        m.updateMessage(new ProbeUser(4, 90, Peer, 1));
        m.removeMessage(6);
        m.markMessageAsRead(2);
    }) << 2;
}

void TestChatView::changeOutOfSight()
{
    QFETCH(Change, change);
    Fixture f;
    f.loadPage({});
    for (int id = 1; id <= 10; ++id)
        f.view->addMessage(new ProbeUser(id, 50, Peer, 1));
    for (int id = 100; id < 120; ++id)
        f.view->addMessage(new ProbeSystem(id, 50));
    settle();
    QVERIFY(!f.view->column()->liveRows().contains(1));
    probesBuilt = 0;
    change(f.model);
    settle();
    QTEST(probesBuilt, "built");
    QVERIFY(!f.view->column()->liveRows().contains(1));
    const int measured = f.view->column()->heights().rowHeight(1);
    f.bar()->setValue(0);
    settle();
    auto *block = qobject_cast<BlockEditorWidget *>(f.view->column()->liveRows().value(1));
    QVERIFY(block);
    QCOMPARE(block->sizeHint().height(), measured);
    QCOMPARE(f.view->column()->heights().rowHeight(1), measured);
}

// A block changed in place shows what a block built anew from its row shows: the same bubbles
// in the same places with the same texts and marks.
void TestChatView::changedBlockLooksBuiltAnew_data()
{
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<Change>("change");
    const QList<QPair<const char *, Change>> changes{
        {"appended", [](ChatModel &m) { m.addMessage(ownText(17, "new\nlines")); }},
        {"marked read", [](ChatModel &m) { m.markMessagesAsRead({12, 14}); }},
        {"middle one removed", [](ChatModel &m) { m.removeMessage(13); }},
        {"first one removed", [](ChatModel &m) { m.removeMessage(11); }},
        {"last one removed", [](ChatModel &m) { m.removeMessage(16); }},
        {"replaced by a longer text",
         [](ChatModel &m) { m.updateMessage(ownText(13, QString("longer ").repeated(40))); }},
        {"an older one joined at the top",
         [](ChatModel &m) {
             m.checkAndSetReadyToLoad();
             m.loadMoreMessages({ownText(5, "older")});
         }},
        {"all of it in one turn",
         [](ChatModel &m) {
             m.addMessage(ownText(17, "new\nlines"));
             m.markMessagesAsRead({12, 14, 17});
             m.removeMessage(13);
             m.updateMessage(ownText(15, QString("longer ").repeated(40)));
             m.checkAndSetReadyToLoad();
             m.loadMoreMessages({ownText(5, "older"), ownText(6, "older too")});
             m.removeMessage(11);
         }},
    };
    for (int chatKind : {0, 1})
        for (const auto &change : changes)
            QTest::newRow(qPrintable(QString::fromLatin1(chatKind ? "group chat, " : "dialog, ") +
                                     change.first))
                << chatKind << change.second;
}

void TestChatView::changedBlockLooksBuiltAnew()
{
    QFETCH(int, chatKind);
    QFETCH(Change, change);
    Fixture f(QSize(600, 800), chatKind);
    f.loadPage(ownTexts(11, 16));
    QVERIFY(f.view->column()->liveRows().contains(1));
    change(f.model);
    settle();
    auto *live = qobject_cast<BlockEditorWidget *>(f.view->column()->liveRows().value(1));
    QVERIFY(live);
    BlockEditorWidget fresh(chatKind, true, "Me", f.view->column());
    for (BaseMessage *message : f.model.index(1).data().value<QVector<BaseMessage *>>())
        fresh.addMessage(message);
    fresh.resize(live->width(), fresh.sizeHint().height());
    fresh.show();
    QCOMPARE(live->sizeHint(), fresh.sizeHint());
    QCOMPARE(live->height(), live->sizeHint().height());
    QCOMPARE(shown(live), shown(&fresh));
}

// A text bubble whose message the model let go offers no menu, also while the bubble is still
// about (the change not drawn yet), and it goes once the change is drawn.
void TestChatView::rowMenuAfterItsMessageLeft_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("removed") << Change([](ChatModel &m) { m.removeMessage(13); });
    QTest::newRow("replaced") << Change([](ChatModel &m) { m.updateMessage(ownText(13, "new")); });
    QTest::newRow("history cleared") << Change([](ChatModel &m) { m.clear(); });
}

void TestChatView::rowMenuAfterItsMessageLeft()
{
    QFETCH(Change, change);
    Fixture f(QSize(600, 800));
    f.loadPage(ownTexts(11, 16));
    QPointer<MessageWidget> bubble = bubbleOf(f.view.get(), "message 13");
    QVERIFY(bubble);
    int menus = 0;
    ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
        ++menus;
        return nullptr;
    });
    change(f.model);
    // The model's messages go before the view draws the change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (bubble) {
        emit bubble->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(bubble->sizeHint().height() > 0);
    }
    ModalHooks::setMenuAnswerer({});
    QCOMPARE(menus, 0);
    settle();
    QVERIFY(!bubble);
}

// Rows are built from the model's messages, which go with the model: so do the rows.
void TestChatView::rowsGoWithTheirModel()
{
    auto *model = new ChatModel(0);
    ChatView view(Me, 0, model);
    view.resize(600, 800);
    view.show();
    model->checkAndSetReadyToLoad();
    settle();
    view.loadMoreMessages(ownTexts(11, 16));
    settle();
    QPointer<MessageWidget> bubble = bubbleOf(&view, "message 13");
    QVERIFY(bubble);
    int menus = 0;
    ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
        ++menus;
        return nullptr;
    });
    delete model;
    settle();
    if (bubble)
        emit bubble->customContextMenuRequested(QPoint(5, 5));
    ModalHooks::setMenuAnswerer({});
    QCOMPARE(menus, 0);
    QVERIFY(!bubble);
    QVERIFY(view.column()->liveRows().isEmpty());
}

// Pages build each message they bring once, to measure it, however many come in one turn and
// wherever the view stands: rows in sight before and after keep their widgets, and nothing is
// built for rows that only passed through the window while the pages went in.
void TestChatView::pageBuildsWhatItBrings_data()
{
    QTest::addColumn<bool>("asked");   // the user reached the top and asked; else at the bottom
    QTest::addColumn<bool>("joining"); // the pages are the oldest block's sender's, same day
    QTest::addColumn<int>("pages");    // in one turn
    QTest::newRow("nobody asked, rows of their own") << false << false << 1;
    QTest::newRow("nobody asked, rows of their own, five in a turn") << false << false << 5;
    QTest::newRow("nobody asked, joining the oldest block, five in a turn") << false << true << 5;
    QTest::newRow("asked at the top, rows of their own") << true << false << 1;
    QTest::newRow("asked at the top, joining the oldest block") << true << true << 1;
    QTest::newRow("asked at the top, joining the oldest block, five in a turn")
        << true << true << 5;
}

void TestChatView::pageBuildsWhatItBrings()
{
    QFETCH(bool, asked);
    QFETCH(bool, joining);
    QFETCH(int, pages);
    Fixture f;
    // Forty rows of alternating senders, the oldest one's own, in pages of ten.
    QVector<ProbeUser *> probes;
    for (int first = 1031; first > 1000; first -= 10) {
        QVector<BaseMessage *> page;
        for (int id = first; id < first + 10; ++id) {
            probes << new ProbeUser(id, 50, id % 2 ? Me : Peer);
            page << probes.last();
        }
        f.loadPage(page);
    }
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
    QVERIFY(f.bar()->isVisible());
    const auto inSight = [&f](const ProbeUser *probe) {
        const QWidget *bubble = probe->last;
        if (!bubble)
            return false;
        const QWidget *row =
            bubble->parentWidget() == f.view->column() ? bubble : bubble->parentWidget();
        return f.view->column()->liveRows().values().contains(const_cast<QWidget *>(row)) &&
               row->isVisibleTo(f.view->column());
    };
    const auto topOf = [&f](const ProbeUser *probe) {
        return probe->last->mapTo(f.view->column(), QPoint()).y();
    };
    // Where the messages in sight stand as the user reads them; a page asked for at the top
    // puts them back there once the loading row has gone again.
    QHash<const ProbeUser *, int> position;
    if (asked) {
        f.bar()->setValue(0);
        QCOMPARE(f.more->size(), 1);
    }
    for (const ProbeUser *probe : qAsConst(probes)) {
        if (inSight(probe))
            position.insert(probe, topOf(probe));
    }
    QVERIFY(!position.isEmpty());
    if (asked) {
        f.model.checkAndSetReadyToLoad();
        settle();
    }
    QHash<const ProbeUser *, QPointer<ProbeWidget>> before;
    for (const ProbeUser *probe : qAsConst(probes)) {
        if (inSight(probe))
            before.insert(probe, probe->last);
    }

    probesBuilt = 0;
    for (int p = 0; p < pages; ++p) {
        QVector<BaseMessage *> page;
        for (int id = 1000 - 10 * (p + 1) + 1; id <= 1000 - 10 * p; ++id)
            page << new ProbeUser(id, 50, joining || id % 2 ? Me : Peer);
        // As the window takes a reply, asked for or not.
        f.model.prepareToLoadHistory();
        f.view->loadMoreMessages(page);
    }
    settle();

    int newlyInSight = 0;
    for (const ProbeUser *probe : qAsConst(probes)) {
        if (!inSight(probe))
            continue;
        if (before.contains(probe))
            QCOMPARE(probe->last.data(), before.value(probe).data());
        else
            ++newlyInSight;
        if (position.contains(probe))
            QCOMPARE(topOf(probe), position.value(probe));
    }
    QCOMPARE(probesBuilt, 10 * pages + newlyInSight);
    if (!asked)
        QCOMPARE(f.bar()->value(), f.bar()->maximum());
}

// A row in sight goes (a self-destructing message's time is up) as the page takes height from
// the history (the message field grows a line): the page's layout comes in an event of its own,
// queued after the change, and the column lays its window out after it, once, for the window it
// ends with. Laid out first, it built the row that slid into the taller window for nothing.
void TestChatView::windowLaidOutAfterTheTurnsLayout()
{
    Fixture f;
    // Forty rows of their own, which nothing joins when one between them goes, in pages of ten.
    QVector<ProbeSystem *> rows;
    for (int first = 1031; first > 1000; first -= 10) {
        QVector<BaseMessage *> page;
        for (int id = first; id < first + 10; ++id) {
            rows << new ProbeSystem(id, 50);
            page << rows.last();
        }
        f.loadPage(page);
    }
    // The page owns the view from here on, and goes before the model.
    ChatView *view = f.view.release();
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    auto *field = new QWidget;
    field->setFixedHeight(40);
    layout->addWidget(field);
    page.resize(600, 440);
    page.show();
    settle();
    QVERIFY(view->verticalScrollBar()->isVisible());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    settle();
    const auto inSight = [view](const ProbeSystem *row) {
        return row->last && view->column()->liveRows().values().contains(row->last.data()) &&
               row->last->isVisibleTo(view->column());
    };
    const auto first = std::find_if(rows.begin(), rows.end(), inSight);
    QVERIFY(first != rows.end());
    const int gone = (*first)->id;
    rows.erase(first);

    for (ProbeSystem *row : qAsConst(rows))
        row->builds = 0;
    f.model.removeMessage(gone);
    field->setFixedHeight(40 + 80);
    settle();

    QCOMPARE(view->height(), 440 - 120);
    for (const ProbeSystem *row : qAsConst(rows)) {
        QVERIFY2(row->builds <= (inSight(row) ? 1 : 0),
                 qPrintable(QStringLiteral("%1 built %2 times, %3 sight")
                                .arg(row->id)
                                .arg(row->builds)
                                .arg(inSight(row) ? "in" : "out of")));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatView)
#include "tst_chatview.moc"
