/*
 * Measures where frame time goes by keeping a tree of nested scopes, with one node for each
 * distinct key under a given parent. Push finds or adds the node and opens a scope, and Pop adds
 * the elapsed time to it; BeginFrame and EndFrame bracket these calls and gather frame totals.
 * Time spent in Push is collected as overhead and taken off later clock readings. The totals leave
 * either as a binary block, which resets them, or as a text table, which does not. Init must run
 * before profiling, since it allocates the tree and its root.
 */
#include "Files/Debug/Profiler.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/LoadSave.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

CProfiler g_Profiler;
uint64_t g_ProfilerPreviousOverhead = 0;

namespace {
constexpr uint32_t INITIAL_SCOPES = 10;
constexpr uint32_t INITIAL_NODES = 128;
constexpr uint32_t INITIAL_SAMPLES = 32768;

// Indexed by section id in WriteDump, so the order has to follow the PROFILE_SECTION values.
const char* const SECTION_NAMES[PROFILE_SECTION_COUNT] = {"HandleCollision",
                                                          "Collision_Instance",
                                                          "Compute_BoundingBox",
                                                          "PreciseCollision",
                                                          "HandleStep",
                                                          "HandleInstanceMovement",
                                                          "PhysicsWorldUpdate",
                                                          "UpdateActiveLists",
                                                          "HandleAlarm",
                                                          "HandleMouse",
                                                          "HandleOther",
                                                          "ParticleSystem_UpdateAll",
                                                          "DrawRoom",
                                                          "DrawTheRoom",
                                                          "GraphicsFlush",
                                                          "SpriteDraw",
                                                          "SpriteDrawSimple",
                                                          "SoundTick",
                                                          "ProcessMessages",
                                                          "Mainloop_Process",
                                                          "RoomSpeedSync",
                                                          "DoAStep",
                                                          "RoundTrip",
                                                          "ProfileCode",
                                                          "TickDebugger",
                                                          "Start_Frame",
                                                          "End_Frame"};

const char* const OS_NAMES[] = {
    "Win32", "MacOSX", "PSP",    "iOS",  "Android", "Symbian", "Linux", "WindowsPhone", "Tizen",      "Windows8Native",
    "WiiU",  "3DS",    "PSVita", "BB10", "PS4",     "XboxOne", "PS3",   "Xbox360",      "Windows UWP"};

// The dump names the system the runner runs on; os_type keeps the code that games test for.
#if defined(__linux__)
constexpr int32_t kHostOsType = 6;
#elif defined(__APPLE__)
constexpr int32_t kHostOsType = 1;
#else
constexpr int32_t kHostOsType = 0;
#endif

// Copies the elements as raw bytes and frees the old block, so T must be trivially copyable and
// pointers or references into the old array are dead afterwards. A null array makes this a first
// allocation.
template <typename T> T* GrowArray(T* array, uint32_t count, uint32_t capacity)
{
    auto* grown = static_cast<T*>(MemoryManager::Alloc(sizeof(T) * uint64_t{capacity}, __FILE__, __LINE__, true));
    if (array != nullptr) {
        std::memcpy(grown, array, sizeof(T) * count);
        MemoryManager::Free(array);
    }
    return grown;
}

uint64_t Clock()
{
    return static_cast<uint64_t>(Timing_Time());
}

// Totals for one key, summed over the places in the tree where it occurs.
struct MergedEntry {
    uint32_t key;
    uint64_t calls;
    uint64_t time;
};
} // namespace

CProfiler::~CProfiler()
{
    Free();
}

// Clock time less the overhead gathered so far in this frame. Scope starts are stored on the same
// scale, so the two can be subtracted directly.
uint64_t CProfiler::Now() const
{
    return Clock() - m_overhead;
}

// Empties the tree down to its root but keeps the allocated arrays. m_nodes must already exist,
// because the root is written at once. m_frameStart is left alone, so the next frame period is
// still measured.
void CProfiler::ResetCounters()
{
    m_frameCount = 0;
    m_frameTimeTotal = 0;
    m_stepTimeTotal = 0;
    m_framePeriodTotal = 0;
    m_scopeCount = 0;
    m_nodeCount = 1;
    // Node 0 is the root with no key of its own; -1 marks a missing child or sibling.
    m_nodes[0] = ProfileNode{0, 0, 0, -1, -1, 0};
    m_currentNode = 0;
    m_sampleCount = 0;
}

void CProfiler::Init(const char* fileName, int32_t intervalSeconds, const char* gamePath)
{
    Free();
    m_gamePath = gamePath != nullptr ? KKStrDup(gamePath) : nullptr;
    m_initialised = true;
    m_fileMode = fileName != nullptr && fileName[0] != '\0';
    // Samples for single frames are kept only when no dump file is named and the game's major
    // version is below 2.
    m_sampleMode = !m_fileMode && g_GameMajorVersion < 2;
    m_lastDumpTime = 0;
    m_dumpTimeSet = false;
    m_dumpInterval = intervalSeconds;
    m_dumpError.clear();
    m_overhead = 0;
    m_stepStart = m_lastStepTime = m_frameStart = 0;
    m_scopeCapacity = INITIAL_SCOPES;
    m_scopes = GrowArray<ProfileScope>(nullptr, 0, m_scopeCapacity);
    m_nodeCapacity = INITIAL_NODES;
    m_nodes = GrowArray<ProfileNode>(nullptr, 0, m_nodeCapacity);
    ResetCounters();
    // Stays off until the next BeginFrame, even when a dump file enables the profiler below.
    g_ProfilerActive = false;
    if (m_sampleMode) {
        m_sampleCapacity = INITIAL_SAMPLES;
        m_samples = GrowArray<uint32_t>(nullptr, 0, m_sampleCapacity);
    }
    if (m_fileMode) {
        m_enabled = true;
        // A name with a slash or backslash is used as given. A bare name is resolved to a save
        // path, or kept unchanged if that gives an empty path.
        if (std::strchr(fileName, '/') != nullptr || std::strchr(fileName, '\\') != nullptr) {
            m_fileName = KKStrDup(fileName);
        } else {
            char path[2048];
            LoadSave_ResolveSavePath(path, sizeof(path), fileName);
            m_fileName = KKStrDup(path[0] != '\0' ? path : fileName);
        }
    }
}

void CProfiler::Free()
{
    MemoryManager::Free(m_scopes);
    MemoryManager::Free(m_nodes);
    MemoryManager::Free(m_samples);
    MemoryManager::Free(m_fileName);
    MemoryManager::Free(m_gamePath);
    // The names are separate copies, so they have to be freed before the array that points to
    // them.
    for (int32_t i = 0; i < m_codeNameCount; ++i)
        MemoryManager::Free(m_codeNames[i]);
    MemoryManager::Free(m_codeNames);
    // Cleared pointers and counts let Init and the destructor call this again without freeing a
    // block twice.
    m_scopes = nullptr;
    m_nodes = nullptr;
    m_samples = nullptr;
    m_fileName = nullptr;
    m_gamePath = nullptr;
    m_codeNames = nullptr;
    m_codeNameCount = 0;
    m_scopeCapacity = m_scopeCount = m_nodeCapacity = m_nodeCount = 0;
    m_sampleCapacity = m_sampleCount = 0;
    m_initialised = m_enabled = m_paused = m_frameOpen = m_fileMode = m_sampleMode = false;
    g_ProfilerActive = false;
}

// Ignored before Init. A change takes effect at the next BeginFrame, which is where
// g_ProfilerActive is set, so a running frame is finished as it began.
void CProfiler::SetEnabled(bool enabled)
{
    m_enabled = enabled && m_initialised;
}

void CProfiler::SetPaused(bool paused)
{
    m_paused = paused;
}

void CProfiler::BeginFrame()
{
    if (!m_initialised || !m_enabled || m_paused) {
        g_ProfilerActive = false;
        // Zero means there is no previous frame, so the time spent switched off or paused is not
        // counted as a frame period.
        m_frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    m_frameOpen = true;
    g_ProfilerPreviousOverhead = m_overhead;
    m_overhead = 0;
    // Scopes still open from the last frame are dropped without being timed, and the new frame
    // starts again at the root.
    m_scopeCount = 0;
    m_currentNode = 0;
    const uint64_t now = Clock();
    // The period runs from start to start: frames beginning at 1,000 and 17,000 add 16,000
    // microseconds, including the time between EndFrame and BeginFrame.
    if (m_frameStart != 0)
        m_framePeriodTotal += now - m_frameStart;
    m_frameStart = now;
}

// Searches the current node's children in order and appends a new one at the end of the sibling
// chain. The same key under another parent gets its own node. The result is an index, since
// growing the array moves the nodes.
uint32_t CProfiler::FindOrAddChild(uint32_t key)
{
    int32_t last = -1;
    for (int32_t child = m_nodes[m_currentNode].firstChild; child >= 0; child = m_nodes[child].nextSibling) {
        if (m_nodes[child].key == key)
            return static_cast<uint32_t>(child);
        last = child;
    }
    // Grows while one slot is still spare: with a capacity of 128, adding to 127 nodes first
    // doubles it to 256.
    if (m_nodeCount >= m_nodeCapacity - 1) {
        m_nodes = GrowArray(m_nodes, m_nodeCount, m_nodeCapacity * 2);
        m_nodeCapacity *= 2;
    }
    const uint32_t index = m_nodeCount++;
    m_nodes[index] = ProfileNode{key, 0, 0, -1, -1, 0};
    if (last < 0)
        m_nodes[m_currentNode].firstChild = static_cast<int32_t>(index);
    else
        m_nodes[last].nextSibling = static_cast<int32_t>(index);
    return index;
}

void CProfiler::Push(uint32_t kind, uint32_t id)
{
    if (!m_initialised)
        return;
    const uint64_t t1 = Clock();
    // The top four bits hold the kind and the rest the id: kind 2 with id 5 gives 0x20000005.
    const uint32_t node = FindOrAddChild(kind << 28 | (id & 0x0FFFFFFFu));
    m_currentNode = node;
    if (m_scopeCount == m_scopeCapacity) {
        m_scopes = GrowArray(m_scopes, m_scopeCount, m_scopeCapacity + INITIAL_SCOPES);
        m_scopeCapacity += INITIAL_SCOPES;
    }
    // The reference is taken only after any growth above, which would have left it pointing into
    // the freed array.
    ProfileScope& scope = m_scopes[m_scopeCount++];
    scope = ProfileScope{kind, id, node, 0};
    const uint64_t t2 = Clock();
    m_overhead += t2 - t1;
    // With overhead 40, t1 1,000 and t2 1,003, the overhead becomes 43 and the start 960, the same
    // as 1,000 - 40. The three microseconds spent here therefore count neither for this scope nor
    // for those around it.
    scope.start = t2 - m_overhead;
}

void CProfiler::Pop()
{
    if (!m_initialised || m_scopeCount == 0)
        return;
    // Read before the bookkeeping, so that the work below is not charged to the scope being
    // closed.
    const uint64_t now = Now();
    const ProfileScope scope = m_scopes[--m_scopeCount];
    // The values are unsigned, so a start later than now has to give 0 instead of wrapping to a
    // huge time.
    const uint64_t elapsed = now > scope.start ? now - scope.start : 0;
    ProfileNode& node = m_nodes[scope.node];
    ++node.calls;
    // The time includes that of nested scopes, whose own nodes count it as well.
    node.time += elapsed;
    node.frameTime += static_cast<uint32_t>(elapsed);
    // Goes back to the scope that is now on top, or to the root when none is open.
    m_currentNode = m_scopeCount > 0 ? m_scopes[m_scopeCount - 1].node : 0;
}

void CProfiler::BeginStep()
{
    if (!m_initialised)
        return;
    m_stepStart = Now();
    m_lastStepTime = 0;
    Push(PROFILE_SECTION, PROFILE_DO_A_STEP);
}

// Closes the scope that BeginStep opened, so scopes pushed in between must already be popped. The
// step time is kept for AppendSample as well as added to the total.
void CProfiler::EndStep()
{
    if (!m_initialised)
        return;
    Pop();
    m_lastStepTime = Now() - m_stepStart;
    m_stepTimeTotal += m_lastStepTime;
}

void CProfiler::AppendSample(uint32_t frameTime)
{
    // Has to match what is written below: three words, plus three for each node once there is more
    // than the root. Five nodes need 18 words.
    const uint32_t needed = 3 + (m_nodeCount >= 2 ? m_nodeCount * 3 : 0);
    if (m_sampleCount + needed > m_sampleCapacity) {
        // Starting from at least 16 keeps the doubling from being stuck at zero.
        uint32_t capacity = std::max<uint32_t>(m_sampleCapacity, 16);
        while (m_sampleCount + needed > capacity)
            capacity *= 2;
        m_samples = GrowArray(m_samples, m_sampleCount, capacity);
        m_sampleCapacity = capacity;
    }
    m_samples[m_sampleCount++] = frameTime;
    m_samples[m_sampleCount++] = static_cast<uint32_t>(m_lastStepTime);
    m_samples[m_sampleCount++] = m_nodeCount;
    if (m_nodeCount < 2)
        return;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        ProfileNode& node = m_nodes[i];
        // Kind and id are joined in decimal, as in WriteToDebugger: kind 2 with id 5 gives 200005.
        m_samples[m_sampleCount++] = (node.key >> 28) * 100000 + (node.key & 0x0FFFFFFFu);
        m_samples[m_sampleCount++] = node.frameTime;
        // Starts the next frame's sample from zero, while calls and time go on adding up.
        node.frameTime = 0;
        // Sibling in the upper 16 bits, first child in the lower. A missing link becomes 0xFFFF,
        // so sibling 7 without a child gives 0x0007FFFF.
        m_samples[m_sampleCount++] = (static_cast<uint32_t>(node.nextSibling) & 0xFFFFu) << 16 |
                                     (static_cast<uint32_t>(node.firstChild) & 0xFFFFu);
    }
}

void CProfiler::EndFrame()
{
    // Cleared even when profiling is off, because WriteToDebugger sends no data while a frame is
    // open.
    m_frameOpen = false;
    if (!g_ProfilerActive || !m_initialised)
        return;
    ++m_frameCount;
    const uint64_t now = Now();
    const uint64_t frameTime = now > m_frameStart ? now - m_frameStart : 0;
    m_frameTimeTotal += frameTime;
    if (m_sampleMode)
        AppendSample(static_cast<uint32_t>(frameTime));
    if (m_fileMode && m_dumpInterval > 0) {
        const uint64_t clock = Clock();
        // The first frame only starts the interval. With 5 seconds set, the dump comes at the
        // first frame end more than 5,000,000 microseconds later; an interval of 0 leaves out
        // these timed dumps.
        if (!m_dumpTimeSet) {
            m_lastDumpTime = clock;
            m_dumpTimeSet = true;
        } else if (clock - m_lastDumpTime > static_cast<uint64_t>(m_dumpInterval) * 1000000u) {
            Dump();
            m_lastDumpTime = clock;
        }
    }
}

void CProfiler::WriteToDebugger(IBuffer* buffer)
{
    // A single zero stands for the whole block when there is nothing to send. An open frame is
    // refused because the reset below would discard the nodes its scopes refer to.
    if (!m_initialised || m_frameOpen || m_frameCount == 0) {
        buffer->WriteNumber(BUFFER_S32, 0);
        return;
    }
    buffer->WriteNumber(BUFFER_S32, m_frameCount);
    buffer->WriteNumber(BUFFER_F32, static_cast<double>(m_frameTimeTotal) / 1000.0);
    buffer->WriteNumber(BUFFER_F32, static_cast<double>(m_stepTimeTotal) / 1000.0);
    buffer->WriteNumber(BUFFER_F32, static_cast<double>(m_framePeriodTotal) / 1000.0);
    buffer->WriteNumber(BUFFER_S32, m_nodeCount);
    if (m_nodeCount >= 2) {
        for (uint32_t i = 0; i < m_nodeCount; ++i) {
            const ProfileNode& node = m_nodes[i];
            buffer->WriteNumber(BUFFER_U32, (node.key >> 28) * 100000 + (node.key & 0x0FFFFFFFu));
            buffer->WriteNumber(BUFFER_U32, static_cast<uint32_t>(node.calls));
            buffer->WriteNumber(BUFFER_U32, static_cast<uint32_t>(node.time));
            buffer->WriteNumber(BUFFER_S32, node.firstChild);
            buffer->WriteNumber(BUFFER_S32, node.nextSibling);
        }
    }
    if (m_sampleMode) {
        buffer->WriteNumber(BUFFER_U32, 1);
        buffer->WriteBlock(m_samples, 4, static_cast<int32_t>(m_sampleCount));
    } else {
        buffer->WriteNumber(BUFFER_U32, 0);
    }
    // Each full block therefore covers only the frames since the one before it.
    ResetCounters();
}

// Leaves the counters running, so a later dump replaces the file with totals that include the
// earlier frames.
void CProfiler::Dump()
{
    if (m_fileName == nullptr)
        return;
    DebugConsole.Output("Dumping profile data to %s\n", m_fileName);
    // The player named this file on the command line: it is written where they asked.
    std::string failure;
    const bool written = LoadSave_WriteFileWith(
        m_fileName,
        [](FILE* file, void* profiler) {
            static_cast<CProfiler*>(profiler)->WriteDump(file);
            return true;
        },
        this, &failure);
    if (!written) {
        m_dumpError = failure;
        DebugConsole.Output("...FAILED to open file\n");
    }
}

void CProfiler::WriteDump(FILE* file)
{
    // The name table is built at the first dump and kept until Free. It holds copies, so it does
    // not depend on the code entries staying alive.
    if (m_codeNames == nullptr && g_CCodeCount > 0) {
        int32_t highest = -1;
        for (CCode* code = g_pCCodeList; code != nullptr; code = code->next)
            highest = std::max(highest, code->index);
        m_codeNameCount = highest + 1;
        // The extra slot keeps the size above zero even if no entry has a usable index.
        m_codeNames = static_cast<char**>(
            MemoryManager::Alloc(sizeof(char*) * static_cast<uint64_t>(m_codeNameCount + 1), __FILE__, __LINE__, true));
        for (CCode* code = g_pCCodeList; code != nullptr; code = code->next) {
            if (code->index >= 0 && code->name != nullptr && m_codeNames[code->index] == nullptr)
                m_codeNames[code->index] = KKStrDup(code->name);
        }
    }
    // Folds the tree into one entry for each key, leaving out the root. A function with 3 calls
    // and 2,000 microseconds under one parent and 1 call and 500 under another becomes 4 calls and
    // 2,500.
    std::vector<MergedEntry> merged;
    for (uint32_t i = 1; i < m_nodeCount; ++i) {
        const ProfileNode& node = m_nodes[i];
        auto at = std::find_if(merged.begin(), merged.end(), [&](const MergedEntry& e) { return e.key == node.key; });
        if (at == merged.end())
            merged.push_back({node.key, node.calls, node.time});
        else {
            at->calls += node.calls;
            at->time += node.time;
        }
    }
    // Slowest first; entries with equal times stay in the order in which they were first met.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MergedEntry& a, const MergedEntry& b) { return a.time > b.time; });
    const char* osName =
        kHostOsType >= 0 && kHostOsType < static_cast<int32_t>(std::size(OS_NAMES)) ? OS_NAMES[kHostOsType] : "?";
    std::fprintf(file, "%s (%s)\n\n", m_gamePath != nullptr ? m_gamePath : "", osName);
    // At least 1, so a dump before the first counted frame does not divide by zero.
    const double frames = m_frameCount > 0 ? m_frameCount : 1.0;
    std::fprintf(file, "%-30s %d\n", "Frame Count:", m_frameCount);
    std::fprintf(file, "%-30s %d\n", "Frame total ms:", static_cast<int32_t>(m_frameTimeTotal / 1000));
    std::fprintf(file, "%-30s %.2f\n",
                 "Average frame time(ms):", static_cast<double>(m_frameTimeTotal) / 1000.0 / frames);
    std::fprintf(file, "%-30s %.2f\n",
                 "Average step time(ms):", static_cast<double>(m_stepTimeTotal) / 1000.0 / frames);
    std::fprintf(file, "\n");
    std::fprintf(file, "%-50s %-12s %-12s %s\n", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const MergedEntry& entry : merged) {
        const uint32_t kind = entry.key >> 28;
        const uint32_t id = entry.key & 0x0FFFFFFFu;
        // Stays in place for an id outside its table or a code entry without a name.
        char name[80] = "<?>";
        if (kind == PROFILE_SECTION && id < PROFILE_SECTION_COUNT)
            std::snprintf(name, sizeof(name), "[%s]", SECTION_NAMES[id]);
        else if (kind == PROFILE_CODE && static_cast<int32_t>(id) < m_codeNameCount && m_codeNames[id] != nullptr)
            std::snprintf(name, sizeof(name), "%s", m_codeNames[id]);
        else if (kind == PROFILE_BUILTIN && static_cast<int32_t>(id) < g_BuiltinFunctions.count)
            std::snprintf(name, sizeof(name), "%s", g_BuiltinFunctions.records[id].name);
        // A node whose scope was never popped has no calls, so the divisor is kept at 1.
        const double calls = entry.calls > 0 ? static_cast<double>(entry.calls) : 1.0;
        // Microseconds become milliseconds: 32,000 over 16 frames and 64 calls prints 2.000 per
        // frame, 0.500 per call and 4.000 calls per frame.
        std::fprintf(file, "%-50s %-12.3f %-12.3f %.3f\n", name, static_cast<double>(entry.time) / frames * 0.001,
                     static_cast<double>(entry.time) / calls * 0.001, static_cast<double>(entry.calls) / frames);
    }
}

void CProfiler::DumpAtEnd()
{
    if (m_fileMode && m_fileName != nullptr)
        Dump();
}
