// Glue between the window and the graphics device: the OpenGL attributes SDL
// must know before it creates a window, because the window's visual (colour,
// depth and stencil bits, double buffering) is chosen with it.
//
// Header-only and SDL-only, so the window library prepares windows for the
// device's context without linking the graphics library, and the device asks
// for exactly the same attributes when it creates its context. The values:
// OpenGL 3.3 core, 8-bit red, green, blue and alpha (EGL and some GLX visuals
// fall back to 16-bit colour otherwise), double buffered, depth 24 + stencil 8.
// Call after SDL_Init(SDL_INIT_VIDEO) and before SDL_CreateWindow with
// SDL_WINDOW_OPENGL.
#pragma once

#include <SDL.h>

namespace plat {

inline void prepareGlWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

}  // namespace plat
