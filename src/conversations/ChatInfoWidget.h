#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class ChatMemberList;
class QLabel;
class QPushButton;
class ZD_Chat;

// What a group chat is: its round icon, name, member count and members, with a way back to the
// conversation. It only shows; it follows the chat's every update.
class ChatInfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChatInfoWidget(ZD_Chat *chat, QWidget *parent = nullptr);

    // The picture the icon label shows for an icon text: the round picture on the canvas, or
    // the default group picture when there is no readable text.
    static QPixmap chatIcon(const QByteArray &iconText);

public slots:
    void infoUpdate();

signals:
    void clickBack();

private:
    void drawChatIcon();

    QPointer<ZD_Chat> shownChat;
    QLabel *iconChat;
    QLabel *nameChat;
    QLabel *countUsers;
    QPushButton *goToChat;
    ChatMemberList *contactList;
    // The icon text last drawn: the picture is decoded again only when the text changes.
    QByteArray drawnIcon;
    bool iconDrawn = false;
};
