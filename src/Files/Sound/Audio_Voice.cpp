/*
 * Plays, stops, fades and queries sounds through a pool of voices, where the voice at a pool index
 * uses the AL source at the same index. A play request is filled by an init helper, checked in
 * Audio_PlaySound, given a voice by Audio_AllocNoise and started by StartNoise, either on the AL
 * source or through the Ogg code. The control and query functions take one id: a voice id from
 * kVoiceIdBase up, a sound id below it. Audio_SoundFadePass moves the sounds' gains, and
 * Audio_VoicePass sends gains to the sources and finishes soft stops. The pool stays empty until
 * Audio_SetVoiceLimit raises the limit from zero.
 */
#include "Files/Sound/Audio_Voice.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
// Bounds for the pitch Audio_SetSoundPitch stores: a request of 0 becomes 0.0039 and one of 1000
// becomes 256.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

// Held by pointer so that a CNoise keeps its address when the vector grows; emitters and the Ogg
// code are handed these addresses.
std::vector<std::unique_ptr<CNoise>> g_voices;
// Largest pool size. Audio_AllocNoise compares against it only when it wants to add a voice, so
// lowering it does not remove voices that exist.
int32_t g_voiceLimit = 0;
// Audio_FreeVoices does not reset this counter, so an id from before a teardown does not match a
// later voice.
int32_t g_nextVoiceId = kVoiceIdBase + 1;

// alGetError clears the error it returns, so a call here also keeps an old error from being blamed
// on the next step.
void CheckALError(const char* where)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("OpenAL error: %d (%s)\n", error, where);
}

// A voice without a source reads as AL_STOPPED, because the query is skipped and the initial value
// stands.
ALint SourceState(const CNoise& voice)
{
    ALint state = AL_STOPPED;
    const ALuint source = Audio_VoiceSource(&voice);
    if (source != 0)
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// A source that has not been played yet (AL_INITIAL) counts as neither, just like a stopped one.
bool PlayingOrPaused(const CNoise& voice)
{
    const ALint state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Asks the sound, not voice.onOggChannel, so it answers by the kind of sound the voice holds even
// when the voice is not active.
bool IsOggVoice(const CNoise& voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice.soundId);
    return sound != nullptr && sound->IsOgg();
}

// A voice whose stop has been asked is silent from then on, though a streamed one stays active
// until its decoding thread lets it go.
bool SoundAudible(const CNoise& voice)
{
    // An Ogg voice counts without a look at its source state; other voices count only while the
    // source plays or is paused, so a sound that ran out reads as silent even before its voice is
    // reclaimed.
    return voice.active != 0 && voice.stopping == 0 && voice.stopped == 0 &&
           (IsOggVoice(voice) || PlayingOrPaused(voice));
}

// Every voice the id names: the one voice of a voice id, or the voices of a sound id.
template <typename Visit> void ForEachVoiceOf(int32_t id, Visit visit)
{
    // Inactive voices are visited too, since a reset voice keeps its soundId and voiceId. Visitors
    // therefore test the voice's state themselves. With id 12 each voice holding sound 12 is
    // visited, with 400003 the voice that has that voice id.
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        if (id >= kVoiceIdBase ? voice->voiceId == id : voice->soundId == id)
            visit(*voice);
    }
}

// Sends the combined gain of voice, sound and emitter, so it must be called after one of the three
// factors has changed for the source to follow.
void SendGain(CNoise& voice)
{
    const ALuint source = Audio_VoiceSource(&voice);
    if (source != 0)
        alSourcef(source, AL_GAIN, CNoise_GetGain(&voice));
}

void SendPitch(CNoise& voice)
{
    const ALuint source = Audio_VoiceSource(&voice);
    if (source != 0)
        alSourcef(source, AL_PITCH, CNoise_GetPitch(&voice));
}

// Moves a fade on; true while it runs.
bool AdvanceFade(float& gain, float start, float target, int64_t startTime, int64_t& endTime, int64_t now)
{
    // An end time of 0 means no fade is set, which is why Audio_SetSoundGain clears it to cancel
    // one.
    if (endTime == 0)
        return false;
    if (now <= endTime) {
        const double span = static_cast<double>(endTime - startTime);
        // From gain 1 to 0 over 500 ms the span is 500000; 125000 after the start the ratio is
        // 0.25 and the gain 0.75. A zero span gives ratio 1, which avoids the division and lands
        // on the target.
        const double ratio = span > 0.0 ? static_cast<double>(now - startTime) / span : 1.0;
        gain = static_cast<float>(start + (target - start) * ratio);
        return true;
    }
    // The first pass after the end time writes the exact target, so rounding in the interpolation
    // leaves no trace, and ends the fade.
    gain = target;
    endTime = 0;
    return false;
}

// Needs voice.soundId, gain, pitch and emitter to be set already, because the gain and pitch sent
// here are products that read them.
void ApplySourceParams(CNoise& voice, const SoundPlayParams& params)
{
    const ALuint source = Audio_VoiceSource(&voice);
    alSourcef(source, AL_GAIN, CNoise_GetGain(&voice));
    alSourcef(source, AL_PITCH, CNoise_GetPitch(&voice));
    if (params.kind == 0) {
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        // A plain sound sits at the origin relative to the listener, so moving the listener does
        // not pan it or change its distance. Sources are reused, so position and velocity left by
        // an earlier positioned sound have to be overwritten.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Guards the reads through e below: with no emitter, the request's own position and falloff
    // are used instead.
    const bool onEmitter = params.kind == 2 && params.emitter != nullptr;
    const CEmitter* e = params.emitter;
    alSourcef(source, AL_MAX_DISTANCE, onEmitter ? e->falloffMaximum : params.falloffMaximum);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    if (onEmitter) {
        alSource3f(source, AL_POSITION, e->x, e->y, e->z);
        alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
    } else {
        alSource3f(source, AL_POSITION, params.x, params.y, params.z);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    }
    alSourcef(source, AL_REFERENCE_DISTANCE, onEmitter ? e->falloffReference : params.falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, onEmitter ? e->falloffFactor : params.falloffFactor);
    // The falloff model is set on the source with the other distance values, so a positioned sound
    // takes the model in force when it starts.
    alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModelCode());
}

float StartOffsetOf(const CNoise& voice)
{
    // -1 marks a request without an offset of its own; it then starts at the sound's
    // startPosition, which Audio_SetTrackPosition changes for a sound id. An explicit 0 starts at
    // the beginning whatever that position is.
    if (voice.startOffset != -1.0f)
        return voice.startOffset;
    const cAudio_Sound* sound = Audio_GetSound(voice.soundId);
    return sound != nullptr ? sound->startPosition : 0.0f;
}

// Tests for a play queue first, then Ogg, then a plain AL buffer. A sound that fits none of them,
// or an Ogg start that returns -1, leaves the voice inactive.
void StartNoise(cAudio_Sound* sound, CNoise& voice)
{
    const ALuint source = Audio_VoiceSource(&voice);
    bool started = false;
    if (sound->isPlayQueue != 0) {
        // The mask call names no source, so it is made directly before the play it is meant for.
        alSetPlayListenerMask(voice.listenerMask);
        alSourcePlay(source);
        started = true;
    } else if (sound->IsOgg()) {
        // The stream path is resolved before the Ogg code is asked to start the sound.
        if (sound->streamed != 0)
            Audio_ResolveStreamPath(sound);
        started = COggAudio_PlaySound(sound, &voice) != -1;
    } else if (sound->alBuffer >= 1) {
        // The buffer is attached before the offset is set, since the offset is a position within
        // the attached buffer.
        alSourcei(source, AL_BUFFER, sound->alBuffer);
        alBufferName(static_cast<ALuint>(sound->alBuffer), sound->fileName);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            DebugConsole.Output("Error setting audio sample buffer %d\n", error);
        alSourcei(source, AL_LOOPING, voice.loop != 0 ? 1 : 0);
        alSourcef(source, AL_SEC_OFFSET, StartOffsetOf(voice));
        CheckALError("Failed to set track position");
        alSetPlayListenerMask(voice.listenerMask);
        alSourcePlay(source);
        started = true;
    }
    // Active is set only after a successful start, and from then on the voice takes part in
    // Audio_VoicePass. stopped is cleared here because a stolen Ogg voice can still carry it.
    if (started) {
        voice.stopped = 0;
        voice.onOggChannel = sound->IsOgg() ? 1 : 0;
        voice.active = 1;
    } else if (voice.emitter != nullptr) {
        // Audio_PlaySound linked the voice to its emitter before the start was tried, so a failed
        // start has to undo the link.
        CEmitter_RemoveNoise(voice.emitter, &voice);
    }
}

// Takes the voice with the lowest priority strictly below the request: for a request of 5 among 3,
// 1 and 5 it takes 1, and among equals the first in the pool. Returns null when none is lower, and
// the play is then refused.
CNoise* StealVoice(float priority, bool forOgg)
{
    CNoise* victim = nullptr;
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        // A voice on an Ogg channel is given up only to another Ogg sound, because its release
        // depends on the decoding thread.
        if (voice->priority >= priority || (voice->onOggChannel != 0 && !forOgg))
            continue;
        if (victim == nullptr || voice->priority < victim->priority)
            victim = voice.get();
    }
    if (victim != nullptr)
        Audio_StopNoise(victim, true);
    return victim;
}

// Ogg voices are paused through the Ogg code; other voices only when their source is playing, so
// stopped ones are left alone.
void PauseVoice(CNoise& voice)
{
    if (voice.active == 0)
        return;
    if (IsOggVoice(voice)) {
        COggAudio_Pause(&voice);
        return;
    }
    if (SourceState(voice) != AL_PLAYING)
        return;
    alSourcePause(Audio_VoiceSource(&voice));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("Error pausing sound %d error code %d\n", voice.soundId, error);
}

void ResumeVoice(CNoise& voice)
{
    if (voice.active == 0)
        return;
    if (IsOggVoice(voice)) {
        COggAudio_Resume(&voice);
        return;
    }
    // Playing a source that already plays would restart it from the beginning, so only a paused
    // one is resumed.
    if (SourceState(voice) != AL_PAUSED)
        return;
    alSetPlayListenerMask(voice.listenerMask);
    alSourcePlay(Audio_VoiceSource(&voice));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("Error resuming sound %d error code %d\n", voice.soundId, error);
}

// Position in seconds within the sound. AL reports it directly for buffer voices, while for Ogg
// voices it is worked out and fitted to the length.
float VoicePosition(CNoise& voice)
{
    cAudio_Sound* sound = Audio_GetSound(voice.soundId);
    if (sound == nullptr)
        return 0.0f;
    if (!sound->IsOgg()) {
        float seconds = 0.0f;
        alGetSourcef(Audio_VoiceSource(&voice), AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    if (voice.stopped != 0)
        return 0.0f;
    // The Ogg info is read before the position is asked for, as the sound is passed on to that
    // call.
    Audio_ReadOggInfo(sound);
    float position = COggAudio_VoicePosition(&voice, sound);
    if (sound->length > 0.0f && position > sound->length)
        position = voice.loop != 0 ? std::fmod(position, sound->length) : sound->length;
    return position;
}

// Skips voices in a soft stop, so a queue that is being stopped can be given a new voice.
CNoise* FirstQueueVoice(int32_t queueId)
{
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->stopping == 0 && voice->soundId == queueId)
            return voice.get();
    return nullptr;
}
} // namespace

void SoundPlayParams_SetCommon(SoundPlayParams* params, int32_t soundId, int32_t emitterIndex, float priority,
                               bool loop)
{
    params->sound = Audio_GetSound(soundId);
    params->soundId = soundId;
    // A negative index means no emitter. The emitter must be set before the listener mask below,
    // which is taken from it.
    params->emitter = emitterIndex >= 0 ? Audio_GetEmitter(emitterIndex) : nullptr;
    params->emitterIndex = emitterIndex;
    params->priority = priority;
    params->loop = loop ? 1 : 0;
    params->gain = 1.0f;
    params->offset = -1.0f;
    params->pitch = 1.0f;
    params->listenerMask = params->emitter != nullptr ? params->emitter->listenerMask : 1;
}

void SoundPlayParams_InitPlain(SoundPlayParams* params, int32_t soundId, float priority, bool loop)
{
    *params = SoundPlayParams{};
    // The struct is cleared first, so kind stays 0 and no position or falloff from an earlier use
    // remains.
    SoundPlayParams_SetCommon(params, soundId, -1, priority, loop);
}

void SoundPlayParams_InitAt(SoundPlayParams* params, int32_t soundId, bool loop, float priority, float x, float y,
                            float z, float reference, float maximum, float factor)
{
    *params = SoundPlayParams{};
    // The position and falloff travel in the request itself; with emitter index -1 the listener
    // mask falls back to 1.
    params->kind = 1;
    params->x = x;
    params->y = y;
    params->z = z;
    params->falloffReference = reference;
    params->falloffMaximum = maximum;
    params->falloffFactor = factor;
    SoundPlayParams_SetCommon(params, soundId, -1, priority, loop);
}

void SoundPlayParams_InitOnEmitter(SoundPlayParams* params, int32_t emitterIndex, int32_t soundId, bool loop,
                                   float priority)
{
    *params = SoundPlayParams{};
    // The emitter may come out null here; Audio_PlaySound checks for that and refuses the request.
    params->kind = 2;
    SoundPlayParams_SetCommon(params, soundId, emitterIndex, priority, loop);
}

uint32_t Audio_VoiceSource(const CNoise* voice)
{
    // The index is checked against the number of sources, so a voice beyond them gets 0 and
    // callers can skip the AL call.
    if (voice == nullptr || voice->sourceIndex < 0 || voice->sourceIndex >= Audio_SourceCount())
        return 0;
    return Audio_Sources()[voice->sourceIndex];
}

float CNoise_GetGain(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    // Three factors multiply, and a missing sound or emitter counts as 1: voice 0.5, sound 0.8 and
    // emitter 0.5 give 0.2.
    return voice->gain * (sound != nullptr ? sound->gain : 1.0f) *
           (voice->emitter != nullptr ? voice->emitter->gain : 1.0f);
}

float CNoise_GetPitch(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    // Combined like the gain: voice pitch 2 on a sound with pitch 0.5 and no emitter gives 1.
    return voice->pitch * (sound != nullptr ? sound->pitch : 1.0f) *
           (voice->emitter != nullptr ? voice->emitter->pitch : 1.0f);
}

int32_t Audio_VoiceCount()
{
    return static_cast<int32_t>(g_voices.size());
}

CNoise* Audio_VoiceAt(int32_t index)
{
    return index >= 0 && index < Audio_VoiceCount() ? g_voices[static_cast<size_t>(index)].get() : nullptr;
}

int32_t Audio_NextVoiceId()
{
    return g_nextVoiceId++;
}

CNoise* Audio_FindVoice(int32_t voiceId)
{
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->voiceId == voiceId)
            return voice.get();
    return nullptr;
}

// Looks for a voice in order of cost: the queue's own voice, a free or finished one, a new one,
// and last a stolen one. The caller must fill in the returned voice, which may still hold values
// from its last use.
CNoise* Audio_AllocNoise(int32_t soundId, float priority)
{
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound != nullptr && sound->isPlayQueue != 0) {
        if (CNoise* voice = FirstQueueVoice(soundId)) {
            // A play queue keeps to one voice that is not stopping. It is handed out again when
            // idle or run dry, and null refuses a second play while it is playing or paused.
            if (voice->active == 0)
                return voice;
            return PlayingOrPaused(*voice) ? nullptr : voice;
        }
    }
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        const cAudio_Sound* playing = Audio_GetSound(voice->soundId);
        if (playing != nullptr && playing->isPlayQueue != 0) {
            ALint queued = 0;
            alGetSourcei(Audio_VoiceSource(voice.get()), AL_BUFFERS_QUEUED, &queued);
            // A queue voice with buffers still queued is passed over even when inactive, since
            // reusing its source would lose them.
            if (queued >= 1)
                continue;
        }
        if (voice->active == 0)
            return voice.get();
        const ALint state = SourceState(*voice);
        // Reclaims a voice whose sound has run out, which nothing else in the pool marks as
        // finished. Ogg voices are left out, because their source state does not tell whether the
        // decoding thread is done with them.
        if (voice->onOggChannel == 0 && (state == AL_STOPPED || state == AL_INITIAL)) {
            Audio_ResetNoise(voice.get());
            return voice.get();
        }
    }
    if (static_cast<int32_t>(g_voices.size()) < g_voiceLimit) {
        auto voice = std::make_unique<CNoise>();
        voice->listenerMask = Audio_GetDefaultListenerMask();
        // The size before the push is the index the voice will get, which keeps pool index and
        // source index equal: the fourth voice gets index 3.
        voice->sourceIndex = static_cast<int32_t>(g_voices.size());
        g_voices.push_back(std::move(voice));
        return g_voices.back().get();
    }
    return StealVoice(priority, sound != nullptr && sound->IsOgg());
}

// The checks that can refuse come before the allocation, so a refused request does not steal or
// reset a voice.
int32_t Audio_PlaySound(const SoundPlayParams& params)
{
    if (!Audio_IsActive())
        return -1;
    cAudio_Sound* sound = params.sound;
    if (sound == nullptr) {
        DebugConsole.Output("Error: No sound found for asset index %d\n", params.soundId);
        return -1;
    }
    if (!Audio_SoundGroupLoaded(sound)) {
        DebugConsole.Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetName(params.soundId),
                            sound->group);
        return -1;
    }
    if (params.kind == 2) {
        if (params.emitter == nullptr) {
            DebugConsole.Output("Error: No emitter found for index %d\n", params.emitterIndex);
            return -1;
        }
        if (params.emitter->inUse == 0) {
            DebugConsole.Output("Error: Emitter %d is inactive\n", params.emitterIndex);
            return -1;
        }
    }
    CNoise* voice = Audio_AllocNoise(params.soundId, params.priority);
    if (voice == nullptr)
        return -1;
    // Clears errors left by earlier calls, so the check after the start reports on this play.
    CheckALError("Before playing sound");
    // Wipes what the last use left behind; an old fade end time would otherwise make
    // Audio_VoicePass move the new sound's gain.
    voice->fadeStartGain = voice->fadeTargetGain = 0.0f;
    voice->fadeStartTime = voice->fadeEndTime = 0;
    voice->stopping = 0;
    // A fresh id detaches the voice from whoever holds the id of its previous sound.
    voice->voiceId = Audio_NextVoiceId();
    voice->soundId = params.soundId;
    voice->priority = params.priority;
    voice->loop = params.loop;
    voice->gain = params.gain;
    voice->startOffset = params.offset;
    voice->pitch = params.pitch;
    voice->listenerMask = params.listenerMask;
    voice->emitter = params.kind == 2 ? params.emitter : nullptr;
    // Linked before the source is set up and started, so that a failed start finds the link to
    // remove.
    if (voice->emitter != nullptr)
        CEmitter_AddNoise(voice->emitter, voice);
    ApplySourceParams(*voice, params);
    StartNoise(sound, *voice);
    CheckALError("After playing sound");
    return voice->voiceId;
}

int32_t Audio_PlayOnEmitter(int32_t emitter, int32_t soundId, bool loop, float priority)
{
    SoundPlayParams params;
    SoundPlayParams_InitOnEmitter(&params, emitter, soundId, loop, priority);
    return Audio_PlaySound(params);
}

// A soft stop mutes the voice and leaves the rest to Audio_VoicePass; a hard stop ends it at once,
// apart from Ogg voices, which the Ogg code releases.
void Audio_StopNoise(CNoise* voice, bool hard)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    // An inactive voice has nothing to stop unless it belongs to a play queue, whose waiting
    // buffers a hard stop still drains through Audio_ResetNoise.
    if (voice->active == 0 && (sound == nullptr || sound->isPlayQueue == 0))
        return;
    if (hard) {
        voice->stopped = 1;
        if (sound != nullptr && sound->IsOgg() && voice->onOggChannel != 0) {
            COggAudio_Stop(voice);
            // No reset here: the voice stays active with stopped set until the decoding thread has
            // let go of it.
            return;
        }
        alSourceStop(Audio_VoiceSource(voice));
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            DebugConsole.Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        // The source has to be stopped before the reset, since AL does not allow changing the
        // buffer of a playing source.
        Audio_ResetNoise(voice);
        return;
    }
    if (voice->stopping != 0)
        return;
    voice->stopping = 1;
    voice->gain = 0.0f;
    // Below ordinary priorities, so StealVoice prefers voices that are already on their way out.
    voice->priority = -1e9f;
    SendGain(*voice);
}

// Expects a source that is not playing. It keeps voiceId and soundId, so lookups by id still find
// the voice until it is reused.
void Audio_ResetNoise(CNoise* voice)
{
    voice->active = 0;
    voice->stopping = 0;
    voice->stopped = 0;
    if (voice->emitter != nullptr)
        CEmitter_RemoveNoise(voice->emitter, voice);
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    // The queue is drained before the source's buffer is cleared below.
    if (sound != nullptr && sound->isPlayQueue != 0)
        Audio_DrainQueue(voice, voice->soundId, true);
    const ALuint source = Audio_VoiceSource(voice);
    if (source != 0)
        alSourcei(source, AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id)
{
    // A negative id is refused because a voice without a sound has soundId -1 and would match.
    if (!Audio_IsActive() || id < 0)
        return;
    ForEachVoiceOf(id, [](CNoise& voice) {
        if (voice.stopped == 0)
            Audio_StopNoise(&voice, false);
    });
}

void Audio_StopAll(bool hard)
{
    if (!Audio_IsActive())
        return;
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        Audio_StopNoise(voice.get(), hard);
}

void Audio_PauseSound(int32_t id)
{
    if (Audio_IsActive())
        ForEachVoiceOf(id, PauseVoice);
}

void Audio_ResumeSound(int32_t id)
{
    if (Audio_IsActive())
        ForEachVoiceOf(id, ResumeVoice);
}

void Audio_PauseAll()
{
    if (Audio_IsActive())
        for (const std::unique_ptr<CNoise>& voice : g_voices)
            PauseVoice(*voice);
}

void Audio_ResumeAll()
{
    if (Audio_IsActive())
        for (const std::unique_ptr<CNoise>& voice : g_voices)
            ResumeVoice(*voice);
}

bool Audio_IsPlaying(int32_t id)
{
    if (!Audio_IsActive())
        return false;
    bool playing = false;
    // A paused voice counts as playing as well; for a sound id one audible voice is enough.
    ForEachVoiceOf(id, [&](CNoise& voice) { playing = playing || SoundAudible(voice); });
    return playing;
}

bool Audio_IsPaused(int32_t id)
{
    if (!Audio_IsActive())
        return false;
    bool paused = false;
    ForEachVoiceOf(id, [&](CNoise& voice) {
        // For a sound id, inactive voices are ignored; a voice id is answered from its source
        // alone.
        if (voice.active != 0 || id >= kVoiceIdBase)
            paused = paused || SourceState(voice) == AL_PAUSED;
    });
    return paused;
}

bool Audio_Exists(int32_t id)
{
    if (!Audio_IsActive())
        return false;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        // A voice id exists only while it can be heard or is paused, whereas a sound id exists as
        // long as the sound is found, playing or not.
        return voice != nullptr && Audio_GetSound(voice->soundId) != nullptr && SoundAudible(*voice);
    }
    return Audio_GetSound(id) != nullptr;
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds)
{
    if (!Audio_IsActive())
        return;
    const float target = std::max(gain, 0.0f);
    const int64_t now = AL_MixClockNow();
    // Shared by voices and sounds. It returns true only when the gain changed at once and has to
    // be sent now; a fade returns false, as the passes move and send it.
    auto apply = [&](float& current, float& start, float& fadeTarget, int64_t& startTime, int64_t& endTime) {
        if (milliseconds != 0) {
            start = current;
            fadeTarget = target;
            startTime = now;
            // The mixer clock counts in microseconds here: 250 ms ends 250000 after now.
            endTime = now + static_cast<int64_t>(milliseconds) * 1000;
            return false;
        }
        // Nothing to do only if no fade is running; otherwise the fade must be ended even when the
        // gain happens to equal the target.
        if (current == target && endTime == 0)
            return false;
        current = target;
        endTime = 0;
        return true;
    };
    if (id >= kVoiceIdBase) {
        CNoise* voice = Audio_FindVoice(id);
        if (voice != nullptr &&
            apply(voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime, voice->fadeEndTime) &&
            voice->active != 0 && voice->stopping == 0)
            SendGain(*voice);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr ||
        !apply(sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime, sound->fadeEndTime))
        return;
    // The sound's gain is a factor in each of its voices, so the live ones are sent again;
    // stopping voices stay muted.
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->soundId == id && voice->active != 0 && voice->stopping == 0)
            SendGain(*voice);
}

float Audio_GetSoundGain(int32_t id)
{
    if (!Audio_IsActive())
        return 0.0f;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        // Returns the voice's own factor, without those of the sound and the emitter, and during a
        // fade the value reached so far.
        return voice != nullptr ? voice->gain : 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch)
{
    if (!Audio_IsActive())
        return;
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    if (id >= kVoiceIdBase) {
        if (CNoise* voice = Audio_FindVoice(id)) {
            voice->pitch = pitch;
            SendPitch(*voice);
        }
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr)
        return;
    // Stored on the sound, so it also applies to voices started later.
    sound->pitch = pitch;
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->soundId == id && voice->active != 0 && voice->stopping == 0)
            SendPitch(*voice);
}

float Audio_GetSoundPitch(int32_t id)
{
    if (!Audio_IsActive())
        return 1.0f;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->pitch : 1.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

void Audio_SetTrackPosition(int32_t id, float seconds)
{
    if (!Audio_IsActive())
        return;
    seconds = std::max(seconds, 0.0f);
    // A voice id moves that voice now. A sound id changes where later plays begin and leaves
    // running voices where they are.
    if (id >= kVoiceIdBase) {
        CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr)
            return;
        if (IsOggVoice(*voice)) {
            COggAudio_Seek(voice, seconds);
        } else if (PlayingOrPaused(*voice)) {
            alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
            CheckALError("Set track position failed");
        }
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound != nullptr && sound->isPlayQueue != 0) {
        DebugConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    // A position at or past the end is ignored and the old one stays: 12 on a 10 s sound does
    // nothing. An unknown length of -1 refuses every position.
    if (sound != nullptr && seconds < Audio_GetSoundLength(id))
        sound->startPosition = seconds;
}

float Audio_GetTrackPos(int32_t id)
{
    if (!Audio_IsActive())
        return 0.0f;
    CNoise* voice = nullptr;
    if (id >= kVoiceIdBase) {
        voice = Audio_FindVoice(id);
    } else {
        const cAudio_Sound* sound = Audio_GetSound(id);
        if (sound == nullptr)
            return 0.0f;
        // An ordinary sound id gives its start position, not that of a running voice; a queue
        // gives the position of its first voice that is not stopping.
        if (sound->isPlayQueue == 0)
            return sound->startPosition;
        voice = FirstQueueVoice(id);
    }
    return voice != nullptr ? VoicePosition(*voice) : 0.0f;
}

float Audio_GetSoundLength(int32_t id)
{
    if (!Audio_IsActive())
        return -1.0f;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr)
            return -1.0f;
        id = voice->soundId;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr)
        return -1.0f;
    // A length above zero is kept on the sound, so the work below is done once; zero or a failure
    // is tried again on the next call.
    if (sound->length > 0.0f)
        return sound->length;
    if (sound->IsOgg()) {
        if (sound->streamed != 0)
            Audio_ResolveStreamPath(sound);
        Audio_ReadOggInfo(sound);
        // 441000 samples at 44100 Hz give 10 s. The division is done in double so that long
        // streams keep their precision.
        sound->length = sound->totalSamples > 0 && sound->sampleRate > 0
                            ? static_cast<float>(static_cast<double>(sound->totalSamples) / sound->sampleRate)
                            : 0.0f;
        return sound->length;
    }
    if (sound->alBuffer < 1)
        return sound->length;
    const ALuint buffer = static_cast<ALuint>(sound->alBuffer);
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    // Also keeps the divisions below from dividing by zero, since fewer than 8 bits would make
    // bits / 8 zero.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0)
        return -1.0f;
    // 176400 bytes with 2 channels at 16 bits are 44100 samples per channel, which at 44100 Hz is
    // 1 s.
    sound->length = static_cast<float>((size / channels) / (bits / 8)) / static_cast<float>(frequency);
    return sound->length;
}

int32_t Audio_GetSoundType(int32_t id)
{
    if (!Audio_IsActive() || id >= kVoiceIdBase)
        return -1;
    const cAudio_Sound* sound = Audio_GetSound(id);
    if (sound == nullptr)
        return -1;
    return sound->streamed != 0 ? 1 : 0;
}

const char* Audio_GetName(int32_t id)
{
    if (!Audio_IsActive())
        return "<undefined>";
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        if (voice == nullptr)
            return "<undefined>";
        id = voice->soundId;
    }
    if (id < 0 || id >= Audio_SoundCount() || Audio_GetSound(id) == nullptr)
        return "<undefined>";
    return Audio_GetSoundName(id);
}

uint32_t Audio_GetVoiceListenerMask(int32_t id)
{
    // The mask belongs to a voice, so a sound id gets the default of 1.
    const CNoise* voice = Audio_IsActive() && id >= kVoiceIdBase ? Audio_FindVoice(id) : nullptr;
    return voice != nullptr ? voice->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask)
{
    CNoise* voice = Audio_IsActive() && id >= kVoiceIdBase ? Audio_FindVoice(id) : nullptr;
    if (voice == nullptr)
        return;
    // Kept on the voice as well as sent to the source, because resuming passes the stored mask
    // again.
    voice->listenerMask = mask;
    const ALuint source = Audio_VoiceSource(voice);
    if (source != 0)
        alSourceListenerMask(source, mask);
}

void Audio_StopGroupVoices(int32_t group)
{
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        // Only sound ids below kBufferSoundBase are matched by group; buffer sounds and play
        // queues are left running.
        if (voice->active != 0 && sound != nullptr && voice->soundId < kBufferSoundBase && sound->group == group)
            Audio_StopNoise(voice.get(), false);
    }
}

bool Audio_GroupIsIdle(int32_t group)
{
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        // A soft-stopped voice is still active, so after Audio_StopGroupVoices the group becomes
        // idle only once the passes have released its voices.
        if (voice->active != 0 && sound != nullptr && voice->soundId < kBufferSoundBase && sound->group == group)
            return false;
    }
    return true;
}

void Audio_SetVoiceLimit(int32_t limit)
{
    g_voiceLimit = limit;
}

void Audio_SoundFadePass(int64_t now)
{
    for (int32_t base : {0, kBufferSoundBase, kPlayQueueBase}) {
        for (int32_t i = 0;; ++i) {
            cAudio_Sound* sound = nullptr;
            // False marks the end of the id range, while a null sound is an empty slot inside it
            // and is skipped.
            if (!Audio_SoundSlot(base, i, &sound))
                break;
            if (sound != nullptr)
                AdvanceFade(sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                            sound->fadeEndTime, now);
        }
    }
}

void Audio_VoicePass(int64_t now)
{
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        if (voice->active == 0)
            continue;
        // A soft stop ends in a hard one on its third pass; a streamed voice then stays stopping
        // until its decoding thread lets it go (which clears the count), so it never reads as live.
        if (voice->stopping != 0) {
            // The count is 1 after the soft stop, 2 after the next pass and 3 after the one
            // following, which stops the voice hard. The test for less than 3 keeps a voice that
            // is waiting at 3 from being stopped again.
            if (voice->stopping < 3 && ++voice->stopping == 3)
                Audio_StopNoise(voice.get(), true);
            continue;
        }
        AdvanceFade(voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime, voice->fadeEndTime,
                    now);
        // Sent even without a fade on the voice, because this is how gains moved by
        // Audio_SoundFadePass reach the source.
        SendGain(*voice);
    }
}

void Audio_FreeVoices()
{
    // Emitters are told before the voices are destroyed, so that they do not keep pointers to
    // freed ones.
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->emitter != nullptr)
            CEmitter_RemoveNoise(voice->emitter, voice.get());
    g_voices.clear();
}
