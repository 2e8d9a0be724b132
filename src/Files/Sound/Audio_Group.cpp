/*
 * Keeps the table of audio groups and moves those from 1 up through unloaded, loading, loaded and
 * unloading. A load reads and checks the side file on the calling thread, then normally prepares
 * the sounds on a worker; AudioGroup_Tick sees that the worker has ended, marks the group loaded
 * and queues the event. An unload stops the voices at once, but the buffers and file image go only
 * in a tick that finds the group idle. AudioGroup_Load and then AudioGroup_AssignSounds must run
 * first, since a group with no sounds counted refuses to load.
 */
#include "Files/Sound/Audio_Group.h"

#include "Files/Base/Console.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/LoadSave.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int32_t kEventAudioGroup = 72;
// The chunk's tag sits at byte 8 and its size at byte 12, so its contents start at byte 16.
constexpr uint32_t kGroupHeaderBytes = 16;

enum GroupState : uint32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
// Indexed by GroupState, so the two must keep the same order.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Held through a unique_ptr so that its address stays fixed while the table grows: the worker
// keeps a raw pointer to it.
struct CAudioGroup {
    uint32_t state = kUnloaded;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t loadedCount = 0;
    int32_t percent = 0;
    bool threadStarted = false;
    char* fileImage = nullptr;
    int32_t fileSize = 0;
    std::string name;
    std::unique_ptr<Thread> thread;
    Mutex lock;
    std::vector<cAudio_Sound*> sounds;

    // The worker is joined first because it still takes the lock and writes the counters until it
    // ends.
    ~CAudioGroup()
    {
        if (thread != nullptr && thread->joinable)
            thread->Join();
        MemoryManager::Free(fileImage);
        if (lock.IsInitialised())
            lock.Destroy();
    }
};

std::vector<std::unique_ptr<CAudioGroup>> g_groups;

// Null for an index outside the table. Group 0 is a valid entry here, so callers that must not
// touch it check for that themselves.
CAudioGroup* GroupAt(int32_t group)
{
    if (group < 0 || group >= static_cast<int32_t>(g_groups.size()))
        return nullptr;
    return g_groups[static_cast<size_t>(group)].get();
}

void SetState(CAudioGroup& g, uint32_t state)
{
    g.state = state;
    DebugConsole.Output("Audio group %d -> %s\n", g.index, kStateNames[state]);
}

void LoadGroupSounds(CAudioGroup& g)
{
    for (int32_t i = 0; i < Audio_SoundCount(); ++i) {
        cAudio_Sound* sound = Audio_GetSound(i);
        if (sound == nullptr || sound->group != g.index)
            continue;
        Audio_PrepareSound(sound, g.index);
        // Taken only for the counters, after the slow preparation, so a progress query does not
        // wait for a whole sound.
        MutexGuard guard(g.lock);
        ++g.loadedCount;
        // Whole percent, rounded down: 3 of 7 sounds give 300 / 7 = 42. A count of zero gives 100
        // instead of a division by zero.
        g.percent = g.soundCount > 0 ? g.loadedCount * 100 / g.soundCount : 100;
    }
}

int64_t GroupThread(Thread* thread)
{
    LoadGroupSounds(*static_cast<CAudioGroup*>(thread->userArg));
    return 0;
}
} // namespace

bool AudioGroup_Load(const FormChunk& chunk)
{
    ErrorConsole->Output("AudioGroup_Load()\n");
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the audio group count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    g_groups.clear();
    const ByteReader file = chunk.File();
    for (uint32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<CAudioGroup>();
        group->index = static_cast<int32_t>(i);
        // The entry is the offset of a record that starts with the offset of the name, hence two
        // reads. An entry of 0 still gets a group, with an empty name, so that indices stay in
        // line with the table.
        const uint32_t offset = r.U32();
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (offset != 0 &&
            (!file.ReadAt(offset, nameOffset) || !Form_ReadString(file, nameOffset, &name, "audio group name")))
            return false;
        group->name = name != nullptr ? name : "";
        g_groups.push_back(std::move(group));
    }
    Audio_SetGroupTableEmpty(g_groups.empty());
    return true;
}

// Counts and lists are emptied first, so a repeated call rebuilds them instead of doubling them.
// Sounds whose group lies outside the table are skipped.
void AudioGroup_AssignSounds()
{
    for (const std::unique_ptr<CAudioGroup>& g : g_groups) {
        g->soundCount = 0;
        g->sounds.clear();
    }
    for (int32_t i = 0; i < Audio_SoundCount(); ++i) {
        cAudio_Sound* sound = Audio_GetSound(i);
        if (CAudioGroup* g = sound != nullptr ? GroupAt(sound->group) : nullptr) {
            ++g->soundCount;
            g->sounds.push_back(sound);
        }
    }
}

// True means that the load was accepted, not that it is complete. Group 0 is refused, and so is a
// group in any state but unloaded.
bool AudioGroup_StartLoad(int32_t group)
{
    CAudioGroup* g = group >= 1 ? GroupAt(group) : nullptr;
    if (!Audio_IsActive() || g == nullptr || g->soundCount == 0 || g->state != kUnloaded)
        return false;
    char fileName[129];
    std::snprintf(fileName, sizeof(fileName), "audiogroup%d.dat", group);
    int32_t size = 0;
    char* image = LoadSave_ReadBundleFile(fileName, &size);
    if (image == nullptr) {
        DebugConsole.Output("Failed to load %s\n", fileName);
        return false;
    }
    const ByteReader file(reinterpret_cast<const uint8_t*>(image), static_cast<size_t>(size));
    uint32_t tag = 0, chunkSize = 0;
    const bool tagged = file.ReadAt(8, tag) && std::memcmp(&tag, "AUDO", 4) == 0;
    // The order of the tests matters: reading four bytes at 12 proves that the file has at least
    // 16, so size - 16 cannot wrap. A chunk that claims 5000 bytes in a file of 1016 is cut to
    // 1000.
    if (!tagged || !file.ReadAt(12, chunkSize) || chunkSize == 0 ||
        !Audio_WAVsOf(file, kGroupHeaderBytes, std::min<uint32_t>(chunkSize, static_cast<uint32_t>(size) - 16u),
                      group)) {
        DebugConsole.Output("Format error loading %s\n", fileName);
        MemoryManager::Free(image);
        return false;
    }
    // The group owns the image from here on, until an unload completes or the group is destroyed.
    g->fileImage = image;
    g->fileSize = size;
    SetState(*g, kLoading);
    g->loadedCount = 0;
    g->percent = 0;
    if (!g->lock.IsInitialised())
        g->lock.Init("TermMutex");
    if (g->thread == nullptr)
        g->thread = std::make_unique<Thread>();
    g->thread->userArg = g;
    g->threadStarted = g->thread->Start(GroupThread, g, 1);
    // Without a thread the sounds are prepared here, before returning. The state stays kLoading,
    // so completion and its event are still left to AudioGroup_Tick.
    if (!g->threadStarted)
        LoadGroupSounds(*g);
    return true;
}

bool AudioGroup_Unload(int32_t group)
{
    CAudioGroup* g = group >= 1 ? GroupAt(group) : nullptr;
    if (!Audio_IsActive() || g == nullptr || g->state != kLoaded)
        return false;
    // Set before the voices stop, so AudioGroup_IsLoaded is already false while they wind down.
    SetState(*g, kUnloading);
    Audio_StopGroup(group);
    return true;
}

bool AudioGroup_IsLoaded(int32_t group)
{
    if (group == 0)
        return true;
    const CAudioGroup* g = GroupAt(group);
    return g != nullptr && g->state == kLoaded;
}

// A loading group can report 100 while AudioGroup_IsLoaded is still false, until a tick changes
// its state. An unloading group reports 0.
int32_t AudioGroup_GetProgress(int32_t group)
{
    if (group == 0)
        return 100;
    CAudioGroup* g = GroupAt(group);
    if (g == nullptr)
        return 0;
    if (g->state == kLoaded)
        return 100;
    if (g->state == kLoading) {
        MutexGuard guard(g->lock);
        return g->percent;
    }
    return 0;
}

const char* AudioGroup_GetName(int32_t group)
{
    const CAudioGroup* g = GroupAt(group);
    return g != nullptr ? g->name.c_str() : "<undefined>";
}

void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds)
{
    for (int32_t i = 0; i < Audio_SoundCount(); ++i) {
        const cAudio_Sound* sound = Audio_GetSound(i);
        if (sound != nullptr && sound->group == group)
            Audio_SetSoundGain(i, gain, milliseconds);
    }
}

void Audio_StopGroup(int32_t group)
{
    if (Audio_IsActive())
        Audio_StopGroupVoices(group);
}

void AudioGroup_Tick()
{
    for (size_t i = 1; i < g_groups.size(); ++i) {
        CAudioGroup& g = *g_groups[i];
        if (g.state == kUnloading && Audio_GroupIsIdle(g.index)) {
            // Buffers and data pointers are cleared before the image is freed, so no listed sound
            // keeps a pointer from this load.
            for (cAudio_Sound* sound : g.sounds) {
                if (sound->alBuffer > 0 && alIsBuffer(static_cast<ALuint>(sound->alBuffer))) {
                    const ALuint name = static_cast<ALuint>(sound->alBuffer);
                    alDeleteBuffers(1, &name);
                }
                sound->alBuffer = -1;
                sound->data = nullptr;
                sound->compressedBytes = nullptr;
                sound->compressedLength = 0;
            }
            MemoryManager::Free(g.fileImage);
            g.fileImage = nullptr;
            SetState(g, kUnloaded);
        } else if (g.state == kLoading && g.thread != nullptr && g.thread->running.load() == 0) {
            if (g.threadStarted)
                g.thread->Join();
            SetState(g, kLoaded);
            const int32_t map =
                CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", static_cast<double>(g.index), nullptr);
            Async_QueueMapEvent(map, kEventAudioGroup);
        }
    }
}

// Destroying a group joins its worker, so this can block until a running load ends, and the sounds
// must still exist during that time.
void AudioGroup_FreeAll()
{
    g_groups.clear();
    Audio_SetGroupTableEmpty(true);
}
