/*
 * Holds the whole state of the exchange with one peer, so several peers mean several objects.
 * Control enters through OnLoopPoll, called by the poll loop, and through HandlesMsg and OnMsg for
 * datagrams; what the owner should know leaves through a queue of Event values read with GetEvent.
 * Init has to come first, because the transport pointer starts null and IsOpen reports nothing but
 * that pointer. Openness and protocol state are kept apart, so neither can be inferred from the
 * other.
 */
#pragma once
// One endpoint of the peer protocol: the local side of the conversation with one remote player,
// spectator or host. Synchronises through a nonce handshake, sends local inputs as bit changes
// against the last acknowledged input until acknowledged, unpacks the peer's inputs into events,
// measures round trip and frame advantage, and reports interruption and disconnection.

#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_msg.h"
#include "multiplayer/lib/sync.h"

#include <deque>
#include <memory>

class AdvantageTracker {
public:
    void Record(const GameInput& input, int32_t local, int32_t remote);
    int32_t Recommend(bool requireIdleInput);

private:
    int32_t _local[40] = {};
    int32_t _remote[40] = {};
    GameInput _last_inputs[10];
    int32_t _unused = 120;
};

class UdpProtocol : public IPollSink {
public:
    // These share names with the event types but not values: the state Disconnected is 3, while
    // Event::Disconnected is 4, so the two must not be compared.
    enum State : uint32_t { Syncing = 0, Running = 2, Disconnected = 3 };

    struct Event {
        enum Type { Connected, Synchronizing, Synchronized, Input, Disconnected, NetworkInterrupted, NetworkResumed };
        Type type = Connected;
        GameInput input;
        int32_t total = 0;
        int32_t count = 0;
        int32_t disconnect_timeout = 0;
    };

    UdpProtocol();
    ~UdpProtocol() override;

    void Init(Udp* transport, Poll* poll, int32_t queue, uint32_t address, uint16_t port, ConnectStatus* status,
              uint32_t senderId);
    void Synchronize();
    // OnMsg is given no sender address, so a datagram has to be matched to its endpoint here
    // before it is handed on.
    bool HandlesMsg(const PeerAddress& from, const uint8_t* message, int length) const;
    void OnMsg(const uint8_t* message, int length);
    bool OnLoopPoll() override;
    void SendInput(const GameInput& input);
    void SendInputAck();
    bool GetEvent(Event* event);
    void Disconnect();
    // Closed for good: the endpoint stays in the poll list but sends and handles nothing.
    void Close() { _transport = nullptr; }
    bool GetPeerConnectStatus(int id, int32_t* frame) const;
    void SetLocalFrameNumber(int32_t frame);
    // Passes false, so the recommendation does not ask for idle input. Not const, because
    // Recommend is a non-const member of the tracker.
    int32_t RecommendFrameDelay() { return _advantage.Recommend(false); }
    void SetDisconnectTimeout(uint32_t ms) { _disconnect_timeout = ms; }
    void SetDisconnectNotifyStart(uint32_t ms) { _notify_start = ms; }
    void GetNetworkStats(EndpointStats* stats) const;
    void OnNewGeneration(int32_t generation);
    // Input messages of any other input size are dropped (0 accepts any).
    void SetExpectedInputSize(int32_t size) { _expected_input_size = size; }

    bool IsOpen() const { return _transport != nullptr; }
    // Close clears only the transport and leaves the state as it was, so this can still be true on
    // a closed endpoint. Test IsOpen too where that matters.
    bool IsRunning() const { return _current_state == Running; }
    bool ConnectedReported() const { return _connected_reported; }
    int32_t Rtt() const { return _rtt; }
    int32_t LocalAdvantage() const { return _local_advantage; }
    int32_t RemoteAdvantage() const { return _remote_advantage; }
    uint32_t CurrentState() const { return _current_state; }

private:
    // Owns its message through a unique_ptr, so an entry can be moved into and out of the send
    // queue but not copied.
    struct QueueEntry {
        uint32_t queue_time = 0;
        PeerAddress dest;
        std::unique_ptr<UdpMsg> msg;
    };

    void SendMsg(std::unique_ptr<UdpMsg> msg);
    void PumpSendQueue();
    void SendRaw(const PeerAddress& dest, UdpMsg& msg);
    void SendSyncRequest();
    void SendPendingOutput();
    void QueueEvent(const Event& event);
    void LogMsg(const char* prefix, const UdpMsg& msg) const;
    void UpdateNetworkStats();
    bool OnSyncRequest(const UdpMsg& msg);
    bool OnSyncReply(const UdpMsg& msg);
    bool OnInput(const UdpMsg& msg);
    void DropAcked(int32_t generation, int32_t frame);

    Udp* _transport = nullptr;
    PeerAddress _peer_address;
    uint16_t _own_magic = 0;
    int32_t _queue_index = -1;
    uint16_t _peer_magic = 0;
    bool _connected_reported = false;
    int32_t _send_delay = 0;
    int32_t _out_of_order_percent = 0;
    QueueEntry _held_packet;
    std::deque<QueueEntry> _send_queue;
    int32_t _rtt = 0;
    int32_t _sent_packets = 0;
    int32_t _sent_bytes = 0;
    int32_t _sent_kbps = 0;
    uint32_t _stats_start = 0;
    // A plain pointer to storage outside this object, which has to stay valid for as long as the
    // endpoint uses it.
    ConnectStatus* _local_connect_status = nullptr;
    ConnectStatus _peer_status[UDP_MSG_MAX_PLAYERS];
    uint32_t _current_state = Syncing;
    uint32_t _round_trips_left = 0;
    uint32_t _sync_nonce = 0;
    bool _sync_request_seen = false;
    uint32_t _last_quality_report = 0;
    uint32_t _last_stats_time = 0;
    uint32_t _last_input_recv = 0;
    int32_t _local_advantage = 0;
    int32_t _remote_advantage = 0;
    std::deque<GameInput> _unacked_inputs;
    GameInput _last_received_input;
    GameInput _last_encoded_input;
    GameInput _ack_base_input;
    uint32_t _last_send = 0;
    uint32_t _last_recv = 0;
    uint32_t _last_sync_request = 0;
    uint32_t _shutdown_at = 0;
    bool _disconnect_reported = false;
    bool _notify_sent = false;
    uint32_t _disconnect_timeout = 0;
    uint32_t _notify_start = 0;
    // Sixteen bits wide, so the number after 65535 is 0. Code comparing sequence numbers has to
    // work on the wrapped difference, not on plain order.
    uint16_t _send_seq = 0;
    uint16_t _recv_seq = 0;
    AdvantageTracker _advantage;
    std::deque<Event> _events;
    uint32_t _sender_id = 0;
    int32_t _expected_input_size = 0;
};
