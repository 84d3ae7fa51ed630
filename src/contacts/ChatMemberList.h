#pragma once

#include <QListView>
#include <QPoint>

class ChatMemberModel;
class ZD_Chat;
class ZD_User;

// A chat's member list: one view over a model of the members, painted by a delegate, with no
// widget per member. It follows the chat by itself; it reports clicks, double-clicks and
// context-menu requests (with the custom menu policy) on a member, as the contact rows do.
class ChatMemberList : public QListView {
    Q_OBJECT
public:
    explicit ChatMemberList(QWidget *parent = nullptr);

    void setChat(ZD_Chat *chat);
    ChatMemberModel *members() const { return memberModel; }

signals:
    void user_clicked(ZD_User *user);
    void user_dblclicked(ZD_User *user);
    void user_contextMenu(ZD_User *user, QPoint point);

private:
    ZD_User *userAt(const QModelIndex &index) const;

    ChatMemberModel *memberModel;
};
