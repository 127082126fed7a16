// drawShadedBox: the panel look of buttons and plates.
//
// From the base colour c0 (bytes scaled to 0..1): light = min(1, c * 1.3 + 0.2)
// and dark = max(0, c * 0.7 - 0.2) per colour channel, alpha kept. Six
// pre-transformed vertices (z 0.5, rhw 1, colour, u v) in strip order: top edge
// in c0, the line 30 % down in light, the bottom edge in dark. Stride 28 bytes.
// appendShadedBox gives the same triangles as a list, for drawing many boxes in
// one call.
#include <algorithm>

#include "gui/gui_widgets.h"
#include "mesh/color.h"
#include "platform/gfx/device.h"

namespace {
void shadedBoxStrip(float left, float top, float right, float bottom, uint32_t c0, GuiScreenVertex strip[6]) {
    const float a = float((c0 >> 24) & 0xFF) / 255.0f;
    const float r = float((c0 >> 16) & 0xFF) / 255.0f;
    const float g = float((c0 >> 8) & 0xFF) / 255.0f;
    const float b = float(c0 & 0xFF) / 255.0f;
    auto lightOf = [](float c) { return std::min(1.0f, c * 1.3f + 0.2f); };
    auto darkOf = [](float c) { return std::max(0.0f, c * 0.7f - 0.2f); };
    const uint32_t light = packColor(lightOf(r), lightOf(g), lightOf(b), a);
    const uint32_t dark = packColor(darkOf(r), darkOf(g), darkOf(b), a);
    const float mid = top + 0.3f * (bottom - top);
    const GuiScreenVertex v[6] = {
        {left, top, 0.5f, 1.0f, c0, 0, 0},       {right, top, 0.5f, 1.0f, c0, 1, 0},
        {left, mid, 0.5f, 1.0f, light, 0, 0.3f}, {right, mid, 0.5f, 1.0f, light, 1, 0.3f},
        {left, bottom, 0.5f, 1.0f, dark, 0, 1},  {right, bottom, 0.5f, 1.0f, dark, 1, 1},
    };
    std::copy(v, v + 6, strip);
}
}  // namespace

void drawShadedBox(plat::GfxDevice& device, float left, float top, float right, float bottom, uint32_t c0) {
    GuiScreenVertex strip[6];
    shadedBoxStrip(left, top, right, bottom, c0, strip);
    device.drawUser(plat::Primitive::TriangleStrip, 4, strip, sizeof(GuiScreenVertex));
}

void appendShadedBox(std::vector<GuiScreenVertex>& list, float left, float top, float right, float bottom,
                     uint32_t c0) {
    // The strip's four triangles with the strip's own winding (odd ones start
    // with their second vertex), so culling and pixels are the same.
    GuiScreenVertex s[6];
    shadedBoxStrip(left, top, right, bottom, c0, s);
    const int order[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    for (int i : order) list.push_back(s[i]);
}
