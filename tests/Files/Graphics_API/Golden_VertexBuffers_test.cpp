// Vertex buffers built and drawn by script on the headless OpenGL device, compared with golden
// images: every primitive type with vertex colours, a frozen buffer drawn twice through the world
// matrix, and gpu_* states changing what the same buffers draw.

#include "GraphicsFixture.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_Gpu.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "support/BuiltinHarness.h"
#include "support/GoldenImage.h"

#include <string>
#include <vector>

namespace {
// One vertex as the script functions take it. Alpha is passed apart from the colour, and its
// default of 1 lets four values in braces stand for an opaque point.
struct Point {
    double x, y, z;
    uint32_t colour; // 0xBBGGRR
    double alpha = 1.0;
};

// Builds vertex buffers through the script functions on a cleared 64 x 64 target. SetUp registers
// the functions and makes the shared format, Build fills a buffer in that format, and Draw submits
// it without a texture.
class GoldenVertexBuffers : public GlScreen<0xFF402020> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        // A failed assertion in the base SetUp returns only from that function, so it is checked
        // here before script functions run without a started device.
        if (HasFatalFailure())
            return;
        int32_t id = -1;
        // The functions are registered only when the lookup fails, so a second test in the same
        // process does not register them again. The id itself is not used.
        if (!Function_Find("vertex_begin", &id)) {
            InitBufferFunctions();
            InitVertexBufferFunctions();
            InitVertexFormatFunctions();
        }
        if (!Function_Find("gpu_set_blendmode", &id)) {
            // The gpu functions are registered while the major version reads 2. The earlier value
            // is put back straight after, so the change does not reach the tests.
            const int32_t major = g_GameMajorVersion;
            g_GameMajorVersion = 2;
            InitGpuFunctions();
            g_GameMajorVersion = major;
        }
        // Position first, then colour: Build has to write each vertex in this same order.
        CallBuiltin("vertex_format_begin");
        CallBuiltin("vertex_format_add_position_3d");
        CallBuiltin("vertex_format_add_colour");
        m_format = static_cast<int32_t>(CallBuiltin("vertex_format_end").Number());
    }
    void TearDown() override
    {
        // Buffers and formats are released first, while the device still runs; the base TearDown
        // stops it.
        VertexBuffer_FreeAll();
        VertexFormat_Shutdown();
        GlScreen::TearDown();
    }
    // A finished vertex buffer of the points, written by script.
    int32_t Build(const std::vector<Point>& points)
    {
        // The returned number names the buffer in the calls that follow. The buffer is not freed
        // by the caller but by VertexBuffer_FreeAll in TearDown.
        const auto buffer = static_cast<int32_t>(CallBuiltin("vertex_create_buffer").Number());
        CallBuiltin("vertex_begin", {buffer, m_format});
        for (const Point& p : points) {
            CallBuiltin("vertex_position_3d", {buffer, p.x, p.y, p.z});
            CallBuiltin("vertex_colour", {buffer, double(p.colour), p.alpha});
        }
        CallBuiltin("vertex_end", {buffer});
        return buffer;
    }
    void Draw(int32_t buffer, int32_t type)
    {
        // The -1 stands for no texture, so the vertex colours alone decide what is drawn.
        const BuiltinCall call = CallBuiltin("vertex_submit", {buffer, type, -1});
        EXPECT_TRUE(call.errors.empty()) << (call.errors.empty() ? "" : call.errors[0]);
    }
    static std::vector<Point> Rect(double x0, double y0, double x1, double y1, uint32_t colour, double z = 0,
                                   double alpha = 1)
    {
        // Both triangles run clockwise on screen, where y grows downwards: top left, top right,
        // bottom left, then top right, bottom right, bottom left. The culling check relies on this
        // order.
        return {{x0, y0, z, colour, alpha}, {x1, y0, z, colour, alpha}, {x0, y1, z, colour, alpha},
                {x1, y0, z, colour, alpha}, {x1, y1, z, colour, alpha}, {x0, y1, z, colour, alpha}};
    }
    int32_t m_format = -1;
};

// An array of 16 numbers for matrix_set.
struct MatrixArg {
    // Builds a matrix that only moves by x and y: no rotation, and a scale of 1 on each axis.
    explicit MatrixArg(double x, double y)
    {
        BuiltinCall built = CallBuiltin("matrix_build", {x, y, 0, 0, 0, 0, 1, 1, 1});
        // The result is copied because the call object ends with this constructor. The destructor
        // frees the copy, and copying the struct is deleted so that two objects cannot free one
        // value.
        RValue_Copy(&value, &built.result);
    }
    ~MatrixArg() { RValue_Free(&value); }
    MatrixArg(const MatrixArg&) = delete;
    MatrixArg& operator=(const MatrixArg&) = delete;
    RValue value{};
};

// Each primitive gets its own area of the target, so one golden image shows them together. Colours
// are 0xBBGGRR, so 0x0000FF is red.
TEST_F(GoldenVertexBuffers, EveryPrimitiveTypeWithVertexColours)
{
    // A triangle with a corner of each primary colour.
    Draw(Build({{2, 2, 0, 0x0000FF}, {30, 2, 0, 0x00FF00}, {2, 30, 0, 0xFF0000}}), PR_TRIANGLELIST);
    Draw(Build({{34, 2, 0, 0xFFFFFF}, {62, 2, 0, 0xFFFFFF}, {34, 10, 0, 0x00FFFF}, {62, 10, 0, 0x00FFFF}}),
         PR_LINELIST);
    Draw(Build({{34, 14, 0, 0xFF00FF}, {62, 14, 0, 0xFF00FF}, {62, 30, 0, 0xFF00FF}}), PR_LINESTRIP);
    Draw(Build({{2, 34, 0, 0x00FFFF}, {30, 34, 0, 0x00FFFF}, {2, 46, 0, 0x0080FF}, {30, 46, 0, 0x0080FF}}),
         PR_TRIANGLESTRIP);
    // A fan around (46, 46): its three outer points give two triangles.
    Draw(Build({{46, 46, 0, 0xFFFFFF}, {34, 34, 0, 0xFF8000}, {62, 34, 0, 0xFF8000}, {62, 62, 0, 0x8000FF}}),
         PR_TRIANGLEFAN);
    // The half coordinates are pixel centres, so the point at (8.5, 58.5) fills pixel (8, 58).
    Draw(Build({{4.5, 58.5, 0, 0xFFFFFF}, {8.5, 58.5, 0, 0x00FF00}, {12.5, 58.5, 0, 0x0000FF}}), PR_POINTLIST);

    // A frozen square drawn twice through the world matrix.
    const int32_t square = Build(Rect(0, 0, 6, 6, 0x00FF00));
    ASSERT_EQ(CallBuiltin("vertex_freeze", {square}).Number(), 0.0);
    // The world matrix alone places the copies: the 6-wide square covers x 16 to 22 and then 24 to
    // 30, with y from 52 to 58. The gap at x 22 and 23 stays background.
    for (double x : {16.0, 24.0}) {
        MatrixArg world(x, 52);
        CallBuiltin("matrix_set", {2, world.value});
        Draw(square, PR_TRIANGLELIST);
    }
    MatrixArg identity(0, 0);
    CallBuiltin("matrix_set", {2, identity.value});
    GR_D3D_Flush();

    // The centre of pixel (3, 3) lies 1.5 of 28 units from the corner on both axes. Green and blue
    // each weigh about 0.05 there, which leaves red at about 0.89, or 0xE4.
    EXPECT_GT(Pixel(3, 3) & 0xFF, 0xD0u) << "the red corner";
    EXPECT_LT(Pixel(3, 3) >> 8 & 0xFF, 0x30u) << "the red corner";
    EXPECT_EQ(Pixel(10, 34) & 0xFF, 0xFFu) << "the strip's yellow edge";
    // Green falls from 0xFF to 0x80 over 12 rows. Half a row down it is still about 0xFA, hence a
    // lower bound and not an exact value.
    EXPECT_GT(Pixel(10, 34) >> 8 & 0xFF, 0xF0u) << "the strip's yellow edge";
    EXPECT_EQ(Pixel(8, 58), 0xFF00FF00u) << "the green point";
    EXPECT_EQ(Pixel(19, 55), 0xFF00FF00u) << "the frozen square, first copy";
    EXPECT_EQ(Pixel(27, 55), 0xFF00FF00u) << "the frozen square, second copy";
    EXPECT_EQ(Pixel(22, 55), 0xFF402020u) << "between the copies";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("vertex_buffers"), zvtest::kGoldenTolerance));
}

TEST_F(GoldenVertexBuffers, GpuStatesChangeWhatTheBuffersDraw)
{
    // The squares overlap at x 10 to 20 and y 4 to 14. Pixel (15, 8) lies in the overlap, and (47,
    // 8) is the same place in the copy moved by 32.
    const int32_t red = Build(Rect(0, 0, 20, 14, 0x0000FF, 0, 0.5));
    const int32_t blue = Build(Rect(10, 4, 30, 18, 0xFF0000, 0, 0.5));

    // Band 1: normal blending, then additive.
    Draw(red, PR_TRIANGLELIST);
    Draw(blue, PR_TRIANGLELIST);
    // Each band changes its states between a push and a pop, so they do not leak into the next
    // one. The world matrix is set anew for each band.
    CallBuiltin("gpu_push_state");
    CallBuiltin("gpu_set_blendmode", {1});
    MatrixArg right(32, 0);
    CallBuiltin("matrix_set", {2, right.value});
    Draw(red, PR_TRIANGLELIST);
    Draw(blue, PR_TRIANGLELIST);
    CallBuiltin("gpu_pop_state");

    // Band 2: only red and alpha written, then culling of the clockwise pair.
    CallBuiltin("gpu_push_state");
    CallBuiltin("gpu_set_blendenable", {0});
    // The arguments are red, green, blue and alpha. White then changes the background 0xFF402020
    // to 0xFF4020FF: only the red byte moves.
    CallBuiltin("gpu_set_colourwriteenable", {1, 0, 0, 1});
    const int32_t white = Build(Rect(0, 0, 30, 12, 0xFFFFFF));
    MatrixArg band2(0, 22);
    CallBuiltin("matrix_set", {2, band2.value});
    Draw(white, PR_TRIANGLELIST);
    // The full mask comes back before the culled draw. Otherwise an unchanged green or blue could
    // be the mask's doing.
    CallBuiltin("gpu_set_colourwriteenable", {1, 1, 1, 1});
    CallBuiltin("gpu_set_cullmode", {1});
    MatrixArg band2Right(32, 22);
    CallBuiltin("matrix_set", {2, band2Right.value});
    Draw(white, PR_TRIANGLELIST); // clockwise on screen: culled
    CallBuiltin("gpu_pop_state");

    // Band 3: depth test and writes: the near green square drawn first hides the far one behind it.
    CallBuiltin("gpu_push_state");
    CallBuiltin("gpu_set_ztestenable", {1});
    CallBuiltin("gpu_set_zwriteenable", {1});
    // Comparison 4 passes when nearer or equal. The green square at depth 0 writes its depth
    // first, so the one at depth 10 fails where they overlap and shows only outside it.
    CallBuiltin("gpu_set_zfunc", {4});
    MatrixArg band3(0, 40);
    CallBuiltin("matrix_set", {2, band3.value});
    Draw(Build(Rect(8, 4, 24, 20, 0x00FF00, 0)), PR_TRIANGLELIST);
    Draw(Build(Rect(0, 0, 40, 12, 0xFF00FF, 10)), PR_TRIANGLELIST);
    CallBuiltin("gpu_pop_state");
    MatrixArg identity(0, 0);
    CallBuiltin("matrix_set", {2, identity.value});
    GR_D3D_Flush();

    const uint32_t background = 0xFF402020u;
    EXPECT_NE(Pixel(15, 8), Pixel(47, 8)) << "additive blending differs from normal blending";
    EXPECT_EQ(Pixel(5, 28), (background & 0xFFFFFF00u) | 0xFFu) << "only red was written over the background";
    EXPECT_EQ(Pixel(40, 28), background) << "culled";
    EXPECT_EQ(Pixel(16, 48), 0xFF00FF00u) << "the near square wins";
    EXPECT_EQ(Pixel(30, 44), 0xFFFF00FFu) << "the far one shows beside it";
    EXPECT_EQ(CallBuiltin("gpu_get_blendmode").Number(), 0.0) << "popped back";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("vertex_buffer_states"), zvtest::kGoldenTolerance));
}

TEST_F(GoldenVertexBuffers, ATextureIdDrawsWithItsPageAndOtherValuesDrawUntextured)
{
    // A 2 x 1 page: red on the left, blue on the right (0xAABBGGRR texels).
    const uint32_t texels[2] = {0xFF0000FFu, 0xFFFF0000u};
    // Without filtering, each half of the 32-wide rectangle shows one texel unmixed, so the pixels
    // can be compared exactly.
    g_RenderStateManager.SetAllSamplersFilter(false);
    // The last argument is the length of a row in bytes: two texels of four bytes.
    const int32_t texture = GR_Texture_CreateFromData(2, 1, reinterpret_cast<const uint8_t*>(texels), 8);
    ASSERT_GE(texture, 0);
    // The fixture's format has no texture coordinates, so this test makes its own and writes its
    // vertices in that order.
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position");
    CallBuiltin("vertex_format_add_colour");
    CallBuiltin("vertex_format_add_texcoord");
    const auto format = static_cast<int32_t>(CallBuiltin("vertex_format_end").Number());
    const auto buffer = static_cast<int32_t>(CallBuiltin("vertex_create_buffer").Number());
    CallBuiltin("vertex_begin", {buffer, format});
    const double corners[6][4] = {{0, 0, 0, 0},  {32, 0, 1, 0},  {0, 16, 0, 1},
                                  {32, 0, 1, 0}, {32, 16, 1, 1}, {0, 16, 0, 1}};
    for (const auto& c : corners) {
        CallBuiltin("vertex_position", {buffer, c[0], c[1]});
        // White vertices leave the texel colours as they are.
        CallBuiltin("vertex_colour", {buffer, double(0xFFFFFF), 1});
        CallBuiltin("vertex_texcoord", {buffer, c[2], c[3]});
    }
    CallBuiltin("vertex_end", {buffer});
    MatrixArg top(0, 0);
    CallBuiltin("matrix_set", {2, top.value});
    EXPECT_TRUE(CallBuiltin("vertex_submit", {buffer, PR_TRIANGLELIST, texture}).errors.empty());
    MatrixArg below(0, 24);
    CallBuiltin("matrix_set", {2, below.value});
    // The number names no texture, yet the submit must report no error. The rectangle goes 24 rows
    // lower, so it cannot cover the textured one.
    const BuiltinCall forged = CallBuiltin("vertex_submit", {buffer, PR_TRIANGLELIST, 123456});
    EXPECT_TRUE(forged.errors.empty());
    CallBuiltin("matrix_set", {2, top.value});
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(4, 8), 0xFF0000FFu) << "the left texel";
    EXPECT_EQ(Pixel(28, 8), 0xFFFF0000u) << "the right texel";
    EXPECT_NE(Pixel(4, 32), 0xFF0000FFu) << "a value that names no texture does not sample the page";
    GR_Texture_FreeAll();
}

} // namespace
