/*
 * Puts one security group before the QML page and the two list models that show its discoverable
 * groups and its links. A new group and an existing one take the same path through setCurrent and
 * differ in the isCreate flag. The models belong to the Presenter, so what is set here is seen by
 * whatever else uses them.
 */
#include "admin/GroupWidget.h"

#include "admin/ListModels.h"
#include "admin/Presenter.h"
#include "ou/Director.h"
#include "ou/SecurityGroup.h"

#include <QQmlContext>
#include <QQmlEngine>

GroupWidget::GroupWidget(logic::ou::Director *director, QWidget *parent)
    : BaseRightWidget(director, parent)
    , discoverableGroupModel(director->presenter()->discoverableGroupModel())
    , linkItemModel(director->presenter()->linkItemModel())
{
    // The member table reads the row kinds from the type.
    qmlRegisterUncreatableType<presenter::ou::LinkItemModel>(
        "korvain", 1, 0, "LinkItemModel", QStringLiteral("Uncreatable type"));
    // Both names are defined before a page is loaded, so its bindings can resolve them. False
    // stands for "no group".
    rootContext()->setContextProperty(QStringLiteral("isCreate"), false);
    rootContext()->setContextProperty(QStringLiteral("currentGroup"), false);
}

void GroupWidget::setEmptyGroup()
{
    // The widget is the parent, so the new group is destroyed with it at the latest.
    setCurrent(new logic::ou::SecurityGroup(this), true);
}

void GroupWidget::setGroup(logic::ou::SecurityGroup *group)
{
    setCurrent(group, false);
}

void GroupWidget::setCurrent(logic::ou::SecurityGroup *group, bool isCreate)
{
    rootContext()->setContextProperty(QStringLiteral("isCreate"), isCreate);
    rootContext()->setContextProperty(QStringLiteral("currentGroup"),
                                      QVariant::fromValue<QObject *>(group));
    discoverableGroupModel->setGroup(group);
    linkItemModel->setGroup(group);
    // Runs last, so the page's clear function already finds the new group in the context and in
    // both models.
    clearStep();
}

void GroupWidget::clearContext()
{
    rootContext()->setContextProperty(QStringLiteral("currentGroup"), false);
}

QString GroupWidget::helpPageUrl() const
{
    return QStringLiteral("qrc:/qml/GroupDialog/HelpPage.qml");
}

QString GroupWidget::mainPageUrl() const
{
    return QStringLiteral("qrc:/qml/GroupDialog/Main.qml");
}
