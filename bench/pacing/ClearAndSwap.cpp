// clear_and_swap: the least a windowed frame can cost, for the empty-frame script to hold the
// engine's empty frame against. It opens a WIDTH x HEIGHT window with the same kind of OpenGL
// context the engine asks for (4.5 core, double-buffered, no swap interval), then clears it to a
// colour and swaps FRAMES times, pumping the window's events each frame as a game does, and exits.
// Given FPS, it paces itself to that many frames a second, as plainly as a program can (one
// absolute sleep to each frame's deadline, no timer slack), and prints the time each frame starts
// at, in microseconds, one a line: the idle-processor script holds an idle game against it.
//
//   clear_and_swap FRAMES WIDTH HEIGHT [FPS]
#include "common/PlainGlWindow.h"

#include <epoxy/gl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>

namespace {
int64_t NowMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SleepUntil(int64_t micros)
{
    timespec due{};
    due.tv_sec = static_cast<time_t>(micros / 1000000);
    due.tv_nsec = static_cast<long>(micros % 1000000 * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s FRAMES WIDTH HEIGHT [FPS]\n", argv[0]);
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int fps = argc == 5 ? std::atoi(argv[4]) : 0;
    if (frames < 1 || width < 1 || height < 1 || (argc == 5 && fps < 1)) {
        std::fprintf(stderr, "%s: frames, width, height and frames a second must be positive\n", argv[0]);
        return 2;
    }
    PlainGlWindow window;
    if (!OpenPlainGlWindow(argv[0], width, height, &window))
        return 1;
    glViewport(0, 0, width, height);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    if (fps > 0) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        setvbuf(stdout, nullptr, _IOLBF, 0); // the script follows the frames as they come
    }
    int64_t due = NowMicros();
    for (int frame = 0; frame < frames; ++frame) {
        if (fps > 0) {
            due += 1000000 / fps;
            SleepUntil(due);
            std::printf("%lld\n", static_cast<long long>(NowMicros()));
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window.window);
    }
    ClosePlainGlWindow(window);
    return 0;
}
