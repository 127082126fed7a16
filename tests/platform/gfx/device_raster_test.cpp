// Rasterisation conventions of the device: clears, pixel centres of
// pre-transformed quads, texture orientation, culling by on-screen winding,
// depth test and bias.
#include <cstring>

#include <cmath>

#include "gfx_fixture.h"
#include "platform/gfx/math3d.h"

using namespace gfxtest;
using namespace plat;

// Each clear after setViewport touches only the viewport rectangle; the colour argument is packed
// as 0xAARRGGBB.
TEST_F(GfxTest, ClearFillsTheViewportOnlyWithArgbColour) {
    // The first clear has the full-target viewport, so every pixel starts as r 0x33, g 0x66, b
    // 0x99, a 0xFF.
    device->clear(kClearColor | kClearDepth, 0xFF336699);
    // x 8, y 4, width 10, height 6: the covered pixels are x 8..17 and y 4..9.
    device->setViewport({8, 4, 10, 6, 0.0f, 1.0f});
    device->clear(kClearColor, 0x80FF0000);
    auto img = read();
    Px outside = at(img, 0, 0);
    EXPECT_EQ(outside.r, 0x33);
    EXPECT_EQ(outside.g, 0x66);
    EXPECT_EQ(outside.b, 0x99);
    EXPECT_EQ(outside.a, 0xFF);
    Px inside = at(img, 8, 4);
    EXPECT_EQ(inside.r, 0xFF);
    EXPECT_EQ(inside.a, 0x80);
    // Probes the last pixel inside the viewport and the first pixel past its right and bottom
    // edges: (17,9) is red, (18,9) and (17,10) keep the first clear.
    EXPECT_EQ(at(img, 17, 9).r, 0xFF);
    EXPECT_EQ(at(img, 18, 9).r, 0x33);
    EXPECT_EQ(at(img, 17, 10).r, 0x33);
}

// Pixel edges are half-open: the quad from (10,20) to (30,25) lights x 10..29 and y 20..24, and
// nothing else.
TEST_F(GfxTest, PreTransformedQuadCoversExactlyItsPixels) {
    flatState();
    device->clear(kClearColor, 0xFF000000);
    quad(10, 20, 30, 25, 0xFFFFFFFF);
    auto img = read();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool in = x >= 10 && x < 30 && y >= 20 && y < 25;
            // Counts every mismatch, so a quad one pixel too wide or too short fails.
            if ((at(img, x, y).r == 255) != in) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// Each point is checked for both the window (null target) and an offscreen render target.
TEST_F(GfxTest, PointsCoverTheSquareOfTheirSizeAroundThem) {
    // Sizes below one pixel (and NaN) draw one pixel; both targets orient alike.
    struct Case {
        float size;
        // Example: size 6 gives half 3, so a point at (20,12) covers x 17..22 and y 9..14.
        int half;  // covered: [x - half, x + half) for an even side, x alone for 1
    } cases[] = {{6, 3}, {2, 1}, {1, 0}, {0.25f, 0}, {std::nanf(""), 0}};
    GfxTexture* rt = device->createTexture(kW, kH, 1, kUsageRenderTarget, Pool::Default);
    ASSERT_NE(rt, nullptr);
    // The null entry draws into the window.
    for (GfxTexture* target : {static_cast<GfxTexture*>(nullptr), rt})
        for (const Case& c : cases) {
            device->setRenderTarget(target);
            flatState();
            device->clear(kClearColor, 0xFF000000);
            device->setVertexFormat(kVtxPositionRhw | kVtxColor | kVtxTex1);
            device->setRenderStateF(RenderState::PointSize, c.size);
            // The two points are far enough apart that even the six-pixel squares do not overlap.
            const TVertex p[2] = {{20, 12, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {40, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
            device->drawUser(Primitive::PointList, 2, p, sizeof(TVertex));
            auto img = read();
            int wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    bool in = false;
                    for (const TVertex& v : p) {
                        // The vertex coordinates are whole numbers, so the truncation loses
                        // nothing.
                        int cx = int(v.x), cy = int(v.y);
                        in |= c.half == 0 ? x == cx && y == cy
                                          : x >= cx - c.half && x < cx + c.half && y >= cy - c.half && y < cy + c.half;
                    }
                    if ((at(img, x, y).r == 255) != in) ++wrong;
                }
            // Names the size and the target, so the message shows which of the ten runs failed.
            EXPECT_EQ(wrong, 0) << "size " << c.size << (target ? " into a texture" : " into the window");
        }
    // Restores the window as the target before the texture is released.
    device->setRenderTarget(nullptr);
    rt->release();
}

TEST_F(GfxTest, TextureTopRowIsDrawnAtTheTopWithTexelCentresOnPixelCentres) {
    flatState();
    // 4 x 2 texels: top row red shades, bottom row blue shades, B,G,R,A in memory.
    uint8_t texels[2][4][4];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Gives 40, 100, 160 and 220 for x 0..3, all within one byte.
            uint8_t v = uint8_t(60 * x + 40);
            texels[y][x][0] = y ? v : 0;
            texels[y][x][1] = 0;
            texels[y][x][2] = y ? 0 : v;
            texels[y][x][3] = 255;
        }
    // 4 texels of 4 bytes each make a 16-byte row pitch.
    GfxTexture* tex = device->createTextureFromPixels(4, 2, &texels[0][0][0], 16, 1);
    ASSERT_NE(tex, nullptr);
    device->setTexture(0, tex);
    // Sets the stage's second colour argument to the diffuse colour.
    device->setStageState(0, StageState::ColorArg2, ArgDiffuse);
    device->clear(kClearColor, 0xFF000000);
    // Linear filtering must still give exact texels when centres line up.
    quad(5, 7, 9, 9, 0xFFFFFFFF);
    auto img = read();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t v = uint8_t(60 * x + 40);
            // Row 0 must come out red and row 1 blue, within one step per channel.
            EXPECT_TRUE(near(at(img, 5 + x, 7 + y), y ? 0 : v, 0, y ? v : 0, 1)) << x << "," << y;
        }
    device->setTexture(0, nullptr);
    tex->release();
}

TEST_F(GfxTest, CullingTreatsClockwiseOnScreenAsFront) {
    flatState();
    // On screen (y down): a -> b -> c runs clockwise.
    TVertex cw[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {30, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                     {10, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two corners reverses the winding but covers the same pixels.
    TVertex ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        uint32_t cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{CullNone, true, true}, {CullCCW, true, false}, {CullCW, false, true}};
    for (const Case& c : cases) {
        device->setRenderState(RenderState::CullMode, c.cull);
        device->setVertexFormat(kVtxPositionRhw | kVtxColor | kVtxTex1);
        for (int winding = 0; winding < 2; ++winding) {
            device->clear(kClearColor, 0xFF000000);
            device->drawUser(Primitive::TriangleList, 1, winding ? ccw : cw, sizeof(TVertex));
            // (14,14) lies inside both triangles: 14 + 14 = 28 is less than the 40 of the
            // hypotenuse x + y = 40.
            bool drawn = at(read(), 14, 14).r == 255;
            EXPECT_EQ(drawn, winding ? c.ccwDrawn : c.cwDrawn) << "cull " << c.cull << " winding " << winding;
        }
    }
    // The same rule for transformed geometry through a left-handed camera.
    device->setRenderState(RenderState::CullMode, CullCCW);
    // The camera sits at z -5 and looks at the origin.
    device->setTransform(TransformKind::View, lookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}));
    device->setTransform(TransformKind::Projection, perspectiveFovLH(0.8f, float(kW) / kH, 1, 100));
    // Seen from -z with +y up and +x right: (-1,1) -> (1,1) -> (-1,-1) is clockwise.
    CVertex tri[3] = {{-1, 1, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF}, {-1, -1, 0, 0xFFFFFFFF}};
    device->setVertexFormat(kVtxPosition | kVtxColor);
    device->clear(kClearColor, 0xFF000000);
    device->drawUser(Primitive::TriangleList, 1, tri, sizeof(CVertex));
    auto img = read();
    // The triangle covers the upper-left half of the square, so a pixel up and left of the centre
    // is lit.
    EXPECT_EQ(at(img, kW / 2 - 3, kH / 2 - 3).r, 255) << "upper left of the centre is inside and front";
    EXPECT_EQ(at(img, kW / 2 + 4, kH / 2 + 4).r, 0) << "lower right is outside the triangle";
}

TEST_F(GfxTest, DepthFunctionWritesAndBias) {
    device->setRenderState(RenderState::Lighting, 0);
    device->setRenderState(RenderState::CullMode, CullNone);
    // The depth buffer starts at 1.0, so the first quad passes everywhere.
    device->clear(kClearColor | kClearDepth, 0xFF000000, 1.0f);
    quad(0, 0, 20, 20, 0xFFFF0000, 0.3f);  // near, red
    // Depth 0.6 fails against the 0.3 the red quad stored.
    quad(0, 0, 20, 20, 0xFF00FF00, 0.6f);  // far, green: hidden
    EXPECT_TRUE(near(at(read(), 5, 5), 255, 0, 0));
    // Hidden-edge style: draw only where something nearer already is.
    device->setRenderState(RenderState::ZFunc, CmpGreater);
    device->setRenderState(RenderState::ZWriteEnable, 0);
    quad(10, 0, 30, 20, 0xFF0000FF, 0.6f);
    auto img = read();
    EXPECT_TRUE(near(at(img, 15, 5), 0, 0, 255)) << "behind the red quad";
    // At x 25 the stored depth is still 1.0, and 0.6 > 1.0 fails.
    EXPECT_TRUE(near(at(img, 25, 5), 0, 0, 0)) << "nothing in front there";
    // A negative bias pulls an equal-depth quad in front under LessEqual.
    device->setRenderState(RenderState::ZFunc, CmpLess);
    device->setRenderState(RenderState::ZWriteEnable, 1);
    quad(0, 0, 20, 20, 0xFFFFFFFF, 0.3f);
    EXPECT_TRUE(near(at(read(), 5, 5), 255, 0, 0)) << "equal depth fails Less";
    // The bias gives the next quad about 0.299 against the stored 0.3.
    device->setRenderStateF(RenderState::DepthBias, -0.001f);
    quad(0, 0, 20, 20, 0xFFFFFFFF, 0.3f);
    EXPECT_TRUE(near(at(read(), 5, 5), 255, 255, 255)) << "biased forward passes Less";
}
