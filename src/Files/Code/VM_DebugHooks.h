#pragma once
// What the interpreter reaches of the debugger link and the profiler, which sit above it: the
// runner sets the hooks at start-up (Runner_InstallServices); the profiler sets its flag when it
// measures a frame.

#include <cstdint>
#include <cstring>

struct VMExec;

enum ProfileKind : uint32_t {
    PROFILE_BUILTIN = 0,
    PROFILE_CODE = 1,
    PROFILE_SECTION = 6,
};

struct VMDebugHooks {
    // The word to run at pc instead of the breakpoint marker there (the debugger may pause first).
    uint32_t (*checkInstruction)(VMExec* frame, int32_t pc, uint32_t word) = nullptr;
    // The break instruction was reached.
    void (*breakpointHit)(VMExec* frame) = nullptr;
    // An editor is connected; an error box goes to it instead of the screen.
    bool (*isConnected)() = nullptr;
    void (*showError)(const char* text) = nullptr;
    // Profiler scopes of code entries and built-in calls.
    void (*profilerPush)(uint32_t kind, uint32_t id) = nullptr;
    void (*profilerPop)() = nullptr;
};

extern VMDebugHooks g_VMDebugHooks;
// What watches every script call: the "-trace" switch, which writes each call's name, and the
// profiler. Side by side, so that a call's quick road tests both with one read (VM_CallsWatched).
struct VMCallWatch {
    bool trace;
    bool profiler;
};
extern VMCallWatch g_VMCallWatch;
// Profiling measures the current frame; every push and pop site tests it first.
inline constexpr bool& g_ProfilerActive = g_VMCallWatch.profiler;

inline bool VM_CallsWatched()
{
    uint16_t both;
    std::memcpy(&both, &g_VMCallWatch, sizeof both);
    return both != 0;
}

// A profiler scope open for the life of the object, when the profiler is active.
class ProfilerScope {
public:
    ProfilerScope(uint32_t kind, uint32_t id) : m_active(g_ProfilerActive)
    {
        if (m_active) [[unlikely]]
            g_VMDebugHooks.profilerPush(kind, id);
    }
    ~ProfilerScope()
    {
        if (m_active) [[unlikely]]
            g_VMDebugHooks.profilerPop();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_active;
};
