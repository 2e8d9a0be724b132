/*
 * Records input frame by frame and plays it back, in two separate ways. The InputRecorder
 * functions gather typed numbers in a memory buffer behind a header that also holds the random
 * generator's state; saving compresses it, and loading checks the header before any of it takes
 * effect. The file functions below them stream one fixed-size block per frame while the game runs.
 * Neither format tags its fields, so in both the writer and the reader must go through the same
 * fields in the same order, and a change to one needs the same change in the other.
 */
#include "Files/IO/IO_Record.h"

#include "Files/Base/Console.h"
#include "Platform/Random.h"
#include "Files/Base/StartFlags.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_UTF8.h"
#include "Host/Os/Files.h"
#include "Host/Os/ReplacingFile.h"
#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int32_t kSystemEvent = 75;
// Position, last and current button make 4, then three states per button, then the two wheel
// flags.
constexpr int32_t kMouseValues = 4 + 3 * IO_MOUSE_BUTTONS + 2;
// Last and current key, three states for each of 256 keys, and three any-key flags: 2 + 768 + 3 =
// 773 values.
constexpr int32_t kKeyboardValues = 2 + 3 * IO_KEY_COUNT + 3;
constexpr int32_t kEndMargin = 16;

// State of the in-memory recorder. A buffer id of -1 means there is none; recording and playing
// are kept from being on together by the checks in the two start functions.
struct InputRecorder {
    // Owned here: freed when a loaded recording brings its own label, and on reset.
    char* label = nullptr;
    int32_t headerWord = 0;
    int32_t recordBuffer = -1;
    int32_t playBuffer = -1;
    // The number stored in the header, and read back from it on load.
    int32_t frameCount = 0;
    // Where the header's frame count lies in the record buffer, so that saving can fill it in.
    int32_t frameCountPosition = 0;
    // Size of the unpacked data in bytes, header included; it is compared with the buffer's
    // position.
    int32_t playSize = 0;
    // Chooses what a frame holds. Set by the caller when recording and by the header when playing,
    // so a recording plays with the choice it was made with.
    int32_t flags = 0;
    int32_t frameCounter = 0;
    bool playing = false;
    bool recording = false;
};
InputRecorder s_recorder;

// The flag for all mice wins when both are set. The count doubles as the loop bound, so 1 means
// device 0 alone.
int32_t MouseDevices(int32_t flags)
{
    if ((flags & INPUT_RECORD_MICE) != 0)
        return IO_MOUSE_DEVICES;
    return (flags & INPUT_RECORD_MOUSE0) != 0 ? 1 : 0;
}

// Must agree with what RecordFrame writes and PlayFrame reads, 4 bytes a value. Keyboard alone
// gives 773 * 4 = 3092 bytes.
int32_t FrameRecordBytes(int32_t flags)
{
    const int32_t values =
        MouseDevices(flags) * kMouseValues + ((flags & INPUT_RECORD_KEYBOARD) != 0 ? kKeyboardValues : 0);
    return values * 4;
}

void WriteS32(IBuffer* buffer, int32_t value)
{
    buffer->WriteNumber(BUFFER_S32, value);
}

// A typed read; false past the end of the data.
bool ReadNumber(IBuffer* buffer, int32_t type, double* value)
{
    RValue out{};
    const bool read = buffer->Read(type, &out) == 0;
    *value = read ? RValue_ToReal(&out) : 0.0;
    // The value is released whether or not the read succeeded.
    RValue_Free(&out);
    return read;
}

// A failed read gives 0 and is not reported, so InputRecorder_Frame checks that a whole record is
// left before it calls PlayFrame. A double holds every 32-bit integer exactly, so nothing is lost
// on the way.
int32_t ReadS32(IBuffer* buffer)
{
    double value = 0.0;
    ReadNumber(buffer, BUFFER_S32, &value);
    return static_cast<int32_t>(value);
}

// Booleans take a full 32-bit value too, which keeps the size a plain count of values times 4.
void RecordFrame(IBuffer* buffer)
{
    for (int32_t device = 0; device < MouseDevices(s_recorder.flags); ++device) {
        WriteS32(buffer, Input_GetMouseX(static_cast<uint32_t>(device)));
        WriteS32(buffer, Input_GetMouseY(static_cast<uint32_t>(device)));
        WriteS32(buffer, IO_GetLastMouseButton(device));
        WriteS32(buffer, IO_GetMouseButton(device));
        for (int32_t button = 1; button <= IO_MOUSE_BUTTONS; ++button) {
            WriteS32(buffer, IO_Button_Down(button, device));
            WriteS32(buffer, IO_Button_Released(button, device));
            WriteS32(buffer, IO_Button_Pressed(button, device));
        }
        WriteS32(buffer, IO_Wheel_Up(device));
        WriteS32(buffer, IO_Wheel_Down(device));
    }
    if ((s_recorder.flags & INPUT_RECORD_KEYBOARD) == 0)
        return;
    WriteS32(buffer, IO_GetLastKey());
    WriteS32(buffer, IO_GetKeyboardKey());
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        WriteS32(buffer, IO_Key_Down(key));
        WriteS32(buffer, IO_Key_Released(key));
        WriteS32(buffer, IO_Key_Pressed(key));
    }
    WriteS32(buffer, IO_AnyKeyPressed());
    WriteS32(buffer, IO_AnyKeyReleased());
    WriteS32(buffer, IO_AnyKeyDown());
}

// Mirrors RecordFrame. C++ does not fix the order in which arguments are evaluated, so each call
// below contains at most one read, and the values before it are read into locals first.
void PlayFrame(IBuffer* buffer)
{
    for (int32_t device = 0; device < MouseDevices(s_recorder.flags); ++device) {
        const int32_t x = ReadS32(buffer);
        const int32_t y = ReadS32(buffer);
        IO_SetMousePosition(device, x, y);
        const int32_t lastButton = ReadS32(buffer);
        IO_PlayMouseButtons(device, lastButton, ReadS32(buffer));
        for (int32_t button = 1; button <= IO_MOUSE_BUTTONS; ++button) {
            const bool held = ReadS32(buffer) != 0;
            const bool released = ReadS32(buffer) != 0;
            IO_SetButtonState(button, device, held, released, ReadS32(buffer) != 0);
        }
        const bool up = ReadS32(buffer) != 0;
        IO_SetWheel(device, up, ReadS32(buffer) != 0);
    }
    if ((s_recorder.flags & INPUT_RECORD_KEYBOARD) == 0)
        return;
    // The last key goes first, then the current one: IO_SetLastKey also clears the pending current
    // key, while IO_SetKeyboardKey touches the frame's copy alone.
    IO_SetLastKey(ReadS32(buffer));
    IO_SetKeyboardKey(ReadS32(buffer));
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        const bool held = ReadS32(buffer) != 0;
        const bool released = ReadS32(buffer) != 0;
        IO_SetKeyState(key, held, released, ReadS32(buffer) != 0);
    }
    // The any-key flags follow from the keys here; they are read past.
    for (int32_t flag = 0; flag < 3; ++flag)
        ReadS32(buffer);
}

// Playback is already off when the event is queued, and it stays off if the map cannot be made.
// The map has a single entry, "type", by which the game can recognise the event.
void EndPlayback()
{
    s_recorder.playing = false;
    const int32_t map = CreateDsMap(1, "type", 0.0, "ReplayPlaybackStopped");
    if (map >= 0)
        Async_QueueMapEvent(map, kSystemEvent);
}

// Deletes the old buffer before taking the new id; -1 just drops it.
void ReplacePlayBuffer(int32_t id)
{
    if (s_recorder.playBuffer >= 0)
        DeleteIBuffer(s_recorder.playBuffer);
    s_recorder.playBuffer = id;
}
} // namespace

// Writes the header in the order InputRecorder_Load reads it: version, random seed, index and
// state, header word, frame count, flags, label. Frames follow directly after it.
void InputRecorder_StartRecording(int32_t flags)
{
    if (s_recorder.playing) {
        DebugConsole.Output("Input already playing back, can't record\n");
        return;
    }
    if (s_recorder.recording) {
        DebugConsole.Output("Input already recording, can't record\n");
        return;
    }
    // A buffer can outlast its recording: InputRecorder_Save turns recording off first and keeps
    // the buffer when compression fails.
    if (s_recorder.recordBuffer >= 0) {
        DebugConsole.Output("Record buffer already set, can't record\n");
        return;
    }
    s_recorder.recordBuffer = CreateBuffer(1024, BUFFER_GROW, 1);
    IBuffer* buffer = GetIBuffer(s_recorder.recordBuffer);
    if (buffer == nullptr) {
        s_recorder.recordBuffer = -1;
        return;
    }
    s_recorder.recording = true;
    s_recorder.flags = flags;
    RandomSavedState random;
    // Playback restores this state, so the game draws the same random numbers as while it was
    // recorded.
    Random_Save(&random);
    WriteS32(buffer, INPUT_RECORD_VERSION);
    buffer->WriteNumber(BUFFER_U32, random.seed);
    buffer->WriteNumber(BUFFER_U32, random.index);
    for (const uint32_t word : random.state)
        buffer->WriteNumber(BUFFER_U32, word);
    WriteS32(buffer, s_recorder.headerWord);
    // The count is not known yet; a 0 holds its place until InputRecorder_Save comes back to this
    // position.
    s_recorder.frameCountPosition = buffer->m_Position;
    WriteS32(buffer, 0);
    WriteS32(buffer, s_recorder.flags);
    buffer->WriteString(s_recorder.label);
    s_recorder.frameCounter = 0;
}

// Ends the recording, whether or not the save succeeds. Once the data has been compressed the
// buffer is deleted, even when the file could not be written.
void InputRecorder_Save(const char* name)
{
    s_recorder.recording = false;
    IBuffer* buffer = GetIBuffer(s_recorder.recordBuffer);
    if (buffer == nullptr) {
        DebugConsole.Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    // Overwrites the placeholder in the header, then returns to the end of the data.
    buffer->Seek(0, s_recorder.frameCountPosition);
    WriteS32(buffer, s_recorder.frameCount);
    buffer->Seek(2, 0);
    int32_t size = 0;
    uint8_t* compressed = buffer->Compress(0, buffer->m_UsedSize, &size);
    if (compressed == nullptr || size <= 0) {
        DebugConsole.Output("Unable to Compress buffer\n");
        MemoryManager::Free(compressed);
        return;
    }
    if (!LoadSave_WriteSaveFile(name, compressed, static_cast<uint32_t>(size)))
        DebugConsole.Output("Unable to save input playback %s\n", name != nullptr ? name : "");
    MemoryManager::Free(compressed);
    DeleteIBuffer(s_recorder.recordBuffer);
    s_recorder.recordBuffer = -1;
}

// Looks in the bundle first and then in the save area. Random state, flags, label and counts
// change only after the whole header has been read, so a rejected file leaves those alone; an
// earlier play buffer is dropped as soon as the new data unpacks. Playback itself begins with
// InputRecorder_StartPlayback.
bool InputRecorder_Load(const char* name)
{
    int32_t size = 0;
    char* data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr)
        data = LoadSave_ReadSaveFile(name, &size);
    if (data == nullptr) {
        DebugConsole.Output("Unable to load file unable to playback input %s\n", name != nullptr ? name : "");
        return false;
    }
    int32_t inflatedSize = 0;
    uint8_t* inflated = nullptr;
    {
        // The inner block destroys the packed buffer as soon as its contents have been unpacked.
        IBuffer packed(data, size, BUFFER_FIXED, 1, true);
        packed.RaiseUsed(size);
        inflated = packed.Decompress(&inflatedSize);
    }
    if (inflated == nullptr) {
        DebugConsole.Output("Input playback %s is not a recording\n", name);
        return false;
    }
    ReplacePlayBuffer(CreateBufferFromMemory(inflated, inflatedSize, true, BUFFER_FIXED, 1));
    IBuffer* buffer = GetIBuffer(s_recorder.playBuffer);
    double version = 0.0;
    ReadNumber(buffer, BUFFER_S32, &version);
    if (static_cast<int32_t>(version) != INPUT_RECORD_VERSION) {
        DebugConsole.Output("Version mismatch in input playback %d to %d \n", static_cast<int32_t>(version),
                            INPUT_RECORD_VERSION);
        ReplacePlayBuffer(-1);
        return false;
    }
    RandomSavedState random{};
    double value = 0.0;
    // Once a read fails, whole stays false and the && skips the reads after it; value is then 0,
    // so the remaining words become 0 and the header is turned down below.
    bool whole = ReadNumber(buffer, BUFFER_U32, &value);
    random.seed = static_cast<uint32_t>(value);
    whole = whole && ReadNumber(buffer, BUFFER_U32, &value);
    // Keeps the index within 0 to 15 whatever the file holds: 17 becomes 1.
    random.index = static_cast<uint32_t>(value) & 15u;
    for (uint32_t& word : random.state) {
        whole = whole && ReadNumber(buffer, BUFFER_U32, &value);
        word = static_cast<uint32_t>(value);
    }
    double frames = 0.0, flags = 0.0;
    // The first of the three, the header word, is read to move past it and is not kept.
    whole = whole && ReadNumber(buffer, BUFFER_S32, &value) && ReadNumber(buffer, BUFFER_S32, &frames) &&
            ReadNumber(buffer, BUFFER_S32, &flags);
    char* label = whole ? buffer->ReadString() : nullptr;
    if (!whole || label == nullptr) {
        DebugConsole.Output("Input playback %s is cut short in its header\n", name);
        MemoryManager::Free(label);
        ReplacePlayBuffer(-1);
        return false;
    }
    // From here on nothing can fail. The buffer's position now stands at the first frame, where
    // playback starts.
    Random_Restore(&random);
    s_recorder.frameCount = static_cast<int32_t>(frames);
    s_recorder.flags = static_cast<int32_t>(flags);
    MemoryManager::Free(s_recorder.label);
    s_recorder.label = label;
    s_recorder.playSize = inflatedSize;
    s_recorder.frameCounter = 0;
    DebugConsole.Output("Found input playback of %d frames \n", s_recorder.frameCount);
    return true;
}

void InputRecorder_StartPlayback()
{
    if (s_recorder.playing)
        DebugConsole.Output("Input already playing back\n");
    else if (s_recorder.recording)
        DebugConsole.Output("Input already recording, can't playback\n");
    else
        s_recorder.playing = true;
}

// Called once per frame, it either adds the current input state to the recording or replaces that
// state with the next recorded one. When recording it reads the state, so the frame's input must
// be complete by then.
void InputRecorder_Frame()
{
    if (s_recorder.recording) {
        IBuffer* buffer = GetIBuffer(s_recorder.recordBuffer);
        if (buffer == nullptr) {
            DebugConsole.Output("Unable to find RecordBuffer, can't record frame\n");
            return;
        }
        ++s_recorder.frameCount;
        ++s_recorder.frameCounter;
        RecordFrame(buffer);
        return;
    }
    if (!s_recorder.playing)
        return;
    IBuffer* buffer = GetIBuffer(s_recorder.playBuffer);
    if (buffer == nullptr) {
        DebugConsole.Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // Bytes used so far, header included. With keyboard records of 3092 bytes, 3000 bytes left
    // pass the margin test but fail the whole-record test after it.
    const int32_t position = buffer->m_Position;
    // Flags that record nothing leave nothing to play, whatever bytes follow the header.
    if (position >= s_recorder.playSize - kEndMargin || FrameRecordBytes(s_recorder.flags) == 0) {
        DebugConsole.Output("Ending playback as we have reached the end of the buffer %d\n", s_recorder.playSize);
        EndPlayback();
        return;
    }
    // A record the data cannot hold whole is never half applied.
    if (s_recorder.playSize - position < FrameRecordBytes(s_recorder.flags)) {
        DebugConsole.Output("Ending playback as the last frame of the recording is cut short\n");
        EndPlayback();
        return;
    }
    ++s_recorder.frameCounter;
    PlayFrame(buffer);
}

bool InputRecorder_IsPlaying()
{
    return s_recorder.playing;
}

// Buffers and label must be released before the assignment, which overwrites their only handles.
void InputRecorder_Reset()
{
    if (s_recorder.recordBuffer >= 0)
        DeleteIBuffer(s_recorder.recordBuffer);
    ReplacePlayBuffer(-1);
    MemoryManager::Free(s_recorder.label);
    s_recorder = {};
}

// The "-record" / "-playback" file: one little-endian record of the whole frame state per frame.
namespace {
// Room for the 1024 code points of the typed text and a closing 0.
constexpr int32_t kTextUnits = 1025;

// Open for reading or for writing, as s_fileIsPlayback says; null means that neither option is
// active. When recording, it is the stream of s_recording and must not be closed on its own.
FILE* s_file = nullptr;
// A recording is written beside its file and replaces it when closed whole, so a recording that
// cannot be written keeps the one that was there.
host::ReplacingFile s_recording;
bool s_fileIsPlayback = false;
// Set when a whole frame can no longer be read; opening a file clears it.
bool s_fileEnded = false;

// One frame as a flat block of bytes. The position moves on with each put or take and is not
// checked against the array, so the fields must add up to IO_FILE_FRAME_BYTES, and an object
// serves for one pass of writing or of reading.
struct FileFrame {
    uint8_t bytes[IO_FILE_FRAME_BYTES] = {};
    size_t at = 0;

    // Lowest byte first, whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
    void U32(uint32_t value)
    {
        for (int32_t i = 0; i < 4; ++i)
            bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
    }
    void U8(bool value) { bytes[at++] = value ? 1 : 0; }
    uint32_t TakeU32()
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(bytes[at++]) << (8 * i);
        return value;
    }
    bool TakeU8() { return bytes[at++] != 0; }
};

using ButtonRead = int32_t (*)(int32_t, int32_t);

// All buttons of device 0 come first, then those of device 1 and so on; the arrays in
// IO_ReadFileFrame are laid out to match.
void WriteButtons(FileFrame& frame, ButtonRead read)
{
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        for (int32_t button = 1; button <= IO_MOUSE_BUTTONS; ++button)
            frame.U8(read(button, device) != 0);
}

void WriteKeys(FileFrame& frame, bool (*read)(int32_t))
{
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key)
        frame.U8(read(key));
}
} // namespace

// Closes any file still open, so it can be called again. When both options are set, playback wins.
void IO_OpenRecordFile()
{
    IO_CloseRecordFile();
    if ((!g_InputRecord && !g_InputPlayback) || g_InputFileName == nullptr || g_InputFileName[0] == '\0')
        return;
    char path[4096];
    s_fileIsPlayback = g_InputPlayback;
    if (s_fileIsPlayback) {
        // A file beside the game is preferred; the save area is tried when there is none.
        LoadSave_ResolveBundlePath(path, sizeof path, g_InputFileName);
        if (path[0] == '\0' || !LoadSave_FileExists(path))
            LoadSave_ResolveSavePath(path, sizeof path, g_InputFileName);
    } else {
        LoadSave_ResolveSavePath(path, sizeof path, g_InputFileName);
        LoadSave_CreateParentDirectories(path);
    }
    // Without the file the option does nothing; the player is told why.
    const char* without = s_fileIsPlayback ? "the game plays on live input" : "nothing is recorded";
    if (s_fileIsPlayback && (path[0] == '\0' || !LoadSave_FileExists(path))) {
        std::fprintf(stderr,
                     "zorvane: -playback %s: no such file beside the game (%s) or in its save area (%s), the places "
                     "a game reads from; %s\n",
                     g_InputFileName, LoadSave_BundleDirectory().c_str(), LoadSave_SaveDirectory().c_str(), without);
        return;
    }
    if (path[0] == '\0') {
        std::fprintf(stderr, "zorvane: -record %s: a game writes files only in its save area (%s); %s\n",
                     g_InputFileName, LoadSave_SaveDirectory().c_str(), without);
        return;
    }
    // Cleared so that the message below can tell a system error from a path that is a folder,
    // where no open is tried and errno stays 0.
    errno = 0;
    if (s_fileIsPlayback)
        s_file = LoadSave_fopen(path, "rb");
    else if (!DirectoryExists(path) && s_recording.Open(NativePath(path)))
        s_file = s_recording.Stream();
    // The standard allows buffering to be changed only before the first read or write on a stream.
    if (s_file != nullptr)
        std::setvbuf(s_file, nullptr, _IONBF, 0);
    else
        std::fprintf(stderr, "zorvane: %s %s: cannot open %s (%s); %s\n", s_fileIsPlayback ? "-playback" : "-record",
                     g_InputFileName, path, errno != 0 ? std::strerror(errno) : "a folder has that name", without);
    s_fileEnded = false;
}

// A playback file is simply closed, while a recording replaces the earlier file only here, through
// Commit. Leaving this call out would lose the recording.
void IO_CloseRecordFile()
{
    if (s_file != nullptr && s_fileIsPlayback)
        std::fclose(s_file);
    else if (s_file != nullptr && !s_recording.Commit())
        std::fprintf(stderr,
                     "zorvane: -record %s: the recording could not be saved (%s); the file keeps what it held\n",
                     g_InputFileName, s_recording.Failure().c_str());
    s_file = nullptr;
}

// Stays true after the last frame has been read, until the file is closed.
bool IO_PlayingFromFile()
{
    return s_file != nullptr && s_fileIsPlayback;
}

// Appends the frame's state as one block. Whole tables are written one after another, not key by
// key, and IO_ReadFileFrame takes them in that same order.
void IO_WriteFileFrame()
{
    if (s_file == nullptr || s_fileIsPlayback)
        return;
    FileFrame frame;
    frame.U32(static_cast<uint32_t>(IO_GetLastChar()));
    const char* text = IO_GetKeyboardString();
    // The field has a fixed length, so a short text takes as much room as a long one; the last
    // unit is always 0.
    for (int32_t i = 0; i < kTextUnits; ++i)
        frame.U32(i < kTextUnits - 1 ? UTF8_ExtractChar(&text) : 0);
    frame.U32(static_cast<uint32_t>(IO_GetLastKey()));
    frame.U32(static_cast<uint32_t>(IO_GetKeyboardKey()));
    WriteKeys(frame, IO_Key_Down);
    WriteKeys(frame, IO_Key_Released);
    WriteKeys(frame, IO_Key_Pressed);
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        frame.U32(static_cast<uint32_t>(IO_GetLastMouseButton(device)));
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        frame.U32(static_cast<uint32_t>(IO_GetMouseButton(device)));
    WriteButtons(frame, IO_Button_Down);
    WriteButtons(frame, IO_Button_Released);
    WriteButtons(frame, IO_Button_Pressed);
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        frame.U8(IO_Wheel_Up(device) != 0);
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        frame.U8(IO_Wheel_Down(device) != 0);
    // The screen cursor is not kept apart from the window position here: both carry device 0's.
    for (int32_t pass = 0; pass < 2; ++pass) {
        frame.U32(static_cast<uint32_t>(Input_GetMouseX(0)));
        frame.U32(static_cast<uint32_t>(Input_GetMouseY(0)));
    }
    // Built in memory and written by one call, so the file grows by whole frames.
    std::fwrite(frame.bytes, 1, sizeof frame.bytes, s_file);
    std::fflush(s_file);
}

// Does nothing unless a playback file is open. It reads the full block before it changes anything
// but the key edges, then applies the fields group by group.
void IO_ReadFileFrame()
{
    if (!IO_PlayingFromFile())
        return;
    // A new frame: the keys' edges of the last one go, as real input's do.
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key)
        IO_SetKeyState(key, IO_Key_Down(key), false, false);
    if (s_fileEnded)
        return;
    FileFrame frame;
    if (std::fread(frame.bytes, 1, sizeof frame.bytes, s_file) != sizeof frame.bytes) {
        // A cut record is never half applied: the last whole frame stays.
        s_fileEnded = true;
        return;
    }
    IO_SetLastChar(static_cast<int32_t>(frame.TakeU32()));
    std::string text;
    bool ended = false;
    for (int32_t i = 0; i < kTextUnits; ++i) {
        const uint32_t unit = frame.TakeU32();
        // Once a 0 is met the rest is ignored, but all 1025 units are still taken, or the fields
        // after the text would be read from the wrong place.
        ended = ended || unit == 0 || i == kTextUnits - 1;
        if (!ended) {
            char encoded[4];
            char* out = encoded;
            UTF8_AddChar(&out, unit);
            text.append(encoded, out);
        }
    }
    // Goes through UTF-8 because the setter takes a string; it also updates the shared length and
    // the pending copy.
    IO_SetKeyboardString(text.c_str());
    IO_SetLastKey(static_cast<int32_t>(frame.TakeU32()));
    IO_SetKeyboardKey(static_cast<int32_t>(frame.TakeU32()));
    // Held, released and pressed tables lie one after another, so all three are collected before
    // any key can be set.
    bool keys[3][IO_KEY_COUNT];
    for (auto& array : keys)
        for (bool& key : array)
            key = frame.TakeU8();
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key)
        IO_SetKeyState(key, keys[0][key], keys[1][key], keys[2][key]);
    int32_t lastButtons[IO_MOUSE_DEVICES];
    for (int32_t& lastButton : lastButtons)
        lastButton = static_cast<int32_t>(frame.TakeU32());
    // The last buttons of all devices come before the current ones, so the former wait in an array
    // while the latter are taken one by one.
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        IO_PlayMouseButtons(device, lastButtons[device], static_cast<int32_t>(frame.TakeU32()));
    bool buttons[3][IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    for (auto& array : buttons)
        for (auto& device : array)
            for (bool& button : device)
                button = frame.TakeU8();
    // Button numbers start at 1 and the array at 0, hence b + 1.
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        for (int32_t b = 0; b < IO_MOUSE_BUTTONS; ++b)
            IO_SetButtonState(b + 1, device, buttons[0][device][b], buttons[1][device][b], buttons[2][device][b]);
    bool wheel[2][IO_MOUSE_DEVICES];
    for (auto& array : wheel)
        for (bool& flag : array)
            flag = frame.TakeU8();
    for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
        IO_SetWheel(device, wheel[0][device], wheel[1][device]);
    // These two values are taken only to bring the position to the window coordinates that follow.
    frame.TakeU32(); // the screen cursor
    frame.TakeU32();
    // Taken into a local first, so that x is sure to be read before y.
    const int32_t x = static_cast<int32_t>(frame.TakeU32());
    IO_SetMousePosition(0, x, static_cast<int32_t>(frame.TakeU32()));
}
