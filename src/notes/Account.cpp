/*
 * Converts an account note to and from two JSON layouts and gives its setters one shared path. The
 * old layout carries the title and a type tag next to the fields, while the value layout holds the
 * fields alone.
 */
#include "notes/Account.h"

namespace logic {
namespace note {

Account::Account(QObject *parent)
    : Node(Type::AccountType, parent)
{
}

QJsonValue Account::toOldJson() const
{
    return QJsonObject{{QStringLiteral("name"), name()},
                       {QStringLiteral("login"), m_login},
                       {QStringLiteral("password"), m_password},
                       {QStringLiteral("email"), m_email},
                       {QStringLiteral("uri"), m_uri},
                       {QStringLiteral("comment"), m_comment},
                       {QStringLiteral("type"), QStringLiteral("account")}};
}

void Account::fromOldJson(const QJsonValue &json)
{
    // Anything but an object is ignored: the fields and the loaded flag keep what they had.
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    displayInfo.title = text(o, "name");
    m_login = text(o, "login");
    m_password = text(o, "password");
    m_email = text(o, "email");
    m_uri = text(o, "uri");
    m_comment = text(o, "comment");
    loaded = true;
}

// Leaves the title and the loaded flag alone, as this layout carries no title. The fields are set
// directly, so the change signals named by the setters are not raised here.
void Account::fromValueJson(const QJsonObject &json)
{
    m_login = text(json, "login");
    m_password = text(json, "password");
    m_email = text(json, "email");
    m_uri = text(json, "uri");
    m_comment = text(json, "comment");
}

QJsonObject Account::toValueJson() const
{
    return QJsonObject{{QStringLiteral("login"), m_login},
                       {QStringLiteral("password"), m_password},
                       {QStringLiteral("email"), m_email},
                       {QStringLiteral("uri"), m_uri},
                       {QStringLiteral("comment"), m_comment}};
}

void Account::setLogin(QString login)
{
    // Field, new value and signal go to the helper together; a mismatched trio would announce the
    // wrong property.
    assign(m_login, login, &Account::loginChanged);
}

void Account::setPassword(QString password)
{
    assign(m_password, password, &Account::passwordChanged);
}

void Account::setEmail(QString email)
{
    assign(m_email, email, &Account::emailChanged);
}

void Account::setUri(QString uri)
{
    assign(m_uri, uri, &Account::uriChanged);
}

} // namespace note
} // namespace logic
