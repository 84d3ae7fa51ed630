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
// members whose public key isn't known yet are fetched first. The form keeps what was entered
// until its save has gone out to the server; a save that can't go out says so on the form.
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
    // Says that a save could not go out, until the next log-in or a save that does.
    QLabel *notice() const { return saveNotice; }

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
        int form = 0; // the form it was pressed on
    };
    void finishSave(const PendingSave &save);
    // The save did not go out: its form, if still shown, can be saved again as it is.
    void keepForm(const PendingSave &save);
    bool canSave(const PendingSave &save);
    // The form shows something else from now on: a save pressed before belongs to no form.
    void newForm();
    void setNameEmpty(bool empty);
    void showIcon(const QByteArray &iconText);
    void refuse(const QString &text);

    QPointer<ZD_Chat> editedChat;
    QByteArray pickedIcon;
    // The icon the chat had before one was picked here, for a cancel to put back.
    QPointer<ZD_Chat> iconChangedChat;
    QByteArray iconBefore;
    int resetCount = 0;
    int form = 0;

    QWidget *headerWidget;
    QLabel *chatNameLabel;
    QLabel *memberCountLabel;
    ClickableLabel *chatIconLabel;
    QLineEdit *chatNameEdit;
    QLineEdit *membersCountEdit;
    ContactSelectionWidget *contactSelectionWidget;
    QPushButton *createButton;
    QPushButton *cancelButton;
    QLabel *saveNotice;
};
