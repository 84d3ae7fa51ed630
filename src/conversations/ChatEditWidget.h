#pragma once

#include "ui/widgets/QWidgetClick.h"

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>

class ClickableLabel;
class ContactSelectionWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class ZDBaseChat;
class ZDModelAbstract;
class ZD_Chat;
class ZD_User;

// The page that creates a group chat or changes one: name, icon and members picked from the
// contacts. Every save makes a fresh chat key wrapped for each member, the account included;
// members whose public key isn't known yet are fetched first.
class ChatEditWidget : public QWidgetClick {
    Q_OBJECT
public:
    // The size of an icon as chats carry it.
    static constexpr int IconSide = 128;
    static constexpr int NameLength = 50;

    explicit ChatEditWidget(QWidget *parent = nullptr);

    // Edit mode for a chat, create mode for anything else.
    void setChat(ZDBaseChat *chat);
    void resetForm();
    void updateView();

    // The icon step without its file dialog. A file that gives no icon leaves the icon as it was
    // and says why.
    void useIconFile(const QString &path);

    ZD_Chat *chat() const { return editedChat.data(); }
    int resets() const { return resetCount; }
    QByteArray picked() const { return pickedIcon; }
    ContactSelectionWidget *picker() const { return contactSelectionWidget; }
    QLineEdit *nameEdit() const { return chatNameEdit; }
    QLineEdit *countEdit() const { return membersCountEdit; }
    QLabel *iconLabel() const;
    QPushButton *saveButton() const { return createButton; }
    QPushButton *cancelButtonWidget() const { return cancelButton; }

public slots:
    void createChat();
    void cancelCreateChat();

signals:
    void saveChat(int chatID, QString chatName, QByteArray chatIcon,
                  QMap<ZDModelAbstract *, QByteArray> keys);
    void back();
    void newWatchedWidget(QWidget *widget);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void selectChatIcon();
    void countChanged(int count);
    void chatNameChanged(const QString &text);

private:
    struct PendingSave {
        int chatId = 0;
        QString name;
        QByteArray icon;
        QVector<QPointer<ZD_User>> members;
    };
    void finishSave(const PendingSave &save);
    void setNameEmpty(bool empty);
    void showIcon(const QByteArray &iconText);
    void refuse(const QString &text);

    QPointer<ZD_Chat> editedChat;
    QByteArray pickedIcon;
    // The icon the chat had before one was picked here, for a cancel to put back.
    QPointer<ZD_Chat> iconChangedChat;
    QByteArray iconBefore;
    int resetCount = 0;

    QWidget *headerWidget;
    QLabel *chatNameLabel;
    QLabel *memberCountLabel;
    ClickableLabel *chatIconLabel;
    QLineEdit *chatNameEdit;
    QLineEdit *membersCountEdit;
    ContactSelectionWidget *contactSelectionWidget;
    QPushButton *createButton;
    QPushButton *cancelButton;
};
