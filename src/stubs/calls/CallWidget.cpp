/*
 * Gives each call-window slot an empty body, so signals can be connected to them while nothing is
 * shown and no signal is sent back in answer.
 */
#include "calls/CallWidget.h"

namespace Calls {

CallWidget::CallWidget(QWidget *parent)
    : QWidget(parent)
{
}

void CallWidget::showIncomingCall(int, bool) {}
void CallWidget::showOutcomingCall(int, bool) {}
void CallWidget::connectionEstablished() {}
void CallWidget::callEnd() {}
void CallWidget::microphoneDetectionError() {}
void CallWidget::initConnection() {}
void CallWidget::callBusy() {}
void CallWidget::streamerNotDetected() {}
void CallWidget::faileContactStreamer() {}
void CallWidget::streamerReadyToOutcomming() {}
void CallWidget::streamerReadyToIncomming() {}

} // namespace Calls
