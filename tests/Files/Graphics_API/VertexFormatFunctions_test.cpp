/*
 * Drives the vertex_format_* builtins by name and checks their return values, their error text and
 * the VertexFormat that comes out. The builtins share one format under construction: begin opens
 * it, the add calls extend it, and end closes it and returns the id used to look it up. That state
 * carries over from call to call without being passed, so a test that begins a format also ends it
 * and then deletes the result.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class VertexFormatFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        int32_t id = -1;
        // SetUp runs before each test, but the builtins stay registered between tests, so only the
        // first run has to add them. The id found is not used.
        if (!Function_Find("vertex_format_begin", &id))
            InitVertexFormatFunctions();
    }
};

std::vector<std::string> ErrorsOf(const char* name, const std::vector<BuiltinArg>& args = {})
{
    return CallBuiltin(name, args).errors;
}

TEST_F(VertexFormatFunctions, BuildsAFormatElementByElement)
{
    EXPECT_EQ(CallBuiltin("vertex_format_begin").Number(), -1.0);
    CallBuiltin("vertex_format_add_position");
    CallBuiltin("vertex_format_add_color");
    CallBuiltin("vertex_format_add_texcoord");
    // Type 4 is 16 bytes wide, which gives a stride of 8 + 4 + 8 + 16 = 36. The four elements set
    // the four low bits of elementMask, 15.
    CallBuiltin("vertex_format_add_custom", {4, 5});
    BuiltinCall end = CallBuiltin("vertex_format_end");
    ASSERT_TRUE(end.errors.empty());
    auto id = static_cast<int32_t>(end.Number());
    VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->stride, 36u);
    EXPECT_EQ(format->elementMask, 15u);
    EXPECT_EQ(format->elements[3].usage, static_cast<uint32_t>(VU_TEXCOORD)) << "blend weights become texcoords";
    // The texcoord added before it took index 0, so the custom element, now also a texcoord, gets
    // 1.
    EXPECT_EQ(format->inputElements[3].semanticIndex, 1u);
    CallBuiltin("vertex_format_delete", {id});
    EXPECT_FALSE(VertexFormat_Exists(id));
    EXPECT_TRUE(ErrorsOf("vertex_format_delete", {id}).empty()) << "a second delete does nothing";
}

// Depends on no format being open when it starts. The two custom cases with a bad type or usage
// show that those arguments are refused ahead of the missing format, since only that one error
// comes back.
TEST_F(VertexFormatFunctions, RefusalsWithoutAFormat)
{
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    } cases[] = {
        {"vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
        {"vertex_format_add_position_3d", {}, "vertex_format_add_position_3d(): haven't started a new format."},
        {"vertex_format_add_colour", {}, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_color", {}, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_custom", {1, 1}, "vertex_format_add_custom(): haven't started a new format."},
        {"vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors = ErrorsOf(c.name, c.args);
        // Stops before errors[0] is read from an empty list; it also ends the whole loop, so later
        // cases do not run.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
    }
}

TEST_F(VertexFormatFunctions, RefusalsWhileBuilding)
{
    CallBuiltin("vertex_format_begin");
    std::vector<std::string> errors = ErrorsOf("vertex_format_begin");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "vertex_format_begin(): Can't start a new format, still creating another one.");
    // A format is still open here, yet the count error is the one reported, so the argument count
    // is tested first.
    errors = CallBuiltinWithCount("vertex_format_begin", 1, {1}).errors;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "vertex_format_begin(): Illegal argument count");
    // Thirty-two elements is the limit: adds 0 to 31 succeed and the next is refused, whichever
    // add builtin makes it.
    for (int i = 0; i < 32; i++)
        ASSERT_TRUE(ErrorsOf("vertex_format_add_normal").empty()) << i;
    errors = ErrorsOf("vertex_format_add_normal");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "vertex_format_add_normal(): Too many elements");
    errors = ErrorsOf("vertex_format_add_custom", {1, 1});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "vertex_format_add_custom(): Too many elements");
    // The refused calls left the open format intact: it ends with 32 normals of 12 bytes, a stride
    // of 384.
    auto id = static_cast<int32_t>(CallBuiltin("vertex_format_end").Number());
    EXPECT_EQ(VertexFormat_Find(id)->elementCount, 32);
    EXPECT_EQ(VertexFormat_Find(id)->stride, 32u * 12u);
    CallBuiltin("vertex_format_delete", {id});
}

} // namespace
