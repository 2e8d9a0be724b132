// Typed access that fits in place takes a shorter road than wrapping, growing and non-number
// values; both roads must store the same bytes and read back the same values. A wrap buffer (the
// general road) is the reference for a fixed one (the short road) over awkward numbers of every
// fixed-width type.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
// Gives the integer-kind inputs, whose conversion starts from v64 and not from a double.
RValue Int64(int64_t value)
{
    RValue v{};
    v.v64 = value;
    v.kind = KIND_INT64;
    return v;
}

TEST(IBufferInPlace, ShortRoadMatchesTheGeneralRoad)
{
    const int32_t types[] = {BUFFER_U8,  BUFFER_S8,  BUFFER_U16, BUFFER_S16,  BUFFER_U32, BUFFER_S32,
                             BUFFER_F16, BUFFER_F32, BUFFER_F64, BUFFER_BOOL, BUFFER_U64};
    const double inf = std::numeric_limits<double>::infinity();
    // Most values sit just outside a type's range: 300.7 for a byte, -129.9 for S8, 65536 for U16,
    // -32769 for S16, 4294967301 for U32 and -2147483649 for S32. 0.49999 and 0.5 sit on either
    // side of a switch at one half.
    const RValue values[] = {Number(0),
                             Number(-1),
                             Number(300.7),
                             Number(-129.9),
                             Number(65536),
                             Number(-32769),
                             Number(4294967296.0 + 5),
                             Number(-2147483649.0),
                             Number(1e300),
                             Number(-1e300),
                             Number(inf),
                             Number(-inf),
                             Number(std::nan("")),
                             Number(3.4028235e38),
                             Number(0.49999),
                             Number(0.5),
                             Int64(-7),
                             Int64(int64_t{1} << 40)};
    for (int32_t type : types) {
        for (const RValue& value : values) {
            SCOPED_TRACE("type " + std::to_string(type) + " value " + std::to_string(value.val) + " kind " +
                         std::to_string(value.kind));
            // Sixteen bytes hold any of these types from position 0, so the wrap buffer never
            // really wraps and a difference can come only from the road taken. A fresh pair for
            // each value keeps earlier bytes out of the comparison.
            Buffer_Standard fixed(16, BUFFER_FIXED, 1);
            Buffer_Standard wrap(16, BUFFER_WRAP, 1);
            ASSERT_EQ(fixed.Write(type, &value), 0);
            ASSERT_EQ(wrap.Write(type, &value), 0);
            // All 16 bytes are compared, so a stray write behind the element would show too.
            EXPECT_EQ(std::vector<uint8_t>(fixed.m_pData, fixed.m_pData + 16),
                      std::vector<uint8_t>(wrap.m_pData, wrap.m_pData + 16));
            EXPECT_EQ(fixed.m_Position, wrap.m_Position);
            EXPECT_EQ(fixed.m_UsedSize, wrap.m_UsedSize);
            fixed.Seek(0, 0);
            wrap.Seek(0, 0);
            RValue a{}, b{};
            // Starting from undefined shows that Read itself set the kind.
            a.kind = b.kind = KIND_UNDEFINED;
            ASSERT_EQ(fixed.Read(type, &a), 0);
            ASSERT_EQ(wrap.Read(type, &b), 0);
            EXPECT_EQ(a.kind, b.kind);
            // Comparing bits lets NaN match itself, and it tells -0 from 0, which comparing val
            // would not.
            EXPECT_EQ(a.v64, b.v64) << "the same payload bits";
        }
    }
}

TEST(IBufferInPlace, ReadsIntoAHeldReferenceReleaseItAndTheLastElementFits)
{
    Buffer_Standard buffer(8, BUFFER_FIXED, 1);
    const RValue value = Number(2.5);
    ASSERT_EQ(buffer.Write(BUFFER_F64, &value), 0);
    // The double filled all eight bytes, so even one more byte is refused with -2.
    EXPECT_EQ(buffer.Write(BUFFER_U8, &value), -2) << "nothing fits after the last element";
    buffer.Seek(0, 0);
    RValue out{};
    out.kind = KIND_UNDEFINED;
    // The output owns a string when the read starts, so Read has to let go of it before storing
    // the number; overwriting the kind alone would lose the reference.
    KKSetString(&out, "held");
    ASSERT_EQ(buffer.Read(BUFFER_F64, &out), 0);
    EXPECT_EQ(out.kind, static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(out.val, 2.5);
    RValue past{};
    past.kind = KIND_UNDEFINED;
    EXPECT_EQ(buffer.Read(BUFFER_U8, &past), -1);
    // A failed read still writes its output: -3 goes with the return code -1.
    EXPECT_EQ(past.val, -3.0);
}
} // namespace
