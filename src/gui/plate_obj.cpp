// PlateObj: a shaded box carrying child widgets, drawn after it in list order.
#include "gui/gui_widgets.h"
#include "mesh/color.h"

PlateObj::PlateObj() { color = packColor(0.5f, 0.5f, 0.5f, 0.7f); }

void PlateObj::draw(const GuiCanvas& canvas) {
    if (canvas.device) drawShadedBox(*canvas.device, x, y, x + width, y + height, color);
    for (TfGuiBase* child : children) child->draw(canvas);
}
