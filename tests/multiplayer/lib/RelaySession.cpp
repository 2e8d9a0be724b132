// Relay sessions against a relay that nobody here wrote into the library: a python3 program made
// from the relay protocol's byte layout groups two players, forwards their datagrams and chat, and
// records their checksum reports, which must agree frame by frame.

#include "ToyGame.h"

#include "multiplayer/lib/backends/p2p.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {
class PythonRelay {
public:
    explicit PythonRelay(int roomSize) : m_dir("zv_relay")
    {
        std::string script = std::string(kTestPathTests) + "/multiplayer/lib/relay.py";
        std::vector<std::string> args = {"python3",
                                         script,
                                         (m_dir.Path() / "port").string(),
                                         (m_dir.Path() / "log").string(),
                                         std::to_string(roomSize),
                                         "600"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        m_pid = SpawnChild(kTestPathPython3, argv.data(), environ, nullptr);
        // python3 starts in well under a second; a busy machine may take many.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (port == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::string text = std::filesystem::exists(m_dir.Path() / "port") ? ReadText(m_dir.Path() / "port") : "";
            if (!text.empty())
                port = static_cast<uint16_t>(std::stoi(text));
        }
    }
    ~PythonRelay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::string Log() const { return ReadText(m_dir.Path() / "log"); }

    uint16_t port = 0;

private:
    TempDir m_dir;
    pid_t m_pid = -1;
};

// Each player's checksum report by frame, as the relay logged them (a report sent again replaces
// the one before).
std::map<std::pair<int, int>, long> LoggedReports(const std::string& log)
{
    std::map<std::pair<int, int>, long> reported;
    std::istringstream lines(log);
    std::string word;
    while (lines >> word) {
        if (word == "checksum") {
            int player = 0, frame = 0;
            long checksum = 0;
            lines >> player >> frame >> checksum;
            reported[{player, frame}] = checksum;
        } else {
            std::getline(lines, word);
        }
    }
    return reported;
}

// The frames both players reported.
std::vector<int> FramesReportedByBoth(const std::map<std::pair<int, int>, long>& reported)
{
    std::vector<int> frames;
    for (const auto& [key, checksum] : reported)
        if (key.first == 0 && reported.count({1, key.second}) != 0)
            frames.push_back(key.second);
    return frames;
}

TEST(RollbackRelay, TwoPlayersJoinPlayAndReportMatchingChecksums)
{
    PythonRelay relay(2);
    ASSERT_NE(relay.port, 0) << "python3 relay did not start";
    ToyGame games[2];
    for (uint32_t i = 0; i < 2; i++) {
        games[i].players = 2;
        ASSERT_EQ(Rollback_StartRelaySession(&games[i].handle, &games[i], "toy", 1, 100 + i, "127.0.0.1", relay.port,
                                             0x1122334455667788ull, "01234567-89ab-cdef-0123-456789abcdef", false,
                                             false),
                  ROLLBACK_OK);
        games[i].handle.backend->SetChecksumReports(1);
    }
    // Bounds far past what a busy machine takes: the loops end on the events they wait for.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool chatted = false;
    while ((games[0].state.frame < 120 || games[1].state.frame < 120) && std::chrono::steady_clock::now() < end) {
        for (uint32_t i = 0; i < 2; i++) {
            ToyGame& game = games[i];
            int32_t local = -1;
            for (const SessionEvent& e : game.events)
                if (e.code == EV_PLAYER_ASSIGNED)
                    local = e.u.assigned.player;
            if (local < 0 || game.Count(EV_RUNNING) == 0 || game.state.frame >= 120) {
                Rollback_Idle(&game.handle);
                continue;
            }
            game.Tick(static_cast<uint32_t>(local), static_cast<uint8_t>((game.state.frame / 4) % 3 + local));
        }
        if (!chatted && games[0].Count(EV_RUNNING)) {
            games[0].handle.backend->SendChat("hello relay", static_cast<uint32_t>(-1));
            chatted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The chat reaches the second player.
    for (end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         games[1].Count(EV_CHAT) == 0 && std::chrono::steady_clock::now() < end;) {
        for (ToyGame& game : games)
            Rollback_Idle(&game.handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (ToyGame& game : games) {
        EXPECT_EQ(game.Count(EV_PLAYER_ASSIGNED), 1);
        EXPECT_EQ(game.Count(EV_RUNNING), 1);
        EXPECT_GE(game.state.frame, 120);
    }
    EXPECT_EQ(games[1].Count(EV_CHAT), 1);
    // The relay logs the reports as it gets to them: frames 0 to 10 one by one, then every 60th.
    for (end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         FramesReportedByBoth(LoggedReports(relay.Log())).size() < 11 && std::chrono::steady_clock::now() < end;) {
        for (ToyGame& game : games)
            Rollback_Idle(&game.handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The reports of both players agree for every frame both reported.
    const std::map<std::pair<int, int>, long> reported = LoggedReports(relay.Log());
    const std::vector<int> both = FramesReportedByBoth(reported);
    EXPECT_GE(both.size(), 11u);
    for (int frame : both)
        EXPECT_EQ(reported.at({0, frame}), reported.at({1, frame})) << "frame " << frame;
    // The relay numbers the players in the order they joined: the first game's number says who spoke.
    int32_t speaker = -1;
    for (const SessionEvent& e : games[0].events)
        if (e.code == EV_PLAYER_ASSIGNED)
            speaker = e.u.assigned.player;
    EXPECT_NE(relay.Log().find("chat " + std::to_string(speaker) + " hello relay"), std::string::npos) << relay.Log();
}
} // namespace
