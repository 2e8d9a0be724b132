#include "Files/Runner/Runner_Services.h"

#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Run/Run_Main.h"

namespace {
bool RoomIsCurrent()
{
    return Run_CurrentRoom != nullptr;
}
} // namespace

void Runner_InstallServices()
{
    g_GCEngineHooks.roomExists = RoomIsCurrent;
}
