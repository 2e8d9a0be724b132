#pragma once
// The video's sound through the engine's own mixer: one AL source, relative to the listener,
// fed with a queue of short buffers that the per-frame update refills from the decoder.

#include <cstdint>

namespace host {
class MediaPlayer;
}

// Makes the source and its buffers; without a running audio system the sound is dropped.
void VideoSound_Open();
// Unqueues the buffers played, queues what the decoder has ready, and keeps the source playing
// while the video plays.
void VideoSound_Feed(host::MediaPlayer& media, bool playing);
// Holds the source where it is (the video paused); the next feed while playing goes on from there.
void VideoSound_Pause();
// Drops what is queued (a seek): the source starts again with the new position's sound.
void VideoSound_Flush();
void VideoSound_SetGain(double gain);
// Whether the source exists: the audio system runs and the video is open.
bool VideoSound_IsOpen();
// The gain the source plays at; false when there is no source.
bool VideoSound_GetGain(double& gain);
void VideoSound_Close();
