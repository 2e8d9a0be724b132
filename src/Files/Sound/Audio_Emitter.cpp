/*
 * Keeps the game's sound emitters and its one listener, and carries their settings to the AL
 * sources of the voices. Emitters live in g_emitters, where the slot number is the id the caller
 * holds; freeing one stops its voices and marks the slot for reuse. Position, velocity and
 * orientation are only stored by their setters and reach AL when Audio_ListenerPass and
 * Audio_EmitterPass run, while emitter gain, pitch, falloff and mask go at once to voices already
 * playing. Voices join through CEmitter_AddNoise, and Audio_EmitterPass drops those that have
 * ended.
 */
#include "Files/Sound/Audio_Emitter.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"

#include <algorithm>
#include <memory>

namespace {
constexpr int32_t kEmitterGrowth = 8;

// Each record sits behind its own pointer, so the CEmitter addresses held by voices stay valid
// when the vector grows. Slots not yet handed out hold null.
std::vector<std::unique_ptr<CEmitter>> g_emitters;
CAudioListener g_listener;
uint32_t g_defaultListenerMask = 1;
int32_t g_falloffModel = 0;

void ResetEmitter(CEmitter& e)
{
    e = CEmitter{};
    // The mask is copied, so a later change of the default affects only emitters created after it.
    e.listenerMask = g_defaultListenerMask;
}

ALint SourceState(const CNoise* voice)
{
    // Preset so that a query which writes nothing reads as a stopped source.
    ALint state = AL_STOPPED;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

bool SoundIsLive(const CNoise* voice, const cAudio_Sound* sound)
{
    // An Ogg sound counts as live whatever its source is doing; any other sound is live only while
    // its source plays or is paused.
    const ALint state = SourceState(voice);
    return sound->IsOgg() || state == AL_PLAYING || state == AL_PAUSED;
}

// Every active, not stopping voice of the emitter that has a source.
template <typename Visit> void ForEachLiveVoice(CEmitter& e, Visit visit)
{
    // visit must not add voices to the list, since this loop holds iterators into it.
    for (CNoise* voice : e.voices)
        if (voice != nullptr && voice->active != 0 && voice->stopping == 0 && Audio_VoiceSource(voice) != 0)
            visit(voice);
}

bool IsListener(int32_t index)
{
    return Audio_IsActive() && index == 0;
}

void CheckListenerError(const char* text)
{
    // alGetError also clears the error, so each check covers the AL calls made since the last one.
    // The text needs one %d for the code.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output(text, error);
}
} // namespace

CEmitter* Audio_GetEmitter(int32_t index)
{
    // A freed emitter's record is still returned, so setters and getters go on working on it;
    // Audio_EmitterExists is the test for one in use. A grown slot that has no record yet gives
    // null.
    if (!Audio_IsActive() || index < 0 || index >= static_cast<int32_t>(g_emitters.size()))
        return nullptr;
    return g_emitters[static_cast<size_t>(index)].get();
}

int32_t Audio_CreateEmitter()
{
    if (!Audio_IsActive())
        return -1;
    // The lowest free slot wins, whether freed or never filled. With 8 emitters all in use, slot
    // ends at 8, the vector grows to 16 and just slot 8 gets a record.
    size_t slot = 0;
    while (slot < g_emitters.size() && g_emitters[slot] != nullptr && g_emitters[slot]->inUse != 0)
        ++slot;
    if (slot == g_emitters.size())
        g_emitters.resize(g_emitters.size() + kEmitterGrowth);
    if (g_emitters[slot] == nullptr)
        g_emitters[slot] = std::make_unique<CEmitter>();
    ResetEmitter(*g_emitters[slot]);
    g_emitters[slot]->inUse = 1;
    return static_cast<int32_t>(slot);
}

void Audio_EmitterFree(int32_t index)
{
    CEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr)
        return;
    // The ids are gathered first so that no walk of the voice list is under way while
    // Audio_StopSound runs.
    std::vector<int32_t> ids;
    ForEachLiveVoice(*e, [&](CNoise* voice) { ids.push_back(voice->voiceId); });
    for (int32_t id : ids)
        Audio_StopSound(id);
    e->inUse = 0;
}

bool Audio_EmitterExists(int32_t index)
{
    const CEmitter* e = Audio_GetEmitter(index);
    return e != nullptr && e->inUse != 0;
}

void Audio_EmitterPosition(int32_t index, float x, float y, float z)
{
    if (CEmitter* e = Audio_GetEmitter(index)) {
        e->x = x;
        e->y = y;
        e->z = z;
    }
}

void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CEmitter* e = Audio_GetEmitter(index)) {
        e->vx = vx;
        e->vy = vy;
        e->vz = vz;
    }
}

void Audio_EmitterGain(int32_t index, float gain)
{
    CEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr)
        return;
    // The record is set before the walk, and each source gets the gain CNoise_GetGain works out
    // for its voice, not the bare argument.
    e->gain = std::max(gain, 0.0f);
    ForEachLiveVoice(*e, [](CNoise* voice) { alSourcef(Audio_VoiceSource(voice), AL_GAIN, CNoise_GetGain(voice)); });
}

void Audio_EmitterPitch(int32_t index, float pitch)
{
    CEmitter* e = Audio_GetEmitter(index);
    // A negative pitch leaves the old one in force, where a negative gain is raised to 0. A pitch
    // of 0 is accepted.
    if (e == nullptr || pitch < 0.0f)
        return;
    e->pitch = pitch;
    ForEachLiveVoice(*e, [](CNoise* voice) { alSourcef(Audio_VoiceSource(voice), AL_PITCH, CNoise_GetPitch(voice)); });
}

void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor)
{
    CEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr)
        return;
    e->falloffReference = reference;
    e->falloffMaximum = maximum;
    e->falloffFactor = factor;
    // Unlike ForEachLiveVoice, this walk includes voices that are stopping, so their falloff
    // changes too. It leaves out voices whose sound is gone or whose source has ended, Ogg sounds
    // excepted.
    for (CNoise* voice : e->voices) {
        const cAudio_Sound* sound = voice != nullptr ? Audio_GetSound(voice->soundId) : nullptr;
        if (voice == nullptr || voice->active == 0 || sound == nullptr || !SoundIsLive(voice, sound))
            continue;
        const ALuint source = Audio_VoiceSource(voice);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            DebugConsole.Output("Error updating audio emitter %d\n", error);
    }
}

void Audio_EmitterListenerMask(int32_t index, uint32_t mask)
{
    CEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr)
        return;
    e->listenerMask = mask;
    ForEachLiveVoice(*e, [mask](CNoise* voice) {
        // The voice keeps its own copy of the mask, so both it and the source are set. Voices
        // already stopping keep their old mask.
        voice->listenerMask = mask;
        alSourceListenerMask(Audio_VoiceSource(voice), mask);
    });
}

float Audio_EmitterGetComponent(int32_t index, int32_t component)
{
    const CEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr)
        return 0.0f;
    // Components 0 to 2 are the position and 3 to 5 the velocity, so 4 gives vy. Any other
    // component gives 0.
    const float values[6] = {e->x, e->y, e->z, e->vx, e->vy, e->vz};
    return component >= 0 && component < 6 ? values[component] : 0.0f;
}

float Audio_EmitterGetGain(int32_t index)
{
    const CEmitter* e = Audio_GetEmitter(index);
    return e != nullptr ? e->gain : 0.0f;
}

float Audio_EmitterGetPitch(int32_t index)
{
    const CEmitter* e = Audio_GetEmitter(index);
    return e != nullptr ? e->pitch : 1.0f;
}

uint32_t Audio_EmitterGetListenerMask(int32_t index)
{
    const CEmitter* e = Audio_GetEmitter(index);
    return e != nullptr ? e->listenerMask : 1;
}

void Audio_EmitterStats(int32_t* records, int32_t* highest, int32_t* size)
{
    *records = 0;
    *highest = -1;
    *size = static_cast<int32_t>(g_emitters.size());
    // Counts records, freed ones included, not emitters in use. After nine creations with none
    // freed, records is 9, highest is 8 and size is 16.
    for (size_t i = 0; i < g_emitters.size(); ++i) {
        if (g_emitters[i] != nullptr) {
            ++*records;
            *highest = static_cast<int32_t>(i);
        }
    }
}

void CEmitter_AddNoise(CEmitter* emitter, CNoise* voice)
{
    voice->emitter = emitter;
    // An empty slot or one with an inactive voice is reused before the list grows. slot is a
    // reference, so the assignment writes into the list itself.
    for (CNoise*& slot : emitter->voices) {
        if (slot == nullptr || slot->active == 0) {
            slot = voice;
            return;
        }
    }
    emitter->voices.push_back(voice);
}

void CEmitter_RemoveNoise(CEmitter* emitter, CNoise* voice)
{
    // Slots are emptied, not erased, so the list keeps its length and a walk in progress stays
    // valid. This is why the other loops test for null.
    for (CNoise*& slot : emitter->voices)
        if (slot == voice)
            slot = nullptr;
    voice->emitter = nullptr;
}

void Audio_ListenerPosition(int32_t index, float x, float y, float z)
{
    if (!IsListener(index))
        return;
    g_listener.x = x;
    g_listener.y = y;
    g_listener.z = z;
}

void Audio_ListenerVelocity(int32_t index, float vx, float vy, float vz)
{
    if (!IsListener(index))
        return;
    g_listener.vx = vx;
    g_listener.vy = vy;
    g_listener.vz = vz;
}

void Audio_ListenerOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    if (!IsListener(index))
        return;
    g_listener.atX = atX;
    g_listener.atY = atY;
    g_listener.atZ = atZ;
    g_listener.upX = upX;
    g_listener.upY = upY;
    g_listener.upZ = upZ;
}

void Audio_SetMasterGain(int32_t index, float gain)
{
    if (!IsListener(index))
        return;
    g_listener.gain = std::max(gain, 0.0f);
    // Sent at once, because Audio_ListenerPass does not send the gain.
    alListenerf(AL_GAIN, g_listener.gain);
}

float Audio_GetMasterGain(int32_t index)
{
    return IsListener(index) ? g_listener.gain : 0.0f;
}

int32_t Audio_ListenerData(int32_t index)
{
    if (!IsListener(index))
        return -1;
    const CAudioListener& l = g_listener;
    // The first argument counts the key, number and text triples that follow, so it must change
    // whenever an entry is added or removed.
    return CreateDsMap(12, "x", static_cast<double>(l.x), nullptr, "y", static_cast<double>(l.y), nullptr, "z",
                       static_cast<double>(l.z), nullptr, "vx", static_cast<double>(l.vx), nullptr, "vy",
                       static_cast<double>(l.vy), nullptr, "vz", static_cast<double>(l.vz), nullptr, "lookat_x",
                       static_cast<double>(l.atX), nullptr, "lookat_y", static_cast<double>(l.atY), nullptr, "lookat_z",
                       static_cast<double>(l.atZ), nullptr, "up_x", static_cast<double>(l.upX), nullptr, "up_y",
                       static_cast<double>(l.upY), nullptr, "up_z", static_cast<double>(l.upZ), nullptr);
}

int32_t Audio_ListenerInfo(int32_t index)
{
    if (!IsListener(index))
        return -1;
    return CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

uint32_t Audio_GetDefaultListenerMask()
{
    return g_defaultListenerMask;
}

void Audio_SetDefaultListenerMask(uint32_t mask)
{
    g_defaultListenerMask = mask;
}

void Audio_SetFalloffModel(int32_t model)
{
    if (!Audio_IsActive())
        return;
    // Stored before it is checked: an unknown model leaves AL with its former one, and
    // Audio_GetFalloffModelCode then answers -1.
    g_falloffModel = model;
    // 0 turns distance attenuation off. Models 1 to 8 map onto consecutive codes from
    // AL_INVERSE_DISTANCE, so 3 becomes AL_INVERSE_DISTANCE + 2, which is AL_LINEAR_DISTANCE.
    if (model == 0)
        alDistanceModel(0);
    else if (model >= 1 && model <= 8)
        alDistanceModel(AL_INVERSE_DISTANCE + (model - 1));
    else
        DebugConsole.Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetFalloffModelCode()
{
    if (g_falloffModel == 0)
        return 0;
    // Repeats the mapping in Audio_SetFalloffModel, so the two ranges must be changed together.
    if (g_falloffModel >= 1 && g_falloffModel <= 8)
        return AL_INVERSE_DISTANCE + (g_falloffModel - 1);
    DebugConsole.Output("Audio falloff is an unknown model\n");
    return -1;
}

void Audio_ListenerPass()
{
    // Without a current context the AL calls have nothing to act on, so the values wait in
    // g_listener.
    if (alcGetCurrentContext() == nullptr)
        return;
    const CAudioListener& l = g_listener;
    alListener3f(AL_POSITION, l.x, l.y, l.z);
    CheckListenerError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
    CheckListenerError("Error setting listener velocity %d\n");
    // AL takes the facing vector first and the up vector second, in one array of six floats.
    const float orientation[6] = {l.atX, l.atY, l.atZ, l.upX, l.upY, l.upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    CheckListenerError("Error setting listener orientation %d\n");
}

void Audio_EmitterPass()
{
    for (const std::unique_ptr<CEmitter>& e : g_emitters) {
        if (e == nullptr || e->inUse == 0)
            continue;
        for (CNoise*& slot : e->voices) {
            CNoise* voice = slot;
            if (voice == nullptr)
                continue;
            const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
            // Voices that ended by themselves leave their emitter here, with their flags and both
            // links cleared. The null test on sound must stay ahead of SoundIsLive, which
            // dereferences it.
            if (voice->active == 0 || sound == nullptr || !SoundIsLive(voice, sound)) {
                voice->active = voice->stopped = 0;
                voice->stopping = 0;
                voice->emitter = nullptr;
                slot = nullptr;
                continue;
            }
            const ALuint source = Audio_VoiceSource(voice);
            // Sent on every pass to each remaining voice, stopping ones included, so a moved
            // emitter is heard from its new place after the next pass.
            alSource3f(source, AL_POSITION, e->x, e->y, e->z);
            alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
            const ALenum error = alGetError();
            if (error != AL_NO_ERROR)
                DebugConsole.Output("Error updating audio emitter %d\n", error);
        }
    }
}

void Audio_ResetListener()
{
    // Only stored values change here; position, velocity and orientation reach AL with the next
    // Audio_ListenerPass.
    g_listener = CAudioListener{};
    g_defaultListenerMask = 1;
    g_falloffModel = 0;
}

void Audio_FreeEmitters()
{
    // The lists do not own their voices, so the links back are cleared before the records are
    // destroyed; otherwise surviving voices would point at freed memory.
    for (const std::unique_ptr<CEmitter>& e : g_emitters)
        if (e != nullptr)
            for (CNoise* voice : e->voices)
                if (voice != nullptr)
                    voice->emitter = nullptr;
    g_emitters.clear();
}
