/*
 * Builds a window without a parent, so its creator must delete it; the slots have empty bodies.
 */
#include "calls/ChatCallWidget.h"

namespace Calls {

ChatCallWidget::ChatCallWidget()
    : QWidget(nullptr)
{
}

void ChatCallWidget::showIncomingCall(int, bool) {}
void ChatCallWidget::showOutcomingCall(int, bool) {}
void ChatCallWidget::connectionEstablished() {}
void ChatCallWidget::callEnd() {}
void ChatCallWidget::updateConnectionState(int, QString) {}

} // namespace Calls
