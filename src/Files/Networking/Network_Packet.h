#pragma once
// The engine's packet framing on streams and datagrams, and the splitter that cuts received bytes
// into packets. Every size word comes from the network, so the splitter checks it against the most
// a packet may hold before anything is sized by it.

#include <cstddef>
#include <cstdint>

// PacketHeader: {u32 0xDEADC0DE, u32 12, u32 payload size} before a framed payload.
constexpr uint32_t PACKET_HEADER_MAGIC = 0xDEADC0DEu;
constexpr uint32_t PACKET_HEADER_SIZE = 12;
// DebugPacketHeader: {u32 0xBE11C0DE, u32 44, u32 ...} of the debugger link.
constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DEu;
constexpr uint32_t DEBUG_PACKET_MARK = 44;
// Magic, 44, a word the editor keeps for itself, and the command.
constexpr uint32_t DEBUG_PACKET_HEADER_SIZE = 16;
// The largest payload one packet or WebSocket message may carry (16 MiB); larger announcements
// are refused, so a peer cannot make the receiver reserve memory it names.
constexpr uint32_t NETWORK_MAX_PACKET = 16u * 1024u * 1024u;

uint32_t Packet_WordAt(const uint8_t* at);
void Packet_PutWord(uint8_t* at, uint32_t value);
// Writes the 12-byte header of a payload of that size.
void Packet_WriteHeader(uint8_t* at, uint32_t payloadSize);
bool Packet_IsFramedHeader(const uint8_t* at, size_t available);
bool Packet_IsDebugHeader(const uint8_t* at, size_t available);

enum class PacketCutKind {
    Packet, // the next `size` bytes are one packet
    Wait,   // a packet has begun but not fully arrived: keep the bytes for the next read
    Skip,   // `size` bytes that start no packet (debugger links only): drop them
    Bad,    // a header announces a size that no packet may have
};

struct PacketCut {
    PacketCutKind kind;
    size_t size;
};

// The next cut of the r bytes at `at`. A framed header gives header plus payload; a debugger
// header on a debugger link runs to the next debugger header (its third word is no size), and on
// any other socket its third word is the whole packet's size. Bytes that begin with neither are one
// packet, except that a few bytes that could be a header cut by the read wait for the rest.
// maxPacket bounds the payload a header may announce.
PacketCut Packet_Next(const uint8_t* at, size_t r, bool debuggerLink, uint32_t maxPacket);
