#include "contacts/ChatMemberList.h"

#include "contacts/ChatMemberDelegate.h"
#include "contacts/ChatMemberModel.h"

ChatMemberList::ChatMemberList(QWidget *parent)
    : QListView(parent)
    , memberModel(new ChatMemberModel(this))
{
    setMinimumSize(400, 0);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionRectVisible(true);
    setWordWrap(false);
    setResizeMode(QListView::Adjust);
    // Every row is as high as the next: the view lays out thousands without asking each.
    setUniformItemSizes(true);
    setItemDelegate(new ChatMemberDelegate(this));
    setModel(memberModel);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (ZD_User *user = userAt(index))
            emit user_clicked(user);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (ZD_User *user = userAt(index))
            emit user_dblclicked(user);
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        if (ZD_User *user = userAt(indexAt(point)))
            emit user_contextMenu(user, point);
    });
}

void ChatMemberList::setChat(ZD_Chat *chat)
{
    memberModel->setChat(chat);
}

ZD_User *ChatMemberList::userAt(const QModelIndex &index) const
{
    return index.isValid() ? memberModel->userAt(index.row()) : nullptr;
}
