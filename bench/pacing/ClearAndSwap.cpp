// clear_and_swap: the least a windowed frame can cost, for the empty-frame script to hold the
// engine's empty frame against. It opens a WIDTH x HEIGHT window with the same kind of OpenGL
// context the engine asks for (4.5 core, double-buffered, no swap interval), then clears it to a
// colour and swaps FRAMES times, pumping the window's events each frame as a game does, and exits.
//
//   clear_and_swap FRAMES WIDTH HEIGHT
#include "common/PlainGlWindow.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FRAMES WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (frames < 1 || width < 1 || height < 1) {
        std::fprintf(stderr, "%s: frames, width and height must be positive\n", argv[0]);
        return 2;
    }
    PlainGlWindow window;
    if (!OpenPlainGlWindow(argv[0], width, height, &window))
        return 1;
    glViewport(0, 0, width, height);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window.window);
    }
    ClosePlainGlWindow(window);
    return 0;
}
