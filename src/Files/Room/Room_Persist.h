#pragma once
// The saved record of a run-time room: settings, backgrounds, views, tiles, layers and both
// instance lists. Reading parses the whole record (instances included) before the room changes.

class CRoom;
class IBuffer;

// Error text of a room whose physics world cannot be saved.
inline constexpr const char* ROOM_SAVE_PHYSICS_ERROR = "ERROR: game_save unavailable for rooms using physics";
