/*
 * Tests the VertexFormat functions directly, without the builtins. Elements are appended to a
 * format made with new, and each one moves the stride on by the size of its type. Registering
 * gives the format an id for lookups, while building the input elements derives a second list from
 * the elements and needs no registration. Registered formats are released through
 * VertexFormat_Free or VertexFormat_Shutdown, and those never registered are simply deleted.
 */
#include "Files/Graphics_API/Graphics_VertexFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(VertexFormat, ElementsOffsetsAndMasks)
{
    auto* format = new VertexFormat();
    VertexFormat_AddElement(format, 2, VU_POSITION, 1);
    VertexFormat_AddElement(format, 5, VU_COLOR, 2);
    VertexFormat_AddElement(format, 2, VU_TEXCOORD, 4);
    VertexFormat_Register(format);
    // Types 2, 5 and 2 take 8, 4 and 8 bytes, so the elements start at 0, 8 and 12 and the stride
    // is 20.
    EXPECT_EQ(format->stride, 20u);
    EXPECT_EQ(format->elements[1].offset, 8u);
    EXPECT_EQ(format->elements[2].offset, 12u);
    // The last arguments combine here: 1 | 2 | 4 = 7. usageMask differs, with bits 1, 2 and 4 set
    // for the three usages, 2 + 4 + 16 = 0x16.
    EXPECT_EQ(format->elementMask, 7u);
    EXPECT_EQ(format->usageMask, 0x16u);
    EXPECT_NE(format->id & VERTEX_FORMAT_CUSTOM_BIT, 0u);
    EXPECT_EQ(VertexFormat_Find(static_cast<int32_t>(format->id)), format);
    EXPECT_EQ(VertexFormat_Stride(format->id), 20u);
    EXPECT_TRUE(VertexFormat_HasPositionColour(format->usageMask));
    VertexFormat_Free(format);
}

TEST(VertexFormat, IdsCountUpAndAreNotReused)
{
    auto* a = VertexFormat_Register(new VertexFormat());
    auto* b = VertexFormat_Register(new VertexFormat());
    EXPECT_EQ(b->id, a->id + 1);
    // The id is copied out first because the format must not be read after it is freed.
    int32_t freed = static_cast<int32_t>(a->id);
    VertexFormat_Free(a);
    EXPECT_FALSE(VertexFormat_Exists(freed));
    EXPECT_TRUE(VertexFormat_Exists(static_cast<int32_t>(b->id)));
    auto* c = VertexFormat_Register(new VertexFormat());
    // Freeing a does not bring its id back: the next one still follows b, so a stale id cannot
    // come to name a newer format.
    EXPECT_EQ(c->id, b->id + 1);
    VertexFormat_Free(b);
    VertexFormat_Free(c);
}

TEST(VertexFormat, SemanticIndicesCountEarlierElementsOfTheUsage)
{
    auto* format = new VertexFormat();
    VertexFormat_AddElement(format, 3, VU_POSITION, 1);
    VertexFormat_AddElement(format, 2, VU_TEXCOORD, 2);
    VertexFormat_AddElement(format, 5, VU_COLOR, 4);
    VertexFormat_AddElement(format, 4, VU_TEXCOORD, 8);
    VertexFormat_BuildInputElements(format);
    ASSERT_EQ(format->inputElements.size(), 4u);
    // The index counts per usage and not by position: the first texcoord and the colour both get
    // 0, and the second texcoord gets 1 although a colour lies between them.
    EXPECT_EQ(format->inputElements[1].semanticIndex, 0u);
    EXPECT_EQ(format->inputElements[2].semanticIndex, 0u);
    EXPECT_EQ(format->inputElements[3].semanticIndex, 1u);
    // The three elements before it take 12 + 8 + 4 = 24 bytes.
    EXPECT_EQ(format->inputElements[3].offset, 24u);
    EXPECT_STREQ(VertexFormat_UsageName(format->inputElements[3].usage), "TEXCOORD");
    EXPECT_STREQ(VertexFormat_UsageName(99), "INVALID");
    delete format;
}

TEST(VertexFormat, BuiltInStridesAndUnknownIds)
{
    EXPECT_EQ(VertexFormat_Stride(16), 16u);
    EXPECT_EQ(VertexFormat_Stride(36), 36u);
    // Capturing has to start before the call, as the message for an unknown id goes to stdout. The
    // call still returns a stride, 1 and not 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ(VertexFormat_Stride(0x1000FFF), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid vertex format: 0x1000fff\n");
    // Indexed by type. Types 0 and 7 have no size, and types 5 and 6 are 4 bytes each.
    const uint32_t sizes[] = {0, 4, 8, 12, 16, 4, 4, 0};
    for (uint32_t type = 0; type < 8; type++)
        EXPECT_EQ(VertexFormat_TypeSize(type), sizes[type]) << type;
}

} // namespace

TEST(VertexFormat, FreeingTheInputElementsLeavesTheElements)
{
    auto* format = new VertexFormat();
    VertexFormat_AddElement(format, 3, VU_POSITION, 1);
    VertexFormat_AddElement(format, 5, VU_COLOR, 4);
    VertexFormat_BuildInputElements(format);
    ASSERT_EQ(format->inputElements.size(), 2u);
    VertexFormat_FreeInputElements(format);
    EXPECT_TRUE(format->inputElements.empty());
    // Clearing a vector normally keeps its storage, so a capacity of 0 shows that the memory was
    // given back too.
    EXPECT_EQ(format->inputElements.capacity(), 0u);
    VertexFormat_BuildInputElements(format);
    EXPECT_EQ(format->inputElements.size(), 2u) << "the elements survive and build again";
    delete format;
}

// The current format stays what was last made current, through other formats coming and going,
// until the formats are all freed.
TEST(VertexFormat, TheCurrentFormatLastsUntilTheFormatsAreFreed)
{
    // Holds only if no earlier test in the same process has left a format current.
    EXPECT_EQ(VertexFormat_GetCurrent(), nullptr);
    auto* first = VertexFormat_Register(new VertexFormat());
    auto* second = VertexFormat_Register(new VertexFormat());
    VertexFormat_SetCurrent(first);
    VertexFormat_SetCurrent(second);
    EXPECT_EQ(VertexFormat_GetCurrent(), second);
    // Frees the format that was current before, which must not disturb the present one.
    VertexFormat_Free(first);
    EXPECT_EQ(VertexFormat_GetCurrent(), second);
    // Read before the shutdown, which frees second along with the other registered formats;
    // afterwards only the id may be used.
    const auto secondId = static_cast<int32_t>(second->id);
    VertexFormat_Shutdown();
    EXPECT_EQ(VertexFormat_GetCurrent(), nullptr);
    EXPECT_FALSE(VertexFormat_Exists(secondId));
}
