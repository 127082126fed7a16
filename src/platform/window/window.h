// The application's one top-level window on SDL, and the desktop queries around it.
//
// A fixed-size window with a close box whose size is the client (drawable) area.
// It is also the frame's EventSource: SDL events become WindowMessages one at a
// time, keys and mouse buttons are kept as virtual-key state with press latches,
// the wheel is reported in 120-unit deltas and the files of one drop arrive as
// one message. Positions are of the client area's top-left corner; the window
// manager adds its own frame around it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/event_source.h"

struct SDL_Window;

namespace plat {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The usable area of the primary display (without panels). False when no display.
bool workArea(Rect* out);
// Milliseconds on a monotonic clock, shared by the window and the dialogs.
uint32_t monotonicMs();
// Sleeps the calling thread.
void sleepMs(uint32_t ms);

class Window : public EventSource {
public:
    // Opens and shows the window; null when the video system or the window cannot
    // be made (the reason is in *error when given). The window carries an OpenGL
    // capable surface for the graphics device.
    static Window* create(const char* title, int x, int y, int clientWidth, int clientHeight,
                          std::string* error = nullptr);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The SDL_Window* the graphics device is created on.
    void* nativeHandle() const { return sdl_; }
    // The X11 window id, for keeping dialogs above this window; 0 when the
    // window is not on X11.
    unsigned long x11WindowId() const;
    int clientWidth() const { return width_; }
    int clientHeight() const { return height_; }
    // Whether dropped files are reported (off: drops are refused by the window).
    void setAcceptDrops(bool accept);
    // Client coordinates to screen coordinates.
    void clientToScreen(int* x, int* y) const;
    // Moves the cursor to a client position.
    void warpMouse(int x, int y);
    // The icon the desktop shows for the window: width x height ARGB texels,
    // rows from the top (copied). False when it cannot be set.
    bool setIcon(const uint32_t* argb, int width, int height);

    bool poll(WindowMessage* out) override;
    void wait(uint32_t ms) override;
    uint32_t nowMs() override { return monotonicMs(); }
    void readKeyboard(uint8_t* state) override;
    void readMouse(int* x, int* y) override;
    bool isForeground() override;

private:
    Window() = default;
    void setKey(uint8_t vk, bool down);

    SDL_Window* sdl_ = nullptr;
    uint32_t id_ = 0;
    int width_ = 0, height_ = 0;
    uint8_t down_[kKeyCount] = {};     // down now
    uint8_t latched_[kKeyCount] = {};  // went down since the last snapshot
};

}  // namespace plat
