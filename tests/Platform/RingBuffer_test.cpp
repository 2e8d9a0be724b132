/*
 * Checks that bytes leave the ring in the order they entered, across the end of the storage,
 * through partial transfers and between two threads. Write and Read return how many bytes they
 * moved, which may be fewer than asked, and callers advance by that count. One byte of the size
 * stays unused, so a ring of size 8 is full at 7.
 */
#include "Platform/RingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {
std::vector<uint8_t> Sequence(size_t n, uint8_t first)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}
} // namespace

TEST(RingBuffer, HoldsOneByteLessThanItsSize)
{
    RingBuffer ring(8);
    EXPECT_EQ(ring.GetReadable(), 0u);
    EXPECT_EQ(ring.GetWritable(), 7u);
    auto in = Sequence(10, 1);
    // A write that does not fit is cut short, not refused: the first 7 of the 10 bytes go in, and
    // only a full ring returns 0.
    EXPECT_EQ(ring.Write(in.data(), 10), 7u);
    EXPECT_EQ(ring.GetReadable(), 7u);
    EXPECT_EQ(ring.GetWritable(), 0u);
    EXPECT_EQ(ring.Write(in.data(), 1), 0u);

    std::vector<uint8_t> out(10, 0);
    EXPECT_EQ(ring.Read(out.data(), 10), 7u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7), std::vector<uint8_t>(in.begin(), in.begin() + 7));
    EXPECT_EQ(ring.Read(out.data(), 1), 0u);
    EXPECT_EQ(ring.GetWritable(), 7u);
}

TEST(RingBuffer, WrapsAroundTheEnd)
{
    // Size 8 is the plain case; 10 and 13 catch a modulo taken in 32 bits when the ring size
    // does not divide 2^32.
    for (uint64_t size : {8u, 10u, 13u}) {
        SCOPED_TRACE(size);
        RingBuffer ring(size);
        auto first = Sequence(5, 100);
        std::vector<uint8_t> out(size);
        ASSERT_EQ(ring.Write(first.data(), 5), 5u);
        ASSERT_EQ(ring.Read(out.data(), 5), 5u);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), first);

        // From position 5 onwards: the write continues at the start of the storage.
        uint32_t n = static_cast<uint32_t>(size) - 2;
        // For size 10, n is 8: five bytes fill slots 5 to 9 and three continue in slots 0 to 2,
        // which leaves both positions at 3 after the read.
        auto second = Sequence(n, 200);
        ASSERT_EQ(ring.Write(second.data(), n), n);
        EXPECT_EQ(ring.GetReadable(), n);
        EXPECT_EQ(ring.GetWritable(), 1u);
        ASSERT_EQ(ring.Read(out.data(), static_cast<uint32_t>(size)), n);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), second);

        // And once more, from a read position past the start.
        auto third = Sequence(static_cast<size_t>(size) - 1, 7);
        ASSERT_EQ(ring.Write(third.data(), static_cast<uint32_t>(third.size())), third.size());
        ASSERT_EQ(ring.Read(out.data(), static_cast<uint32_t>(size)), third.size());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + third.size()), third);
        EXPECT_EQ(ring.GetReadable(), 0u);
    }
}

TEST(RingBuffer, PartialReadsKeepTheOrder)
{
    RingBuffer ring(8);
    auto in = Sequence(5, 1);
    ASSERT_EQ(ring.Write(in.data(), 5), 5u);
    uint8_t a[2] = {};
    uint8_t b[3] = {};
    ASSERT_EQ(ring.Read(a, 2), 2u);
    EXPECT_EQ(ring.GetReadable(), 3u);
    // Space is free again as soon as it is read: 8 - 1 - 3 = 4.
    EXPECT_EQ(ring.GetWritable(), 4u);
    ASSERT_EQ(ring.Read(b, 3), 3u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[2], 5);
}

TEST(RingBuffer, DegenerateSizesHoldNothing)
{
    // Size 1 has only the unused byte. For size 0, an unsigned size - 1 would wrap to a huge
    // number, so both must report no room.
    for (uint64_t size : {0u, 1u}) {
        SCOPED_TRACE(size);
        RingBuffer ring(size);
        uint8_t byte = 42;
        EXPECT_EQ(ring.GetWritable(), 0u);
        EXPECT_EQ(ring.GetReadable(), 0u);
        EXPECT_EQ(ring.Write(&byte, 1), 0u);
        EXPECT_EQ(ring.Read(&byte, 1), 0u);
    }
}

TEST(RingBuffer, ProducerAndConsumerThreadsKeepByteOrder)
{
    constexpr size_t kTotal = 1 << 20;
    // The total is 255 laps of 4099 bytes plus 3331, so both threads cross the end of the storage
    // many times.
    RingBuffer ring(4099);
    std::vector<uint8_t> source(kTotal);
    // i * 7 alone repeats every 256 bytes; the i / 251 term shifts the pattern, so a block
    // displaced by 256 bytes is noticed too.
    for (size_t i = 0; i < kTotal; ++i)
        source[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);

    std::thread producer([&] {
        size_t sent = 0;
        size_t chunk = 1;
        while (sent < kTotal) {
            uint32_t n = static_cast<uint32_t>(std::min(chunk, kTotal - sent));
            uint32_t written = ring.Write(source.data() + sent, n);
            // Advances by what was accepted, so the rest of a short write is offered again in the
            // next round.
            sent += written;
            chunk = chunk % 1000 + 37;
            if (written == 0)
                std::this_thread::yield();
        }
    });
    std::vector<uint8_t> received;
    received.reserve(kTotal);
    std::vector<uint8_t> buffer(3000);
    size_t chunk = 1;
    while (received.size() < kTotal) {
        uint32_t got = ring.Read(buffer.data(), static_cast<uint32_t>(chunk));
        received.insert(received.end(), buffer.begin(), buffer.begin() + got);
        // Varies the read size up to 2899 + 53 = 2952, which must stay within the 3000 bytes of
        // the buffer.
        chunk = chunk % 2900 + 53;
        if (got == 0)
            std::this_thread::yield();
    }
    // The loop above ends only when the whole total has arrived, so the producer has nothing left
    // to write and the join cannot block on a full ring.
    producer.join();
    EXPECT_EQ(ring.GetReadable(), 0u);
    ASSERT_EQ(received.size(), kTotal);
    EXPECT_TRUE(received == source);
}
