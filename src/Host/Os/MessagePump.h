#pragma once
// The window-message pump that long waits call so the window stays responsive. Start-up installs
// the runner's pump; until then pumping does nothing.

namespace host {
using MessagePump = void (*)();

void SetMessagePump(MessagePump pump);
MessagePump GetMessagePump();
void PumpMessages();
} // namespace host
