/*
 * Checks two ways of recording input and playing it back: the InputRecorder functions, which keep
 * a compressed recording with a header and a random state, and the raw record file, which is
 * chosen through the g_Input globals and holds plain frames. In both, IO_Update does the work,
 * storing a frame while recording and replacing the real input while playing. The tests record a
 * session, wipe the state, play it back and compare snapshots frame by frame. Others feed in
 * hand-made or damaged data and expect a console message, a stop, or no effect on the input state.
 */
#include "Files/IO/IO_Record.h"

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Run/Run_Events.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/Random.h"
#include "Zorvane_CommandLine.h"

#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"
#include "support/InputSession.h"
#include "support/QueuedMaps.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// What the frame state shows of the keys and the mouse the tests press.
struct Snapshot {
    // One number per key from A to E, built in Take from the three flags: 6 is held and just
    // pressed, 4 is held, 1 is just released.
    std::vector<int> keys;
    int32_t x, y, button, lastKey;
    int32_t held, pressed, released, wheelUp;
    // Compares every member, so a field added here takes part in all frame comparisons, provided
    // Take fills it.
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take()
{
    Snapshot shot{};
    for (int32_t key = 'A'; key <= 'E'; ++key)
        shot.keys.push_back(IO_Key_Down(key) * 4 + IO_Key_Pressed(key) * 2 + IO_Key_Released(key));
    shot.x = Input_GetMouseX(0);
    shot.y = Input_GetMouseY(0);
    shot.button = IO_GetMouseButton(0);
    shot.lastKey = IO_GetLastKey();
    shot.held = IO_Button_Down(1, 0);
    shot.pressed = IO_Button_Pressed(1, 0);
    shot.released = IO_Button_Released(1, 0);
    shot.wheelUp = IO_Wheel_Up(0);
    return shot;
}

std::vector<std::string> Console(void (*action)())
{
    return ConsoleOf(action);
}

// The "type" of every queued map that has one.
std::vector<std::string> QueuedTypes()
{
    // The queue is emptied after reading, so a later call sees only what was queued since.
    std::vector<std::string> types = QueuedMapTexts("type");
    Run_ClearQueuedCalls();
    return types;
}

void WriteCompressed(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // size goes in as the room available and comes out as the length really used. Only that many
    // bytes are written to the file.
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress(packed.data(), &size, bytes.data(), bytes.size()), Z_OK);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), std::streamsize(size));
}

// Writes the lowest byte first: 258 becomes 2, 1, 0, 0. The cast to unsigned keeps the shifts free
// of the sign.
void PutS32(std::vector<uint8_t>& bytes, int32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// A recording header: version, random state (18 words), header word, frame count, flags, label.
std::vector<uint8_t> Header(int32_t version, int32_t flags)
{
    // The result is 90 bytes long: 4 for the version, 72 for the random state, three words of 4
    // and a label of 2. The frame count is fixed at 3, whatever the caller appends.
    std::vector<uint8_t> bytes;
    PutS32(bytes, version);
    for (int32_t i = 0; i < 18; ++i)
        PutS32(bytes, i + 1);
    PutS32(bytes, 0);
    PutS32(bytes, 3);
    PutS32(bytes, flags);
    bytes.push_back('x');
    bytes.push_back(0);
    return bytes;
}

class InputRecord : public testing::Test {
protected:
    void SetUp() override
    {
        IO_Clear();
        IO_SetLastKey(0);
        InputRecorder_Reset();
    }
    // The recorder and the file are shut down before the globals are reset, and the queue is
    // emptied last so that no queued stop event reaches the next test.
    void TearDown() override
    {
        InputRecorder_Reset();
        IO_CloseRecordFile();
        g_InputRecord = g_InputPlayback = false;
        g_InputFileName = nullptr;
        IO_Clear();
        Run_ClearQueuedCalls();
    }
    FileAreas m_areas;
};
} // namespace

TEST_F(InputRecord, PlaybackReproducesTheRecordedFramesAndRandomNumbers)
{
    Random_SetSeed(3);
    InputRecorder_StartRecording(INPUT_RECORD_MOUSE0 | INPUT_RECORD_KEYBOARD);
    // The draws come after the start of the recording, so they continue from the random state it
    // saved. Braces evaluate from left to right, which keeps the two draws in order.
    const uint32_t draws[2] = {Random_Next(), Random_Next()};
    std::vector<Snapshot> recorded;
    for (int32_t f = 0; f < 4; ++f) {
        PressSessionFrame(f);
        IO_Update();
        recorded.push_back(Take());
    }
    InputRecorder_Save("replay.bin");
    EXPECT_TRUE(std::filesystem::exists(m_areas.save / "replay.bin"));
    // Leaves an input state different from the recorded one, so matching frames can come only from
    // the recording.
    IO_Clear();
    IO_OnKeyUp('D');

    std::vector<std::string> console;
    {
        BuiltinCapture capture(nullptr, &console);
        ASSERT_TRUE(InputRecorder_Load("replay.bin"));
    }
    EXPECT_TRUE(Mentions(console, "Found input playback of 4 frames"));
    // Loading alone restores the random state; playback has not started yet.
    EXPECT_EQ(Random_Next(), draws[0]);
    EXPECT_EQ(Random_Next(), draws[1]);
    InputRecorder_StartPlayback();
    for (int32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        IO_OnKeyDown('E', false); // real input is overwritten by the recording
        IO_Update();
        EXPECT_EQ(Take(), recorded[f]);
    }
    // Playing the fourth and last frame does not end the replay. Only the fifth update finds the
    // buffer used up, stops and queues the event.
    EXPECT_TRUE(QueuedTypes().empty());
    EXPECT_TRUE(Mentions(Console([] { IO_Update(); }), "Ending playback as we have reached the end of the buffer"));
    EXPECT_FALSE(InputRecorder_IsPlaying());
    EXPECT_EQ(QueuedTypes(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

TEST_F(InputRecord, RefusalsAndAHeaderOnlyRecording)
{
    InputRecorder_StartRecording(0);
    EXPECT_TRUE(Mentions(Console([] { InputRecorder_StartRecording(0); }), "Input already recording, can't record"));
    EXPECT_TRUE(Mentions(Console([] { InputRecorder_StartPlayback(); }), "Input already recording, can't playback"));
    IO_Update();
    InputRecorder_Save("empty.bin");
    // The first save used up the recording, so a second one has nothing to write.
    EXPECT_TRUE(Mentions(Console([] { InputRecorder_Save("again.bin"); }),
                         "Unable to find RecordBuffer, can't save recording"));
    ASSERT_TRUE(InputRecorder_Load("empty.bin"));
    InputRecorder_StartPlayback();
    EXPECT_TRUE(Mentions(Console([] { InputRecorder_StartRecording(4); }), "Input already playing back, can't record"));
    EXPECT_TRUE(Mentions(Console([] { InputRecorder_StartPlayback(); }), "Input already playing back"));
    // Flags 0 hold no frames: the first played frame ends the replay.
    IO_Update();
    EXPECT_FALSE(InputRecorder_IsPlaying());
    EXPECT_EQ(QueuedTypes(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

TEST_F(InputRecord, BrokenRecordingsAreRefusedWithAReason)
{
    std::ofstream(m_areas.save / "garbage.bin") << "this is not zlib data at all";
    WriteCompressed(m_areas.save / "version.bin", Header(7, 4));
    std::vector<uint8_t> cut = Header(INPUT_RECORD_VERSION, 4);
    // 30 bytes end inside the random state, which reaches from byte 4 to byte 76.
    cut.resize(30);
    WriteCompressed(m_areas.save / "cut.bin", cut);
    struct Case {
        const char* file;
        const char* message;
    };
    // A path that climbs out of the save area gets the same message as a file that is missing.
    const Case cases[] = {
        {"missing.bin", "Unable to load file unable to playback input missing.bin"},
        {"garbage.bin", "Input playback garbage.bin is not a recording"},
        {"version.bin", "Version mismatch in input playback 7 to 20817"},
        {"cut.bin", "Input playback cut.bin is cut short in its header"},
        {"../outside.bin", "Unable to load file unable to playback input ../outside.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> console;
        {
            BuiltinCapture capture(nullptr, &console);
            EXPECT_FALSE(InputRecorder_Load(c.file));
        }
        EXPECT_TRUE(Mentions(console, c.message));
    }
    // Nothing was loaded, so nothing plays.
    InputRecorder_StartPlayback();
    // A refused load does not keep playback from being started; the missing buffer is reported by
    // the update.
    EXPECT_TRUE(Mentions(Console([] { IO_Update(); }), "Unable to find PlayBuffer, can't playback frame"));
}

TEST_F(InputRecord, RecordingOfNothingEndsAtOnceWhateverFollows)
{
    // The header announces 3 frames and 400 more bytes follow, yet flags of 0 mean that no frame
    // holds any data, so the replay ends at the first update.
    std::vector<uint8_t> bytes = Header(INPUT_RECORD_VERSION, 0);
    bytes.resize(bytes.size() + 400, 1);
    WriteCompressed(m_areas.save / "nothing.bin", bytes);
    ASSERT_TRUE(InputRecorder_Load("nothing.bin"));
    InputRecorder_StartPlayback();
    IO_Update();
    EXPECT_FALSE(InputRecorder_IsPlaying());
    EXPECT_EQ(QueuedTypes(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

TEST_F(InputRecord, AFrameCutShortIsNeverHalfApplied)
{
    std::vector<uint8_t> bytes = Header(INPUT_RECORD_VERSION, INPUT_RECORD_KEYBOARD);
    // Half a keyboard frame: last key 'Q', then key states that stop early.
    PutS32(bytes, 'Q');
    for (int32_t i = 0; i < 400; ++i)
        PutS32(bytes, 1);
    WriteCompressed(m_areas.save / "half.bin", bytes);
    ASSERT_TRUE(InputRecorder_Load("half.bin"));
    InputRecorder_StartPlayback();
    EXPECT_TRUE(Mentions(Console([] { IO_Update(); }), "the last frame of the recording is cut short"));
    EXPECT_FALSE(InputRecorder_IsPlaying());
    // Both values would be set if part of the frame had been applied: the last key to 'Q' and key
    // 0 to held.
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_FALSE(IO_Key_Down(0));
}

TEST_F(InputRecord, RecordFileRoundTripsEveryFrame)
{
    // TearDown closes the record file before it clears the global pointer, and by then the test
    // body has returned. A static array is still alive at that point, a local one would not be.
    static char name[] = "frames/input.raw";
    g_InputFileName = name;
    g_InputRecord = true;
    IO_OpenRecordFile();
    IO_SetKeyboardString("h\xc3\xa9llo");
    std::vector<Snapshot> recorded;
    for (int32_t f = 0; f < 3; ++f) {
        PressSessionFrame(f);
        IO_Update();
        recorded.push_back(Take());
    }
    IO_CloseRecordFile();
    const std::filesystem::path file = m_areas.save / "frames" / "input.raw";
    // The file has no header and its frames are all the same size, so its length gives the number
    // of frames.
    ASSERT_EQ(std::filesystem::file_size(file), 3u * IO_FILE_FRAME_BYTES);

    // Two whole frames and a piece of the third.
    std::filesystem::resize_file(file, 2 * IO_FILE_FRAME_BYTES + 100);
    // Clears the keys and the text, so that what appears below must have come from the file.
    IO_Clear();
    IO_SetKeyboardString("");
    g_InputRecord = false;
    g_InputPlayback = true;
    IO_OpenRecordFile();
    ASSERT_TRUE(IO_PlayingFromFile());
    for (int32_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        IO_OnKeyDown('E', false);
        IO_Update();
        EXPECT_EQ(Take(), recorded[f]);
    }
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xc3\xa9llo");
    // At the end the last state stays: held keys stay held, this frame's edges are gone.
    IO_Update();
    const Snapshot last = Take();
    EXPECT_EQ(last.x, recorded[1].x);
    EXPECT_EQ(last.lastKey, 'B');
    EXPECT_TRUE(IO_Key_Down('B'));
    EXPECT_FALSE(IO_Key_Released('A'));
    EXPECT_EQ(last.released, 0);
}

TEST_F(InputRecord, RecordFileStaysInsideTheSaveArea)
{
    static char name[] = "../../escape.raw";
    g_InputFileName = name;
    g_InputRecord = true;
    IO_OpenRecordFile();
    IO_Update();
    IO_CloseRecordFile();
    // Looks beside the test's root folder, where a name that climbs out of the areas could leave
    // its file.
    EXPECT_FALSE(std::filesystem::exists(m_areas.root.parent_path() / "escape.raw"));
    EXPECT_FALSE(IO_PlayingFromFile());
}
