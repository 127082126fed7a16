// ButtonObj: a shaded box with a label. Pressed: moved 2 pixels right and down,
// colour times 1.4 (alpha 1.5); hovered: times 1.1 (alpha 1.5). The label gets
// the drawn rectangle.
#include "gui/gui_widgets.h"
#include "mesh/color.h"

ButtonObj::ButtonObj() { color = packColor(0.5f, 0.5f, 0.5f, 0.7f); }

void ButtonObj::draw(const GuiCanvas& canvas) {
    float px = x, py = y;
    uint32_t c = color;
    if (pressed) {
        px += 2, py += 2;
        c = scaleColor(color, 1.4f, 1.4f, 1.4f, 1.5f);
    } else if (hover) {
        c = scaleColor(color, 1.1f, 1.1f, 1.1f, 1.5f);
    }
    if (canvas.device) drawShadedBox(*canvas.device, px, py, px + width, py + height, c);
    label.setRect(px, py, width, height);
    label.draw(canvas);
}
