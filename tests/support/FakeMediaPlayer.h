#pragma once
// A media player that decodes nothing: tests set its frame and queue its messages, and read what
// the video player asked of it. Installed with host::SetMediaPlayerMaker(MakeFakeMediaPlayer).

#include "Host/Media/MediaPlayer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct FakeMediaPlayer;
// The fake the video player holds now (null when none), how many were made, and whether opening
// fails.
inline FakeMediaPlayer* g_fakePlayer = nullptr;
inline int g_fakePlayersMade = 0;
inline bool g_fakeOpenFails = false;

struct FakeMediaPlayer final : host::MediaPlayer {
    FakeMediaPlayer() { g_fakePlayer = this; }
    ~FakeMediaPlayer() override { g_fakePlayer = nullptr; }

    bool Open(const std::string& file, std::string& error) override
    {
        path = file;
        if (g_fakeOpenFails)
            error = "no decoder";
        return !g_fakeOpenFails;
    }
    void Play() override { ++plays; }
    void Pause() override { ++pauses; }
    void Seek(int64_t nanoseconds, bool) override { seeks.push_back(nanoseconds); }
    void Close() override { ++closes; }
    bool Duration(int64_t& nanoseconds) override
    {
        nanoseconds = 12500000000;
        return true;
    }
    bool Position(int64_t& nanoseconds) override
    {
        nanoseconds = position;
        return true;
    }
    bool FrameSize(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
        return !frame.empty();
    }
    size_t CopyFrame(uint8_t* destination, size_t bytes) override
    {
        const size_t count = std::min(bytes, frame.size());
        if (count > 0)
            std::memcpy(destination, frame.data(), count);
        return count;
    }
    size_t ReadAudio(int16_t*, size_t) override { return 0; }
    void DropAudio() override {}
    bool Poll(host::MediaMessage& message) override
    {
        if (messages.empty())
            return false;
        message = messages.front();
        messages.pop_front();
        return true;
    }

    std::string path;
    int plays = 0, pauses = 0, closes = 0;
    std::vector<int64_t> seeks;
    int64_t position = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> frame;
    std::deque<host::MediaMessage> messages;
};

inline std::unique_ptr<host::MediaPlayer> MakeFakeMediaPlayer(std::string&)
{
    ++g_fakePlayersMade;
    return std::make_unique<FakeMediaPlayer>();
}
