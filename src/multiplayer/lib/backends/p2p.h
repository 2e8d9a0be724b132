/*
 * Declares the backend that takes part in a session: it is at once the Backend the game drives and
 * the receiver of messages from the UDP layer, with separate entry points for direct and relayed
 * traffic. Endpoint events have three virtual handlers, one general and one each for players and
 * spectators, told apart by the index they take. A session starts out synchronizing, with no
 * players known. One Sync object answers for the confirmed frame, and the endpoints, spectators
 * and relay are owned through unique_ptr.
 */
#pragma once
// A real multiplayer session of two to four players over UDP, directly or through a relay: pumps
// the network, starts the game once every peer is synchronised, confirms frames, handles leaving
// players, streams confirmed inputs to spectators and recommends waits when running ahead.

#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/network/udp_relay_proto.h"
#include "multiplayer/lib/sync.h"
#include "multiplayer/lib/types.h"

#include <memory>
#include <vector>

// Deriving from Udp::Callbacks lets the object itself be the target for incoming messages.
class Peer2PeerBackend : public Backend, public Udp::Callbacks {
public:
    // A direct session takes a session identifier as a relay session does, and has no use for it.
    Peer2PeerBackend(SessionListener* listener, const char* game, uint16_t localPort, int32_t numPlayers,
                     int32_t inputSize, uint64_t sessionId);
    // The relay form is given neither a player count nor a local port; DelayedInit has parameters
    // for the count and the local index.
    Peer2PeerBackend(SessionListener* listener, const char* game, int32_t inputSize, uint32_t localId,
                     const char* relayAddress, uint16_t relayPort, uint64_t sessionId, bool manualStart,
                     bool playerPrefs);
    ~Peer2PeerBackend() override;

    uint32_t Poll() override;
    uint32_t AddPlayer(const SessionPlayer& player, uint32_t* handle) override;
    uint32_t AddLocalInput(uint32_t handle, const void* bytes, int32_t size) override;
    uint32_t GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask) override;
    uint32_t EndFrame() override;
    uint32_t DisconnectPlayer(uint32_t handle) override;
    uint32_t GetNetworkStats(EndpointStats* stats, int32_t handle) override;
    uint32_t SetFrameDelay(uint32_t handle, int32_t frames) override;
    uint32_t SetDisconnectTimeout(uint32_t ms) override;
    uint32_t SetDisconnectNotifyStart(uint32_t ms) override;
    uint32_t SetChecksumReports(uint8_t on) override;
    uint32_t SyncOnFrame(uint8_t reset) override;
    uint32_t StartGame() override;
    uint32_t SendChat(const char* text, uint32_t to) override;
    uint32_t SendPlayerPrefs(const void* bytes, uint32_t length) override;
    uint32_t SetUserToken(const char* text) override;
    // Answered straight from _sync; asking does not pump the network here.
    int32_t GetConfirmedFrame() override { return _sync.GetConfirmedFrame(); }
    void UpdateSessionStats(SessionStats* stats) override;

    void OnMsg(const PeerAddress& from, const uint8_t* message, int length) override;
    void OnRelayMsg(const PeerAddress& from, const uint8_t* message, int length) override;

    virtual void OnEndpointEvent(const UdpProtocol::Event& event, int32_t player);
    virtual void OnPlayerEndpointEvent(const UdpProtocol::Event& event, int32_t queue);
    virtual void OnSpectatorEndpointEvent(const UdpProtocol::Event& event, int32_t index);

    uint16_t BoundPort() const { return _udp.BoundPort(); }
    bool Synchronizing() const { return _synchronizing; }

private:
    void MakeEndpoints(int32_t count);
    std::vector<bool> ActivePlayers() const;
    void CheckInitialSync();
    int32_t PollTwoPlayers(int32_t current);
    int32_t PollNPlayers(int32_t current);
    void DisconnectPlayerQueue(int32_t queue, int32_t frame);
    void PollRelayEvents();
    void DelayedInit(int32_t count, int32_t local);
    void DisconnectAbsentPlayers(uint32_t mask);
    void OpenEndpoint(UdpProtocol& endpoint, int32_t queue, uint32_t address, uint16_t port);
    // _num_players starts at 0, so every index is refused until it is set. With two players, 0 and
    // 1 pass while -1 and 2 fail.
    bool ValidPlayer(int32_t player) const { return player >= 0 && player < _num_players; }

    SessionListener* _listener;
    ::Poll _poll;
    // Declared before _sync, and so constructed before it; a fixed array also keeps its address
    // for the life of the backend.
    ConnectStatus _local_connect_status[UDP_MSG_MAX_PLAYERS];
    Sync _sync;
    Udp _udp;
    std::unique_ptr<UdpRelayProtocol> _relay;
    // Holding pointers keeps each endpoint at a stable address when the vector grows. Members are
    // destroyed in reverse order, so the endpoints go before _udp and _poll, pointers to which
    // UdpProtocol::Init takes; keep that order.
    std::vector<std::unique_ptr<UdpProtocol>> _endpoints;
    std::unique_ptr<UdpProtocol> _spectators[ROLLBACK_MAX_SPECTATORS];
    int32_t _num_spectators = 0;
    int32_t _input_size;
    bool _synchronizing = true;
    bool _players_known = false;
    int32_t _num_players = 0;
    int32_t _next_recommended_sleep = 0;
    uint32_t _wait_frames = 0;
    int32_t _next_spectator_frame = 0;
    int32_t _next_checksum_frame = 0;
    bool _checksum_reports = false;
    // In milliseconds, like the setters' arguments; the defaults put the notice 4250 ms ahead of
    // the disconnect.
    uint32_t _disconnect_timeout = 5000;
    uint32_t _disconnect_notify_start = 750;
    uint32_t _local_id = 0;
    uint32_t _relay_address = 0;
    uint16_t _relay_port = 0;
    uint32_t _stats_time = 0;
    uint32_t _stats_counters[4] = {};
    int32_t _stats_frame = 0;
    bool _stats_started = false;
    // -1 means no handle yet, a value ValidPlayer refuses.
    int32_t _local_player_handle = -1;
    bool _manual_start = false;
    bool _player_prefs = false;
    bool _game_started = false;
};
