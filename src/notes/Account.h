/*
 * Declares an account note whose login, password, email and uri are Qt properties, each backed by
 * one string, and which reads and writes two JSON layouts.
 */
#pragma once

#include "notes/Node.h"

namespace logic {
namespace note {

// A web or service account.
class Account : public Node {
    Q_OBJECT
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString uri READ uri WRITE setUri NOTIFY uriChanged)
    KORVAIN_NOTE_KIND(Type::AccountType, false)
public:
    explicit Account(QObject *parent = nullptr);

    QJsonValue toOldJson() const override;
    void fromOldJson(const QJsonValue &json) override;
    void fromValueJson(const QJsonObject &json) override;
    // The keys must match those fromValueJson reads, or a field is lost on the way back.
    QJsonObject toValueJson() const;

    QString login() const { return m_login; }
    QString password() const { return m_password; }
    QString email() const { return m_email; }
    QString uri() const { return m_uri; }

public slots:
    void setLogin(QString login);
    void setPassword(QString password);
    void setEmail(QString email);
    void setUri(QString uri);

signals:
    void loginChanged(QString login);
    void passwordChanged(QString password);
    void emailChanged(QString email);
    void uriChanged(QString uri);

private:
    // There is no member for the comment text: the conversions use m_comment, which is inherited
    // from Node.
    QString m_login;
    QString m_password;
    QString m_email;
    QString m_uri;
};

} // namespace note
} // namespace logic
