#include "ui/main/AppSectionPanel.h"

#include "app/Application.h"
#include "ui/main/AppSectionController.h"

#include <QQmlContext>
#include <QUrl>

AppSectionPanel::AppSectionPanel(AppSectionController *sections, QWidget *parent)
    : QQuickWidget(Singletone<Application>::Get()->engine(), parent)
{
    rootContext()->setContextProperty(QStringLiteral("sections"), sections);
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setSource(QUrl(QStringLiteral("qrc:/qml/Component/AppSectionPanel.qml")));
}
