#pragma once
// SIGTERM and SIGINT ask the game to end the way closing its window does, with or without a
// window. The handlers only note the request; the window-event pump takes it on the main thread.

namespace host {
// Installs the handlers and keeps SDL from installing its own. Call before SDL starts.
void InstallStopSignalHandlers();
// True once after a stop signal arrived.
bool TakeStopRequest();
// True from the first stop signal on, whoever took it: a game that is ending asks nothing more.
bool StopEverRequested();
} // namespace host
