// The shared QML components, driven from QML TestCase files beside this one (tst_*.qml).
#include "app/Application.h"
#include "app/EmailValue.h"
#include "app/NotEmptyString.h"
#include "app/PasswordValue.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// A C++ object holding value types in its properties, as the organisation objects do: a field's
// save() must reach it, not a copy.
class Owner : public QObject {
    Q_OBJECT
    Q_PROPERTY(NotEmptyString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(EmailValue email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(PasswordValue password READ password WRITE setPassword NOTIFY passwordChanged)
public:
    NotEmptyString name() const { return m_name; }
    void setName(const NotEmptyString &name)
    {
        m_name = name;
        emit nameChanged();
    }
    EmailValue email() const { return m_email; }
    void setEmail(const EmailValue &email)
    {
        m_email = email;
        emit emailChanged();
    }
    PasswordValue password() const { return m_password; }
    void setPassword(const PasswordValue &password)
    {
        m_password = password;
        emit passwordChanged();
    }

    // What C++ holds, read past QML's own value-type wrappers.
    Q_INVOKABLE QString nameText() const { return m_name.value(); }
    Q_INVOKABLE QString emailText() const { return m_email.value(); }
    Q_INVOKABLE QString passwordText() const { return m_password.value(); }
    Q_INVOKABLE void reset()
    {
        setName(NotEmptyString(QStringLiteral("Anna")));
        setEmail(EmailValue(QStringLiteral("anna@example.org")));
        setPassword(PasswordValue(QString(), false));
    }

signals:
    void nameChanged();
    void emailChanged();
    void passwordChanged();

private:
    NotEmptyString m_name;
    EmailValue m_email;
    PasswordValue m_password;
};

class Setup : public QObject {
    Q_OBJECT
public:
    // As the program does before its first page.
    Setup() { Application::registerQmlTypes(); }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("owner"), &owner);
    }

private:
    Owner owner;
};

QUICK_TEST_MAIN_WITH_SETUP(components, Setup)
#include "tst_components.moc"
