#pragma once

#include <QString>
#include <QWidget>

namespace Calls {

// The window of a group call. Stand-in: a top-level window that is never shown.
class ChatCallWidget : public QWidget {
    Q_OBJECT
public:
    ChatCallWidget();

public slots:
    void showIncomingCall(int id, bool video);
    void showOutcomingCall(int id, bool video);
    void connectionEstablished();
    void callEnd();
    void updateConnectionState(int userId, QString state);

signals:
    void requestAccept();
    void requestReject();
    void micStateChange(bool state);
};

} // namespace Calls
