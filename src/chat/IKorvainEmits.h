#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

class QTemporaryFile;

// The twelve signals through which history widgets report what the user does. Each holder of
// such a widget (block, column, view) re-emits them under the same names, up to the
// conversation window. Implementers declare them as Qt signals.
class IKorvainEmits {
public:
    virtual ~IKorvainEmits() = default;

    virtual void requestGk() = 0;
    virtual void sendGk(int userId) = 0;
    virtual void subscribeAccepted() = 0;
    virtual void subscribeCanceled() = 0;
    virtual void showSdMessage(int messageId) = 0;
    virtual void requestInModelDestruction(int messageId) = 0;
    virtual void requestDestruction(int messageId) = 0;
    virtual void saveToFavorites(QString text) = 0;
    virtual void updateLayout() = 0;
    virtual void fileDownloadCompleted(QString fileName,
                                       QSharedPointer<QTemporaryFile> tmpFile) = 0;
    virtual void uploadComplete(QJsonObject data, int fileUploadMsgId) = 0;
    virtual void reply(QString text) = 0;
};
