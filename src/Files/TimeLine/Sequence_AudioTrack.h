#pragma once
// Audio tracks: sounds played while a sequence plays. Each occurrence of an audio key (found by its
// key path) gets an emitter, made on the sequence instance's first update, and at most one voice,
// which plays while its key is the active one of a visible track of a playing instance.

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct Matrix;

// Makes the emitters of the audio keys reached from firstTrack that have no record yet.
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack);

// Starts the voice of the active key (again when the head stood still or turned), stops the others,
// and moves the emitters to the track's place with its gain and pitch.
void AudioTrack_Evaluate(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node, const Matrix& world,
                         CSequenceBaseTrack* track, float head, float previousHead, float direction);

// Stops every voice the records hold (the records and emitters stay).
void SequenceInstance_StopVoices(CSequenceInstance* instance);
// Pauses the voices that are not paused; resumes those that are.
void SequenceInstance_PauseVoices(CSequenceInstance* instance);
void SequenceInstance_ResumeVoices(CSequenceInstance* instance);
// Stops the voices and frees the emitters.
void SequenceInstance_FreeAudio(CSequenceInstance* instance);
