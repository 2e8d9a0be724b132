#pragma once
// What the built-ins need of the runner above them: the kept command-line arguments, the scheduler
// period, saving and loading the whole game (the frame loop carries out a queued load at the start
// of the next frame) and the frame's draw-event switch. The runner fills every entry at start-up
// (Runner_InstallServices) and checks that none is missing; the built-ins call them unchecked.

#include <cstdint>

struct LibraryRunnerHooks {
    // "parameter_count" and "parameter_string": the kept arguments, the program's name first; outside
    // 0..count-1 the text is empty.
    int32_t (*parameterCount)() = nullptr;
    const char* (*parameterString)(int32_t index) = nullptr;
    // Ends a scheduler period in force, then sets one of ms milliseconds (0 only ends it); the period
    // in force, or 0xFFFFFFFF when none is.
    void (*setSchedulerResolution)(uint32_t ms) = nullptr;
    uint32_t (*schedulerResolution)() = nullptr;
    // game_save, game_save_buffer, game_load and game_load_buffer.
    bool (*saveGame)(const char* fileName) = nullptr;
    bool (*saveGameBuffer)(int32_t bufferId) = nullptr;
    bool (*queueGameLoad)(const char* fileName) = nullptr;
    bool (*queueGameLoadBuffer)(int32_t bufferId) = nullptr;
    // draw_enable_drawevent: whether the frame runs the draw events.
    void (*enableDrawEvent)(bool enabled) = nullptr;
};

extern LibraryRunnerHooks g_LibraryRunnerHooks;
