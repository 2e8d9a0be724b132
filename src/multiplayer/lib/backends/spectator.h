/*
 * Declares a backend that only consumes input. Adding or dropping players and tuning timeouts are
 * refused as unsupported, while AddLocalInput reports success and discards its data, so a game
 * loop that submits input can run unchanged. The ring and its cursor are shared by PollHostEvents,
 * which fills it, and GetFrameInputs, which reads it.
 */
#pragma once
// Follows a running peer-to-peer session from outside: synchronises with its host and feeds the
// host's confirmed inputs of all players to the local game, frame by frame. Never predicts.

#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/types.h"

class SpectatorBackend : public Backend, public Udp::Callbacks {
public:
    // Frames f and f + 64 share a slot, so frame f is lost once f + 64 arrives.
    static constexpr int SPECTATOR_FRAME_BUFFER_SIZE = 64;

    SpectatorBackend(SessionListener* listener, const char* game, uint16_t localPort, int32_t numPlayers,
                     int32_t inputSize, const char* hostAddress, uint16_t hostPort);

    uint32_t Poll() override;
    uint32_t AddPlayer(const SessionPlayer&, uint32_t*) override { return ROLLBACK_UNSUPPORTED; }
    uint32_t AddLocalInput(uint32_t, const void*, int32_t) override { return ROLLBACK_OK; }
    uint32_t GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask) override;
    uint32_t EndFrame() override;
    uint32_t DisconnectPlayer(uint32_t) override { return ROLLBACK_UNSUPPORTED; }
    uint32_t GetNetworkStats(EndpointStats*, int32_t) override { return ROLLBACK_UNSUPPORTED; }
    uint32_t SetDisconnectTimeout(uint32_t) override { return ROLLBACK_UNSUPPORTED; }
    uint32_t SetDisconnectNotifyStart(uint32_t) override { return ROLLBACK_UNSUPPORTED; }

    void OnMsg(const PeerAddress& from, const uint8_t* message, int length) override;
    uint16_t BoundPort() const { return _udp.BoundPort(); }

private:
    void PollHostEvents();

    SessionListener* _listener;
    ::Poll _poll;
    // Must stay above _host, which holds on to this socket and _poll and is destroyed before them.
    Udp _udp;
    UdpProtocol _host;
    bool _synchronizing = true;
    int32_t _input_size;
    int32_t _num_players;
    // Advances only when GetFrameInputs succeeds, so a refused call can be repeated for the same
    // frame.
    int32_t _next_input_to_send = 0;
    GameInput _inputs[SPECTATOR_FRAME_BUFFER_SIZE];
};
