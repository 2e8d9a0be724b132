/*
 * Manages the sounds that scripts make while the game runs, from data buffers, files and recording
 * devices. Buffer sounds, play queues and streams each have a slot array, and an id is the base of
 * its kind plus the slot. Queueing turns data into a buffer sound and hangs its OpenAL buffer on
 * the queue's voice; Audio_QueuePass later unqueues what has played, frees it and sends an event.
 * Audio_RecordingPass likewise turns captured samples into buffers and events. Both passes have to
 * be repeated, or played buffers stay queued and captured samples stay in the device.
 */
#include "Files/Sound/Audio_Buffer.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int32_t kBufferSoundGrowth = 16;
constexpr int32_t kEventRecording = 73;
constexpr int32_t kEventPlayback = 74;
constexpr uint32_t kRecordRate = 16000;

// One capture session. The device is null until it is opened and again once it is stopped, and the
// defaults give the format in which devices are opened.
struct SRecordingInfo {
    uint32_t sampleRate = kRecordRate;
    uint32_t sampleFormat = AL_FORMAT_MONO16;
    std::string deviceName;
    uint8_t recording = 0;
    ALCdevice_struct* device = nullptr;
};

using SoundArray = std::vector<std::unique_ptr<cAudio_Sound>>;
// A null entry is a free slot. Freeing a sound does not shrink its array, because the ids of the
// others depend on their positions.
SoundArray g_bufferSounds;
SoundArray g_playQueues;
SoundArray g_streams;
// The names found by the last Audio_EnumRecorders. Device numbers index this list, so a number may
// name another device after the next enumeration.
std::vector<std::string> g_recorders;
std::vector<std::unique_ptr<SRecordingInfo>> g_recordings;

// The first empty slot, else one more at the end (buffer sounds grow by 16).
template <typename T> size_t TakeSlot(std::vector<std::unique_ptr<T>>& array, size_t growth)
{
    // Freed slots are reused first, so the id of a freed sound can soon name a different one.
    for (size_t i = 0; i < array.size(); ++i)
        if (array[i] == nullptr)
            return i;
    // With 16 full slots and a growth of 16, slot 16 is returned and the array then has 32. The
    // slot is still null, so the caller has to fill it before the next call, which would otherwise
    // return it again.
    const size_t slot = array.size();
    array.resize(slot + growth);
    return slot;
}

cAudio_Sound* SlotRecord(SoundArray& array, int32_t id, int32_t base)
{
    // Subtracted in 64 bits, so an id far below the base cannot wrap into the valid range.
    const int64_t slot = static_cast<int64_t>(id) - base;
    if (slot < 0 || slot >= static_cast<int64_t>(array.size()))
        return nullptr;
    return array[static_cast<size_t>(slot)].get();
}

bool ALFailed(const char* where)
{
    // Reading the error also clears it, so the report covers everything since the last read and a
    // second call would find nothing.
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return false;
    DebugConsole.Output("OpenAL error: %d (%s)\n", error, where);
    return true;
}

void ReleaseDataBuffer(int32_t bufferId)
{
    IBuffer* data = GetIBuffer(bufferId);
    if (data == nullptr)
        return;
    // The count is the number of buffer sounds made from this data buffer; Audio_CreateBufferSound
    // raises it.
    if (--data->m_AudioRefCount < 0)
        DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
}

// Unqueues the processed buffers of a source, frees their buffer sounds and reports each.
void UnqueueProcessed(ALuint source, int32_t soundId, int32_t queueId, bool shutdown)
{
    ALint processed = 0;
    // The number is read once, so buffers that finish during the loop wait for the next pass.
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint name = 0;
        // The buffer comes off the source before its sound is freed, because OpenAL does not
        // delete a buffer that is still queued.
        alSourceUnqueueBuffers(source, 1, &name);
        int32_t dataBuffer = -1;
        for (size_t slot = 0; slot < g_bufferSounds.size(); ++slot) {
            const cAudio_Sound* sound = g_bufferSounds[slot].get();
            if (sound != nullptr && sound->alBuffer == static_cast<int32_t>(name)) {
                // Noted before the sound is freed, since the event has to name the script's data
                // buffer. It stays -1 when no buffer sound has this OpenAL name.
                dataBuffer = sound->dataBufferId;
                Audio_FreeBufferSound(kBufferSoundBase + static_cast<int32_t>(slot));
                break;
            }
        }
        // Only the voices of play queues report to the script; for other sounds the buffers are
        // unqueued without an event.
        if (soundId >= kPlayQueueBase && soundId < kStreamBase) {
            const int32_t map =
                CreateDsMap(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id",
                            static_cast<double>(dataBuffer), nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
            Async_QueueMapEvent(map, kEventPlayback);
        }
    }
}

// The device must be open. The record itself stays in g_recordings, and the callers remove it.
void StopRecordingRecord(SRecordingInfo& info)
{
    alcCaptureStop(info.device);
    alcCaptureCloseDevice(info.device);
    info.device = nullptr;
    info.recording = 0;
}
} // namespace

// Turns a range of a data buffer into a sound. Format 1 is unsigned 8-bit and 4 signed 16-bit; the
// return value is the new id, or -1 on failure.
int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (!Audio_IsInitialised())
        return -1;
    if (format != 1 && format != 4) {
        KKError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* data = GetIBuffer(bufferId);
    if (data == nullptr) {
        DebugConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (data->m_Kind == BUFFER_GROW) {
        DebugConsole.Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (data->m_UsedSize == 0) {
        DebugConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    // Rates out of range are clamped, not refused: 96000 becomes 48000, and the length in seconds
    // follows from the clamped rate.
    rate = std::clamp(rate, 1000, 48000);
    if (channels < 0 || channels > 2) {
        KKError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // Checked in 64 bits so that a large offset and length cannot wrap past the used size.
    if (length < 0 || static_cast<int64_t>(offset) + length > data->m_UsedSize) {
        DebugConsole.Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
                            "length %d",
                            offset, length);
        return -1;
    }
    // A length of 0 takes everything from the offset on: with 1000 bytes used and an offset of
    // 200, that is 800 bytes.
    if (length == 0)
        length = data->m_UsedSize - offset;
    // The slot is taken after the argument checks, so refused arguments do not use one up.
    const size_t slot = TakeSlot(g_bufferSounds, kBufferSoundGrowth);
    g_bufferSounds[slot] = std::make_unique<cAudio_Sound>();
    cAudio_Sound* sound = g_bufferSounds[slot].get();
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (ALFailed("Audio_CreateBufferSound(1)")) {
        g_bufferSounds[slot].reset();
        return -1;
    }
    sound->alBuffer = static_cast<int32_t>(name);
    const bool wide = format == 4;
    // Channel value 1 is stereo, while 0 and 2 both give mono: OpenAL places only mono buffers in
    // space, so 3D sound needs one channel.
    const ALenum alFormat =
        channels == 1 ? (wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8) : (wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    // OpenAL copies the samples during this call, so the sound does not change when the data
    // buffer is written to later.
    alBufferData(name, alFormat, data->m_pData + offset, length, rate);
    if (ALFailed("Audio_CreateBufferSound(2)")) {
        g_bufferSounds[slot].reset();
        DebugConsole.Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    sound->channels = channels == 1 ? 2 : 1;
    // Bytes divided by bytes per second: 88200 bytes of 16-bit stereo at 22050 are 88200 / (22050
    // * 2 * 2) = 1 second. The channel count has to be set before this.
    sound->length = static_cast<float>(length) / static_cast<float>(rate * sound->channels * (wide ? 2 : 1));
    sound->dataBufferId = bufferId;
    sound->sampleRate = rate;
    // Raised last, so the failing paths above have no count to take back.
    ++data->m_AudioRefCount;
    return kBufferSoundBase + static_cast<int32_t>(slot);
}

bool Audio_FreeBufferSound(int32_t id)
{
    cAudio_Sound* sound = SlotRecord(g_bufferSounds, id, kBufferSoundBase);
    if (sound == nullptr)
        return false;
    // Voices still playing the sound are stopped first, so that they do not go on using it once
    // its slot is empty.
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_VoiceAt(i);
        if (voice->soundId == id)
            Audio_StopNoise(voice, true);
    }
    ReleaseDataBuffer(sound->dataBufferId);
    g_bufferSounds[static_cast<size_t>(id - kBufferSoundBase)].reset();
    return true;
}

// A queue has no samples of its own. It keeps the format, rate and channels for the blocks to
// come, and takes a voice only when the first block is queued.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels)
{
    if (!Audio_IsInitialised())
        return -1;
    if (channels < 0 || channels > 2) {
        KKError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (format != 1 && format != 4) {
        KKError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const size_t slot = TakeSlot(g_playQueues, 1);
    auto queue = std::make_unique<cAudio_Sound>();
    queue->alBuffer = -1;
    queue->length = 0.0f;
    queue->sampleRate = rate;
    queue->queueFormat = format;
    queue->queueChannels = channels;
    queue->isPlayQueue = 1;
    g_playQueues[slot] = std::move(queue);
    const int32_t id = kPlayQueueBase + static_cast<int32_t>(slot);
    DebugConsole.Output("create queue %d\n", id);
    return id;
}

// Returns the voice id, which stays the same for further blocks as long as the queue keeps its
// voice.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length)
{
    if (!Audio_IsInitialised())
        return -1;
    cAudio_Sound* queue = SlotRecord(g_playQueues, queueId, kPlayQueueBase);
    if (queue == nullptr) {
        DebugConsole.Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // The queue's own format is used for each block, because OpenAL requires the buffers queued on
    // one source to have the same format.
    const int32_t soundId =
        Audio_CreateBufferSound(bufferId, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    if (soundId < 0 || sound == nullptr) {
        DebugConsole.Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // The voice may have been given to another sound in the meantime; its sound id tells whether
    // it still belongs to this queue.
    if (queue->queueVoice == nullptr || queue->queueVoice->soundId != queueId) {
        CNoise* voice = Audio_AllocNoise(queueId, 10.0f);
        if (voice == nullptr) {
            // Every source is busy with something at least as important: the buffer sound goes.
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        voice->voiceId = Audio_NextVoiceId();
        voice->soundId = queueId;
        voice->gain = 1.0f;
        voice->fadeEndTime = 0;
        voice->listenerMask = Audio_GetDefaultListenerMask();
        voice->loop = 0;
        voice->priority = 10.0f;
        voice->stopping = 0;
        const ALuint source = Audio_VoiceSource(voice);
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        alSourcef(source, AL_GAIN, queue->gain);
        alSourcef(source, AL_PITCH, queue->pitch);
        // Relative to the listener and at position zero, so the queue sounds the same wherever the
        // listener moves.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_DISTANCE_MODEL, 0);
        queue->queueVoice = voice;
    }
    const ALuint source = Audio_VoiceSource(queue->queueVoice);
    if (sound->alBuffer > 0) {
        const ALuint name = static_cast<ALuint>(sound->alBuffer);
        alSourceQueueBuffers(source, 1, &name);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            DebugConsole.Output("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", error);
        // On a looping source OpenAL counts no buffer as processed, so the blocks would never be
        // unqueued and reported.
        alSourcei(source, AL_LOOPING, 0);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n", error);
    return queue->queueVoice->voiceId;
}

void Audio_DrainQueue(CNoise* voice, int32_t queueId, bool shutdown)
{
    if (voice != nullptr)
        UnqueueProcessed(Audio_VoiceSource(voice), voice->soundId, queueId, shutdown);
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    cAudio_Sound* queue = SlotRecord(g_playQueues, queueId, kPlayQueueBase);
    if (queue == nullptr)
        return 0;
    CNoise* voice = queue->queueVoice;
    if (voice != nullptr && voice->soundId == queueId) {
        const ALuint source = Audio_VoiceSource(voice);
        // Stopping makes OpenAL count the queued buffers as processed, but it has no effect on a
        // source that was never started. Playing first therefore lets UnqueueProcessed return the
        // blocks that were still waiting.
        alSourcePlay(source);
        alSourceStop(source);
        UnqueueProcessed(source, queueId, queueId, true);
        Audio_StopNoise(voice, true);
        // The queue's id may be given out again, and the old voice must not be taken for the new
        // queue's.
        voice->soundId = -1;
    }
    g_playQueues[static_cast<size_t>(queueId - kPlayQueueBase)].reset();
    return 1;
}

int32_t Audio_CreateStream(const char* fileName)
{
    if (!Audio_IsInitialised())
        return -1;
    char path[2048] = {};
    // The save area is searched before the bundle, so a saved file hides a bundled one of the same
    // name.
    LoadSave_ResolveSavePath(path, sizeof(path), fileName);
    if (!LoadSave_FileExists(path)) {
        LoadSave_ResolveBundlePath(path, sizeof(path), fileName);
        if (!LoadSave_FileExists(path)) {
            DebugConsole.Output("audio_create_stream : could not file file '%s'\n", fileName);
            return -1;
        }
    }
    const size_t slot = TakeSlot(g_streams, 1);
    auto stream = std::make_unique<cAudio_Sound>();
    // The stream is only described here: the file is not opened, and its length stays 0.
    stream->streamed = stream->compressed = 1;
    stream->alBuffer = 0;
    stream->length = 0.0f;
    // Copies are kept, because the path array ends with this call.
    stream->fileName = KKStrDup(path);
    stream->resolvedPath = KKStrDup(path);
    g_streams[slot] = std::move(stream);
    const int32_t id = kStreamBase + static_cast<int32_t>(slot);
    DebugConsole.Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (id < kStreamBase || id >= kVoiceIdBase) {
        DebugConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    cAudio_Sound* stream = SlotRecord(g_streams, id, kStreamBase);
    // A stream already marked as destroyed counts as missing, so destroying it twice returns -1.
    if (stream == nullptr || stream->destroyed != 0)
        return -1;
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_VoiceAt(i);
        if (voice->soundId == id)
            Audio_StopNoise(voice, true);
    }
    // Only marked, since the decoder may still be using the record. Audio_FreeDestroyedStreams
    // deletes it later, and until then its slot is not reused.
    stream->destroyed = 1;
    return 1;
}

void Audio_FreeDestroyedStreams()
{
    for (std::unique_ptr<cAudio_Sound>& stream : g_streams)
        if (stream != nullptr && stream->destroyed != 0 && !COggAudio_SoundInUse(stream.get()))
            stream.reset();
}

int32_t Audio_EnumRecorders()
{
    g_recorders.clear();
    if (!Audio_IsInitialised())
        return 0;
    // The names follow one another, each ended by a zero byte, and an empty name ends the list;
    // the step of length plus one skips the zero byte.
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    while (names != nullptr && *names != '\0') {
        g_recorders.emplace_back(names);
        names += std::strlen(names) + 1;
    }
    return static_cast<int32_t>(g_recorders.size());
}

int32_t Audio_RecorderInfo(int32_t device)
{
    // Device numbers run below the count; the count itself names no device.
    if (device < 0 || device >= static_cast<int32_t>(g_recorders.size())) {
        DebugConsole.Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    // The format fields are the same for each device and match the way Audio_StartRecording opens
    // it: 16-bit mono at 16000 samples per second.
    return CreateDsMap(5, "name", 0.0, g_recorders[static_cast<size_t>(device)].c_str(), "index",
                       static_cast<double>(device), nullptr, "data_format", 4.0, nullptr, "sample_rate", 16000.0,
                       nullptr, "channels", 0.0, nullptr);
}

// Returns the slot of the recording, not the device number: the first recording started gets 0
// even when it uses device 3. Audio_StopRecording expects this slot.
int32_t Audio_StartRecording(int32_t device)
{
    if (!Audio_IsInitialised())
        return -1;
    if (device < 0 || device >= static_cast<int32_t>(g_recorders.size())) {
        DebugConsole.Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    const std::string& name = g_recorders[static_cast<size_t>(device)];
    SRecordingInfo* info = nullptr;
    size_t slot = 0;
    for (size_t i = 0; i < g_recordings.size(); ++i) {
        // Compared by name, because the numbers may have changed with a new enumeration while a
        // recording runs.
        if (g_recordings[i] != nullptr && g_recordings[i]->deviceName == name) {
            if (g_recordings[i]->recording != 0) {
                DebugConsole.Output("audio_start_recording: device %d already recording\n", device);
                return -1;
            }
            info = g_recordings[i].get();
            slot = i;
        }
    }
    if (info == nullptr) {
        slot = TakeSlot(g_recordings, 1);
        g_recordings[slot] = std::make_unique<SRecordingInfo>();
        info = g_recordings[slot].get();
        info->deviceName = name;
    }
    if (info->device == nullptr) {
        // The last argument is the size of the capture buffer in samples: 32000 at 16000 per
        // second hold two seconds, so samples have to be fetched more often than that.
        info->device = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, 32000);
        ALFailed("alcCaptureOpenDevice");
        if (info->device == nullptr) {
            // The record is dropped again, so a device that fails to open does not keep a slot.
            g_recordings[slot].reset();
            DebugConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
    }
    alcCaptureStart(info->device);
    ALFailed("alcCaptureStart");
    info->recording = 1;
    return static_cast<int32_t>(slot);
}

int32_t Audio_StopRecording(int32_t recording)
{
    if (recording >= 0 && recording < static_cast<int32_t>(g_recordings.size())) {
        std::unique_ptr<SRecordingInfo>& info = g_recordings[static_cast<size_t>(recording)];
        if (info != nullptr && info->recording != 0) {
            StopRecordingRecord(*info);
            info.reset();
            return 0;
        }
    }
    DebugConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", recording);
    return -1;
}

void Audio_StopAllRecordings()
{
    // The devices are closed before the records go, because the records hold the only pointers to
    // them.
    for (std::unique_ptr<SRecordingInfo>& info : g_recordings)
        if (info != nullptr && info->recording != 0)
            StopRecordingRecord(*info);
    g_recordings.clear();
}

// Lets a caller walk one kind of sound by slot: false means past the end, while true with a null
// sound means an empty slot or a destroyed stream. A base other than the first two selects the
// streams.
bool Audio_RunTimeSoundSlot(int32_t base, int32_t slot, cAudio_Sound** sound)
{
    SoundArray& array = base == kBufferSoundBase ? g_bufferSounds : base == kPlayQueueBase ? g_playQueues : g_streams;
    if (slot < 0 || slot >= static_cast<int32_t>(array.size()))
        return false;
    *sound = array[static_cast<size_t>(slot)].get();
    if (base == kStreamBase && *sound != nullptr && (*sound)->destroyed != 0)
        *sound = nullptr;
    return true;
}

void Audio_RecordingPass()
{
    for (size_t i = 0; i < g_recordings.size(); ++i) {
        SRecordingInfo* info = g_recordings[i].get();
        if (info == nullptr || info->recording == 0)
            continue;
        ALint samples = -1;
        alcGetIntegerv(info->device, ALC_CAPTURE_SAMPLES, 1, &samples);
        // Waits for more than a tenth of a second of sound: at 16000 per second, 1600 samples stay
        // in the device and 1601 are fetched.
        if (samples <= 0 || static_cast<float>(samples) / static_cast<float>(info->sampleRate) <= 0.1f)
            continue;
        // Each sample is 16-bit mono, so it takes two bytes.
        const int32_t bytes = samples * 2;
        const int32_t bufferId = CreateBuffer(bytes, BUFFER_FAST, 0);
        IBuffer* buffer = GetIBuffer(bufferId);
        if (buffer == nullptr)
            continue;
        alcCaptureSamples(info->device, buffer->m_pData, samples);
        // The samples were written straight into the buffer's memory, so its used size has to be
        // set by hand.
        buffer->m_UsedSize = std::min(bytes, buffer->m_Size);
        const int32_t map =
            CreateDsMap(3, "buffer_id", static_cast<double>(bufferId), nullptr, "channel_index", static_cast<double>(i),
                        nullptr, "data_len", static_cast<double>(bytes), nullptr);
        Async_QueueMapEventWithBuffer(map, bufferId, kEventRecording);
    }
}

void Audio_QueuePass()
{
    for (size_t slot = 0; slot < g_playQueues.size(); ++slot) {
        if (g_playQueues[slot] == nullptr)
            continue;
        const int32_t queueId = kPlayQueueBase + static_cast<int32_t>(slot);
        for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
            CNoise* voice = Audio_VoiceAt(i);
            // A voice that is being stopped is skipped, and the search ends at the first match
            // because a queue plays through one voice.
            if (voice->stopping == 0 && voice->soundId == queueId) {
                Audio_DrainQueue(voice, queueId, false);
                break;
            }
        }
    }
}

void Audio_FreeRunTimeSounds()
{
    // The counts are lowered before the arrays are cleared, since only the sounds know which data
    // buffers they were made from.
    for (size_t slot = 0; slot < g_bufferSounds.size(); ++slot)
        if (g_bufferSounds[slot] != nullptr)
            ReleaseDataBuffer(g_bufferSounds[slot]->dataBufferId);
    g_bufferSounds.clear();
    g_playQueues.clear();
    g_streams.clear();
}
