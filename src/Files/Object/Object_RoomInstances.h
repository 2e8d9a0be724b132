#pragma once
// A room as the instance code sees it: the two instance lists every per-instance pass walks (the
// active list, ordered by depth, and the deactivated list), whether the room persists and the
// physics world its instances' bodies live in. The room is built on it; the room that is current
// is reached here through Run_RoomInstances, which only the room's own current pointer sets. The
// room change waiting for the end of the frame is kept here too: it decides which events run.

#include "Files/Object/Object_PhysicsHooks.h"

#include <cstdint>
#include <memory>

class CInstance;

class CRoomInstances {
public:
    // Unlinks the instance from whichever list holds it (flag 0x80000 names the deactivated one);
    // nothing when it is on neither.
    void UnlinkInstance(CInstance* instance);
    // Where an instance goes among the active instances of its own depth: behind them, keeping
    // creation order, or in front of them (an instance a rollback load brings back).
    enum class EqualDepth { Behind, InFront };
    // Depth-ordered insertion: after the last entry whose list depth is below the instance's depth,
    // or (behind those of equal depth) not above it; the head when none is. The list depth becomes
    // the depth.
    void InsertActive(CInstance* instance, EqualDepth place = EqualDepth::Behind);
    // Links the instance into the active list after the given one (at the head for null).
    void LinkActive(CInstance* instance, CInstance* after);
    // Appends the instance to the deactivated list and sets its flag 0x80000.
    void LinkDeactivated(CInstance* instance);

    bool m_persistent = false;
    CInstance* m_pActiveHead = nullptr;
    CInstance* m_pActiveTail = nullptr;
    int32_t m_activeCount = 0;
    CInstance* m_pDeactiveHead = nullptr;
    CInstance* m_pDeactiveTail = nullptr;
    int32_t m_deactiveCount = 0;
    std::unique_ptr<CPhysicsWorld, PhysicsWorldDeleter> m_pPhysicsWorld;
};

// The current room's instances; null before the first room. Always a whole room's: set it through
// Run_CurrentRoom.
extern CRoomInstances* Run_RoomInstances;

// Pending room codes besides room indices.
constexpr int32_t RUN_ROOM_NONE = -1;
constexpr int32_t RUN_ROOM_END_GAME = -100;
constexpr int32_t RUN_ROOM_RESTART = -200;
constexpr int32_t RUN_ROOM_LOAD_GAME = -300;
constexpr int32_t RUN_ROOM_EXIT = -400;

// Pending room change: -1 none, -100 end the game, -200 restart, -300 load, -400 end the main
// loop at once, 0 or more a room.
extern int32_t Run_PendingRoom;
