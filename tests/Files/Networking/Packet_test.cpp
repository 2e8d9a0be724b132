// The packet splitter: framed packets, raw blocks, headers cut by the read, and sizes no packet may have.
#include "Files/Networking/Network_Packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The announced size goes into the header as given and need not match the payload, which lets a
// case announce 4 GiB and carry nothing.
std::vector<uint8_t> Framed(const std::string& payload, uint32_t announced)
{
    std::vector<uint8_t> bytes(PACKET_HEADER_SIZE);
    Packet_WriteHeader(bytes.data(), announced);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> Framed(const std::string& payload)
{
    return Framed(payload, static_cast<uint32_t>(payload.size()));
}

// Three words overwrite the first 12 of total filler bytes, so total must be at least 12. sizeWord
// is independent of it: Debug(20, 24) leaves 4 bytes after the packet.
std::vector<uint8_t> Debug(uint32_t sizeWord, size_t total)
{
    std::vector<uint8_t> bytes(total, 0x55);
    Packet_PutWord(bytes.data(), DEBUG_PACKET_MAGIC);
    Packet_PutWord(bytes.data() + 4, DEBUG_PACKET_MARK);
    Packet_PutWord(bytes.data() + 8, sizeWord);
    return bytes;
}

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t available; // bytes that have arrived (0: all of them)
    bool debuggerLink;
    PacketCutKind kind;
    // Expected cut: 0 while waiting, and for a bad packet the size its header claims, with the
    // header counted in for framed ones.
    size_t size;
};
} // namespace

TEST(PacketSplitter, CutsEveryKindOfBlock)
{
    // 17 bytes, 12 of header and 5 of payload; three of the rows show the splitter only the first
    // 14, 10 or 3.
    const std::vector<uint8_t> hello = Framed("hello");
    // On the debugger link a size word of 0 does not matter and all 40 bytes are one packet. Of 20
    // stray bytes 17 are skipped, which keeps 3, one fewer than a whole magic word.
    const Case cases[] = {
        {"whole framed packet", hello, 0, false, PacketCutKind::Packet, 17},
        {"framed packet cut in its payload", hello, 14, false, PacketCutKind::Wait, 0},
        {"framed header cut after 10 bytes", hello, 10, false, PacketCutKind::Wait, 0},
        {"framed header cut after 3 bytes", hello, 3, false, PacketCutKind::Wait, 0},
        {"empty framed packet", Framed(""), 0, false, PacketCutKind::Packet, 12},
        {"30 raw bytes", std::vector<uint8_t>(30, 'R'), 0, false, PacketCutKind::Packet, 30},
        {"8 raw bytes", std::vector<uint8_t>(8, 'R'), 0, false, PacketCutKind::Packet, 8},
        {"magic with another second word",
         [] {
             // The first word still matches but the second does not, so the block is taken whole:
             // 12 + 1 = 13 bytes.
             std::vector<uint8_t> b = Framed("x");
             Packet_PutWord(b.data() + 4, 13);
             return b;
         }(),
         0, false, PacketCutKind::Packet, 13},
        {"size over the largest packet", Framed("", NETWORK_MAX_PACKET + 1), 0, false, PacketCutKind::Bad,
         PACKET_HEADER_SIZE + NETWORK_MAX_PACKET + 1},
        {"size of 4 GiB", Framed("", 0xFFFFFFFFu), 0, false, PacketCutKind::Bad, PACKET_HEADER_SIZE + 0xFFFFFFFFull},
        {"largest packet announced, not yet here", Framed("abc", NETWORK_MAX_PACKET), 0, false, PacketCutKind::Wait, 0},
        {"debugger header with its size", Debug(20, 24), 0, false, PacketCutKind::Packet, 20},
        {"debugger header sized below its header", Debug(4, 24), 0, false, PacketCutKind::Bad, 4},
        {"debugger header sized 0", Debug(0, 24), 0, false, PacketCutKind::Bad, 0},
        {"debugger packet on the link runs to its end", Debug(0, 40), 0, true, PacketCutKind::Packet, 40},
        {"stray bytes on the debugger link", std::vector<uint8_t>(20, 'x'), 0, true, PacketCutKind::Skip, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t r = c.available != 0 ? c.available : c.bytes.size();
        const PacketCut cut = Packet_Next(c.bytes.data(), r, c.debuggerLink, NETWORK_MAX_PACKET);
        EXPECT_EQ(cut.kind, c.kind);
        EXPECT_EQ(cut.size, c.size);
    }
}

TEST(PacketSplitter, TwoPacketsInOneReadComeApartInOrder)
{
    // 12 + 3 = 15 bytes, then 12 + 6 = 18, so the buffer holds 33 and the second cut starts at
    // offset 15.
    std::vector<uint8_t> bytes = Framed("one");
    const std::vector<uint8_t> two = Framed("second");
    bytes.insert(bytes.end(), two.begin(), two.end());
    const PacketCut first = Packet_Next(bytes.data(), bytes.size(), false, NETWORK_MAX_PACKET);
    // Fatal on failure, because the next call uses first.size as its offset.
    ASSERT_EQ(first.kind, PacketCutKind::Packet);
    EXPECT_EQ(first.size, 15u);
    const PacketCut second =
        Packet_Next(bytes.data() + first.size, bytes.size() - first.size, false, NETWORK_MAX_PACKET);
    ASSERT_EQ(second.kind, PacketCutKind::Packet);
    EXPECT_EQ(second.size, 18u);
    EXPECT_EQ(first.size + second.size, bytes.size());
}
