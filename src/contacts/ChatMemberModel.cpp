#include "contacts/ChatMemberModel.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdIconWidget.h"
#include "contacts/ZdUserView.h"

ChatMemberModel::ChatMemberModel(QObject *parent)
    : QAbstractListModel(parent)
{
    ContactList *list = ContactList::instance();
    // The rows point at items the list is about to delete.
    connect(list, &ContactList::sgAboutToClear, this, &ChatMemberModel::forgetAll);
    connect(list, &ContactList::sgUserStatusChanged, this,
            [this](ZD_User *user) { userChanged(user); });
    connect(list, &ContactList::sgUserAuthTypeChanged, this,
            [this](ZD_User *user) { userChanged(user); });
    connect(list, &ContactList::sgItemNameChanged, this,
            [this](ZDModelAbstract *item) { userChanged(item); });
}

void ChatMemberModel::setChat(ZD_Chat *newChat)
{
    if (chat)
        disconnect(chat, nullptr, this, nullptr);
    chat = newChat;
    replaced = false;
    if (!chat) {
        fill({});
        return;
    }
    connect(chat, &ZD_Chat::sgMembersChanged, this, &ChatMemberModel::membersReplaced);
    connect(chat, &ZD_Chat::sgMemberAdded, this, &ChatMemberModel::memberAdded);
    connect(chat, &QObject::destroyed, this, &ChatMemberModel::forgetAll);
    fill(chat->members());
}

ZD_User *ChatMemberModel::userAt(int row) const
{
    return row >= 0 && row < rows.size() ? rows.at(row).data() : nullptr;
}

int ChatMemberModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

QVariant ChatMemberModel::data(const QModelIndex &index, int role) const
{
    const ZD_User *user = userAt(index.row());
    if (!user || index.parent().isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return user->name();
    case LoginRole:
        return user->login();
    case OnlineRole:
        return user->status() == CLDeclarations::Online;
    case AuthedRole:
        return ZdUserView::isAuthedText(ZD_User::authTypeToString(user->authType()));
    case IdRole:
        return user->id();
    case HasPictureRole:
        return user->iconData().contains(',');
    case PictureRole: {
        const QByteArray iconData = user->iconData();
        auto held = avatars.find(user);
        if (held == avatars.end() || held->iconData != iconData)
            held = avatars.insert(user, {iconData, avatarPicture(iconData, AvatarSide)});
        return held->picture;
    }
    default:
        return QVariant();
    }
}

QPixmap ChatMemberModel::avatarPicture(const QByteArray &iconData, int side)
{
    const QPixmap picture = ZdIconWidget::pictureOf(iconData.split(','));
    if (picture.isNull())
        return picture;
    return picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void ChatMemberModel::membersReplaced()
{
    replaced = true;
    showSoon();
}

void ChatMemberModel::memberAdded()
{
    showSoon();
}

void ChatMemberModel::showSoon()
{
    if (showDue)
        return;
    showDue = true;
    QMetaObject::invokeMethod(this, &ChatMemberModel::showMembers, Qt::QueuedConnection);
}

void ChatMemberModel::showMembers()
{
    showDue = false;
    if (!chat)
        return;
    const QVector<ZDModelAbstract *> members = chat->members();
    // Members only ever join at the end between two readings of the whole list.
    if (replaced || members.size() < rows.size()) {
        replaced = false;
        fill(members);
        return;
    }
    if (members.size() == rows.size())
        return;
    beginInsertRows(QModelIndex(), rows.size(), members.size() - 1);
    for (int row = rows.size(); row < members.size(); ++row) {
        auto *user = qobject_cast<ZD_User *>(members.at(row));
        rowsOfUser.insert(user, row);
        rows.append(user);
    }
    endInsertRows();
}

void ChatMemberModel::fill(const QVector<ZDModelAbstract *> &members)
{
    beginResetModel();
    rows.clear();
    rowsOfUser.clear();
    avatars.clear();
    rows.reserve(members.size());
    for (ZDModelAbstract *member : members) {
        auto *user = qobject_cast<ZD_User *>(member);
        rowsOfUser.insert(user, rows.size());
        rows.append(user);
    }
    endResetModel();
}

void ChatMemberModel::forgetAll()
{
    if (chat)
        disconnect(chat, nullptr, this, nullptr);
    chat = nullptr;
    replaced = false;
    fill({});
}

void ChatMemberModel::userChanged(ZDModelAbstract *item)
{
    const auto *user = qobject_cast<const ZD_User *>(item);
    if (!user)
        return;
    for (auto it = rowsOfUser.constFind(user); it != rowsOfUser.constEnd() && it.key() == user;
         ++it) {
        const QModelIndex changed = index(it.value());
        emit dataChanged(changed, changed);
    }
}
