#include "Platform/RingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {
} // namespace

TEST(RingBuffer, ProducerAndConsumerThreadsKeepByteOrder)
{
    constexpr size_t kTotal = 1 << 20;
    RingBuffer ring(4099);
    std::vector<uint8_t> source(kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        source[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);

    std::thread producer([&] {
        size_t sent = 0;
        size_t chunk = 1;
        while (sent < kTotal) {
            uint32_t n = static_cast<uint32_t>(std::min(chunk, kTotal - sent));
            uint32_t written = ring.Write(source.data() + sent, n);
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
        chunk = chunk % 2900 + 53;
        if (got == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(ring.GetReadable(), 0u);
    ASSERT_EQ(received.size(), kTotal);
    EXPECT_TRUE(received == source);
}
