// A vertex buffer of 100,000 small triangles built once and submitted every frame through
// vertex_submit into a 1024 x 768 off-screen target: frozen (drawn from its device copy), not
// frozen (copied into the batcher in chunks), and a baseline that draws the same bytes from one
// device buffer with one call, no built-in in between. Each frame ends by reading one pixel back,
// so the time includes the drawing. Prints milliseconds per frame and the ratios to the baseline.

#include "Files/Runner/Runner_VMServices.h"
#include "common/FrameTiming.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kTriangles = 100000;
constexpr int kWarmUpFrames = 3, kFrames = 20;

template <typename Frame> double MillisecondsPerFrame(Frame frame)
{
    return zvbench::CostPerFrame(frame, kWarmUpFrames, kFrames).wall;
}

// A position_3d + colour format, as a script makes it.
int32_t MakeFormat()
{
    auto* format = new VertexFormat();
    VertexFormat_AddElement(format, 3, VU_POSITION, 1);
    VertexFormat_AddElement(format, 5, VU_COLOR, 2);
    VertexFormat_Register(format);
    VertexFormat_BuildInputElements(format);
    return static_cast<int32_t>(format->id);
}

// Small triangles spread over the target.
int32_t MakeTriangles(int32_t format)
{
    const int32_t buffer = CreateBufferVertex(32768);
    VertexBuffer_Begin(buffer, format);
    for (int i = 0; i < kTriangles; i++) {
        const float x = static_cast<float>((i * 37) % (kWidth - 8)), y = static_cast<float>((i * 53) % (kHeight - 8));
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        const float corners[3][2] = {{0, 0}, {6, 0}, {0, 6}};
        for (const auto& corner : corners) {
            VertexBuffer_WritePosition3D(buffer, x + corner[0], y + corner[1], 0);
            VertexBuffer_WriteArgb(buffer, colour);
        }
    }
    Buffer_Vertex* record = VertexBuffer_Get(buffer);
    record->m_Format = record->m_BuildingFormat;
    record->m_BuildingFormat = VERTEX_FORMAT_NONE;
    return buffer;
}

// vertex_submit(buffer, pr_trianglelist, -1) called the way the interpreter calls it.
void Submit(int32_t submitId, int32_t buffer)
{
    RValue args[3] = {};
    for (RValue& a : args)
        a.kind = KIND_NUMBER;
    args[0].val = buffer;
    args[1].val = PR_TRIANGLELIST;
    args[2].val = -1;
    RValue result{};
    result.kind = KIND_UNDEFINED;
    Function_CallBuiltin(submitId, &result, nullptr, nullptr, 3, args);
}

} // namespace

int main()
{
    const std::unique_ptr<host::GpuDevice> device = zvbench::StartHeadlessDevice("vbuf", kWidth, kHeight);
    if (device == nullptr)
        return 1;
    Runner_InstallVMServices();
    InitVertexBufferFunctions();
    int32_t submitId = -1;
    Function_Find("vertex_submit", &submitId);

    const int32_t format = MakeFormat();
    const int32_t loose = MakeTriangles(format);
    const int32_t frozen = MakeTriangles(format);
    VertexBuffer_Freeze(VertexBuffer_Get(frozen));
    const Buffer_Vertex* bytes = VertexBuffer_Get(loose);

    auto frame = [](auto draw) {
        return [draw] {
            GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
            draw();
            GR_D3D_Flush();
            GR_D3D_BatchNewFrame();
        };
    };
    DeviceVertexBuffer record;
    GR_D3D_CreateVertexBuffer(&record, static_cast<uint32_t>(format), 3 * kTriangles, 0);
    GR_D3D_UpdateVertexBuffer(&record, bytes->m_pData, bytes->m_WritePosition);
    auto baseline = frame([&] {
        GR_D3D_DrawVertexBuffer(PR_TRIANGLELIST, 3 * kTriangles, 0, static_cast<uint32_t>(format), nullptr, &record);
    });
    // Each is measured twice, in turns, and the better time kept: the machine's load varies.
    double frozenMs = 1e30, looseMs = 1e30, baselineMs = 1e30;
    for (int round = 0; round < 2; round++) {
        baselineMs = std::min(baselineMs, MillisecondsPerFrame(baseline));
        frozenMs = std::min(frozenMs, MillisecondsPerFrame(frame([&] { Submit(submitId, frozen); })));
        looseMs = std::min(looseMs, MillisecondsPerFrame(frame([&] { Submit(submitId, loose); })));
    }
    GR_D3D_ReleaseVertexBuffer(&record);

    std::printf("%d triangles per frame, %u x %u\n", kTriangles, kWidth, kHeight);
    std::printf("%-22s %10s %7s\n", "", "ms/frame", "ratio");
    std::printf("%-22s %10.3f %7.2f\n", "frozen vertex_submit", frozenMs, frozenMs / baselineMs);
    std::printf("%-22s %10.3f %7.2f\n", "vertex_submit", looseMs, looseMs / baselineMs);
    std::printf("%-22s %10.3f %7.2f\n", "one device draw", baselineMs, 1.0);
    VertexBuffer_FreeAll();
    VertexFormat_Shutdown();
    GR_D3D_StopDevice();
    Function_Free();
    return 0;
}
