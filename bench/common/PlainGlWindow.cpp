/*
 * Opens and closes an SDL window with a current OpenGL context, undoing the finished steps when a
 * later one fails.
 */
#include "common/PlainGlWindow.h"

#include <cstdio>

bool OpenPlainGlWindow(const char* program, int width, int height, PlainGlWindow* out)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        return false;
    }
    // SDL uses these attributes when the window and context are created, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    out->window =
        SDL_CreateWindow(program, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    out->context = out->window != nullptr ? SDL_GL_CreateContext(out->window) : nullptr;
    if (out->context == nullptr) {
        // The reason is printed before the clean-up, whose own SDL calls could replace it.
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        if (out->window != nullptr)
            SDL_DestroyWindow(out->window);
        out->window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_GL_SetSwapInterval(0);
    return true;
}

void ClosePlainGlWindow(PlainGlWindow& window)
{
    // The context goes before the window it was made for.
    SDL_GL_DeleteContext(window.context);
    SDL_DestroyWindow(window.window);
    window = {};
    SDL_Quit();
}
