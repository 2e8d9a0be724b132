/*
 * Joins a relay session and then carries start, chat, preference and checksum messages to and from
 * the relay. OnLoopPoll first measures latency with pings, then sends the join request, moving
 * through Reset, ReadyToPing, WaitingForPong and InfoSent until OnMsg sees a reply and sets
 * Answered. Outgoing reliable messages stay in _msg_by_id and are sent again until an ack removes
 * them. Incoming messages are parsed, acknowledged, turned into an Event and, where they carry a
 * sequence, put in order before GetEvent hands them out.
 */
#include "multiplayer/lib/network/udp_relay_proto.h"

#include "multiplayer/lib/log.h"
#include "multiplayer/lib/session.h"

#include <algorithm>
#include <cstring>

namespace {
// Milliseconds. Used both as the wait before one message is repeated and as the smallest gap
// between any two chat transmissions.
constexpr uint32_t RELAY_RESEND_INTERVAL = 100;
constexpr uint32_t RELAY_PING_TIMEOUT = 2000;
constexpr uint32_t RELAY_PINGS = 3;
// How far ahead of the next expected number a start, chat or preference message may be held.
constexpr uint32_t RELAY_REORDER_WINDOW = 64;

// Gives the full datagram length, header included, for both writing and reading, so each number
// must match the fields handled in Write and Read. RequestInfo, for example, is 16 header bytes
// plus 4 + 8 + 16 + 1 + 4, which makes 49. Types not listed count as a bare header.
int TypeLength(uint8_t type, uint32_t prefsLength)
{
    switch (type) {
    case UdpRelayMsg::RequestInfo:
        return 49;
    case UdpRelayMsg::ConnectionRejected:
        return 273;
    case UdpRelayMsg::ResponseInfo:
        return 18;
    case UdpRelayMsg::Ping:
    case UdpRelayMsg::Pong:
    case UdpRelayMsg::StartGameRequest:
    case UdpRelayMsg::StartGame:
    case UdpRelayMsg::ReportChecksum:
        return 24;
    case UdpRelayMsg::MsgAck:
        return 20;
    case UdpRelayMsg::EndGame:
        return 272;
    case UdpRelayMsg::ChatMsg:
        return 156;
    case UdpRelayMsg::PlayerPrefs:
        return 28 + static_cast<int>(std::min<uint32_t>(prefsLength, 800));
    default:
        return UdpRelayMsg::HeaderSize;
    }
}

// Write cursor that advances through the caller's buffer without checking its end. The longest
// message is 28 + 800 = 828 bytes, so the buffer must hold at least that.
struct Out {
    uint8_t* p;
    void Bytes(const void* b, size_t n)
    {
        std::memcpy(p, b, n);
        p += n;
    }
    void U8(uint8_t v) { *p++ = v; }
    void U32(uint32_t v)
    {
        // Lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; i++)
            U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
};

// Read cursor, the mirror of Out. It does not check bounds either, so the length has to be
// verified before fields are taken from it.
struct In {
    const uint8_t* p;
    void Bytes(void* b, size_t n)
    {
        std::memcpy(b, p, n);
        p += n;
    }
    uint8_t U8() { return *p++; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(U8()) << (8 * i);
        return v;
    }
    uint64_t U64()
    {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated, and both calls advance p.
        uint64_t lo = U32();
        return lo | (static_cast<uint64_t>(U32()) << 32);
    }
};
} // namespace

int UdpRelayMsg::Write(uint8_t* out) const
{
    Out w{out};
    w.Bytes(RELAY_MAGIC, 8);
    w.Bytes(version, 3);
    w.U8(type);
    w.U32(message_id);
    // Capped exactly as in TypeLength, so the size returned at the end equals the number of bytes
    // written.
    uint32_t carried = std::min<uint32_t>(length, 800);
    switch (type) {
    case RequestInfo:
        w.U32(local_id);
        w.U64(session_id);
        w.Bytes(user_token, 16);
        w.U8(prefs_enabled);
        w.U32(mean_rtt);
        break;
    case ConnectionRejected:
        w.U8(reason);
        w.Bytes(text, 256);
        break;
    case ResponseInfo:
        w.U8(room_size);
        w.U8(your_handle);
        break;
    case Ping:
    case Pong:
        w.U64(time);
        break;
    case MsgAck:
        w.U32(acked_id);
        break;
    case StartGameRequest:
    case StartGame:
        w.U32(peer_mask);
        w.U32(sequence);
        break;
    case EndGame:
        w.Bytes(text, 256);
        break;
    case ReportChecksum:
        w.U32(frame);
        w.U32(checksum);
        break;
    case ChatMsg:
        w.U32(static_cast<uint32_t>(from));
        w.U32(static_cast<uint32_t>(to));
        w.U32(sequence);
        w.Bytes(text, 128);
        break;
    case PlayerPrefs:
        w.U32(static_cast<uint32_t>(player));
        w.U32(sequence);
        w.U32(length);
        w.Bytes(data, carried);
        break;
    default:
        break;
    }
    return TypeLength(type, length);
}

// Returns false for a wrong magic or a datagram shorter than its type needs; msg may already be
// partly filled by then. Extra bytes at the end are ignored.
bool UdpRelayMsg::Read(const uint8_t* bytes, int size, UdpRelayMsg* msg)
{
    if (size < HeaderSize || std::memcmp(bytes, RELAY_MAGIC, 8) != 0)
        return false;
    In r{bytes + 8};
    r.Bytes(msg->version, 3);
    msg->type = r.U8();
    msg->message_id = r.U32();
    uint32_t prefsLength = 0;
    // Preferences have a variable size, so their length field is peeked at before the cursor gets
    // there. It sits at offset 24, after the 16-byte header, player and sequence. A declared
    // length of 10 requires 38 bytes; a declared 1000 is capped and requires 828.
    if (msg->type == PlayerPrefs) {
        if (size < 28)
            return false;
        prefsLength = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (static_cast<uint32_t>(bytes[27]) << 24);
    }
    if (size < TypeLength(msg->type, prefsLength))
        return false;
    switch (msg->type) {
    case RequestInfo:
        msg->local_id = r.U32();
        msg->session_id = r.U64();
        r.Bytes(msg->user_token, 16);
        msg->prefs_enabled = r.U8();
        msg->mean_rtt = r.U32();
        break;
    case ConnectionRejected:
        msg->reason = r.U8();
        r.Bytes(msg->text, 256);
        // The wire text need not contain a terminator, so the last byte is forced to zero before
        // the text is logged or copied as a string.
        msg->text[255] = 0;
        break;
    case ResponseInfo:
        msg->room_size = r.U8();
        msg->your_handle = r.U8();
        break;
    case Ping:
    case Pong:
        msg->time = r.U64();
        break;
    case MsgAck:
        msg->acked_id = r.U32();
        break;
    case StartGameRequest:
    case StartGame:
        msg->peer_mask = r.U32();
        msg->sequence = r.U32();
        break;
    case EndGame:
        r.Bytes(msg->text, 256);
        msg->text[255] = 0;
        break;
    case ReportChecksum:
        msg->frame = r.U32();
        msg->checksum = r.U32();
        break;
    case ChatMsg:
        msg->from = static_cast<int32_t>(r.U32());
        msg->to = static_cast<int32_t>(r.U32());
        msg->sequence = r.U32();
        r.Bytes(msg->text, 128);
        msg->text[127] = 0;
        break;
    case PlayerPrefs:
        msg->player = static_cast<int32_t>(r.U32());
        msg->sequence = r.U32();
        // The same cap as in the length check above, so the copy stays within the bytes that were
        // verified.
        msg->length = std::min<uint32_t>(r.U32(), 800);
        r.Bytes(msg->data, msg->length);
        break;
    default:
        break;
    }
    return true;
}

UdpRelayProtocol::UdpRelayProtocol(Udp* transport, uint32_t localId, uint32_t relayAddress, uint16_t relayPort,
                                   uint64_t sessionId, bool prefsEnabled)
    : _transport(transport), _local_id(localId), _session_id(sessionId), _prefs_enabled(prefsEnabled ? 1 : 0)
{
    _relay_address.address = relayAddress;
    _relay_address.port = relayPort;
}

UdpRelayProtocol::~UdpRelayProtocol() = default;

// Parses into a local buffer first, so a failed parse leaves the earlier token in place. The token
// is copied into the join request when that is created, so a later change does not reach it.
uint32_t UdpRelayProtocol::SetUserToken(const char* text)
{
    uint8_t token[16];
    if (!Rollback_ParseUserToken(text, token))
        return ROLLBACK_INVALID_TOKEN;
    std::memcpy(_user_token, token, 16);
    return ROLLBACK_OK;
}

// One step per poll: repeats due messages, then advances the handshake by at most one ping or one
// join request.
bool UdpRelayProtocol::OnLoopPoll()
{
    if (!_transport)
        return true;
    uint32_t now = timeGetTime();
    ResendDue();
    switch (_state) {
    // A restart throws away earlier samples, so the mean never mixes two rounds, and falls through
    // to send the first ping in the same poll.
    case Reset:
        _pings_sent = 0;
        _pongs_received = 0;
        _last_ping = 0;
        _mean_rtt = 0;
        _state = ReadyToPing;
        [[fallthrough]];
    case ReadyToPing:
        // Reached once the last ping of the round has been answered. The request is queued a
        // single time, since the resend mechanism repeats it while the state waits in InfoSent.
        if (_pings_sent >= RELAY_PINGS) {
            auto msg = std::make_unique<UdpRelayMsg>();
            msg->type = UdpRelayMsg::RequestInfo;
            msg->local_id = _local_id;
            msg->session_id = _session_id;
            std::memcpy(msg->user_token, _user_token, 16);
            msg->prefs_enabled = _prefs_enabled;
            msg->mean_rtt = static_cast<uint32_t>(_mean_rtt);
            SendReliable(std::move(msg));
            _state = InfoSent;
        } else {
            UdpRelayMsg ping;
            ping.type = UdpRelayMsg::Ping;
            ping.time = now;
            SendUnreliable(ping, "relay-send-unreliable-msg");
            _last_ping = now;
            _pings_sent++;
            _state = WaitingForPong;
        }
        break;
    case WaitingForPong:
        // The signed difference keeps working when the millisecond clock wraps. With a ping sent
        // at 1000, the round is abandoned from 3001 on, and all pings start over.
        if (static_cast<int32_t>(now - (_last_ping + RELAY_PING_TIMEOUT)) > 0)
            _state = Reset;
        break;
    default:
        break;
    }
    return true;
}

// Needs a non-null transport; both callers test for it first.
void UdpRelayProtocol::Transmit(const UdpRelayMsg& msg)
{
    uint8_t bytes[UDP_MAX_DATAGRAM];
    int size = msg.Write(bytes);
    _transport->SendTo(bytes, size, _relay_address);
}

// Sent once and not remembered, with no message id assigned. Used for pings and acks, where a loss
// is made good by a new ping round or by acknowledging the relay's repeat.
void UdpRelayProtocol::SendUnreliable(const UdpRelayMsg& msg, const char* prefix)
{
    if (!_transport)
        return;
    LogMsg(prefix, msg);
    Transmit(msg);
}

// Takes ownership and keeps the message until its ack arrives. It is stored as due immediately, so
// the ResendDue call at the end makes the first transmission; without a transport it just stays
// stored.
void UdpRelayProtocol::SendReliable(std::unique_ptr<UdpRelayMsg> msg)
{
    LogMsg("relay-send", *msg);
    msg->message_id = _next_msg_id++;
    RB_ASSERT(_msg_by_id.find(msg->message_id) == _msg_by_id.end());
    // Saved before the move below, after which msg is null.
    uint32_t id = msg->message_id;
    _msg_by_id[id] = Pending{timeGetTime(), std::move(msg)};
    Log("Added msg: %u to _msg_by_id. size: %u.\n", id, static_cast<unsigned>(_msg_by_id.size()));
    ResendDue();
}

void UdpRelayProtocol::ResendDue()
{
    if (!_transport)
        return;
    uint32_t now = timeGetTime();
    for (auto& [id, pending] : _msg_by_id) {
        if (static_cast<int32_t>(now - pending.next_send) < 0)
            continue;
        // All chat messages share one slot per interval. If two are queued together, one goes out
        // now and the other is skipped without changing its due time, so later polls try it again.
        // _chat_sent lets the very first chat through whatever the clock reads.
        if (pending.msg->type == UdpRelayMsg::ChatMsg) {
            if (_chat_sent && now - _last_chat_send < RELAY_RESEND_INTERVAL)
                continue;
            _last_chat_send = now;
            _chat_sent = true;
        }
        Transmit(*pending.msg);
        // Counted from now and not from the old due time, so a late poll causes one repeat and not
        // a burst to catch up.
        pending.next_send = now + RELAY_RESEND_INTERVAL;
    }
}

void UdpRelayProtocol::SendChat(const char* text, int32_t to)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::ChatMsg;
    msg->from = -1;
    msg->to = to;
    msg->sequence = _outbound_chat++;
    Rollback_CopyText(msg->text, 128, text);
    SendReliable(std::move(msg));
}

// Anything past 800 bytes is cut off without an error. The caller's buffer must hold the lesser of
// length and 800 bytes.
void UdpRelayProtocol::SendPrefs(const void* bytes, uint32_t length)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::PlayerPrefs;
    msg->player = -1;
    msg->sequence = _outbound_prefs++;
    msg->length = std::min<uint32_t>(length, 800);
    std::memcpy(msg->data, bytes, msg->length);
    SendReliable(std::move(msg));
}

void UdpRelayProtocol::StartGameRequest(uint32_t mask)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::StartGameRequest;
    msg->peer_mask = mask;
    // Shares its counter with SendPrefs, so preferences and start requests form one ordered
    // stream: preferences numbered n are followed by a start request numbered n + 1.
    msg->sequence = _outbound_prefs++;
    SendReliable(std::move(msg));
}

void UdpRelayProtocol::ReportChecksum(uint32_t frame, uint32_t checksum)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::ReportChecksum;
    msg->frame = frame;
    msg->checksum = checksum;
    SendReliable(std::move(msg));
}

// Hands over the oldest event by moving it out. With nothing queued, it returns false and leaves
// the caller's event untouched.
bool UdpRelayProtocol::GetEvent(Event* event)
{
    if (_events.empty())
        return false;
    *event = std::move(_events.front());
    _events.pop_front();
    return true;
}

// Chat has an order of its own, while start and preference messages share the other. A missing
// chat line therefore cannot hold back a game start.
UdpRelayProtocol::Sequence& UdpRelayProtocol::InboundSequence(bool chat)
{
    return chat ? _chat_order : _prefs_order;
}

// Decides whether OnMsg may acknowledge a message. A refused one gets no ack, which leaves it for
// the relay to send again. If 10 is expected next, 73 can be held but 74 is refused, as is any
// later number while 64 entries are already waiting.
bool UdpRelayProtocol::RoomFor(const UdpRelayMsg& msg)
{
    if (msg.type != UdpRelayMsg::StartGame && msg.type != UdpRelayMsg::ChatMsg && msg.type != UdpRelayMsg::PlayerPrefs)
        return true;
    const Sequence& order = InboundSequence(msg.type == UdpRelayMsg::ChatMsg);
    // The next expected one is delivered at once, and one already delivered is only acknowledged again.
    if (msg.sequence <= order.next)
        return true;
    // Copies of one message count too: a relay's re-sends fit, a flood does not.
    return msg.sequence - order.next < RELAY_REORDER_WINDOW && order.held.size() < RELAY_REORDER_WINDOW;
}

void UdpRelayProtocol::QueueEvent(Event event)
{
    // Indexed by event.type, so the order here has to follow the enum.
    static const char* const names[] = {"kConnected",  "kConnectionRejected",          "kGameFull", "kStartGame",
                                        "kEndGame",    "kNotSupportedProtocolVersion", "kChatMsg",  "kPlayerPrefs",
                                        "kHighLatency"};
    Log("%s (event: %s).\n", "relay-event", names[event.type]);
    // Events without a sequence skip the ordering and can overtake a start, chat or preference
    // event that is still being held.
    if (event.type != Event::kStartGame && event.type != Event::kChatMsg && event.type != Event::kPlayerPrefs) {
        _events.push_back(std::move(event));
        return;
    }
    Sequence& order = InboundSequence(event.type == Event::kChatMsg);
    uint32_t sequence = event.sequence;
    if (sequence < order.next) {
        Log("dropping relay event %u: already delivered.\n", sequence);
        return;
    }
    // The loop below relies on the smallest sequence being on top of held. The arrival number
    // tells copies of the same sequence apart.
    order.held.push(Ordered{sequence, _arrivals++, std::move(event)});
    while (!order.held.empty()) {
        const Ordered& top = order.held.top();
        // If 5 is expected while 6 and 7 are held, the arrival of 5 releases all three and the
        // next expected number becomes 8. The event is copied because top is a const reference.
        if (top.sequence == order.next) {
            order.next++;
            _events.push_back(top.event);
        } else if (top.sequence > order.next) {
            break;
        }
        // Also reached for a second copy of a sequence just delivered, which is now below
        // order.next and is discarded without becoming an event.
        order.held.pop();
    }
}

// The order of the steps matters: check the sender, parse, handle acks and pongs, test for room,
// acknowledge, and only then build an event.
void UdpRelayProtocol::OnMsg(const PeerAddress& from, const uint8_t* bytes, int length)
{
    if (!(from == _relay_address)) {
        char text[32];
        Log("dropping relay datagram from %s:%d, not the relay.\n", PeerAddress_Text(from.address, text, sizeof text),
            from.port);
        return;
    }
    UdpRelayMsg msg;
    if (!UdpRelayMsg::Read(bytes, length, &msg)) {
        Log("dropping relay datagram of %d bytes: too short for its type.\n", length);
        return;
    }
    LogMsg("relay-recv", msg);
    uint32_t now = timeGetTime();
    switch (msg.type) {
    case UdpRelayMsg::MsgAck:
        // A repeated ack finds no entry and changes nothing.
        _msg_by_id.erase(msg.acked_id);
        return;
    case UdpRelayMsg::Pong:
        _pongs_received++;
        if (_state == WaitingForPong) {
            _state = ReadyToPing;
            // The pong is expected to echo the time put into the ping, so only this machine's
            // clock is involved. Unsigned subtraction copes with the clock wrapping.
            int32_t rtt = static_cast<int32_t>(now - static_cast<uint32_t>(msg.time));
            // Running mean without storing samples. Round trips of 40, 60 and 80 give 40, then 40
            // + 20 / 2 = 50, then 50 + 30 / 3 = 60.
            _mean_rtt += (rtt - _mean_rtt) / static_cast<int32_t>(_pongs_received);
        }
        return;
    case UdpRelayMsg::Ping:
        return;
    default:
        break;
    }
    if (!RoomFor(msg)) {
        Log("leaving relay message %u (sequence %u) unacknowledged: too far ahead of its turn.\n", msg.message_id,
            msg.sequence);
        return;
    }
    // Sent before duplicates and unexpected messages are filtered out, so a repeat caused by a
    // lost ack is acknowledged again.
    UdpRelayMsg ack;
    ack.type = UdpRelayMsg::MsgAck;
    ack.acked_id = msg.message_id;
    SendUnreliable(ack, "relay-send-msg-ack");

    Event event;
    switch (msg.type) {
    case UdpRelayMsg::ConnectionRejected:
        // Only the first reply to the join request counts; a repeat is acknowledged but yields no
        // second event.
        if (_state != InfoSent)
            return;
        _state = Answered;
        // Only reason 4 passes its number and text on to the event. Reasons 2, 3 and 5 become a
        // rejection, 6 becomes high latency, and every other value is reported as a full game.
        if (msg.reason == 4) {
            event.type = Event::kNotSupportedProtocolVersion;
            event.reason = msg.reason;
            std::memcpy(event.text, msg.text, sizeof event.text);
        } else if (msg.reason == 2 || msg.reason == 3 || msg.reason == 5) {
            event.type = Event::kConnectionRejected;
        } else if (msg.reason == 6) {
            event.type = Event::kHighLatency;
        } else {
            event.type = Event::kGameFull;
        }
        break;
    case UdpRelayMsg::ResponseInfo:
        if (_state != InfoSent)
            return;
        // Handles count from zero, so a room of 4 permits 0 to 3. An answer outside the range
        // leaves the state at InfoSent.
        if (msg.room_size < 1 || msg.room_size > UDP_MSG_MAX_PLAYERS || msg.your_handle >= msg.room_size) {
            Log("dropping response-info with room size %d and player %d.\n", msg.room_size, msg.your_handle);
            return;
        }
        _state = Answered;
        event.type = Event::kConnected;
        event.room_size = msg.room_size;
        event.your_handle = msg.your_handle;
        break;
    case UdpRelayMsg::StartGame:
        event.type = Event::kStartGame;
        event.peer_mask = msg.peer_mask;
        event.sequence = msg.sequence;
        break;
    case UdpRelayMsg::EndGame:
        event.type = Event::kEndGame;
        std::memcpy(event.text, msg.text, sizeof event.text);
        break;
    case UdpRelayMsg::ChatMsg:
        event.type = Event::kChatMsg;
        event.from = msg.from;
        event.to = msg.to;
        event.sequence = msg.sequence;
        Rollback_CopyText(event.text, 128, msg.text);
        break;
    case UdpRelayMsg::PlayerPrefs:
        event.type = Event::kPlayerPrefs;
        event.player = msg.player;
        event.length = static_cast<int32_t>(msg.length);
        event.sequence = msg.sequence;
        // Copies the bytes, because msg lives on this function's stack and the event may wait in a
        // queue.
        event.data.assign(msg.data, msg.data + msg.length);
        break;
    // Other types, including unknown ones that Read accepted as a bare header, end here:
    // acknowledged but without an event.
    default:
        return;
    }
    QueueEvent(std::move(event));
}

// Prints text with %s, which depends on the terminator that Read forces and that SendChat's copy
// has to supply. For a join request, only the local id is logged, not the token or the session id.
void UdpRelayProtocol::LogMsg(const char* prefix, const UdpRelayMsg& msg) const
{
    switch (msg.type) {
    case UdpRelayMsg::RequestInfo:
        Log("%s request-info (%d).\n", prefix, msg.local_id);
        break;
    case UdpRelayMsg::ConnectionRejected:
        Log("%s connection-rejected.\n", prefix);
        break;
    case UdpRelayMsg::ResponseInfo:
        Log("%s response-info room_size: %d, you: %d.\n", prefix, msg.room_size, msg.your_handle);
        break;
    case UdpRelayMsg::Ping:
        Log("%s ping (%d).\n", prefix, static_cast<int>(msg.time));
        break;
    case UdpRelayMsg::Pong:
        Log("%s pong (%d).\n", prefix, static_cast<int>(msg.time));
        break;
    case UdpRelayMsg::MsgAck:
        Log("%s msg-ack (%d).\n", prefix, msg.acked_id);
        break;
    case UdpRelayMsg::StartGameRequest:
        Log("%s start-game-request (peers: %d).\n", prefix, msg.peer_mask);
        break;
    case UdpRelayMsg::StartGame:
        Log("%s start-game (peers: %d).\n", prefix, msg.peer_mask);
        break;
    case UdpRelayMsg::EndGame:
        Log("%s end-game (message: %s).\n", prefix, msg.text);
        break;
    case UdpRelayMsg::ChatMsg:
        Log("%s chat-msg (content: %s, src: %d, dest: %d).\n", prefix, msg.text, msg.from, msg.to);
        break;
    case UdpRelayMsg::PlayerPrefs:
        Log("%s player-prefs (player: %d, length: %d).\n", prefix, msg.player, msg.length);
        break;
    default:
        Log("Unknown UdpRelayMsg type: %u.\n", msg.type);
        break;
    }
}
