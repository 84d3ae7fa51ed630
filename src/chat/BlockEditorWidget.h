#pragma once

#include "chat/IKorvainEmits.h"

#include <QRect>
#include <QString>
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool ownerMessages() const { return isOwnerMessages; }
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
    int leftOf(int messageWidth) const;
    static QSize messageSize(QWidget *widget);
    void layOut(int width);

    QRect blockRect;
    int chatKind;
    bool isOwnerMessages;
    QString senderName;
    int placement = Left;
};
