#include "Files/Networking/Network_Packet.h"

#include <cstring>

namespace {
// True when the r bytes (r < 8) could be the start of a header that has not fully arrived.
bool IsHeaderPrefix(const uint8_t* at, size_t r)
{
    uint8_t debug[8];
    uint8_t framed[8];
    Packet_PutWord(debug, DEBUG_PACKET_MAGIC);
    Packet_PutWord(debug + 4, DEBUG_PACKET_MARK);
    Packet_PutWord(framed, PACKET_HEADER_MAGIC);
    Packet_PutWord(framed + 4, PACKET_HEADER_SIZE);
    return std::memcmp(at, debug, r) == 0 || std::memcmp(at, framed, r) == 0;
}

// Where the next debugger packet may begin after a run of bytes that belong to none: the next
// occurrence of the magic, or the last three bytes (a magic cut by the read).
size_t ResyncPoint(const uint8_t* data, size_t end)
{
    for (size_t at = 1; at + 4 <= end; ++at) {
        if (Packet_WordAt(data + at) == DEBUG_PACKET_MAGIC)
            return at;
    }
    return end > 3 ? end - 3 : end;
}

// A debugger packet runs to the next debugger header among the bytes that have arrived, else to
// their end.
size_t DebugPacketEnd(const uint8_t* data, size_t end)
{
    for (size_t at = DEBUG_PACKET_HEADER_SIZE; at + 8 <= end; ++at)
        if (Packet_IsDebugHeader(data + at, end - at))
            return at;
    return end;
}
} // namespace

uint32_t Packet_WordAt(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void Packet_PutWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Packet_WriteHeader(uint8_t* at, uint32_t payloadSize)
{
    Packet_PutWord(at, PACKET_HEADER_MAGIC);
    Packet_PutWord(at + 4, PACKET_HEADER_SIZE);
    Packet_PutWord(at + 8, payloadSize);
}

bool Packet_IsFramedHeader(const uint8_t* at, size_t available)
{
    return available >= 8 && Packet_WordAt(at) == PACKET_HEADER_MAGIC && Packet_WordAt(at + 4) == PACKET_HEADER_SIZE;
}

bool Packet_IsDebugHeader(const uint8_t* at, size_t available)
{
    return available >= 8 && Packet_WordAt(at) == DEBUG_PACKET_MAGIC && Packet_WordAt(at + 4) == DEBUG_PACKET_MARK;
}

PacketCut Packet_Next(const uint8_t* at, size_t r, bool debuggerLink, uint32_t maxPacket)
{
    if (r < 8 && IsHeaderPrefix(at, r))
        return {PacketCutKind::Wait, 0};
    if (Packet_IsFramedHeader(at, r)) {
        if (r < PACKET_HEADER_SIZE)
            return {PacketCutKind::Wait, 0};
        const uint32_t payload = Packet_WordAt(at + 8);
        if (payload > maxPacket)
            return {PacketCutKind::Bad, PACKET_HEADER_SIZE + size_t{payload}};
        const size_t size = PACKET_HEADER_SIZE + size_t{payload};
        return r < size ? PacketCut{PacketCutKind::Wait, 0} : PacketCut{PacketCutKind::Packet, size};
    }
    if (Packet_IsDebugHeader(at, r)) {
        if (debuggerLink)
            return r < DEBUG_PACKET_HEADER_SIZE ? PacketCut{PacketCutKind::Wait, 0}
                                                : PacketCut{PacketCutKind::Packet, DebugPacketEnd(at, r)};
        if (r < PACKET_HEADER_SIZE)
            return {PacketCutKind::Wait, 0};
        // The size counts the header: below it the splitter could not move forward.
        const uint32_t size = Packet_WordAt(at + 8);
        if (size < PACKET_HEADER_SIZE || size - PACKET_HEADER_SIZE > maxPacket)
            return {PacketCutKind::Bad, size};
        return r < size ? PacketCut{PacketCutKind::Wait, 0} : PacketCut{PacketCutKind::Packet, size};
    }
    if (debuggerLink)
        return {PacketCutKind::Skip, ResyncPoint(at, r)};
    return {PacketCutKind::Packet, r};
}
