// The vertex batcher against a baseline: N textured quads per frame into a 1024 x 768 off-screen
// target. The batcher path asks for each quad's six vertices on its own, as sprite drawing does;
// the baseline copies the same vertices into one buffer and draws them with one call on the same
// device, with no batcher in between. Each frame ends by reading one pixel back, so the time
// includes the drawing itself. Prints milliseconds per frame, wall-clock and processor time of the
// whole process (the rasteriser's threads included), and the ratios batcher / baseline.
// The two take turns over several rounds and the fastest round of each counts, so that other work
// on the machine weighs as little as it can; LP_NUM_THREADS=0 makes the software rasteriser draw on
// the calling thread, which steadies the figures further.

#include "common/FrameTiming.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kWarmUpFrames = 5, kFrames = 40, kRounds = 5;

struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Six vertices per quad, spread over the target.
std::vector<Vertex24> MakeQuads(int count)
{
    std::vector<Vertex24> vertices;
    vertices.reserve(static_cast<size_t>(count) * 6);
    for (int i = 0; i < count; i++) {
        float x = static_cast<float>((i * 37) % (kWidth - 16)), y = static_cast<float>((i * 53) % (kHeight - 16));
        const uint32_t c = 0xFFFFFFFF;
        Vertex24 a{0, 0, c, x, y, 0}, b{1, 0, c, x + 16, y, 0}, d{0, 1, c, x, y + 16, 0}, e{1, 1, c, x + 16, y + 16, 0};
        vertices.insert(vertices.end(), {a, b, d, b, e, d});
    }
    return vertices;
}

} // namespace

int main()
{
    const std::unique_ptr<host::GpuDevice> device = zvbench::StartHeadlessDevice("batch", kWidth, kHeight);
    if (device == nullptr)
        return 1;
    std::vector<uint32_t> texels(16 * 16, 0xFF20C0FF);
    TexturePage* texture =
        GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(texels.data()), 16, 16, nullptr);

    std::printf("%8s %12s %12s %7s %12s %12s %7s\n", "quads", "batcher ms", "baseline ms", "ratio", "batcher cpu",
                "baseline cpu", "ratio");
    for (int count : {1000, 10000}) {
        std::vector<Vertex24> vertices = MakeQuads(count);
        auto batcherFrame = [&] {
            GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
            for (int q = 0; q < count; q++)
                std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, texture, 24, 6), &vertices[static_cast<size_t>(q) * 6],
                            6 * sizeof(Vertex24));
            GR_D3D_Flush();
            GR_D3D_BatchNewFrame();
        };

        // One default buffer filled each frame and drawn with one call.
        DeviceVertexBuffer record;
        GR_D3D_CreateVertexBuffer(&record, 24, static_cast<uint32_t>(vertices.size()), 0);
        auto baselineFrame = [&] {
            GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
            GR_D3D_UpdateVertexBuffer(&record, vertices.data(),
                                      static_cast<uint32_t>(vertices.size() * sizeof(Vertex24)));
            GR_D3D_DrawVertexBuffer(PR_TRIANGLELIST, static_cast<int32_t>(vertices.size()), 0, 24, texture, &record);
            GR_D3D_BatchNewFrame();
        };
        zvbench::FrameCost batcher, baseline;
        for (int round = 0; round < kRounds; round++) {
            batcher.KeepBest(zvbench::CostPerFrame(batcherFrame, kWarmUpFrames, kFrames));
            baseline.KeepBest(zvbench::CostPerFrame(baselineFrame, kWarmUpFrames, kFrames));
        }
        GR_D3D_ReleaseVertexBuffer(&record);
        std::printf("%8d %12.3f %12.3f %7.2f %12.3f %12.3f %7.2f\n", count, batcher.wall, baseline.wall,
                    batcher.wall / baseline.wall, batcher.cpu, baseline.cpu, batcher.cpu / baseline.cpu);
    }
    GR_D3D_FreeTexture(texture);
    GR_D3D_StopDevice();
    return 0;
}
