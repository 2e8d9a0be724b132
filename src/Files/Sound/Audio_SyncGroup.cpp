#include "Files/Sound/Audio_SyncGroup.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"
#include "Host/Audio/VorbisLibrary.h"
#include "Host/Os/Clock.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kBlockBytes = 16384;
constexpr uint32_t kPeriodMs = 16;
constexpr int32_t kGroupGrowth = 8;

enum : uint32_t { kIdle = 0, kPlaying = 3, kLooping = 4, kEnded = 5 };

struct SyncMember {
    OggVorbis_File vf{};
    MemoryStream memory;
    const vorbis_info* info = nullptr;
    uint32_t state = kIdle;
    // Shared with the main thread under the group's lock.
    uint8_t active = 0;
    uint8_t command = 0;
    cAudio_Sound* requestedSound = nullptr;
    float targetGain = 1.0f;
    // The thread's own.
    cAudio_Sound* sound = nullptr;
    float previousGain = 1.0f;
    float gain = 1.0f;
    int64_t position = 0;
    int64_t length = std::numeric_limits<int64_t>::max();
    int32_t buffersConsumed = 0;
    uint8_t pcm[kBlockBytes] = {};
};

struct COggSyncGroup {
    std::string log;
    bool failed = false;
    bool quit = false;
    std::vector<std::unique_ptr<SyncMember>> members;
    int32_t memberCount = 0;
    int32_t played = 0;
    int32_t index = 0;
    int64_t position = 0;     // frames decoded: the furthest member, capped at the longest
    int64_t playedFrames = 0; // frames of the blocks the source has played to the end
    int32_t failCount = 0;
    int32_t rate = 44100;
    ALenum format = AL_FORMAT_STEREO16;
    Mutex lock;
    Thread thread;
    bool accepting = true;
    // One-shot requests of the main thread, each the last of its kind: a stop drops a start not yet
    // taken, a start drops a pause or resume, and a pause and a resume drop each other.
    bool stop = false, start = false, pause = false, resume = false;
    bool loop = false;
    bool playing = false;
    // Paused by the game since it last started or resumed (the main thread's own): a start while
    // playing and not paused is answered at once, when it is asked for.
    bool paused = false;
    // Every member has ended: the blocks still queued play out before the group stops (the group's
    // decoding side alone reads and writes it).
    bool draining = false;
    int16_t mix[2][kBlockBytes / 2] = {};
    ALuint buffers[2] = {};
    ALuint source = 0;
    uint32_t half = 0;
};

std::vector<std::unique_ptr<COggSyncGroup>> g_groups;
int32_t g_highWater = 0;
int32_t g_debugGroup = -1;

COggSyncGroup* GroupAt(int32_t group)
{
    if (group < 0 || group >= static_cast<int32_t>(g_groups.size()))
        return nullptr;
    return g_groups[static_cast<size_t>(group)].get();
}

void CloseMember(COggSyncGroup& g, SyncMember& m)
{
    if (m.state != kIdle)
        host::Vorbis().clear(&m.vf);
    m.state = kIdle;
    m.buffersConsumed = 0;
    MutexGuard guard(g.lock);
    m.active = 0;
}

// Decodes one block of the member and adds it into the group's current mix half, its gain ramping
// from the last block's to the sound's current one; the bytes decoded.
uint32_t MixMember(COggSyncGroup& g, SyncMember& m)
{
    uint32_t filled = 0;
    bool rewound = false;
    while (filled < kBlockBytes) {
        int bitstream = 0;
        const long got = host::Vorbis().read(&m.vf, reinterpret_cast<char*>(m.pcm + filled),
                                             static_cast<int>(kBlockBytes - filled), 0, 2, 1, &bitstream);
        if (got == 0) {
            if (!g.loop || rewound || m.length <= 0)
                break;
            const int error = host::Vorbis().pcm_seek(&m.vf, host::Vorbis().pcm_tell(&m.vf) % m.length);
            if (error != 0) {
                OggLog_Append(g.log, g.lock, "ov_pcm_seek error %d\n", error);
                break;
            }
            rewound = true;
            continue;
        }
        if (got < 0) {
            OggLog_Append(g.log, g.lock, "ov_read error: %d\n", static_cast<int>(got));
            return 0;
        }
        rewound = false;
        filled += static_cast<uint32_t>(got);
    }
    if (filled == 0)
        return 0;
    const uint32_t count = filled / 2;
    const auto* in = reinterpret_cast<const int16_t*>(m.pcm);
    int16_t* out = g.mix[g.half];
    const float g0 = m.previousGain, g1 = m.gain;
    for (uint32_t i = 0; i < count; ++i) {
        const float gain = g0 + (static_cast<float>(i) / static_cast<float>(count)) * (g1 - g0);
        const auto sum = static_cast<int32_t>(gain * static_cast<float>(in[i]) + static_cast<float>(out[i]));
        out[i] = static_cast<int16_t>(std::clamp(sum, -32767, 32767));
    }
    m.previousGain = m.gain;
    const int channels = m.info != nullptr && m.info->channels > 0 ? m.info->channels : 1;
    m.position += filled / (static_cast<uint32_t>(channels) * 2);
    if (g.loop && m.length > 0)
        m.position %= m.length;
    return filled;
}

// One block of every played member into the current half; the largest count of bytes mixed.
uint32_t MixBlock(COggSyncGroup& g)
{
    uint32_t largest = 0;
    int64_t position = 0, length = 0;
    bool anyActive = false;
    for (int32_t i = 0; i < g.played; ++i) {
        SyncMember& m = *g.members[static_cast<size_t>(i)];
        if (m.state == kIdle)
            continue;
        ++m.buffersConsumed;
        if (host::Vorbis().pcm_tell(&m.vf) != m.position && m.position <= m.length)
            host::Vorbis().pcm_seek(&m.vf, m.position);
        const uint32_t bytes = MixMember(g, m);
        if (bytes == 0)
            m.state = kEnded;
        largest = std::max(largest, bytes);
        if (m.state == kEnded) {
            CloseMember(g, m);
            continue;
        }
        anyActive = true;
        position = std::max(position, m.position);
        length = std::max(length, m.length);
    }
    g.draining = !anyActive;
    MutexGuard guard(g.lock);
    g.position = std::min(position, length);
    return largest;
}

void StartGroup(COggSyncGroup& g)
{
    std::memset(g.mix, 0, sizeof(g.mix));
    g.played = 0;
    for (int32_t i = 0; i < g.memberCount; ++i)
        if (g.members[static_cast<size_t>(i)]->sound != nullptr)
            g.played = i + 1;
    g.draining = false;
    {
        MutexGuard guard(g.lock);
        g.position = 0;
        g.playedFrames = 0;
    }
    g.half = 0;
    for (int32_t i = 0; i < g.played; ++i) {
        SyncMember& m = *g.members[static_cast<size_t>(i)];
        m.position = 0;
        if (m.sound == nullptr)
            continue;
        m.previousGain = m.gain;
        if (m.state != kIdle)
            CloseMember(g, m);
        if (OggStream_Open(m.sound, &m.vf, &m.memory) != 0) {
            OggLog_Append(g.log, g.lock, "failed to open stream file!");
            MutexGuard guard(g.lock);
            g.failed = true;
            return;
        }
        {
            MutexGuard guard(g.lock);
            m.active = 1;
        }
        m.state = g.loop ? kLooping : kPlaying;
        m.info = host::Vorbis().info(&m.vf, -1);
        m.buffersConsumed = 0;
        const ogg_int64_t total = host::Vorbis().pcm_total(&m.vf, -1);
        m.length = total > 0 ? total : std::numeric_limits<int64_t>::max();
    }
    const SyncMember& first = *g.members[0];
    if (first.info != nullptr) {
        g.format = first.info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        g.rate = static_cast<int32_t>(first.info->rate);
    }
    MixBlock(g);
    alBufferData(g.buffers[0], g.format, g.mix[0], kBlockBytes, g.rate);
    g.half = 1;
    MixBlock(g);
    alBufferData(g.buffers[1], g.format, g.mix[1], kBlockBytes, g.rate);
    alSourceQueueBuffers(g.source, 2, g.buffers);
    alSourcePlay(g.source);
    alSourcef(g.source, AL_GAIN, 1.0f);
    g.half = 0;
}

// Takes the next block the source has played to the end off its queue; 0 when none has.
ALuint UnqueuePlayed(COggSyncGroup& g)
{
    ALint processed = 0;
    alGetSourcei(g.source, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return 0;
    ALuint name = 0;
    alSourceUnqueueBuffers(g.source, 1, &name);
    MutexGuard guard(g.lock);
    g.playedFrames += g.format == AL_FORMAT_MONO16 ? kBlockBytes / 2 : kBlockBytes / 4;
    return name;
}

void Refill(COggSyncGroup& g)
{
    for (ALuint name = UnqueuePlayed(g); name != 0; name = UnqueuePlayed(g)) {
        std::memset(g.mix[g.half], 0, kBlockBytes);
        MixBlock(g);
        // A block after every member's end holds nothing to hear: the queue plays out without it.
        if (g.draining)
            return;
        alBufferData(name, g.format, g.mix[g.half], kBlockBytes, g.rate);
        g.half ^= 1;
        alSourceQueueBuffers(g.source, 1, &name);
    }
}

// The source stopped with nothing queued: the group plays nothing until it starts again.
void StopSource(COggSyncGroup& g)
{
    alSourceStop(g.source);
    AL_UnqueueAll(g.source);
    g.played = 0;
    g.draining = false;
}

// After every member has ended: the blocks played are let go without new ones, and once the source
// has played the last of them out the group stops.
void Drain(COggSyncGroup& g, ALint state)
{
    while (UnqueuePlayed(g) != 0) {
    }
    ALint queued = 0;
    alGetSourcei(g.source, AL_BUFFERS_QUEUED, &queued);
    if (state != AL_STOPPED && queued > 0)
        return;
    StopSource(g);
    MutexGuard guard(g.lock);
    g.playing = false;
}

// One pass of the group's decoding: the commands taken from the main thread, then the refills;
// false once the group is to end.
bool SyncPass(COggSyncGroup& g)
{
    bool start = false, stop = false, pause = false, resume = false, quit = false;
    {
        MutexGuard guard(g.lock);
        start = g.start;
        stop = g.stop;
        pause = g.pause;
        resume = g.resume;
        quit = g.quit || g.failed;
        g.start = g.stop = g.pause = g.resume = false;
        for (const std::unique_ptr<SyncMember>& m : g.members) {
            m->command = 0;
            m->sound = m->requestedSound;
            m->gain = m->targetGain;
        }
    }
    if (quit)
        return false;
    ALint state = 0;
    alGetSourcei(g.source, AL_SOURCE_STATE, &state);
    if (start) {
        // A start that reaches here starts the group over, from whatever the source holds (paused,
        // or stopped in the same frame): a start on a playing group was answered when it was made.
        StopSource(g);
        StartGroup(g);
        alGetSourcei(g.source, AL_SOURCE_STATE, &state);
        stop = false;
    }
    if (stop) {
        StopSource(g);
    } else if (g.draining) {
        Drain(g, state);
    } else if (g.played > 0 && state == AL_STOPPED) {
        Refill(g);
        alSourcePlay(g.source);
        ++g.failCount;
    } else if (state == AL_PLAYING) {
        Refill(g);
    }
    if (pause && state == AL_PLAYING)
        alSourcePause(g.source);
    if (resume && state == AL_PAUSED)
        alSourcePlay(g.source);
    return true;
}

// The group's source stopped and its members closed, as its decoding ends.
void EndGroup(COggSyncGroup& g)
{
    StopSource(g);
    for (const std::unique_ptr<SyncMember>& m : g.members)
        CloseMember(g, *m);
    MutexGuard guard(g.lock);
    g.playing = false;
}

int64_t SyncThread(Thread* thread)
{
    auto& g = *static_cast<COggSyncGroup*>(thread->userArg);
    for (;;) {
        const int64_t began = Timing_Time();
        if (!SyncPass(g))
            break;
        const int64_t spentMs = (Timing_Time() - began) / 1000;
        if (static_cast<int64_t>(kPeriodMs) - spentMs >= 1)
            Sleep_ms(static_cast<uint32_t>(kPeriodMs - spentMs));
    }
    EndGroup(g);
    return 0;
}

void FreeGroup(int32_t index)
{
    COggSyncGroup* g = GroupAt(index);
    if (g == nullptr)
        return;
    {
        MutexGuard guard(g->lock);
        g->quit = true;
    }
    if (g->thread.joinable)
        g->thread.Join();
    else
        EndGroup(*g);
    if (!g->log.empty())
        DebugConsole.Output("ThreadIndex:(%d): %s", g->index, g->log.c_str());
    alDeleteSources(1, &g->source);
    alDeleteBuffers(2, g->buffers);
    g->lock.Destroy();
    g_groups[static_cast<size_t>(index)].reset();
}

template <typename Change> void Command(int32_t group, Change change)
{
    if (COggSyncGroup* g = GroupAt(group)) {
        MutexGuard guard(g->lock);
        change(*g);
    }
}
} // namespace

int32_t Audio_CreateSyncGroup(bool loop)
{
    if (!Audio_IsActive())
        return -1;
    int32_t slot = 0;
    while (slot < g_highWater && g_groups[static_cast<size_t>(slot)] != nullptr)
        ++slot;
    if (slot == static_cast<int32_t>(g_groups.size()))
        g_groups.resize(g_groups.size() + kGroupGrowth);
    g_highWater = std::max(g_highWater, slot + 1);
    auto group = std::make_unique<COggSyncGroup>();
    COggSyncGroup& g = *group;
    g.index = slot;
    g.loop = loop;
    const int32_t capacity = std::max(1, Audio_SourceCount() / 4);
    for (int32_t i = 0; i < capacity; ++i)
        g.members.push_back(std::make_unique<SyncMember>());
    alGenSources(1, &g.source);
    alGenBuffers(2, g.buffers);
    alSourcef(g.source, AL_GAIN, 0.0f);
    alSourcei(g.source, AL_DISTANCE_MODEL, 0);
    alSourcei(g.source, AL_SOURCE_NO_PAN, 1);
    g.lock.Init("OggMutex");
    g.thread.userArg = &g;
    // Rendering in step with the game, the render step runs the group's passes before each block.
    if (!AL_NullRendering() && !g.thread.Start(SyncThread, &g, 0)) {
        DebugConsole.Output("Error %d creating ogg thread\n", static_cast<int32_t>(g.thread.lastError));
        alDeleteSources(1, &g.source);
        alDeleteBuffers(2, g.buffers);
        g.lock.Destroy();
        return -1;
    }
    g_groups[static_cast<size_t>(slot)] = std::move(group);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("OpenAL error: %d (%s)\n", error, "Audio_CreateSyncGroup");
    return slot;
}

void Audio_DestroySyncGroup(int32_t group)
{
    FreeGroup(group);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    COggSyncGroup* g = GroupAt(group);
    if (g == nullptr)
        return -1;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg()) {
        DebugConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!Audio_SoundGroupLoaded(sound)) {
        DebugConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    if (sound->streamed != 0)
        Audio_ResolveStreamPath(sound);
    if (sound->streamed != 0 && sound->resolvedPath == nullptr)
        return -1;
    if (!g->accepting)
        return -1;
    if (g->memberCount >= static_cast<int32_t>(g->members.size())) {
        DebugConsole.Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    const int32_t index = g->memberCount++;
    MutexGuard guard(g->lock);
    SyncMember& m = *g->members[static_cast<size_t>(index)];
    m.active = 1;
    m.command = 1;
    m.requestedSound = sound;
    m.targetGain = sound->gain;
    return index;
}

void Audio_StartSyncGroup(int32_t group)
{
    Command(group, [](COggSyncGroup& g) {
        if (g.memberCount == 0)
            return;
        // Answered here rather than by the group's thread, so that the game sees the same answer
        // however the thread's passes fall between its frames.
        if (g.playing && !g.paused) {
            OggLog_Append(g.log, g.lock, "OggSyncThread already playing, ignoring new play request\n");
            return;
        }
        g.start = true;
        g.pause = g.resume = false;
        g.playing = true;
        g.paused = false;
    });
}

void Audio_StopSyncGroup(int32_t group)
{
    Command(group, [](COggSyncGroup& g) {
        g.stop = true;
        g.start = false;
        g.playing = false;
        g.paused = false;
    });
}

void Audio_PauseSyncGroup(int32_t group)
{
    Command(group, [](COggSyncGroup& g) {
        g.pause = true;
        g.resume = false;
        g.paused = g.playing;
    });
}

void Audio_ResumeSyncGroup(int32_t group)
{
    Command(group, [](COggSyncGroup& g) {
        g.resume = true;
        g.pause = false;
        g.paused = false;
    });
}

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    bool playing = false;
    Command(group, [&](COggSyncGroup& g) { playing = g.playing; });
    return playing;
}

float Audio_SyncGroupGetTrackPos(int32_t group)
{
    COggSyncGroup* g = GroupAt(group);
    if (g == nullptr)
        return -1.0f;
    // Where playback stands: the frames of the blocks played out and the offset into the current
    // one, never past what has been decoded (the decoder runs two blocks ahead).
    cAudio_Sound* first = nullptr;
    int64_t played = 0, decoded = 0;
    {
        MutexGuard guard(g->lock);
        first = g->members[0]->requestedSound;
        played = g->playedFrames;
        decoded = g->position;
    }
    int32_t rate = 44100;
    if (first != nullptr) {
        Audio_ReadOggInfo(first);
        if (first->sampleRate > 0)
            rate = first->sampleRate;
    }
    ALint offset = 0;
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
    const int64_t position = g->loop ? played + offset : std::min<int64_t>(played + offset, decoded);
    return static_cast<float>(static_cast<double>(position) / rate);
}

void Audio_SyncGroupsUpdate()
{
    for (int32_t i = 0; i < g_highWater; ++i) {
        COggSyncGroup* g = GroupAt(i);
        if (g == nullptr)
            continue;
        bool failed = false;
        {
            MutexGuard guard(g->lock);
            if (!g->log.empty()) {
                DebugConsole.Output("ThreadIndex:(%d): %s", g->index, g->log.c_str());
                g->log.clear();
            }
            failed = g->failed;
            for (const std::unique_ptr<SyncMember>& m : g->members)
                if (m->requestedSound != nullptr)
                    m->targetGain = m->requestedSound->gain;
        }
        if (failed)
            FreeGroup(i);
    }
}

void Audio_SyncGroupsRenderPoll()
{
    for (int32_t i = 0; i < g_highWater; ++i)
        if (COggSyncGroup* g = GroupAt(i); g != nullptr && !g->thread.joinable)
            SyncPass(*g);
}

void Audio_FreeSyncGroups()
{
    for (int32_t i = 0; i < static_cast<int32_t>(g_groups.size()); ++i)
        FreeGroup(i);
    g_groups.clear();
    g_highWater = 0;
}

void Audio_SetSyncDebugGroup(int32_t group)
{
    g_debugGroup = group;
}

void Audio_DrawSyncDebug()
{
    constexpr float kLine = 14.0f;
    constexpr uint32_t kOutline = 0xFF000000u;
    COggSyncGroup* g = GroupAt(g_debugGroup);
    float y = 100.0f;
    if (g == nullptr) {
        AudioDebug_Text(10, static_cast<int32_t>(y), kOutline, 0xFFFFFFFFu, "Audio Sync Count %d", g_highWater);
        return;
    }
    ALint state = 0, queued = 0, offset = 0;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
    const uint32_t colour = state == AL_PLAYING   ? 0xFF00FF00u
                            : state == AL_PAUSED  ? 0xFF00FFFFu
                            : state == AL_STOPPED ? 0xFF0000FFu
                                                  : 0xFFFFFFFFu;
    MutexGuard guard(g->lock);
    AudioDebug_Text(10, static_cast<int32_t>(y), kOutline, 0xFFFFFFFFu,
                    "Audio Sync Count %d Debug %d, %d channels, %d fails", g_highWater, g_debugGroup, g->memberCount,
                    g->failCount);
    y += kLine;
    const int32_t frames = g->format == AL_FORMAT_MONO16 ? kBlockBytes / 2 : kBlockBytes / 4;
    for (ALint i = 0; i < queued; ++i) {
        const float x = 10.0f + static_cast<float>(i) * 105.0f;
        g_AudioDebugDrawing.fillRect(x, y, x + 100.0f, y + kLine, colour);
        if (i == 0) {
            const float at = x + static_cast<float>(offset) * 100.0f / static_cast<float>(frames);
            g_AudioDebugDrawing.fillRect(at, y, at + 1.0f, y + kLine, 0xFFFF0000u);
        }
    }
    y += kLine;
    AudioDebug_Text(10, static_cast<int32_t>(y), kOutline, 0xFFFFFFFFu, "%d buffers queued", queued);
    for (int32_t i = 0; i < g->memberCount; ++i) {
        const cAudio_Sound* sound = g->members[static_cast<size_t>(i)]->requestedSound;
        y += kLine;
        AudioDebug_Text(10, static_cast<int32_t>(y), kOutline, colour,
                        "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                        sound != nullptr && sound->fileName != nullptr ? sound->fileName : "",
                        static_cast<long long>(sound != nullptr ? sound->compressedLength : 0),
                        sound != nullptr ? sound->channels : 0, sound != nullptr ? sound->sampleRate : 0,
                        static_cast<long long>(g->position),
                        static_cast<long long>(sound != nullptr ? sound->totalSamples : 0));
    }
}
