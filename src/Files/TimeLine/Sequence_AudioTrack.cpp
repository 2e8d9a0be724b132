/*
 * Plays the audio keys of a sequence instance through the installed hooks.
 * SequenceInstance_CreateAudioEmitters must run first: it gives each key occurrence a record with
 * an emitter, stored in the instance under the key's path. AudioTrack_Evaluate then finds the
 * record through the shared evaluation stack and starts, updates or stops its voice as the head
 * moves. The remaining functions act on all the records of an instance at once, and
 * SequenceInstance_FreeAudio ends their use by giving the emitters back.
 */
#include "Files/TimeLine/Sequence_AudioTrack.h"

#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_AudioHooks.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_TrackWalk.h"
#include "Platform/Matrix.h"

#include <algorithm>

SequenceAudioHooks g_SequenceAudioHooks;

bool SequenceAudioHooks_Installed()
{
    const SequenceAudioHooks& h = g_SequenceAudioHooks;
    return h.createEmitter != nullptr && h.freeEmitter != nullptr && h.playOnEmitter != nullptr &&
           h.stopSound != nullptr && h.isPaused != nullptr && h.pauseSound != nullptr && h.resumeSound != nullptr &&
           h.setTrackPosition != nullptr && h.emitterGain != nullptr && h.emitterPitch != nullptr &&
           h.emitterPosition != nullptr;
}

namespace {
SequenceVoiceRecord* FindRecord(CSequenceInstance* instance)
{
    // The path borrows the evaluation stack as it stands, so the caller must have the keyframe and
    // the key pushed already. Looking up by path rather than by key lets one key reached by two
    // paths have two voices.
    const SequenceKeyPath path{g_SequenceEvalStack.count, g_SequenceEvalStack.items};
    const auto* entry = instance->voices.Find(&path);
    return entry != nullptr ? entry->value : nullptr;
}

void Stop(SequenceVoiceRecord* record)
{
    if (record->voice != -1 && g_SequenceAudioHooks.stopSound != nullptr)
        g_SequenceAudioHooks.stopSound(record->voice);
    // Cleared even when no hook is set, since -1 is what marks a record as silent.
    record->voice = -1;
}

template <typename Visit> void ForEachRecord(CSequenceInstance* instance, Visit visit)
{
    // The table is read directly and a hash of 0 marks an unused slot. The element pointer is
    // fetched once, so visit must not add records.
    const auto* elements = instance->voices.Elements();
    for (int32_t i = 0; i < instance->voices.Capacity(); ++i)
        if (elements[i].hash != 0)
            visit(elements[i].value);
}
} // namespace

void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack)
{
    if (instance == nullptr || !SequenceAudioHooks_Installed())
        return;
    SequenceTracks_Walk(firstTrack, [instance](CSequenceBaseTrack* track) {
        auto* audio = dynamic_cast<CSequenceAudioTrack*>(track);
        if (audio == nullptr)
            return;
        SequenceTrack_WalkKeys(audio, [instance](CAudioTrackKey* key) {
            // A key that already has a record is passed over, so a repeated call adds emitters
            // only for keys that still lack one.
            if (key->soundIndex == -1 || FindRecord(instance) != nullptr)
                return;
            const int32_t emitter = g_SequenceAudioHooks.createEmitter();
            if (emitter < 0)
                return;
            auto* record = new SequenceVoiceRecord();
            record->emitter = emitter;
            // The record needs a path of its own, because the stack's items change as the walk
            // goes on.
            record->path = SequenceKeyPath_Copy(g_SequenceEvalStack.items, g_SequenceEvalStack.count);
            instance->voices.Insert(&record->path, record);
        });
    });
}

void AudioTrack_Evaluate(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node, const Matrix& world,
                         CSequenceBaseTrack* track, float head, float previousHead, float direction)
{
    // Set before the early return, so a node without playable audio reports no emitter and no
    // sound.
    node->kind.words[EVAL_NODE_EMITTER_INDEX] = -1;
    node->kind.words[EVAL_NODE_SOUND_INDEX] = -1;
    CKeyFrameStore<CAudioTrackKey*>* store = Track_EffectiveStore<CAudioTrackKey>(track);
    if (store == nullptr || !SequenceAudioHooks_Installed())
        return;
    const SequenceAudioHooks& audio = g_SequenceAudioHooks;
    const float gain = instance->volume * node->gain * sequence->volume;
    const float pitch = node->pitch;
    const float x = world.m[12], y = world.m[13];
    int32_t active = KeyframeStore_FindActiveKey(store, head, sequence->length);
    if (instance->finished || instance->paused || !track->IsVisible())
        active = -1;
    // All keyframes are visited, not just the active one, because a keyframe the head has left may
    // still have a voice to stop.
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe<CAudioTrackKey*>* keyframe = store->keyframes[k];
        SequenceEvalStack_Push(keyframe);
        Keyframe_ForEachPayload(keyframe, [&, k](CAudioTrackKey* key) {
            // Each way out of this visit has to pop the key again; otherwise the paths of the keys
            // that follow would not match their records.
            SequenceEvalStack_Push(key);
            SequenceVoiceRecord* record = FindRecord(instance);
            if (record == nullptr) {
                SequenceEvalStack_Pop();
                return;
            }
            if (k != active) {
                Stop(record);
                SequenceEvalStack_Pop();
                return;
            }
            // A head that stood still or turned against the sound's direction starts it again.
            if (record->voice != -1 && (static_cast<float>(record->direction) * direction <= 0.0f ||
                                        (head - previousHead) * static_cast<float>(record->direction) <= 0.0f))
                Stop(record);
            // Also reached after a jump: with direction 1, a head that goes from 59 back to 2
            // moves by -57, so the voice was stopped above and starts again at the new offset. If
            // the hook refuses, voice stays -1 and the next evaluation tries again.
            if (record->voice == -1) {
                record->direction = static_cast<int32_t>(direction);
                record->voice = audio.playOnEmitter(record->emitter, key->soundIndex, key->playbackMode == 0, 1.0f);
                // The offset is in frames. Forwards, head 12 in a keyframe at 10 gives 2.
                // Backwards it counts from the last frame: a keyframe at 10 with length 20 and
                // head 25 gives 10 + 20 - 1 - 25 = 4, and a head beyond frame 29 gives 0 instead
                // of a negative offset.
                float offset = record->direction > 0 ? head - keyframe->frame
                                                     : std::max(0.0f, keyframe->frame + keyframe->length - 1.0f - head);
                const float rate = instance->speedScale * sequence->playbackSpeed;
                // Turns frames into the seconds the hook expects: 30 frames at a rate of 60 give
                // 0.5. A rate of zero or less is not used as a divisor.
                if (rate > 0.0f)
                    offset /= rate;
                if (record->voice != -1)
                    audio.setTrackPosition(record->voice, offset);
            }
            // Sent on each evaluation, so a playing voice follows changes of volume, pitch and
            // position.
            if (record->voice != -1) {
                audio.emitterGain(record->emitter, gain);
                audio.emitterPitch(record->emitter, pitch);
                audio.emitterPosition(record->emitter, x, y, 0.0f);
            }
            // When a keyframe has several payloads, the node ends up with the values of the last
            // one that has a record.
            node->kind.words[EVAL_NODE_EMITTER_INDEX] = record->emitter;
            node->kind.words[EVAL_NODE_SOUND_INDEX] = record->voice;
            SequenceEvalStack_Pop();
        });
        SequenceEvalStack_Pop();
    }
}

void SequenceInstance_StopVoices(CSequenceInstance* instance)
{
    // The emitters are kept, so a later evaluation can play on them again. Stop tests its own
    // hook, so the check for installed hooks is not needed here.
    ForEachRecord(instance, Stop);
}

void SequenceInstance_PauseVoices(CSequenceInstance* instance)
{
    if (!SequenceAudioHooks_Installed())
        return;
    ForEachRecord(instance, [](SequenceVoiceRecord* record) {
        // Voices that are paused already are left alone.
        if (record->voice != -1 && !g_SequenceAudioHooks.isPaused(record->voice))
            g_SequenceAudioHooks.pauseSound(record->voice);
    });
}

void SequenceInstance_ResumeVoices(CSequenceInstance* instance)
{
    if (!SequenceAudioHooks_Installed())
        return;
    ForEachRecord(instance, [](SequenceVoiceRecord* record) {
        if (record->voice != -1 && g_SequenceAudioHooks.isPaused(record->voice))
            g_SequenceAudioHooks.resumeSound(record->voice);
    });
}

void SequenceInstance_FreeAudio(CSequenceInstance* instance)
{
    ForEachRecord(instance, [](SequenceVoiceRecord* record) {
        if (record->emitter < 0)
            return;
        // The voice is stopped while its emitter still exists. The record itself stays in the
        // table with emitter -1, which makes a second call pass over it.
        Stop(record);
        if (g_SequenceAudioHooks.freeEmitter != nullptr)
            g_SequenceAudioHooks.freeEmitter(record->emitter);
        record->emitter = -1;
    });
}
