// A game's sound mixed by the real runner: the game plays a sine sound from its game file, the
// runner mixes it on the null device into the file that -audiorender names, and the samples there
// are compared with the sine at the gains the mixer applies.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/RenderedAudio.h"
#include "support/TestMusic.h"
#include "support/TestVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

TEST(AudioRender, GameSoundIsMixedOnTheNullDeviceAtItsGains)
{
    TempDir scratch("zv_audio_render");
    const fs::path game = BuildTestGame("sound_render", scratch.Path());
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // audio_system, the voice id, the sound playing, then stopped on its own.
    EXPECT_TRUE(InOrder(run.out, {"1", "400001", "1", "stopped", "0"})) << run.out;

    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    ASSERT_GE(samples.size(), 2u * 12000);
    // Played in the create event, heard from the first step's block: 12,000 frames, 15 steps.
    EXPECT_EQ(SoundStretches(samples), (std::vector<std::pair<size_t, size_t>>{{0, 12000}}));
    EXPECT_EQ(samples.size() % (2 * kRenderedStepFrames), 0u) << "whole steps of samples";
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        first += 2;
    ASSERT_LT(first, samples.size()) << "the rendered file is silent";

    // The sine of the game file: 1000 Hz at 48,000 Hz, amplitude 16384, 12,000 frames; its first
    // sample is 0, so the first sound frame in the file is its second. Gain: sound volume 0.5 x
    // play gain 0.5, centred on a stereo device: 1/sqrt(2) in each channel, truncated to 16 bits.
    const float gain = 0.25f * 0.70710677f;
    size_t frame = first / 2;
    int32_t worst = 0;
    const uint32_t kSoundFrames = 12000;
    for (uint32_t i = 1; i + 1 < kSoundFrames; ++i, ++frame) {
        ASSERT_LT(2 * frame + 1, samples.size());
        const auto source = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
        const auto expected = static_cast<int32_t>(static_cast<float>(source) * 3.0517578e-05f * gain * 32768.0f);
        worst = std::max(worst, std::abs(samples[2 * frame] - expected));
        worst = std::max(worst, std::abs(samples[2 * frame + 1] - expected));
    }
    EXPECT_LE(worst, 1) << "largest difference from the reference, in 16-bit steps";
    // After the sound's end the mix is silent.
    for (size_t k = 2 * (frame + 1); k < samples.size(); ++k)
        ASSERT_EQ(samples[k], 0) << "sample " << k << " after the sound ended";
}
} // namespace

namespace {
// An Ogg Vorbis sine decoded while it plays, mixed by the real runner: at its pitch (counted by its
// rising zero crossings) and its level (the root mean square of a pure sine of the amplitude is
// amplitude / sqrt 2; lossy coding keeps it within a few per cent), with a looping sound on an
// emitter beyond its falloff's maximum distance adding nothing.
TEST(AudioRender, OggSoundIsDecodedOnItsThreadAndMixedAtItsPitchAndLevel)
{
    TempDir scratch("zv_audio_render_ogg");
    const fs::path game = BuildTestGame("sound_render_ogg", scratch.Path());
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"1", "1", "1", "0"})) << run.out;

    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    ASSERT_LT(first, samples.size()) << "the rendered file is silent";
    // From the first step's block to the stop in the 30th step: 30 steps of 800 sample frames.
    const auto stretches = SoundStretches(samples);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].first, 0u) << "played in the create event, heard from the first step";
    EXPECT_EQ(stretches[0].second, 24000u);
    // 0.4 s of the left channel from 0.05 s after the sound's start.
    const size_t start = (first / 2 + 2400) * 2, frames = 19200;
    ASSERT_LE(start + 2 * frames, samples.size());
    int crossings = 0;
    double squares = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double s = samples[start + 2 * i];
        squares += s * s;
        if (i > 0 && samples[start + 2 * (i - 1)] < 0 && samples[start + 2 * i] >= 0)
            ++crossings;
    }
    EXPECT_NEAR(crossings, 400, 2) << "a 1000 Hz tone over 0.4 s";
    // Amplitude 16384 at play gain 1 and sound volume 1, centred: 1/sqrt(2) in each channel.
    const double expected = 16384.0 * 0.70710677 / std::sqrt(2.0);
    EXPECT_NEAR(std::sqrt(squares / frames), expected, expected * 0.05);
}
} // namespace

namespace {
// The root mean square of the left channel over frames frames from the frame at.
double LeftRms(const std::vector<int16_t>& samples, size_t at, size_t frames)
{
    double squares = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double s = samples[2 * (at + i)];
        squares += s * s;
    }
    return std::sqrt(squares / static_cast<double>(frames));
}

// The first frame from `from` on that is not silent, or the frame count.
size_t FirstSound(const std::vector<int16_t>& samples, size_t from)
{
    while (from < samples.size() / 2 && samples[2 * from] == 0 && samples[2 * from + 1] == 0)
        ++from;
    return from;
}

// Sync groups mixed by the real runner: a group of two members of the same sound plays them in
// lockstep, so its mix has twice the level of a group of one (members drifting apart would add
// with shifted phases, and fall short of twice).
TEST(AudioRender, SyncGroupMembersPlayInLockstep)
{
    TempDir scratch("zv_audio_render_sync");
    const fs::path game = BuildTestGame("sound_render_sync", scratch.Path());
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"0", "0", "1", "0", "0"})) << run.out;

    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    // The first group from the first step's block, the second from the block of the step after
    // the 60th that started it (step 61, frame 48,000), each heard to its end: the half second of
    // the sound, 30 steps, its last blocks too; the game ends in step 120.
    const auto stretches = SoundStretches(samples);
    EXPECT_EQ(stretches, (std::vector<std::pair<size_t, size_t>>{{0, 24000}, {60 * kRenderedStepFrames, 24000}}));
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_EQ(samples.size() / 2, 120 * kRenderedStepFrames);
    const size_t rate = 48000, window = rate / 5;
    const size_t one = FirstSound(samples, 0);
    ASSERT_LT(one + rate / 2, samples.size() / 2) << "the first group is silent";
    // The second group starts a second later, after the first's half second has ended.
    const size_t two = FirstSound(samples, one + rate * 3 / 4);
    ASSERT_LT(two + rate / 2, samples.size() / 2) << "the second group is silent";
    const double single = LeftRms(samples, one + rate / 20, window);
    const double pair = LeftRms(samples, two + rate / 20, window);
    EXPECT_GT(single, 1000.0);
    EXPECT_NEAR(pair / single, 2.0, 0.02);
}
} // namespace

namespace {
// The mci_music game (tests/games) with its music files beside it, in the scratch folder.
fs::path BuildMusicGame(const fs::path& scratch)
{
    const fs::path game = scratch / "mci_music.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "mci_music", game, scratch);
    WriteTestMusic(scratch / "music.ogg", 3.0, TestMusicKind::OggVorbis);
    WriteTestMusic(scratch / "short.ogg", 0.4, TestMusicKind::OggVorbis);
    return game;
}

// Music played through MCI_command by the mci_music game (tests/games): its three stretches of
// sound, the tone playing from the play until the pause 30 steps later, again from the resume until
// the stop 30 steps after it, and the short file to its end, each exactly as long as the game let
// it play in game time, at the game's half volume, with the 30 steps of silence between them.
TEST(AudioRender, MusicOfMediaCommandsSoundsWhilePlayingOnly)
{
    TempDir scratch("zv_audio_render_mci");
    const fs::path game = BuildMusicGame(scratch.Path());
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(InOrder(run.out, {"mode: playing\n", "paused: paused\n", "resumed: playing\n", "stopped: stopped\n",
                                  "jingle mode: playing\n", "jingle ended: stopped\n"}))
        << run.out;

    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    EXPECT_EQ(samples.size() % (2 * kRenderedStepFrames), 0u) << "whole steps of samples";
    const auto stretches = SoundStretches(samples);
    ASSERT_EQ(stretches.size(), 3u) << "played, resumed, the short file";
    // Thirty steps each, then the short file's 0.4 s.
    EXPECT_EQ(stretches[0].second, 24000u);
    EXPECT_EQ(stretches[1].second, 24000u);
    EXPECT_EQ(stretches[2].second, 19200u);
    EXPECT_EQ(stretches[1].first - (stretches[0].first + stretches[0].second), 24000u) << "paused for 30 steps";
    EXPECT_EQ(stretches[2].first - (stretches[1].first + stretches[1].second), 24000u) << "stopped for 30 steps";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The tone at 0.5 of full scale, at the game's volume of 0.5, centred: 1/sqrt(2) of it in
        // each channel; its root mean square a further 1/sqrt(2). Lossy coding keeps it within 5 %.
        const double expected = kTestMusicAmplitude * 0.5 * M_SQRT1_2 * M_SQRT1_2;
        EXPECT_NEAR(LeftRms(samples, stretches[i].first + 2400, 9600), expected, expected * 0.05);
    }
    EXPECT_GT(samples.size() / 2 - (stretches[2].first + stretches[2].second), 19200u)
        << "silent after the short file ended";
}
} // namespace

namespace {
// Without sound the same game's music plays all the same, silently: MCI_command answers as before.
TEST(AudioRender, MusicOfMediaCommandsPlaysWithoutSound)
{
    TempDir scratch("zv_mci_silent");
    const fs::path game = BuildMusicGame(scratch.Path());
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-noaudio", "-game", game.string()}, scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string expected = ReadText(fs::path(ZV_GAME_TESTS_DIR) / "mci_music" / "expected.txt");
    std::vector<std::string> lines;
    std::istringstream in(expected);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("#!"))
            lines.push_back(line + "\n");
    EXPECT_TRUE(InOrder(run.out, lines)) << run.out;
}
} // namespace

namespace {
// Rising zero crossings of the left channel over frames frames from the frame at.
int LeftCrossings(const std::vector<int16_t>& samples, size_t at, size_t frames)
{
    int crossings = 0;
    for (size_t i = at + 1; i < at + frames; ++i)
        crossings += samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0;
    return crossings;
}

double RightRms(const std::vector<int16_t>& samples, size_t at, size_t frames)
{
    double squares = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double s = samples[2 * (at + i) + 1];
        squares += s * s;
    }
    return std::sqrt(squares / static_cast<double>(frames));
}

// What a stretch of sound goes through, in order: each 50 ms window is named by name (an empty name
// for a window that fits no state, such as one across a change), and runs of one name count once.
// The states are told apart by what is heard, not by when, so the steps may take any time.
template <typename Name> std::vector<std::string> States(std::pair<size_t, size_t> stretch, Name name)
{
    const size_t window = 2400;
    std::vector<std::string> states;
    for (size_t at = stretch.first; at + window <= stretch.first + stretch.second; at += window) {
        const std::string state = name(at, window);
        if (!state.empty() && (states.empty() || states.back() != state))
            states.push_back(state);
    }
    return states;
}

// The whole-game controls of the mixer, heard in what the runner mixed (the audio_mix_controls game):
// pausing everything silences the tone and resuming brings it back at its level; the master gain
// and the group's gain scale it; stopping the group, a voice heard by no listener and stopping
// everything are silences; an emitter to one side is louder in one ear, in the other once the
// listener turns upside down, and a moving listener hears it at another pitch.
TEST(AudioRender, WholeGameControlsPauseStopAndScaleWhatIsHeard)
{
    TempDir scratch("zv_audio_render_controls");
    const fs::path game = BuildTestGame("audio_mix_controls", scratch.Path());
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"paused: 1\n", "resumed: 0\n", "master gain: 0.25\n", "the group stopped: 0\n",
                                  "listener mask: 1\n", "heard by no listener, still playing: 1\n",
                                  "everything stopped: 0\n", "past two voices, the lowest priority gave way: 0 1 1\n"}))
        << run.out;

    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    const auto stretches = SoundStretches(samples);
    // Played; resumed (three gains); played again; heard again; on the emitter (three settings).
    ASSERT_EQ(stretches.size(), 5u);
    const double played = LeftRms(samples, stretches[0].first + stretches[0].second / 2, 4800);
    EXPECT_GT(played, 4000.0);
    const auto level = [&](size_t at, size_t frames) -> std::string {
        const double ratio = LeftRms(samples, at, frames) / played;
        for (const auto& [name, gain] : {std::pair{"full", 1.0}, {"master 0.25", 0.25}, {"group 0.5", 0.5}})
            if (std::fabs(ratio - gain) < 0.02 * gain)
                return name;
        return "";
    };
    EXPECT_EQ(States(stretches[1], level), (std::vector<std::string>{"full", "master 0.25", "group 0.5"}));
    EXPECT_EQ(States(stretches[2], level), std::vector<std::string>{"full"});
    EXPECT_EQ(States(stretches[3], level), std::vector<std::string>{"full"});
    // The emitter: which ear is the louder, and the pitch (a 1000 Hz tone crosses zero 50 times in
    // a window).
    const auto heard = [&](size_t at, size_t frames) -> std::string {
        const double balance = LeftRms(samples, at, frames) / RightRms(samples, at, frames);
        const int crossings = LeftCrossings(samples, at, frames);
        if (std::fabs(balance - 1.0) < 0.05)
            return "";
        const std::string ear = balance > 1.0 ? "left" : "right";
        if (std::abs(crossings - 50) <= 1)
            return ear + " at 1000 Hz";
        return crossings > 55 || crossings < 45 ? ear + " shifted" : "";
    };
    const std::vector<std::string> emitter = States(stretches[4], heard);
    ASSERT_EQ(emitter.size(), 3u) << ::testing::PrintToString(emitter);
    EXPECT_NE(emitter[0], emitter[1]) << "turning the listener over swaps its ears";
    EXPECT_EQ(emitter[0].substr(emitter[0].find(' ')), " at 1000 Hz");
    EXPECT_EQ(emitter[1].substr(emitter[1].find(' ')), " at 1000 Hz");
    EXPECT_EQ(emitter[2], emitter[1].substr(0, emitter[1].find(' ')) + " shifted")
        << "a moving listener hears another pitch";
}
} // namespace

namespace {
// A video's sound rendered in step with the game (the video_render_sound game): the clip's three
// seconds of tone heard from the first step's block until the pause in the 30th step, silent for
// the 30 steps of the pause, and from the resume in the 60th step to its end: exactly the 144,000
// sample frames of the clip, at full volume, and nothing after them.
TEST(AudioRender, VideoSoundFollowsTheGamesSteps)
{
    TempDir scratch("zv_audio_render_video");
    const fs::path game = BuildTestGame("video_render_sound", scratch.Path());
    std::string error;
    ASSERT_TRUE(MakeTestVideo(scratch.Path() / "clip.avi", TestVideoKind::RawAvi, error)) << error;
    const fs::path rendered = scratch.Path() / "audio.raw";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-audiorender", rendered.string(), "-game", game.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"async video_start\n", "async video_start\n", "async video_end\n"})) << run.out;

    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    EXPECT_EQ(samples.size() / 2, 300 * kRenderedStepFrames) << "800 sample frames for each of the 300 steps";
    EXPECT_EQ(SoundStretches(samples),
              (std::vector<std::pair<size_t, size_t>>{{0, 30 * kRenderedStepFrames},
                                                      {60 * kRenderedStepFrames, 150 * kRenderedStepFrames}}));
}
} // namespace
