/*
 * Builds a synthetic contact-list reply from a fixed-seed generator, so every run loads the same
 * data. The first call pays for the building; later calls return a copy of the same stored object.
 */
#pragma once

// The large contact list the benchmarks load: 10,000 users, 500 groups and 1,000 chats.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// User ids run from OwnId to OwnId + UserCount - 1, here 1 to 10000. Raising the count past 49999
// would run them into the chat ids, which start at 50000, and later into the non-contact member
// ids from 100000.
inline constexpr int UserCount = 10000;
inline constexpr int GroupCount = 500;
inline constexpr int ChatCount = 1000;
inline constexpr int OwnId = 1;

// A realistic "contact_list" reply: PEM keys, public and private info, mixed auth types and
// presence, times in both forms, chats of 3 to 20 members of whom a few are not contacts.
inline QJsonObject benchContactList()
{
    static const QJsonObject reply = [] {
        const QString pem = QStringLiteral("-----BEGIN RSA PUBLIC KEY-----\n") +
                            QString(QLatin1Char('M')).repeated(64).append('\n').repeated(11) +
                            QStringLiteral("-----END RSA PUBLIC KEY-----\n");
        const char *const auth[] = {"authed", "authed", "authed", "requested", "deleted"};
        // Xorshift state: it must start nonzero, since zero would only ever yield zero.
        quint32 x = 2463534242u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };

        QJsonArray groups;
        for (int i = 0; i < GroupCount; ++i)
            groups.append(QJsonObject{{"id", 10 + i}, {"name", QStringLiteral("Group %1").arg(i)}});
        QJsonArray users;
        for (int i = 0; i < UserCount; ++i) {
            const int id = OwnId + i;
            // The braced list evaluates its draws in order, and a group id takes a second draw
            // only when the first is not a multiple of 4. Adding, removing or moving a draw
            // therefore changes all the data after it.
            QJsonObject user{
                {"id", id},
                {"name", QStringLiteral("Пользователь %1").arg(id)},
                {"login", QStringLiteral("user%1").arg(id)},
                {"email", QStringLiteral("user%1@example.org").arg(id)},
                {"auth", auth[next() % 5]},
                {"status", next() % 3 ? "offline" : "online"},
                {"group_id", next() % 4 ? int(10 + next() % GroupCount) : 0},
                {"pub_key", pem},
                {"info_public", QJsonObject{{"city", "Tver"}, {"position", "Engineer"}}},
                {"info_private", QJsonObject{}},
            };
            if (next() % 2)
                user.insert("last_time_msg", 1600000000 + int(next() % 10000000));
            users.append(user);
        }
        QJsonArray chats;
        for (int i = 0; i < ChatCount; ++i) {
            QJsonArray members;
            // 18 possible remainders give sizes 3 to 20. Members are drawn independently, so one
            // id can appear twice in a chat, and the owner need not be among them.
            const int size = 3 + int(next() % 18);
            for (int m = 0; m < size; ++m)
                members.append(next() % 20 ? OwnId + int(next() % UserCount)
                                           : 100000 + int(next() % 500));
            // The seconds repeat every 60 chats: chat 75 gets 07:08:15, as chat 15 does.
            chats.append(QJsonObject{
                {"id", 50000 + i},
                {"name", QStringLiteral("Chat %1").arg(i)},
                {"owner", OwnId + int(next() % UserCount)},
                {"users", members},
                {"info", R"({"chat_icon":"data:image/png;base64,iVBORw0KGgo="})"},
                {"last_time_msg",
                 QStringLiteral("2021-03-05 07:08:%1").arg(i % 60, 2, 10, QLatin1Char('0'))},
            });
        }
        return QJsonObject{{"command", "contact_list"},
                           {"groups", groups},
                           {"users", users},
                           {"chats", chats}};
    }();
    return reply;
}
