#pragma once
// The engine sections (kind PROFILE_SECTION) that the engine opens around its work with a
// ProfilerScope; the profiler names them in its call tree.

#include <cstdint>

enum ProfileSection : uint32_t {
    PROFILE_HANDLE_STEP = 4,
    PROFILE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_SECTION_COUNT = 27,
};
