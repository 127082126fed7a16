// updateButton: hover when the mouse lies strictly inside the button on all four
// sides (on an edge is outside); a press of the left button while hovering sets
// `pressed`. Releasing and abandoning are the owner's business (MenuObj::update).
#include "gui/gui_widgets.h"

void updateButton(ButtonObj& button, const GuiInput& in) {
    const bool inside = button.x < in.mouseX && in.mouseX < button.x + button.width && button.y < in.mouseY &&
                        in.mouseY < button.y + button.height;
    button.hover = inside;
    if (inside && in.leftPressed) button.pressed = true;
}
