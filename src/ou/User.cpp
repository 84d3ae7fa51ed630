/*
 * Holds one user's account data, its groups and the units it administers, and keeps those links
 * matched at both ends. fromJson fills the members directly and leaves the owner and the
 * administered units as ids, which Storage::reset resolves once the units are known. The setters
 * compare first and signal only a real change. The append and remove methods edit the list here,
 * then call the other object with recursive false so that the calls stop.
 */
#include "ou/User.h"

#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "ou/JsonFields.h"
#include "ou/LinkListOps.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"

#include <QJsonObject>

namespace logic {
namespace ou {

namespace {
// Addresses are nearly always ASCII: lower-cased here without the Unicode tables, which a load
// of ten thousand users would otherwise walk for every character.
QString lowerCased(const QString &text)
{
    const int size = text.size();
    const QChar *chars = text.constData();
    // Finds the first capital, so that text without one is returned as it is, sharing its data
    // instead of allocating. For "abCd" the scan stops at first = 2.
    int first = 0;
    for (; first < size; ++first) {
        const ushort c = chars[first].unicode();
        // One character outside ASCII hands the whole text to toLower, since adding 32 works only
        // for A to Z.
        if (c >= 0x80)
            return text.toLower();
        if (c >= 'A' && c <= 'Z')
            break;
    }
    if (first == size)
        return text;
    QString lower = text;
    // data() detaches the copy, so text stays unchanged. The characters before first are already
    // right.
    QChar *out = lower.data();
    for (int i = first; i < size; ++i) {
        const ushort c = out[i].unicode();
        // Starts again from text and drops the half-changed copy; the first scan did not look past
        // the first capital, so this can still turn up here.
        if (c >= 0x80)
            return text.toLower();
        // 'B' is 66 and 'a' - 'A' is 32, which gives 98, 'b'.
        if (c >= 'A' && c <= 'Z')
            out[i] = QChar(ushort(c + ('a' - 'A')));
    }
    return lower;
}
} // namespace

User::User(QObject *parent)
    : BaseObject(parent)
{
}

QDateTime User::lastOnline() const
{
    // The flag tells a user not yet read from JSON from one whose time is 0 seconds; without it,
    // an unread user would show the start of 1970.
    return m_hasLastOnline ? QDateTime::fromSecsSinceEpoch(m_lastOnlineSecs, Qt::LocalTime)
                           : QDateTime();
}

bool User::showLogin() const
{
    return !ServerParameters::instance()->hiddenLogins();
}

bool User::isCurrentUser() const
{
    return m_id == ServerParameters::instance()->myUserId();
}

void User::appendGroup(SecurityGroup *group, bool recursive)
{
    // A null group, or one already listed, changes nothing and is not passed on.
    if (!group || groups.contains(group))
        return;
    groups.append(group);
    if (recursive)
        group->appendLinkedUser(this, false);
}

void User::removeGroup(SecurityGroup *group, bool recursive)
{
    if (!group || !groups.removeOne(group))
        return;
    if (recursive)
        group->removeLinkedUser(this, false);
}

void User::appendAdminUnit(OrganizationalUnit *unit, bool recursive)
{
    if (unit && links::appendObject<LinkUnit>(adminUnits, unit) && recursive)
        unit->appendAdmin(this, false);
}

void User::removeAdminUnit(OrganizationalUnit *unit, bool recursive)
{
    if (unit && links::removeId(adminUnits, unit->id()) && recursive)
        unit->removeAdmin(this, false);
}

User *User::clone() const
{
    // The method is const, but a parent must be a non-const pointer, hence the cast.
    auto *copy = new User(const_cast<User *>(this));
    copy->m_id = m_id;
    copy->m_name = m_name;
    copy->shareOwnerOf(*this);
    copy->m_login = m_login;
    copy->m_email = m_email;
    copy->m_isEnable = m_isEnable;
    copy->m_isAdmin = m_isAdmin;
    copy->m_lastOnlineSecs = m_lastOnlineSecs;
    copy->m_hasLastOnline = m_hasLastOnline;
    copy->m_maxSpace = m_maxSpace;
    copy->m_usedSpace = m_usedSpace;
    copy->m_password = m_password;
    copy->m_partner = m_partner;
    copy->m_company = m_company;
    copy->m_position = m_position;
    copy->m_department = m_department;
    // The pointers are copied, not what they point to, and the units and groups are not told.
    // m_link stays null, so the copy makes its own link when asked.
    copy->adminUnits = adminUnits;
    copy->groups = groups;
    return copy;
}

LinkUser *User::link()
{
    if (!m_link)
        m_link = new LinkUser(this);
    return m_link;
}

void User::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return;
    // These numbers index the names below, so both must keep the same order: email is entry 4 in
    // each. A field added in one place only would shift the ones after it.
    enum Field {
        Id, Login, Name, Editable, Email, Enabled, Admin, LastOnline, MaxSpace, UsedSpace,
        Partner, Company, Position, Department, OwnerId, AdminUnitIds, FieldCount
    };
    static const QLatin1String names[FieldCount] = {
        QLatin1String("id"),          QLatin1String("login"),           QLatin1String("name"),
        QLatin1String("editable"),    QLatin1String("email"),           QLatin1String("is_enabled"),
        QLatin1String("is_admin"),    QLatin1String("last_online"),     QLatin1String("max_space"),
        QLatin1String("used_space"),  QLatin1String("partner_id"),      QLatin1String("company"),
        QLatin1String("position"),    QLatin1String("department"),      QLatin1String("ou_id"),
        QLatin1String("admin_in_ou_ids")};
    // What a missing key gives.
    int id = 0, maxSpace = 0, usedSpace = 0, partner = 0, ownerId = -1;
    bool editable = true, enabled = false, admin = false;
    qint64 lastOnline = 0;
    QString login, name, email, company, position, department;
    QJsonValue adminUnitIds;
    // Values go into locals first, so a key absent from the JSON resets its member to the default
    // instead of keeping an older value.
    readFields(json.toObject(), names, [&](int field, const QJsonValue &value) {
        switch (Field(field)) {
        case Id: id = jsonNumberToInt(value); break;
        case Login: login = value.toString(); break;
        case Name: name = value.toString(); break;
        case Editable: editable = value.toBool(true); break;
        case Email: email = value.toString(); break;
        case Enabled: enabled = value.toBool(false); break;
        case Admin: admin = value.toBool(false); break;
        case LastOnline:
            lastOnline = jsonToSeconds(value).value_or(0);
            break;
        case MaxSpace: maxSpace = jsonNumberToInt(value); break;
        case UsedSpace: usedSpace = jsonNumberToInt(value); break;
        case Partner: partner = jsonNumberToInt(value); break;
        case Company: company = value.toString(); break;
        case Position: position = value.toString(); break;
        case Department: department = value.toString(); break;
        // -1 stands for no usable owner id, kept apart from 0, which Storage::reset takes for the
        // root when it places units.
        case OwnerId: ownerId = jsonNumberToInt(value, -1); break;
        case AdminUnitIds: adminUnitIds = value; break;
        case FieldCount: break;
        }
    });
    m_id = id;
    if (m_login.value() != login)
        m_login = LatinValue(login);
    m_name = NotEmptyString(name, ServerParameters::instance()->usernameLength());
    m_isEditable = editable;
    m_email.setValue(lowerCased(email));
    m_isEnable = enabled;
    m_isAdmin = admin;
    m_lastOnlineSecs = lastOnline;
    m_hasLastOnline = true;
    m_maxSpace = maxSpace;
    m_usedSpace = usedSpace;
    m_partner = partner;
    m_company = StringValue(company);
    m_position = StringValue(position);
    m_department = StringValue(department);
    // Clears any owner object left from earlier, so that the id alone remains until Storage::reset
    // looks it up.
    ownerLink().setObjectOnly(nullptr);
    ownerLink().setStoredId(ownerId);
    links::readIds<LinkUnit>(adminUnits, adminUnitIds, this);
}

QJsonValue User::toJson() const
{
    // The password, partner, last online time and administered units are not written here, so a
    // request that needs them has to add them itself.
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("login"), m_login.value()},
                       {QStringLiteral("name"), m_name.value()},
                       {QStringLiteral("email"), m_email.value().toLower()},
                       {QStringLiteral("is_enabled"), m_isEnable},
                       {QStringLiteral("is_admin"), m_isAdmin},
                       {QStringLiteral("max_space"), m_maxSpace},
                       {QStringLiteral("used_space"), m_usedSpace},
                       {QStringLiteral("company"), m_company.value()},
                       {QStringLiteral("position"), m_position.value()},
                       {QStringLiteral("department"), m_department.value()},
                       {QStringLiteral("ou_id"), ownerId()}};
}

void User::setOwner(LinkUnit *link, bool recursive)
{
    changeOwner(link, recursive, Kind::User);
}

void User::setOwner(OrganizationalUnit *unit, bool recursive)
{
    changeOwner(unit, recursive, Kind::User);
}

void User::unsetOwner(bool recursive)
{
    dropOwner(recursive, Kind::User);
}

// The signal goes out after the assignment and carries the stored member, so a listener that calls
// the getter sees the new value.
#define KORVAIN_SETTER(Setter, Type, member, signal)                                               \
    void User::Setter(Type value)                                                                  \
    {                                                                                              \
        if (member == value)                                                                       \
            return;                                                                                \
        member = value;                                                                            \
        emit signal(member);                                                                       \
    }

KORVAIN_SETTER(setLogin, const LatinValue &, m_login, loginChanged)
KORVAIN_SETTER(setEnable, bool, m_isEnable, enableChanged)
KORVAIN_SETTER(setAdmin, bool, m_isAdmin, adminChanged)
KORVAIN_SETTER(setMaxSpace, int, m_maxSpace, maxSpaceChanged)
KORVAIN_SETTER(setUsedSpace, int, m_usedSpace, usedSpaceChanged)
KORVAIN_SETTER(setPassword, const PasswordValue &, m_password, passwordChanged)
KORVAIN_SETTER(setCompany, const StringValue &, m_company, companyChanged)
KORVAIN_SETTER(setPosition, const StringValue &, m_position, positionChanged)
KORVAIN_SETTER(setDepartment, const StringValue &, m_department, departmentChanged)
#undef KORVAIN_SETTER

void User::setEmail(const EmailValue &email)
{
    const EmailValue lower(email.value().toLower());
    // Case is ignored on both sides: a stored "ab" and a new "AB" count as equal and emit nothing.
    // The macro's plain comparison would not ensure that.
    if (m_email.value().toLower() == lower.value())
        return;
    m_email = lower;
    emit emailChanged(m_email);
}

} // namespace ou
} // namespace logic

#include "moc_User.cpp"
