#pragma once
// The client side of the relay protocol: pings the relay, asks to join with request-info, learns
// the room size and the local player, carries chat, preferences, the game start and checksum
// reports. Reliable messages are re-sent every 100 ms until acknowledged; start, chat and
// preference events are delivered in sequence order. One that arrives too far ahead of its turn is
// left unacknowledged, so the relay sends it again later: what is held waiting stays bounded.

#include "multiplayer/lib/network/udp.h"

#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <vector>

struct UdpRelayMsg {
    enum Type : uint8_t {
        RequestInfo = 1,
        ConnectionRejected = 2,
        ResponseInfo = 3,
        Ping = 4,
        Pong = 5,
        MsgAck = 6,
        StartGameRequest = 7,
        StartGame = 8,
        EndGame = 9,
        ReportChecksum = 10,
        ChatMsg = 11,
        PlayerPrefs = 12,
    };
    static constexpr int HeaderSize = 16;
    static constexpr int MaxSize = 28 + 800;

    uint8_t version[3] = {0x01, 0x07, 0x00};
    uint8_t type = 0;
    uint32_t message_id = 0;
    // Body fields; each type uses its own.
    uint32_t local_id = 0;
    uint64_t session_id = 0;
    uint8_t user_token[16] = {};
    uint8_t prefs_enabled = 0;
    uint32_t mean_rtt = 0;
    uint8_t reason = 0;
    char text[256] = {};
    uint8_t room_size = 0;
    uint8_t your_handle = 0;
    uint64_t time = 0;
    uint32_t acked_id = 0;
    uint32_t peer_mask = 0;
    uint32_t sequence = 0;
    uint32_t frame = 0;
    uint32_t checksum = 0;
    int32_t from = -1;
    int32_t to = -1;
    int32_t player = -1;
    uint32_t length = 0;
    uint8_t data[800] = {};

    // Bytes of this message on the wire.
    int Write(uint8_t* out) const;
    // A received datagram; false for one too short to carry its type's fields (dropped).
    static bool Read(const uint8_t* bytes, int size, UdpRelayMsg* msg);
};

class UdpRelayProtocol : public IPollSink {
public:
    enum State : uint32_t { Reset = 0, ReadyToPing = 1, WaitingForPong = 2, InfoSent = 3, Answered = 4 };

    struct Event {
        enum Type {
            kConnected,
            kConnectionRejected,
            kGameFull,
            kStartGame,
            kEndGame,
            kNotSupportedProtocolVersion,
            kChatMsg,
            kPlayerPrefs,
            kHighLatency,
        };
        Type type = kConnected;
        int32_t room_size = 0;
        int32_t your_handle = 0;
        uint32_t peer_mask = 0;
        uint32_t sequence = 0;
        uint8_t reason = 0;
        char text[256] = {};
        int32_t from = -1;
        int32_t to = -1;
        int32_t player = -1;
        int32_t length = 0;
        std::vector<uint8_t> data;
    };

    UdpRelayProtocol(Udp* transport, uint32_t localId, uint32_t relayAddress, uint16_t relayPort, uint64_t sessionId,
                     bool prefsEnabled);
    ~UdpRelayProtocol() override;

    bool OnLoopPoll() override;
    void OnMsg(const PeerAddress& from, const uint8_t* bytes, int length);
    bool GetEvent(Event* event);
    uint32_t SetUserToken(const char* text);
    void SendChat(const char* text, int32_t to);
    void SendPrefs(const void* bytes, uint32_t length);
    void StartGameRequest(uint32_t mask);
    void ReportChecksum(uint32_t frame, uint32_t checksum);
    uint32_t CurrentState() const { return _state; }
    int32_t MeanRtt() const { return _mean_rtt; }
    const PeerAddress& RelayAddress() const { return _relay_address; }
    // Start, chat and preference events received ahead of their turn, held until the gap fills.
    size_t HeldAheadOfTurn() const { return _chat_order.held.size() + _prefs_order.held.size(); }

private:
    struct Pending {
        uint32_t next_send = 0;
        std::unique_ptr<UdpRelayMsg> msg;
    };
    struct Ordered {
        uint32_t sequence;
        uint64_t arrival;
        Event event;
        bool operator>(const Ordered& other) const
        {
            return sequence != other.sequence ? sequence > other.sequence : arrival > other.arrival;
        }
    };
    // One sequence of in-order events: chat, or preferences and game starts together.
    struct Sequence {
        uint32_t next = 0;
        std::priority_queue<Ordered, std::vector<Ordered>, std::greater<Ordered>> held;
    };

    void SendReliable(std::unique_ptr<UdpRelayMsg> msg);
    void ResendDue();
    void SendUnreliable(const UdpRelayMsg& msg, const char* prefix);
    void Transmit(const UdpRelayMsg& msg);
    void QueueEvent(Event event);
    void LogMsg(const char* prefix, const UdpRelayMsg& msg) const;
    Sequence& InboundSequence(bool chat);
    bool RoomFor(const UdpRelayMsg& msg);

    Udp* _transport;
    uint32_t _local_id;
    PeerAddress _relay_address;
    uint64_t _session_id;
    uint8_t _prefs_enabled;
    uint8_t _user_token[16] = {};
    uint32_t _next_msg_id = 0;
    Sequence _chat_order;
    Sequence _prefs_order;
    uint32_t _outbound_chat = 0;
    uint32_t _outbound_prefs = 0;
    uint32_t _last_chat_send = 0;
    bool _chat_sent = false;
    uint32_t _state = Reset;
    std::map<uint32_t, Pending> _msg_by_id;
    std::deque<Event> _events;
    uint64_t _arrivals = 0;
    uint32_t _pings_sent = 0;
    uint32_t _pongs_received = 0;
    uint32_t _last_ping = 0;
    int32_t _mean_rtt = 0;
};
