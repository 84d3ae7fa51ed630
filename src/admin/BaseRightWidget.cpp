#include "admin/BaseRightWidget.h"

#include "admin/Presenter.h"
#include "ou/CacheLists.h"
#include "ou/Director.h"
#include "ou/LinkUnit.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QMetaMethod>
#include <QQmlContext>
#include <QQuickItem>

void registerPointerTypes()
{
    // The pages read these through properties and hand them over in signals.
    qRegisterMetaType<logic::ou::OrganizationalUnit *>();
    qRegisterMetaType<logic::ou::SecurityGroup *>();
    qRegisterMetaType<logic::ou::User *>();
    qRegisterMetaType<logic::ou::LinkUnit *>();
    // The Director's slots name some of them without their namespace; QML looks the parameter
    // types up by those names.
    qRegisterMetaType<logic::ou::OrganizationalUnit *>("OrganizationalUnit*");
    qRegisterMetaType<logic::ou::SecurityGroup *>("SecurityGroup*");
    qRegisterMetaType<logic::ou::User *>("User*");
    qRegisterMetaType<logic::ou::LinkUnit *>("LinkUnit*");
    // The pending-change lists the unit and group dialogs hand from the models to the Director.
    qRegisterMetaType<logic::ou::CacheUserList *>();
    qRegisterMetaType<logic::ou::CacheLinkUserList *>();
    qRegisterMetaType<logic::ou::CacheLinkUnitList *>();
    qRegisterMetaType<logic::ou::CacheLinkGroupList *>();
    qRegisterMetaType<logic::ou::CacheUserList *>("CacheUserList*");
    qRegisterMetaType<logic::ou::CacheLinkUserList *>("CacheLinkUserList*");
    qRegisterMetaType<logic::ou::CacheLinkUnitList *>("CacheLinkUnitList*");
    qRegisterMetaType<logic::ou::CacheLinkGroupList *>("CacheLinkGroupList*");
}

BaseRightWidget::BaseRightWidget(logic::ou::Director *director, QWidget *parent)
    : QQuickWidget(parent)
    , director(director)
{
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setFocusPolicy(Qt::StrongFocus);
    registerPointerTypes();
    rootContext()->setContextProperty(QStringLiteral("Director"), director);
    rootContext()->setContextProperty(QStringLiteral("Presenter"), director->presenter());
}

void BaseRightWidget::setHelpPage()
{
    setSource(QUrl(helpPageUrl()));
}

void BaseRightWidget::setMainPage()
{
    setSource(QUrl(mainPageUrl()));
    QQuickItem *root = rootObject();
    // Queued: the item asking to close must not be destroyed inside its own handler.
    if (root && root->metaObject()->indexOfSignal("closePage()") >= 0)
        connect(root, SIGNAL(closePage()), this, SLOT(setHelpPage()), Qt::QueuedConnection);
}

void BaseRightWidget::showOk()
{
    invokeRoot("showOk");
}

void BaseRightWidget::showError()
{
    invokeRoot("showError");
}

void BaseRightWidget::invokeRoot(const char *function)
{
    QQuickItem *root = rootObject();
    if (!root)
        return;
    // QML functions take QVariant arguments; a missing one is passed as undefined. The most
    // derived definition comes last.
    const QMetaObject *meta = root->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal || method.name() != function)
            continue;
        if (method.parameterCount() == 0)
            method.invoke(root);
        else if (method.parameterCount() == 1)
            method.invoke(root, Q_ARG(QVariant, QVariant()));
        return;
    }
}
