// The mixer against references computed here: gains of position and distance, resampling,
// looping and queues, ramps, the sample-accurate start, channel up- and down-mixing and clipping.

#include "ALTestContext.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// Frame i is amplitude * sin(2 pi * cycles * i / frames), rounded to the nearest integer, so
// cycles counts whole periods over the entire buffer and not per second. With 4800 frames and 10
// cycles a period is 480 frames, or 100 Hz at 48 kHz. The amplitude must stay within 32767, or the
// cast to 16 bits no longer holds the value.
std::vector<int16_t> Sine16(uint32_t frames, double amplitude, double cycles)
{
    std::vector<int16_t> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * cycles * i / frames)));
    return s;
}

// The sample 16384 is 0.5 of full scale. A source straight on the listener falls in panning row 0,
// which gives each stereo side 0.7071, so 16384 * 0.7071 = 11585.2 is written as 11585.
TEST(Mixer, CentredMonoSourceFeedsBothStereoChannelsAtHalfRootTwo)
{
    ALTestContext al;
    const std::vector<int16_t> data(256, 16384);
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 512, 48000);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    const std::vector<int16_t> out = al.Mix16(64);
    EXPECT_EQ(out[0], 11585);
    EXPECT_EQ(out[1], 11585);
    // Output is interleaved, so index 126 is the left sample of frame 63, the last of the 64
    // mixed.
    EXPECT_EQ(out[126], 11585);
}

// The float device allows a comparison without 16-bit rounding. Each side should be the sample
// over 32768, times 0.7071 for the centred pan, times the gain of 0.5. A sample of 20000 gives
// 0.6104 * 0.3536 = 0.2158.
TEST(Mixer, SineAtGainMatchesTheReferenceOnAFloatDevice)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<int16_t> data = Sine16(4800, 20000.0, 10.0);
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 9600, 48000);
    // Gain set before any block has been mixed applies from the first frame. Once a block has been
    // mixed, a change is ramped instead, as GainChangeRampsAcrossTheNextBlock checks.
    alSourcef(source, AL_GAIN, 0.5f);
    alSourcePlay(source);
    const std::vector<float> out = al.MixFloat(1000);
    for (uint32_t i = 0; i < 1000; ++i) {
        const float expected = static_cast<float>(data[i]) * 3.0517578e-05f * (kHalfRoot2 * 0.5f);
        ASSERT_FLOAT_EQ(out[2 * i], expected) << "frame " << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], expected) << "frame " << i;
    }
}

// A 24 kHz buffer on the 48 kHz device advances half a frame per output frame. Even outputs hit a
// source frame exactly and odd ones lie midway between two: output 1 is (0 + 8192) / 2 = 4096 and
// output 7 is (-8192 + 4096) / 2 = -2048, before scaling and panning.
TEST(Mixer, HalfRateBufferIsInterpolatedHalfAFrameAtATime)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const int16_t data[6] = {0, 8192, 16384, -8192, 4096, 0};
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data, sizeof(data), 24000);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    const std::vector<float> out = al.MixFloat(8);
    for (uint32_t i = 0; i < 8; ++i) {
        // Frame i/2, with the next frame half in on odd outputs.
        const float a = data[i / 2] * 3.0517578e-05f;
        const float b = data[i / 2 + 1] * 3.0517578e-05f;
        // The fraction is 0 on even outputs and 8192 / 16384 = 0.5 on odd ones.
        const float f = (i % 2) * 8192 * 6.1035156e-05f;
        const float expected = ((1.0f - f) * a + f * b) * kHalfRoot2;
        EXPECT_FLOAT_EQ(out[2 * i], expected) << "frame " << i;
    }
    // Eight outputs at half a frame each leave the source at frame 4.
    EXPECT_EQ(AL_FindSource(al.context, source)->positionFrames, 4u);
}

// Two sources of 32767 add up to 65534, which would wrap to -2 in 16 bits, and two of -32768 add
// up to -65536, which would wrap to 0. The sum must therefore be held in a wider type and clamped
// only when it is written out.
TEST(Mixer, TwoFullScaleSourcesClipInsteadOfWrapping)
{
    ALTestContext al;
    const std::vector<int16_t> loud(64, 32767);
    const std::vector<int16_t> quiet(64, -32768);
    for (int i = 0; i < 2; ++i) {
        const ALuint up = al.PlayBuffer(AL_FORMAT_MONO16, loud.data(), 128, 48000);
        // Without panning a mono source reaches each side at gain 1. The centred pan would scale
        // each by 0.7071 and the sum would be 46339, still clipped but no longer two full-scale
        // signals.
        alSourcei(up, AL_SOURCE_NO_PAN, 1);
    }
    const std::vector<int16_t> high = al.Mix16(16);
    EXPECT_EQ(high[0], 32767);
    EXPECT_EQ(high[31], 32767);

    // A second context keeps the loud sources out of this sum. Added together, all four would come
    // to -2 and never reach the lower limit.
    ALTestContext low;
    for (int i = 0; i < 2; ++i) {
        const ALuint down = low.PlayBuffer(AL_FORMAT_MONO16, quiet.data(), 128, 48000);
        alSourcei(down, AL_SOURCE_NO_PAN, 1);
    }
    EXPECT_EQ(low.Mix16(16)[0], -32768);
}

// The buffer length is an exact multiple of the block, so the last frame is used up just as block
// 30 ends. The source has to stop within that block; noticing the end only at the next one would
// make the count 31.
TEST(Mixer, SourceStopsAtTheEndOfItsBuffer)
{
    ALTestContext al;
    const std::vector<int16_t> data(48000, 1000);
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 96000, 48000);
    int blocks = 0;
    ALint state = AL_PLAYING;
    // The limit of 100 blocks ends the loop with a failed count if the source never stops.
    while (state == AL_PLAYING && blocks < 100) {
        al.Mix16(1600);
        ++blocks;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    EXPECT_EQ(blocks, 30) << "one second at 48 kHz is 30 blocks of 1600 frames";
    EXPECT_EQ(state, AL_STOPPED);
    // Stopping also rewinds the position to the start of the buffer.
    EXPECT_EQ(AL_FindSource(al.context, source)->positionFrames, 0u);
}

// Both buffers hold 100 frames. The first block of 150 takes all of the first and 50 of the
// second, so the switch happens inside the block, and the next 100 frames run past the 50 that
// remain.
TEST(Mixer, QueuedSourceMovesOnAndCountsProcessedBuffers)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<int16_t> first(100, 1000), second(100, 2000);
    ALuint buffers[2] = {};
    alGenBuffers(2, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO16, first.data(), 200, 48000);
    alBufferData(buffers[1], AL_FORMAT_MONO16, second.data(), 200, 48000);
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    alSourceQueueBuffers(source, 2, buffers);
    alSourcePlay(source);
    const std::vector<float> out = al.MixFloat(150);
    EXPECT_FLOAT_EQ(out[2 * 99], 1000 * 3.0517578e-05f);
    EXPECT_FLOAT_EQ(out[2 * 100], 2000 * 3.0517578e-05f) << "the next queued buffer follows without a gap";
    ALint processed = 0;
    // A buffer counts as processed once it has been played through. The second is only half played
    // here, so the count is 1.
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 1);
    al.MixFloat(100);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Running out of queue stops the source and counts the last buffer too.
    EXPECT_EQ(processed, 2);
}

// With looping on, the source repeats its current buffer. The 9000 samples of the second buffer
// would show up at once if the mixer moved on at the end of the first.
TEST(Mixer, LoopingSourceWrapsItsOwnBufferAndNeverReachesTheQueue)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const int16_t looped[3] = {1000, 2000, 3000};
    const int16_t after[3] = {9000, 9000, 9000};
    ALuint buffers[2] = {};
    alGenBuffers(2, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO16, looped, sizeof(looped), 48000);
    alBufferData(buffers[1], AL_FORMAT_MONO16, after, sizeof(after), 48000);
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    alSourcei(source, AL_LOOPING, 1);
    alSourceQueueBuffers(source, 2, buffers);
    alSourcePlay(source);
    // Seven frames is not a multiple of the loop length of 3, so the blocks begin at loop frames
    // 0, 1 and 2. This checks that the position carries over from block to block, wherever in the
    // loop a block ends.
    for (int block = 0; block < 3; ++block) {
        const std::vector<float> out = al.MixFloat(7);
        for (uint32_t i = 0; i < 7; ++i) {
            const uint32_t frame = (block * 7 + i) % 3;
            ASSERT_FLOAT_EQ(out[2 * i], looped[frame] * 3.0517578e-05f) << "block " << block << " frame " << i;
        }
    }
}

// At pitch 3.5 each output frame moves 3.5 frames through a buffer of one frame. Taking the length
// off once would leave 2.5, still outside, so the wrap must remove as many whole loops as fit. The
// neighbour used for interpolation must wrap as well, or the output would not stay at 3000.
TEST(Mixer, LoopShorterThanOneStepStaysInsideTheBuffer)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const int16_t one[1] = {3000};
    // The last argument holds back the start, so that looping and pitch are in place before
    // alSourcePlay.
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, one, sizeof(one), 48000, false);
    alSourcei(source, AL_LOOPING, 1);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    alSourcef(source, AL_PITCH, 3.5f);
    alSourcePlay(source);
    const std::vector<float> out = al.MixFloat(64);
    for (float s : out)
        ASSERT_FLOAT_EQ(s, 3000 * 3.0517578e-05f);
    EXPECT_EQ(AL_FindSource(al.context, source)->positionFrames, 0u);
}

// A step of 1e30 frames fits no integer type, and converting such a float to an integer is
// undefined in C++. The step has to be limited before conversion. What is heard is not checked,
// only that the position ends within the 4096 frames of the loop.
TEST(Mixer, EnormousPitchNeitherOverflowsNorReadsOutside)
{
    ALTestContext al;
    const std::vector<int16_t> data(4096, 500);
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 8192, 48000, false);
    alSourcef(source, AL_PITCH, 1e30f);
    alSourcei(source, AL_LOOPING, 1);
    alSourcePlay(source);
    al.Mix16(1600);
    EXPECT_LT(AL_FindSource(al.context, source)->positionFrames, 4096u);
}

TEST(Mixer, SourcePlayedBetweenBlocksStartsItsDelayIntoTheBlock)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<int16_t> data(4000, 10000);
    // These times are in microseconds and must be stored before the source is played, since the
    // distance between them, 10000, decides its delay.
    g_LastMixTime.store(1000000);
    g_AudioTickTime.store(1010000); // played 10 ms after the last block
    // A mix clock that stands still at 2000000 makes the stamp checked at the end exact.
    AL_SetMixClock([] { return int64_t{2000000}; });
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 8000, 24000);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    const std::vector<float> out = al.MixFloat(1600);
    // 10 ms at the buffer's 24 kHz: 240 frames of silence first.
    EXPECT_FLOAT_EQ(out[2 * 239], 0.0f);
    EXPECT_FLOAT_EQ(out[2 * 240], 10000 * 3.0517578e-05f);
    // Only the frames mixed count: 1360 output frames at half speed.
    EXPECT_EQ(AL_FindSource(al.context, source)->positionFrames, 680u);
    EXPECT_EQ(g_LastMixTime.load(), 2000000) << "the block is stamped with the mix clock";
}

// Only a short wait after the last block delays a start. A source played before that block, or so
// long after it that the wait would outlast the block, begins at frame 0.
TEST(Mixer, StartFarFromTheLastBlockAtAnyRateIsNotDelayed)
{
    // Times in microseconds; at these rates the distance times the rate passes 64 bits.
    struct Case {
        const char* name;
        // In the first case the distance is -5999999000, and times 1715882322 that is about
        // -1.03e19, below the signed 64-bit minimum of -9.22e18. Wrapped, it would turn positive
        // and look like a delay. The second reaches 1.08e19, past the maximum. The third does not
        // overflow: 5400 seconds at 1 Hz is 5400 frames, more than the 1600 of the block.
        int64_t lastMix;
        int64_t playedAt;
        ALsizei frequency;
    } cases[] = {
        {"played 100 minutes before the last block", 6000000000, 1000, 1715882322},
        {"played 90 minutes after it", 1000000, 5401000000, 2000000000},
        {"played 90 minutes after it at the lowest rate", 1000000, 5401000000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
        const std::vector<int16_t> data(4000, 10000);
        g_LastMixTime.store(c.lastMix);
        g_AudioTickTime.store(c.playedAt);
        const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 8000, c.frequency);
        alSourcei(source, AL_SOURCE_NO_PAN, 1);
        const std::vector<float> out = al.MixFloat(1600);
        EXPECT_FLOAT_EQ(out[0], 10000 * 3.0517578e-05f) << "the source starts with the block";
    }
}

// A new gain is reached gradually over one block, which avoids a click. The first frame still has
// the old gain, and the target is met only after the last: frame 99 is at 0.5 * 0.01 = 0.005, and
// the following block starts at 0.
TEST(Mixer, GainChangeRampsAcrossTheNextBlock)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<int16_t> data(2000, 16384);
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data.data(), 4000, 48000);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    // This block establishes gain 1 as the value to ramp from; without it the new gain would apply
    // at once.
    al.MixFloat(100);
    alSourcef(source, AL_GAIN, 0.0f);
    const std::vector<float> out = al.MixFloat(100);
    // From 0.5 (16384) at the first frame down by 0.5 / 100 each frame.
    for (uint32_t k = 0; k < 100; ++k)
        ASSERT_NEAR(out[2 * k], 0.5f * (1.0f - k / 100.0f), 1e-6f) << "frame " << k;
    const std::vector<float> silent = al.MixFloat(10);
    EXPECT_FLOAT_EQ(silent[0], 0.0f);
}

// Each side is 8192 / 32768 = 0.25 and enters the mono channel at 0.5, so together they give 0.25.
// Halfway through the ramp the sum is 0.125; if the right side kept its old gain it would be
// 0.0625 + 0.125 = 0.1875.
TEST(Mixer, StereoSourceRampsOnEveryChannelItFeeds)
{
    // A mono device takes both sides of a stereo source: both must ramp, not only the first.
    ALTestContext al(AL_FORMAT_MONO_FLOAT32);
    std::vector<int16_t> data(400);
    for (size_t i = 0; i < data.size(); i += 2) {
        data[i] = 8192;
        data[i + 1] = 8192;
    }
    const ALuint source = al.PlayBuffer(AL_FORMAT_STEREO16, data.data(), 800, 48000);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    al.MixFloat(50);
    alSourcef(source, AL_GAIN, 0.0f);
    const std::vector<float> out = al.MixFloat(100);
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
    EXPECT_NEAR(out[50], 0.125f, 1e-6f);
    EXPECT_NEAR(out[99], 0.25f * 0.01f, 1e-6f);
}

// The arguments of ChannelMix are source channels, device channels, source channel and device
// channel. Each row lists the gain of one source channel into every device channel, in device
// order.
TEST(Mixer, ChannelMatrixUpAndDownMixes)
{
    struct Case {
        uint32_t deviceChannels;
        uint32_t sourceChannel;
        std::vector<float> row;
    };
    const Case cases[] = {
        {1, 0, {0.5f}},
        {1, 1, {0.5f}},
        {2, 0, {1, 0}},
        {2, 1, {0, 1}},
        {4, 0, {1, 0, 1, 0}},
        {4, 1, {0, 1, 0, 1}},
        {6, 0, {1, 0, 0.5f, 0.5f, 1, 0}},
        {6, 1, {0, 1, 0.5f, 0.5f, 0, 1}},
        {8, 0, {1, 0, 0.5f, 0.5f, 1, 0, 1, 0}},
        {8, 1, {0, 1, 0.5f, 0.5f, 0, 1, 0, 1}},
        {7, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceChannels << " channels, source channel " << c.sourceChannel);
        for (uint32_t d = 0; d < c.deviceChannels; ++d)
            EXPECT_FLOAT_EQ(ChannelMix(2, c.deviceChannels, c.sourceChannel, d), c.row[d]) << "device channel " << d;
    }
    // Pairs outside the stereo table: mono enters a six-channel device at full gain, while four
    // channels into two yields 0.
    EXPECT_FLOAT_EQ(ChannelMix(1, 6, 0, 5), 1.0f);
    EXPECT_FLOAT_EQ(ChannelMix(4, 2, 0, 0), 0.0f);
}

// The left sample is 0.5, and the output is that value times the matrix row {1, 0, 0.5, 0.5, 1,
// 0}. Only one frame is mixed, so out holds exactly six samples.
TEST(Mixer, StereoSourceOnFivePointOneFeedsCentreAndLowFrequencyAtHalfGain)
{
    ALTestContext al(AL_FORMAT_51CHN32);
    const int16_t data[4] = {16384, 0, 16384, 0}; // left only
    const ALuint source = al.PlayBuffer(AL_FORMAT_STEREO16, data, sizeof(data), 48000);
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    const std::vector<float> out = al.MixFloat(1);
    const float expected[6] = {0.5f, 0.0f, 0.25f, 0.25f, 0.5f, 0.0f};
    for (int d = 0; d < 6; ++d)
        EXPECT_FLOAT_EQ(out[d], expected[d]) << "device channel " << d;
}

// With reference 1 and rolloff 1 the inverse model gives 1 / (1 + (d - 1)): 0.5 at distance 2 and
// 0.25 at 4. Linear gives 1 - 5 / 10 = 0.5, and distance 50 is clamped to 10 for silence. The
// exponent model gives 2^-2 = 0.25. Both scaled models expect 0.63 * 0.5 = 0.315 at distance 2
// with a maximum of 3.
TEST(Mixer, DistanceModelsAttenuate)
{
    struct Case {
        ALenum model;
        float reference, maximum, rolloff, distance;
        float attenuation;
    };
    const Case cases[] = {
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 1000, 1, 2, 0.5f},
        {AL_INVERSE_DISTANCE, 1, 1000, 1, 4, 0.25f},
        {AL_INVERSE_DISTANCE_CLAMPED, 10, 5, 1, 100, 1.0f}, // maximum below reference: no attenuation
        {AL_LINEAR_DISTANCE_CLAMPED, 0, 10, 1, 5, 0.5f},
        {AL_LINEAR_DISTANCE_CLAMPED, 0, 10, 1, 50, 0.0f},
        {AL_EXPONENT_DISTANCE, 1, 1000, 2, 2, 0.25f},
        {AL_NONE, 1, 1000, 1, 50, 1.0f},
        {AL_INVERSE_DISTANCE_SCALED, 1, 3, 1, 2, static_cast<float>(std::pow(0.5, 2.0 / 3.0) * 0.5)},
        {AL_EXPONENT_DISTANCE_SCALED, 1, 3, 1, 2, static_cast<float>(std::pow(0.5, 2.0 / 3.0) * 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.model << std::dec << " at " << c.distance);
        ALTestContext al;
        ALuint source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_DISTANCE_MODEL, c.model);
        alSourcef(source, AL_REFERENCE_DISTANCE, c.reference);
        alSourcef(source, AL_MAX_DISTANCE, c.maximum);
        alSourcef(source, AL_ROLLOFF_FACTOR, c.rolloff);
        // Straight to the right, panning gives the right side gain 1 and the left 0, so gains[1]
        // is the attenuation alone.
        alSource3f(source, AL_POSITION, c.distance, 0, 0); // straight to the right
        float gains[10] = {};
        CalcSourceParams(AL_FindSource(al.context, source), al.context, &al.device, 1.0f, gains, true);
        EXPECT_NEAR(gains[0], 0.0f, 1e-6f) << "nothing on the left";
        EXPECT_NEAR(gains[1], c.attenuation, 1e-6f);
    }
}

// The arguments are the forward and the rightward part of the direction. A full turn is 512 rows,
// clockwise from ahead, so 45 degrees is 64. The vector need not have unit length, and a zero
// vector, which has no direction, gives row 0.
TEST(Mixer, DirectionPicksThePanningRow)
{
    EXPECT_EQ(PanPosition(0.0f, 0.0f), 0u);
    EXPECT_EQ(PanPosition(1.0f, 0.0f), 0u);    // ahead
    EXPECT_EQ(PanPosition(0.0f, 1.0f), 128u);  // right
    EXPECT_EQ(PanPosition(-1.0f, 0.0f), 256u); // behind
    EXPECT_EQ(PanPosition(0.0f, -1.0f), 384u); // left
    EXPECT_EQ(PanPosition(1.0f, 1.0f), 64u);
}

TEST(Mixer, SourceAheadUsesRowZeroAndNoPanSkipsDoppler)
{
    ALTestContext al;
    ALuint source = 0;
    alGenSources(1, &source);
    alSource3f(source, AL_POSITION, 0, 0, -1); // ahead: the listener looks down -z
    alSource3f(source, AL_VELOCITY, 0, 0, 100);
    float gains[10] = {};
    ALsource_struct* record = AL_FindSource(al.context, source);
    CalcSourceParams(record, al.context, &al.device, 1.0f, gains, true);
    EXPECT_FLOAT_EQ(gains[0], kHalfRoot2);
    EXPECT_FLOAT_EQ(gains[1], kHalfRoot2);
    // Entry 9 carries the pitch factor, apart from the channel gains at the front of the array.
    EXPECT_GT(gains[9], 1.0f) << "a source coming closer sounds higher";
    alSourcei(source, AL_SOURCE_NO_PAN, 1);
    alSourcef(source, AL_GAIN, 0.5f);
    CalcSourceParams(record, al.context, &al.device, 0.5f, gains, true);
    // The result is 0.5 and not 0.25, so the 0.5f argument and the source's own gain must not both
    // be multiplied in.
    EXPECT_FLOAT_EQ(gains[0], 0.5f);
    EXPECT_FLOAT_EQ(gains[1], 0.5f);
    EXPECT_FLOAT_EQ(gains[9], 1.0f);
}

// A format the mixer cannot convert is reported and adds no sound, but must not end the source.
// The buffer holds 64 doubles and only 16 frames are mixed, so the source is still playing.
TEST(Mixer, FormatWithoutAConverterIsSkippedButAdvances)
{
    ALTestContext al;
    const double data[64] = {};
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO_DOUBLE_EXT, data, sizeof(data), 48000);
    const std::string printed = PrintedBy([&] { al.Mix16(16); });
    EXPECT_NE(printed.find("no mixing function for 1 source channels 8 source bytes\n"), std::string::npos) << printed;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

// 8-bit samples are unsigned with silence at 128, so 192 becomes (192 - 128) / 128 = 0.5. Float
// samples pass through unchanged.
TEST(Mixer, EightBitAndFloatBuffersConvert)
{
    ALTestContext al(AL_FORMAT_STEREO_FLOAT32);
    const uint8_t bytes[2] = {192, 64};
    const float floats[4] = {0.25f, -0.5f, 0.25f, -0.5f};
    const ALuint a = al.PlayBuffer(AL_FORMAT_MONO8, bytes, 2, 48000);
    alSourcei(a, AL_SOURCE_NO_PAN, 1);
    std::vector<float> out = al.MixFloat(1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // Source a still has one frame left, worth -0.5. Left playing, it would be added to the output
    // of b.
    alSourceStop(a);
    const ALuint b = al.PlayBuffer(AL_FORMAT_STEREO_FLOAT32, floats, sizeof(floats), 48000);
    alSourcei(b, AL_SOURCE_NO_PAN, 1);
    out = al.MixFloat(1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
}

} // namespace
