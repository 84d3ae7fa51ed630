/*
 * Loads one of two QML list views and turns the untyped signals of its root item into typed C++
 * ones. Requests without an argument pass straight through, while those with an object go through
 * a slot that casts it first. Deletions take one more step: the Director is asked, and the signal
 * goes out only if it returns true.
 */
#include "admin/AdministrationWidget.h"

#include "admin/BaseRightWidget.h"
#include "admin/Presenter.h"
#include "ou/Director.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QQmlContext>
#include <QQuickItem>

namespace {
// Gives null both for a variant that holds no QObject and for an object of another class: a
// SecurityGroup handed to onDeleteUser becomes a null User.
template <typename T> T *objectOf(const QVariant &value)
{
    return qobject_cast<T *>(value.value<QObject *>());
}
} // namespace

AdministrationWidget::AdministrationWidget(logic::ou::Director *director, bool isSimple,
                                           QWidget *parent)
    : QQuickWidget(parent)
    , director(director)
{
    registerPointerTypes();
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    QQmlContext *context = rootContext();
    // The context properties must be set before setSource, since the QML's bindings look these
    // names up as soon as it is created.
    context->setContextProperty(QStringLiteral("Director"), director);
    context->setContextProperty(QStringLiteral("Presenter"), director->presenter());
    context->setContextProperty(QStringLiteral("isSimple"), isSimple);
    setSource(QUrl(isSimple ? QStringLiteral("qrc:/qml/AdminMenu/SimpleAdminView.qml")
                            : QStringLiteral("qrc:/qml/AdminMenu/AdministrationView.qml")));

    // A qrc source loads synchronously, so the root is ready here; it is null if the QML failed to
    // load, and then no request is forwarded.
    QQuickItem *root = rootObject();
    if (!root)
        return;
    // Signals the root does not declare are simply not connected.
    auto forward = [this, root](const char *qmlSignal, const char *slot) {
        // SIGNAL() puts a one-character code before the signature, which indexOfSignal does not
        // expect: "2addUnit()" is looked up as "addUnit()".
        if (root->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(qmlSignal + 1)) >= 0)
            connect(root, qmlSignal, this, slot);
    };
    // Deletions reach the Director before anyone else hears of them; the pages hear only of
    // those under way, and a refused one is told on the page shown.
    forward(SIGNAL(deleteUnit(QVariant)), SLOT(onDeleteUnit(QVariant)));
    forward(SIGNAL(deleteGroup(QVariant)), SLOT(onDeleteGroup(QVariant)));
    forward(SIGNAL(deleteUser(QVariant)), SLOT(onDeleteUser(QVariant)));
    // Signal to signal: with no argument to convert, no slot is needed in between.
    forward(SIGNAL(addUnit()), SIGNAL(addUnit()));
    forward(SIGNAL(addGroup()), SIGNAL(addGroup()));
    forward(SIGNAL(addUser()), SIGNAL(addUser()));
    forward(SIGNAL(selectUnit(QVariant)), SLOT(onSelectUnit(QVariant)));
    forward(SIGNAL(selectRoot()), SIGNAL(selectRoot()));
    forward(SIGNAL(selectGroup(QVariant)), SLOT(onSelectGroup(QVariant)));
    forward(SIGNAL(selectUser(QVariant)), SLOT(onSelectUser(QVariant)));
    forward(SIGNAL(changeUnitPage()), SIGNAL(changeUnitPage()));
    forward(SIGNAL(changeGroupPage()), SIGNAL(changeGroupPage()));
    forward(SIGNAL(changeUserPage()), SIGNAL(changeUserPage()));
    forward(SIGNAL(createInvite()), SIGNAL(createInvite()));
    forward(SIGNAL(reloadAll()), SIGNAL(reloadAll()));
}

void AdministrationWidget::onDeleteUnit(const QVariant &unit)
{
    // A failed cast reaches the Director as null. On success the pointer is emitted after the
    // Director has acted on it, so listeners should not assume the unit is unchanged.
    auto *object = objectOf<logic::ou::OrganizationalUnit>(unit);
    if (director->deleteUnit(object))
        emit deleteUnit(object);
}

void AdministrationWidget::onDeleteGroup(const QVariant &group)
{
    auto *object = objectOf<logic::ou::SecurityGroup>(group);
    if (director->deleteGroup(object))
        emit deleteGroup(object);
}

void AdministrationWidget::onDeleteUser(const QVariant &user)
{
    auto *object = objectOf<logic::ou::User>(user);
    if (director->deleteUser(object))
        emit deleteUser(object);
}

void AdministrationWidget::onSelectUnit(const QVariant &unit)
{
    // Selection does not involve the Director, and a null from the cast is emitted as it is.
    emit selectUnit(objectOf<logic::ou::OrganizationalUnit>(unit));
}

void AdministrationWidget::onSelectUser(const QVariant &user)
{
    emit selectUser(objectOf<logic::ou::User>(user));
}

void AdministrationWidget::onSelectGroup(const QVariant &group)
{
    emit selectGroup(objectOf<logic::ou::SecurityGroup>(group));
}
