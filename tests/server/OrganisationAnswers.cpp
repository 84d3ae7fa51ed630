// The administration and invitation commands, answered from the fixture's organisation as the
// server answers them: every reply carries the request's "actionId", "status" and "payload".
#include "KorvainTestServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <utility>

namespace {

// Refusals by the server's error catalogue: its code and its English text, as the server
// words them whatever the client's language.
struct Refusal {
    // Goes out as a decimal string, not a JSON number: refuse() turns 100010 into "100010".
    int code;
    const char *text;
};
const Refusal NotAnAdministrator{100004, "Admin has no permission for any organizational unit"};
const Refusal NoGroupPermission{100005, "Admin has no permission for security group"};
const Refusal NoUserPermission{100006, "Admin has no permission for user"};
const Refusal NoUnitPermission{100007, "Admin has no permission for organizational unit"};
const Refusal LoginUsed{100010, "Login used"};
const Refusal UserNotFound{100011, "User not found"};
const Refusal UnitHasChildren{100015, "Organizational unit can't be deleted while having children"};
const Refusal UnitHasUsers{100016, "Organizational unit can't be deleted while having users"};
const Refusal UnitNotFound{100017, "Organizational unit not found"};
const Refusal MovedUnderItself{100020, "Organizational unit can't be moved to it's own child"};
const Refusal GroupNotFound{100022, "Security group not found"};
const Refusal InviteNotFound{122002, "Invite not found"};

// Gives the position of the first record with this "id", or -1. A record without a numeric "id"
// reads as 0, so a search for 0 can match one. The position holds only until the list is changed.
int indexOf(const QJsonArray &list, int id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QLatin1String("id")).toInt() == id)
            return i;
    }
    return -1;
}

// Gives one more than the highest id in the list or `floor`, whichever is greater. With floor 0,
// the ids 3 and 7 give 8 and an empty list gives 1; gaps such as 4 are not filled.
int nextId(const QJsonArray &list, int floor)
{
    int id = floor;
    for (const QJsonValue &item : list)
        id = qMax(id, item.toObject().value(QLatin1String("id")).toInt());
    return id + 1;
}

// Adds and removes ids in one id list of a record.
QJsonObject relinked(QJsonObject record, const QString &key, const QJsonArray &add,
                     const QJsonArray &remove)
{
    // A record that has no such key yet starts from an empty array, so its first link needs no
    // special case.
    QJsonArray ids = record.value(key).toArray();
    for (const QJsonValue &id : remove) {
        // Runs from the end so that removeAt() does not shift entries still to be looked at; each
        // duplicate of the id goes too.
        for (int i = ids.size() - 1; i >= 0; --i) {
            if (ids.at(i).toInt() == id.toInt())
                ids.removeAt(i);
        }
    }
    // Additions come after removals, so an id named in both stays linked. From [1, 2], adding [2,
    // 3] and removing [1] leaves [2, 3], with no second 2.
    for (const QJsonValue &id : add) {
        if (!ids.contains(id.toInt()))
            ids.append(id.toInt());
    }
    // The record is the function's own copy: the change counts only once the caller puts the
    // returned record back into its list.
    record.insert(key, ids);
    return record;
}

} // namespace

// Returns true once the request has been answered, refusals included, and false when the command
// is left to the caller. The work is done on copies of the three lists, so a path that returns
// before store() leaves the organisation's lists unchanged.
bool KorvainTestServer::answerOrganisation(const Frame &frame, TestServerState::Account &own)
{
    const QString &command = frame.command;
    const bool invitation =
        command == QLatin1String("create_invite") || command == QLatin1String("send_invite");
    if (!command.startsWith(QLatin1String("admin.")) && !invitation)
        return false;

    const QJsonObject &json = frame.object;
    // A field that is absent or of another type reads as 0 here and as an empty string through
    // text(), so the branches below cannot tell it from a real 0 or "".
    auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInt(); };
    auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    // `org` refers to the live state, while the three lists below are copies. An edit to a list is
    // lost unless store() runs afterwards.
    QJsonObject &org = serverState.organisation;
    QJsonArray units = org.value(QLatin1String("org_units")).toArray();
    QJsonArray groups = org.value(QLatin1String("sec_groups")).toArray();
    QJsonArray users = org.value(QLatin1String("users")).toArray();
    auto answerWith = [&](const QJsonObject &fields) {
        QJsonObject answer = fields;
        // Echoes the value untouched, whatever its type. Inserting an undefined value removes the
        // key, so a request without "actionId" gets a reply without one.
        answer.insert(QStringLiteral("actionId"), json.value(QLatin1String("actionId")));
        reply(frame.connection, command, answer);
    };
    auto ok = [&](const QJsonValue &payload = QJsonObject()) {
        answerWith({{QStringLiteral("status"), QStringLiteral("ok")},
                    {QStringLiteral("payload"), payload}});
    };
    auto refuse = [&](const Refusal &why) {
        answerWith({{QStringLiteral("status"), QStringLiteral("error")},
                    {QStringLiteral("error_code"), QString::number(why.code)},
                    {QStringLiteral("error"), QLatin1String(why.text)}});
    };
    // Writes all three lists back, whichever one changed. A branch that edits a list has to call
    // this before it returns.
    auto store = [&] {
        org.insert(QStringLiteral("org_units"), units);
        org.insert(QStringLiteral("sec_groups"), groups);
        org.insert(QStringLiteral("users"), users);
    };
    // A unit without the flag counts as editable, which covers units made by
    // "admin.CreateOrgUnit", as they are stored without it. An id that matches no unit is not
    // editable. The lambda reads the working copy of the units, not the stored one.
    auto unitEditable = [&units](int id) {
        const int at = indexOf(units, id);
        return at >= 0 && units.at(at).toObject().value(QLatin1String("editable")).toBool(true);
    };

    // Stands before all branches, so the two invitation commands need an administrator as well.
    if (!own.admin) {
        refuse(NotAnAdministrator);
        return true;
    }

    if (command == QLatin1String("admin.getAllList")) {
        // The flags are the asking administrator's: what sits in a locked unit is locked too.
        QJsonArray unitList, groupList, userList;
        for (const QJsonValue &item : qAsConst(units)) {
            QJsonObject unit = item.toObject();
            // Makes the default explicit in the answer: a stored unit with no flag is listed with
            // "editable" true. Only the answer's copy changes, as this branch never calls store().
            unit.insert(QStringLiteral("editable"),
                        unit.value(QLatin1String("editable")).toBool(true));
            unitList << unit;
        }
        for (const QJsonValue &item : qAsConst(groups)) {
            QJsonObject group = item.toObject();
            group.insert(QStringLiteral("editable"),
                         unitEditable(group.value(QLatin1String("owner_ou_id")).toInt()));
            groupList << group;
        }
        for (const QJsonValue &item : qAsConst(users)) {
            QJsonObject user = item.toObject();
            // Login, name, email and the administrator flag are kept on the account and the rest
            // in the user record, joined by id. A record without an account is listed with just
            // the fields it has.
            const TestServerState::Account *account =
                serverState.account(user.value(QLatin1String("id")).toInt());
            if (account) {
                user.insert(QStringLiteral("login"), account->login);
                user.insert(QStringLiteral("name"), account->name);
                user.insert(QStringLiteral("email"), account->email);
                user.insert(QStringLiteral("is_admin"), account->admin);
            }
            user.insert(QStringLiteral("editable"),
                        unitEditable(user.value(QLatin1String("ou_id")).toInt()));
            userList << user;
        }
        ok(QJsonObject{{QStringLiteral("users"), userList},
                       {QStringLiteral("org_units"), unitList},
                       {QStringLiteral("sec_groups"), groupList}});
        return true;
    }

    // Everything below changes one object the request names.
    const bool creates = command == QLatin1String("admin.CreateOrgUnit") ||
                         command == QLatin1String("admin.CreateSecGroup") ||
                         command == QLatin1String("admin.CreateUser") || invitation ||
                         command.startsWith(QLatin1String("admin.Bulk"));
    const int id = number("id");
    // The end of the command name picks the list, and a name with neither ending falls to the
    // users. "admin.MoveSecGroup" works on groups; the "admin.Bulk" commands may land on users
    // here, which does no harm because they look up their own targets.
    const bool isUnit = command.endsWith(QLatin1String("OrgUnit"));
    const bool isGroup = command.endsWith(QLatin1String("SecGroup"));
    // A reference to one of the working copies, so replace() and removeAt() on it change what
    // store() writes back.
    QJsonArray &list = isUnit ? units : isGroup ? groups : users;
    const int at = indexOf(list, id);
    if (!creates && at < 0) {
        refuse(isUnit ? UnitNotFound : isGroup ? GroupNotFound : UserNotFound);
        return true;
    }
    // A copy again: the branches edit it and put it back with list.replace(at, record). The create
    // and bulk commands do not use it.
    QJsonObject record = at >= 0 ? list.at(at).toObject() : QJsonObject();
    const QString owner = isUnit    ? QStringLiteral("parent_ou_id")
                          : isGroup ? QStringLiteral("owner_ou_id")
                                    : QStringLiteral("ou_id");
    // A unit is judged by its own flag, a group or user by that of the unit holding it. A user
    // with "ou_id" 4 is refused when unit 4 has "editable" false, and also when there is no unit
    // 4.
    if (!creates && !unitEditable(isUnit ? id : record.value(owner).toInt())) {
        refuse(isUnit ? NoUnitPermission : isGroup ? NoGroupPermission : NoUserPermission);
        return true;
    }

    if (command == QLatin1String("admin.CreateOrgUnit")) {
        // Ids start at 1, which leaves 0 to mean no parent: the walk in the move branch stops
        // there.
        const int newId = nextId(units, 0);
        units << QJsonObject{{QStringLiteral("id"), newId},
                             {QStringLiteral("name"), text("name")},
                             {QStringLiteral("parent_ou_id"), number("parent_ou_id")}};
        store();
        ok(QJsonObject{{QStringLiteral("id"), newId}});
    } else if (command == QLatin1String("admin.CreateSecGroup")) {
        const int newId = nextId(groups, 0);
        // The request names the owning unit "ou_id", but a group record keeps it as "owner_ou_id",
        // the key that the permission, delete and move steps read.
        groups << QJsonObject{{QStringLiteral("id"), newId},
                              {QStringLiteral("name"), text("name")},
                              {QStringLiteral("guid"), text("guid")},
                              {QStringLiteral("owner_ou_id"), number("ou_id")}};
        store();
        ok(QJsonObject{{QStringLiteral("id"), newId}});
    } else if (command == QLatin1String("admin.CreateUser")) {
        // The account can log in at once with the password the administrator typed.
        if (text("login").isEmpty() || serverState.findAccount(text("login"))) {
            // An empty login gets the same refusal as one already taken.
            refuse(LoginUsed);
            return true;
        }
        // The account's id becomes the id of the user record too. That shared number is what lets
        // "admin.getAllList" and "admin.ChangeUser" find the account from the record.
        const int newId = serverState.addAccount(text("login"), text("name"), text("password"));
        TestServerState::Account *account = serverState.account(newId);
        account->email = text("email");
        account->admin = json.value(QLatin1String("is_admin")).toBool();
        users << QJsonObject{
            {QStringLiteral("id"), newId},
            {QStringLiteral("ou_id"), number("ou_id")},
            {QStringLiteral("is_enabled"), json.value(QLatin1String("is_enabled"))},
            {QStringLiteral("company"), text("company")},
            {QStringLiteral("position"), text("position")},
            {QStringLiteral("department"), text("department")}};
        store();
        ok(QJsonObject{{QStringLiteral("id"), newId}});
    } else if (command == QLatin1String("admin.ChangeOrgUnit") ||
               command == QLatin1String("admin.ChangeSecGroup")) {
        // The name is overwritten even when the request leaves it out, which makes it empty. The
        // owner is not touched here; only a move changes it.
        record.insert(QStringLiteral("name"), text("name"));
        if (isGroup)
            record.insert(QStringLiteral("guid"), text("guid"));
        list.replace(at, record);
        store();
        ok();
    } else if (command == QLatin1String("admin.ChangeUser")) {
        TestServerState::Account *account = serverState.account(id);
        if (account) {
            account->name = text("name");
            account->email = text("email");
            account->admin = json.value(QLatin1String("is_admin")).toBool();
            // The password changes only if the request has the key, so an edit of the other fields
            // keeps the current one. Name, email and the administrator flag have no such test and
            // must be sent each time.
            if (json.contains(QLatin1String("password")))
                account->credential = text("password");
        }
        // Values are copied as sent, whatever their type. A field missing from the request is
        // undefined, and inserting that removes the key from the record.
        for (const char *key : {"is_enabled", "company", "position", "department", "max_space"})
            record.insert(QLatin1String(key), json.value(QLatin1String(key)));
        list.replace(at, record);
        store();
        ok();
    } else if (command.startsWith(QLatin1String("admin.Delete"))) {
        // A unit goes only once nothing lives in it: no unit, group or user names it as owner.
        if (isUnit) {
            // Each list is paired with the key under which its records name their owning unit. The
            // order decides the refusal when several apply: a unit holding both a group and a user
            // is reported as having children.
            const std::pair<const QJsonArray *, const char *> owners[] = {
                {&units, "parent_ou_id"}, {&groups, "owner_ou_id"}, {&users, "ou_id"}};
            for (const auto &kind : owners) {
                for (const QJsonValue &item : *kind.first) {
                    if (item.toObject().value(QLatin1String(kind.second)).toInt() == id) {
                        refuse(kind.first == &users ? UnitHasUsers : UnitHasChildren);
                        return true;
                    }
                }
            }
        }
        list.removeAt(at);
        store();
        ok();
    } else if (command.startsWith(QLatin1String("admin.Move"))) {
        const int to = number("ou_id");
        if (isUnit) {
            // Never under itself or under a unit below it.
            for (int up = to; up > 0;) {
                // Climbs from the target to the top. With 2 under 1 and 3 under 2, moving 1 to 3
                // visits 3, 2 and 1 and is refused, while moving 3 to 1 visits 1 only and is
                // allowed.
                if (up == id) {
                    refuse(MovedUnderItself);
                    return true;
                }
                const int next = indexOf(units, up);
                // A parent that is not in the list ends the climb just as a top unit does.
                up = next < 0 ? 0 : units.at(next).toObject().value(owner).toInt();
            }
        }
        record.insert(owner, to);
        list.replace(at, record);
        store();
        ok();
    } else if (command == QLatin1String("admin.BulkChangeUserToOrgUnitAsAdminLink")) {
        const QJsonArray add = json.value(QLatin1String("link_uids")).toArray();
        const QJsonArray remove = json.value(QLatin1String("unlink_uids")).toArray();
        // The request names many users but one unit, and the link is stored on the user's side, so
        // the unit becomes the one-element list that relinked() expects.
        const QJsonArray unitOnly{number("ou_id")};
        for (int i = 0; i < users.size(); ++i) {
            const QJsonValue user = users.at(i).toObject().value(QLatin1String("id"));
            if (add.contains(user))
                users.replace(i, relinked(users.at(i).toObject(), QStringLiteral("admin_in_ou_ids"),
                                          unitOnly, {}));
            // Reads the record again, so it sees an addition just made. A user in both lists
            // therefore ends up unlinked, the reverse of what relinked() does with an id in both
            // of its own lists.
            if (remove.contains(user))
                users.replace(i, relinked(users.at(i).toObject(), QStringLiteral("admin_in_ou_ids"),
                                          {}, unitOnly));
        }
        store();
        ok();
    } else if (command.startsWith(QLatin1String("admin.Bulk"))) {
        const bool visibility = command == QLatin1String("admin.BulkChangeSecGroupDiscoverable");
        const bool unitLinks = command == QLatin1String("admin.BulkChangeOrgUnitToSecGroupLink");
        // The visibility command names the group it changes in "to_id", the two link commands in
        // "sg_id".
        const int groupAt = indexOf(groups, number(visibility ? "to_id" : "sg_id"));
        if (groupAt < 0) {
            refuse(GroupNotFound);
            return true;
        }
        const QString key = visibility  ? QStringLiteral("discoverable_sec_group_ids")
                            : unitLinks ? QStringLiteral("linked_org_units_ids")
                                        : QStringLiteral("linked_users_ids");
        const QString add = visibility  ? QStringLiteral("set_ids")
                            : unitLinks ? QStringLiteral("link_ouids")
                                        : QStringLiteral("link_uids");
        const QString remove = visibility  ? QStringLiteral("unset_ids")
                               : unitLinks ? QStringLiteral("unlink_ouids")
                                           : QStringLiteral("unlink_uids");
        // The three commands differ only in the keys chosen above. For user links, a group with
        // [4, 5], "link_uids" [6] and "unlink_uids" [4] ends with [5, 6].
        groups.replace(groupAt, relinked(groups.at(groupAt).toObject(), key,
                                         json.value(add).toArray(), json.value(remove).toArray()));
        store();
        ok();
    } else if (command == QLatin1String("create_invite")) {
        // A registration code into the unit, valid for a week.
        const QString code =
            QStringLiteral("OU-%1").arg(QRandomGenerator::global()->bounded(100000000, 999999999));
        // The number has nine digits whatever is drawn, as bounded() leaves out its upper limit.
        // Being in this list is what "send_invite" checks.
        serverState.registrationCodes << code;
        // Whoever registers with it joins that unit; without one, no unit.
        if (json.contains(QLatin1String("ou_id"))) {
            QJsonObject invited = org.value(QLatin1String("invite_units")).toObject();
            invited.insert(code, number("ou_id"));
            // Written straight into the organisation, so this branch needs no store(): the three
            // lists are unchanged.
            org.insert(QStringLiteral("invite_units"), invited);
        }
        // The counter lives in the organisation object, so it is saved and restored with it; the
        // first invitation gets 1.
        const int inviteId = org.value(QLatin1String("next_invite")).toInt(1);
        org.insert(QStringLiteral("next_invite"), inviteId + 1);
        // The "ttl" sent is a point in time, not a duration: the current Unix time in seconds plus
        // 604800.
        ok(QJsonObject{
            {QStringLiteral("id"), inviteId},
            {QStringLiteral("code"), code},
            {QStringLiteral("ttl"), QDateTime::currentSecsSinceEpoch() + 7 * 24 * 3600}});
    } else if (command == QLatin1String("send_invite")) {
        if (!serverState.registrationCodes.contains(text("code"))) {
            refuse(InviteNotFound);
            return true;
        }
        // The address and code leave as a signal, and the requester gets "ok" whether or not
        // anything is connected to it.
        emit invitationIssued(text("email"), text("code"));
        ok();
    } else {
        // Reached by an "admin." command of no known kind whose id names an editable object; with
        // an unknown id it was refused further up.
        return false;
    }
    return true;
}

void KorvainTestServer::joinInvitedUnit(const QString &code, int account)
{
    QJsonObject &org = serverState.organisation;
    QJsonObject invited = org.value(QLatin1String("invite_units")).toObject();
    // take() removes the entry as it reads it, so a code places one account only. A code made
    // without a unit has no entry and gives an undefined value, which ends the call below without
    // a user record.
    const QJsonValue unit = invited.take(code);
    org.insert(QStringLiteral("invite_units"), invited);
    if (unit.isUndefined())
        return;
    QJsonArray users = org.value(QLatin1String("users")).toArray();
    users << QJsonObject{{QStringLiteral("id"), account},
                         {QStringLiteral("ou_id"), unit.toInt()},
                         {QStringLiteral("is_enabled"), true}};
    org.insert(QStringLiteral("users"), users);
}
