#pragma once
// Input recording and playback, two independent ways. The recorder (tlx_record_input_playback,
// tlx_save_input_playback, tlx_input_playback) keeps mouse and keyboard frame records in a buffer
// after the random generator's state, saves them compressed in the save area and replays them
// frame by frame, with a "ReplayPlaybackStopped" system event at the end. The "-record" and
// "-playback" options dump the whole frame state raw to a file every frame, or feed it back in
// place of real input. Main thread only.

#include <cstdint>

constexpr int32_t INPUT_RECORD_VERSION = 20817;
constexpr int32_t INPUT_RECORD_MOUSE0 = 1;
constexpr int32_t INPUT_RECORD_MICE = 2;
constexpr int32_t INPUT_RECORD_KEYBOARD = 4;
constexpr int32_t IO_FILE_FRAME_BYTES = 5146;

void InputRecorder_StartRecording(int32_t flags);
void InputRecorder_Save(const char* name);
// False (and nothing is played) when the file is missing, not a recording or cut short.
bool InputRecorder_Load(const char* name);
void InputRecorder_StartPlayback();
// Once per frame after the real input: records when recording, else plays when playing.
void InputRecorder_Frame();
bool InputRecorder_IsPlaying();
// Drops everything the recorder holds (tests, shutdown).
void InputRecorder_Reset();

// Opens the "-record" / "-playback" file (the save area for writing; the game's folder or the save
// area for reading); closes it.
void IO_OpenRecordFile();
void IO_CloseRecordFile();
// True while input comes from a "-playback" file.
bool IO_PlayingFromFile();
// One frame record from the file into the frame state; the state stays at the end of the file.
void IO_ReadFileFrame();
// Writes the frame state when recording to a file.
void IO_WriteFileFrame();
