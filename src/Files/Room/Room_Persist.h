#pragma once
// The saved record of a run-time room: settings, backgrounds, views, tiles, layers and both
// instance lists. Reading parses the whole record (instances included) before the room changes.

class CRoom;
class IBuffer;

// Error text of a room whose physics world cannot be saved.
inline constexpr const char* ROOM_SAVE_PHYSICS_ERROR = "ERROR: game_save unavailable for rooms using physics";

// Puts the room table's entries in the saved-game hooks: the run-time room table as the saved
// rooms, the room records, and the load's commit, which replaces the running rooms and instances.
void Room_InstallSaveHooks();
