// Text headless on the OpenGL device: 10,000 characters per frame laid out and drawn into a
// 1024 x 768 target, in the built-in font (pre-rendered page) and in a font made at run time from
// DejaVu Sans (glyph cache), plain, wrapped, four-colour and turned; and the layout alone
// (measuring the same text). Each timed frame ends by reading a pixel back, so the time includes
// the device's work. Prints milliseconds per frame.

#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/GameFile/GameFile_Version.h"
#include "common/HeadlessDevice.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kFrames = 50;

double MillisecondsPerFrame(const std::function<void()>& frame)
{
    frame();
    zvbench::WaitForDevice();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; i++) {
        frame();
        GR_D3D_Flush();
        GR_D3D_BatchNewFrame();
    }
    zvbench::WaitForDevice();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

// 100 lines of 99 characters and a line feed: 10,000 characters.
std::string Page()
{
    const std::string words = "The quick brown fox jumps over the lazy dog; AVATAR WAVE 0123456789. ";
    std::string text;
    for (int line = 0; line < 100; line++) {
        std::string row;
        while (row.size() < 99)
            row += words[(row.size() + static_cast<size_t>(line) * 7) % words.size()];
        text += row + "\n";
    }
    return text;
}
} // namespace

int main()
{
    const std::unique_ptr<host::GpuDevice> device = zvbench::StartHeadlessDevice("text_bench", kWidth, kHeight);
    if (device == nullptr)
        return 1;
    g_GameMajorVersion = 2;
    Font_Init();
    const std::string page = Page();
    auto run = [&](const char* name, const std::function<void(char*)>& draw) {
        const double ms = MillisecondsPerFrame([&] {
            std::string text = page;
            draw(text.data());
        });
        std::printf("  %-34s %7.3f ms per frame\n", name, ms);
    };
    const int32_t runTime = Font_Add("DejaVuSans.ttf", 9, false, false, 32, 127);
    if (runTime < 0) {
        std::fprintf(stderr, "DejaVuSans.ttf is not among the system fonts\n");
        return 1;
    }
    for (int32_t font : {-1, runTime}) {
        GR_Text_SetFont(font);
        std::printf("10,000 characters per frame, %s:\n", font < 0 ? "built-in font" : "run-time font (DejaVu Sans 9)");
        run("layout only (string_width)", [](char* text) { GR_Text_Width(text, -1, -1); });
        run("draw_text", [](char* text) { GR_Text_Draw(0, 0, text, 7, -1); });
        run("draw_text_ext, wrapped at 500", [](char* text) { GR_Text_Draw(0, 0, text, 7, 500); });
        run("draw_text_colour",
            [](char* text) { GR_Text_DrawColour(0, 0, text, 7, -1, 0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF, 1.0f); });
        run("draw_text_transformed, 10 degrees",
            [](char* text) { GR_Text_DrawTransformed(0, 100, text, 7, -1, 1.0f, 1.0f, 10.0f); });
    }
    GR_Text_Shutdown();
    Font_Shutdown();
    GR_D3D_StopDevice();
    return 0;
}
