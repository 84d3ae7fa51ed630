#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>

class BaseMessage;
class SystemGkRequestMessage;
class SystemGkSentMessage;
class SystemSubscribeAnswerMessage;
class SystemSubscribeRequestMessage;

// The history of one open conversation as rows of blocks, oldest at the top: a date divider
// opens each day, a block holds a run of one sender's messages (headed by the sender's name in a
// group chat), and every other row holds one system message. New messages come in at the
// bottom, older pages at the top. The model owns every message handed to it.
class ChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SenderIdRole = Qt::UserRole };

    // `chatKind`: 0 dialog, 1 group chat, 2 the account's dialog with itself.
    explicit ChatModel(int chatKind, QObject *parent = nullptr);
    ~ChatModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void addMessage(BaseMessage *message);
    void updateMessage(BaseMessage *message);
    void removeMessage(int messageId);
    void markMessageAsRead(int messageId);
    // One read report: each named message marked once, whatever the report repeats, and only
    // rows that changed are announced, once each.
    void markMessagesAsRead(const QList<int> &messageIds);
    void clear();
    void clearAllData();

    // Paging: the loading row shows from the first two until a page arrives.
    void prepareToLoadHistory();
    bool checkAndSetReadyToLoad();
    bool canLoadMore() const;
    // Entries oldest first, at most `MostTakenPerPage` (the first ones) taken.
    static constexpr int MostTakenPerPage = 10;
    void loadMoreMessages(const QVector<BaseMessage *> &page);

    // A reply that brought nothing new: the loading row goes and paging goes on (only an empty
    // reply is the end of the history).
    void finishLoading();

    bool isLoading() const { return loading; }
    // Whether a row holds a message with this id.
    bool holds(int messageId) const { return heldIds.contains(messageId); }
    // Where the next older block of the oldest day shown goes.
    int topInsertionRow() const { return topInsertRow; }

signals:
    void lastMessageTimeChanged(QDateTime lastMessageTime);

private:
    using Block = QVector<BaseMessage *>;

    bool isAnotherDay(const QDateTime &time, const QDateTime &reference) const;
    int senderOf(int row) const;
    bool find(int messageId, int *row, int *position) const;
    void markRead(QSet<int> ids);
    void insertBlock(int row, const Block &block);
    void insertBlockAtTop(const Block &block);
    void insertDateDivider(int row, const QDateTime &time);
    Block userBlock(BaseMessage *message) const;
    void updateMessageTimes();
    void placeTopInsertRow();
    void removeLoadingRow();
    // The ids of the messages the rows hold, each with how many hold it.
    void hold(const BaseMessage *message);
    void release(const BaseMessage *message);

    void supersede(BaseMessage *message);
    void supersedeSubscribeRequest(SystemSubscribeRequestMessage *request);
    void supersedeGkRequest(SystemGkRequestMessage *request);
    void supersedeGkSent(SystemGkSentMessage *sent);
    // A message leaving the model takes its supersede references with it, or hands them to
    // the message that replaces it.
    void forget(BaseMessage *message, BaseMessage *replacement = nullptr);

    QVector<Block> blocks;
    QDateTime newestDay;
    QDateTime oldestDay;
    int chatKind;
    int topInsertRow = 0;
    bool historyExhausted = false;
    bool loading = false;
    SystemSubscribeRequestMessage *newestSubscribeRequest = nullptr;
    SystemSubscribeAnswerMessage *newestSubscribeAnswer = nullptr;
    QMap<int, SystemGkRequestMessage *> newestGkRequests; // by requesting user
    QMap<int, SystemGkSentMessage *> newestGkSent;        // by recipient
    QHash<int, int> heldIds;
};
