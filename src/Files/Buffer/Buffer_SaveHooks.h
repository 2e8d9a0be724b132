#pragma once
// The parts of the saved-game stream that other subsystems own: the run values, the global
// variables, the cameras, the room records and the input state. Start-up sets every entry
// (Runner_InstallServices).
//
// A load reads every block before it changes anything: readers parse into objects that nothing else
// sees (a SavedBlock, or a fresh room), and only once the whole stream has been read are they
// committed in stream order. Readers must check what they read (Code_Saved.h has checked reads) and
// report a bad block through the error instead of applying part of it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRoom;
class IBuffer;
struct SavedError;

// Items 2 to 18 of the stream, as written: numbers are the engine's values as integers, captions
// are texts (an unset caption is the empty text).
struct SavedRunValues {
    int32_t gameId = 0;
    int32_t currentRoom = -1;
    int32_t pendingRoom = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t showScore = 1;
    int32_t scoreDisplayAssigned = 0; // set once show_score has been assigned
    std::string captionScore = "Score: ";
    int32_t lives = -1;
    int32_t showLives = 0;
    std::string captionLives = "Lives: ";
    double health = 100.0;
    int32_t showHealth = 0;
    std::string captionHealth = "Health: ";
    int32_t cursorSprite = -1;
    int32_t frameCounter = 0;
    int32_t drawEnabled = 1;
};

// A block read from a saved game, held until the whole stream has been read. Commit puts it in
// place of the running state; a block destroyed without Commit frees what it read.
class SavedBlock {
public:
    SavedBlock() = default;
    SavedBlock(const SavedBlock&) = delete;
    SavedBlock& operator=(const SavedBlock&) = delete;
    virtual ~SavedBlock() = default;
    virtual void Commit() = 0;
};

using SavedBlockPtr = std::unique_ptr<SavedBlock>;

struct SaveGameHooks {
    // The run values for a save; the run values of a load (each caption becomes a new string).
    void (*getRunValues)(SavedRunValues* values);
    void (*setRunValues)(const SavedRunValues& values);

    // Global variables (Variable_Global_Save / Variable_Global_Load) and cameras
    // (CCameraManager::Serialise / Deserialise). Writers return false when the block cannot be
    // written; readers return null with the reason in error for a bad block.
    bool (*writeGlobals)(IBuffer* stream);
    SavedBlockPtr (*readGlobals)(IBuffer* stream, SavedError* error);
    bool (*writeCameras)(IBuffer* stream);
    SavedBlockPtr (*readCameras)(IBuffer* stream, SavedError* error);

    // The run-time room table: its size and the record kept at an index (null for none).
    int32_t (*roomSlotCount)();
    CRoom* (*roomRecord)(int32_t index);
    // The last used instance and tile ids (items 22 and 23).
    void (*getLastIds)(int32_t* lastInstanceId, int32_t* lastTileId);
    // CRoom::Serialise.
    bool (*writeRoom)(CRoom* room, IBuffer* stream);
    // CRoom::Deserialise into a fresh room that no list, map or layer knows yet; current tells
    // whether the room is the saved current room. Null with the reason in error for a bad record.
    CRoom* (*readRoom)(IBuffer* stream, bool current, SavedError* error);
    // Destroys a room that readRoom made and the load did not use.
    void (*deleteRoom)(CRoom* room);
    // The commit of the rooms: release the current room's instances, empty the objects' instance
    // lists and the instance-id map, destroy the existing records (cameras of their views detached
    // first in game-speed mode), take the read rooms as the table (entries may be null; the table
    // owns them from here), set the ids, make the room at currentRoom current (none when out of
    // range) and enter its active instances in the id map, the collision tree and their layers.
    void (*replaceRooms)(std::vector<CRoom*>& rooms, int32_t currentRoom, int32_t lastInstanceId, int32_t lastTileId);

    // Input state (IO_WriteState / IO_ReadState).
    bool (*writeInput)(IBuffer* stream);
    SavedBlockPtr (*readInput)(IBuffer* stream, SavedError* error);
};

extern SaveGameHooks g_SaveGameHooks;

// The run values of the running game: the game id, the pending room code, the game-wide values
// (score, lives, health, captions, cursor, transition kind), the frame counter and the draw-event
// switch. Saving takes the current room index from them; loading leaves it to the room commit.
void SaveGameHooks_InstallRunValues();
// True when every entry of g_SaveGameHooks is set; a save or load needs them all.
bool SaveGameHooks_EngineInstalled();
