/*
 * Streams Ogg Vorbis through decoder threads that share the AL sources out by index modulo
 * kThreads. The main thread leaves command bits in a channel under its thread's lock. UpdateThread
 * takes them at the start of a pass, opens, seeks or closes the decoder, then refills the buffers
 * the source has finished. When a channel ends, its active flag drops and COggAudio_Update resets
 * the voice on the main thread. COggAudio_Setup must run before a play request can find a channel.
 * DecompressOgg and Audio_ReadOggInfo stay outside this machinery and open a decoder of their own
 * on the calling thread.
 */
#include "Files/Sound/Audio_Ogg.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"
#include "Files/Support/LoadSave.h"
#include "Host/Audio/VorbisLibrary.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int32_t kThreads = 4;
// Size of one AL buffer's worth of PCM: 16384 bytes hold 4096 stereo or 8192 mono 16-bit frames.
// At 44,100 Hz stereo that is about 93 ms, so the two buffers cover several 16 ms passes.
constexpr uint32_t kHalfBytes = 16384;
constexpr uint32_t kPeriodMs = 16;
// A whole-sound decode larger than this is refused rather than trusted from the stream header.
constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;

// Bits that can be combined in one request: a looping play from an offset is 1 + 2 + 16 = 19. The
// loop and seek bits qualify a play when they come with it, while a seek alone moves the running
// stream.
enum : uint8_t { kCmdPlay = 1, kCmdLoop = 2, kCmdStop = 8, kCmdSeek = 16 };
// A channel goes from idle through opening and opened to playing or looping, then to ended once
// the decoder has no more data, and back to idle when the source has played what was still queued.
enum : uint32_t { kIdle = 0, kOpening = 1, kOpened = 2, kPlaying = 3, kLooping = 4, kEnded = 5 };

// One AL source with its decoder and two buffers. The decoder side belongs to the owning thread.
// The main thread passes its wishes through the command fields and takes the lock to do so.
struct SOggChannel {
    OggVorbis_File vf{};
    MemoryStream memory;
    // Points into vf, so it is valid just until the decoder is cleared.
    vorbis_info* info = nullptr;
    std::unique_ptr<uint8_t[]> pcm;
    // Which half of pcm the next fill writes, 0 or 1. It flips on each fill to stay in step with
    // the order in which the two buffers come back from the queue.
    uint32_t half = 0;
    ALuint buffers[2] = {};
    ALuint source = 0;
    int32_t channelIndex = -1;
    cAudio_Sound* sound = nullptr;
    uint32_t state = kIdle;
    // Written by the thread, read by the main thread for a voice's position.
    std::atomic<int32_t> startOffsetMs{0};
    std::atomic<int32_t> buffersConsumed{0};
    // Shared with the main thread under the thread's lock.
    uint8_t active = 0;
    // Bits waiting for the thread, which copies them and sets this to zero at the start of a pass.
    // What arrives during the pass waits for the next one.
    uint8_t command = 0;
    // The main thread's side of sound. The thread copies it over when it takes the play command,
    // so the sound being decoded does not change in the middle of a pass.
    cAudio_Sound* requestedSound = nullptr;
    uint32_t listenerMask = 1;
    float seekSeconds = 0.0f;
};

// A decoding thread with its log and channels. COggAudio_Setup creates the record, but the
// channels, the lock and the thread itself come with the first voice that ChannelOf maps to it.
struct COggThread {
    std::string log;
    // The manager's suspended flag as this thread last saw it: a suspension waits for it.
    std::atomic<bool> suspendSeen{false};
    bool quit = false;
    bool started = false;
    bool polled = false; // the thread could not be made: the main thread runs its updates
    // Timing_Time of the last main-thread update, in microseconds. It is used just for a polled
    // thread.
    int64_t lastPoll = 0;
    int32_t index = 0;
    std::vector<std::unique_ptr<SOggChannel>> channels;
    // The command bits taken in the current pass, one entry per channel, so that decoding can go
    // on without holding the lock.
    std::vector<uint8_t> snapshot;
    Mutex lock;
    Thread thread;
};

std::vector<std::unique_ptr<COggThread>> g_threads;
// Read at the start of a pass. While it is set, commands stay in their channels and are taken
// after the resume.
std::atomic<bool> g_oggSuspended{false};
int32_t g_sourceCount = 0;
int32_t g_channelCount = 0;

// Returns a channel to idle, releasing the decoder and emptying the source. The source is stopped
// first because AL hands back just the buffers it has finished with. An idle channel is left
// alone, so closing twice does no harm.
void CloseChannel(COggThread& t, SOggChannel& c)
{
    if (c.state == kIdle)
        return;
    if (c.source != 0) {
        alSourceStop(c.source);
        AL_UnqueueAll(c.source);
    }
    // In the opening state there is no open decoder to clear yet.
    if (c.state != kOpening)
        host::Vorbis().clear(&c.vf);
    c.state = kIdle;
    c.buffersConsumed = 0;
    // COggAudio_SoundInUse reads the sound from the main thread, so the pointer changes under the
    // lock.
    MutexGuard guard(t.lock);
    c.sound = nullptr;
}

// Tells the main thread that the channel is finished. Callers run CloseChannel first, so by the
// time the flag drops the decoder has let go of the sound's bytes.
void Deactivate(COggThread& t, SOggChannel& c)
{
    MutexGuard guard(t.lock);
    c.active = 0;
}

// Decodes up to one half into the AL buffer; the byte count (0 at the end or on an error).
uint32_t FillBuffer(COggThread& t, SOggChannel& c, ALuint buffer, bool looping)
{
    uint8_t* out = c.pcm.get() + c.half * kHalfBytes;
    uint32_t filled = 0;
    bool rewound = false;
    // One decoder read usually yields far less than was asked for, so the loop goes on until the
    // half is full or the stream ends. A looping stream wraps inside the buffer, which leaves no
    // gap at the seam.
    while (filled < kHalfBytes) {
        int bitstream = 0;
        const long got = host::Vorbis().read(&c.vf, reinterpret_cast<char*>(out + filled),
                                             static_cast<int>(kHalfBytes - filled), 0, 2, 1, &bitstream);
        if (got == 0) {
            // One rewind per fill: an empty stream must not spin here.
            if (!looping || rewound)
                break;
            const int error = host::Vorbis().raw_seek(&c.vf, 0);
            if (error != 0) {
                OggLog_Append(t.log, t.lock, "ov_raw_seek error %d\n", error);
                break;
            }
            rewound = true;
            continue;
        }
        // A decoder error gives up the whole fill, including bytes already decoded into this half.
        // The caller sees 0, the same as at the end of the stream.
        if (got < 0) {
            OggLog_Append(t.log, t.lock, "ov_read error: %d\n", static_cast<int>(got));
            c.half ^= 1;
            return 0;
        }
        // Decoded data earns another rewind, so a short loop may repeat within one half: 6000
        // bytes of PCM go in twice and then 4384 bytes more, making 16384.
        rewound = false;
        filled += static_cast<uint32_t>(got);
    }
    if (filled == 0) {
        // The half flips even when nothing was decoded, so each call moves on by one half whatever
        // its result.
        c.half ^= 1;
        return 0;
    }
    const ALenum format = c.info != nullptr && c.info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, out, static_cast<ALsizei>(filled), c.info != nullptr ? c.info->rate : 44100);
    c.half ^= 1;
    return filled;
}

// Fills both buffers from the current decoder position and plays them; false when nothing decoded.
bool PrimeAndPlay(COggThread& t, SOggChannel& c)
{
    // Starting at half 0 pairs buffers[0] with the first half of pcm and buffers[1] with the
    // second. The queue returns them in that order, so later fills write the half whose buffer has
    // just finished.
    c.half = 0;
    const bool looping = c.state == kLooping;
    if (FillBuffer(t, c, c.buffers[0], looping) == 0)
        return false;
    // A sound that fits in one half leaves the second fill empty, and then just one buffer is
    // queued.
    const ALsizei count = FillBuffer(t, c, c.buffers[1], looping) != 0 ? 2 : 1;
    alSourceQueueBuffers(c.source, count, c.buffers);
    // The mask is set right before the play call it is meant for, as it is wherever this code
    // starts a source.
    alSetPlayListenerMask(c.listenerMask);
    alSourcePlay(c.source);
    return true;
}

// Takes a freshly opened decoder to sound. The state is set first because PrimeAndPlay reads it to
// decide whether the fills wrap. If the stream cannot be played or yields nothing, the channel is
// closed and its voice released.
void StartChannel(COggThread& t, SOggChannel& c, bool looping)
{
    c.state = looping ? kLooping : kPlaying;
    c.info = host::Vorbis().info(&c.vf, -1);
    // The channel plays mono or stereo; more channels would be read as stereo at the wrong length.
    if (c.info == nullptr || c.info->channels < 1 || c.info->channels > 2) {
        OggLog_Append(t.log, t.lock, "Ogg stream of %d channels not played\n",
                      c.info != nullptr ? c.info->channels : 0);
        CloseChannel(t, c);
        Deactivate(t, c);
        return;
    }
    c.buffersConsumed = 0;
    // Detaches whatever buffer the source still holds, so the queue starts empty.
    alSourcei(c.source, AL_BUFFER, 0);
    if (ALenum e = alGetError(); e != AL_NO_ERROR)
        OggLog_Append(t.log, t.lock, "AL Error %x detaching buffer", e);
    // Looping is done by rewinding the decoder. A source that looped by itself would repeat its
    // queue and not report buffers as processed, and the refills would stop.
    alSourcei(c.source, AL_LOOPING, 0);
    if (ALenum e = alGetError(); e != AL_NO_ERROR)
        OggLog_Append(t.log, t.lock, "AL Error %x set looping to false", e);
    // The decoder wants seconds: an offset of 1500 ms becomes 1.5.
    if (c.startOffsetMs > 0)
        host::Vorbis().time_seek(&c.vf, c.startOffsetMs.load() / 1000.0);
    if (!PrimeAndPlay(t, c)) {
        CloseChannel(t, c);
        Deactivate(t, c);
    }
}

// One pass over a thread's channels, run by the thread itself or by the main thread when polled.
// It takes the commands under the lock, carries them out without it, then refills buffers. A
// suspended pass returns before touching anything.
void UpdateThread(COggThread& t)
{
    t.suspendSeen = g_oggSuspended.load();
    if (t.suspendSeen)
        return;
    {
        MutexGuard guard(t.lock);
        for (size_t i = 0; i < t.channels.size(); ++i) {
            SOggChannel& c = *t.channels[i];
            // Reading and clearing the bits under one lock means a command is neither lost nor
            // taken twice.
            t.snapshot[i] = c.command;
            c.command = 0;
            if (t.snapshot[i] & kCmdPlay)
                c.sound = c.requestedSound;
            // Milliseconds are kept because the position query adds them to the time played: 2.5
            // seconds becomes 2500.
            if (t.snapshot[i] & kCmdSeek)
                c.startOffsetMs = static_cast<int32_t>(c.seekSeconds * 1000.0f);
        }
        if (t.quit) {
            for (const std::unique_ptr<SOggChannel>& c : t.channels)
                c->active = 0;
        }
    }
    if (t.quit) {
        for (const std::unique_ptr<SOggChannel>& c : t.channels)
            CloseChannel(t, *c);
        return;
    }
    for (size_t i = 0; i < t.channels.size(); ++i) {
        SOggChannel& c = *t.channels[i];
        const uint8_t command = t.snapshot[i];
        if ((command & kCmdPlay) != 0 || command == kCmdStop) {
            // CloseChannel clears the sound of an open channel, so the one just taken from the
            // request is kept here and put back for the open below.
            cAudio_Sound* sound = c.sound;
            CloseChannel(t, c);
            MutexGuard guard(t.lock);
            c.sound = sound;
            if (command == kCmdStop)
                Deactivate(t, c);
        }
        if (command == 0 && c.state == kIdle)
            continue;
        if ((command & kCmdPlay) != 0) {
            // Without a seek bit the play starts at the beginning. Otherwise the offset of an
            // earlier play on this channel would carry over.
            if ((command & kCmdSeek) == 0)
                c.startOffsetMs = 0;
            c.state = kOpening;
            bool reached = false;
            const int error = c.sound != nullptr ? OggStream_Open(c.sound, &c.vf, &c.memory, &reached) : OV_EREAD;
            // A failed open leaves no decoder to clear, so the channel goes straight back to idle
            // and its voice is released. The log text depends on whether the file could not be
            // opened or the decoder refused its contents.
            if (error != 0) {
                if (c.sound != nullptr && c.sound->streamed != 0 && !reached)
                    OggLog_Append(t.log, t.lock, "Could not open Ogg file %s\n",
                                  c.sound->resolvedPath ? c.sound->resolvedPath : "");
                else if (c.sound != nullptr && c.sound->streamed != 0)
                    OggLog_Append(t.log, t.lock, "ov_open error %d\n", error);
                else
                    OggLog_Append(t.log, t.lock, "ov_open_callbacks error %d\n", error);
                c.state = kIdle;
                MutexGuard guard(t.lock);
                c.sound = nullptr;
                c.active = 0;
                continue;
            }
            c.state = kOpened;
            StartChannel(t, c, (command & kCmdLoop) != 0);
        } else if ((command & kCmdSeek) != 0 && c.state != kIdle) {
            // A seek throws away what is queued and decodes again from the new position. The
            // source's state is read before the stop because PrimeAndPlay starts the source, and a
            // paused voice has to be paused again afterwards.
            ALint state = 0;
            alGetSourcei(c.source, AL_SOURCE_STATE, &state);
            alSourceStop(c.source);
            AL_UnqueueAll(c.source);
            // The position is counted from startOffsetMs, which now holds the seek target, so the
            // buffers played before it no longer count.
            c.buffersConsumed = 0;
            host::Vorbis().time_seek(&c.vf, c.startOffsetMs.load() / 1000.0);
            if (!PrimeAndPlay(t, c)) {
                CloseChannel(t, c);
                Deactivate(t, c);
                continue;
            }
            alSourcef(c.source, AL_SAMPLE_OFFSET, 0.0f);
            if (state == AL_PAUSED)
                alSourcePause(c.source);
        }
        if (c.state == kIdle)
            continue;
        ALint processed = 0;
        alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
        // Finished buffers come off one at a time, are counted for the position, refilled and
        // queued again. After the end of the stream they are taken off without a refill.
        for (ALint k = 0; k < processed; ++k) {
            ALuint name = 0;
            alSourceUnqueueBuffers(c.source, 1, &name);
            ++c.buffersConsumed;
            if (c.state == kEnded)
                continue;
            if (FillBuffer(t, c, name, c.state == kLooping) != 0)
                alSourceQueueBuffers(c.source, 1, &name);
            else
                c.state = kEnded;
        }
        ALint state = 0;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        // With the stream ended, a stopped source has played out its queue and the channel can
        // close. Otherwise the source ran dry before this pass refilled it, so it is started
        // again, after the refill so that it has something to play.
        if (state == AL_STOPPED) {
            if (c.state == kEnded) {
                CloseChannel(t, c);
                Deactivate(t, c);
            } else {
                alSetPlayListenerMask(c.listenerMask);
                alSourcePlay(c.source);
            }
        }
    }
}

int64_t ThreadMain(Thread* thread)
{
    auto* t = static_cast<COggThread*>(thread->userArg);
    for (;;) {
        const int64_t start = Timing_Time();
        // The thread ends after a pass that began with the quit asked, which closes every channel:
        // a pass the quit came in the middle of may have opened one.
        bool quit = false;
        {
            MutexGuard guard(t->lock);
            quit = t->quit;
        }
        UpdateThread(*t);
        if (quit)
            break;
        // Timing_Time counts microseconds, so this is milliseconds. A pass of 5 ms is followed by
        // a sleep of 11, and one of 16 ms or more by none.
        const int64_t spentMs = (Timing_Time() - start) / 1000;
        if (static_cast<int64_t>(kPeriodMs) - spentMs >= 1)
            Sleep_ms(static_cast<uint32_t>(kPeriodMs - spentMs));
    }
    return 0;
}

// The channel of a voice's source, starting its thread on first use; null when refused.
SOggChannel* ChannelOf(const CNoise* voice, COggThread** owner, bool start)
{
    const int32_t index = voice->sourceIndex;
    if (index < 0 || index >= g_channelCount || g_threads.empty())
        return nullptr;
    // Sources are dealt out in turn. Index 6 goes to thread 6 % 4 = 2 and is its channel 6 / 4 =
    // 1, which matches the channelIndex of 2 + 1 * 4 = 6 set below.
    COggThread& t = *g_threads[static_cast<size_t>(index % kThreads)];
    *owner = &t;
    if (!t.started) {
        if (!start)
            return nullptr;
        const int32_t perThread = g_channelCount / kThreads;
        // The channels and the snapshot are complete before the thread starts, so it can walk them
        // without the lock. The list then stays as it is until FreeThread has seen the thread end.
        for (int32_t i = 0; i < perThread; ++i) {
            auto c = std::make_unique<SOggChannel>();
            c->channelIndex = t.index + i * kThreads;
            c->source = Audio_Sources()[c->channelIndex];
            // Two halves in one block of 32768 bytes. FillBuffer picks one by c.half.
            c->pcm = std::make_unique<uint8_t[]>(2 * kHalfBytes);
            alGenBuffers(2, c->buffers);
            t.channels.push_back(std::move(c));
        }
        t.snapshot.assign(t.channels.size(), 0);
        t.lock.Init("OggMutex");
        t.thread.userArg = &t;
        t.started = true;
        // Rendering in step with the game, the render step runs the updates before each block.
        if (AL_NullRendering())
            t.polled = true;
        else if (!t.thread.Start(ThreadMain, &t, 2)) {
            DebugConsole.Output("Error %d creating ogg thread, swapping to main thread polling\n",
                                static_cast<int32_t>(t.thread.lastError));
            t.polled = true;
        }
    }
    return t.channels[static_cast<size_t>(index / kThreads)].get();
}

SOggChannel* ExistingChannel(const CNoise* voice, COggThread** owner)
{
    return ChannelOf(voice, owner, false);
}

// Asks for the end, then either runs the closing pass here for a polled thread or waits for the
// real one to finish its own. The AL buffers are deleted after that, since AL refuses to delete a
// buffer still queued on a source.
void FreeThread(COggThread& t)
{
    if (!t.started)
        return;
    {
        MutexGuard guard(t.lock);
        t.quit = true;
    }
    if (t.polled)
        UpdateThread(t);
    else
        t.thread.Join();
    for (const std::unique_ptr<SOggChannel>& c : t.channels)
        alDeleteBuffers(2, c->buffers);
    t.channels.clear();
    t.lock.Destroy();
    t.started = false;
}
} // namespace

void COggAudio_Setup(int32_t sourceCount)
{
    // The old threads must have ended before g_threads.clear() destroys the records they work on.
    COggAudio_StopAll();
    g_sourceCount = sourceCount;
    // Rounded down to a multiple of the thread count so that each thread gets an equal share. With
    // 130 sources 128 are used, 32 per thread, and ChannelOf refuses indices 128 and 129.
    g_channelCount = sourceCount - sourceCount % kThreads;
    g_threads.clear();
    for (int32_t i = 0; i < kThreads; ++i) {
        g_threads.push_back(std::make_unique<COggThread>());
        g_threads.back()->index = i;
    }
}

void COggAudio_StopAll()
{
    // The threads' last updates close their channels, which a suspended update would not do.
    g_oggSuspended = false;
    for (const std::unique_ptr<COggThread>& t : g_threads)
        FreeThread(*t);
    Audio_FreeSyncGroups();
}

void COggAudio_Suspend()
{
    g_oggSuspended = true;
    for (const std::unique_ptr<COggThread>& t : g_threads) {
        if (!t->started)
            continue;
        // A polled thread is updated by this very thread, at its next poll.
        while (!t->polled && !t->suspendSeen)
            Sleep_ms(1);
        DebugConsole.Output("Ogg thread %d suspended\n", t->index);
    }
}

void COggAudio_Resume()
{
    g_oggSuspended = false;
}

// Leaves the request in the voice's channel and returns at once. Opening and decoding happen in a
// later pass, so a stream that fails to open shows up as a released voice and not in the return
// value.
int32_t COggAudio_PlaySound(cAudio_Sound* sound, CNoise* voice)
{
    if (sound->streamed != 0 && sound->resolvedPath == nullptr) {
        DebugConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                            sound->fileName != nullptr ? sound->fileName : "");
        return -1;
    }
    COggThread* t = nullptr;
    SOggChannel* c = ChannelOf(voice, &t, true);
    if (c == nullptr)
        return -1;
    {
        MutexGuard guard(t->lock);
        // Plain assignment replaces a stop or seek that the thread has not taken yet.
        c->command = kCmdPlay;
        // A voice offset of -1 means none was given, and the sound's own start position applies.
        const float offset = voice->startOffset != -1.0f ? voice->startOffset : sound->startPosition;
        if (offset > 0.0f) {
            c->command |= kCmdSeek;
            c->seekSeconds = offset;
        }
        if (voice->loop != 0)
            c->command |= kCmdLoop;
        c->requestedSound = sound;
        // Set with the request and not when the stream opens. Otherwise COggAudio_Update could
        // take the voice for finished before the thread had seen the command.
        c->active = 1;
        c->listenerMask = voice->listenerMask;
    }
    for (ALuint buffer : c->buffers)
        alBufferName(buffer, sound->fileName);
    return voice->sourceIndex;
}

void COggAudio_Stop(CNoise* voice)
{
    COggThread* t = nullptr;
    if (SOggChannel* c = ExistingChannel(voice, &t)) {
        MutexGuard guard(t->lock);
        // Overwrites a play still waiting, so a sound stopped before the thread took it is not
        // opened.
        c->command = kCmdStop;
    }
}

// Works on the source directly. A paused source finishes no buffers and does not report
// AL_STOPPED, so the decoding pass neither refills nor restarts it.
void COggAudio_Pause(CNoise* voice)
{
    const ALuint source = Audio_VoiceSource(voice);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        alSourcePause(source);
}

void COggAudio_Resume(CNoise* voice)
{
    const ALuint source = Audio_VoiceSource(voice);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        alSetPlayListenerMask(voice->listenerMask);
        alSourcePlay(source);
    }
}

void COggAudio_Seek(CNoise* voice, float seconds)
{
    COggThread* t = nullptr;
    if (SOggChannel* c = ExistingChannel(voice, &t)) {
        MutexGuard guard(t->lock);
        // Added to the bits already there, so a seek right after a play is taken together with it
        // and the stream starts at the new position.
        c->command |= kCmdSeek;
        c->seekSeconds = seconds;
    }
}

float COggAudio_VoicePosition(CNoise* voice, const cAudio_Sound* sound)
{
    COggThread* t = nullptr;
    SOggChannel* c = ExistingChannel(voice, &t);
    // A rate below 1 means the sound's header has not been read, and the division below needs it.
    if (c == nullptr || sound->sampleRate < 1)
        return 0.0f;
    int32_t consumed = 0;
    float startOffset = 0.0f;
    {
        MutexGuard guard(t->lock);
        consumed = c->buffersConsumed;
        startOffset = static_cast<float>(c->startOffsetMs) / 1000.0f;
    }
    ALint processed = 0, sampleOffset = 0;
    alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(c->source, AL_SAMPLE_OFFSET, &sampleOffset);
    // Frames in a full buffer at two bytes per sample: 16384 / (2 * 2) = 4096 for stereo. With 10
    // buffers consumed, none processed and a sample offset of 100, the result is 41060 frames, or
    // 0.93 seconds at 44,100 Hz, plus the start offset.
    const int64_t perBuffer = kHalfBytes / (static_cast<uint32_t>(sound->channels > 0 ? sound->channels : 1) * 2);
    return static_cast<float>(static_cast<double>(perBuffer * (consumed + processed) + sampleOffset) /
                              sound->sampleRate) +
           startOffset;
}

bool COggAudio_SoundInUse(const cAudio_Sound* sound)
{
    for (const std::unique_ptr<COggThread>& t : g_threads) {
        if (!t->started)
            continue;
        MutexGuard guard(t->lock);
        // Both pointers are compared because a request not yet taken is known just by
        // requestedSound. That pointer stays set after the channel ends, so the active flag
        // decides whether it counts.
        for (const std::unique_ptr<SOggChannel>& c : t->channels)
            if (c->active != 0 && (c->sound == sound || c->requestedSound == sound))
                return true;
    }
    return false;
}

void COggAudio_Update()
{
    const int64_t now = Timing_Time();
    for (const std::unique_ptr<COggThread>& t : g_threads) {
        if (!t->started)
            continue;
        {
            MutexGuard guard(t->lock);
            if (!t->log.empty()) {
                DebugConsole.Output("ThreadIndex:(%d): %s", t->index, t->log.c_str());
                t->log.clear();
            }
        }
        // Stands in for a thread that could not be started, at the same 16 ms pace (16000
        // microseconds). When rendering in step, COggAudio_RenderPoll does this instead.
        if (t->polled && !AL_NullRendering() && now - t->lastPoll >= kPeriodMs * 1000) {
            t->lastPoll = now;
            UpdateThread(*t);
        }
        for (const std::unique_ptr<SOggChannel>& c : t->channels) {
            CNoise* voice = Audio_VoiceAt(c->channelIndex);
            if (voice == nullptr || voice->active == 0 || voice->onOggChannel == 0)
                continue;
            // The flag is copied out so that the lock is released before the voice is reset.
            bool active = false;
            {
                MutexGuard guard(t->lock);
                active = c->active != 0;
            }
            if (!active)
                Audio_ResetNoise(voice);
        }
    }
    Audio_FreeDestroyedStreams();
    Audio_SyncGroupsUpdate();
}

void COggAudio_RenderPoll()
{
    for (const std::unique_ptr<COggThread>& t : g_threads)
        if (t->started && t->polled)
            UpdateThread(*t);
}

// Looks the file up once. The path is a copy owned by the sound, and later calls return early
// until Audio_PrepareSound drops it.
void Audio_ResolveStreamPath(cAudio_Sound* sound)
{
    if (sound->resolvedPath != nullptr || sound->fileName == nullptr)
        return;
    char path[1024] = {};
    LoadSave_ResolveBundlePath(path, sizeof(path), sound->fileName);
    if (LoadSave_FileExists(path))
        sound->resolvedPath = KKStrDup(path);
}

void Audio_ReadOggInfo(cAudio_Sound* sound)
{
    // A positive rate marks the header as already read.
    if (sound->sampleRate > 0)
        return;
    if (sound->streamed != 0) {
        Audio_ResolveStreamPath(sound);
        if (sound->resolvedPath == nullptr) {
            DebugConsole.Output("can't find file for %s at %s\n", sound->fileName ? sound->fileName : "",
                                sound->fileName ? sound->fileName : "");
            return;
        }
    }
    if (Audio_OggDecoderMissing(sound->fileName ? sound->fileName : ""))
        return;
    OggVorbis_File vf{};
    MemoryStream memory;
    if (OggStream_Open(sound, &vf, &memory) != 0)
        return;
    const vorbis_info* info = host::Vorbis().info(&vf, -1);
    const ogg_int64_t total = host::Vorbis().pcm_total(&vf, -1);
    if (info != nullptr && info->rate > 0) {
        sound->sampleRate = static_cast<int32_t>(info->rate);
        sound->channels = info->channels;
        // The decoder reports OV_EINVAL when it cannot tell the length, as with a stream it cannot
        // seek. Total and length are then 0. Otherwise 88200 samples at 44,100 Hz give 2 seconds.
        sound->totalSamples = total == OV_EINVAL ? 0 : total;
        sound->length = static_cast<float>(static_cast<double>(sound->totalSamples) / info->rate);
    }
    host::Vorbis().clear(&vf);
}

uint32_t DecompressOgg(cAudio_Sound* sound)
{
    if (sound->compressedBytes == nullptr)
        return 0;
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    DebugConsole.Output("Decoding ogg %s ...\n", name);
    if (Audio_OggDecoderMissing(name))
        return 0;
    OggVorbis_File vf{};
    MemoryStream memory{sound->compressedBytes, sound->compressedLength, 0};
    const int error = OggStream_OpenMemory(&memory, &vf);
    if (error != 0) {
        DebugConsole.Output("Error %d opening ogg stream for %s\n", error, name);
        return 0;
    }
    const vorbis_info* info = host::Vorbis().info(&vf, -1);
    const ogg_int64_t total = host::Vorbis().pcm_total(&vf, -1);
    // Two bytes for a mono frame and four for a stereo one, so 44100 stereo frames take 176400
    // bytes. A total that is zero or an error code is refused below.
    const int64_t size = total * (info->channels == 1 ? 2 : 4);
    if (total <= 0 || size > kMaxDecodedBytes || info->channels < 1 || info->channels > 2) {
        DebugConsole.Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                            static_cast<long long>(size), name);
        host::Vorbis().clear(&vf);
        return 0;
    }
    auto* pcm = static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(size), __FILE__, __LINE__, true));
    int64_t read = 0;
    while (read < size) {
        int bitstream = 0;
        // The last chunk is cut to what is left, so the decoder cannot write past the allocation.
        const int chunk = static_cast<int>(size - read < 65536 ? size - read : 65536);
        const long got = host::Vorbis().read(&vf, pcm + read, chunk, 0, 2, 1, &bitstream);
        if (got <= 0) {
            if (got < 0)
                DebugConsole.Output("ov_read error: %d\n", static_cast<int>(got));
            break;
        }
        read += got;
    }
    // A stream that ends early is reported but still used: the buffer is given the bytes that were
    // decoded, not the size expected.
    if (read != size)
        DebugConsole.Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(read),
                            static_cast<int32_t>(size));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, static_cast<ALsizei>(read),
                 static_cast<ALsizei>(info->rate));
    // info points into vf, so the decoder is cleared after the last use of the rate and channel
    // count.
    host::Vorbis().clear(&vf);
    const ALenum alError = alGetError();
    if (alError != AL_NO_ERROR || buffer == 0) {
        DebugConsole.Output("OpenAL error: %d (%s)\n", alError, "DecompressOgg: alBufferData");
        if (buffer != 0)
            alDeleteBuffers(1, &buffer);
        // On failure the PCM is still owned here and has to be freed. On success it goes with the
        // buffer.
        MemoryManager::Free(pcm);
        return 0;
    }
    alBufferMarkDecoded(buffer);
    return buffer;
}
