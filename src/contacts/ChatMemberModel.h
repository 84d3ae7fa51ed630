#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QPixmap>
#include <QPointer>
#include <QVector>

class ZDModelAbstract;
class ZD_Chat;
class ZD_User;

// The members of one chat, a row each, following the chat: a member list read anew is shown once
// per turn of the event loop and only when it differs from the one before; members who arrive
// later are added as rows. The rows show the members' current name, login, presence and picture.
class ChatMemberModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LoginRole = Qt::UserRole + 1,
        OnlineRole,
        AuthedRole,
        IdRole,
        // The icon data has a picture part (a comma): a picture, or nothing when it does not
        // decode; otherwise the initials of the name.
        HasPictureRole,
        PictureRole,
    };

    explicit ChatMemberModel(QObject *parent = nullptr);

    void setChat(ZD_Chat *chat);
    ZD_User *userAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The picture of an avatar of `side` pixels for icon data: decoded from the part after the
    // first comma; null when it does not decode.
    static QPixmap avatarPicture(const QByteArray &iconData, int side);
    static constexpr int AvatarSide = 40;

private:
    void membersReplaced();
    void memberAdded();
    void showSoon();
    void showMembers();
    void userChanged(ZDModelAbstract *item);
    void forgetAll();
    void fill(const QVector<ZDModelAbstract *> &members);

    QPointer<ZD_Chat> chat;
    QVector<QPointer<ZD_User>> rows;
    QMultiHash<const ZD_User *, int> rowsOfUser;
    bool replaced = false;
    bool showDue = false;
    struct Avatar {
        QByteArray iconData;
        QPixmap picture;
    };
    // Decoded when a row is first drawn, again only when its icon data changes.
    mutable QHash<const ZD_User *, Avatar> avatars;
};
