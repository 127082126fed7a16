// MenuObj: a plate with a header button and a column of item buttons that
// glides between closed (only the header row visible at the bottom edge) and
// open (the whole plate 6 pixels above the bottom edge).
//
// Layout (build), for client height H and font height F:
//   rowHeight = F + rowMargin, rowPitch = rowHeight + 6, innerWidth = width - 12,
//   plateHeight = rowPitch * (count + 1) + 12,
//   openY = H - plateHeight - 6, closedY = H - rowHeight - 12,
//   header at (x + 6, closedY + 6), item i at (x + 6, closedY + rowHeight + 18 + i * rowPitch).
// A click counts on release of the left button over the widget it was pressed
// on; leaving the widget while pressed abandons the press.
#include "gui/gui_widgets.h"
#include "mesh/color.h"

MenuObj::MenuObj()
    : plateColor(packColor(0.7f, 0.7f, 0.7f, 0.5f)),
      headerColor(packColor(0.3f, 0.3f, 0.3f, 0.8f)),
      toggledColor(packColor(0.9f, 0.3f, 0.3f, 0.8f)),
      untoggledColor(packColor(0.5f, 0.5f, 0.5f, 0.8f)) {}

MenuObj::~MenuObj() = default;

void MenuObj::clear() {
    plate.children.clear();
    items.reset();
}

void MenuObj::build(const char* name, int count, float menuWidth, float menuX, float speed, float rowMargin,
                    int clientHeight, int fontHeight) {
    clear();
    open = false;
    if (count < 0) count = 0;
    const float H = float(clientHeight);
    const float rowHeight = float(fontHeight) + rowMargin;
    const float rowPitch = rowHeight + 6;
    const float innerWidth = menuWidth - 12;
    const float plateHeight = rowPitch * float(count + 1) + 12;
    x = menuX;
    openY = H - plateHeight - 6;
    closedY = H - rowHeight - 12;

    header = ButtonObj();
    header.setRect(menuX + 6, closedY + 6, innerWidth, rowHeight);
    header.label.text = name;
    header.color = headerColor;

    plate.setRect(menuX, closedY, menuWidth, plateHeight);
    plate.color = plateColor;
    plate.targetX = menuX;
    plate.targetY = closedY;
    plate.speed = speed;
    plate.children.push_back(&header);

    itemCount = count;
    items.reset(new ButtonObj[size_t(count)]);
    for (int i = 0; i < count; ++i) {
        ButtonObj& b = items[size_t(i)];
        b.setRect(menuX + 6, closedY + rowHeight + 18 + float(i) * rowPitch, innerWidth, rowHeight);
        b.label.text = "";
        b.color = untoggledColor;
        b.toggled = false;
        plate.children.push_back(&b);
    }
}

void MenuObj::update(const GuiInput& in) {
    updateButton(header, in);
    if (header.pressed) {
        if (!header.hover) {
            header.pressed = false;
        } else if (!in.leftDown) {
            header.pressed = false;
            setOpen(!open);
        }
    }
    if (items) {
        for (int32_t i = 0; i < itemCount; ++i) {
            ButtonObj& b = items[size_t(i)];
            updateButton(b, in);
            if (!b.pressed) continue;
            if (!b.hover) {
                b.pressed = false;
            } else if (!in.leftDown) {
                b.pressed = false;
                b.toggled = !b.toggled;
                b.color = b.toggled ? toggledColor : untoggledColor;
            }
        }
    }
    animatePlate(plate);
}

void MenuObj::setOpen(bool o) {
    open = o;
    plate.targetX = x;
    plate.targetY = o ? openY : closedY;
}
