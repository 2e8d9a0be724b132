// The vertex batcher against a baseline: N textured quads per frame into a 1024 x 768 off-screen
// target. The batcher path asks for each quad's six vertices on its own, as sprite drawing does;
// the baseline copies the same vertices into one buffer and draws them with one call on the same
// device, with no batcher in between. Each frame ends by reading one pixel back, so the time
// includes the drawing itself. Prints milliseconds per frame and the ratio batcher / baseline.

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "Host/Gpu/GpuDevice.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kWarmUpFrames = 5, kFrames = 40;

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

void Sync()
{
    uint8_t* pixel = GR_D3D_ReadScreenPixels(0, 0, 1, 1);
    delete[] pixel;
}

template <typename Frame> double MillisecondsPerFrame(Frame frame)
{
    for (int i = 0; i < kWarmUpFrames; i++)
        frame();
    Sync();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; i++)
        frame();
    Sync();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kFrames;
}

} // namespace

int main()
{
    std::string error;
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
    std::unique_ptr<host::GpuDevice> device;
    if (context != nullptr)
        device = host::CreateGlDevice(std::move(context), kWidth, kHeight, error);
    if (device == nullptr) {
        std::fprintf(stderr, "batch: no graphics device: %s\n", error.c_str());
        return 1;
    }
    GR_D3D_StartOnDevice(device.get());
    GR_SetOrthoView(0, 0, kWidth, kHeight, 0);
    std::vector<uint32_t> texels(16 * 16, 0xFF20C0FF);
    TexturePage* texture =
        GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(texels.data()), 16, 16, nullptr);

    std::printf("%8s %14s %14s %7s\n", "quads", "batcher ms", "baseline ms", "ratio");
    for (int count : {1000, 10000}) {
        std::vector<Vertex24> vertices = MakeQuads(count);
        double batcher = MillisecondsPerFrame([&] {
            GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
            for (int q = 0; q < count; q++)
                std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, texture, 24, 6), &vertices[static_cast<size_t>(q) * 6],
                            6 * sizeof(Vertex24));
            GR_D3D_Flush();
            GR_D3D_BatchNewFrame();
        });

        // One default buffer filled each frame and drawn with one call.
        DeviceVertexBuffer record;
        GR_D3D_CreateVertexBuffer(&record, 24, static_cast<uint32_t>(vertices.size()), 0);
        double baseline = MillisecondsPerFrame([&] {
            GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
            GR_D3D_UpdateVertexBuffer(&record, vertices.data(),
                                      static_cast<uint32_t>(vertices.size() * sizeof(Vertex24)));
            GR_D3D_DrawVertexBuffer(PR_TRIANGLELIST, static_cast<int32_t>(vertices.size()), 0, 24, texture, &record);
            GR_D3D_BatchNewFrame();
        });
        GR_D3D_ReleaseVertexBuffer(&record);
        std::printf("%8d %14.3f %14.3f %7.2f\n", count, batcher, baseline, batcher / baseline);
    }
    GR_D3D_FreeTexture(texture);
    GR_D3D_StopDevice();
    return 0;
}
