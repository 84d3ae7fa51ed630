// The chat model: rows of blocks under date dividers, paging at the top, the supersede rules,
// and what it owns. Scenarios are written in a small notation (see `Script`), so that each case
// is one line of a table.
#include "LogCapture.h"
#include "SandboxTestMain.h"

#include "chat/ChatModel.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemContactDeleteMessage.h"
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

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

// Day 0 of every scenario. The day numbers in tokens and in the expected "D<n>" and "T<n>" strings
// are offsets from this date, so "D2" is 3 March 2024.
const QDate FirstDay(2024, 3, 1);

// Day d of the scenarios, at a time of day that grows with the id.
QDateTime timeOf(int day, int id)
{
    // The offset is at most 599 minutes, so the time runs from 08:00 to 17:59 and never slips into
    // the next day. Id 11 gives 08:11. The order by id holds within a stretch of 600 ids; ids 20
    // and 620 get the same time of day.
    return QDateTime(FirstDay.addDays(day), QTime(8, 0)).addSecs(qint64(id % 600) * 60);
}

int dayOf(const QDateTime &time)
{
    // The inverse of `timeOf` as far as the day goes. An invalid time becomes -1, which no table
    // expects, so it shows up as "D-1" or "T-1" in the failing comparison.
    return time.isValid() ? int(FirstDay.daysTo(time.date())) : -1;
}

QVector<BaseMessage *> rowAt(const ChatModel &model, int row)
{
    // The vector is a copy but the pointers in it are the model's own messages, so they may be
    // used only while the model still holds them. A row without usable data yields an empty
    // vector, which `layout` prints as "empty".
    return model.data(model.index(row), Qt::DisplayRole).value<QVector<BaseMessage *>>();
}

bool isSystem(const BaseMessage *message, int type)
{
    // The cast gives null for a user message and also for a null pointer, so both answer false and
    // callers need no check of their own.
    auto *system = dynamic_cast<const BaseSystemMessage *>(message);
    return system && system->systemType == type;
}

// Tells the rows and headers the model makes for itself from messages handed in. The "~" step of
// `run` needs this, because a made row may carry the same id as the one it is looking for.
bool isModelRow(const BaseMessage *message)
{
    return isSystem(message, BaseSystemMessage::DateDivider) ||
           isSystem(message, BaseSystemMessage::UserName) ||
           isSystem(message, BaseSystemMessage::Loading);
}

// Rows as "D<day>" (divider), "L" (loading), "<sender>:<ids>" (a dialog's block),
// "H<sender>:<ids>" (a group chat's block under its header), "S<id>" (a system row).
QString layout(const ChatModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVector<BaseMessage *> block = rowAt(model, row);
        if (block.isEmpty()) {
            // No table expects this word, so an empty row fails the comparison. Testing for it
            // first also keeps the `first()` calls below valid.
            rows << "empty";
        } else if (isSystem(block.first(), BaseSystemMessage::DateDivider)) {
            rows << QStringLiteral("D%1").arg(dayOf(block.first()->time));
        } else if (isSystem(block.first(), BaseSystemMessage::Loading)) {
            // The divider and loading tests must come before the next branch, which takes whatever
            // is neither a user message nor a name header as a system row and would print them as
            // "S<id>".
            rows << "L";
        } else if (block.first()->kind != BaseMessage::User &&
                   !isSystem(block.first(), BaseSystemMessage::UserName)) {
            rows << QStringLiteral("S%1").arg(block.first()->id);
        } else {
            // A block is read in one pass: the header, if there is one, only sets `text`, and user
            // messages add their ids in row order. For a group block of 11 and 12 by sender 5 this
            // gives "H5:11,12".
            QString text;
            QStringList ids;
            for (const BaseMessage *message : block) {
                // Below, it only matters whether `text` is empty; the sender number that gets
                // printed is read from the last message of the block.
                if (auto *header = dynamic_cast<const SystemUserNameMessage *>(message))
                    text = QStringLiteral("H%1").arg(header->userInfo().id);
                else if (auto *user = dynamic_cast<const BaseUserMessage *>(message))
                    ids << QString::number(user->id);
            }
            // The last message is used because in a group chat the first one is the header, which
            // has no `senderId`. A block that does not end in a user message would print sender
            // -1.
            auto *first = dynamic_cast<const BaseUserMessage *>(block.last());
            rows << QStringLiteral("%1%2:%3")
                        .arg(text.isEmpty() ? QString() : "H")
                        .arg(first ? first->senderId : -1)
                        .arg(ids.join(','));
        }
    }
    return rows.join(" | ");
}

// Every model signal, in the notation of the tables: "+r" insert, "-a..b" removal, "~r" data
// changed, "T<day>" last message time, "R" reset.
class SignalLog : public QObject {
public:
    // Logging starts at construction, so a log made after the setup sees the signals of the act
    // alone. `this` is the context object of each connection, so the connections end with the log
    // and no lambda can write to a destroyed list.
    explicit SignalLog(ChatModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    // A range of more than one row is written differently from a single row, so
                    // two rows inserted together ("+0..1") cannot pass for two separate inserts
                    // ("+0 +1").
                    entries << (first == last ? QStringLiteral("+%1").arg(first)
                                              : QStringLiteral("+%1..%2").arg(first).arg(last));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    entries << (first == last ? QStringLiteral("-%1").arg(first)
                                              : QStringLiteral("-%1..%2").arg(first).arg(last));
                });
        connect(
            model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
                // A change must cover exactly one row and name exactly these two roles in this
                // order. Anything else is logged as text that no table contains, so the case fails
                // and shows the range.
                if (from != to || roles != QVector<int>{Qt::DisplayRole, Qt::EditRole})
                    entries
                        << QStringLiteral("bad dataChanged %1..%2").arg(from.row()).arg(to.row());
                else
                    entries << QStringLiteral("~%1").arg(from.row());
            });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { entries << "R"; });
        // No scenario expects a move or a layout change, so either word in the log fails its case.
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { entries << "moved"; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { entries << "layout"; });
        connect(model, &ChatModel::lastMessageTimeChanged, this, [this](const QDateTime &time) {
            entries << QStringLiteral("T%1").arg(dayOf(time));
        });
    }
    // Kept in the order of emission and compared as one joined string, so the tables fix the order
    // of the signals as well as their number.
    QStringList entries;
};

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each slot from the slot of
// the same name ending in `_data`. Most of the cases build a fresh model and drive it through
// `run`, which gets its messages from `make`.
class TestChatModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void scenarios_data();
    void scenarios();
    void roles_data();
    void roles();
    void readyToLoadOnce();
    void updateKeepsPlaceAndTime();
    void supersede_data();
    void supersede();
    void infoLines_data();
    void infoLines();
    void lettingGoWaitsForTheEventLoop_data();
    void lettingGoWaitsForTheEventLoop();
    void randomSequences_data();
    void randomSequences();

private:
    // Returns a new message that belongs to nobody yet; `run` passes it straight to the model,
    // which takes it over.
    BaseMessage *make(const QString &token);
    // Runs a scenario: tokens separated by blanks, as read by `make` and the table below.
    //   5:11@1      a text of sender 5 with id 11 on day 1 (added at the bottom)
    //   S20@1       a system row (unknown record type) with id 20 on day 1
    //   X20@1       an undecryptable-message row; Z20@1 a message of kind 0
    //   q10 / a15   a subscription request / answer; g7:20 a key request of user 7;
    //   k7:30       keys sent to user 7 (all on day 1)
    //   -11 ~11 r11 remove, replace, mark read the message with id 11
    //   R11,12,11   one read report naming these ids
    //   prep check  prepareToLoadHistory, checkAndSetReadyToLoad
    //   done        finishLoading
    //   page[a,b]   loadMoreMessages with these entries, oldest first
    //   clear
    void run(ChatModel &model, const QString &script);

    // Needed only by the "k" tokens, whose message takes user objects instead of ids: `me` as the
    // sending side, `user7` or `user8` as the recipient.
    ZD_User *user7 = nullptr;
    ZD_User *user8 = nullptr;
    ZD_User *me = nullptr;
};

void TestChatModel::initTestCase()
{
    // Made once, before the first test function, and shared by all cases, so messages of any model
    // can refer to them. The ids 7 and 8 are the numbers used in the "g" and "k" tokens.
    user7 = new ZD_User(QJsonObject{{"id", 7}, {"name", "Vera"}}, this);
    user8 = new ZD_User(QJsonObject{{"id", 8}, {"name", "Gleb"}}, this);
    me = new ZD_User(QJsonObject{{"id", 100}, {"name", "Me"}}, this);
}

void TestChatModel::cleanupTestCase() {}

BaseMessage *TestChatModel::make(const QString &token)
{
    // The patterns are anchored at both ends and begin differently (digits, a capital, a small
    // letter), so a token matches one of them at most and the order of the attempts does not
    // matter. Being static, they are compiled once.
    static const QRegularExpression user(QStringLiteral("^(\\d+):(\\d+)@(\\d+)$"));
    static const QRegularExpression system(QStringLiteral("^([SXZ])(\\d+)@(\\d+)$"));
    // The user part is optional: "g7:20" captures 7 and 20, while "q10" leaves the second group
    // empty.
    static const QRegularExpression pending(QStringLiteral("^([qagk])(?:(\\d+):)?(\\d+)$"));
    QRegularExpressionMatch m = user.match(token);
    if (m.hasMatch()) {
        const int sender = m.captured(1).toInt();
        const int id = m.captured(2).toInt();
        // Both the id and the day come from the token, but the time of day follows from the id, so
        // within one day a higher id is also a later message.
        return new UserSimpleMessage(id, timeOf(m.captured(3).toInt(), id), false, 1, sender,
                                     QStringLiteral("Sender %1").arg(sender), "text", QPixmap());
    }
    m = system.match(token);
    if (m.hasMatch()) {
        const int id = m.captured(2).toInt();
        const QDateTime time = timeOf(m.captured(3).toInt(), id);
        if (m.captured(1) == "X")
            return new SystemUndecryptedMessage(id, time);
        // S and Z tokens make the same message; for Z the kind is overwritten afterwards, so that
        // it counts neither as a user message nor as a usual system row.
        auto *message = new UnknownMessage(id, time, "sticker");
        if (m.captured(1) == "Z")
            message->kind = 0;
        return message;
    }
    m = pending.match(token);
    if (m.hasMatch()) {
        // An empty capture converts to 0, so for "q" and "a" tokens `who` is 0 and goes unused.
        const int who = m.captured(2).toInt();
        const int id = m.captured(3).toInt();
        // These tokens carry no day, so their messages sit on day 1. The supersede tables depend
        // on the ids alone.
        const QDateTime time = timeOf(1, id);
        // The pattern lets only q, a, g and k through, so the default branch is the "k" token.
        switch (m.captured(1).at(0).toLatin1()) {
        case 'q':
            return new SystemSubscribeRequestMessage(id, time, false);
        case 'a':
            return new SystemSubscribeAnswerMessage(0, id, time, true);
        case 'g':
            return new SystemGkRequestMessage(id, time, false, true, who, "Requester");
        default:
            // There are only two recipients: 8 selects `user8`, and any other number falls back to
            // `user7`.
            return new SystemGkSentMessage(id, time, me, who == 8 ? user8 : user7);
        }
    }
    // A misspelled token stops the whole run at once. Skipping it would let a case pass without
    // testing what its table line says. `qFatal` does not return, so no message has to be returned
    // here.
    qFatal("bad token %s", qPrintable(token));
}

void TestChatModel::run(ChatModel &model, const QString &script)
{
    // Steps are separated by blanks, so a page must be written without any; its entries are parted
    // by commas.
    const QStringList tokens = script.split(' ', Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        // Whole words and "page[" are tested before the one-letter prefixes, and what none of the
        // branches recognises is taken as a message token by the last one.
        if (token == "prep") {
            model.prepareToLoadHistory();
        } else if (token == "check") {
            model.checkAndSetReadyToLoad();
        } else if (token == "clear") {
            model.clear();
        } else if (token == "done") {
            model.finishLoading();
        } else if (token.startsWith("page[")) {
            QVector<BaseMessage *> page;
            // Cuts off the five characters of "page[" and the closing bracket. "page[5:3@0]" has
            // 11 characters, so 5 are taken from position 5: "5:3@0". For "page[]" the length is 0
            // and the model gets an empty page, which means the end of the history.
            const QString inner = token.mid(5, token.size() - 6);
            for (const QString &entry : inner.split(',', Qt::SkipEmptyParts))
                page << make(entry);
            model.loadMoreMessages(page);
        } else if (token.startsWith('-')) {
            model.removeMessage(token.mid(1).toInt());
        } else if (token.startsWith('r')) {
            model.markMessageAsRead(token.mid(1).toInt());
        } else if (token.startsWith('R')) {
            // Order and repeats are kept as written, since the tables test how the model copes
            // with both: "R11,12,11" passes three ids.
            QList<int> ids;
            for (const QString &id : token.mid(1).split(','))
                ids << id.toInt();
            model.markMessagesAsRead(ids);
        } else if (token.startsWith('~')) {
            // The replacement is of the same sort as the row it replaces, on another day.
            const int id = token.mid(1).toInt();
            // The starting guess serves for an id that is in no row and for rows that have no case
            // below, such as S, X and answer rows.
            QString like = QStringLiteral("S%1@9").arg(id);
            for (int row = 0; row < model.rowCount(); ++row) {
                for (BaseMessage *message : rowAt(model, row)) {
                    // Without the second test "~0" could pick up a divider or a header instead of
                    // finding nothing.
                    if (message->id != id || isModelRow(message))
                        continue;
                    // For 5:11@1 this builds "5:11@9", whose day differs from the row's, so a
                    // model that took over the replacement's time would show it. The q, g and k
                    // replacements stay on day 1, because their tokens cannot name a day.
                    if (auto *u = dynamic_cast<BaseUserMessage *>(message))
                        like = QStringLiteral("%1:%2@9").arg(u->senderId).arg(id);
                    else if (dynamic_cast<SystemSubscribeRequestMessage *>(message))
                        like = QStringLiteral("q%1").arg(id);
                    else if (auto *g = dynamic_cast<SystemGkRequestMessage *>(message))
                        like = QStringLiteral("g%1:%2").arg(g->senderId()).arg(id);
                    else if (auto *k = dynamic_cast<SystemGkSentMessage *>(message))
                        like = QStringLiteral("k%1:%2").arg(k->recipientId()).arg(id);
                }
            }
            // The model is handed the replacement even if the id is unknown, so the model also has
            // to dispose of it then.
            model.updateMessage(make(like));
        } else {
            model.addMessage(make(token));
        }
    }
}

void TestChatModel::scenarios_data()
{
    // `setup` brings the model into a state and `act` is what gets tested: the signals are logged
    // for `act` alone, while the rows, the top row and `canLoadMore` are read after both.
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("rows");    // after both
    QTest::addColumn<QString>("emitted"); // signals of `act` only
    QTest::addColumn<int>("top");         // topInsertRow afterwards
    QTest::addColumn<bool>("more");       // canLoadMore afterwards

    // Taking new messages at the bottom.
    QTest::newRow("first message into an empty model") << 0 << ""
                                                       << "5:11@1"
                                                       << "D1 | 5:11"
                                                       << "+0 +1" << 1 << true;
    // Row 0 is the divider and row 1 the block, so joining shows as a change of row 1 without any
    // insert.
    QTest::newRow("same sender, same day: one row") << 0 << "5:11@1"
                                                    << "5:12@1"
                                                    << "D1 | 5:11,12"
                                                    << "~1" << 1 << true;
    // Only the bottom row is a candidate for joining. With S20 in row 2, message 12 opens row 3
    // although the same sender has a block above.
    QTest::newRow("a system row parts a sender's run") << 0 << "5:11@1 S20@1"
                                                       << "5:12@1"
                                                       << "D1 | 5:11 | S20 | 5:12"
                                                       << "+3" << 1 << true;
    // The divider goes in at row 2 and then the block at row 3, as two single inserts.
    QTest::newRow("same sender, next day") << 0 << "5:11@1"
                                           << "5:12@2"
                                           << "D1 | 5:11 | D2 | 5:12"
                                           << "+2 +3" << 1 << true;
    // The header is the first element of the block and not a row of its own: one insert at row 1
    // brings in header and message together.
    QTest::newRow("group chat: a run starts with its header") << 1 << ""
                                                              << "5:11@1"
                                                              << "D1 | H5:11"
                                                              << "+0 +1" << 1 << true;
    QTest::newRow("group chat: the sender's next message joins") << 1 << "5:11@1"
                                                                 << "5:12@1"
                                                                 << "D1 | H5:11,12"
                                                                 << "~1" << 1 << true;
    // The day has not changed, so there is no new divider, only row 2 with a block under its own
    // header.
    QTest::newRow("group chat: another sender, another header") << 1 << "5:11@1"
                                                                << "7:12@1"
                                                                << "D1 | H5:11 | H7:12"
                                                                << "+2" << 1 << true;
    // The model still becomes the owner of the message, but adds no row and sends no signal.
    QTest::newRow("a message of kind 0 is taken and dropped") << 0 << "5:11@1"
                                                              << "Z20@1"
                                                              << "D1 | 5:11"
                                                              << "" << 1 << true;

    // Removing.
    QTest::newRow("the newest day's only message takes its divider") << 0 << "5:11@1 5:12@2"
                                                                     << "-12"
                                                                     << "D1 | 5:11"
                                                                     << "-2..3 T1" << 1 << true;
    // Divider and block leave as one range, 0..1, so that views never see a divider with no row
    // under it. The last time is announced as well, although the newest message, on day 2, is
    // still the same.
    QTest::newRow("a day's only block before another day") << 0 << "5:11@1 5:12@2"
                                                           << "-11"
                                                           << "D2 | 5:12"
                                                           << "-0..1 T2" << 1 << true;
    // S20 still needs the divider of day 1, so only row 1 is removed.
    QTest::newRow("one of two blocks of a day") << 0 << "5:11@1 S20@1"
                                                << "-11"
                                                << "D1 | S20"
                                                << "-1 T1" << 1 << true;
    // A header with no message left under it may not stay, so the whole row goes.
    QTest::newRow("group chat: a run of one goes with its header") << 1 << "5:11@1 7:12@1"
                                                                   << "-12"
                                                                   << "D1 | H5:11"
                                                                   << "-2 T1" << 1 << true;
    // After 12 is gone, two blocks of sender 5 are neighbours and stay two rows. Code that looks
    // for a message must therefore not expect one block for each run of a sender.
    QTest::newRow("rows around a removed one are not joined") << 0 << "5:11@1 7:12@1 5:13@1"
                                                              << "-12"
                                                              << "D1 | 5:11 | 5:13"
                                                              << "-2 T1" << 1 << true;
    // The block keeps its row and its last message, so there is a change of row 1 but no new last
    // time.
    QTest::newRow("not the last of its block") << 0 << "5:11@1 5:12@1"
                                               << "-11"
                                               << "D1 | 5:12"
                                               << "~1" << 1 << true;
    // Here the block loses its last message, so the last time follows the change of the row.
    QTest::newRow("the last of a longer block") << 0 << "5:11@1 5:12@1"
                                                << "-12"
                                                << "D1 | 5:11"
                                                << "~1 T1" << 1 << true;
    QTest::newRow("an unknown id") << 0 << "5:11@1"
                                   << "-99"
                                   << "D1 | 5:11"
                                   << "" << 1 << true;
    // In a group chat this model holds a divider and a header besides message 11. Id 0 must reach
    // neither of them, whether for removing, marking or replacing.
    QTest::newRow("id 0 never names a row the model made") << 1 << "5:11@1"
                                                           << "-0 r0 ~0"
                                                           << "D1 | H5:11"
                                                           << "" << 1 << true;
    // The loading row is row 0, so divider and block are rows 1 and 2. With no message left there
    // is no last time to announce. The top row stays 1, just below the loading row.
    QTest::newRow("the last message while loading") << 0 << "5:11@1 prep"
                                                    << "-11"
                                                    << "L"
                                                    << "-1..2" << 1 << true;

    // Replacing and marking read.
    QTest::newRow("replacing keeps the row") << 0 << "5:11@1 5:12@1"
                                             << "~11"
                                             << "D1 | 5:11,12"
                                             << "~1" << 1 << true;
    // No row and no signal; the replacement was handed over all the same, so it is the model that
    // has to delete it.
    QTest::newRow("replacing an unknown id frees the replacement") << 0 << "5:11@1"
                                                                   << "~99"
                                                                   << "D1 | 5:11"
                                                                   << "" << 1 << true;
    // Marking read announces only a row whose message changed, once for a whole report.
    QTest::newRow("marking a system row read changes nothing") << 0 << "5:11@1 S20@1"
                                                               << "r20"
                                                               << "D1 | 5:11 | S20"
                                                               << "" << 1 << true;
    // The setup has already marked 11, so both the single call and the report must stay silent.
    QTest::newRow("a message already read is not marked again") << 0 << "5:11@1 r11"
                                                                << "r11 R11"
                                                                << "D1 | 5:11"
                                                                << "" << 1 << true;
    // All six mentions lead to row 1, which is announced once.
    QTest::newRow("one id named over and over: one change") << 0 << "5:11@1 5:12@1"
                                                            << "R12,12,12,12,12,12"
                                                            << "D1 | 5:11,12"
                                                            << "~1" << 1 << true;
    // Signals follow the rows and not the report: 14 is named first but its row 3 comes last. 13
    // and 14 share row 3 and count once, and 99 is skipped.
    QTest::newRow("a report over three rows: each once, top down")
        << 0 << "5:11@1 7:12@1 5:13@1 5:14@1"
        << "R14,11,12,13,99,14"
        << "D1 | 5:11 | 7:12 | 5:13,14"
        << "~1 ~2 ~3" << 1 << true;
    // Id 11 is in rows 1, 2 and 3; the search settles on the lowest row, the newest message, and
    // leaves the other two unread.
    QTest::newRow("duplicate ids: the newest is meant") << 0 << "5:11@1 7:11@1 5:11@1"
                                                        << "R11"
                                                        << "D1 | 5:11 | 7:11 | 5:11"
                                                        << "~3" << 1 << true;
    QTest::newRow("marking an unknown id read") << 0 << "5:11@1"
                                                << "r99"
                                                << "D1 | 5:11"
                                                << "" << 1 << true;
    // The empty page in the setup has ended the history, so the expected `true` shows that
    // clearing makes paging possible again. The top row returns to 0, and one reset stands for all
    // the rows.
    QTest::newRow("clear") << 1 << "5:11@1 prep page[]"
                           << "clear"
                           << ""
                           << "R" << 0 << true;

    // Paging at the top.
    QTest::newRow("first page into an empty model") << 0 << "prep"
                                                    << "page[5:3@0,5:4@0]"
                                                    << "D0 | 5:3,4"
                                                    << "+1 +2 ~2 -0" << 1 << true;
    // A page is worked through from its newest entry upwards. 7:4 makes the divider at 0 and its
    // row at 1, then 5:3 goes in at 1 and pushes 7:4 down.
    QTest::newRow("a page without a loading row") << 0 << ""
                                                  << "page[5:3@0,7:4@0]"
                                                  << "D0 | 5:3 | 7:4"
                                                  << "+0 +1 +1" << 1 << true;
    // "+0" is the loading row, which moves the block from row 1 to row 2. Message 3 joins there,
    // and the loading row goes last.
    QTest::newRow("same day and sender: the front of the oldest block") << 0 << "prep page[5:11@1]"
                                                                        << "prep page[5:3@1]"
                                                                        << "D1 | 5:3,11"
                                                                        << "+0 ~2 -0" << 1 << true;
    // The divider of the day is already there, so only a row is inserted, directly below it at row
    // 2.
    QTest::newRow("same day, other sender: a row below the divider") << 0 << "prep page[5:11@1]"
                                                                     << "prep page[7:3@1]"
                                                                     << "D1 | 7:3 | 5:11"
                                                                     << "+0 +2 -0" << 1 << true;
    // The newest entry, 5:5@2, comes first: divider at 1, row at 2. Then 5:2@1 opens day 1, again
    // at 1 and 2, above what was just inserted. 5:1@1 finds its own sender and day on top and
    // joins row 2.
    QTest::newRow("a page over two earlier days") << 0 << "prep page[5:11@3]"
                                                  << "prep page[5:1@1,5:2@1,5:5@2]"
                                                  << "D1 | 5:1,2 | D2 | 5:5 | D3 | 5:11"
                                                  << "+0 +1 +2 +1 +2 ~2 -0" << 1 << true;
    // Message 3 is put between the header and 11, so the header remains the first element of the
    // block.
    QTest::newRow("group chat: joining goes after the header") << 1 << "prep page[5:11@1]"
                                                               << "prep page[5:3@1]"
                                                               << "D1 | H5:3,11"
                                                               << "+0 ~2 -0" << 1 << true;
    // 7:4 goes in below the existing divider at row 2, and then 5:3 at row 2 above it. 5:3 does
    // not join 5:11, because by then the oldest block belongs to sender 7.
    QTest::newRow("live messages first, then their day's older ones below its divider")
        << 0 << "prep 5:11@1"
        << "page[5:3@1,7:4@1]"
        << "D1 | 5:3 | 7:4 | 5:11"
        << "+2 +2 -0" << 1 << true;
    // The page joins the live block in row 1. No "-0" follows, since there was no loading row to
    // take away.
    QTest::newRow("live messages first, no loading row") << 1 << "5:11@1"
                                                         << "page[5:3@1]"
                                                         << "D1 | H5:3,11"
                                                         << "~1" << 1 << true;
    // The tenth entry makes the divider and the row, and the nine before it join, which accounts
    // for nine "~2". As a page is ordered oldest first, the entries beyond ten, here 11 and 12,
    // are its newest ones.
    QTest::newRow("twelve entries: the first ten are taken")
        << 0 << "prep"
        << "page[5:1@0,5:2@0,5:3@0,5:4@0,5:5@0,5:6@0,5:7@0,5:8@0,5:9@0,5:10@0,5:11@0,5:12@0]"
        << "D0 | 5:1,2,3,4,5,6,7,8,9,10"
        << "+1 +2 ~2 ~2 ~2 ~2 ~2 ~2 ~2 ~2 ~2 -0" << 1 << true;
    // Only a page without entries sets `canLoadMore` to false; compare the next case, which also
    // adds nothing.
    QTest::newRow("an empty page ends the history") << 0 << "5:11@1 prep"
                                                    << "page[]"
                                                    << "D1 | 5:11"
                                                    << "-0" << 1 << false;
    // The first "done" removes the loading row, and the second finds no load under way and sends
    // nothing. Paging remains possible.
    QTest::newRow("a reply of nothing new ends the load, not the history") << 0 << "5:11@1 prep"
                                                                           << "done done"
                                                                           << "D1 | 5:11"
                                                                           << "-0" << 1 << true;
    // From the newest up, 5:3 makes the divider and row 2, then X2 and 5:1 each go in at row 2.
    // The system row between them keeps 1 and 3 in separate blocks.
    QTest::newRow("an undecryptable entry is a row and paging goes on")
        << 0 << "prep"
        << "page[5:1@0,X2@0,5:3@0]"
        << "D0 | 5:1 | S2 | 5:3"
        << "+1 +2 +2 +2 -0" << 1 << true;
    // After the removal only the loading row is left. The model must not remember that day 1 once
    // had a divider, or the new message would stand without one.
    QTest::newRow("emptied while loading, the next page still opens its day")
        << 0 << "5:11@1 prep -11"
        << "page[5:3@1]"
        << "D1 | 5:3"
        << "+1 +2 -0" << 1 << true;
    // Once day 0 is gone, the oldest block is the one of day 1. The next page must join that
    // block: it is row 2 while the loading row is there, hence "~2".
    QTest::newRow("removing the oldest day moves the top row") << 0 << "prep page[5:1@0,5:3@1]"
                                                               << "-1 prep page[5:2@1]"
                                                               << "D1 | 5:2,3"
                                                               << "-0..1 T1 +0 ~2 -0" << 1 << true;
}

void TestChatModel::scenarios()
{
    QFETCH(int, chatKind);
    QFETCH(QString, setup);
    QFETCH(QString, act);
    QFETCH(QString, rows);
    QFETCH(QString, emitted);
    QFETCH(int, top);
    QFETCH(bool, more);

    ChatModel model(chatKind);
    // The tester listens to the model's signals and checks the general rules for item models at
    // each step, in the setup as well; a violation fails the running case.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    run(model, setup);
    // Made after the setup on purpose, so that the expected signals are those of the act alone.
    SignalLog log(&model);
    run(model, act);
    QCOMPARE(layout(model), rows);
    QCOMPARE(log.entries.join(QLatin1Char(' ')), emitted);
    QCOMPARE(model.topInsertionRow(), top);
    QCOMPARE(model.canLoadMore(), more);
}

void TestChatModel::roles_data()
{
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("senders"); // role 256 of each row

    // The rows are loading, divider, the block of sender 5, the system row and the block of sender
    // 7. Rows without a sender answer -1, the loading row among them.
    QTest::newRow("dialog") << 0 << "prep 5:11@1 5:12@1 S20@1 7:13@1"
                            << QList<int>{-1, -1, 5, -1, 7};
    // A group block starts with a header, yet its row still answers with the sender's id.
    QTest::newRow("group chat") << 1 << "5:11@1 S20@1 7:13@1" << QList<int>{-1, 5, -1, 7};
}

// Roles 0 and 2 hand out the row's messages, 256 its sender; nothing else answers.
void TestChatModel::roles()
{
    QFETCH(int, chatKind);
    QFETCH(QString, script);
    QFETCH(QList<int>, senders);

    ChatModel model(chatKind);
    run(model, script);
    QList<int> read;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        read << model.data(index, ChatModel::SenderIdRole).toInt();
        // The edit role must return the very same pointers as the display role, since the vectors
        // are compared element by element.
        QCOMPARE(model.data(index, Qt::EditRole).value<QVector<BaseMessage *>>(),
                 rowAt(model, row));
        QVERIFY(!model.data(index, Qt::DecorationRole).isValid());
        // Views open an editor only on rows with this flag.
        QVERIFY(model.flags(index) & Qt::ItemIsEditable);
    }
    QCOMPARE(read, senders);
    // The first position past the end and an invalid index both give an empty variant.
    QVERIFY(!model.data(model.index(model.rowCount()), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), ChatModel::SenderIdRole).isValid());
    // The model is a flat list, so a row used as parent must report no children; otherwise a view
    // would treat it as a tree.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    // A lookup by name returns 0 for a name that was never registered, so equality shows that the
    // names work in exactly this spelling, without a blank before the star.
    QCOMPARE(QMetaType::type("QVector<BaseMessage*>"), qMetaTypeId<QVector<BaseMessage *>>());
    QCOMPARE(QMetaType::type("BaseMessage*"), qMetaTypeId<BaseMessage *>());
}

void TestChatModel::readyToLoadOnce()
{
    ChatModel model(0);
    QVERIFY(model.canLoadMore());
    // A successful check also starts the load, so the second call is refused while the first is
    // still under way.
    QVERIFY(model.checkAndSetReadyToLoad());
    QVERIFY(!model.checkAndSetReadyToLoad());
    model.prepareToLoadHistory();
    // The explicit prepare comes on top of the one made by the check, and there is still a single
    // loading row.
    QCOMPARE(layout(model), QStringLiteral("L"));
    QVERIFY(model.isLoading());
    // An empty page does two things here: it takes the loading row away, leaving no rows, and it
    // marks the history as exhausted until `clear`.
    model.loadMoreMessages({});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.isLoading());
    QVERIFY(!model.canLoadMore());
    model.clear();
    QVERIFY(model.canLoadMore());
}

void TestChatModel::updateKeepsPlaceAndTime()
{
    // In a group chat the block is header, 11, 12, 13. That gives the size 4 below and puts
    // message 12 at index 2.
    ChatModel model(1);
    run(model, "5:11@1 5:12@1 5:13@1");
    auto *replacement =
        new UserSimpleMessage(12, timeOf(5, 0), false, 2, 5, "Sender 5", "edited", QPixmap());
    // The replacement comes with a time on day 5. The model writes the old time, day 1 at 08:12,
    // into it, since otherwise a message would sit under the wrong divider.
    model.updateMessage(replacement);
    const QVector<BaseMessage *> block = rowAt(model, 1);
    QCOMPARE(block.size(), 4);
    // The object itself is put in the place of the old one, not a copy of it. The cast only gives
    // both sides the same type for the comparison.
    QCOMPARE(block[2], static_cast<BaseMessage *>(replacement));
    QCOMPARE(replacement->time, timeOf(1, 12));
    // The same message again changes nothing but still tells the view.
    SignalLog log(&model);
    // Old and new are the same object here, so the model must not let go of the "old" one: that
    // would delete the message it keeps showing.
    model.updateMessage(replacement);
    QCOMPARE(log.entries, QStringList{"~1"});
    QCOMPARE(rowAt(model, 1)[2], static_cast<BaseMessage *>(replacement));
}

void TestChatModel::supersede_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("pending"); // "<id>+" still pending, "<id>-" not

    // Of several requests only the one with the highest id stays pending.
    QTest::newRow("requests 10 then 12") << "q10 q12"
                                         << "10- 12+";
    // The rule works on ids and not on arrival: answer 15 is newer than request 14, so the request
    // is settled from the moment it is added. In the next case the answer, 9, is older and settles
    // nothing.
    QTest::newRow("answer 15 then request 14") << "a15 q14"
                                               << "14-";
    QTest::newRow("answer 9 then request 14") << "a9 q14"
                                              << "14+";
    QTest::newRow("key requests 20 then 25") << "g7:20 g7:25"
                                             << "20- 25+";
    // The same outcome as in the case before with the order of arrival reversed, so a late request
    // with a lower id must not take over.
    QTest::newRow("key request 25 before 20") << "g7:25 g7:20"
                                              << "20- 25+";
    // Keys sent to user 7 settle that user's requests with lower ids, here both of them.
    QTest::newRow("keys sent 30 after requests 20, 25") << "g7:20 g7:25 k7:30"
                                                        << "20- 25-";
    // Keys for user 8 leave the requests of user 7 alone; 20 is settled only because 25 is newer.
    QTest::newRow("keys sent to user 8") << "g7:20 g7:25 k8:30"
                                         << "20- 25+";
    // Request 28 arrives last, but its id is below 30, so the keys already sent cover it.
    QTest::newRow("key request 28 after keys sent 30") << "g7:25 k7:30 g7:28"
                                                       << "25- 28-";
    // Key requests are compared for each user separately, so 21 does not settle 20.
    QTest::newRow("key requests of two users") << "g7:20 g8:21"
                                               << "20+ 21+";
    // A removed or replaced row is no longer referred to (AddressSanitizer watches).
    QTest::newRow("removed request, newer request") << "q10 -10 q12"
                                                    << "12+";
    // Once the answer is removed it no longer counts, and request 14 stays pending although 15 was
    // higher.
    QTest::newRow("removed answer, older request") << "a15 -15 q14"
                                                   << "14+";
    QTest::newRow("removed key request, newer one") << "g7:20 -20 g7:25"
                                                    << "25+";
    QTest::newRow("removed keys row, older request") << "k7:30 -30 g7:28"
                                                     << "28+";
    // The replacement takes over the role of the old row: it is the new request 10 that 12
    // settles, not the old object.
    QTest::newRow("replaced request, newer request") << "q10 ~10 q12"
                                                     << "10- 12+";
    QTest::newRow("replaced key request, newer one") << "g7:20 ~20 g7:25"
                                                     << "20- 25+";
    // The replaced keys row still covers user 7 up to id 30, so request 28 is settled.
    QTest::newRow("replaced keys row, older request") << "k7:30 ~30 g7:28"
                                                      << "28-";
    // Clearing must forget all that was remembered, too. A leftover answer 40 would settle request
    // 12, and leftover keys 30 would settle key request 25.
    QTest::newRow("cleared, then a request") << "q10 g7:20 k7:30 a40 clear q12 g7:25"
                                             << "12+ 25+";
}

void TestChatModel::supersede()
{
    QFETCH(QString, script);
    QFETCH(QString, pending);

    ChatModel model(0);
    run(model, script);
    QStringList states;
    for (const QString &entry : pending.split(' ')) {
        const int id = entry.chopped(1).toInt();
        // The question mark stays if no row holds the id, and then the comparison fails and names
        // the id.
        QString state = QStringLiteral("%1?").arg(id);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (BaseMessage *message : rowAt(model, row)) {
                if (message->id != id)
                    continue;
                // A message that is not one of the two request types counts as not pending.
                bool isPending = false;
                if (auto *q = dynamic_cast<SystemSubscribeRequestMessage *>(message))
                    isPending = q->requestInfo().pending;
                else if (auto *g = dynamic_cast<SystemGkRequestMessage *>(message))
                    isPending = g->requestInfo().pending;
                state = QStringLiteral("%1%2").arg(id).arg(isPending ? '+' : '-');
            }
        }
        states << state;
    }
    QCOMPARE(states.join(' '), pending);
}

void TestChatModel::infoLines_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QStringList>("lines");

    // The expected lines contain the full function signature as logged, so renaming a method or
    // changing its parameters means changing this table as well.
    QTest::newRow("add") << ""
                         << "5:11@1" << QStringList{"void ChatModel::addMessage(BaseMessage*)"};
    // The number is the count of entries in the page handed over.
    QTest::newRow("page")
        << ""
        << "page[5:1@0,5:2@0,5:3@0]"
        << QStringList{"void ChatModel::loadMoreMessages(const QVector<BaseMessage*>&) 3"};
    QTest::newRow("prepare") << ""
                             << "prep" << QStringList{"void ChatModel::prepareToLoadHistory()"};
    // The logged word is the opposite of what the call returns: "false" goes with a check that
    // succeeds and starts loading, as its second line shows, and "true" with a load already under
    // way.
    QTest::newRow("check, ready") << ""
                                  << "check"
                                  << QStringList{"bool ChatModel::checkAndSetReadyToLoad() false",
                                                 "void ChatModel::prepareToLoadHistory()"};
    QTest::newRow("check, loading")
        << "prep"
        << "check" << QStringList{"bool ChatModel::checkAndSetReadyToLoad() true"};
    QTest::newRow("update") << "5:11@1"
                            << "~11"
                            << QStringList{"void ChatModel::updateMessage(BaseMessage*) 11"};
    QTest::newRow("mark read") << "5:11@1"
                               << "r11" << QStringList{"void ChatModel::markMessageAsRead(int) 11"};
    // The count is of the ids as passed, repeats included: 11, 12, 11 gives 3.
    QTest::newRow("read report")
        << "5:11@1"
        << "R11,12,11"
        << QStringList{"void ChatModel::markMessagesAsRead(const QList<int>&) 3"};
    // Removing logs nothing, so the list is empty.
    QTest::newRow("remove") << "5:11@1"
                            << "-11" << QStringList();
    // `clear` passes through `clearAllData`, and both log a line, in this order.
    QTest::newRow("clear") << "5:11@1"
                           << "clear"
                           << QStringList{"void ChatModel::clear()",
                                          "void ChatModel::clearAllData()"};
}

void TestChatModel::infoLines()
{
    QFETCH(QString, setup);
    QFETCH(QString, act);
    QFETCH(QStringList, lines);

    ChatModel model(0);
    run(model, setup);
    // The capture begins after the setup, so only lines logged by the act are compared.
    LogCapture log;
    run(model, act);
    QCOMPARE(log.lines(), lines);
}

namespace {

// A message that tells when it is deleted.
class Watched : public UnknownMessage {
public:
    // The flag is the caller's variable and has to exist for as long as the message does, because
    // the destructor writes to it.
    Watched(int id, bool *gone)
        : UnknownMessage(id, QDateTime(QDate(2024, 5, 6), QTime(10, 0)), "sticker")
        , gone(gone)
    {
    }
    ~Watched() override { *gone = true; }

private:
    bool *gone;
};

} // namespace

void TestChatModel::lettingGoWaitsForTheEventLoop_data()
{
    QTest::addColumn<QString>("act");
    QTest::newRow("removed") << "-20";
    QTest::newRow("replaced") << "~20";
    QTest::newRow("history cleared") << "clear";
}

// A message the model lets go is deleted when the event loop next turns, not at once: whoever
// removed it may be running inside it (a file message's loader still delivering its file).
void TestChatModel::lettingGoWaitsForTheEventLoop()
{
    QFETCH(QString, act);
    ChatModel model(0);
    bool gone = false;
    model.addMessage(new Watched(20, &gone));
    run(model, act);
    // Replacing leaves the divider and the system row, hence 2. Removing the only message takes
    // its divider along, and clearing leaves nothing either, hence 0.
    QCOMPARE(model.rowCount(), act == QLatin1String("~20") ? 2 : 0);
    // The row is already gone from the model while the object still exists.
    QVERIFY(!gone);
    // Delivers the postponed deletions directly, for all objects, so the test needs no running
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone);
}

void TestChatModel::randomSequences_data()
{
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<quint32>("seed");
    // Ten seeds for each kind of chat, twenty cases in all. The seed is part of the case name, so
    // a failing sequence can be run again by itself.
    for (quint32 seed = 1; seed <= 10; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("dialog, seed %1").arg(seed))) << 0 << seed;
        QTest::newRow(qPrintable(QStringLiteral("group chat, seed %1").arg(seed))) << 1 << seed;
    }
}

// Seeded random runs of every operation, as a conversation window and its view would call them:
// live messages newer than all, pages older than all. After each step the rows are checked
// against what was handed in, and every signal against the shapes views rely on.
void TestChatModel::randomSequences()
{
    QFETCH(int, chatKind);
    QFETCH(quint32, seed);

    struct Expected {
        QDateTime time;
        int sender = -1; // -1: a system row
        bool read = false;
    };
    // Sorted by id, which here is also the order in time: live messages count up from 1000000 and
    // paged ones down from 999999. That is why comparing the ids in the rows with the keys of this
    // map checks completeness, repeats and order at once.
    QMap<int, Expected> expected;
    QRandomGenerator random(seed);
    const QDateTime start(QDate(2024, 3, 10), QTime(12, 0));
    // Both ends begin at the same moment and move apart: adding pushes `newest` forward, paging
    // pushes `oldest` back.
    QDateTime newest = start;
    QDateTime oldest = start;
    int liveId = 1000000;
    int pagedId = 999999;
    bool exhausted = false;
    // True only while `clear` runs; a reset at any other time is recorded as an error.
    bool clearing = false;

    ChatModel model(chatKind);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList bad;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &parent, int first, int last) {
                // Rows may only come in one at a time.
                if (parent.isValid() || first != last)
                    bad << QStringLiteral("inserted %1..%2").arg(first).arg(last);
            });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &parent, int first, int last) {
                // At most two rows may leave together: a block and the divider above it.
                if (parent.isValid() || last - first > 1)
                    bad << QStringLiteral("removed %1..%2").arg(first).arg(last);
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
                if (from != to || roles != QVector<int>{Qt::DisplayRole, Qt::EditRole})
                    bad << QStringLiteral("dataChanged %1..%2").arg(from.row()).arg(to.row());
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [&] {
        if (!clearing)
            bad << "reset";
    });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [&] { bad << "layout"; });
    connect(&model, &QAbstractItemModel::rowsMoved, this, [&] { bad << "moved"; });

    // With only two senders, neighbouring messages often share one, so joining and splitting of
    // blocks come up all the time.
    const auto someone = [&] { return random.bounded(2) ? 5 : 7; };
    const auto makeMessage = [&](int id, const QDateTime &time) -> BaseMessage * {
        // Of the 20 values, 0 to 9 give a text, 10 to 12 the other user messages, and 13 to 19 one
        // sort of system row each.
        const int pick = random.bounded(20);
        const int sender = someone();
        if (pick < 10)
            return new UserSimpleMessage(id, time, false, 1, sender, "Sender", "text", QPixmap());
        if (pick < 12)
            return new UserSdMessage(id, time, false, sender, "Sender", QString(), 30, false, false,
                                     QPixmap());
        if (pick < 13)
            return new UserFileMessage(nullptr, time, false, sender, "Sender",
                                       UserFileMessage::FileInfo(), id, QPixmap());
        switch (pick) {
        case 13:
            return new SystemGkRequestMessage(id, time, false, true, sender, "Sender");
        case 14:
            return new SystemGkSentMessage(id, time, me, sender == 5 ? user8 : user7);
        case 15:
            return new SystemSubscribeRequestMessage(id, time, false);
        case 16:
            return new SystemSubscribeAnswerMessage(1, id, time, false);
        case 17:
            return new SystemUndecryptedMessage(id, time);
        case 18:
            return new SystemCallMessage(3, id, time, true);
        default:
            return new UnknownMessage(id, time, "sticker");
        }
    };
    // Takes note of what the model must show later. It is called before the message is handed
    // over, while the test still owns it, and a new message counts as unread.
    const auto remember = [&](BaseMessage *message) {
        auto *user = dynamic_cast<BaseUserMessage *>(message);
        expected.insert(message->id, {message->time, user ? user->senderId : -1, false});
    };
    QSet<int> gone; // ids handed in once and no longer held
    const auto anyId = [&] {
        // One time in ten, or if there is nothing to choose from, an id is returned that is in no
        // row. Paged ids fall by at most 12 in each of the 200 steps, so they never get near 5.
        if (expected.isEmpty() || random.bounded(10) == 0)
            return 5; // no message has it
        return expected.keys().at(int(random.bounded(expected.size())));
    };
    // Minutes to a day and a half: days change often, runs of one day happen too.
    const auto step = [&] { return qint64(random.bounded(1, 36 * 60)) * 60; };

    for (int i = 0; i < 200; ++i) {
        // The weights out of 100 are: add 35, page 20, replace 10, remove 20, finish 3, mark read
        // 9, clear 3.
        const int operation = random.bounded(100);
        QString what;
        if (operation < 35) {
            newest = newest.addSecs(step());
            BaseMessage *message = makeMessage(liveId++, newest);
            remember(message);
            what = QStringLiteral("add %1").arg(message->id);
            model.addMessage(message);
        } else if (operation < 55) {
            // About three pages in ten come without a check first, so pages are also delivered
            // when there is no loading row.
            if (random.bounded(10) < 7)
                model.checkAndSetReadyToLoad();
            // Sizes run from 0 to 12: 0 ends the history, and 11 and 12 go beyond the ten entries
            // the model takes.
            const int size = random.bounded(13);
            QVector<BaseMessage *> page;
            for (int k = 0; k < size; ++k) {
                // Each message is older than the one before and is put in front, so the page ends
                // up oldest first, as the model expects it.
                oldest = oldest.addSecs(-step());
                page.prepend(makeMessage(pagedId--, oldest));
            }
            // Only the first ten are expected in the model. The ids of the others are used up,
            // which leaves gaps but does not disturb the order.
            for (int k = 0; k < qMin(size, 10); ++k)
                remember(page[k]);
            exhausted = exhausted || size == 0;
            what = QStringLiteral("page of %1").arg(size);
            model.loadMoreMessages(page);
        } else if (operation < 65) {
            const int id = anyId();
            BaseMessage *replacement = nullptr;
            // A user message is replaced by one of the same sender, since a block may hold only
            // one. The expected time is left alone although the replacement carries `start`, so
            // the later comparison shows whether the model kept the old time.
            if (expected.contains(id) && expected[id].sender != -1) {
                replacement = new UserSimpleMessage(id, start, false, 1, expected[id].sender,
                                                    "Sender", "edited", QPixmap());
                // The replacement arrives unread, even if the old message had been read.
                expected[id].read = false;
            } else {
                // For a system row or an unknown id, messages are drawn until one is not a user
                // message. Each rejected one is deleted here, as the model never saw it; on the
                // first pass the pointer is null and the delete does nothing.
                do {
                    delete replacement;
                    replacement = makeMessage(id, start);
                } while (replacement->kind == BaseMessage::User);
            }
            what = QStringLiteral("update %1").arg(id);
            model.updateMessage(replacement);
        } else if (operation < 85) {
            const int id = anyId();
            // Only an id that was really held goes into `gone`; an invented one changes nothing.
            if (expected.remove(id))
                gone.insert(id);
            what = QStringLiteral("remove %1").arg(id);
            model.removeMessage(id);
        } else if (operation < 88) {
            // A reply that brought nothing new.
            what = QStringLiteral("finish loading");
            model.finishLoading();
        } else if (operation < 97) {
            const int id = anyId();
            // Marking has an effect on user messages alone, so for a system row the expectation is
            // unchanged.
            if (expected.contains(id) && expected[id].sender != -1)
                expected[id].read = true;
            if (random.bounded(2)) {
                what = QStringLiteral("read %1").arg(id);
                model.markMessageAsRead(id);
            } else {
                // A report: the same id again, and one more.
                const int other = anyId();
                if (expected.contains(other) && expected[other].sender != -1)
                    expected[other].read = true;
                what = QStringLiteral("report %1 %2 %1").arg(id).arg(other);
                // The first id is named twice on purpose, and `other` may be the same id again or
                // an unknown one.
                model.markMessagesAsRead({id, other, id});
            }
        } else {
            // The ids must be copied to `gone` before the map is emptied.
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                gone.insert(it.key());
            expected.clear();
            // The times go back to the start but the two id counters run on. So no id in `gone` is
            // ever used again, and the order by id still agrees with the order in time.
            newest = oldest = start;
            exhausted = false;
            what = QStringLiteral("clear");
            clearing = true;
            model.clear();
            clearing = false;
        }
        const QString where = QStringLiteral("step %1 (%2): ").arg(i).arg(what);
        // Checked after every step, so the message names the operation that sent the wrong signal.
        // The slots only collect, because a failure inside a lambda could not end the test
        // function.
        QVERIFY2(bad.isEmpty(), qPrintable(where + bad.join(", ")));

        // Row shapes, days, senders and the top row.
        QList<int> ids;
        QDate day;
        int firstDivider = -1;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QVector<BaseMessage *> block = rowAt(model, row);
            // Has to come before `first()`, which needs at least one element.
            QVERIFY2(!block.isEmpty(), qPrintable(where + "empty row"));
            const BaseMessage *first = block.first();
            int sender = -1;
            if (isSystem(first, BaseSystemMessage::Loading)) {
                // The loading row may only be the top row, alone in it, and only while the model
                // says it is loading.
                QVERIFY2(row == 0 && model.isLoading() && block.size() == 1,
                         qPrintable(where + "loading row"));
            } else if (isSystem(first, BaseSystemMessage::DateDivider)) {
                QVERIFY2(block.size() == 1, qPrintable(where + "divider row"));
                // Each divider must be strictly later than the one before, so no day can have two.
                QVERIFY2(!day.isValid() || first->time.date() > day,
                         qPrintable(where + "days out of order"));
                day = first->time.date();
                if (firstDivider < 0)
                    firstDivider = row;
                // A divider needs a row below it that is not another divider. The bounds test
                // comes first, so the next row is read only if it exists.
                QVERIFY2(row + 1 < model.rowCount() && !isSystem(rowAt(model, row + 1).first(),
                                                                 BaseSystemMessage::DateDivider),
                         qPrintable(where + "a divider without a row"));
            } else {
                QVERIFY2(day.isValid(), qPrintable(where + "a row before any divider"));
                // In a group chat a block that begins with a user message has lost its header.
                const bool headed = chatKind == 1 && first->kind == BaseMessage::User;
                QVERIFY2(!headed, qPrintable(where + "group block without a header"));
                if (auto *header = dynamic_cast<const SystemUserNameMessage *>(first)) {
                    // Headers belong to group chats only and must have at least one message after
                    // them.
                    QVERIFY2(chatKind == 1 && block.size() > 1, qPrintable(where + "header row"));
                    sender = header->userInfo().id;
                } else if (auto *user = dynamic_cast<const BaseUserMessage *>(first)) {
                    sender = user->senderId;
                } else {
                    QVERIFY2(block.size() == 1, qPrintable(where + "system row joined"));
                }
                for (const BaseMessage *message : block) {
                    // This comes before the header is skipped below, so the header's own time has
                    // to fall on the day of its divider, too.
                    QVERIFY2(message->time.date() == day,
                             qPrintable(where + "a message outside its day"));
                    // Passes over the header alone: it is first in a block with a known sender but
                    // is not a user message itself. It has no entry in `expected`.
                    if (message == first && sender != -1 &&
                        !dynamic_cast<const BaseUserMessage *>(message))
                        continue;
                    if (sender != -1) {
                        auto *user = dynamic_cast<const BaseUserMessage *>(message);
                        QVERIFY2(user && user->senderId == sender,
                                 qPrintable(where + "two senders in a block"));
                    }
                    // An id that is not expected yields a default entry with an invalid time, so a
                    // stray message fails the next comparison.
                    const Expected want = expected.value(message->id);
                    QCOMPARE(message->time, want.time);
                    if (auto *user = dynamic_cast<const BaseUserMessage *>(message))
                        QCOMPARE(user->readState == 2, want.read);
                    ids << message->id;
                }
            }
            // The role must agree with what the row itself shows: the sender for a block, -1 for
            // loading, divider and system rows.
            QCOMPARE(model.data(model.index(row), ChatModel::SenderIdRole).toInt(), sender);
        }
        // Every message handed in and not removed sits in the model once, in time order.
        QCOMPARE(ids, expected.keys());
        // `holds` must give the same answer as the rows, in both directions: every id shown is
        // held, and in the next loop no id that was let go is.
        for (int id : qAsConst(ids)) {
            if (!model.holds(id))
                QFAIL(qPrintable(where + QStringLiteral("%1 not held").arg(id)));
        }
        for (int id : qAsConst(gone)) {
            if (model.holds(id))
                QFAIL(qPrintable(where + QStringLiteral("%1 held").arg(id)));
        }
        // New history goes in directly below the first divider: row 1, or row 2 with a loading row
        // above it. With no divider it is 1 while loading and 0 in an empty model.
        QCOMPARE(model.topInsertionRow(),
                 firstDivider >= 0 ? firstDivider + 1 : (model.isLoading() ? 1 : 0));
        QCOMPARE(model.canLoadMore(), !exhausted);
    }
}

// The moc output is included below because the class with `Q_OBJECT` is defined in a source file
// and not in a header.
KORVAIN_SANDBOXED_TEST_MAIN(TestChatModel)
#include "tst_chatmodel.moc"
