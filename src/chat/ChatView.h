#pragma once

#include "chat/IKorvainEmits.h"

#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>

class BaseMessage;
class ChatModel;
class ContentsWidget;
class QLabel;
class QModelIndex;
class QMovie;
class QScrollBar;

// The scrolling history of one open conversation over its model: a placeholder while the first
// page loads or when there is nothing, older pages asked for at the top with the reading
// position kept, new messages scrolled to. The row widgets' signals come out here, except a
// message's request to leave the model, which is carried out here.
class ChatView : public QWidget, public IKorvainEmits {
    Q_OBJECT
public:
    enum ScrollIntent : int {
        KeepPosition = 0,
        ToBottom = 1,
        Update = 2,
        None = 3,
    };
    enum ViewState : int {
        ShowLoading = 0,
        ShowContents = 1,
        ShowEmpty = 2,
    };

    ChatView(int ownAccountId, int chatKind, ChatModel *model, QWidget *parent = nullptr);
    ~ChatView() override;

    // An older page (oldest first). Taken only while the model can load more; otherwise the
    // messages are deleted here.
    void loadMoreMessages(const QVector<BaseMessage *> &messages);
    void addMessage(BaseMessage *message);
    void updateMessage(BaseMessage *message);
    // The next change of the content height shows the loading placeholder once more.
    void resetView();

    // The column asks for the widget of an existing row.
    void createWidgetForRow(int row);

    int state() const { return viewState; }
    ContentsWidget *column() const { return contents; }
    QScrollBar *verticalScrollBar() const { return scrollBar; }
    QLabel *placeholderImage() const { return imageLabel; }
    QLabel *placeholderText() const { return textLabel; }

signals:
    void needToLoadMoreMessages();

    void requestGk() override;
    void sendGk(int userId) override;
    void subscribeAccepted() override;
    void subscribeCanceled() override;
    void showSdMessage(int messageId) override;
    void requestInModelDestruction(int messageId) override;
    void requestDestruction(int messageId) override;
    void saveToFavorites(QString text) override;
    void updateLayout() override;
    void fileDownloadCompleted(QString fileName, QSharedPointer<QTemporaryFile> tmpFile) override;
    void uploadComplete(QJsonObject data, int fileUploadMsgId) override;
    void reply(QString text) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onContentsWidgetSizeHintsChanged(int height);
    void onVerticalScrollBarRangeChanged(int min, int max);
    void onVerticalScrollBarValueChanged(int value);
    void onModelRowsInserted(const QModelIndex &parent, int first, int last);
    void onModelRowsRemoved(const QModelIndex &parent, int first, int last);
    void onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                            const QVector<int> &roles);
    void onModelReset();
    void onRequestInModelDestruction(int messageId);

private:
    QWidget *createRowWidget(const QModelIndex &index);
    QWidget *createBlockEditorWidget(const QVector<BaseMessage *> &messages, int senderId,
                                     const QString &senderName);
    // Whether the row is shown as a block (user messages, headed or not), and whose.
    static bool blockSender(const QVector<BaseMessage *> &messages, int *senderId,
                            QString *senderName);
    // Changes reported together are drawn once, when the event loop comes round.
    void redrawChangedRows();
    void redrawRow(int row);
    // The height of a block out of sight, from its messages' measured heights; only messages
    // not measured as they are now are built, in a block that is never shown.
    int measureBlock(const QVector<BaseMessage *> &messages, int senderId,
                     const QString &senderName);
    // Self-destructing messages of a row leave the model when their time is up, whether or
    // not their row has a widget.
    void watchCountdowns(const QVector<BaseMessage *> &messages);
    void requestMoreMessages();
    void updateScrollBarRange();
    void updateGeometries();
    void setViewState(int state);
    bool scrollBarShown() const;

    int chatKind;
    int ownAccountId;
    QPointer<ChatModel> chatModel;
    QSet<int> changedRows; // rows the model changed since they were last drawn
    bool redrawPosted = false;
    ContentsWidget *contents;
    QScrollBar *scrollBar;
    int savedMaximum = 0;
    int scrollIntent = None;
    bool initialScrollDone = false;
    bool firstLoadPending = false;
    int viewState = ShowLoading;
    QLabel *imageLabel;
    QMovie *movie;
    QPixmap logo;
    QLabel *textLabel;
};
