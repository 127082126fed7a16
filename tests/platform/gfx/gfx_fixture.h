// Test fixture: a real GL device and helpers to draw pre-transformed quads and
// read pixels back. Built with POLYMEND_GFX_HEADLESS (binary test_gfx_headless,
// label "headless") the device is headless (EGL surfaceless, no X server);
// otherwise (test_gfx, label "display") it sits on a hidden SDL window, and
// without a display the tests skip, except under CI, where they fail.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace gfxtest {

// One pixel read back: bytes in memory order.
struct Px {
    uint8_t b, g, r, a;
};

// Pre-transformed vertex with colour and one texture coordinate pair.
struct TVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// Untransformed vertex with colour.
struct CVertex {
    float x, y, z;
    uint32_t color;
};

inline bool videoReady(std::string* why) {
    static int state = -1;
    static std::string reason;
    if (state < 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        state = SDL_Init(SDL_INIT_VIDEO) == 0 ? 1 : 0;
        if (!state) reason = SDL_GetError();
    }
    *why = reason;
    return state == 1;
}

class GfxTest : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 48;

    void SetUp() override { open({}); }

    // (Re)opens the window and device with these parameters.
    void open(plat::DeviceParams params) {
        device.reset();
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
#ifdef POLYMEND_GFX_HEADLESS
        params.width = kW;
        params.height = kH;
        std::string failure;
        device = plat::GfxDevice::createHeadless(params, &failure);
        ASSERT_NE(device, nullptr) << failure;
        return;
#endif
        std::string why;
        if (!videoReady(&why)) {
            if (std::getenv("CI")) FAIL() << "no display under CI: " << why;
            GTEST_SKIP() << "no display: " << why;
        }
        plat::GfxDevice::prepareWindowAttributes();
        window = SDL_CreateWindow("gfx test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        params.width = kW;
        params.height = kH;
        std::string error;
        device = plat::GfxDevice::create(window, params, &error);
        ASSERT_NE(device, nullptr) << error;
    }

    void TearDown() override {
        device.reset();
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
    }

    std::vector<Px> read(int w = kW, int h = kH) {
        std::vector<Px> out(size_t(w) * h, Px{1, 2, 3, 4});
        EXPECT_TRUE(device->readPixels(0, 0, w, h, reinterpret_cast<uint8_t*>(out.data())));
        return out;
    }
    Px at(const std::vector<Px>& img, int x, int y, int w = kW) { return img[size_t(y) * w + x]; }

    // A quad covering pixels [x0, x1) x [y0, y1) with texture coordinates 0..1.
    void quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
        TVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0},
                        {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
                        {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1},
                        {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1}};
        device->setVertexFormat(plat::kVtxPositionRhw | plat::kVtxColor | plat::kVtxTex1);
        device->drawUser(plat::Primitive::TriangleFan, 2, v, sizeof(TVertex));
    }

    // The state the overlays draw with: no lighting, no depth, no culling.
    void flatState() {
        device->setRenderState(plat::RenderState::Lighting, 0);
        device->setRenderState(plat::RenderState::ZEnable, 0);
        device->setRenderState(plat::RenderState::CullMode, plat::CullNone);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<plat::GfxDevice> device;
};

// Channels within `tol` of the expected red, green, blue.
inline ::testing::AssertionResult near(Px p, int r, int g, int b, int tol = 2) {
    if (std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(p.r) << "," << int(p.g) << "," << int(p.b)
                                         << ") want (" << r << "," << g << "," << b << ") +-" << tol;
}

}  // namespace gfxtest
