#include "ui/main/Wnd_PinCode.h"

#include "app/Settings.h"
#include "core/web/WSClient.h"

#include <QQmlContext>

Wnd_PinCode::Wnd_PinCode(QWidget *parent)
    : QQuickWidget(parent)
{
    rootContext()->setContextProperty(QStringLiteral("pinCodeController"), this);
    setSource(QUrl(QStringLiteral("qrc:/qml/pincode.qml")));
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    connect(WSClient::instance(), &WSClient::checkPasswordError, this, &Wnd_PinCode::authFailed);
}

QString Wnd_PinCode::sessionShort() const
{
    const QString session = KorvainSettings::Settings::instance()->sessionId();
    return session.isEmpty() ? tr("Неизвестная сессия") : session.left(5);
}

void Wnd_PinCode::login(QString password)
{
    emit checkPassword(password);
}
