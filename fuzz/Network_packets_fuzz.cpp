// Feeds arbitrary bytes, cut into reads of a size the first byte picks, through the packet
// splitter the way a stream socket carries them: a cut never runs past what has arrived, every
// cut moves forward, and what waits for the rest of a packet stays within one packet and a read.

#include "Files/Networking/Network_Packet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool debuggerLink = (data[0] & 0x80) != 0;
    const size_t readSize = 1 + (data[0] & 0x3F);
    // A small largest packet, so that waiting and refusing both happen.
    const uint32_t maxPacket = 64u << (data[0] & 0x03);
    std::vector<uint8_t> carry;
    for (size_t at = 1; at < size; at += readSize) {
        const size_t n = size - at < readSize ? size - at : readSize;
        carry.insert(carry.end(), data + at, data + at + n);
        size_t pos = 0;
        while (pos < carry.size()) {
            const size_t r = carry.size() - pos;
            // An exact copy of what has arrived, so that a read past it is caught.
            std::vector<uint8_t> view(carry.begin() + static_cast<std::ptrdiff_t>(pos), carry.end());
            const PacketCut cut = Packet_Next(view.data(), r, debuggerLink, maxPacket);
            if (cut.kind == PacketCutKind::Wait)
                break;
            if (cut.kind == PacketCutKind::Bad) {
                // The connection is dropped: nothing more is read from it.
                return 0;
            }
            if (cut.size == 0 || cut.size > r)
                __builtin_trap();
            pos += cut.size;
        }
        carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(pos));
        if (carry.size() > PACKET_HEADER_SIZE + maxPacket + readSize)
            __builtin_trap();
    }
    return 0;
}
