#include "Files/Sound/Audio_Voice.h"

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"

#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<CNoise>> g_voices;
int32_t g_voiceLimit = 0;
int32_t g_nextVoiceId = kVoiceIdBase + 1;

ALuint SourceOf(const CNoise& voice)
{
    if (voice.sourceIndex < 0 || voice.sourceIndex >= Audio_SourceCount())
        return 0;
    return Audio_Sources()[voice.sourceIndex];
}

ALint SourceState(const CNoise& voice)
{
    ALint state = AL_STOPPED;
    alGetSourcei(SourceOf(voice), AL_SOURCE_STATE, &state);
    return state;
}

// A free voice (inactive, or its source done playing), made when the pool has room; null when
// every source is busy.
CNoise* FindFreeVoice()
{
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->active == 0 || SourceState(*voice) == AL_STOPPED)
            return voice.get();
    if (static_cast<int32_t>(g_voices.size()) >= g_voiceLimit)
        return nullptr;
    auto voice = std::make_unique<CNoise>();
    voice->sourceIndex = static_cast<int32_t>(g_voices.size());
    g_voices.push_back(std::move(voice));
    return g_voices.back().get();
}

CNoise* FindVoice(int32_t voiceId)
{
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->active != 0 && voice->voiceId == voiceId)
            return voice.get();
    return nullptr;
}

void StopVoice(CNoise& voice)
{
    alSourceStop(SourceOf(voice));
    voice.active = 0;
    voice.stopped = 1;
}
} // namespace

void SoundPlayParams_InitPlain(SoundPlayParams* params, int32_t soundId, float priority, bool loop)
{
    *params = SoundPlayParams{};
    params->soundId = soundId;
    params->priority = priority;
    params->loop = loop ? 1 : 0;
}

int32_t Audio_PlaySound(const SoundPlayParams& params)
{
    if (!Audio_IsActive())
        return -1;
    const cAudio_Sound* sound = Audio_GetSound(params.soundId);
    if (sound == nullptr || sound->alBuffer <= 0)
        return -1;
    CNoise* voice = FindFreeVoice();
    if (voice == nullptr)
        return -1;
    const ALuint source = SourceOf(*voice);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_BUFFER, sound->alBuffer);
    alSourcei(source, AL_LOOPING, params.loop);
    alSourcef(source, AL_GAIN, params.gain * sound->gain);
    alSourcef(source, AL_PITCH, params.pitch * sound->pitch);
    const float offset = params.offset >= 0.0f ? params.offset : sound->startPosition;
    alSourcef(source, AL_SEC_OFFSET, offset);
    alSourceListenerMask(source, params.listenerMask);
    alSourcePlay(source);
    voice->active = 1;
    voice->stopped = 0;
    voice->voiceId = g_nextVoiceId++;
    voice->soundId = params.soundId;
    voice->priority = params.priority;
    voice->loop = params.loop;
    voice->gain = params.gain;
    voice->startOffset = params.offset;
    voice->pitch = params.pitch;
    voice->listenerMask = params.listenerMask;
    return voice->voiceId;
}

void Audio_StopSound(int32_t id)
{
    if (!Audio_IsActive())
        return;
    for (const std::unique_ptr<CNoise>& voice : g_voices) {
        if (voice->active == 0)
            continue;
        if (id >= kVoiceIdBase ? voice->voiceId == id : voice->soundId == id)
            StopVoice(*voice);
    }
}

bool Audio_IsPlaying(int32_t id)
{
    if (!Audio_IsActive())
        return false;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = FindVoice(id);
        return voice != nullptr && SourceState(*voice) == AL_PLAYING;
    }
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->active != 0 && voice->soundId == id && SourceState(*voice) == AL_PLAYING)
            return true;
    return false;
}

void Audio_SetVoiceLimit(int32_t limit)
{
    g_voiceLimit = limit;
}

void Audio_VoicePass()
{
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->active != 0 && SourceState(*voice) == AL_STOPPED)
            voice->active = 0;
}

void Audio_StopAllVoices()
{
    for (const std::unique_ptr<CNoise>& voice : g_voices)
        if (voice->active != 0)
            StopVoice(*voice);
}

void Audio_FreeVoices()
{
    g_voices.clear();
}
