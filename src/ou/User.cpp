#include "ou/User.h"

#include "app/ServerParameters.h"
#include "ou/LinkListOps.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"

#include <QJsonObject>

namespace logic {
namespace ou {

User::User(QObject *parent)
    : BaseObject(parent)
{
}

QDateTime User::lastOnline() const
{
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
    auto *copy = new User(const_cast<User *>(this));
    copy->m_id = m_id;
    copy->m_name = m_name;
    copy->m_owner = m_owner;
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
    const QJsonObject o = json.toObject();
    auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    auto number = [&o](const char *key, int fallback) {
        return o.value(QLatin1String(key)).toInt(fallback);
    };
    m_id = number("id", 0);
    const QString login = text("login");
    if (m_login.value() != login)
        m_login = LatinValue(login);
    m_name = NotEmptyString(text("name"), ServerParameters::instance()->usernameLength());
    m_isEditable = o.value(QLatin1String("editable")).toBool(true);
    m_email = EmailValue(text("email"));
    m_isEnable = o.value(QLatin1String("is_enabled")).toBool(false);
    m_isAdmin = o.value(QLatin1String("is_admin")).toBool(false);
    m_lastOnlineSecs = qint64(o.value(QLatin1String("last_online")).toDouble(0));
    m_hasLastOnline = true;
    m_maxSpace = number("max_space", 0);
    m_usedSpace = number("used_space", 0);
    m_partner = number("partner_id", 0);
    m_company = StringValue(text("company"));
    m_position = StringValue(text("position"));
    m_department = StringValue(text("department"));
    m_owner->setObjectOnly(nullptr);
    m_owner->setStoredId(number("ou_id", -1));
    links::readIds<LinkUnit>(adminUnits, o.value(QLatin1String("admin_in_ou_ids")), this);
}

QJsonValue User::toJson() const
{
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
    if (m_email.value().toLower() == lower.value())
        return;
    m_email = lower;
    emit emailChanged(m_email);
}

} // namespace ou
} // namespace logic

#include "moc_User.cpp"
