/*
 * Hands one unit to the QML page through the context properties isCreate and currentUnit, and to
 * three list models taken from the director's presenter. setEmptyUnit() and setUnit() differ in
 * the unit and the flag and meet in setCurrent(), which updates all of these together and then
 * calls clearStep().
 */
#include "admin/UnitWidget.h"

#include "admin/ListModels.h"
#include "admin/Presenter.h"
#include "ou/Director.h"
#include "ou/Invite.h"
#include "ou/OrganizationalUnit.h"

#include <QQmlContext>
#include <QQmlEngine>

UnitWidget::UnitWidget(logic::ou::Director *director, QWidget *parent)
    : BaseRightWidget(director, parent)
    , adminUserModel(director->presenter()->adminUserModel())
    , groupInUnitModel(director->presenter()->groupInUnitModel())
    , userInUnitModel(director->presenter()->userInUnitModel())
{
    qmlRegisterType<logic::Invite>("korvain", 1, 0, "Invite");
    // Both names are defined before setHelpPage(), so QML loaded from then on can refer to them;
    // false stands for no unit.
    rootContext()->setContextProperty(QStringLiteral("isCreate"), false);
    rootContext()->setContextProperty(QStringLiteral("currentUnit"), false);
    setHelpPage();
}

void UnitWidget::setEmptyUnit()
{
    setCurrent(new logic::ou::OrganizationalUnit(this), true);
}

void UnitWidget::setUnit(logic::ou::OrganizationalUnit *unit)
{
    setCurrent(unit, false);
}

void UnitWidget::setCurrent(logic::ou::OrganizationalUnit *unit, bool isCreate)
{
    // isCreate goes first, so bindings that react to the new currentUnit already see the right
    // mode.
    rootContext()->setContextProperty(QStringLiteral("isCreate"), isCreate);
    rootContext()->setContextProperty(QStringLiteral("currentUnit"),
                                      QVariant::fromValue<QObject *>(unit));
    adminUserModel->setUnit(unit);
    groupInUnitModel->setUnit(unit);
    userInUnitModel->setUnit(unit);
    clearStep();
}

void UnitWidget::clearContext()
{
    rootContext()->setContextProperty(QStringLiteral("currentUnit"), false);
}

QString UnitWidget::helpPageUrl() const
{
    return QStringLiteral("qrc:/qml/UnitDialog/HelpPage.qml");
}

QString UnitWidget::mainPageUrl() const
{
    return QStringLiteral("qrc:/qml/UnitDialog/Main.qml");
}
