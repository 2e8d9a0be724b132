#pragma once
// What a simulated rollback frame runs of the engine's frame loop, which sits above rollback: the
// runner fills these at start-up.

struct RollbackFrameServices {
    // One step of the game: input events, the step events, movement, collisions and alarms.
    void (*step)() = nullptr;
    // Carries out the room change the step asked for; true ends the game.
    bool (*changeRoom)() = nullptr;

    bool operator==(const RollbackFrameServices&) const = default;
};

extern RollbackFrameServices g_RollbackFrameServices;
