#pragma once
// The game's one video: opened from a file beside the game or in the save area, played in the
// background, its latest picture copied out for the game to draw and its sound mixed with the
// game's. Start and end reach the game as asynchronous events of type "video_start" and
// "video_end". Times are in milliseconds.

#include <cstdint>

// Player states: a new video is opened only with no player or a released one.
enum VideoState : uint32_t {
    VIDEO_NEW = 0,
    VIDEO_OPENING = 1,
    VIDEO_STARTED = 2,
    VIDEO_STOPPED = 4,
    VIDEO_PAUSED = 5,
    VIDEO_ENDED = 6,
    VIDEO_CLOSING = 7,
    VIDEO_CLOSED = 8,
    VIDEO_RELEASED = 9,
};

void Video_Open(const char* path);
// Ends the video; the per-frame update closes it, then releases it and queues "video_end".
void Video_Close();
// -1 without a player or once released, else 0.
int32_t Video_GetDrawStatus();
// The frame size (1280 x 720 until the first picture is known); 0 without a player.
double Video_GetWidth();
double Video_GetHeight();
// Copies the latest picture, at most width x height x 4 bytes of it; false without a player or
// before the first picture.
bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height);
void Video_SetVolume(double volume);
// The volume the sound plays at; 1 without a player or without sound.
double Video_GetVolume();
void Video_Pause();
// Plays on from where the video was paused.
void Video_Resume();
void Video_EnableLoop(double flag);
double Video_IsLooping();
// Moves to the position and plays on from there.
void Video_SeekTo(double milliseconds);
double Video_GetDuration();
double Video_GetPosition();
// 1 while opening, 2 while playing, 3 while paused, else 0.
double Video_GetStatus();
// The pictures are RGBA: always 0.
double Video_GetFormat();
// Once per frame on the main thread: the player's events, the volume, its sound, and closing.
void Video_Update();
// Rendering the sound in step with the game: the video's sound fed up to the next frames of mix,
// its start and its decoder waited for.
void Video_RenderFeed(uint32_t frames);
// The state of the player, VIDEO_NEW without one.
uint32_t Video_GetState();
// Stops and frees the player without events; the runner's shutdown, before the audio goes.
void Video_Shutdown();
