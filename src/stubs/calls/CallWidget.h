#pragma once

#include <QWidget>

namespace Calls {

// The window of a one-to-one call. Stand-in: a top-level window that is never shown; its
// microphone button is the one thing the main window wires to the shared source.
class CallWidget : public QWidget {
    Q_OBJECT
public:
    explicit CallWidget(QWidget *parent = nullptr);

public slots:
    void showIncomingCall(int id, bool video);
    void showOutcomingCall(int id, bool video);
    void connectionEstablished();
    void callEnd();
    void microphoneDetectionError();
    void initConnection();
    void callBusy();
    void streamerNotDetected();
    void faileContactStreamer();
    void streamerReadyToOutcomming();
    void streamerReadyToIncomming();

signals:
    void requestAccept();
    void requestReject();
    void micStateChange(bool state);
};

} // namespace Calls
