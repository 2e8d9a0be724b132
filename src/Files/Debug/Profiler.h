#pragma once
// The profiler: a call tree of engine sections, code entries and built-in calls, timed per frame,
// read by the debugger with every status reply and dumped to a text file by "-profiledump".

#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_ProfileSections.h"

#include <cstdint>
#include <cstdio>
#include <string>

class IBuffer;

struct ProfileNode {
    uint32_t key; // kind << 28 | (id & 0x0FFFFFFF)
    uint64_t calls;
    uint64_t time; // microseconds
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t frameTime; // microseconds in the current frame
};

struct ProfileScope {
    uint32_t kind;
    uint32_t id;
    uint32_t node;
    uint64_t start;
};

class CProfiler {
public:
    CProfiler() = default;
    CProfiler(const CProfiler&) = delete;
    CProfiler& operator=(const CProfiler&) = delete;
    ~CProfiler();

    // Run start: a dump file (with the interval in seconds) switches the profiler on; the dump's
    // first line names the game file at gamePath (null for none).
    void Init(const char* fileName, int32_t intervalSeconds, const char* gamePath);
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void Push(uint32_t kind, uint32_t id);
    void Pop();
    void SetEnabled(bool enabled);
    void SetPaused(bool paused);
    // The profile block of the status reply; resets the counters after a full block.
    void WriteToDebugger(IBuffer* buffer);
    // Writes the dump file now (replacing it).
    void Dump();
    // After the main loop: the dump when a file is set.
    void DumpAtEnd();
    void Free();

    bool IsEnabled() const { return m_enabled; }
    // The dump file and why the last dump could not be written to it (null when it could).
    const char* DumpFile() const { return m_fileName; }
    const char* DumpError() const { return m_dumpError.empty() ? nullptr : m_dumpError.c_str(); }
    bool IsPaused() const { return m_paused; }
    int32_t FrameCount() const { return m_frameCount; }
    uint32_t NodeCount() const { return m_nodeCount; }
    const ProfileNode* Nodes() const { return m_nodes; }

private:
    uint64_t Now() const;
    uint32_t FindOrAddChild(uint32_t key);
    void ResetCounters();
    void AppendSample(uint32_t frameTime);
    // The dump's text, into the file being written.
    void WriteDump(FILE* file);

    uint64_t m_overhead = 0;
    ProfileScope* m_scopes = nullptr;
    uint32_t m_scopeCount = 0;
    uint32_t m_scopeCapacity = 0;
    ProfileNode* m_nodes = nullptr;
    uint32_t m_nodeCapacity = 0;
    uint32_t m_nodeCount = 0;
    bool m_initialised = false;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_frameOpen = false;
    bool m_sampleMode = false;
    bool m_fileMode = false;
    char* m_fileName = nullptr;
    char* m_gamePath = nullptr;
    std::string m_dumpError;
    uint64_t m_lastDumpTime = 0;
    bool m_dumpTimeSet = false;
    char** m_codeNames = nullptr;
    int32_t m_codeNameCount = 0;
    int32_t m_dumpInterval = 0;
    int32_t m_frameCount = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_frameTimeTotal = 0;
    uint64_t m_framePeriodTotal = 0;
    uint64_t m_stepStart = 0;
    uint64_t m_stepTimeTotal = 0;
    uint64_t m_lastStepTime = 0;
    uint32_t m_currentNode = 0;
    uint32_t* m_samples = nullptr;
    uint32_t m_sampleCount = 0;
    uint32_t m_sampleCapacity = 0;
};

extern CProfiler g_Profiler;
// The overhead of the previous frame, subtracted by the frame tick from its elapsed time.
extern uint64_t g_ProfilerPreviousOverhead;
