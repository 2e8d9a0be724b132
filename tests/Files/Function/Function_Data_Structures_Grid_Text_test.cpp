/*
 * Checks the text form of grids in both directions: what ds_grid_write produces, and what
 * ds_grid_read accepts or refuses. Most texts are pieced together from hexadecimal fields: a
 * version, the width, the height, then the cells, each led by its kind. Grids are compared through
 * Dump or by writing them again, and a refused text must leave the target grid as it was.
 */
#include "DsGridFixture.h"
#include "DsTextForm.h"

#include "support/TestValues.h"

namespace {
const char* const kMalformedGrid = "ds_grid_read: the text is truncated or malformed; the data structure is unchanged";

std::string NumberValue(const std::string& bits)
{
    return I32(0) + bits;
}
// The length counts characters, not hexadecimal digits: "6869" goes with 2.
std::string TextValue(const char* hexText, uint32_t length)
{
    return I32(1) + I32(length) + hexText;
}
} // namespace

TEST_F(DsGridBuiltins, WriteGivesVersionSizeAndCellsColumnByColumn)
{
    const double g = Make({{1, "a"}});
    // Written out in full, so this check does not depend on the helpers that build the other
    // expected texts.
    EXPECT_EQ(Run("ds_grid_write", {g}).Text(), "5B020000020000000100000000000000000000000000F03F010000000100000061");
    // Columns in the outer loop: (0,0), (0,1), (1,0), (1,1).
    const double square = Make({{1, "a"}, {2, "b"}});
    EXPECT_EQ(Run("ds_grid_write", {square}).Text(), I32(603) + I32(2) + I32(2) + NumberValue(kOne) +
                                                         NumberValue(kTwo) + TextValue("61", 1) + TextValue("62", 1));
    // A grid without columns still records its height: the text holds the version and both sizes,
    // and no cells.
    const double none = Zeros(0, 3);
    EXPECT_EQ(Run("ds_grid_write", {none}).Text(), I32(603) + I32(0) + I32(3));
}

TEST_F(DsGridBuiltins, TextRoundTripsEveryKindItCarries)
{
    RValue array = ArrayOf({Number(1), Text("x"), ArrayOf({Raw(KIND_INT64, 1LL << 40)})});
    const double g = Make({{1.25, "text", BuiltinArg::Raw(KIND_INT32, -7)},
                           {BuiltinArg::Raw(KIND_INT64, 1LL << 50), BuiltinArg::Raw(KIND_UNDEFINED), array},
                           {BuiltinArg::Raw(KIND_BOOL, 0), "", 0}});
    // The test releases its own array value before the grid is written, so the grid must keep the
    // array alive by itself.
    RValue_Free(&array);
    const std::string text = Run("ds_grid_write", {g}).Text();
    // Starts at 1 x 1, so the read has to resize it to 3 x 3.
    const double copy = Zeros(1, 1);
    Run("ds_grid_read", {copy, text.c_str()});
    EXPECT_EQ(Dump(copy), "1.25 'text' i-7 | l1125899906842624 u [] | false '' 0");
    EXPECT_EQ(Run("ds_grid_write", {copy}).Text(), text);
    EXPECT_NE(Grid(copy)->proxy, nullptr) << "an array read in keeps the grid's proxy";
    // Dump shows this array only as [], so its kind and length are checked on the cell itself, at
    // column 2, row 1.
    const RValue* read = Grid(copy)->Cell(2, 1);
    ASSERT_EQ(RValue_Kind(*read), KIND_ARRAY);
    EXPECT_EQ(read->pArray->GetLength(), 3);
    EXPECT_EQ(Run("ds_grid_get", {copy, 0, 2}).Kind(), KIND_BOOL);
}

TEST_F(DsGridBuiltins, OlderVersionsAndTheLegacyFlagAreRead)
{
    // A legacy value has a double between its kind and its string, whichever kind it is. The 'z'
    // value therefore cuts the first 8 digits, the kind, off TextValue and puts I32(1) and kOne in
    // front; that 1 does not show in the result.
    const struct {
        std::string text;
        bool legacy;
        const char* dump;
    } cases[] = {
        // 601: numbers and strings as today.
        {I32(601) + I32(2) + I32(1) + NumberValue(kTwo) + TextValue("6869", 2), false, "2 'hi'"},
        // 602: an array whose count is 1 is one row of elements.
        {I32(602) + I32(1) + I32(1) + I32(2) + I32(1) + I32(2) + NumberValue(kOne) + NumberValue(kTwo), false, "[]"},
        // Legacy: every value is a kind, a double and a string.
        {I32(603) + I32(1) + I32(2) + I32(0) + kTwo + I32(0) + I32(1) + kOne + TextValue("7A", 1).substr(8), true,
         "2 | 'z'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const double g = Zeros(1, 1);
        if (c.legacy)
            Run("ds_grid_read", {g, c.text.c_str(), 1});
        else
            Run("ds_grid_read", {g, c.text.c_str()});
        EXPECT_EQ(Dump(g), c.dump);
        Run("ds_grid_destroy", {g});
    }
    // Reads the 602 array again because "[]" does not show its length: one row of two elements
    // must give 2.
    const double g = Zeros(1, 1);
    Run("ds_grid_read",
        {g, (I32(602) + I32(1) + I32(1) + I32(2) + I32(1) + I32(2) + NumberValue(kOne) + NumberValue(kTwo)).c_str()});
    const RValue* array = Grid(g)->Cell(0, 0);
    ASSERT_EQ(RValue_Kind(*array), KIND_ARRAY);
    EXPECT_EQ(array->pArray->GetLength(), 2);
}

TEST_F(DsGridBuiltins, BadTextIsAnErrorAndLeavesTheGridAlone)
{
    const std::string good = I32(603) + I32(2) + I32(1) + NumberValue(kOne) + TextValue("61", 1);
    // An I32 field takes 8 digits, so a cut at 12 ends the text halfway through the width. 65536 x
    // 65536 is 2 to the power 32, which wraps to 0 and would pass for a grid that needs no values.
    const struct {
        const char* what;
        std::string text;
    } malformed[] = {
        {"cut in the last value", good.substr(0, good.size() - 2)},
        {"cut in the size", good.substr(0, 12)},
        {"empty", ""},
        {"not hexadecimal", "zz"},
        {"more cells than values", I32(603) + I32(1000) + I32(1000) + NumberValue(kOne)},
        {"a size whose product wraps to 0 in 32 bits", I32(603) + I32(65536) + I32(65536)},
        {"a size past the cell limit", I32(603) + I32(0x7FFFFFFF) + I32(0x7FFFFFFF) + NumberValue(kOne)},
        {"a string longer than the text", I32(603) + I32(1) + I32(1) + I32(1) + I32(1000) + "61"},
        {"an array longer than the text", I32(603) + I32(1) + I32(1) + I32(2) + I32(0x10000000)},
        {"a negative array length", I32(603) + I32(1) + I32(1) + I32(2) + I32(0xFFFFFFFF)},
    };
    // At 2 x 2 this grid matches none of the sizes in the refused texts, so even a resize made
    // before the refusal would show.
    const double g = Make({{"keep", 1}, {2, "me"}});
    const std::string before = Run("ds_grid_write", {g}).Text();
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.what);
        BuiltinCall call = CallBuiltin("ds_grid_read", {g, c.text.c_str()});
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_EQ(call.errors[0], kMalformedGrid);
        EXPECT_EQ(Run("ds_grid_write", {g}).Text(), before);
    }
    // A version of another kind is refused without an error, and changes nothing either.
    for (uint32_t version : {600u, 604u, 303u, 403u}) {
        // 600 and 604 lie just outside 601 to 603, the versions read in these tests. The joined
        // text is a temporary that lives until the call has returned, so its c_str() stays valid
        // throughout.
        BuiltinCall call =
            CallBuiltin("ds_grid_read", {g, (I32(version) + I32(1) + I32(1) + NumberValue(kOne)).c_str()});
        EXPECT_TRUE(call.errors.empty()) << version;
        EXPECT_EQ(Run("ds_grid_write", {g}).Text(), before);
    }
    // A trailing run of text after the cells is not read.
    Run("ds_grid_read", {g, (good + "0000").c_str()});
    // The same grid still takes a valid text after all the refusals, and shrinks to 2 x 1.
    EXPECT_EQ(Dump(g), "1 'a'");
}
