// The AL interface: names, state rules, parameter ranges and errors of sources, buffers and the
// listener.

#include "ALTestContext.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Reading the error hands back the stored code and resets it, so the second read finds none. The
// tests below lean on this: an expected error must be read before the next one can be checked, and
// an error nobody reads would turn up in a later check.
TEST(ALInterface, ErrorIsReportedOnceThenCleared)
{
    ALTestContext al;
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcef(source, AL_PITCH, -1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Source names count up from 1 in a new context, and a deleted name is used again before the count
// goes on. With 1, 2 and 3 taken and 2 deleted, the next name is 2 and the one after it 4.
TEST(ALInterface, DeletedSourceNameIsHandedOutAgain)
{
    ALTestContext al;
    ALuint names[3] = {};
    alGenSources(3, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[2], 3u);
    alDeleteSources(1, &names[1]);
    ALuint again = 0;
    alGenSources(1, &again);
    EXPECT_EQ(again, 2u);
    ALuint fresh = 0;
    alGenSources(1, &fresh);
    EXPECT_EQ(fresh, 4u);
}

TEST(ALInterface, DeletingSeveralNamesTakesOutJustThoseListed)
{
    ALTestContext al;
    ALuint sources[5] = {};
    alGenSources(5, sources);
    ASSERT_EQ(sources[4], 5u);
    // 99 names no source. It neither keeps 2 and 4 from being deleted nor leaves an error: the
    // round for name 1 below makes the first read of the error since, and expects none.
    const ALuint listed[3] = {2, 4, 99};
    alDeleteSources(3, listed);
    for (ALuint name = 1; name <= 5; ++name) {
        SCOPED_TRACE(name);
        ALint state = 0;
        alGetSourcei(name, AL_SOURCE_STATE, &state);
        EXPECT_EQ(alGetError(), name == 2 || name == 4 ? AL_INVALID_NAME : AL_NO_ERROR);
    }
    // The names come back last deleted first, then new ones.
    ALuint again[3] = {};
    alGenSources(3, again);
    EXPECT_EQ(again[0], 4u);
    EXPECT_EQ(again[1], 2u);
    EXPECT_EQ(again[2], 6u);

    ALuint buffers[3] = {};
    alGenBuffers(3, buffers);
    // The highest name comes first and the middle one is left out, so the deletion has to match by
    // name and can't rely on a rising or unbroken list.
    const ALuint ends[2] = {buffers[2], buffers[0]};
    alDeleteBuffers(2, ends);
    EXPECT_FALSE(alIsBuffer(buffers[0]));
    EXPECT_TRUE(alIsBuffer(buffers[1]));
    EXPECT_FALSE(alIsBuffer(buffers[2]));
}

// Buffers differ from sources here: a deleted name stays dead and the count just goes on, so an
// old name that someone still holds can't come to mean a newer buffer.
TEST(ALInterface, BuffersAreNeverRecycled)
{
    ALTestContext al;
    ALuint a = 0, b = 0;
    alGenBuffers(1, &a);
    alDeleteBuffers(1, &a);
    EXPECT_FALSE(alIsBuffer(a));
    alGenBuffers(1, &b);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(alIsBuffer(b));
    EXPECT_FALSE(alIsBuffer(0));
}

TEST(ALInterface, SourcefRangesAndEffects)
{
    struct Case {
        ALenum param;
        float value;
        ALenum error;
        float stored; // read back with alGetSourcef when there was no error
    };
    // Pitch 0 is accepted but raised to 0.001, while a negative pitch is refused. The byte offset
    // reads back as 0 because the source has no buffer to be positioned in. In rows with an error
    // the last column is not looked at.
    const Case cases[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
        {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},
        {AL_PITCH, -1.0f, AL_INVALID_VALUE, 0.0f},
        {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 0.0f},
        {AL_CONE_OUTER_ANGLE, 90.0f, AL_NO_ERROR, 90.0f},
        {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
        {AL_MAX_GAIN, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_CONE_OUTER_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
        {AL_REFERENCE_DISTANCE, 3.0f, AL_NO_ERROR, 3.0f},
        {AL_ROLLOFF_FACTOR, -0.5f, AL_INVALID_VALUE, 0.0f},
        {AL_MAX_DISTANCE, 100.0f, AL_NO_ERROR, 100.0f},
        {AL_DOPPLER_FACTOR, 2.0f, AL_INVALID_VALUE, 0.0f},
        {AL_BYTE_OFFSET, 4.0f, AL_NO_ERROR, 0.0f},
        {0x1234, 1.0f, AL_INVALID_ENUM, 0.0f},
        {0xC001, 1.0f, AL_INVALID_ENUM, 0.0f},
    };
    ALTestContext al;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.param << " = " << c.value);
        // Each row gets its own source, so a value set by an earlier row can't pass for this row's
        // result.
        ALuint source = 0;
        alGenSources(1, &source);
        alSourcef(source, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error);
        if (c.error == AL_NO_ERROR) {
            // No row stores -1, so a getter that reports no error but writes nothing fails the
            // comparison.
            float back = -1.0f;
            alGetSourcef(source, c.param, &back);
            EXPECT_FLOAT_EQ(back, c.stored);
        }
    }
}

// Nothing is mixed in this test, so the getter still gives 1.0 and the 0.25 just set does not
// show. Code that needs the gain it has set can't get it back through this query.
TEST(ALInterface, GainGetterReportsTheGainOfTheLastMix)
{
    ALTestContext al;
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, 0.25f);
    float gain = 0.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
}

TEST(ALInterface, BufferOnlyAttachesToStoppedOrInitialSources)
{
    ALTestContext al;
    const int16_t samples[4] = {};
    // The source stays in the playing state until it is stopped: no block is mixed here, so its
    // four frames never run out.
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, samples, sizeof(samples), 48000);
    // Even detaching, which is what buffer 0 asks for, is refused while the source plays. The same
    // call succeeds after the stop below.
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    ALint attached = 0;
    alGetSourcei(source, AL_BUFFER, &attached);
    EXPECT_EQ(attached, 1) << "a source reports 1, not the buffer's name";
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alGetSourcei(source, AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);
}

TEST(ALInterface, BufferDataChecksSizeAndFormat)
{
    struct Case {
        ALenum format;
        ALsizei size;
        ALenum error;
    };
    // Three bytes are no whole number of 2-byte mono frames. Eight bytes are exactly one quad
    // frame (4 x 2), so that row can fail only for its format. An empty buffer is refused too. The
    // good rows hold two frames each: 8 / 4 for stereo and 16 / 8 for mono doubles.
    const Case cases[] = {
        {AL_FORMAT_MONO16, 3, AL_INVALID_VALUE},
        {AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {AL_FORMAT_STEREO16, 0, AL_INVALID_VALUE},
        {AL_FORMAT_STEREO16, 8, AL_NO_ERROR},
        {AL_FORMAT_MONO_DOUBLE_EXT, 16, AL_NO_ERROR},
    };
    ALTestContext al;
    const uint8_t data[16] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " size " << std::dec << c.size);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, c.format, data, c.size, 22050);
        EXPECT_EQ(alGetError(), c.error);
    }
    // Two bytes are one whole mono frame and the format is a good one, so the name is all that can
    // be refused.
    alBufferData(999, AL_FORMAT_MONO16, data, 2, 22050);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST(ALInterface, BufferQueries)
{
    ALTestContext al;
    const int16_t data[8] = {};
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Eight 2-byte samples make 16 bytes, the size expected below. Each successful query expects a
    // different number from the one before it (22050, 16, 2, 16), so a getter that leaves the
    // value alone is noticed.
    alBufferData(buffer, AL_FORMAT_STEREO16, data, sizeof(data), 22050);
    ALint value = 0;
    alGetBufferi(buffer, AL_FREQUENCY, &value);
    EXPECT_EQ(value, 22050);
    alGetBufferi(buffer, AL_BITS, &value);
    EXPECT_EQ(value, 16);
    alGetBufferi(buffer, AL_CHANNELS, &value);
    EXPECT_EQ(value, 2);
    alGetBufferi(buffer, AL_SIZE, &value);
    EXPECT_EQ(value, 16);
    alGetBufferi(buffer, 0x2005, &value);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alGetBufferi(buffer + 7, AL_SIZE, &value);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetBufferi(buffer, AL_SIZE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST(ALInterface, QueueStopAndUnqueueRules)
{
    ALTestContext al;
    const int16_t data[4] = {};
    ALuint buffers[3] = {};
    alGenBuffers(3, buffers);
    for (ALuint b : buffers)
        alBufferData(b, AL_FORMAT_MONO16, data, sizeof(data), 48000);
    ALuint source = 0;
    alGenSources(1, &source);
    alSourceQueueBuffers(source, 3, buffers);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 3);
    ALuint out[3] = {};
    alSourceUnqueueBuffers(source, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "nothing is processed yet";
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 3) << "none was unqueued";

    // Each buffer holds 4 frames, so 2 lies inside the first. Nothing is mixed between play and
    // stop, so the position checked below is the one set here: neither alSourcePlay on a source
    // not yet played nor alSourceStop rewinds it.
    alSourcef(source, AL_SAMPLE_OFFSET, 2.0f);
    alSourcePlay(source);
    alSourceStop(source);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 3) << "stop marks every queued buffer processed";
    ALsource_struct* record = AL_FindSource(al.context, source);
    EXPECT_EQ(record->positionFrames, 2u) << "stop keeps the position";
    // Buffers come off in the order they were queued, oldest first, and two of three leave one
    // behind.
    alSourceUnqueueBuffers(source, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], buffers[0]);
    EXPECT_EQ(out[1], buffers[1]);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 1);
}

// The list form of play treats its sources by state: a, never played, goes back from 10 to 0,
// while the paused b goes on from 10. The plain alSourcePlay used on b beforehand keeps the offset
// it was given.
TEST(ALInterface, PlayvRewindsUnlessPaused)
{
    ALTestContext al;
    const int16_t data[64] = {};
    const ALuint a = al.PlayBuffer(AL_FORMAT_MONO16, data, sizeof(data), 48000, false);
    const ALuint b = al.PlayBuffer(AL_FORMAT_MONO16, data, sizeof(data), 48000, false);
    alSourcef(a, AL_SAMPLE_OFFSET, 10.0f);
    alSourcef(b, AL_SAMPLE_OFFSET, 10.0f);
    alSourcePlay(b);
    alSourcePause(b);
    // 77 names no source; a, which stands ahead of it, plays all the same.
    const ALuint both[] = {a, b, 77};
    alSourcePlayv(3, both);
    ALint offset = -1;
    alGetSourcei(a, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0);
    alGetSourcei(b, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 10);
    ALint state = 0;
    alGetSourcei(a, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

TEST(ALInterface, GettersReportUnmatchedNamesAndNullOutputs)
{
    ALTestContext al;
    ALint value = 0;
    alGetSourcei(42, AL_SOURCE_STATE, &value);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetSourcei(42, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "a null output is tested first";
    // A mistyped source name in a setter therefore goes unnoticed, while a getter on the same name
    // reports it. Buffers are stricter: alBufferData does report a name it can't match.
    alSourcef(42, AL_GAIN, 0.5f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "setters ignore unmatched names silently";
}

TEST(ALInterface, ListenerAndDistanceModel)
{
    ALTestContext al;
    alListenerf(AL_GAIN, -1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alListenerf(AL_GAIN, 0.5f);
    EXPECT_FLOAT_EQ(al.context->listenerGain, 0.5f);
    // The first three floats are the direction looked in and the last three the up direction, so
    // the 1 at index 2 lands in listenerAt[2] and the 1 at index 4 in listenerUp[1].
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(al.context->listenerAt[2], 1.0f);
    EXPECT_FLOAT_EQ(al.context->listenerUp[1], 1.0f);
    const float position[3] = {1, 2, 3};
    alListenerfv(AL_POSITION, position);
    EXPECT_FLOAT_EQ(al.context->listenerPosition[2], 3.0f);
    alListener3f(AL_DIRECTION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alDistanceModel(AL_EXPONENT_DISTANCE_SCALED);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // An unknown model counts as a bad value, whereas an unknown listener parameter, as above,
    // counts as a bad enum.
    alDistanceModel(0xD009);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST(ALInterface, NoCurrentContextDoesNothing)
{
    // This test needs the tests run before it in the same process to have left no context current,
    // which the destructor of ALTestContext sees to.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    // Any number but 0 would do: it has to come back untouched, which shows that no name was
    // written.
    ALuint name = 5;
    alGenSources(1, &name);
    EXPECT_EQ(name, 5u);
    EXPECT_FALSE(alIsBuffer(1));
    alSourcePlay(1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(ALInterface, UnsupportedQueriesSaySoOnTheDebugConsole)
{
    ALTestContext al;
    // The console gives the parameter in decimal: 0x1234 appears as 4660 and 0x1000 as 4096.
    const std::string printed = PrintedBy([&] {
        EXPECT_EQ(alcGetString(&al.device, 0x1234), nullptr);
        EXPECT_STREQ(alcGetString(&al.device, ALC_DEVICE_SPECIFIER), "KKOpenAL Device");
        ALint samples = 0;
        alcGetIntegerv(&al.device, 0x1000, 1, &samples);
    });
    EXPECT_NE(printed.find("KKOpenAl alcGetIntegerv currently does not support parameter 4660\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("parameter 4096"), std::string::npos);
}

// Deleting a buffer in use is allowed and stops the source playing it, although detaching it with
// alSourcei would be refused at that moment.
TEST(ALInterface, DeletingABufferDetachesItFromItsSource)
{
    ALTestContext al;
    // The samples are not zero, so silence in the mix below can only mean that they are no longer
    // read.
    const int16_t data[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    const ALuint source = al.PlayBuffer(AL_FORMAT_MONO16, data, sizeof(data), 48000);
    // PlayBuffer returns just the source, so the buffer's name is taken from the count: the first
    // one in a new context is 1.
    ALuint buffer = 1;
    alDeleteBuffers(1, &buffer);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    const std::vector<int16_t> out = al.Mix16(16);
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
}

} // namespace
