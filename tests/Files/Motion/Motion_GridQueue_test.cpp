#include "Files/Motion/Motion_GridQueue.h"

#include <gtest/gtest.h>

TEST(MotionGridQueueTest, GrowsByDoublingAndKeepsOrderAcrossTheWrap)
{
    MotionGridQueue queue;
    queue.Reset();
    EXPECT_EQ(queue.Capacity(), 4096u);
    // Move the head forward so that the entries wrap around the buffer's end before it grows.
    for (int32_t i = 0; i < 3000; ++i)
        queue.Push(-1);
    for (int32_t i = 0; i < 3000; ++i)
        EXPECT_EQ(queue.Pop(), -1);
    int32_t next = 0;
    for (; next < 10000; ++next)
        queue.Push(next);
    EXPECT_EQ(queue.Capacity(), 16384u);
    for (int32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(queue.Pop(), i);
    EXPECT_TRUE(queue.Empty());

    queue.Push(7);
    queue.Reset();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Capacity(), 16384u);
}
