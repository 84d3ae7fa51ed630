#pragma once

#include "chat/BaseMessage.h"
#include "chat/IKorvainEmits.h"

#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

// One block of the history: a run of one sender's messages stacked top to bottom, on the left
// or the right depending on the width, the kind of conversation and whose messages they are,
// with a round avatar of the sender's initials where there is room for it.
class BlockEditorWidget : public QWidget, public IKorvainEmits {
    Q_OBJECT
    // The column's style sheet selects on it: fixed before the block is polished.
    Q_PROPERTY(bool isOwnerMessages READ ownerMessages WRITE setOwnerMessages)
public:
    enum Placement : int {
        RightAligned = 0,
        Left = 1,
        LeftWithAvatar = 2,
    };

    static constexpr int MaxMessageWidth = 390;

    // Built inside the column (`parent`), its messages are polished once, under the column's
    // style sheet, which also holds the blocks' rules.
    BlockEditorWidget(int chatKind, bool isOwnerMessages, const QString &senderName,
                      QWidget *parent = nullptr);

    void addMessageWidget(QWidget *widget);
    // The message's own widget, kept while the message stays in the block unchanged.
    void addMessage(BaseMessage *message);
    // The block's messages as the row holds them now: the widgets of messages that left go,
    // messages that came or changed (their revision) get new ones, the others keep theirs and
    // only those below a change move. Returns whether anything changed.
    bool showMessages(const QVector<BaseMessage *> &messages);

    // Whether the message's height was measured in a block at its present revision; the height
    // of a block of measured messages, as sizeHint gives it once they are added.
    static bool measured(const BaseMessage *message);
    static int heightOf(const QVector<BaseMessage *> &messages);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool ownerMessages() const { return isOwnerMessages; }
    QString sender() const { return senderName; }
    void setOwnerMessages(bool value) { isOwnerMessages = value; }
    int currentPlacement() const { return placement; }
    // The first two words' first letters, or the first two letters of a single word.
    static QString initials(const QString &name);

signals:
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
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    // A message changed its height: stack again before the column measures the block.
    void onMessageLayoutChanged();

private:
    struct Item {
        QWidget *widget = nullptr;
        MessageGuard<BaseMessage> message; // none for a widget handed in alone
        int revision = 0;                  // of the message when the widget was built
        int top = 0;
        int height = 0;
    };

    int leftOf(int messageWidth) const;
    static QSize messageSize(QWidget *widget);
    // Takes the widget in and measures it; placed by stack().
    Item adopt(QWidget *widget, BaseMessage *message);
    // Places the items from `first` on below the one before it.
    void stack(int first);
    void layOut(int width);

    QVector<Item> items; // the message widgets, top to bottom
    int laidOutWidth = -1;
    QRect blockRect;
    int chatKind;
    bool isOwnerMessages;
    QString senderName;
    int placement = Left;
};
