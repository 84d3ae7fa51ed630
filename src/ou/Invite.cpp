/*
 * Holds one invitation's data and converts it to and from the server's JSON. Loading takes two
 * steps: fromJson stores the unit's id, and resolve then looks that id up in the storage to get
 * the pointer that toJson needs. The setters emit their signal only when the value differs, while
 * fromJson and resolve write the fields without emitting these signals.
 */
#include "ou/Invite.h"

#include "common/Helpers.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"

#include <QJsonObject>

namespace logic {

Invite::Invite(QObject *parent)
    : KorvainObject(parent)
    , m_created(QDateTime::currentDateTimeUtc())
    , m_ttl(m_created)
{
}

// Uses the id left by fromJson, so it must run after it. It also replaces a unit given through
// setUnit, and a null storage clears the unit.
void Invite::resolve(ou::Storage *storage)
{
    m_unit = storage ? storage->findUnit(m_unitId) : nullptr;
}

void Invite::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    auto seconds = [&o](const char *key) {
        // A time that cannot be read counts as 0, which makes the field the start of 1970 instead
        // of an invalid date.
        const qint64 since = jsonToSeconds(o.value(QLatin1String(key))).value_or(0);
        return QDateTime::fromSecsSinceEpoch(since, Qt::LocalTime);
    };
    m_id = jsonNumberToInt(o.value(QLatin1String("id")), m_id);
    m_unitId = jsonNumberToInt(o.value(QLatin1String("ou_id")));
    m_description = text("description");
    m_code = text("code");
    m_email = EmailValue(text("email").toLower());
    m_state = text("state");
    m_created = seconds("created_time");
    m_ttl = seconds("ttl");
}

QJsonValue Invite::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), m_id},
                     {QStringLiteral("description"), m_description},
                     {QStringLiteral("code"), m_code},
                     {QStringLiteral("email"), m_email.value().toLower()},
                     {QStringLiteral("state"), m_state}};
    // Tests the pointer, not m_unitId: an invitation that was loaded but not resolved is written
    // without ou_id.
    if (m_unit)
        json.insert(QStringLiteral("ou_id"), m_unit->id());
    return json;
}

void Invite::setUnit(ou::OrganizationalUnit *unit)
{
    if (m_unit == unit)
        return;
    m_unit = unit;
    emit unitChanged(m_unit);
}

void Invite::setDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    emit descriptionChanged(m_description);
}

void Invite::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit codeChanged(m_code);
}

void Invite::setEmail(const EmailValue &email)
{
    const QString lower = email.value().toLower();
    // Both sides are compared in lower case, so a change of letter case alone emits nothing.
    if (m_email.value().toLower() == lower)
        return;
    m_email = EmailValue(lower);
    emit emailChanged(m_email);
}

void Invite::setState(const QString &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(m_state);
}

void Invite::setCreated(const QDateTime &created)
{
    // QDateTime compares moments, so 12:00 UTC and 14:00 at UTC+2 count as equal.
    if (m_created == created)
        return;
    m_created = created;
    emit createdChanged(m_created);
}

void Invite::setTtl(const QDateTime &ttl)
{
    if (m_ttl == ttl)
        return;
    m_ttl = ttl;
    emit ttlChanged(m_ttl);
}

} // namespace logic

#include "moc_Invite.cpp"
