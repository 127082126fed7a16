// animatePlate: one frame of the glide. The plate and every child move by
// (speed * (target - position)), so with speed 0.3 the plate covers 30 % of the
// remaining distance each frame and children keep their offsets.
#include "gui/gui_widgets.h"

void animatePlate(PlateObj& plate) {
    const float dx = plate.speed * (plate.targetX - plate.x);
    const float dy = plate.speed * (plate.targetY - plate.y);
    plate.x += dx;
    plate.y += dy;
    for (TfGuiBase* child : plate.children) {
        GuiPoint p = child->getPosition();
        child->x = p.x + dx;
        child->y = p.y + dy;
    }
}
