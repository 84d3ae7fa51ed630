/*
 * Hands one user to the QML page through context properties and to two list models taken from the
 * director's presenter. setEmptyUser() and setUser() meet in setCurrent(), which sets the flag,
 * the user and the models together and then calls clearStep(). createUser() runs the blank-user
 * path and the switch to the main page later, from the event loop.
 */
#include "admin/UserWidget.h"

#include "admin/ListModels.h"
#include "admin/Presenter.h"
#include "app/PasswordValue.h"
#include "ou/Director.h"
#include "ou/Invite.h"
#include "ou/User.h"

#include <QQmlContext>
#include <QQmlEngine>

UserWidget::UserWidget(logic::ou::Director *director, bool isSimple, QWidget *parent)
    : BaseRightWidget(director, parent)
    , groupInUserModel(director->presenter()->groupInUserModel())
    , unitWhenAdminModel(director->presenter()->unitWhenAdminModel())
{
    rootContext()->setContextProperty(QStringLiteral("isSimple"), isSimple);
    qmlRegisterType<logic::Invite>("korvain", 1, 0, "Invite");
    rootContext()->setContextProperty(QStringLiteral("isCreate"), false);
    rootContext()->setContextProperty(QStringLiteral("currentUser"), false);
    // Lets QML call this widget's public slots, createUser() among them.
    rootContext()->setContextProperty(QStringLiteral("userWidget"), this);
    setHelpPage();
}

void UserWidget::setEmptyUser()
{
    auto *user = new logic::ou::User(this);
    // A new user needs a password.
    user->setPassword(PasswordValue(QString(), false));
    setCurrent(user, true);
}

void UserWidget::setUser(logic::ou::User *user)
{
    setCurrent(user, false);
}

void UserWidget::setCurrent(logic::ou::User *user, bool isCreate)
{
    rootContext()->setContextProperty(QStringLiteral("isCreate"), isCreate);
    rootContext()->setContextProperty(QStringLiteral("currentUser"),
                                      QVariant::fromValue<QObject *>(user));
    groupInUserModel->setUser(user);
    unitWhenAdminModel->setUser(user);
    clearStep();
}

void UserWidget::clearContext()
{
    // An object counts as true in QML and this value doesn't, so a page can test currentUser
    // directly.
    rootContext()->setContextProperty(QStringLiteral("currentUser"), false);
}

void UserWidget::createInvite()
{
    invokeRoot("createInvite");
}

void UserWidget::createUser()
{
    // Both calls are queued, so a QML handler that calls this slot returns before the page changes
    // under it. Queued calls to one object run in the order posted: the blank user is in the
    // context before setMainPage() runs.
    QMetaObject::invokeMethod(this, &UserWidget::setEmptyUser, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &UserWidget::setMainPage, Qt::QueuedConnection);
}

QString UserWidget::helpPageUrl() const
{
    return QStringLiteral("qrc:/qml/UserDialog/HelpPage.qml");
}

QString UserWidget::mainPageUrl() const
{
    return QStringLiteral("qrc:/qml/UserDialog/Main.qml");
}
