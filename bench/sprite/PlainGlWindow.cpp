// sprite_window_plain: the sprite scene's frames in a window with the fewest OpenGL calls, for
// bench/sprite/window-frames.sh to hold the engine's windowed frames against. It opens a
// WIDTH x HEIGHT window with the kind of OpenGL context the engine asks for (4.5 core,
// double-buffered, no swap interval), then FRAMES times pumps the window's events, clears, draws
// SPRITES turned quads from one buffer in one call and swaps, and exits. It prints the microseconds
// from the start of the frame after the first kWarmFrames to the end of the last, and the number
// of frames in between.
//
//   sprite_window_plain FRAMES WIDTH HEIGHT SPRITES
#include "PlainGlQuads.h"
#include "common/PlainGlWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Frames left out of the timing: the first ones compile the driver's programs and fill its caches.
constexpr int kWarmFrames = 10;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FRAMES WIDTH HEIGHT SPRITES\n", argv[0]);
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int sprites = std::atoi(argv[4]);
    if (frames <= kWarmFrames || width < 1 || height < 1 || sprites < 0) {
        std::fprintf(stderr, "%s: more than %d frames, a positive width and height, sprites not negative\n", argv[0],
                     kWarmFrames);
        return 2;
    }
    PlainGlWindow window;
    if (!OpenPlainGlWindow(argv[0], width, height, &window))
        return 1;
    const std::vector<PlainQuadVertex> vertices = TurnedQuads(sprites);
    {
        PlainGlScene scene(vertices, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        std::chrono::steady_clock::time_point start;
        for (int frame = 0; frame < frames; ++frame) {
            if (frame == kWarmFrames)
                start = std::chrono::steady_clock::now();
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0) {
            }
            scene.DrawFrame();
            SDL_GL_SwapWindow(window.window);
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        std::printf("%lld %d\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(spent).count()),
                    frames - kWarmFrames);
    }
    ClosePlainGlWindow(window);
    return 0;
}
