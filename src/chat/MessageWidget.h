#pragma once

#include "chat/IKorvainEmits.h"

#include <QWidget>

// Base of the message widgets that report user actions; draws its style sheet's background.
// A right click raises customContextMenuRequested, and nothing else unless a subclass connects it.
class MessageWidget : public QWidget, public IKorvainEmits {
    Q_OBJECT
public:
    explicit MessageWidget(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

protected:
    void paintEvent(QPaintEvent *event) override;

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
};
