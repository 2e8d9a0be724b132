#pragma once
// The window-message pump that long waits call so the window stays responsive. The frame loop
// installs its pump; until then pumping does nothing.

namespace host {
using MessagePump = void (*)();

void SetMessagePump(MessagePump pump);
void PumpMessages();
} // namespace host
