/*
 * Converts UdpMsg records to and from their byte layout. Write and Read go through the fields in
 * the same order, using small cursors that put the low byte first, and both get the body length of
 * a type from BodySize. Read settles the length before it moves the cursor through the body, since
 * the cursors have no bounds of their own.
 */
#include "multiplayer/lib/network/udp_msg.h"

#include "multiplayer/lib/game_input.h"

#include <cstring>

namespace {
// Bits are rounded up to whole bytes: 9 bits give 51 + 2 = 53. A body of 0 is valid for KeepAlive,
// so an unknown type answers -1 instead.
int BodySize(uint8_t type, int numBits)
{
    switch (type) {
    case UdpMsg::SyncRequest:
        return 7;
    case UdpMsg::SyncReply:
        return 4;
    case UdpMsg::Input:
        return UDP_MSG_INPUT_FIXED + (numBits + 7) / 8;
    case UdpMsg::QualityReport:
        return 5;
    case UdpMsg::QualityReply:
        return 4;
    case UdpMsg::KeepAlive:
        return 0;
    case UdpMsg::InputAck:
        return 8;
    default:
        return -1;
    }
}

// Advances without a limit; the caller's buffer must hold the whole message.
struct Writer {
    uint8_t* p;
    void U8(uint8_t v) { *p++ = v; }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
};

struct Reader {
    const uint8_t* p;
    uint8_t U8() { return *p++; }
    uint16_t U16()
    {
        // The low byte is read in its own statement because C++ does not fix which operand of | is
        // evaluated first.
        uint16_t lo = U8();
        return static_cast<uint16_t>(lo | (U8() << 8));
    }
    uint32_t U32()
    {
        uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
};

// The flag takes bit 0 and the generation the 31 bits above it: generation 3, disconnected, packs
// to 7.
uint32_t PackStatus(const ConnectStatus& status)
{
    return (status.disconnected ? 1u : 0u) | (static_cast<uint32_t>(status.generation) << 1);
}

ConnectStatus UnpackStatus(uint32_t packed, int32_t lastFrame)
{
    ConnectStatus status;
    status.disconnected = (packed & 1u) != 0;
    // The signed shift brings back negative generations: -1 is packed as 0xFFFFFFFE and returns as
    // -1.
    status.generation = static_cast<int32_t>(packed) >> 1;
    status.last_frame = lastFrame;
    return status;
}
} // namespace

int UdpMsg::PacketSize() const
{
    return UDP_MSG_HEADER_SIZE + BodySize(hdr.type, input.num_bits);
}

int UdpMsg::Write(uint8_t* out) const
{
    Writer w{out};
    w.U32(hdr.sender_id);
    w.U8(hdr.queue);
    w.U16(hdr.magic);
    w.U16(hdr.sequence_number);
    w.U8(hdr.type);
    w.U16(hdr.one);
    switch (hdr.type) {
    case SyncRequest:
        w.U32(sync_request.random_request);
        // Three zero bytes fill the body up to the 7 that BodySize gives; Read does not look at
        // them.
        w.U16(0);
        w.U8(0);
        break;
    case SyncReply:
        w.U32(sync_reply.random_reply);
        break;
    case Input:
        for (const ConnectStatus& status : input.peer_connect_status) {
            w.U32(PackStatus(status));
            w.U32(static_cast<uint32_t>(status.last_frame));
        }
        w.U32(static_cast<uint32_t>(input.start_generation));
        w.U32(static_cast<uint32_t>(input.start_frame));
        w.U32(static_cast<uint32_t>(input.ack_generation));
        // The flag and the frame share one word, so frame 10 with a disconnect request is sent as
        // 21.
        w.U32((input.disconnect_requested ? 1u : 0u) | (static_cast<uint32_t>(input.ack_frame) << 1));
        w.U16(input.num_bits);
        w.U8(input.input_size);
        // The cursor is not moved past the bits, so they must stay the last field.
        std::memcpy(w.p, input.bits, static_cast<size_t>((input.num_bits + 7) / 8));
        break;
    case QualityReport:
        w.U8(static_cast<uint8_t>(quality_report.frame_advantage));
        w.U32(quality_report.ping);
        break;
    case QualityReply:
        w.U32(quality_reply.pong);
        break;
    case InputAck:
        w.U32(static_cast<uint32_t>(input_ack.ack_generation));
        w.U32(static_cast<uint32_t>(input_ack.ack_frame) & 0x7FFFFFFFu);
        break;
    default:
        break;
    }
    return PacketSize();
}

bool UdpMsg::Read(const uint8_t* data, int length, UdpMsg* msg, const char** reason)
{
    if (length < UDP_MSG_HEADER_SIZE) {
        *reason = "shorter than the header";
        return false;
    }
    Reader r{data};
    msg->hdr.sender_id = r.U32();
    msg->hdr.queue = r.U8();
    msg->hdr.magic = r.U16();
    msg->hdr.sequence_number = r.U16();
    msg->hdr.type = r.U8();
    msg->hdr.one = r.U16();
    int numBits = 0;
    if (msg->hdr.type == Input) {
        if (length < UDP_MSG_HEADER_SIZE + UDP_MSG_INPUT_FIXED) {
            *reason = "input message shorter than its fields";
            return false;
        }
        // The bit count is needed before the body length is known, so it is picked out by
        // position: 12 header bytes plus 51 fixed bytes, less the 3 that hold the count and the
        // input size, is 60.
        numBits = data[60] | (data[61] << 8);
        // At most 4095 bits pass, which take 512 bytes and just fit the bits array.
        if (numBits >= MAX_COMPRESSED_BITS) {
            *reason = "too many input bits";
            return false;
        }
    }
    int body = BodySize(msg->hdr.type, numBits);
    if (body < 0) {
        *reason = "unknown message type";
        return false;
    }
    // A longer datagram is accepted and its extra bytes are ignored.
    if (length < UDP_MSG_HEADER_SIZE + body) {
        *reason = "shorter than its type requires";
        return false;
    }
    switch (msg->hdr.type) {
    case SyncRequest:
        msg->sync_request.random_request = r.U32();
        break;
    case SyncReply:
        msg->sync_reply.random_reply = r.U32();
        break;
    case Input: {
        for (ConnectStatus& status : msg->input.peer_connect_status) {
            // Read separately so that the packed word is taken before the last frame that follows
            // it.
            uint32_t packed = r.U32();
            status = UnpackStatus(packed, static_cast<int32_t>(r.U32()));
        }
        msg->input.start_generation = static_cast<int32_t>(r.U32());
        msg->input.start_frame = static_cast<int32_t>(r.U32());
        msg->input.ack_generation = static_cast<int32_t>(r.U32());
        uint32_t ack = r.U32();
        msg->input.disconnect_requested = (ack & 1u) != 0;
        msg->input.ack_frame = static_cast<int32_t>(ack) >> 1;
        msg->input.num_bits = r.U16();
        msg->input.input_size = r.U8();
        // Size 0 is allowed when there are no bits, as in a message that carries only an
        // acknowledgement and the statuses.
        if (msg->input.input_size > GameInput::MaxBytes || (numBits > 0 && msg->input.input_size == 0)) {
            *reason = "input size beyond the input record";
            return false;
        }
        // Clears the bytes beyond the copied ones, whatever the record held before.
        std::memset(msg->input.bits, 0, sizeof msg->input.bits);
        std::memcpy(msg->input.bits, r.p, static_cast<size_t>((numBits + 7) / 8));
        break;
    }
    case QualityReport:
        msg->quality_report.frame_advantage = static_cast<int8_t>(r.U8());
        msg->quality_report.ping = r.U32();
        break;
    case QualityReply:
        msg->quality_reply.pong = r.U32();
        break;
    case InputAck:
        msg->input_ack.ack_generation = static_cast<int32_t>(r.U32());
        msg->input_ack.ack_frame = static_cast<int32_t>(r.U32() & 0x7FFFFFFFu);
        break;
    default:
        break;
    }
    return true;
}
