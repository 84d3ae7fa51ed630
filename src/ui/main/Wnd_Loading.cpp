#include "ui/main/Wnd_Loading.h"

#include "app/Settings.h"

#include <QQmlContext>

Wnd_Loading::Wnd_Loading(bool needShowDisconnectButton, QWidget *parent)
    : QQuickWidget(parent)
    , showDisconnectButton(needShowDisconnectButton)
{
    rootContext()->setContextProperty(QStringLiteral("loadingController"), this);
    setSource(QUrl(QStringLiteral("qrc:/qml/wnd_loading.qml")));
    setResizeMode(QQuickWidget::SizeRootObjectToView);
}

QString Wnd_Loading::sessionShort() const
{
    const QString session = KorvainSettings::Settings::instance()->sessionId();
    return session.isEmpty() ? tr("Неизвестная сессия") : session.left(5);
}
