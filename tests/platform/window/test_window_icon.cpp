// The window icon as the desktop sees it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "display_guard.h"
#include "frame/app_resources.h"
#include "platform/window/window.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// The icon reaches the window manager: X11's _NET_WM_ICON holds width, height
// and the texels as given (SDL's X11 backend writes it).
TEST(Window, IconReachesTheWindowManager) {
    REQUIRE_DISPLAY();
    std::unique_ptr<plat::Window> w(plat::Window::create("Polymend", 10, 10, 64, 48));
    ASSERT_NE(w, nullptr);
    const ImageResource* icon = findImageResource(kAppIconResource);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(w->setIcon(icon->argb, icon->width, icon->height));
    EXPECT_FALSE(w->setIcon(nullptr, 4, 4));

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(w->nativeHandle()), &info)) << SDL_GetError();
    if (info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not an X11 window";
    Display* dpy = info.info.x11.display;
    Atom prop = XInternAtom(dpy, "_NET_WM_ICON", True);
    ASSERT_NE(prop, Atom(0));
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, info.info.x11.window, prop, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                                 &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // Format 32 properties come back as longs.
    const long* v = reinterpret_cast<const long*>(data);
    ASSERT_EQ(count, 2 + size_t(icon->width) * icon->height);
    EXPECT_EQ(v[0], icon->width);
    EXPECT_EQ(v[1], icon->height);
    int differ = 0;
    for (int i = 0; i < icon->width * icon->height; ++i)
        differ += uint32_t(v[2 + i]) != icon->argb[i];
    EXPECT_EQ(differ, 0);
    // Our picture: clear corners, an opaque middle.
    EXPECT_EQ(icon->argb[0] >> 24, 0u);
    EXPECT_EQ(icon->argb[(icon->height / 2) * icon->width + icon->width / 2] >> 24, 0xFFu);
    XFree(data);
}
