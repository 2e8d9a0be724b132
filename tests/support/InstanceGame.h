#pragma once
// A game of object types, timelines and zasm event code, written with the game-file builder and
// loaded the way the runner loads one: the code tables point into the file, function references
// are resolved to built-in ids, and the chunk dispatcher reads the rest. A current room is set up
// for the game's instances. Event code reports through built-ins registered for tests:
//   test_log(n)            records n with self's id and the current event
//   test_create(obj, x, y) instance_create_depth at depth 0; returns the instance's id
//   test_destroy()         destroys self
//   test_set_position(p)   sets self's timeline position
//   test_log_async()       records the current asynchronous event and what its async_load map holds
// and may call the event built-ins ("event_inherited", "event_user", ...) and the Game family
// ("instance_create_depth", "room_goto", ...). Rooms given are written as the "ROOM" chunk, with
// a room order given handed to the room table after the load.

#include "support/GameFileBuilder_Background.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Object.h"
#include "support/GameFileBuilder_Room.h"
#include "support/GameFileBuilder_Sequence.h"
#include "support/GameFileBuilder_Path.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_TimeLine.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CRoom;

struct TestLogEntry {
    double value;
    int32_t self; // id of self, -1 when self is no instance
    int32_t eventType;
    int32_t eventNumber;
    int32_t eventObject;
};

// What test_log recorded since the last clear.
std::vector<TestLogEntry>& TestLog();
// The values alone, in order.
std::vector<double> TestLogValues();

struct AsyncLogEntry {
    int32_t subtype;
    int32_t map;                               // async_load's index
    std::map<std::string, std::string> values; // numbers as "%g", texts quoted
};

// What test_log_async recorded since the last clear.
std::vector<AsyncLogEntry>& AsyncLog();

// A code entry that runs the lines before, calls test_log(value), then runs the lines after.
std::string ZasmLogEntry(std::string_view name, int value, std::string_view before = "", std::string_view after = "");
// Lines that call a built-in with integer arguments and drop its result.
std::string ZasmCall(std::string_view function, const std::vector<int>& args = {});

// The game family's built-ins, registered by the first call in the test program.
void RegisterGameFunctionsOnce();
// An object type of the name drawn with the sprite (-1: none), without events.
ObjectEntry NamedObject(const char* name, int32_t sprite);

class InstanceGame {
public:
    // Assembles the code (newer bytecode form); throws std::invalid_argument on assembly errors.
    explicit InstanceGame(std::string_view zasm = "");
    ~InstanceGame();
    InstanceGame(const InstanceGame&) = delete;
    InstanceGame& operator=(const InstanceGame&) = delete;

    // Code index of a code entry; throws std::invalid_argument for an unknown name.
    uint32_t Code(std::string_view entry) const;
    // An event of the code entry of that name.
    ObjectEventEntry Event(int32_t type, int32_t subtype, std::string_view entry) const;

    // Adds an object type of each name, without events, after those already there.
    InstanceGame& AddObjects(std::initializer_list<const char*> names);
    // Builds the file and dispatches its chunks; the dispatcher's answer.
    bool Load();
    // The bytes Load built (a test may break them and call LoadBytes).
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    bool LoadBytes(std::vector<uint8_t> bytes);

    std::vector<std::optional<ObjectEntry>> objects;
    std::vector<std::optional<TimeLineEntry>> timelines;
    std::vector<std::optional<PathEntry>> paths;     // the chunk is written when not empty
    std::vector<std::optional<SpriteEntry>> sprites; // the chunk is written when not empty
    std::vector<std::optional<RoomEntry>> rooms;
    // Backgrounds, each with the texture-page entry it draws from when one is given (same index).
    std::vector<std::optional<BackgroundEntry>> backgrounds;
    std::vector<std::optional<TexturePageEntryRecord>> backgroundEntries;
    std::vector<std::optional<AnimCurveEntry>> curves;   // the chunk is written when not empty
    std::vector<std::optional<SequenceEntry>> sequences; // the chunk is written when not empty
    std::vector<uint32_t> roomOrder;
    uint32_t formatVersion = 17;
    CRoom* room = nullptr;

private:
    void Unload();

    CodeTable m_code;
    std::vector<uint8_t> m_bytes;
    uint8_t* m_pFile = nullptr; // the loaded copy (tracked allocator)
};
