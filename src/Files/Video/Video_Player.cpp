// The video player's state machine over the host's media player. Opening waits for the file's
// first picture; from then on the host's messages, polled once a frame, move the state: started,
// paused, ended (or restarted when looping) and failed. An ended or failed video is closed on the
// next frame and released on the one after, which queues "video_end".

#include "Files/Video/Video_Player.h"

#include "Files/Base/Console.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Sound/Audio_MediaSound.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Host/Media/MediaPlayer.h"
#include "Platform/Thread.h"

#include <chrono>
#include <memory>
#include <string>

namespace {
// The Social asynchronous event, which carries the video's start and end.
constexpr int32_t kVideoEventSubtype = 70;
constexpr double kNanosecondsPerMillisecond = 1000000.0;
// Rendering in step with the game: the longest the mix waits for a stalled decoder.
constexpr std::chrono::seconds kLongestDecoderWait{10};

struct VideoPlayer {
    uint32_t state = VIDEO_NEW;
    double duration = 0.0; // milliseconds
    bool loop = false;
    // The end was reached while looping: playing goes back to the start before the next block of
    // mix (so that rendered in step with the game, it starts with a block whatever the threads did).
    bool rewindDue = false;
    double appliedVolume = -1.0;
    double volume = 1.0;
    uint32_t width = 1280;
    uint32_t height = 720;
    std::unique_ptr<host::MediaPlayer> media;
};

std::unique_ptr<VideoPlayer> g_player;
// The video's sound, made while a video is open and the audio system runs.
MediaSound g_sound;

void QueueEvent(const char* type)
{
    Async_QueueMapEvent(CreateDsMap(1, "type", 0.0, type), kVideoEventSubtype);
}

// The game's name as a file to read: its copy in the save area first, then the game's own; empty
// when it is in neither. Only files are played: a URL names no file there.
std::string VideoFilePath(const char* name)
{
    char path[4096];
    LoadSave_ResolveGameFilePath(path, sizeof path, name);
    return path;
}

bool OpenMedia(VideoPlayer& player, const char* name)
{
    std::string error;
    const std::string path = VideoFilePath(name);
    if (path.empty()) {
        DebugConsole.Output("Video file not found: %s\n", name);
        return false;
    }
    if (player.media == nullptr)
        player.media = host::CreateMediaPlayer(error);
    if (player.media == nullptr || !player.media->Open(path, error)) {
        DebugConsole.Output("Video file %s cannot be played: %s\n", name, error.c_str());
        return false;
    }
    int64_t length = 0;
    player.duration = player.media->Duration(length) ? static_cast<double>(length) / kNanosecondsPerMillisecond : 0.0;
    int32_t width = 0, height = 0;
    if (player.media->FrameSize(width, height)) {
        player.width = static_cast<uint32_t>(width);
        player.height = static_cast<uint32_t>(height);
    }
    g_sound.Open();
    player.media->Play();
    player.state = VIDEO_OPENING;
    return true;
}

void ApplyVolume(VideoPlayer& player)
{
    if (player.volume == player.appliedVolume || player.media == nullptr || !g_sound.IsOpen())
        return;
    g_sound.SetGain(player.volume);
    player.appliedVolume = player.volume;
}

void HandleMessage(VideoPlayer& player, const host::MediaMessage& message)
{
    switch (message.event) {
    case host::MediaEvent::Started:
        player.state = VIDEO_STARTED;
        QueueEvent("video_start");
        break;
    case host::MediaEvent::Paused:
        player.state = VIDEO_PAUSED;
        g_sound.Pause();
        break;
    case host::MediaEvent::Ended:
        // The sound still queued is the end's: it plays out before the start's.
        if (player.loop) {
            player.rewindDue = true;
        } else {
            player.state = VIDEO_ENDED;
        }
        break;
    case host::MediaEvent::Error:
        DebugConsole.Output("Video error: %s\n", message.text.c_str());
        player.state = VIDEO_ENDED;
        break;
    }
}

void RewindIfDue(VideoPlayer& player)
{
    if (player.rewindDue && player.state == VIDEO_STARTED)
        player.media->Rewind();
    player.rewindDue = false;
}

// Whether the player holds an open video that the controls reach.
bool HasSession()
{
    return g_player != nullptr && g_player->media != nullptr && g_player->state != VIDEO_RELEASED &&
           g_player->state < VIDEO_CLOSING;
}
} // namespace

void Video_Open(const char* path)
{
    if (g_player != nullptr && g_player->state != VIDEO_RELEASED) {
        DebugConsole.Output("Please close video player before attempting to play a new one\n");
        return;
    }
    if (g_player == nullptr)
        g_player = std::make_unique<VideoPlayer>();
    g_player->appliedVolume = -1.0;
    g_player->volume = 1.0;
    if (!OpenMedia(*g_player, path != nullptr ? path : "")) {
        DebugConsole.Output("Video player being freed\n");
        g_player.reset();
    }
}

void Video_Close()
{
    if (HasSession())
        g_player->state = VIDEO_ENDED;
}

int32_t Video_GetDrawStatus()
{
    return g_player == nullptr || g_player->state == VIDEO_RELEASED ? -1 : 0;
}

double Video_GetWidth()
{
    return g_player != nullptr ? g_player->width : 0.0;
}

double Video_GetHeight()
{
    return g_player != nullptr ? g_player->height : 0.0;
}

bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height)
{
    if (g_player == nullptr || g_player->media == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return false;
    return g_player->media->CopyFrame(destination, size_t(width) * size_t(height) * 4) > 0;
}

void Video_SetVolume(double volume)
{
    if (g_player == nullptr || volume == g_player->appliedVolume)
        return;
    g_player->volume = volume;
    ApplyVolume(*g_player);
}

double Video_GetVolume()
{
    if (!HasSession() || !g_sound.IsOpen())
        return 1.0;
    return g_sound.Gain();
}

void Video_Pause()
{
    if (HasSession())
        g_player->media->Pause();
}

void Video_Resume()
{
    if (HasSession())
        g_player->media->Play();
}

void Video_EnableLoop(double flag)
{
    if (g_player != nullptr)
        g_player->loop = flag > 0.5;
}

double Video_IsLooping()
{
    return g_player != nullptr && g_player->loop ? 1.0 : 0.0;
}

void Video_SeekTo(double milliseconds)
{
    if (!HasSession())
        return;
    g_sound.Flush();
    g_player->rewindDue = false;
    g_player->media->Seek(static_cast<int64_t>(milliseconds * kNanosecondsPerMillisecond), true);
}

double Video_GetDuration()
{
    return g_player != nullptr ? g_player->duration : 0.0;
}

double Video_GetPosition()
{
    int64_t position = 0;
    if (!HasSession() || !g_player->media->Position(position))
        return 0.0;
    return static_cast<double>(position) / kNanosecondsPerMillisecond;
}

double Video_GetStatus()
{
    if (g_player == nullptr)
        return 0.0;
    switch (g_player->state) {
    case VIDEO_OPENING:
        return 1.0;
    case VIDEO_STARTED:
        return 2.0;
    case VIDEO_PAUSED:
        return 3.0;
    default:
        return 0.0;
    }
}

double Video_GetFormat()
{
    return 0.0;
}

uint32_t Video_GetState()
{
    return g_player != nullptr ? g_player->state : VIDEO_NEW;
}

void Video_Update()
{
    if (g_player == nullptr)
        return;
    VideoPlayer& player = *g_player;
    if (HasSession()) {
        host::MediaMessage message;
        while (player.state < VIDEO_ENDED && player.media->Poll(message))
            HandleMessage(player, message);
        RewindIfDue(player);
        int32_t width = 0, height = 0;
        if (player.media->FrameSize(width, height)) {
            player.width = static_cast<uint32_t>(width);
            player.height = static_cast<uint32_t>(height);
        }
        ApplyVolume(player);
        g_sound.Feed(*player.media, player.state == VIDEO_STARTED);
    }
    if (player.state == VIDEO_ENDED && player.media != nullptr) {
        // The host's close is done when it returns: the session is closed at once.
        player.state = VIDEO_CLOSING;
        g_sound.Close();
        player.media->Close();
        player.state = VIDEO_CLOSED;
    } else if (player.state == VIDEO_CLOSED) {
        player.state = VIDEO_RELEASED;
        player.media.reset();
        QueueEvent("video_end");
    }
}

void Video_RenderFeed(uint32_t frames)
{
    if (!HasSession())
        return;
    VideoPlayer& player = *g_player;
    RewindIfDue(player);
    // The video's clock moves on by the block about to be mixed, sound or none, so its pictures
    // follow game time too.
    player.media->AdvanceClock(frames);
    const bool sounding = g_sound.IsOpen() && player.media->HasAudio();
    const auto giveUp = std::chrono::steady_clock::now() + kLongestDecoderWait;
    for (;;) {
        host::MediaMessage message;
        while (player.state < VIDEO_ENDED && player.media->Poll(message))
            HandleMessage(player, message);
        if (player.rewindDue)
            return;
        if (player.state == VIDEO_STARTED) {
            if (!sounding)
                return;
            g_sound.Feed(*player.media, true);
            if (!g_sound.Wants(frames) || player.media->AwaitsClock())
                return;
        } else if (player.state != VIDEO_OPENING) {
            return;
        }
        if (std::chrono::steady_clock::now() > giveUp)
            return;
        Sleep_ms(1);
    }
}

void Video_Shutdown()
{
    g_sound.Close();
    g_player.reset();
}
