#pragma once

#include "core/web/WSClient.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"

#include <QStringList>

// Every frame the connection writes, taken from its outgoing tap (also without a socket).
class FrameRecorder {
public:
    FrameRecorder()
    {
        WSClient::instance()->setFrameTap([this](const QString &frame) { frames << frame; });
    }
    ~FrameRecorder() { WSClient::instance()->setFrameTap(nullptr); }
    FrameRecorder(const FrameRecorder &) = delete;
    FrameRecorder &operator=(const FrameRecorder &) = delete;

    QStringList frames;
};

// The pages' requests connected to the connection's sending slots as the main window connects
// them; the end-to-end tests against the test server use the same wiring.
inline void wireRequests(Wnd_Auth &page)
{
    QObject::connect(&page, &Wnd_Auth::loginData, WSClient::instance(), &WSClient::sendLogin);
}

inline void wireRequests(Wnd_RegistrationCode &page)
{
    QObject::connect(&page, &Wnd_RegistrationCode::checkCode, WSClient::instance(),
                     &WSClient::checkRegistrationCode);
}

inline void wireRequests(Wnd_Registration &page)
{
    QObject::connect(&page, &Wnd_Registration::registrate, WSClient::instance(),
                     &WSClient::doRegistration);
}

inline void wireRequests(Wnd_ResetPwd &page)
{
    QObject::connect(&page, &Wnd_ResetPwd::getCode, WSClient::instance(),
                     &WSClient::passwordResetRequest);
    QObject::connect(&page, &Wnd_ResetPwd::saveNewPassword, WSClient::instance(),
                     &WSClient::passwordReset);
}

inline void wireRequests(Wnd_PinCode &page)
{
    QObject::connect(&page, &Wnd_PinCode::checkPassword, WSClient::instance(),
                     &WSClient::sendRelogin);
    QObject::connect(&page, &Wnd_PinCode::logout, WSClient::instance(), &WSClient::proceedLogout);
}
