#pragma once
// The peer protocol's datagram: a 12-byte header and a body by type, little-endian. Reading checks
// every message against its length and the input record's size before anything is taken from it.

#include "multiplayer/lib/sync.h"

#include <cstdint>

constexpr int MAX_COMPRESSED_BITS = 4096;
constexpr int UDP_MSG_HEADER_SIZE = 12;
constexpr int UDP_MSG_INPUT_FIXED = 51; // the Input body before its bits

struct UdpMsg {
    enum MsgType : uint8_t {
        Invalid = 0,
        SyncRequest = 1,
        SyncReply = 2,
        Input = 3,
        QualityReport = 4,
        QualityReply = 5,
        KeepAlive = 6,
        InputAck = 7,
    };

    struct {
        uint32_t sender_id = 0;
        uint8_t queue = 0;
        uint16_t magic = 0;
        uint16_t sequence_number = 0;
        uint8_t type = 0;
        uint16_t one = 1;
    } hdr;

    struct {
        uint32_t random_request = 0;
    } sync_request;
    struct {
        uint32_t random_reply = 0;
    } sync_reply;
    struct {
        int8_t frame_advantage = 0;
        uint32_t ping = 0;
    } quality_report;
    struct {
        uint32_t pong = 0;
    } quality_reply;
    struct {
        ConnectStatus peer_connect_status[UDP_MSG_MAX_PLAYERS];
        int32_t start_generation = 0;
        int32_t start_frame = 0;
        int32_t ack_generation = 0;
        bool disconnect_requested = false;
        int32_t ack_frame = 0;
        uint16_t num_bits = 0;
        uint8_t input_size = 0;
        uint8_t bits[MAX_COMPRESSED_BITS / 8] = {};
    } input;
    struct {
        int32_t ack_generation = 0;
        int32_t ack_frame = 0;
    } input_ack;

    explicit UdpMsg(uint8_t type = Invalid) { hdr.type = type; }
    // Bytes this message occupies on the wire.
    int PacketSize() const;
    // Writes the message; answers its size (at most UDP_MSG_MAX_SIZE).
    int Write(uint8_t* out) const;
    // Reads a received datagram; false (with the reason) for a malformed one.
    static bool Read(const uint8_t* data, int length, UdpMsg* msg, const char** reason);
};

constexpr int UDP_MSG_MAX_SIZE = UDP_MSG_HEADER_SIZE + UDP_MSG_INPUT_FIXED + MAX_COMPRESSED_BITS / 8;
