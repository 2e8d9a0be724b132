/*
 * Holds the function pointers through which saving and loading reach the other subsystems, and
 * tests whether the table is complete.
 */
#include "Files/Buffer/Buffer_SaveHooks.h"

// constinit forces static initialisation, so the table is already zeroed when any dynamic
// initialiser runs.
constinit SaveGameHooks g_SaveGameHooks{};

bool SaveGameHooks_EngineInstalled()
{
    const SaveGameHooks& hooks = g_SaveGameHooks;
    return hooks.getRunValues != nullptr && hooks.setRunValues != nullptr && hooks.writeGlobals != nullptr &&
           hooks.readGlobals != nullptr && hooks.writeCameras != nullptr && hooks.readCameras != nullptr &&
           hooks.roomSlotCount != nullptr && hooks.roomRecord != nullptr && hooks.getLastIds != nullptr &&
           hooks.writeRoom != nullptr && hooks.readRoom != nullptr && hooks.deleteRoom != nullptr &&
           hooks.replaceRooms != nullptr && hooks.writeInput != nullptr && hooks.readInput != nullptr;
}
