/*
 * Turns single messages into list rows and announces each step to the attached views. A new
 * message goes through addMessage() to the bottom and a page through loadMoreMessages() to
 * topInsertRow, and both open a date divider when the day differs from newestDay or oldestDay,
 * then join the neighbouring block of the same sender or open a new row. The loading row, while
 * present, is row 0, so the code that works out rows at the top counts it in. Request and answer
 * messages also pass through supersede(), which clears the pending flag of requests overtaken by a
 * higher id. Messages leaving the model must first be taken out of heldIds and of the newest...
 * references, and are then deleted from the event loop.
 */
#include "chat/ChatModel.h"

#include "chat/BaseUserMessage.h"
#include "chat/Logging.h"
#include "chat/SystemDateDividerMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemLoadingMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUserNameMessage.h"

namespace {

// data() answers both roles with the same block, so a changed block is announced under both.
const QVector<int> BlockRoles{Qt::DisplayRole, Qt::EditRole};

// A null message gives false, since dynamic_cast of a null pointer is null; callers need not test
// first.
bool isSystem(const BaseMessage *message, int systemType)
{
    const auto *system = dynamic_cast<const BaseSystemMessage *>(message);
    return system && system->systemType == systemType;
}

// Rows the model makes itself carry id 0; searches by id never mean them.
bool isModelRow(const BaseMessage *message)
{
    return isSystem(message, BaseSystemMessage::DateDivider) ||
           isSystem(message, BaseSystemMessage::UserName) ||
           isSystem(message, BaseSystemMessage::Loading);
}

// Reads the kind before casting, so the message must not be null. The cast is skipped for other
// kinds, and a null result means "not a user message".
BaseUserMessage *asUserMessage(BaseMessage *message)
{
    return message->kind == BaseMessage::User ? dynamic_cast<BaseUserMessage *>(message) : nullptr;
}

// The display role holds the row's messages, yet item views and the model tester expect it to
// convert to a string. As a string a row says nothing: a QVariant written to a log prints its
// string form, and no message text may reach a log.
QString blockText(const QVector<BaseMessage *> &)
{
    return QString();
}

// Messages the model lets go are deleted from the event loop, as deleteLater does: whoever
// removed one may be running inside it (a file message's loader still signalling, a save
// question's event loop), and the row widgets built from it go later too.
void releaseLater(const QVector<BaseMessage *> &messages)
{
    if (messages.isEmpty())
        return;
    // The carrier has no content of its own: its destroyed signal fires when the event loop
    // deletes it, and the lambda's copy of the list frees the messages then. The copy is what lets
    // the caller's list go out of scope at once.
    auto *carrier = new QObject;
    QObject::connect(carrier, &QObject::destroyed, [messages] { qDeleteAll(messages); });
    carrier->deleteLater();
}

// requestInfo() is taken into a local copy, so changing the flag there is not enough: the whole
// record has to be stored back as the payload.
template <class Request> void markNotPending(Request *request)
{
    auto record = request->requestInfo();
    record.pending = false;
    request->payload = QVariant::fromValue(record);
}

} // namespace

ChatModel::ChatModel(int chatKind, QObject *parent)
    : QAbstractListModel(parent)
    , chatKind(chatKind)
{
    qRegisterMetaType<BaseMessage *>("BaseMessage*");
    qRegisterMetaType<QVector<BaseMessage *>>("QVector<BaseMessage*>");
    // A local static is initialised once per process, so further models do not register the same
    // conversion again, which Qt would refuse.
    static const bool converts =
        QMetaType::registerConverter<QVector<BaseMessage *>, QString>(blockText);
    Q_UNUSED(converts)
}

// No reset is announced here. The messages are handed to the event loop, so they can outlive the
// model for a short while.
ChatModel::~ChatModel()
{
    clearAllData();
}

int ChatModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : blocks.size();
}

// An index of another model, or one past the end, gives an invalid QVariant. A block comes out as
// a list of pointers that the model still owns; SenderIdRole gives -1 for a row without a sender,
// such as a divider.
QVariant ChatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0 ||
        index.row() >= blocks.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QVariant::fromValue(blocks.at(index.row()));
    case SenderIdRole:
        return senderOf(index.row());
    default:
        return QVariant();
    }
}

Qt::ItemFlags ChatModel::flags(const QModelIndex &index) const
{
    // The root is no item: it keeps the base's flags.
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

// Takes ownership: a message of kind 0 is deleted here, the others end up in a row. The divider
// must go in before the message, because the sender check below looks at the last row and a
// divider there keeps a block from running across two days.
void ChatModel::addMessage(BaseMessage *message)
{
    qCInfo(lcChatModel) << "void ChatModel::addMessage(BaseMessage*)";
    if (!message)
        return;
    if (message->kind == 0) {
        delete message;
        return;
    }
    const QDateTime time = message->time;
    if (isAnotherDay(time, newestDay)) {
        insertDateDivider(blocks.size(), time);
        newestDay = time;
        // A null oldestDay means this is the first dated message. With no loading row the divider
        // becomes row 0 and topInsertRow 1, so an older message of the same day lands between the
        // divider and this one.
        if (oldestDay.isNull()) {
            oldestDay = time;
            // Older messages of this day, paged in later, belong below its divider.
            placeTopInsertRow();
        }
    }
    if (BaseUserMessage *user = asUserMessage(message)) {
        // A divider or another system row at the bottom has sender -1, as has an empty model, so
        // the message then opens a new block.
        const int last = blocks.size() - 1;
        const int sender = senderOf(last);
        if (sender != -1 && sender == user->senderId) {
            blocks[last].append(message);
            // insertBlock() counts ids for new rows; a message appended to an existing row has to
            // be counted by hand, or holds() would deny it.
            hold(message);
            emit dataChanged(index(last), index(last), BlockRoles);
        } else {
            insertBlock(blocks.size(), userBlock(message));
        }
        return;
    }
    // Done before the row is inserted, so that a view building the row on rowsInserted already
    // finds this message's pending flag settled.
    supersede(message);
    insertBlock(blocks.size(), {message});
}

// Takes ownership of the message, which replaces the held one with the same id; when no row holds
// that id it is deleted. Passing the very object already held just announces its row again.
void ChatModel::updateMessage(BaseMessage *message)
{
    if (!message)
        return;
    qCInfo(lcChatModel) << "void ChatModel::updateMessage(BaseMessage*)" << message->id;
    int row = 0;
    int position = 0;
    if (!find(message->id, &row, &position)) {
        delete message;
        return;
    }
    BaseMessage *old = blocks[row][position];
    if (old != message) {
        // The replacement keeps the old time, so it stays under the divider of its day and
        // newestDay and oldestDay stay right.
        message->time = old->time;
        blocks[row][position] = message;
        // References to the old object must move before it is released, or the supersede maps
        // would point at freed memory. heldIds needs no change, as the id is the same.
        forget(old, message);
    }
    emit dataChanged(index(row), index(row), BlockRoles);
    if (old != message)
        releaseLater({old});
}

// Takes one message out and removes its row when nothing but a name header would remain. An
// unknown id changes nothing. The references and the id count are dropped first, while the message
// still exists.
void ChatModel::removeMessage(int messageId)
{
    int row = 0;
    int position = 0;
    if (!find(messageId, &row, &position))
        return;
    BaseMessage *message = blocks[row][position];
    forget(message);
    release(message);
    Block &block = blocks[row];
    const bool wasLast = position == block.size() - 1;
    block.remove(position);

    // A group block of header plus one message is left with the header alone, and a name without
    // messages is no row, so that case goes on to the row removal below.
    if (!block.isEmpty() &&
        !(block.size() == 1 && isSystem(block.first(), BaseSystemMessage::UserName))) {
        emit dataChanged(index(row), index(row), BlockRoles);
        releaseLater({message});
        if (wasLast)
            updateMessageTimes();
        return;
    }

    // The row goes, and with it the day's divider when the day has no other row.
    Block gone = block;
    // A divider is removed only when the row above is one and no further row of that day follows.
    // With divider 0, block 1, divider 2, emptying block 1 removes rows 0 to 1; with another block
    // at row 2 only row 1 goes.
    const bool dividerAbove = row > 0 && !blocks[row - 1].isEmpty() &&
                              isSystem(blocks[row - 1].first(), BaseSystemMessage::DateDivider);
    const bool dayEndsBelow = row + 1 >= blocks.size() || blocks[row + 1].isEmpty() ||
                              isSystem(blocks[row + 1].first(), BaseSystemMessage::DateDivider);
    const int first = dividerAbove && dayEndsBelow ? row - 1 : row;
    if (first < row)
        gone += blocks[first];
    beginRemoveRows(QModelIndex(), first, row);
    blocks.remove(first, row - first + 1);
    // Removing rows above or at the insertion point shifts it, so it is found anew before
    // endRemoveRows() lets the views look at the model.
    placeTopInsertRow();
    endRemoveRows();
    releaseLater(gone << message);
    updateMessageTimes();
}

void ChatModel::markMessageAsRead(int messageId)
{
    qCInfo(lcChatModel) << "void ChatModel::markMessageAsRead(int)" << messageId;
    markRead({messageId});
}

void ChatModel::markMessagesAsRead(const QList<int> &messageIds)
{
    qCInfo(lcChatModel) << "void ChatModel::markMessagesAsRead(const QList<int>&)"
                        << messageIds.size();
    markRead(QSet<int>(messageIds.cbegin(), messageIds.cend()));
}

void ChatModel::markRead(QSet<int> ids)
{
    // One walk from the newest for the whole report: with duplicate ids the newest is meant,
    // as in find(). A message already read, or one that is not a user message, changes nothing.
    QVector<int> changedRows;
    for (int r = blocks.size() - 1; r >= 0 && !ids.isEmpty(); --r) {
        const Block &block = blocks.at(r);
        bool rowChanged = false;
        for (int p = block.size() - 1; p >= 0 && !ids.isEmpty(); --p) {
            BaseMessage *message = block.at(p);
            if (!message || !ids.contains(message->id) || isModelRow(message))
                continue;
            // Dropping the id at its first match is what leaves older duplicates untouched, and it
            // ends the walk as soon as the last id is found. Ids that no row holds cost a walk
            // through the whole history.
            ids.remove(message->id);
            BaseUserMessage *user = asUserMessage(message);
            if (!user || user->readState == 2)
                continue;
            user->readState = 2;
            user->changed();
            rowChanged = true;
        }
        if (rowChanged)
            changedRows.append(r);
    }
    // Top down, as a view walks its rows.
    for (auto it = changedRows.crbegin(); it != changedRows.crend(); ++it)
        emit dataChanged(index(*it), index(*it), BlockRoles);
}

void ChatModel::clear()
{
    qCInfo(lcChatModel) << "void ChatModel::clear()";
    beginResetModel();
    clearAllData();
    endResetModel();
}

// Empties the model without any model signal; clear() wraps it in a reset for the attached views.
// The rows are swapped out first, so the members are back at their starting values before the
// messages are queued for deletion.
void ChatModel::clearAllData()
{
    qCInfo(lcChatModel) << "void ChatModel::clearAllData()";
    QVector<Block> gone;
    gone.swap(blocks);
    heldIds.clear();
    newestGkRequests.clear();
    newestGkSent.clear();
    newestSubscribeRequest = nullptr;
    newestSubscribeAnswer = nullptr;
    newestDay = QDateTime();
    oldestDay = QDateTime();
    topInsertRow = 0;
    historyExhausted = false;
    loading = false;
    for (const Block &block : qAsConst(gone))
        releaseLater(block);
}

// Puts the loading row at row 0, above the oldest divider. insertBlockAtTop() writes at
// topInsertRow, so that is set to 0 for the one call and then restored.
void ChatModel::prepareToLoadHistory()
{
    qCInfo(lcChatModel) << "void ChatModel::prepareToLoadHistory()";
    if (loading)
        return;
    const int remembered = topInsertRow;
    loading = true;
    topInsertRow = 0;
    insertBlockAtTop({new SystemLoadingMessage});
    // The new row pushed the others down by one: an insertion point of 1, below the first divider,
    // is now 2.
    topInsertRow = remembered + 1;
}

// Returns true to the one caller that may fetch a page; until that page or finishLoading() removes
// the loading row, further callers get false.
bool ChatModel::checkAndSetReadyToLoad()
{
    qCInfo(lcChatModel) << "bool ChatModel::checkAndSetReadyToLoad()" << loading;
    if (loading)
        return false;
    prepareToLoadHistory();
    return true;
}

bool ChatModel::canLoadMore() const
{
    // Only the end of the history stops paging: an undecryptable entry is a row like any other.
    return !historyExhausted;
}

// Takes ownership of every entry. Rows go in while the loading row is still at the top, so the row
// numbers here depend on the loading flag, and the loading row is removed last.
void ChatModel::loadMoreMessages(const QVector<BaseMessage *> &page)
{
    qCInfo(lcChatModel) << "void ChatModel::loadMoreMessages(const QVector<BaseMessage*>&)"
                        << page.size();
    int taken = 0;
    if (page.isEmpty()) {
        historyExhausted = true;
    } else {
        // A page of 12 places entries 0 to 9 and frees 10 and 11 below.
        taken = qMin(page.size(), MostTakenPerPage);
        // Newest first, each at the same row: the page ends up in its own order above.
        for (int i = taken - 1; i >= 0; --i) {
            BaseMessage *message = page.at(i);
            if (!message)
                continue;
            if (message->kind == 0) {
                delete message;
                continue;
            }
            const QDateTime time = message->time;
            // The divider of an older day goes above all shown days, at row 1 under a loading row
            // or at 0 without one. The insertion point then moves to the row just below it.
            if (isAnotherDay(time, oldestDay)) {
                topInsertRow = loading ? 1 : 0;
                insertDateDivider(topInsertRow, time);
                oldestDay = time;
                // With nothing shown before, this page also sets the newest day, so a later
                // addMessage() of the same day does not open a second divider.
                if (newestDay.isNull())
                    newestDay = time;
                topInsertRow = loading ? 2 : 1;
            }
            if (BaseUserMessage *user = asUserMessage(message)) {
                // The row at the insertion point is the top block of the oldest day. Right after a
                // new divider it is the next day's divider or past the end, both of which give -1,
                // so blocks do not merge across days.
                const int sender = senderOf(topInsertRow);
                if (sender != -1 && sender == user->senderId) {
                    // In a group chat position 0 is the sender's name, so the older message goes
                    // in at 1, under the header; in other chats it becomes the first of the block.
                    blocks[topInsertRow].insert(chatKind == 1 ? 1 : 0, message);
                    hold(message);
                    emit dataChanged(index(topInsertRow), index(topInsertRow), BlockRoles);
                } else {
                    insertBlockAtTop(userBlock(message));
                }
            } else {
                supersede(message);
                insertBlockAtTop({message});
            }
        }
    }
    // Entries past the tenth are freed here: the caller let go of the whole page.
    for (int i = taken; i < page.size(); ++i)
        delete page.at(i);

    removeLoadingRow();
}

void ChatModel::finishLoading()
{
    qCInfo(lcChatModel) << "void ChatModel::finishLoading()";
    removeLoadingRow();
}

// Undoes prepareToLoadHistory(): the rows move up by one and topInsertRow with them. Without a
// loading row it returns at once, so a second call does no harm.
void ChatModel::removeLoadingRow()
{
    if (!loading)
        return;
    beginRemoveRows(QModelIndex(), 0, 0);
    const Block row = blocks.takeFirst();
    --topInsertRow;
    loading = false;
    endRemoveRows();
    Q_ASSERT(row.size() == 1 && isSystem(row.first(), BaseSystemMessage::Loading));
    qDeleteAll(row);
}

// Compares calendar dates, not spans of time: 23:59 and 00:01 are two days. A null reference has
// no valid date, so the first dated message counts as another day.
bool ChatModel::isAnotherDay(const QDateTime &time, const QDateTime &reference) const
{
    return time.date() != reference.date();
}

// A block's sender is read from its first entry, which is the name header in a group chat. Rows
// outside the range, empty rows and other system rows give -1.
int ChatModel::senderOf(int row) const
{
    if (row < 0 || row >= blocks.size() || blocks.at(row).isEmpty())
        return -1;
    BaseMessage *first = blocks.at(row).first();
    if (const BaseUserMessage *user = asUserMessage(first))
        return user->senderId;
    if (const auto *header = dynamic_cast<const SystemUserNameMessage *>(first))
        return header->userInfo().id;
    return -1;
}

// Searches from the newest, so among duplicate ids the lowest row on screen wins. The two results
// are written only when it returns true.
bool ChatModel::find(int messageId, int *row, int *position) const
{
    for (int r = blocks.size() - 1; r >= 0; --r) {
        const Block &block = blocks.at(r);
        for (int p = block.size() - 1; p >= 0; --p) {
            const BaseMessage *message = block.at(p);
            if (message && message->id == messageId && !isModelRow(message)) {
                *row = r;
                *position = p;
                return true;
            }
        }
    }
    return false;
}

// The ids are counted before endInsertRows(), so holds() already knows them when a view reacts to
// the new row.
void ChatModel::insertBlock(int row, const Block &block)
{
    beginInsertRows(QModelIndex(), row, row);
    blocks.insert(row, block);
    for (const BaseMessage *message : block)
        hold(message);
    endInsertRows();
}

void ChatModel::hold(const BaseMessage *message)
{
    // The rows the model makes itself carry id 0.
    if (message && message->id != 0)
        ++heldIds[message->id];
}

// The entry goes when its count reaches zero, so an id held twice is still reported by holds()
// after one of the two messages has left.
void ChatModel::release(const BaseMessage *message)
{
    const auto it = heldIds.find(message->id);
    if (it != heldIds.end() && --it.value() <= 0)
        heldIds.erase(it);
}

// topInsertRow stays where it is, so the next, older block pushes this one down and lands above
// it.
void ChatModel::insertBlockAtTop(const Block &block)
{
    insertBlock(topInsertRow, block);
}

void ChatModel::insertDateDivider(int row, const QDateTime &time)
{
    insertBlock(row, {new SystemDateDividerMessage(time)});
}

// The cast is unchecked: callers must have established that this is a user message. The group
// header takes the message's time, which matters because updateMessageTimes() reads the oldest day
// from the first entry of a block.
ChatModel::Block ChatModel::userBlock(BaseMessage *message) const
{
    const auto *user = static_cast<BaseUserMessage *>(message);
    if (chatKind != 1)
        return {message};
    SystemUserNameMessage::UserInfo info;
    info.id = user->senderId;
    info.name = user->senderName;
    return {new SystemUserNameMessage(message->time, info), message};
}

void ChatModel::updateMessageTimes()
{
    const int firstRow = loading ? 1 : 0;
    // Nothing but the loading row is left, so both days are forgotten and the next message gets a
    // divider again.
    if (blocks.size() <= firstRow) {
        newestDay = QDateTime();
        oldestDay = QDateTime();
        return;
    }
    if (blocks.size() < 2)
        return;
    newestDay = blocks.last().last()->time;
    emit lastMessageTimeChanged(newestDay);
    // The row below the oldest divider.
    if (firstRow + 1 < blocks.size())
        oldestDay = blocks.at(firstRow + 1).first()->time;
}

// Finds the first divider from the top and points below it; without one, the insertion point is
// the first row after the loading row.
void ChatModel::placeTopInsertRow()
{
    const int firstRow = loading ? 1 : 0;
    for (int row = firstRow; row < blocks.size(); ++row) {
        if (!blocks.at(row).isEmpty() &&
            isSystem(blocks.at(row).first(), BaseSystemMessage::DateDivider)) {
            topInsertRow = row + 1;
            return;
        }
    }
    topInsertRow = firstRow;
}

void ChatModel::supersede(BaseMessage *message)
{
    if (auto *request = dynamic_cast<SystemGkRequestMessage *>(message)) {
        supersedeGkRequest(request);
    } else if (auto *sent = dynamic_cast<SystemGkSentMessage *>(message)) {
        supersedeGkSent(sent);
    } else if (auto *subscribe = dynamic_cast<SystemSubscribeRequestMessage *>(message)) {
        supersedeSubscribeRequest(subscribe);
    } else if (auto *answer = dynamic_cast<SystemSubscribeAnswerMessage *>(message)) {
        if (!newestSubscribeAnswer || newestSubscribeAnswer->id < answer->id)
            newestSubscribeAnswer = answer;
    }
}

void ChatModel::supersedeSubscribeRequest(SystemSubscribeRequestMessage *request)
{
    if (newestSubscribeRequest && request->id > newestSubscribeRequest->id)
        markNotPending(newestSubscribeRequest);
    newestSubscribeRequest = request;
    // Covers a request paged in after its answer: with answer 9 known, request 5 is no longer
    // pending when its row appears.
    if (newestSubscribeAnswer && newestSubscribeAnswer->id > request->id)
        markNotPending(request);
}

// Per requesting user, the request with the highest id is the one kept. With 20 held, an arriving
// 12 is marked itself, while an arriving 25 marks 20 and takes its place. This makes the result
// independent of whether messages come from below or from an older page.
void ChatModel::supersedeGkRequest(SystemGkRequestMessage *request)
{
    const int user = request->senderId();
    SystemGkRequestMessage *held = newestGkRequests.value(user);
    if (!held) {
        newestGkRequests.insert(user, request);
    } else if (request->id < held->id) {
        markNotPending(request);
    } else if (request->id > held->id) {
        markNotPending(held);
        newestGkRequests.insert(user, request);
    }
    // Read again because the request just added may have replaced the held one. A sent message
    // with a higher id has already settled it.
    held = newestGkRequests.value(user);
    const SystemGkSentMessage *sent = newestGkSent.value(user);
    if (sent && sent->id > held->id)
        markNotPending(held);
}

// Keeps the highest sent id per recipient and compares it with that user's held request: sent 22
// settles request 20, sent 18 leaves it as it is.
void ChatModel::supersedeGkSent(SystemGkSentMessage *sent)
{
    const int user = sent->recipientId();
    const SystemGkSentMessage *held = newestGkSent.value(user);
    if (!held || held->id < sent->id) {
        newestGkSent.insert(user, sent);
        held = sent;
    }
    SystemGkRequestMessage *request = newestGkRequests.value(user);
    if (request && request->id < held->id)
        markNotPending(request);
}

// Without a replacement the casts give null, so the references are cleared or erased. A
// replacement takes over an entry only when it has the same type and, in the maps, belongs to the
// same user.
void ChatModel::forget(BaseMessage *message, BaseMessage *replacement)
{
    if (newestSubscribeRequest == message)
        newestSubscribeRequest = dynamic_cast<SystemSubscribeRequestMessage *>(replacement);
    if (newestSubscribeAnswer == message)
        newestSubscribeAnswer = dynamic_cast<SystemSubscribeAnswerMessage *>(replacement);
    // erase() returns the next entry, so the iterator is advanced in the body and not in the loop
    // head.
    for (auto it = newestGkRequests.begin(); it != newestGkRequests.end();) {
        auto *request = dynamic_cast<SystemGkRequestMessage *>(replacement);
        if (it.value() != message) {
            ++it;
        } else if (request && request->senderId() == it.key()) {
            it.value() = request;
            ++it;
        } else {
            it = newestGkRequests.erase(it);
        }
    }
    for (auto it = newestGkSent.begin(); it != newestGkSent.end();) {
        auto *sent = dynamic_cast<SystemGkSentMessage *>(replacement);
        if (it.value() != message) {
            ++it;
        } else if (sent && sent->recipientId() == it.key()) {
            it.value() = sent;
            ++it;
        } else {
            it = newestGkSent.erase(it);
        }
    }
}
