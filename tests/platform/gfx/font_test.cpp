// The view font: glyph pixels land inside the rectangle in the requested
// alignment, measuring agrees with drawing, clipping keeps ink inside.
#include <algorithm>

#include "gfx_fixture.h"
#include "platform/gfx/font.h"

using namespace gfxtest;
using namespace plat;

namespace {
// Bounding box of pixels brighter than the black background.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};
Ink inkOf(const std::vector<Px>& img, int w, int h) {
    Ink k;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Px& p = img[size_t(y) * w + x];
            if (p.r > 60) {
                k.left = std::min(k.left, x), k.right = std::max(k.right, x);
                k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
                ++k.count;
            }
        }
    return k;
}
}  // namespace

TEST_F(GfxTest, FontDrawsAlignedGlyphsInsideTheirRectangle) {
    std::string error;
    auto font = Font::create(*device, 12, &error);
    ASSERT_NE(font, nullptr) << error;
    EXPECT_EQ(font->height(), 12);
    EXPECT_NE(font->faceFile().find("DejaVuSansMono"), std::string::npos) << font->faceFile();

    const char* text = "Verts:8";
    int width = font->measure(text);
    EXPECT_EQ(width, 7 * font->measure("V")) << "monospace";
    TextRect calc{10, 5, 10, 5};
    EXPECT_EQ(font->drawText(text, -1, &calc, kTextCalcRect, 0xFFFFFFFF), 12);
    EXPECT_EQ(calc.right - calc.left, width);
    EXPECT_EQ(calc.bottom - calc.top, 12);

    struct Case {
        const char* name;
        uint32_t flags;
        int expectLeft;  // where the text box starts
    } cases[] = {
        {"left", kTextNoClip, 4},
        {"right", kTextRight | kTextNoClip, 60 - width},
        {"centre", kTextCenter | kTextNoClip, 4 + (56 - width) / 2},
    };
    for (const Case& c : cases) {
        device->clear(kClearColor, 0xFF000000);
        TextRect r{4, 10, 60, 40};
        EXPECT_EQ(font->drawText(text, -1, &r, c.flags, 0xFFFFFFFF), 12) << c.name;
        Ink k = inkOf(read(), kW, kH);
        EXPECT_GT(k.count, 20) << c.name;
        EXPECT_GE(k.left, c.expectLeft) << c.name;
        EXPECT_LE(k.right, c.expectLeft + width) << c.name;
        EXPECT_GE(k.top, 10) << c.name;
        EXPECT_LT(k.bottom, 10 + 12) << c.name;
    }
    // Without NoClip ink stays inside a rectangle that cuts the text.
    device->clear(kClearColor, 0xFF000000);
    TextRect cut{4, 10, 4 + width / 2, 16};
    font->drawText(text, -1, &cut, kTextLeft, 0xFFFFFFFF);
    Ink k = inkOf(read(), kW, kH);
    EXPECT_GT(k.count, 0);
    EXPECT_LT(k.right, cut.right);
    EXPECT_LT(k.bottom, cut.bottom);
    // The caller's state is untouched and the text colour applies.
    EXPECT_EQ(device->getRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(device->getVertexFormat(), uint32_t(kVtxPosition | kVtxColor));
    device->clear(kClearColor, 0xFF000000);
    TextRect r{0, 0, kW, kH};
    font->drawText("\xE2\x96\x88\xFF", -1, &r, kTextNoClip, 0xFFFF0000);  // full block + invalid byte
    Ink red = inkOf(read(), kW, kH);
    EXPECT_GT(red.count, 30);
    // Empty text and a null rectangle draw nothing.
    EXPECT_EQ(font->drawText("", -1, &r, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->drawText("x", -1, nullptr, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(Font::create(*device, 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
}
