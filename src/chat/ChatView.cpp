/*
 * Shows a ChatModel as a scrolling column of row widgets, with a loading or empty notice in its
 * place when there is nothing to show. Model signals are turned into calls on the contents widget:
 * new rows get a widget at once, while changed rows are collected in changedRows and redrawn
 * together from the event loop. The contents widget then reports its height through a queued
 * signal, and that handler picks the view state, sets the scroll range and moves the bar as
 * scrollIntent asks. loadMoreMessages(), addMessage() and updateMessage() therefore set the intent
 * before they touch the model. Reaching the top, or having too little content to scroll, asks for
 * an older page.
 */
#include "chat/ChatView.h"

#include "chat/BlockEditorWidget.h"
#include "chat/ChatModel.h"
#include "chat/ContentsWidget.h"
#include "chat/HistoryStyle.h"
#include "chat/SystemUserNameMessage.h"
#include "chat/UserFileMessage.h"
#include "chat/UserSdMessage.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMovie>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QTemporaryFile>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcChatView, "korvain.messages.chatView", QtInfoMsg)

ChatView::ChatView(int ownAccountId, int chatKind, ChatModel *model, QWidget *parent)
    : QWidget(parent)
    , chatKind(chatKind)
    , ownAccountId(ownAccountId)
    , chatModel(model)
{
    // The callback lets the contents widget ask for the widget of a row when it wants one, so rows
    // can exist without a widget. The code below has to cope with both cases.
    contents = new ContentsWidget(this, [this](int row) { createWidgetForRow(row); });
    contents->hide();
    connect(contents, &ContentsWidget::requestGk, this, &ChatView::requestGk);
    connect(contents, &ContentsWidget::subscribeAccepted, this, &ChatView::subscribeAccepted);
    connect(contents, &ContentsWidget::subscribeCanceled, this, &ChatView::subscribeCanceled);
    connect(contents, &ContentsWidget::showSdMessage, this, &ChatView::showSdMessage);
    connect(contents, &ContentsWidget::requestDestruction, this, &ChatView::requestDestruction);
    connect(contents, &ContentsWidget::saveToFavorites, this, &ChatView::saveToFavorites);
    connect(contents, &ContentsWidget::sendGk, this, &ChatView::sendGk);
    connect(contents, &ContentsWidget::reply, this, &ChatView::reply);
    connect(contents, &ContentsWidget::fileDownloadCompleted, this,
            &ChatView::fileDownloadCompleted);
    connect(contents, &ContentsWidget::uploadComplete, this, &ChatView::uploadComplete);
    connect(contents, &ContentsWidget::requestInModelDestruction, this,
            &ChatView::onRequestInModelDestruction);

    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setRange(0, 0);
    scrollBar->setTracking(true);
    scrollBar->hide();
    scrollBar->setStyleSheet(historyStyleSheet(QStringLiteral("/qss/scrollbars.qss")));
    connect(scrollBar, &QScrollBar::valueChanged, this, &ChatView::onVerticalScrollBarValueChanged);
    // Queued: the view acts once a whole model operation (a page, a reset) is through.
    connect(scrollBar, &QScrollBar::rangeChanged, this, &ChatView::onVerticalScrollBarRangeChanged,
            Qt::QueuedConnection);
    connect(contents, &ContentsWidget::sizeHintsChanged, this,
            &ChatView::onContentsWidgetSizeHintsChanged, Qt::QueuedConnection);

    if (chatModel) {
        // Within one thread these connections run directly, while the model still matches the row
        // numbers they carry; queued, the numbers could be out of date by the time they are read.
        connect(chatModel, &QAbstractItemModel::rowsInserted, this, &ChatView::onModelRowsInserted);
        connect(chatModel, &QAbstractItemModel::rowsRemoved, this, &ChatView::onModelRowsRemoved);
        connect(chatModel, &QAbstractItemModel::dataChanged, this, &ChatView::onModelDataChanged);
        connect(chatModel, &QAbstractItemModel::modelReset, this, &ChatView::onModelReset);
        // Its messages go with it: so do the rows built from them.
        connect(chatModel, &QObject::destroyed, this, [this] {
            changedRows.clear();
            contents->resetContents();
        });
    }

    movie = new QMovie(historyStylePath(QStringLiteral("/pics/loaders/loading.gif")), {}, this);
    logo = QPixmap(QStringLiteral(":/style/newStyle/pics/logo.png"));
    imageLabel = new QLabel(this);
    imageLabel->setAlignment(Qt::AlignCenter);
    imageLabel->setMovie(movie);
    movie->start();
    textLabel = new QLabel(tr("Загрузка истории..."), this);
    textLabel->setStyleSheet(QStringLiteral(
        "font-family: \"Open Sans\"; font-size: 32px; font-weight: bold; color: #3761ab;"));

    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAcceptDrops(false);
    // Lower than the footer's needs: at the window's least height, a text kept in a grown field
    // and the notices of what was not sent take room the history gives up, not the footer.
    setMinimumSize(450, 150);
    updateGeometries();
}

ChatView::~ChatView()
{
    // Deleted here because contents holds a callback into this view. Left to the QWidget
    // destructor, the children would go only after the view's own members were destroyed.
    delete contents;
    delete scrollBar;
    // The label lets go of the movie before the movie is deleted.
    imageLabel->setMovie(nullptr);
    delete movie;
}

// Takes ownership of the page. KeepPosition is read later, when the height change is reported, and
// keeps the messages in sight where they are while older ones are added above.
void ChatView::loadMoreMessages(const QVector<BaseMessage *> &messages)
{
    qCInfo(lcChatView) << "void ChatView::loadMoreMessages(const QVector<BaseMessage*>&)";
    scrollIntent = KeepPosition;
    if (chatModel && chatModel->canLoadMore()) {
        chatModel->loadMoreMessages(messages);
        return;
    }
    // Nobody else will: the caller handed them over.
    qDeleteAll(messages);
}

void ChatView::addMessage(BaseMessage *message)
{
    // A new message brings the view to the newest end, wherever the user had scrolled to.
    scrollIntent = ToBottom;
    if (chatModel)
        chatModel->addMessage(message);
    else
        delete message;
}

void ChatView::updateMessage(BaseMessage *message)
{
    // The height handler has no scroll branch for Update, so an edited message does not move the
    // bar to a new value.
    scrollIntent = Update;
    if (chatModel)
        chatModel->updateMessage(message);
}

// Prepares for a conversation's first page: the next height report shows the loading notice, and
// the first page that overflows the view is shown from its newest end.
void ChatView::resetView()
{
    initialScrollDone = false;
    firstLoadPending = true;
}

// Serves the callback given to contents in the constructor. The row is already known there and
// merely lacks a widget, unlike in onModelRowsInserted(), where the row itself is new.
void ChatView::createWidgetForRow(int row)
{
    const QModelIndex index = chatModel ? chatModel->index(row, 0) : QModelIndex();
    if (!index.isValid()) {
        qCCritical(lcChatView) << "failed to create index";
        return;
    }
    contents->insertRowWidget(createRowWidget(index), row);
}

// A row with a sender becomes one block widget holding its whole run of messages; the other rows
// let their single message build its own widget. Returns null for an invalid index or an empty
// row.
QWidget *ChatView::createRowWidget(const QModelIndex &index)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model()) {
        qCCritical(lcChatView) << "invalid index";
        return nullptr;
    }
    const QVector<BaseMessage *> messages =
        index.data(Qt::DisplayRole).value<QVector<BaseMessage *>>();
    if (messages.isEmpty() || !messages.first()) {
        qCCritical(lcChatView) << "empty" << messages.size();
        return nullptr;
    }
    int senderId = -1;
    QString senderName;
    if (blockSender(messages, &senderId, &senderName))
        return createBlockEditorWidget(messages, senderId, senderName);
    return messages.first()->createWidget();
}

// Tells whether a row is a block and whose. A group block starts with a name header and takes the
// sender from it, other blocks take it from their first user message. On false the two results are
// left untouched.
bool ChatView::blockSender(const QVector<BaseMessage *> &messages, int *senderId,
                           QString *senderName)
{
    BaseMessage *first = messages.value(0);
    if (!first || first->kind == BaseMessage::Unknown)
        return false;
    if (first->kind == BaseMessage::System) {
        auto *header = dynamic_cast<SystemUserNameMessage *>(first);
        if (!header)
            return false;
        const SystemUserNameMessage::UserInfo info = header->userInfo();
        *senderId = info.id;
        *senderName = info.name;
        return true;
    }
    auto *user = dynamic_cast<BaseUserMessage *>(first);
    if (!user)
        return false;
    *senderId = user->senderId;
    *senderName = user->senderName;
    return true;
}

QWidget *ChatView::createBlockEditorWidget(const QVector<BaseMessage *> &messages, int senderId,
                                           const QString &senderName)
{
    auto *block = new BlockEditorWidget(chatKind, senderId == ownAccountId, senderName, contents);
    // In a group chat the first entry is the name header, so it is stacked above the messages like
    // one of them.
    for (BaseMessage *message : messages)
        block->addMessage(message);
    return block;
}

// Hooks the view to the messages themselves, so a transfer or a countdown that ends in a row
// without a widget still reaches it. A callback already set is left alone, so a repeated call for
// the same row changes nothing. The QPointer is needed because messages are deleted from the event
// loop and may outlive the view.
void ChatView::watchCountdowns(const QVector<BaseMessage *> &messages)
{
    for (BaseMessage *message : messages) {
        auto *user = message && message->kind == BaseMessage::User
                         ? dynamic_cast<BaseUserMessage *>(message)
                         : nullptr;
        if (!user || user->userType == BaseUserMessage::Simple)
            continue;
        // A file's transfer ends whether or not its row has a widget.
        if (auto *file = dynamic_cast<UserFileMessage *>(user)) {
            if (file->downloaded)
                continue;
            QPointer<ChatView> view(this);
            file->downloaded = [view](const QString &name, QSharedPointer<QTemporaryFile> tmp) {
                if (view)
                    emit view->fileDownloadCompleted(name, tmp);
            };
            file->uploaded = [view](const QJsonObject &data, int messageId) {
                if (view)
                    emit view->uploadComplete(data, messageId);
            };
            continue;
        }
        auto *sd = dynamic_cast<UserSdMessage *>(user);
        if (!sd || sd->expired)
            continue;
        QPointer<ChatView> view(this);
        // Queued: the message's own timer is still signalling when its time is up.
        sd->expired = [view](int messageId) {
            if (view)
                QMetaObject::invokeMethod(
                    view, [view, messageId] { view->onRequestInModelDestruction(messageId); },
                    Qt::QueuedConnection);
        };
    }
}

void ChatView::onModelRowsInserted(const QModelIndex &, int first, int last)
{
    // Rows still to be drawn move down with the rest.
    if (!changedRows.isEmpty()) {
        // The shifted numbers go into a new set, as changing the set while walking it could visit
        // a row twice. With rows 0 and 3 waiting, a row inserted at 1 makes them 0 and 4.
        QSet<int> moved;
        for (int row : qAsConst(changedRows))
            moved.insert(row >= first ? row + last - first + 1 : row);
        changedRows = moved;
    }
    // The model inserts one row at a time.
    if (first != last)
        return;
    // The callbacks are set before the widget is built, and for each new row, whether or not it is
    // in sight.
    const QModelIndex index = chatModel->index(first, 0);
    watchCountdowns(index.data(Qt::DisplayRole).value<QVector<BaseMessage *>>());
    contents->onRowInserted(createRowWidget(index), first);
}

void ChatView::onModelRowsRemoved(const QModelIndex &, int first, int last)
{
    if (!changedRows.isEmpty()) {
        // Waiting rows that were removed are dropped and those below move up. Removing rows 2 to 3
        // keeps a waiting 1, drops 2 and turns 5 into 3.
        QSet<int> kept;
        for (int row : qAsConst(changedRows)) {
            if (row < first)
                kept.insert(row);
            else if (row > last)
                kept.insert(row - (last - first + 1));
        }
        changedRows = kept;
    }
    contents->onRowRemoved(first, last);
}

// Only notes the row; the work is posted once for however many changes follow. Ten paged messages
// joining one block announce the same row ten times and cost one redraw.
void ChatView::onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QVector<int> &)
{
    if (topLeft != bottomRight || !topLeft.isValid())
        return;
    changedRows.insert(topLeft.row());
    if (redrawPosted)
        return;
    redrawPosted = true;
    QMetaObject::invokeMethod(this, &ChatView::redrawChangedRows, Qt::QueuedConnection);
}

void ChatView::redrawChangedRows()
{
    // The flag and the set are cleared before the work starts, so a change arriving during it
    // posts a new redraw. When the height handler calls this early, the call already posted finds
    // an empty set and does nothing.
    redrawPosted = false;
    QList<int> rows = changedRows.values();
    changedRows.clear();
    if (!chatModel)
        return;
    std::sort(rows.begin(), rows.end());
    for (int row : qAsConst(rows))
        redrawRow(row);
}

// Chooses the cheapest way to bring a row up to date: a live block is changed in place, a block
// without a widget is only measured, and the rest are built anew.
void ChatView::redrawRow(int row)
{
    const QModelIndex index = chatModel->index(row, 0);
    // A reset may have left fewer rows than were noted, and index() is invalid for those.
    if (!index.isValid())
        return;
    const QVector<BaseMessage *> messages =
        index.data(Qt::DisplayRole).value<QVector<BaseMessage *>>();
    // A message that replaced another one arrives without callbacks, so they are set again here.
    watchCountdowns(messages);
    int senderId = -1;
    QString senderName;
    const bool isBlock = blockSender(messages, &senderId, &senderName);
    QWidget *live = contents->liveRows().value(row);
    auto *block = qobject_cast<BlockEditorWidget *>(live);
    // A block gets its side and its sender when it is built, so a row whose sender differs from
    // the live block's goes on to be rebuilt.
    if (isBlock && block && block->ownerMessages() == (senderId == ownAccountId) &&
        block->sender() == senderName) {
        // In sight: the block keeps the bubbles of messages that did not change.
        if (block->showMessages(messages))
            contents->onRowResized(row, block->sizeHint().height());
        return;
    }
    // Out of sight, the column needs just the new height to keep the scroll range right, so no
    // widget is kept for the row.
    if (isBlock && !live) {
        contents->onRowResized(row, measureBlock(messages, senderId, senderName));
        return;
    }
    if (QWidget *widget = createRowWidget(index))
        contents->onRowChanged(widget, row);
}

// Messages not yet measured at their present revision are added to a temporary block, which
// measures them; the sum then comes from heightOf(). The block is created when the first such
// message turns up, so a row measured before costs no widget, and it is deleted on return.
int ChatView::measureBlock(const QVector<BaseMessage *> &messages, int senderId,
                           const QString &senderName)
{
    std::unique_ptr<BlockEditorWidget> scratch;
    for (BaseMessage *message : messages) {
        if (!message || BlockEditorWidget::measured(message))
            continue;
        // Under the column's style sheet, as the row's own block would be.
        if (!scratch)
            scratch.reset(
                new BlockEditorWidget(chatKind, senderId == ownAccountId, senderName, contents));
        scratch->addMessage(message);
    }
    return BlockEditorWidget::heightOf(messages);
}

void ChatView::onModelReset()
{
    qCInfo(lcChatView) << "void ChatView::onModelReset()";
    contents->resetContents();
}

// Reached from the contents widget's signal and from expired countdowns. The widgets are not
// touched here: the model answers with rowsRemoved or dataChanged, and those handlers update the
// row.
void ChatView::onRequestInModelDestruction(int messageId)
{
    if (chatModel)
        chatModel->removeMessage(messageId);
}

// Nothing here remembers a request under way, so the signal can come again before a page arrives.
// Once the model has seen an empty page it is no longer sent.
void ChatView::requestMoreMessages()
{
    if (chatModel && chatModel->canLoadMore())
        emit needToLoadMoreMessages();
}

// isVisible() would be false whenever the view or its window is hidden. isHidden() tells whether
// the bar itself was switched off, which is what the layout depends on.
bool ChatView::scrollBarShown() const
{
    return !scrollBar->isHidden();
}

void ChatView::updateScrollBarRange()
{
    const int h = contentsRect().height();
    // The maximum is the part that does not fit: contents of 1000 in a height of 400 give 600, and
    // at 600 the last 400 pixels are in sight. Contents that fit give 0, which hides the bar.
    scrollBar->setRange(0, std::max(0, contents->contentsHeight() - h));
    scrollBar->setPageStep(h);
}

void ChatView::updateGeometries()
{
    // The order matters: the range decides whether the bar shows, and that decides how much width
    // is left for the contents at the end.
    updateScrollBarRange();
    scrollBar->setVisible(scrollBar->minimum() < scrollBar->maximum());

    const QRect area = contentsRect();
    const int x = area.x(), y = area.y(), w = area.width(), h = area.height();
    const QSize text = textLabel->sizeHint();
    // The picture takes half the height and the text sits right below it. With h 400 and a text 40
    // high, the picture starts at 80, is 200 high, and the text starts at 279.
    const int imageTop = h / 4 - text.height() / 2;
    imageLabel->setGeometry(w / 4, imageTop, w / 2, h / 2);
    textLabel->setGeometry((w - text.width()) / 2, imageTop + h / 2 - 1, text.width(),
                           text.height());
    // The logo was scaled to the label's former size, so it is scaled again from the original for
    // the new one.
    if (viewState == ShowEmpty && !logo.isNull())
        imageLabel->setPixmap(
            logo.scaled(imageLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    const int barWidth = scrollBar->sizeHint().width();
    scrollBar->setGeometry(x + w - scrollBar->width(), y, barWidth, h);
    contents->setGeometry(x, y, w - (scrollBarShown() ? barWidth : 0), h);
}

void ChatView::setViewState(int state)
{
    switch (state) {
    case ShowContents:
        // A hidden label does not stop its movie: it would decode a frame every 100 ms for as
        // long as the view lives.
        movie->stop();
        imageLabel->hide();
        textLabel->hide();
        contents->show();
        break;
    case ShowEmpty:
        contents->hide();
        movie->stop();
        // The label must drop the movie to show a still picture; the loading state below hands the
        // movie back.
        imageLabel->setMovie(nullptr);
        if (!logo.isNull())
            imageLabel->setPixmap(
                logo.scaled(imageLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        imageLabel->show();
        textLabel->setText(tr("История сообщений пуста."));
        textLabel->show();
        break;
    default:
        contents->hide();
        imageLabel->setMovie(movie);
        movie->start();
        imageLabel->show();
        textLabel->setText(tr("Загрузка истории..."));
        textLabel->show();
        break;
    }
    viewState = state;
}

void ChatView::onVerticalScrollBarRangeChanged(int, int)
{
    // updateGeometries() sets the range again, but setRange() signals only a real change, so this
    // does not go round in circles.
    updateGeometries();
}

void ChatView::onVerticalScrollBarValueChanged(int value)
{
    // Remembered while the view is at its top, before an older page arrives. The growth of the
    // maximum since then is the height added above.
    if (scrollBar->value() == scrollBar->minimum())
        savedMaximum = scrollBar->maximum();
    contents->scrollContentsTo(value);
    // Reaching the top is the usual way to ask for the next older page.
    if (value == scrollBar->minimum())
        requestMoreMessages();
}

void ChatView::onContentsWidgetSizeHintsChanged(int height)
{
    // The scroll position is decided on the heights of every change made so far.
    if (!changedRows.isEmpty())
        redrawChangedRows();
    // Taken before the range and the layout change, since the branches at the end compare the
    // bar's state before and after.
    const bool wasVisible = scrollBarShown();
    const int intent = scrollIntent;
    // The intent is used up here, so a later height change with another cause does not scroll the
    // view again.
    scrollIntent = None;

    int state;
    // After resetView() the first report shows the loading notice, whatever the height. From the
    // second on, the height decides between the contents and the empty notice.
    if (initialScrollDone || !firstLoadPending) {
        state = height > 0 ? ShowContents : ShowEmpty;
    } else {
        firstLoadPending = false;
        state = ShowLoading;
    }
    setViewState(state);
    updateScrollBarRange();
    updateGeometries();

    const bool isVisible = scrollBarShown();
    // The bar was and stays shown. For a kept position, a maximum grown from 600 to 900 gives the
    // value 300, so the message that was at the top edge is still there with the new ones above
    // it.
    if (wasVisible && isVisible) {
        if (intent == ToBottom)
            scrollBar->setValue(scrollBar->maximum());
        else if (intent == KeepPosition)
            scrollBar->setValue(scrollBar->maximum() - savedMaximum);
    } else if (!wasVisible && isVisible) {
        if (intent == ToBottom) {
            scrollBar->setValue(scrollBar->maximum());
        } else if (intent == KeepPosition && !initialScrollDone) {
            // The first page that overflows the view opens at its newest end. Later pages then
            // keep the position.
            initialScrollDone = true;
            scrollBar->setValue(scrollBar->maximum());
        }
    } else if (wasVisible && !isVisible) {
        // The contents no longer fill the view, so there is no bar to drag to the top, and older
        // messages are asked for at once.
        requestMoreMessages();
    } else if (intent == KeepPosition) {
        // A page came and there is still nothing to scroll. Asking again repeats this until the
        // view is filled or the history ends.
        requestMoreMessages();
    }
}

bool ChatView::event(QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QWidget::event(event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Touchpads give exact pixels; without them the wheel's angle is used as a pixel count, so a
    // usual notch of 120 moves 120 pixels.
    int delta = wheel->pixelDelta().y();
    if (wheel->pixelDelta().isNull())
        delta = wheel->angleDelta().y();
    // A positive delta scrolls up and is limited to the range: from 50, a notch of 120 would give
    // -70 and ends at 0, which also asks for an older page.
    if (delta > 0 && scrollBar->value() != scrollBar->minimum())
        scrollBar->setValue(std::max(scrollBar->minimum(), scrollBar->value() - delta));
    else if (delta < 0 && scrollBar->value() != scrollBar->maximum())
        scrollBar->setValue(std::min(scrollBar->maximum(), scrollBar->value() - delta));
    // Accepted even at either end, so the wheel does not go on to scroll a parent widget.
    event->accept();
    return true;
}

void ChatView::paintEvent(QPaintEvent *)
{
    // A QWidget subclass has to draw this primitive itself for a style sheet's background and
    // border to appear.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ChatView::resizeEvent(QResizeEvent *)
{
    const bool wasVisible = scrollBarShown();
    updateGeometries();
    // A taller view may fit the whole contents. The bar is then gone and the top cannot be
    // scrolled to, so more messages are asked for here.
    if (wasVisible && !scrollBarShown())
        requestMoreMessages();
}
