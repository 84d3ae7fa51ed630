/*
 * Provides the JSON text of a small organisation and turns such text into objects in a storage.
 * Each of the three lists is read entry by entry into new objects, and the finished lists are
 * handed over in one reset. A test may pass its own JSON and still take the same path.
 */
#pragma once

#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/Storage.h"
#include "ou/User.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A small organisation: Компания (1) with Продажи (2, holding Север 4) and Склад (3), and a
// unit 5 that the administrator may not change; three groups and four users.
inline const char *organisationJson()
{
    // Records refer to one another by number, so an id changed here must change in ou_id,
    // owner_ou_id and the linked lists too. No unit has id 0, which leaves units 1 and 5 without a
    // parent.
    return R"({
  "org_units": [
    {"id": 1, "name": "Компания", "parent_ou_id": 0, "editable": true},
    {"id": 2, "name": "Продажи", "parent_ou_id": 1, "editable": true},
    {"id": 3, "name": "Склад", "parent_ou_id": 1, "editable": true},
    {"id": 4, "name": "Север", "parent_ou_id": 2, "editable": true},
    {"id": 5, "name": "Бухгалтерия", "parent_ou_id": 0, "editable": false}
  ],
  "sec_groups": [
    {"id": 10, "name": "ABC group", "owner_ou_id": 1, "linked_org_units_ids": [2],
     "linked_users_ids": [20], "discoverable_sec_group_ids": [11]},
    {"id": 11, "name": "xAzCx", "owner_ou_id": 2},
    {"id": 12, "name": "Склад: все", "owner_ou_id": 5}
  ],
  "users": [
    {"id": 20, "login": "ivanov", "name": "Пётр Сидоров", "ou_id": 2, "email": "P@x.ru",
     "admin_in_ou_ids": [2, 4]},
    {"id": 21, "login": "petrov", "name": "Ivan Petrov", "ou_id": 4, "is_admin": true},
    {"id": 22, "login": "smith", "name": "Anna Smith", "ou_id": 3},
    {"id": 23, "login": "lee", "name": "Li [Lee]", "ou_id": 5}
  ]
})";
}

inline void loadOrganisation(logic::ou::Storage *storage,
                             const QByteArray &json = organisationJson())
{
    using namespace logic::ou;
    // Text that is not a JSON object gives an empty object; the loops then run zero times and the
    // storage is reset with three empty lists.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    UnitList units;
    GroupList groups;
    UserList users;
    for (const QJsonValue &v : o.value("org_units").toArray()) {
        auto *unit = new OrganizationalUnit(storage);
        unit->fromJson(v);
        units << unit;
    }
    for (const QJsonValue &v : o.value("sec_groups").toArray()) {
        auto *group = new SecurityGroup(storage);
        group->fromJson(v);
        groups << group;
    }
    for (const QJsonValue &v : o.value("users").toArray()) {
        auto *user = new User(storage);
        user->fromJson(v);
        users << user;
    }
    // Comes after all three loops because references cross the lists: group 10 names user 20,
    // which is read only in the last loop.
    storage->reset(units, groups, users);
}
