#pragma once
// Saving and loading the whole game state through one buffer. A save happens at once; a load is
// queued and carried out at the start of the next frame, so that no event of the old state is
// running when the state is replaced.
//
// Stream (s32 unless noted): tag 852, game id, current room index, pending room code,
// transition_kind, score, show_score, score-display-assigned flag, caption_score (text), lives,
// show_lives, caption_lives (text), health (f64), show_health, caption_health (text),
// cursor_sprite, frame counter, draw events enabled; the global variables block; the cameras block;
// the room slot count, the last instance id, the last tile id, then per slot 1 and the room record
// or 0; the input state block. The blocks belong to their owners (Buffer_SaveHooks.h).
//
// A load reads the whole stream before it changes anything: a bad, foreign or truncated save is
// refused with a warning on the debug console and the running game stays as it was.

#include <cstdint>

constexpr int32_t SAVE_GAME_TAG = 852;

// game_load: reads the file (save area first, then the game's folder) into a new buffer and queues
// it. False, with a warning, when no name is given, the file is not found or a load is already
// queued (the buffer read for the refused request is deleted).
bool Run_QueueGameLoad(const char* fileName);
// game_load_buffer: queues the table buffer itself (it is not deleted afterwards). False, with a
// warning, when no such buffer exists or a load from a file is already queued.
bool Run_QueueGameLoadBuffer(int32_t bufferId);
// game_save: writes the stream and stores it under the name in the save area; false, with a
// warning, when the state cannot be written or the file cannot be stored (the old file is then
// left as it was when the state could not be written).
bool Run_SaveGame(const char* fileName);
// game_save_buffer: writes the stream into the table buffer at its position (aligned as the
// buffer's typed writes align). False, with the buffer unchanged, when no such buffer exists, the
// state cannot be written or a buffer that cannot grow has no room for it.
bool Run_SaveGameBuffer(int32_t bufferId);
// Carries out a queued load; called at the start of each frame. True when a saved game was loaded.
bool Run_LoadQueuedGame();
// The format tag read by the last load (852 for a saved game; -3 for a buffer without data).
int32_t Run_GetSaveGameTag();
// Drops a queued load and deletes the buffer that game_load made for it (shutdown: a relaunched
// game must not find the load, nor the id of a buffer that no longer exists).
void Run_ClearQueuedGameLoad();
