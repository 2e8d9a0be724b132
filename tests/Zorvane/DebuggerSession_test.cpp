// An editor session against the real runner: the game waits for the editor, which reads the game
// data and the room's instances, restarts the game, sees the room switch, and gets the run-time
// error of the next room's creation code while the game holds; a packet whose third header word is
// 0 is answered like any other.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t MAGIC = 0xBE11C0DEu;
// Every wait ends on what it waits for; the limit is far past what a busy machine takes.
constexpr auto TIME_LIMIT = std::chrono::seconds(120);

class Reader {
public:
    explicit Reader(std::vector<uint8_t> data, size_t at = 0) : m_data(std::move(data)), m_at(at) {}
    template <typename T> T Take()
    {
        T value{};
        if (m_at + sizeof(T) > m_data.size()) {
            m_short = true;
            return value;
        }
        std::memcpy(&value, m_data.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    uint32_t U32() { return Take<uint32_t>(); }
    std::string String()
    {
        const uint32_t n = U32();
        if (n == 0 || m_at + n > m_data.size() || m_data[m_at + n - 1] != 0) {
            m_short = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_data.data() + m_at), n - 1);
        m_at += n;
        return text;
    }
    bool AtEnd() const { return !m_short && m_at == m_data.size(); }
    bool Short() const { return m_short; }
    const std::vector<uint8_t>& Data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
    size_t m_at;
    bool m_short = false;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

// The editor's end of the link over 127.0.0.1, every read bounded by a timeout.
class Editor {
public:
    explicit Editor(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        timeval timeout{std::chrono::duration_cast<std::chrono::seconds>(TIME_LIMIT).count(), 0};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Editor() { close(m_socket); }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    bool Login()
    {
        const std::vector<uint8_t> greeting = Receive(18);
        if (greeting.size() != 18 || std::memcmp(greeting.data(), "ZV:Vantal-Connect", 18) != 0)
            return false;
        Send(Words({0xCAFEBABEu, 0xDEADB00Bu, 16, 0}));
        return Receive(12) == Words({0xDEAFBEADu, 0xF00DBEEBu, 12});
    }

    // A packet with the header's third word as the editor chooses.
    void Request(uint32_t command, const std::vector<uint8_t>& payload = {}, uint32_t third = 0xEDEDEDEDu)
    {
        std::vector<uint8_t> packet = Words({MAGIC, 44, third, command});
        packet.insert(packet.end(), payload.begin(), payload.end());
        Send(packet);
    }

    // The next reply, after its command word; a short reader when none came.
    Reader Reply(uint32_t command)
    {
        Reader header(Receive(8));
        const uint32_t magic = header.U32();
        const uint32_t size = header.U32();
        if (header.Short() || magic != MAGIC || size < 12)
            return Reader({}, 1);
        Reader body(Receive(size - 8));
        if (body.U32() != command)
            return Reader({}, 1);
        return body;
    }

    struct Status {
        bool paused = false;
        std::vector<std::pair<uint16_t, std::string>> tags;
    };
    std::optional<Status> GetStatus()
    {
        Request(1, Words({77, 0}));
        Reader r = Reply(1);
        Status status;
        status.paused = r.U32() != 0;
        if (r.U32() != 77)
            return std::nullopt;
        for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i)
            r.Take<float>();
        r.Take<int32_t>();
        r.U32();
        r.Take<uint64_t>();
        for (uint16_t n = r.Take<uint16_t>(), i = 0; i < n && !r.Short(); ++i) {
            const uint16_t kind = r.Take<uint16_t>();
            status.tags.emplace_back(kind, r.String());
        }
        if (r.Short())
            return std::nullopt;
        return status;
    }

    // Waits for a tag with the text after the one the previous wait found, asking for the status
    // until it arrives or the game is paused. Tags are handed out once and one reply can bring
    // several: every tag seen is kept, and a later wait finds one that came with an earlier reply.
    bool WaitFor(const std::string& tag, bool untilPaused = false)
    {
        for (const auto end = Clock::now() + TIME_LIMIT;;) {
            for (; m_unread < seenTags.size(); ++m_unread)
                if (seenTags[m_unread].first == 2 && seenTags[m_unread].second == tag) {
                    ++m_unread;
                    return true;
                }
            if (Clock::now() >= end)
                return false;
            const std::optional<Status> status = GetStatus();
            if (!status)
                return false;
            seenTags.insert(seenTags.end(), status->tags.begin(), status->tags.end());
            if (untilPaused && status->paused)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool connected() const { return m_connected; }
    std::vector<std::pair<uint16_t, std::string>> seenTags;

private:
    void Send(const std::vector<uint8_t>& bytes)
    {
        if (send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "send failed";
    }
    std::vector<uint8_t> Receive(size_t n)
    {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = recv(m_socket, bytes.data() + got, n - got, 0);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        bytes.resize(got);
        return bytes;
    }

    int m_socket = -1;
    bool m_connected = false;
    size_t m_unread = 0; // the first entry of seenTags no wait has looked at
};

struct ObjectEntry {
    uint32_t index;
    std::map<uint32_t, std::vector<std::string>> events; // event type -> code names
};
struct RoomEntry {
    bool hasCreationCode;
    uint32_t instancesWithCode;
};
struct GameData {
    std::map<std::string, ObjectEntry> objects;
    std::map<std::string, RoomEntry> rooms;
    std::map<std::string, std::vector<uint32_t>> timelines; // moment times
    bool complete = false;
};

GameData ReadGameData(Reader r)
{
    GameData data;
    if (r.U32() != 0x5645525Fu || r.U32() != 17)
        return data;
    r.U32();
    if (r.U32() != 0x434F4445u)
        return data;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i) {
        r.U32();
        r.String();
    }
    if (r.U32() != 0x4F424A5Fu)
        return data;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i) {
        ObjectEntry object{r.U32(), {}};
        for (int field = 0; field < 5; ++field)
            r.U32();
        const std::string name = r.String();
        for (uint32_t type = 0; type < 15; ++type) {
            for (uint32_t events = r.U32(), e = 0; e < events && !r.Short(); ++e) {
                r.U32();
                r.U32();
                r.Take<uint64_t>();
                object.events[type].push_back(r.String());
            }
        }
        data.objects[name] = object;
    }
    if (r.U32() != 0x53435254u)
        return data;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i) {
        if (r.U32() != 0xFFFFFFFFu) {
            r.Take<uint64_t>();
            r.Take<uint64_t>();
        }
        r.String();
    }
    if (r.U32() != 0x46554E43u)
        return data;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i)
        r.String();
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i) {
        r.U32();
        r.String();
    }
    if (r.U32() != 0x43434F44u)
        return data;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i) {
        const std::string name = r.String();
        RoomEntry room{r.U32() != 0xFFFFFFFFu, 0};
        if (room.hasCreationCode)
            r.Take<uint64_t>();
        room.instancesWithCode = r.U32();
        for (uint32_t k = 0; k < room.instancesWithCode && !r.Short(); ++k) {
            r.U32();
            r.Take<uint64_t>();
            r.String();
            r.U32();
        }
        data.rooms[name] = room;
    }
    if (r.U32() != 0x544D4C4Eu)
        return data;
    for (uint32_t n = r.U32(), i = 0; i < n && !r.Short(); ++i) {
        const std::string name = r.String();
        std::vector<uint32_t>& times = data.timelines[name];
        for (uint32_t moments = r.U32(), m = 0; m < moments && !r.Short(); ++m) {
            times.push_back(r.U32());
            r.U32();
            if (r.Take<uint64_t>() == 0)
                times.back() = 0xFFFFFFFFu; // a moment without code
        }
    }
    data.complete = r.AtEnd();
    return data;
}

int PortFrom(const std::string& output)
{
    const size_t at = output.find("[DbgServer]");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + std::strlen("[DbgServer]"));
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}
} // namespace

TEST(DebuggerSession, EditorDrivesTheRealRunner)
{
    TempDir scratch("zv_debugger");
    const fs::path game = BuildTestGame("debugger", scratch.Path());
    ASSERT_FALSE(HasFailure());
    RunningProgram runner(ZV_ZORVANE_PATH, {"-waitfordebugger", "-verbose", "-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());

    // The server listens on a port of the system's choosing (the game's port is 0), then the game
    // waits for the editor before any of its code runs.
    ASSERT_TRUE(runner.WaitForOutput("Waiting for debugger to connect...\n", TIME_LIMIT)) << runner.Output();
    const int port = PortFrom(runner.Output());
    ASSERT_GT(port, 0) << runner.Output();
    Editor editor(port);
    ASSERT_TRUE(editor.connected());
    ASSERT_TRUE(editor.Login());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runner.Output().find("game code runs"), std::string::npos) << "the game waits for the breakpoints";
    editor.Request(9, Words({0}));
    ASSERT_TRUE(runner.WaitForOutput("walker created\n", TIME_LIMIT)) << runner.Output();
    EXPECT_TRUE(InOrder(runner.Output(), {"Debugger connected\n", "game code runs\n", "walker created\n"}));

    // The game data names the objects with their events, the rooms and the timelines.
    editor.Request(2);
    const GameData data = ReadGameData(editor.Reply(2));
    EXPECT_TRUE(data.complete);
    ASSERT_EQ(data.objects.count("obj_walker"), 1u);
    ASSERT_EQ(data.objects.count("obj_marker"), 1u);
    const ObjectEntry& walker = data.objects.at("obj_walker");
    EXPECT_EQ(walker.events.at(0), std::vector<std::string>{"walker_create"});
    EXPECT_EQ(walker.events.at(3), std::vector<std::string>{"walker_step"});
    EXPECT_TRUE(data.objects.at("obj_marker").events.empty());
    ASSERT_EQ(data.rooms.count("rm_start"), 1u);
    ASSERT_EQ(data.rooms.count("rm_next"), 1u);
    EXPECT_FALSE(data.rooms.at("rm_start").hasCreationCode);
    EXPECT_TRUE(data.rooms.at("rm_next").hasCreationCode);
    ASSERT_EQ(data.timelines.count("tl_beat"), 1u);
    EXPECT_EQ(data.timelines.at("tl_beat"), std::vector<uint32_t>{5});

    // The running game's frame reply lists the room's instances: id and object index. The header's
    // third word is 0 here: it is not a size, and the link stays up.
    editor.Request(11, Words({1}), 0);
    Reader frame = editor.Reply(11);
    EXPECT_EQ(frame.U32(), 0u) << "running";
    EXPECT_EQ(frame.U32(), 0u) << "no globals asked for";
    for (int i = 0; i < 6; ++i)
        frame.U32();
    std::map<uint32_t, uint32_t> instances;
    for (uint32_t n = frame.U32(), i = 0; i < n && !frame.Short(); ++i) {
        const uint32_t id = frame.U32();
        instances[id] = frame.U32();
    }
    EXPECT_TRUE(frame.AtEnd());
    EXPECT_EQ(instances,
              (std::map<uint32_t, uint32_t>{{100001, walker.index}, {100002, data.objects.at("obj_marker").index}}));

    // Restart: the game starts over (the walker is created again) and tells the editor.
    editor.Request(14);
    EXPECT_TRUE(editor.WaitFor("Game restarted"));
    EXPECT_TRUE(runner.WaitForOutput("walker created\n", TIME_LIMIT, 2)) << runner.Output();

    // The walker moves the game on to rm_next, whose creation code fails: the error reaches the
    // editor with the room's name, and the game holds until the editor lets it go on.
    EXPECT_TRUE(editor.WaitFor("Room switch from rm_start to rm_next"));
    ASSERT_TRUE(editor.WaitFor("", true)) << "the game pauses at the error";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(InOrder(runner.Output(), {"ERROR!!! :: ", "FATAL ERROR in Room Creation Code for room rm_next\n"}))
        << "standard output has the report while the game holds for the editor";
    editor.Request(11, Words({0}));
    const Reader paused = editor.Reply(11);
    EXPECT_TRUE(Contains(paused.Data(), "FATAL ERROR in Room Creation Code for room rm_next"));
    EXPECT_TRUE(Contains(paused.Data(), "Unexisting room number: 99"));
    const auto showError =
        std::find(editor.seenTags.begin(), editor.seenTags.end(), std::pair<uint16_t, std::string>{1, "Show error"});
    EXPECT_NE(showError, editor.seenTags.end());

    editor.Request(4);
    EXPECT_EQ(runner.WaitForExit(TIME_LIMIT), 1);
    const std::string output = runner.Output();
    const size_t report = output.find("FATAL ERROR in Room Creation Code for room rm_next\n");
    EXPECT_NE(report, std::string::npos) << output;
    EXPECT_EQ(output.find("FATAL ERROR", report + 1), std::string::npos) << "the report is printed once\n" << output;
    EXPECT_EQ(runner.Errors(), "zorvane: the game stopped on an uncaught error: Unexisting room number: 99\n")
        << "standard error has the one line that says why the game ended";
}

namespace {
// A compiled watch expression without fix-ups: name, code, and empty variable, function, string
// and string-push lists.
void AppendWatch(std::vector<uint8_t>& payload, uint32_t id, std::initializer_list<uint32_t> code)
{
    const std::vector<uint8_t> words = Words({id, 0, static_cast<uint32_t>(code.size() * 4)});
    payload.insert(payload.end(), words.begin(), words.end());
    const std::vector<uint8_t> body = Words(code);
    payload.insert(payload.end(), body.begin(), body.end());
    const std::vector<uint8_t> lists = Words({0, 0, 0, 0});
    payload.insert(payload.end(), lists.begin(), lists.end());
}
} // namespace

// Unasked to wait, the game runs at once, and an editor that comes later still connects and reads it.
TEST(DebuggerSession, AnEditorConnectsToAGameAlreadyRunning)
{
    TempDir scratch("zv_debugger_late");
    const fs::path game = BuildTestGame("debugger", scratch.Path());
    ASSERT_FALSE(HasFailure());
    RunningProgram runner(ZV_ZORVANE_PATH, {"-verbose", "-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(runner.WaitForOutput("walker created\n", TIME_LIMIT)) << runner.Output();
    EXPECT_EQ(runner.Output().find("Waiting for debugger"), std::string::npos) << runner.Output();
    Editor editor(PortFrom(runner.Output()));
    ASSERT_TRUE(editor.connected());
    ASSERT_TRUE(editor.Login());
    editor.Request(2);
    const GameData data = ReadGameData(editor.Reply(2));
    EXPECT_TRUE(data.complete);
    EXPECT_EQ(data.objects.count("obj_walker"), 1u);
    EXPECT_TRUE(runner.WaitForOutput("Debugger connected\n", TIME_LIMIT)) << runner.Output();
}

TEST(DebuggerSession, LoopingAndUnsoundWatchesAnswerWithAnErrorAndTheGameGoesOn)
{
    TempDir scratch("zv_debugger_watch");
    const fs::path game = BuildTestGame("debugger", scratch.Path());
    ASSERT_FALSE(HasFailure());
    RunningProgram runner(ZV_ZORVANE_PATH, {"-waitfordebugger", "-verbose", "-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(runner.WaitForOutput("Waiting for debugger to connect...\n", TIME_LIMIT)) << runner.Output();
    Editor editor(PortFrom(runner.Output()));
    ASSERT_TRUE(editor.connected());
    ASSERT_TRUE(editor.Login());
    editor.Request(9, Words({0}));
    ASSERT_TRUE(runner.WaitForOutput("walker created\n", TIME_LIMIT)) << runner.Output();

    // The first watch is sound: the number 5; add.s.s adds two strings nobody pushed; a branch to
    // itself never ends on its own, spends the budget and is switched off.
    const std::string switchedOff = "Watch switched off: it ran past the instruction budget";
    std::vector<uint8_t> payload = Words({3});
    AppendWatch(payload, 43, {0x84020005u, 0x07520000u, 0x9D020000u});
    AppendWatch(payload, 42, {0x0C660000u, 0x9D020000u});
    AppendWatch(payload, 41, {0xB6000000u});
    editor.Request(10, payload);
    Reader reply = editor.Reply(10);
    ASSERT_EQ(reply.U32(), 3u);
    EXPECT_EQ(reply.U32(), 43u);
    EXPECT_EQ(reply.U32(), 0u) << "a number";
    EXPECT_EQ(reply.Take<double>(), 5.0);
    for (const auto& [id, text] : {std::pair{42u, std::string("Unable to evaluate")}, std::pair{41u, switchedOff}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(reply.U32(), id);
        EXPECT_EQ(reply.U32(), 1u) << "a string";
        EXPECT_EQ(reply.String(), text);
    }
    EXPECT_TRUE(reply.AtEnd());
    EXPECT_TRUE(
        runner.WaitForOutput("Debugger: watch 41 ran past 5000000 instructions and is switched off\n", TIME_LIMIT))
        << runner.Output();

    // Many looping watches in one packet share one budget: one of them spends it and is switched
    // off, the others wait for the next frame, and the reply comes within the editor's timeout.
    // The switched-off watch is not run again.
    constexpr uint32_t kLooping = 32;
    payload = Words({kLooping + 1});
    AppendWatch(payload, 41, {0xB6000000u});
    for (uint32_t id = 100; id < 100 + kLooping; ++id)
        AppendWatch(payload, id, {0xB6000000u});
    editor.Request(10, payload);
    reply = editor.Reply(10);
    ASSERT_EQ(reply.U32(), kLooping + 1);
    int switchedOffCount = 0;
    for (uint32_t i = 0; i < kLooping + 1; ++i) {
        const uint32_t id = reply.U32();
        EXPECT_EQ(reply.U32(), 1u) << "a string";
        const std::string text = reply.String();
        if (id == 41)
            EXPECT_EQ(text, switchedOff);
        else
            switchedOffCount += text == switchedOff ? 1 : 0;
    }
    EXPECT_TRUE(reply.AtEnd());
    EXPECT_LE(switchedOffCount, 1);

    // The game goes on: the walker takes it to the next room.
    EXPECT_TRUE(editor.WaitFor("Room switch from rm_start to rm_next"));
    editor.Request(4);
    EXPECT_EQ(runner.WaitForExit(TIME_LIMIT), 1);
}

namespace {
// The local addresses (hex as /proc/net/tcp writes them, "0100007F" for 127.0.0.1) of the
// listening TCP sockets on the port.
std::vector<std::string> ListeningAddresses(int port)
{
    std::vector<std::string> found;
    FILE* table = std::fopen("/proc/net/tcp", "r");
    if (table == nullptr)
        return found;
    char line[512];
    while (std::fgets(line, sizeof line, table) != nullptr) {
        char local[64] = {};
        char remote[64] = {};
        unsigned state = 0;
        if (std::sscanf(line, " %*d: %63s %63s %x", local, remote, &state) != 3 || state != 0x0A)
            continue;
        const char* colon = std::strchr(local, ':');
        if (colon != nullptr && std::strtol(colon + 1, nullptr, 16) == port)
            found.emplace_back(static_cast<const char*>(local), colon);
    }
    std::fclose(table);
    return found;
}
} // namespace

// A game's options that name every interface leave the debugger on loopback unless the player
// allows more on the command line.
TEST(DebuggerSession, AnAddressFromTheGamesOptionsListensOnLoopbackOnly)
{
    TempDir scratch("zv_debugger_address");
    const fs::path game = BuildTestGame("debugger", scratch.Path());
    ASSERT_FALSE(HasFailure());
    WriteText(scratch.Path() / "options.ini", "[DEFAULT]\ndebugIP=0.0.0.0\n");
    RunningProgram runner(ZV_ZORVANE_PATH, {"-waitfordebugger", "-verbose", "-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(runner.WaitForOutput("Waiting for debugger to connect...\n", TIME_LIMIT)) << runner.Output();
    EXPECT_NE(runner.Output().find("The debugger listens on 127.0.0.1, not on 0.0.0.0: -debugremote lets it listen "
                                   "there\n"),
              std::string::npos)
        << runner.Output();
    const int port = PortFrom(runner.Output());
    EXPECT_EQ(ListeningAddresses(port), std::vector<std::string>{"0100007F"});
    Editor editor(port);
    EXPECT_TRUE(editor.connected());
}
