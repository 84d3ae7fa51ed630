#pragma once

#include "contacts/ZDBaseChat.h"

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class ZDModelAbstract;

// Stands in for the group-chat editor until the conversation windows land: the chat it was
// given and the signals the sections wire.
class ChatEditWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChatEditWidget(QWidget *parent = nullptr);

    void setChat(ZDBaseChat *chat);
    void resetForm();

    ZDBaseChat *chat() const { return editedChat; }
    int resets() const { return resetCount; }

signals:
    void saveChat(int chatID, QString chatName, QByteArray chatIcon,
                  QMap<ZDModelAbstract *, QByteArray> keys);
    void back();
    void newWatchedWidget(QWidget *widget);

private:
    QPointer<ZDBaseChat> editedChat;
    int resetCount = 0;
};
