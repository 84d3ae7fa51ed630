/*
 * Passes a history widget's signals one level up, so that a block's request reaches the column and
 * then whatever listens there. The links use Qt's text-based connect, which matches signatures at
 * run time: a misspelt one compiles and only logs a warning.
 */
#include "chat/EmitsForwarding.h"

#include "chat/IKorvainEmits.h"

#include <QObject>
#include <QWidget>

bool forwardKorvainEmits(QWidget *widget, QObject *holder, const char *updateLayoutSlot)
{
    // The cast finds the interface even though QWidget knows nothing of it; a null or plain widget
    // is left unconnected.
    if (!widget || !dynamic_cast<IKorvainEmits *>(widget))
        return false;
    // By name: block, column and view each declare the signals themselves.
    QObject::connect(widget, SIGNAL(requestGk()), holder, SIGNAL(requestGk()));
    QObject::connect(widget, SIGNAL(sendGk(int)), holder, SIGNAL(sendGk(int)));
    QObject::connect(widget, SIGNAL(subscribeAccepted()), holder, SIGNAL(subscribeAccepted()));
    QObject::connect(widget, SIGNAL(subscribeCanceled()), holder, SIGNAL(subscribeCanceled()));
    QObject::connect(widget, SIGNAL(showSdMessage(int)), holder, SIGNAL(showSdMessage(int)));
    QObject::connect(widget, SIGNAL(requestInModelDestruction(int)), holder,
                     SIGNAL(requestInModelDestruction(int)));
    QObject::connect(widget, SIGNAL(requestDestruction(int)), holder,
                     SIGNAL(requestDestruction(int)));
    QObject::connect(widget, SIGNAL(saveToFavorites(QString)), holder,
                     SIGNAL(saveToFavorites(QString)));
    // ContentsWidget passes its onUpdateLayout slot here, so a block's height change is laid out
    // in the column rather than emitted further.
    if (updateLayoutSlot)
        QObject::connect(widget, SIGNAL(updateLayout()), holder, updateLayoutSlot);
    else
        QObject::connect(widget, SIGNAL(updateLayout()), holder, SIGNAL(updateLayout()));
    QObject::connect(widget, SIGNAL(fileDownloadCompleted(QString, QSharedPointer<QTemporaryFile>)),
                     holder, SIGNAL(fileDownloadCompleted(QString, QSharedPointer<QTemporaryFile>)));
    QObject::connect(widget, SIGNAL(uploadComplete(QJsonObject, int)), holder,
                     SIGNAL(uploadComplete(QJsonObject, int)));
    QObject::connect(widget, SIGNAL(reply(QString)), holder, SIGNAL(reply(QString)));
    // True means the widget has the interface; the individual connect results are not checked.
    return true;
}
