#pragma once

#include <Qt>

// What a row of the contact panel's models shows, and the data roles its values sit under.

namespace CLWv2RowKind {
enum Kind : int {
    Contact = 0,
    GroupHeader = 1,
    Chat = 2,
    SearchHeader = 3,
    FoundUser = 4,
};
}

namespace CLWv2Role {
enum Role : int {
    Kind = Qt::UserRole + 1001,
    Visible,
    Expanded,
    MemberRows,
    Status = Qt::UserRole + 1006,
    Text,
    OwnId,
    Id,
    LastMessageTime,
    Unread,
    AuthType = Qt::UserRole + 1013,
    Favorite,
    OwnerId,
    GroupId,
    SearchSection,
};
}

namespace CLWv2SearchSection {
enum Section : int {
    Chats = 0,
    Local = 1,
    Global = 2,
};
}
