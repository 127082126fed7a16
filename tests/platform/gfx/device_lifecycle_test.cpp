// Device life cycle: the fallback attempts, present with injected loss, reset
// failures with their names, and which pools survive.
#include "gfx_fixture.h"
#include "platform/gfx/device_impl.h"

using namespace gfxtest;
using namespace plat;

TEST(GfxResultNames, MatchTheResetMessageTable) {
    EXPECT_STREQ(gfxResultName(GfxResult::DeviceLost), "D3DERR_DEVICELOST");
    EXPECT_STREQ(gfxResultName(GfxResult::DriverInternalError), "D3DERR_DRIVERINTERNALERROR");
    EXPECT_STREQ(gfxResultName(GfxResult::InvalidCall), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(gfxResultName(GfxResult::OutOfVideoMemory), "D3DERR_OUTOFVIDEOMEMORY");
    EXPECT_STREQ(gfxResultName(GfxResult::OutOfMemory), "E_OUTOFMEMORY");
    EXPECT_STREQ(gfxResultName(GfxResult::Unknown), "unknown return value!");
    EXPECT_STREQ(gfxResultName(GfxResult::Ok), "unknown return value!");
}

TEST_F(GfxTest, InjectedLossInvalidatesDefaultPoolUntilResetSucceeds) {
    EXPECT_EQ(device->info().attempt, 1);
    GfxTexture* managed = device->createTexture(8, 8, 0, 0, Pool::Managed);
    GfxTexture* target = device->createTexture(16, 16, 1, kUsageRenderTarget, Pool::Default);
    ASSERT_TRUE(managed && target);
    EXPECT_EQ(managed->levels(), 4u);
    device->setRenderState(RenderState::Lighting, 0);
    device->setRenderTarget(target);

    EXPECT_EQ(device->present(), GfxResult::Ok);
    device->failNextPresents(1);
    EXPECT_EQ(device->present(), GfxResult::DeviceLost);
    EXPECT_TRUE(device->isLost());
    EXPECT_FALSE(target->valid());
    EXPECT_TRUE(managed->valid());
    EXPECT_EQ(device->getRenderTarget(), nullptr);
    EXPECT_EQ(device->createTexture(4, 4, 1, kUsageRenderTarget, Pool::Default), nullptr);
    EXPECT_EQ(device->present(), GfxResult::DeviceLost) << "stays lost until reset";
    uint8_t px[4];
    EXPECT_FALSE(device->readPixels(0, 0, 1, 1, px));

    device->failNextResets(2, GfxResult::InvalidCall);
    EXPECT_EQ(device->reset(), GfxResult::InvalidCall);
    EXPECT_EQ(device->reset(), GfxResult::InvalidCall);
    EXPECT_TRUE(device->isLost());
    EXPECT_EQ(device->reset(), GfxResult::Ok);
    EXPECT_FALSE(device->isLost());
    EXPECT_EQ(device->getRenderState(RenderState::Lighting), 1u) << "reset restores defaults";
    EXPECT_EQ(device->present(), GfxResult::Ok);

    // The device draws again, and the managed texture still samples.
    uint32_t pitch = 0;
    uint8_t* p = managed->lock(&pitch);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) p[i * 4] = 255, p[i * 4 + 3] = 255;  // blue
    managed->unlock();
    flatState();
    device->setTexture(0, managed);
    device->clear(kClearColor, 0xFF000000);
    quad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_TRUE(near(at(read(), 4, 4), 0, 0, 255));
    device->setTexture(0, nullptr);
    managed->release();
    target->release();
}

// Once the first attempt fails, every later one keeps its 16-bit depth and no
// multisampling, and so do resets.
TEST_F(GfxTest, LaterAttemptsKeepSixteenBitDepthAcrossResets) {
    for (int attempt = 2; attempt <= 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        DeviceParams p;
        p.multisample = true;
        p.failAttempts = (1u << attempt) - 2;  // every attempt before this one
        open(p);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->info().attempt, attempt);
        EXPECT_EQ(device->info().depthBits, 16);
        EXPECT_EQ(device->info().stencilBits, 0);
        EXPECT_EQ(device->info().samples, 0);
        EXPECT_FALSE(device->params().multisample);
        device->failNextPresents(1);
        EXPECT_EQ(device->present(), GfxResult::DeviceLost);
        EXPECT_EQ(device->reset(), GfxResult::Ok);
        EXPECT_EQ(device->info().depthBits, 16);
        // Depth still works with 16 bits.
        device->setRenderState(RenderState::Lighting, 0);
        device->clear(kClearColor | kClearDepth, 0xFF000000);
        quad(0, 0, 8, 8, 0xFFFF0000, 0.25f);
        quad(0, 0, 8, 8, 0xFF00FF00, 0.75f);
        EXPECT_TRUE(near(at(read(), 4, 4), 255, 0, 0));
    }
}

TEST_F(GfxTest, MultisampledBackBufferReadsBackResolved) {
    DeviceParams p;
    p.multisample = true;
    open(p);
    EXPECT_EQ(device->info().attempt, 1);
    EXPECT_EQ(device->info().samples, 4);
    flatState();
    device->clear(kClearColor, 0xFF000000);
    quad(4, 4, 12, 12, 0xFFFFFFFF);
    auto img = read();
    EXPECT_TRUE(near(at(img, 8, 8), 255, 255, 255));
    EXPECT_TRUE(near(at(img, 20, 20), 0, 0, 0));
    EXPECT_EQ(device->present(), GfxResult::Ok);
}

// What present() puts in the window, read from the window's back buffer before
// the swap: the back buffer exactly, top row at the top, with and without
// multisampling (two different copy paths), and drawing goes on afterwards.
TEST_F(GfxTest, PresentCopiesTheBackBufferUprightAndExactly) {
    // The window itself as back buffer (drawn mirrored), an offscreen one
    // copied at present, and a multisampled one resolved then copied.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode == 0 ? "window" : mode == 1 ? "offscreen" : "multisampled");
        DeviceParams p;
        p.offscreen = mode == 1;
        p.multisample = mode == 2;
        open(p);
        EXPECT_EQ(DeviceInternals::of(*device).direct, mode == 0);
        for (int frame = 0; frame < 2; ++frame) {
            flatState();
            device->clear(kClearColor, 0xFF102030);
            quad(0, 0, 5, 3, 0xFFFF0000);          // top-left corner
            quad(kW - 7, kH - 2, kW, kH, 0x7F00FF00);  // bottom-right corner, alpha kept
            quad(20, 10 + frame, 21, 30, 0xFF0000FF);  // moves with the frame
            auto want = read();
            GfxDevice::Impl& d = DeviceInternals::of(*device);
            d.flush();
            if (!d.direct) d.copyToWindow();
            std::vector<Px> shown(size_t(kW) * kH);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            d.gl.framebufferUnknown();
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, shown.data());
            int wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    Px a = at(want, x, y), b = at(shown, x, kH - 1 - y);
                    if (a.r != b.r || a.g != b.g || a.b != b.b) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "frame " << frame;
            EXPECT_TRUE(near(at(shown, 0, kH - 1), 255, 0, 0));
            EXPECT_EQ(device->present(), GfxResult::Ok);
        }
    }
}

TEST_F(GfxTest, AllAttemptsFailingGivesNullWithReasons) {
    DeviceParams p;
    p.failAttempts = 0x1E;
    device.reset();
    std::string error;
    p.width = kW;
    p.height = kH;
    EXPECT_EQ(GfxDevice::create(window, p, &error), nullptr);
    EXPECT_NE(error.find("attempt 4"), std::string::npos) << error;
    EXPECT_EQ(GfxDevice::create(nullptr, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
}
