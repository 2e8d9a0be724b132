/*
 * Runs the link to one peer over the shared transport: a handshake, delivery of inputs, round trip
 * measurement and timeouts. Outgoing messages pass through SendMsg into a queue that PumpSendQueue
 * drains; incoming ones enter at OnMsg, and what the session must know is left as events for
 * GetEvent. Local inputs stay in _unacked_inputs until the peer acknowledges a later frame, and
 * each Input message encodes them as changes from _ack_base_input. Init must come first, and
 * OnLoopPoll must be called regularly, because the retries and timeouts run there.
 */
#include "multiplayer/lib/network/udp_proto.h"

#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
// Number of matching replies needed before the endpoint goes to Running.
constexpr int NUM_SYNC_PACKETS = 5;
constexpr uint32_t SYNC_RETRY_INTERVAL = 2000;
constexpr uint32_t RUNNING_RETRY_INTERVAL = 200;
constexpr uint32_t KEEP_ALIVE_INTERVAL = 200;
constexpr uint32_t QUALITY_REPORT_INTERVAL = 1000;
constexpr uint32_t NETWORK_STATS_INTERVAL = 1000;
constexpr uint32_t UDP_SHUTDOWN_TIMER = 5000;
constexpr int UDP_HEADER_SIZE = 28; // IP and UDP headers of every datagram

// The most bits one input's changes and end mark can take.
int MaxEncodedBits(int inputSize)
{
    // In the worst case every bit changes, and each change costs a flag, the new value and a
    // nibble-coded index. The final 1 is the end mark.
    return inputSize * 8 * (2 + BITVECTOR_NIBBLE_SIZE) + 1;
}

// Newer generation, compared as 31-bit signed values.
bool GenerationNewer(int32_t received, int32_t kept)
{
    // Statuses carry 31-bit generations, so the shift puts bit 30 of the difference in the sign
    // place and the order survives wrapping: from 1073741823 to -1073741824 counts as newer. Equal
    // generations give 0, which is not newer.
    return static_cast<int32_t>(static_cast<uint32_t>(received - kept) << 1) > 0;
}
} // namespace

UdpProtocol::UdpProtocol()
{
    // Both settings are 0 when unset, which leaves the delay and the reordering in PumpSendQueue
    // switched off.
    _send_delay = GetEnvInt("ggpo_network_delay");
    _out_of_order_percent = GetEnvInt("ggpo_oop_percent");
    _last_received_input.Init(nullptr, 1);
    _last_encoded_input.Init(nullptr, 1);
    _ack_base_input.Init(nullptr, 1);
    for (ConnectStatus& status : _peer_status) {
        status.disconnected = false;
        status.generation = 0;
        // Lies below frame 0, so the first real frame wins the std::max in OnInput.
        status.last_frame = -1;
    }
}

UdpProtocol::~UdpProtocol() = default;

void UdpProtocol::Init(Udp* transport, Poll* poll, int32_t queue, uint32_t address, uint16_t port,
                       ConnectStatus* status, uint32_t senderId)
{
    _transport = transport;
    _queue_index = queue;
    _peer_address.address = address;
    _peer_address.port = port;
    _local_connect_status = status;
    _sender_id = senderId;
    // Zero is left out because OnSyncRequest reads a peer magic of 0 as not yet known.
    do {
        _own_magic = static_cast<uint16_t>(ProcessRandom());
    } while (_own_magic == 0);
    // The poll list keeps a plain pointer and has no way to remove it, so this object must outlive
    // the pumping.
    poll->Register(this);
}

// Starts the handshake with a full count of round trips and the first request; OnSyncReply sends
// the following ones, and OnLoopPoll repeats one that stays unanswered.
void UdpProtocol::Synchronize()
{
    if (!_transport)
        return;
    _current_state = Syncing;
    _round_trips_left = NUM_SYNC_PACKETS;
    _sync_request_seen = false;
    SendSyncRequest();
}

bool UdpProtocol::HandlesMsg(const PeerAddress& from, const uint8_t* message, int length) const
{
    // The transport is also null after the shutdown in OnLoopPoll, so a closed endpoint no longer
    // claims datagrams.
    if (!_transport)
        return false;
    // Through a relay every player's datagrams come from the relay: the first byte names the player.
    // Nothing from another address is taken, in either kind of session.
    if (!(from == _peer_address))
        return false;
    // Byte 0 is the low byte of sender_id, which Write puts first. With a _sender_id of 0 the
    // address alone decides.
    return _sender_id == 0 || (length >= 1 && message[0] == static_cast<uint8_t>(_queue_index));
}

void UdpProtocol::SendSyncRequest()
{
    // Each request draws a new 16-bit number, so a reply to a replaced request normally fails the
    // comparison in OnSyncReply.
    _sync_nonce = ProcessRandom() & 0xFFFF;
    auto msg = std::make_unique<UdpMsg>(UdpMsg::SyncRequest);
    msg->sync_request.random_request = _sync_nonce;
    _last_sync_request = timeGetTime();
    SendMsg(std::move(msg));
}

void UdpProtocol::SendMsg(std::unique_ptr<UdpMsg> msg)
{
    LogMsg("send", *msg);
    _sent_packets++;
    _last_send = timeGetTime();
    _sent_bytes += msg->PacketSize();
    msg->hdr.magic = _own_magic;
    // The number is given when the message is queued, so a packet that PumpSendQueue holds back
    // reaches the peer with an older number than those that overtook it.
    msg->hdr.sequence_number = _send_seq++;
    QueueEntry entry;
    entry.queue_time = timeGetTime();
    entry.dest = _peer_address;
    entry.msg = std::move(msg);
    _send_queue.push_back(std::move(entry));
    // Without a configured delay the message leaves within this call.
    PumpSendQueue();
}

void UdpProtocol::SendRaw(const PeerAddress& dest, UdpMsg& msg)
{
    if (!_transport)
        return;
    msg.hdr.sender_id = _sender_id;
    msg.hdr.queue = static_cast<uint8_t>(_queue_index);
    // Large enough for the biggest Input message: 12 + 51 + 512 = 575 bytes.
    uint8_t bytes[UDP_MSG_MAX_SIZE];
    int size = msg.Write(bytes);
    _transport->SendTo(bytes, size, dest);
}

void UdpProtocol::PumpSendQueue()
{
    while (!_send_queue.empty()) {
        QueueEntry& entry = _send_queue.front();
        uint32_t now = timeGetTime();
        if (_send_delay > 0) {
            // Gives two thirds of the delay plus up to a third: with 90 the wait is 60 to 89 ms.
            // It is drawn again on each pass.
            uint32_t jitter = static_cast<uint32_t>(
                (_send_delay * 2) / 3 + static_cast<int32_t>(ProcessRandom() % static_cast<uint32_t>(_send_delay)) / 3);
            // The signed difference stays right when the clock wraps. A packet that is not due
            // stops the loop, so later ones cannot pass it.
            if (static_cast<int32_t>(now - (entry.queue_time + jitter)) < 0)
                break;
        }
        // One packet at a time can be held back. With no send delay set, it waits 0 to 999 ms
        // while the queue moves on.
        if (_out_of_order_percent > 0 && !_held_packet.msg &&
            static_cast<int32_t>(ProcessRandom() % 100) < _out_of_order_percent) {
            uint32_t delay = ProcessRandom() % static_cast<uint32_t>((_send_delay + 100) * 10);
            Log("creating rogue oop (seq: %d  delay: %d)\n", entry.msg->hdr.sequence_number, delay);
            _held_packet.queue_time = now + delay;
            _held_packet.dest = entry.dest;
            _held_packet.msg = std::move(entry.msg);
        } else if (entry.dest.address == 0) {
            // No address to send to (an unresolved host): the datagram is dropped with a log line.
            Log("dropping datagram without a destination address.\n");
        } else {
            SendRaw(entry.dest, *entry.msg);
        }
        // Runs for sent, dropped and held packets alike. The entry reference is dead after this.
        _send_queue.pop_front();
    }
    // A held packet leaves only when the queue is pumped at or after its time, from SendMsg or
    // from OnLoopPoll.
    if (_held_packet.msg && static_cast<int32_t>(timeGetTime() - _held_packet.queue_time) >= 0) {
        Log("sending rogue oop!");
        SendRaw(_held_packet.dest, *_held_packet.msg);
        _held_packet.msg.reset();
    }
}

// Inputs are stored only while Running. In other states a message still goes out with
// acknowledgements and statuses, and after Disconnect it carries the disconnect request.
void UdpProtocol::SendInput(const GameInput& input)
{
    if (!_transport)
        return;
    if (_current_state == Running) {
        _advantage.Record(input, _local_advantage, _remote_advantage);
        _unacked_inputs.push_back(input);
    }
    SendPendingOutput();
}

// Encodes the unacknowledged inputs from the oldest on, as far as they fit, so a lost datagram is
// made up for by the next one. With nothing pending, the message has 0 bits and still carries the
// acknowledgement.
void UdpProtocol::SendPendingOutput()
{
    auto msg = std::make_unique<UdpMsg>(UdpMsg::Input);
    int offset = 0;
    if (!_unacked_inputs.empty()) {
        const GameInput& first = _unacked_inputs.front();
        GameInput base = _ack_base_input;
        // Within a generation the base must be the frame just before the first one sent, or the
        // peer would apply the changes to the wrong input.
        RB_ASSERT(base.frame == -1 || base.generation != first.generation || (base.frame + 1) == first.frame);
        // An input of another generation cannot build on the old base. OnInput also calls Erase
        // when the generation changes, so both ends count changes from the same start.
        if (base.generation != first.generation || base.size != first.size) {
            base.size = first.size;
            base.Erase();
        }
        msg->input.start_generation = first.generation;
        msg->input.start_frame = first.frame;
        msg->input.input_size = static_cast<uint8_t>(first.size);
        for (const GameInput& current : _unacked_inputs) {
            // The message has one start generation, so inputs of the next one wait until the older
            // ones have left the list.
            if (current.generation != first.generation)
                break;
            // Inputs that no longer fit wait for the peer's acknowledgement of the earlier ones.
            if (offset + MaxEncodedBits(current.size) >= MAX_COMPRESSED_BITS)
                break;
            if (std::memcmp(current.bits, base.bits, static_cast<size_t>(current.size)) != 0) {
                // If only bit 2 went from off to on, this writes 1 for a change, 1 for the new
                // value and then index 2; the 0 after the loop ends the input. An unchanged input
                // costs that single 0.
                for (int i = 0; i < current.size * 8; i++) {
                    if (current.Value(i) != base.Value(i)) {
                        BitVector_PutBit(msg->input.bits, &offset, true);
                        BitVector_PutBit(msg->input.bits, &offset, current.Value(i));
                        BitVector_PutNibble(msg->input.bits, &offset, i);
                    }
                }
            }
            BitVector_PutBit(msg->input.bits, &offset, false);
            // The next input is compared with this one, so a button held over many frames is
            // written only once.
            base = current;
            _last_encoded_input = current;
        }
    }
    msg->input.ack_generation = _last_received_input.generation;
    msg->input.ack_frame = _last_received_input.frame;
    // The peer learns of a local disconnect from this flag; there is no separate message type for
    // it.
    msg->input.disconnect_requested = _current_state == Disconnected;
    msg->input.num_bits = static_cast<uint16_t>(offset);
    // The array must hold UDP_MSG_MAX_PLAYERS entries. Without one, all players are reported as
    // connected at frame 0.
    if (_local_connect_status)
        std::copy(_local_connect_status, _local_connect_status + UDP_MSG_MAX_PLAYERS, msg->input.peer_connect_status);
    else
        for (ConnectStatus& status : msg->input.peer_connect_status)
            status = ConnectStatus{false, 0, 0};
    RB_ASSERT(offset < MAX_COMPRESSED_BITS);
    SendMsg(std::move(msg));
}

// Acknowledges the newest input taken by OnInput without sending any inputs along.
void UdpProtocol::SendInputAck()
{
    auto msg = std::make_unique<UdpMsg>(UdpMsg::InputAck);
    msg->input_ack.ack_generation = _last_received_input.generation;
    msg->input_ack.ack_frame = _last_received_input.frame;
    SendMsg(std::move(msg));
}

// Hands out events in the order they were queued; when there are none, *event is left untouched.
bool UdpProtocol::GetEvent(Event* event)
{
    if (_events.empty())
        return false;
    *event = _events.front();
    _events.pop_front();
    return true;
}

void UdpProtocol::QueueEvent(const Event& event)
{
    if (event.type == Event::Synchronized)
        Log("%s (event: Synchronized).\n", "Queuing event");
    _events.push_back(event);
}

void UdpProtocol::Disconnect()
{
    _current_state = Disconnected;
    _connected_reported = false;
    // The transport is kept for another 5000 ms, so that Input messages sent in that time can
    // still tell the peer; OnLoopPoll then lets go of it.
    _shutdown_at = timeGetTime() + UDP_SHUTDOWN_TIMER;
}

// The id is not checked here: it must be from 0 to UDP_MSG_MAX_PLAYERS - 1.
bool UdpProtocol::GetPeerConnectStatus(int id, int32_t* frame) const
{
    *frame = _peer_status[id].last_frame;
    return !_peer_status[id].disconnected;
}

void UdpProtocol::SetLocalFrameNumber(int32_t localFrame)
{
    // Adds the frames the peer has probably run since its last input left, at 60 per second: an
    // _rtt of 100 ms gives 50 * 60 / 1000 = 3. Integer division turns 30 ms into 0.
    int32_t remoteFrame = _last_received_input.frame + (_rtt / 2) * 60 / 1000;
    // Positive when the peer is ahead of this side.
    _local_advantage = remoteFrame - localFrame;
}

void UdpProtocol::GetNetworkStats(EndpointStats* stats) const
{
    stats->send_queue_len = static_cast<int32_t>(_unacked_inputs.size());
    stats->ping = _rtt;
    stats->kbps_sent = _sent_kbps;
    stats->local_frame_advantage = _local_advantage;
    stats->remote_frame_advantage = _remote_advantage;
}

// The generation number is compared with frame numbers: generation 120 drops older entries from
// frame 120 on and keeps frame 119. The walk ends at the first entry that already belongs to the
// new generation.
void UdpProtocol::OnNewGeneration(int32_t generation)
{
    Log("OnNewGeneration generation: %d.\n", generation);
    for (auto it = _unacked_inputs.begin(); it != _unacked_inputs.end();) {
        if (it->generation == generation)
            break;
        if (it->frame >= generation) {
            Log("Throwing away old generation pending output frame (%d, %d)\n", it->generation, it->frame);
            it = _unacked_inputs.erase(it);
        } else {
            ++it;
        }
    }
}

void UdpProtocol::OnMsg(const uint8_t* message, int length)
{
    UdpMsg msg;
    const char* reason = "";
    if (!UdpMsg::Read(message, length, &msg, &reason)) {
        Log("dropping malformed datagram of %d bytes: %s.\n", length, reason);
        return;
    }
    // Sync messages skip these checks because the peer's magic is stored only when the handshake
    // completes.
    if (msg.hdr.type != UdpMsg::SyncRequest && msg.hdr.type != UdpMsg::SyncReply) {
        if (msg.hdr.magic != _peer_magic) {
            LogMsg("recv rejecting", msg);
            return;
        }
        // The 16-bit difference allows for wrapping: 2 after 65535 gives 3 and passes, 8 after 10
        // gives 65534 and is dropped. A repeated number gives 0 and passes; OnInput then skips the
        // frames it already has.
        uint16_t skipped = static_cast<uint16_t>(msg.hdr.sequence_number - _recv_seq);
        if (skipped > 32768) {
            Log("dropping out of order packet (seq: %d, last seq:%d)\n", msg.hdr.sequence_number, _recv_seq);
            return;
        }
    }
    _recv_seq = msg.hdr.sequence_number;
    LogMsg("recv", msg);

    bool handled = false;
    switch (msg.hdr.type) {
    case UdpMsg::SyncRequest:
        handled = OnSyncRequest(msg);
        break;
    case UdpMsg::SyncReply:
        handled = OnSyncReply(msg);
        break;
    case UdpMsg::Input:
        handled = OnInput(msg);
        break;
    case UdpMsg::QualityReport: {
        auto reply = std::make_unique<UdpMsg>(UdpMsg::QualityReply);
        // Sends the peer's own time stamp back, so the two clocks never have to agree.
        reply->quality_reply.pong = msg.quality_report.ping;
        SendMsg(std::move(reply));
        _remote_advantage = msg.quality_report.frame_advantage;
        handled = true;
        break;
    }
    case UdpMsg::QualityReply:
        // The pong is this side's clock from when the report was made, so the difference is the
        // whole round trip in milliseconds, including any queueing.
        _rtt = static_cast<int32_t>(timeGetTime() - msg.quality_reply.pong);
        handled = true;
        break;
    case UdpMsg::KeepAlive:
        handled = true;
        break;
    case UdpMsg::InputAck:
        DropAcked(msg.input_ack.ack_generation, msg.input_ack.ack_frame);
        handled = true;
        break;
    default:
        break;
    }
    // Only a handled message counts as a sign of life; rejected ones do not put off the disconnect
    // timeout.
    if (handled) {
        _last_recv = timeGetTime();
        // Pairs with the NetworkInterrupted event: one resume for each interruption reported.
        if (_notify_sent && _current_state == Running) {
            Event event;
            event.type = Event::NetworkResumed;
            QueueEvent(event);
            _notify_sent = false;
        }
    }
}

bool UdpProtocol::OnSyncRequest(const UdpMsg& msg)
{
    if (_current_state == Disconnected) {
        Log("Ignoring sync request as current_state is Disconnected.\n");
        return false;
    }
    // Until the handshake has stored a magic, a request with any magic is answered; afterwards
    // only the known peer's is.
    if (_peer_magic != 0 && msg.hdr.magic != _peer_magic) {
        Log("Ignoring sync request from unknown endpoint (%d != %d).\n", msg.hdr.magic, _peer_magic);
        return false;
    }
    auto reply = std::make_unique<UdpMsg>(UdpMsg::SyncReply);
    reply->sync_reply.random_reply = msg.sync_request.random_request;
    SendMsg(std::move(reply));
    // Only the first request after Synchronize touches the retry time; repeated ones just get
    // their reply.
    if (!_sync_request_seen) {
        _sync_request_seen = true;
        _last_sync_request = 0;
    }
    return true;
}

bool UdpProtocol::OnSyncReply(const UdpMsg& msg)
{
    if (_current_state != Syncing) {
        Log("Ignoring SyncReply while not synching.\n");
        // A late reply still counts as a sign of life when it comes from the known peer.
        return msg.hdr.magic == _peer_magic;
    }
    if (msg.sync_reply.random_reply != _sync_nonce) {
        Log("sync reply %d != %d.  Keep looking...\n", msg.sync_reply.random_reply, _sync_nonce);
        return false;
    }
    // Reported on the first matching reply and not again until Disconnect clears the flag.
    if (!_connected_reported) {
        Event event;
        event.type = Event::Connected;
        QueueEvent(event);
        _connected_reported = true;
    }
    Log("Checking sync state (%d round trips remaining).\n", _round_trips_left);
    // Starting from 5, the first four replies report counts 1 to 4 and send the next request; the
    // fifth ends the handshake.
    if (--_round_trips_left > 0) {
        Event event;
        event.type = Event::Synchronizing;
        event.total = NUM_SYNC_PACKETS;
        event.count = NUM_SYNC_PACKETS - static_cast<int32_t>(_round_trips_left);
        QueueEvent(event);
        SendSyncRequest();
    } else {
        Log("Synchronized!\n");
        Event event;
        event.type = Event::Synchronized;
        QueueEvent(event);
        _current_state = Running;
        // Makes frame 0 the next one expected within the current generation.
        _last_received_input.frame = -1;
        // From here on OnMsg lets through input, quality and keep-alive messages that bear this
        // magic.
        _peer_magic = msg.hdr.magic;
    }
    return true;
}

// Merges the peer's view of the players, checks the encoded inputs in a first pass, applies them
// in a second, and finally drops the local inputs the peer has acknowledged. The walk comes first
// so that no event is queued from a message that turns out to be malformed halfway.
bool UdpProtocol::OnInput(const UdpMsg& msg)
{
    const auto& in = msg.input;
    if (!in.disconnect_requested) {
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; i++) {
            ConnectStatus& kept = _peer_status[i];
            const ConnectStatus& received = in.peer_connect_status[i];
            // Once a player is marked as disconnected, later messages cannot undo it.
            kept.disconnected = kept.disconnected || received.disconnected;
            // A newer generation replaces the last frame even with a lower one; otherwise the
            // larger frame is kept, so an older report cannot move it back.
            if (GenerationNewer(received.generation, kept.generation)) {
                kept.generation = received.generation;
                kept.last_frame = received.last_frame;
            } else {
                kept.last_frame = std::max(kept.last_frame, received.last_frame);
            }
        }
    } else if (_current_state != Disconnected && !_disconnect_reported) {
        Log("Disconnecting endpoint on remote request.\n");
        Event event;
        event.type = Event::Disconnected;
        QueueEvent(event);
        // The timeout in OnLoopPoll tests the same flag, so the two paths do not both report the
        // disconnect.
        _disconnect_reported = true;
    }

    if (in.num_bits > 0) {
        // Walk the changes once without applying them: a message whose changes name bits beyond
        // its input, or run past its bits, is dropped whole.
        if (_expected_input_size && in.input_size != _expected_input_size) {
            Log("dropping input message: input size %d, expected %d.\n", in.input_size, _expected_input_size);
            return false;
        }
        int inputBits = in.input_size * 8;
        int offset = 0;
        while (offset < in.num_bits) {
            for (;;) {
                if (offset >= in.num_bits) {
                    Log("dropping input message: its changes run past its bits.\n");
                    return false;
                }
                if (!BitVector_GetBit(in.bits, &offset))
                    break;
                // After the change flag there must be room for the value bit and the whole index;
                // the second pass relies on this and does not check again.
                if (offset + 1 + BITVECTOR_NIBBLE_SIZE > in.num_bits) {
                    Log("dropping input message: its changes run past its bits.\n");
                    return false;
                }
                BitVector_GetBit(in.bits, &offset);
                if (BitVector_GetNibble(in.bits, &offset) >= inputBits) {
                    Log("dropping input message: a change names a bit beyond the input.\n");
                    return false;
                }
            }
        }
        bool sameGeneration = in.start_generation == _last_received_input.generation;
        // Frames count up from the start frame, one per input; never past the largest frame number.
        // The start is checked before anything counts from it.
        const bool startInRange = in.start_frame >= 0 && in.start_frame <= INT32_MAX - MAX_COMPRESSED_BITS;
        // Within a generation the start may be at most one past the last frame. After frame 10, a
        // start of 8 or 11 is accepted, while 12 is dropped because 11 would be missing. A new
        // generation may begin at any start in range.
        int32_t lastFrame = sameGeneration || !startInRange ? _last_received_input.frame : in.start_frame - 1;
        if (!startInRange || in.start_frame > int64_t(lastFrame) + 1) {
            Log("dropping input message: it starts at frame %d after %d.\n", in.start_frame, lastFrame);
            return false;
        }

        _last_received_input.size = in.input_size;
        if (!sameGeneration) {
            _last_received_input.generation = in.start_generation;
            _last_received_input.frame = in.start_frame - 1;
            _last_received_input.Erase();
        }
        int32_t last_received_frame_number = _last_received_input.frame;
        int32_t currentFrame = in.start_frame;
        offset = 0;
        while (offset < in.num_bits) {
            // Frames already held are decoded only to move the offset along. With frame 10 held
            // and a start of 9, frames 9 and 10 are skipped and 11 is applied, as its changes are
            // relative to 10.
            bool useInputs = currentFrame == _last_received_input.frame + 1;
            while (BitVector_GetBit(in.bits, &offset)) {
                bool on = BitVector_GetBit(in.bits, &offset);
                int button = BitVector_GetNibble(in.bits, &offset);
                if (useInputs) {
                    if (on)
                        _last_received_input.Set(button);
                    else
                        _last_received_input.Clear(button);
                }
            }
            if (useInputs) {
                _last_received_input.frame = currentFrame;
                Event event;
                event.type = Event::Input;
                // The event takes the input as it stands after this frame; the same record is then
                // the base for the next frame's changes.
                event.input = _last_received_input;
                QueueEvent(event);
                char description[512];
                _last_received_input.Describe(description, sizeof description);
                Log("Sending frame (%d, %d) to queue %d (%s).\n", _last_received_input.generation,
                    _last_received_input.frame, _queue_index, description);
                _last_input_recv = timeGetTime();
            } else {
                Log("Skipping past frame:(%d, %d) current is (%d, %d).\n", in.start_generation, currentFrame,
                    _last_received_input.generation, _last_received_input.frame);
            }
            currentFrame++;
        }
        RB_ASSERT(_last_received_input.frame >= last_received_frame_number);
    }
    DropAcked(in.ack_generation, in.ack_frame);
    return true;
}

// Removes inputs older than the acknowledged frame, which itself stays in the list: with 5 to 8
// pending, an acknowledgement of 7 drops 5 and 6. The last one dropped becomes the base, so it
// directly precedes the first one left. An acknowledgement for another generation drops nothing.
void UdpProtocol::DropAcked(int32_t generation, int32_t frame)
{
    while (!_unacked_inputs.empty()) {
        const GameInput& oldest = _unacked_inputs.front();
        if (oldest.generation != generation || oldest.frame >= frame)
            break;
        Log("Throwing away acked pending output frame (%d, %d)\n", oldest.generation, oldest.frame);
        _ack_base_input = oldest;
        _unacked_inputs.pop_front();
    }
}

bool UdpProtocol::OnLoopPoll()
{
    if (!_transport)
        return true;
    uint32_t now = timeGetTime();
    // Delayed and held packets need this call to leave when no new message is being sent.
    PumpSendQueue();
    switch (_current_state) {
    case Syncing:
        if (static_cast<int32_t>(now - (_last_sync_request + SYNC_RETRY_INTERVAL)) > 0) {
            Log("No luck syncing after %d ms... Re-queueing sync packet.\n", SYNC_RETRY_INTERVAL);
            SendSyncRequest();
        }
        break;
    case Running:
        // A time of 0 means not yet set. When no new input has come for over 200 ms, the pending
        // inputs and the acknowledgement are sent again in case they were lost.
        if (!_last_input_recv || _last_input_recv + RUNNING_RETRY_INTERVAL < now) {
            Log("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
                _last_received_input.frame, _last_encoded_input.frame);
            SendPendingOutput();
            // Restarts the interval although nothing arrived; otherwise each poll would send
            // again.
            _last_input_recv = now;
        }
        if (!_last_quality_report || _last_quality_report + QUALITY_REPORT_INTERVAL < now) {
            auto msg = std::make_unique<UdpMsg>(UdpMsg::QualityReport);
            msg->quality_report.ping = now;
            msg->quality_report.frame_advantage = static_cast<int8_t>(_local_advantage);
            SendMsg(std::move(msg));
            _last_quality_report = now;
        }
        if (!_last_stats_time || _last_stats_time + NETWORK_STATS_INTERVAL < now) {
            UpdateNetworkStats();
            _last_stats_time = now;
        }
        // SendMsg updates _last_send for each message, so this fires only after more than 200 ms
        // of silence from this side.
        if (_last_send && _last_send + KEEP_ALIVE_INTERVAL < now) {
            Log("Sending keep alive packet\n");
            SendMsg(std::make_unique<UdpMsg>(UdpMsg::KeepAlive));
        }
        if (_disconnect_timeout && _notify_start && !_notify_sent && _last_recv + _notify_start < now) {
            Log("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n", _notify_start);
            Event event;
            event.type = Event::NetworkInterrupted;
            // The time left before the disconnect: a timeout of 5000 with a notice after 750
            // reports 4250.
            event.disconnect_timeout = static_cast<int32_t>(_disconnect_timeout - _notify_start);
            QueueEvent(event);
            _notify_sent = true;
        }
        // Only the event is queued; the state stays Running until Disconnect is called.
        if (_disconnect_timeout && _last_recv + _disconnect_timeout < now && !_disconnect_reported) {
            Log("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", _disconnect_timeout);
            Event event;
            event.type = Event::Disconnected;
            QueueEvent(event);
            _disconnect_reported = true;
        }
        break;
    case Disconnected:
        if (_shutdown_at && _shutdown_at < now) {
            Log("Shutting down udp connection.\n");
            // With the transport gone, this endpoint claims no more datagrams, and SendInput and
            // OnLoopPoll return at once.
            _transport = nullptr;
            _shutdown_at = 0;
        }
        break;
    default:
        break;
    }
    return true;
}

void UdpProtocol::UpdateNetworkStats()
{
    uint32_t now = timeGetTime();
    if (_stats_start == 0)
        _stats_start = now;
    // Totals since the endpoint began sending, so the rates are long-run averages. 100 packets
    // with 5000 bytes make 2800 + 5000 = 7800 bytes; over 2 s that is 3900 a second, stored as 3.
    int32_t total = _sent_packets * UDP_HEADER_SIZE + _sent_bytes;
    float seconds = static_cast<float>(now - _stats_start) / 1000.0f;
    // The first call sets the start time to now, so no time has passed and the division must be
    // avoided.
    float bps = seconds > 0 ? static_cast<float>(total) / seconds : 0.0f;
    float overhead =
        _sent_bytes ? 100.0f * static_cast<float>(UDP_HEADER_SIZE * _sent_packets) / static_cast<float>(_sent_bytes)
                    : 0.0f;
    _sent_kbps = static_cast<int32_t>(bps / 1024.0f);
    uint32_t elapsed = now - _stats_start;
    Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    UDP Overhead: %.2f "
        "%%.\n",
        static_cast<double>(_sent_kbps), _sent_packets,
        elapsed ? static_cast<double>(_sent_packets) * 1000.0 / elapsed : 0.0, total / 1024.0,
        static_cast<double>(overhead));
}

void UdpProtocol::LogMsg(const char* prefix, const UdpMsg& msg) const
{
    switch (msg.hdr.type) {
    case UdpMsg::SyncRequest:
        Log("%s sync-request (%d).\n", prefix, msg.sync_request.random_request);
        break;
    case UdpMsg::SyncReply:
        Log("%s sync-reply (%d).\n", prefix, msg.sync_reply.random_reply);
        break;
    case UdpMsg::Input:
        Log("%s game-compressed-input (%d, %d) (+ %d bits).\n", prefix, msg.input.start_generation,
            msg.input.start_frame, msg.input.num_bits);
        break;
    case UdpMsg::QualityReport:
        Log("%s quality report.\n", prefix);
        break;
    case UdpMsg::QualityReply:
        Log("%s quality reply.\n", prefix);
        break;
    case UdpMsg::KeepAlive:
        Log("%s keep alive.\n", prefix);
        break;
    case UdpMsg::InputAck:
        Log("%s input ack.\n", prefix);
        break;
    default:
        break;
    }
}

// Keeps the last 10 inputs and 40 advantage pairs in rings: frame 45 goes to slot 5 of each.
// Negative frames use slot 0, since their remainder could index before the array.
void AdvantageTracker::Record(const GameInput& input, int32_t local, int32_t remote)
{
    int32_t frame = input.frame < 0 ? 0 : input.frame;
    _last_inputs[frame % 10] = input;
    _local[frame % 40] = local;
    _remote[frame % 40] = remote;
}

// Compares the two averages and suggests how many frames this side should wait, from 3 to 9, or 0
// for none. Slots that Record has not reached yet are averaged in as they stand.
int32_t AdvantageTracker::Recommend(bool requireIdleInput)
{
    // Shared by all trackers and used only to number the log lines.
    static int iteration = 0;
    float localSum = 0, remoteSum = 0;
    for (int i = 0; i < 40; i++) {
        localSum += static_cast<float>(_local[i]);
        remoteSum += static_cast<float>(_remote[i]);
    }
    float a = localSum / 40.0f;
    float r = remoteSum / 40.0f;
    iteration++;
    // A larger advantage means the other side is further ahead, so this side has nothing to wait
    // for unless the remote average is the greater.
    if (a >= r)
        return 0;
    // Takes half the gap, rounded: averages of -2 here and 6 there give 4. A half rounds away from
    // zero, so 2.5 becomes 3 and passes the next test.
    int sleep = static_cast<int>(std::lround((r - a) / 2.0f));
    Log("iteration %d:  sleep frames is %d\n", iteration, sleep);
    if (sleep < 3)
        return 0;
    if (requireIdleInput) {
        // Compares the recent inputs with slot 0 and refuses the wait if one differs, so that it
        // does not fall into a moment of changing input. Slots of size 0 are passed over.
        for (int i = 1; i < 10; i++) {
            if (_last_inputs[i].size && _last_inputs[0].size && !_last_inputs[i].Equal(_last_inputs[0], true)) {
                Log("iteration %d:  rejecting due to input stuff at position %d...!!!\n", iteration, i);
                return 0;
            }
        }
    }
    (void)_unused;
    return std::min(sleep, 9);
}
