// SDL window, event translation and key state for the application frame.
//
// Invariants: only the video subsystem is started (a joystick or sensor subsystem
// would turn SDL's event wait into polling); mouse motion events are switched off
// because the frame reads the cursor position once per frame; events are never
// pushed back onto SDL's queue (that can make SDL repeat a window event forever),
// so wait() only peeks. Key and button presses latch until the next snapshot, so
// a press and release between two frames is still seen once.
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/window/gl_window_attributes.h"
#include "platform/window/keymap.h"

namespace plat {
namespace {

bool startVideo(std::string* error) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return true;
}

}  // namespace

bool workArea(Rect* out) {
    if (!startVideo(nullptr)) return false;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    out->left = r.x;
    out->top = r.y;
    out->right = r.x + r.w;
    out->bottom = r.y + r.h;
    return true;
}

uint32_t monotonicMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Window* Window::create(const char* title, int x, int y, int w, int h, std::string* error) {
    if (w <= 0 || h <= 0) {
        if (error) *error = "window size must be positive";
        return nullptr;
    }
    if (!startVideo(error)) return nullptr;
    prepareGlWindowAttributes();  // the GL visual is chosen with the window
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!sdl) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    Window* win = new Window;
    win->sdl_ = sdl;
    win->id_ = SDL_GetWindowID(sdl);
    win->width_ = w;
    win->height_ = h;
    win->setAcceptDrops(false);
    return win;
}

Window::~Window() {
    if (sdl_) SDL_DestroyWindow(sdl_);
    // The video subsystem stays up: dialogs and a later window may still need it,
    // and SDL tears it down at exit.
}

bool Window::setIcon(const uint32_t* argb, int width, int height) {
    if (!argb || width <= 0 || height <= 0) return false;
    // SDL copies the pixels into the window manager's property.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return false;
    SDL_SetWindowIcon(sdl_, icon);
    SDL_FreeSurface(icon);
    return true;
}

unsigned long Window::x11WindowId() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl_ || !SDL_GetWindowWMInfo(sdl_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

void Window::setAcceptDrops(bool accept) {
    int state = accept ? SDL_ENABLE : SDL_DISABLE;
    SDL_EventState(SDL_DROPBEGIN, state);
    SDL_EventState(SDL_DROPFILE, state);
    SDL_EventState(SDL_DROPCOMPLETE, state);
}

void Window::clientToScreen(int* x, int* y) const {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl_, &wx, &wy);
    *x += wx;
    *y += wy;
}

void Window::warpMouse(int x, int y) { SDL_WarpMouseInWindow(sdl_, x, y); }

void Window::setKey(uint8_t vk, bool down) {
    if (!vk) return;
    down_[vk] = down;
    if (down) latched_[vk] = 1;
}

bool Window::poll(WindowMessage* out) {
    *out = WindowMessage();
    // Not SDL_PollEvent: after a wait it can report an empty queue once while
    // events are waiting (SDL's poll sentinel); peeking skips the sentinel.
    SDL_PumpEvents();
    SDL_Event ev;
    if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
    out->kind = WindowMessage::Input;
    switch (ev.type) {
    case SDL_QUIT:
        out->kind = WindowMessage::Quit;
        break;
    case SDL_WINDOWEVENT:
        if (ev.window.windowID != id_) break;
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) out->kind = WindowMessage::Quit;
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
            ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            out->kind = WindowMessage::Repaint;
        // Keys released while another window has the focus never report their
        // release here; forget them rather than leave them stuck down.
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) std::memset(down_, 0, sizeof down_);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        setKey(virtualKeyFromSdlKey(ev.key.keysym.sym), ev.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        setKey(virtualKeyFromSdlButton(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL: {
        int notches = ev.wheel.y;
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        out->kind = WindowMessage::Wheel;
        out->wheelDelta = notches * kWheelDelta;
        break;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE: {
        // SDL reports each file of a drop as its own event, all queued together and
        // closed by SDL_DROPCOMPLETE; gather them into one message, in order.
        out->kind = WindowMessage::Drop;
        SDL_Event d = ev;
        for (;;) {
            if (d.type == SDL_DROPFILE && d.drop.file) out->files.emplace_back(d.drop.file);
            if (d.type == SDL_DROPFILE || d.type == SDL_DROPBEGIN) SDL_free(d.drop.file);
            if (d.type == SDL_DROPCOMPLETE) break;
            if (SDL_PeepEvents(&d, 1, SDL_GETEVENT, SDL_DROPFILE, SDL_DROPCOMPLETE) != 1) break;
        }
        break;
    }
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        SDL_free(ev.drop.file);
        break;
    default:
        break;
    }
    return true;
}

void Window::wait(uint32_t ms) {
    // A null event only peeks: the message stays queued for poll().
    SDL_WaitEventTimeout(nullptr, int(ms));
}

void Window::readKeyboard(uint8_t* state) {
    for (int vk = 0; vk < kKeyCount; ++vk) state[vk] = (down_[vk] || latched_[vk]) ? kKeyDown : 0;
    auto either = [&](int generic, int left, int right) {
        state[generic] = (state[left] | state[right]) & kKeyDown;
    };
    either(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    either(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    either(VK_MENU, VK_LMENU, VK_RMENU);
    std::memset(latched_, 0, sizeof latched_);
}

void Window::readMouse(int* x, int* y) {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdl_, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
}

bool Window::isForeground() { return (SDL_GetWindowFlags(sdl_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

}  // namespace plat
