// The SDL window as an event source: key latches, drops, wheel, close box.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "display_guard.h"
#include "platform/window/keymap.h"
#include "platform/window/window.h"

namespace {

void push(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }

void pushKey(SDL_Keycode key, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = key;
    push(ev);
}

void pushDrop(Uint32 type, const char* file) {
    SDL_Event ev{};
    ev.type = type;
    ev.drop.file = file ? SDL_strdup(file) : nullptr;
    push(ev);
}

// Takes every queued message.
std::vector<plat::WindowMessage> drain(plat::Window& w) {
    std::vector<plat::WindowMessage> out;
    plat::WindowMessage m;
    while (w.poll(&m)) out.push_back(m);
    return out;
}

}  // namespace

TEST(Window, KeysTapsDropsWheelAndClose) {
    REQUIRE_DISPLAY();
    std::unique_ptr<plat::Window> w(plat::Window::create("Polymend", 10, 10, 320, 200));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->nativeHandle(), nullptr);
    w->setAcceptDrops(true);
    drain(*w);

    uint8_t keys[256];
    // A tap between two snapshots shows once; a held key stays down.
    pushKey(SDLK_a, true);
    pushKey(SDLK_a, false);
    pushKey(SDLK_LALT, true);
    pushKey(SDLK_F4, true);
    drain(*w);
    w->readKeyboard(keys);
    EXPECT_EQ(keys['A'], 0x80);
    EXPECT_EQ(keys[plat::VK_LMENU], 0x80);
    EXPECT_EQ(keys[plat::VK_MENU], 0x80);
    EXPECT_EQ(keys[plat::VK_F4], 0x80);
    EXPECT_EQ(keys[plat::VK_RMENU], 0);
    w->readKeyboard(keys);
    EXPECT_EQ(keys['A'], 0);
    EXPECT_EQ(keys[plat::VK_LMENU], 0x80);

    // One drop of three files is one message, in order.
    pushDrop(SDL_DROPBEGIN, nullptr);
    pushDrop(SDL_DROPFILE, "/m/one.x");
    pushDrop(SDL_DROPFILE, "/m/two.x");
    pushDrop(SDL_DROPFILE, "/m/three.x");
    pushDrop(SDL_DROPCOMPLETE, nullptr);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    push(wheel);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(w->nativeHandle()));
    push(close);

    std::vector<plat::WindowMessage> msgs = drain(*w);
    std::vector<plat::WindowMessage> kept;
    for (auto& m : msgs)
        if (m.kind == plat::WindowMessage::Drop || m.kind == plat::WindowMessage::Wheel || m.kind == plat::WindowMessage::Quit)
            kept.push_back(m);
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept[0].kind, plat::WindowMessage::Drop);
    EXPECT_EQ(kept[0].files, (std::vector<std::string>{"/m/one.x", "/m/two.x", "/m/three.x"}));
    EXPECT_EQ(kept[1].kind, plat::WindowMessage::Wheel);
    EXPECT_EQ(kept[1].wheelDelta, -240);
    EXPECT_EQ(kept[2].kind, plat::WindowMessage::Quit);

    // The wait returns when the time is up and leaves queued messages alone.
    // The X server may still send window events that end a wait early, so only
    // the bound is checked: a wait never oversleeps by much.
    drain(*w);
    uint32_t t0 = w->nowMs();
    w->wait(30);
    EXPECT_LT(w->nowMs() - t0, 500u);
    pushKey(SDLK_ESCAPE, true);
    w->wait(1000);
    plat::WindowMessage m;
    EXPECT_TRUE(w->poll(&m)) << "the message that ended the wait is still queued";
}

TEST(Window, KeyMap) {
    struct Case {
        SDL_Keycode key;
        int vk;
    } cases[] = {
        {SDLK_a, 'A'},         {SDLK_z, 'Z'},         {SDLK_0, '0'},           {SDLK_ESCAPE, 27},
        {SDLK_SPACE, 32},      {SDLK_BACKSPACE, 8},   {SDLK_LEFT, 37},         {SDLK_DOWN, 40},
        {SDLK_KP_PLUS, 107},   {SDLK_KP_MINUS, 109},  {SDLK_F4, 115},          {SDLK_LALT, 164},
        {SDLK_RALT, 165},      {SDLK_LSHIFT, 160},    {SDLK_RCTRL, 163},       {SDLK_KP_5, 101},
        {SDLK_F12, 123},       {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::virtualKeyFromSdlKey(c.key), c.vk) << c.key;
    EXPECT_EQ(plat::virtualKeyFromSdlButton(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(plat::virtualKeyFromSdlButton(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(plat::virtualKeyFromSdlButton(SDL_BUTTON_MIDDLE), 4);
}

