// LabelObj: one line of text centred on the label's rectangle, drawn twice (the
// shadow one pixel right and down, then the text).
//
// Vertical placement uses whole pixels: top = trunc((2y + height) / 2) - F / 2
// for a font F pixels high, so the line's middle sits on the rectangle's
// middle. Horizontal centring is the font's. A null text or font draws nothing.
#include "gui/gui_widgets.h"
#include "mesh/color.h"
#include "platform/gfx/font.h"

LabelObj::LabelObj() {
    color = 0xFFFFFFFF;
    shadowColor = packColor(0, 0, 0, 0.8f);
}

void LabelObj::draw(const GuiCanvas& canvas) {
    if (!canvas.font || !text) return;
    const int f = canvas.font->height();
    const int top = int((2 * y + height) / 2) - f / 2;
    plat::TextRect r{int(x), top, int(x + width), canvas.clientHeight};
    plat::TextRect s{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    const uint32_t flags = plat::kTextCenter | plat::kTextNoClip;
    canvas.font->drawText(text, -1, &s, flags, shadowColor);
    canvas.font->drawText(text, -1, &r, flags, color);
}
