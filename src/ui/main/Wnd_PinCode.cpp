/*
 * Hosts the QML lock page and gives it this object as its controller. A password or a log-out
 * request becomes a signal only while the server can be reached; otherwise notSent carries the
 * text to show. A refusal reported by the client is passed on as authFailed.
 */
#include "ui/main/Wnd_PinCode.h"

#include "app/Settings.h"
#include "core/web/WSClient.h"
#include "ui/widgets/UnsentNotice.h"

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

// True only means the password was handed on; a refusal comes separately, through authFailed.
bool Wnd_PinCode::login(QString password)
{
    if (!UnsentNotice::canReach()) {
        emit notSent(tr("Нет соединения с сервером: пароль не отправлен. Нажмите «Ок» ещё раз, "
                        "когда соединение восстановится."));
        return false;
    }
    emit checkPassword(password);
    return true;
}

void Wnd_PinCode::askToLogOut()
{
    if (!UnsentNotice::canReach()) {
        emit notSent(UnsentNotice::notLoggedOut());
        return;
    }
    emit logout();
}
