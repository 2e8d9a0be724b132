// Peer-to-peer sessions between endpoints on loopback. Every datagram between two peers passes
// through the test's own forwarder, which can drop and delay them; a spectator follows a host.

#include "ToyGame.h"

#include "Host/Net/Datagram.h"
#include "multiplayer/lib/backends/p2p.h"
#include "multiplayer/lib/backends/spectator.h"
#include "multiplayer/lib/log.h"
#include "UdpTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <deque>
#include <memory>
#include <random>
#include <thread>

namespace {
// For every ordered pair (a, b) one socket is b's face towards a: a sends to it, and it forwards to
// b from a's face towards b, so each peer sees the address it was given for the other.
class Forwarder {
public:
    Forwarder(int peers, double loss, uint32_t delayMs) : _peers(peers), _delay(delayMs), _lossOnceRunning(loss)
    {
        for (int a = 0; a < peers; a++)
            for (int b = 0; b < peers; b++) {
                auto socket = std::make_unique<host::Datagram>();
                if (a != b) {
                    EXPECT_TRUE(socket->Open(0));
                }
                _faces.push_back(std::move(socket));
            }
    }
    uint16_t Face(int from, int to) const { return _faces[Index(from, to)]->BoundPort(); }
    void SetPeerPort(int peer, uint16_t port) { _ports.resize(_peers), _ports[peer] = port; }

    void Pump()
    {
        uint8_t buffer[1500];
        for (int a = 0; a < _peers; a++)
            for (int b = 0; b < _peers; b++) {
                if (a == b)
                    continue;
                for (;;) {
                    uint32_t address;
                    uint16_t port;
                    int n = _faces[Index(a, b)]->RecvFrom(buffer, sizeof buffer, &address, &port);
                    if (n < 0)
                        break;
                    forwarded++;
                    if (_chance(_random) < _loss) {
                        dropped++;
                        continue;
                    }
                    std::vector<uint8_t> bytes(buffer, buffer + n);
                    if (mangleEvery && forwarded % mangleEvery == 0)
                        Mangle(bytes);
                    _held.push_back({Now() + _delay, b, a, std::move(bytes)});
                }
            }
        while (!_held.empty() && _held.front().due <= Now()) {
            Held& h = _held.front();
            _faces[Index(h.to, h.from)]->SendTo(h.bytes.data(), h.bytes.size(), LOOPBACK, _ports[h.to]);
            _held.pop_front();
        }
    }

    // Loss starts once the sessions run: the handshake retries only every two seconds, and a lossy
    // handshake can outlast the disconnect timeout of a peer that finished its own.
    void StartLoss() { _loss = _lossOnceRunning; }

    int forwarded = 0;
    int dropped = 0;
    int mangleEvery = 0; // every n-th datagram keeps its header up to the sequence and loses the rest

private:
    void Mangle(std::vector<uint8_t>& bytes)
    {
        for (size_t i = 9; i < bytes.size(); i++)
            if (_random() % 4 == 0)
                bytes[i] = static_cast<uint8_t>(_random());
        if (_random() % 2 == 0)
            bytes.resize(bytes.size() / 2 + _random() % (bytes.size() / 2 + 1));
    }

public:
private:
    struct Held {
        uint32_t due;
        int to, from;
        std::vector<uint8_t> bytes;
    };
    size_t Index(int from, int to) const { return static_cast<size_t>(from * _peers + to); }
    static uint32_t Now() { return timeGetTime(); }

    int _peers;
    double _loss = 0.0;
    uint32_t _delay;
    double _lossOnceRunning;
    std::vector<std::unique_ptr<host::Datagram>> _faces;
    std::vector<uint16_t> _ports;
    std::deque<Held> _held;
    std::mt19937 _random{1234};
    std::uniform_real_distribution<double> _chance{0.0, 1.0};
};

struct Peer {
    ToyGame game;
    Peer2PeerBackend* backend = nullptr;
};

// Starts n peers whose remote players are reached through the forwarder.
std::vector<std::unique_ptr<Peer>> StartPeers(int n, Forwarder& forwarder)
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < n; i++) {
        auto peer = std::make_unique<Peer>();
        peer->game.players = n;
        EXPECT_EQ(Rollback_StartSession(&peer->game.handle, &peer->game, "toy", n, 1, 0, 0, false, false), ROLLBACK_OK);
        peer->backend = static_cast<Peer2PeerBackend*>(peer->game.handle.backend);
        forwarder.SetPeerPort(i, peer->backend->BoundPort());
        peers.push_back(std::move(peer));
    }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            SessionPlayer player;
            player.player_number = j + 1;
            player.kind = i == j ? PLAYER_LOCAL : PLAYER_REMOTE;
            player.address = LOOPBACK;
            player.port = forwarder.Face(i, j);
            uint32_t handle = 0;
            EXPECT_EQ(Rollback_AddPlayer(&peers[static_cast<size_t>(i)]->game.handle, player, &handle), ROLLBACK_OK);
            EXPECT_EQ(handle, static_cast<uint32_t>(j));
        }
    return peers;
}

// Bounds of the waits for what the sessions must reach, far past what a busy machine takes: each
// wait ends as soon as it is reached.
constexpr int kBoundSeconds = 60;
constexpr int kBoundMs = kBoundSeconds * 1000;

// Plays until every peer has run `frames` frames (or the time is up); each peer's input is a
// pattern of its own, so a wrong prediction forces rollbacks.
bool Play(std::vector<std::unique_ptr<Peer>>& peers, Forwarder& forwarder, int frames, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        bool done = true;
        for (size_t i = 0; i < peers.size(); i++) {
            ToyGame& game = peers[i]->game;
            if (game.state.frame < frames) {
                done = false;
                int64_t f = game.state.frame;
                game.Tick(static_cast<uint32_t>(i), static_cast<uint8_t>((f / (3 + i)) % 2 + i));
            } else {
                Rollback_Idle(&game.handle);
            }
        }
        forwarder.Pump();
        bool running = true;
        for (auto& peer : peers)
            running = running && peer->game.Count(EV_RUNNING) == 1;
        if (running)
            forwarder.StartLoss();
        if (done)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every frame that all peers confirmed has the same state everywhere.
void ExpectAgreement(std::vector<std::unique_ptr<Peer>>& peers)
{
    int32_t confirmed = INT32_MAX;
    for (auto& peer : peers)
        confirmed = std::min(confirmed, Rollback_GetConfirmedFrame(&peer->game.handle));
    ASSERT_GT(confirmed, 10);
    for (int64_t f = 1; f <= confirmed; f++) {
        const ToyState& first = peers[0]->game.history[f];
        for (auto& peer : peers) {
            const ToyState& other = peer->game.history[f];
            ASSERT_EQ(std::memcmp(first.position, other.position, sizeof first.position), 0) << "frame " << f;
        }
    }
}

// Idles every peer until the condition holds; false once ms have passed without it.
bool IdleUntil(std::vector<std::unique_ptr<Peer>>& peers, Forwarder& forwarder, const std::function<bool()>& done,
               int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (auto& peer : peers)
            Rollback_Idle(&peer->game.handle);
        forwarder.Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Settle(std::vector<std::unique_ptr<Peer>>& peers, Forwarder& forwarder, int ms)
{
    IdleUntil(peers, forwarder, [] { return false; }, ms);
}

TEST(RollbackLoopback, TwoPeersReachRunningAndAgree)
{
    Forwarder forwarder(2, 0.0, 0);
    auto peers = StartPeers(2, forwarder);
    ASSERT_TRUE(Play(peers, forwarder, 200, kBoundSeconds));
    Settle(peers, forwarder, 300);
    for (auto& peer : peers) {
        EXPECT_EQ(peer->game.Count(EV_CONNECTED_TO_PEER), 1);
        EXPECT_EQ(peer->game.Count(EV_SYNCHRONIZING_WITH_PEER), 4);
        EXPECT_EQ(peer->game.Count(EV_SYNCHRONIZED_WITH_PEER), 1);
        EXPECT_EQ(peer->game.Count(EV_RUNNING), 1);
    }
    ExpectAgreement(peers);
}

TEST(RollbackLoopback, ThreePeersAgreeDespiteLossAndDelay)
{
    Forwarder forwarder(3, 0.2, 30);
    auto peers = StartPeers(3, forwarder);
    ASSERT_TRUE(Play(peers, forwarder, 150, kBoundSeconds));
    Settle(peers, forwarder, 800);
    EXPECT_GT(forwarder.dropped, 0);
    for (auto& peer : peers)
        EXPECT_EQ(peer->game.Count(EV_RUNNING), 1);
    ExpectAgreement(peers);
    uint32_t rolledBack = 0;
    for (auto& peer : peers) {
        Rollback_Idle(&peer->game.handle);
        rolledBack += peer->game.handle.stats.rollback_frames;
    }
    EXPECT_GT(rolledBack, 0u);
}

TEST(RollbackLoopback, AvatarsNotReadyHoldTheStart)
{
    Forwarder forwarder(2, 0.0, 0);
    auto peers = StartPeers(2, forwarder);
    peers[1]->game.avatarsReady = false;
    ASSERT_TRUE(IdleUntil(peers, forwarder, [&] { return peers[1]->game.Count(EV_SYNCHRONIZED_WITH_PEER) == 1; },
                          kBoundMs));
    // A while longer, in which a start that did not wait for the avatars would come.
    Settle(peers, forwarder, 300);
    EXPECT_EQ(peers[1]->game.Count(EV_SYNCHRONIZED_WITH_PEER), 1);
    EXPECT_EQ(peers[1]->game.Count(EV_RUNNING), 0);
    uint8_t input = 1;
    EXPECT_EQ(Rollback_AddLocalInput(&peers[1]->game.handle, 1, &input, 1), ROLLBACK_NOT_SYNCHRONIZED);
    peers[1]->game.avatarsReady = true;
    EXPECT_TRUE(IdleUntil(peers, forwarder, [&] { return peers[1]->game.Count(EV_RUNNING) > 0; }, kBoundMs));
    EXPECT_EQ(peers[1]->game.Count(EV_RUNNING), 1);
    ASSERT_TRUE(Play(peers, forwarder, 20, kBoundSeconds));
}

TEST(RollbackLoopback, SilentPeerIsInterruptedThenDisconnected)
{
    Forwarder forwarder(2, 0.0, 0);
    auto peers = StartPeers(2, forwarder);
    ASSERT_TRUE(Play(peers, forwarder, 30, kBoundSeconds));
    // Short limits only once both run: set before, a busy machine that starves one peer's polls for
    // 400 ms during the start ends the session before the first frames.
    peers[0]->backend->SetDisconnectTimeout(400);
    peers[0]->backend->SetDisconnectNotifyStart(100);
    // Peer 1 falls silent: only peer 0 is polled, until it gives peer 1 up (or a generous bound).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
    while (peers[0]->game.Count(EV_DISCONNECTED_FROM_PEER) == 0 && std::chrono::steady_clock::now() < end) {
        peers[0]->game.Tick(0, 1);
        forwarder.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(peers[0]->game.Count(EV_CONNECTION_INTERRUPTED), 1);
    EXPECT_EQ(peers[0]->game.Count(EV_DISCONNECTED_FROM_PEER), 1);
}

TEST(RollbackLoopback, SpectatorFollowsTheHost)
{
    Forwarder forwarder(2, 0.0, 0);
    auto peers = StartPeers(2, forwarder);
    ToyGame watcher;
    watcher.players = 2;
    ASSERT_EQ(Rollback_StartSpectating(&watcher.handle, &watcher, "toy", 2, 1, 0, "127.0.0.1",
                                       peers[0]->backend->BoundPort()),
              ROLLBACK_OK);
    auto* spectatorBackend = watcher.handle.backend;
    ASSERT_NE(spectatorBackend, nullptr);
    // The host learns the spectator's port from a loopback address of its own choice.
    SessionPlayer spectator;
    spectator.kind = PLAYER_SPECTATOR;
    spectator.address = LOOPBACK;
    spectator.port = static_cast<SpectatorBackend*>(spectatorBackend)->BoundPort();
    EXPECT_EQ(Rollback_AddPlayer(&peers[0]->game.handle, spectator, nullptr), ROLLBACK_OK);

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
    while (watcher.state.frame < 60 && std::chrono::steady_clock::now() < end) {
        for (size_t i = 0; i < peers.size(); i++)
            if (peers[i]->game.state.frame < 100)
                peers[i]->game.Tick(static_cast<uint32_t>(i), static_cast<uint8_t>(i + 1));
            else
                Rollback_Idle(&peers[i]->game.handle);
        forwarder.Pump();
        Rollback_Idle(&watcher.handle);
        watcher.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(watcher.state.frame, 60);
    EXPECT_EQ(watcher.Count(EV_RUNNING), 1);
    const ToyState& hostView = peers[0]->game.history[60];
    const ToyState& seen = watcher.history[60];
    EXPECT_EQ(seen.position[0], hostView.position[0]);
    EXPECT_EQ(seen.position[1], hostView.position[1]);
    uint8_t buffer[2];
    SessionPlayer more;
    more.kind = PLAYER_SPECTATOR;
    EXPECT_EQ(Rollback_AddPlayer(&peers[0]->game.handle, more, nullptr), ROLLBACK_INVALID_REQUEST);
    (void)buffer;
}

size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

TEST(RollbackLoopback, RestartingASessionFreesItsSocket)
{
    ToyGame game;
    size_t before = OpenDescriptors();
    ASSERT_EQ(Rollback_StartSession(&game.handle, &game, "toy", 2, 1, 0, 0, false, false), ROLLBACK_OK);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    ASSERT_EQ(Rollback_StartSession(&game.handle, &game, "toy", 2, 1, 0, 0, false, false), ROLLBACK_OK);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    Rollback_CloseSession(&game.handle);
    EXPECT_EQ(OpenDescriptors(), before);
}
} // namespace

namespace {
// Random and mangled datagrams from a stranger and through the peers' own faces never stop a
// session: each is dropped with a log line.
TEST(RollbackLoopback, MalformedDatagramsAreDropped)
{
    Forwarder forwarder(2, 0.0, 0);
    auto peers = StartPeers(2, forwarder);
    ASSERT_TRUE(Play(peers, forwarder, 20, kBoundSeconds));
    host::Datagram stranger;
    ASSERT_TRUE(stranger.Open(0));
    std::mt19937 random(99);
    for (int round = 0; round < 200; round++) {
        std::vector<uint8_t> bytes(random() % 80);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        if (round % 3 == 0 && bytes.size() >= 12)
            bytes[9] = static_cast<uint8_t>(round % 9); // every message type, with random fields
        if (round % 5 == 0 && bytes.size() >= 8)
            std::memcpy(bytes.data(), "tqxrelay", 8);
        for (auto& peer : peers)
            stranger.SendTo(bytes.data(), bytes.size(), LOOPBACK, peer->backend->BoundPort());
    }
    std::vector<uint8_t> huge(1500, 0x33); // beyond the receive buffer
    stranger.SendTo(huge.data(), huge.size(), LOOPBACK, peers[0]->backend->BoundPort());
    ASSERT_TRUE(Play(peers, forwarder, 80, kBoundSeconds));
    ExpectAgreement(peers);
    // Mangled peer messages with a valid magic and sequence reach every reader. The protocol has no
    // integrity check, so a mangled status may disconnect a player; the processes live on.
    forwarder.mangleEvery = 3;
    Play(peers, forwarder, 400, 2);
    for (auto& peer : peers)
        EXPECT_EQ(Rollback_Idle(&peer->game.handle), ROLLBACK_OK);
    EXPECT_GT(forwarder.forwarded, 100);
}
} // namespace
