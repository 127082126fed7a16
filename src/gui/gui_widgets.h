// The in-view widget family: labels, push buttons, gliding plates and the menus
// built from them, drawn inside the 3D view after the scene.
//
// Geometry is in float pixels of the main window's client area, origin top
// left, y downwards. Colours are packed ARGB. Widgets hold no device: drawing
// takes a GuiCanvas (device, font, client height), input a GuiInput read once
// per frame from the input record, so the family can be driven without a window.
//
// Ownership: a plate refers to its children without owning them; a MenuObj owns
// its plate, header and items and is neither copied nor moved (the plate points
// into it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {
class GfxDevice;
class Font;
}  // namespace plat

struct GuiCanvas {
    plat::GfxDevice* device = nullptr;  // null: nothing is drawn
    plat::Font* font = nullptr;         // null: labels draw nothing
    int clientHeight = 0;
};

// The mouse as the widgets see it in one frame.
struct GuiInput {
    float mouseX = 0, mouseY = 0;
    bool leftDown = false;     // VK_LBUTTON down now
    bool leftPressed = false;  // down now and up in the previous snapshot
};

struct GuiPoint {
    float x = 0, y = 0;
};

class TfGuiBase {
public:
    virtual ~TfGuiBase() = default;
    virtual GuiPoint getPosition() const { return {x, y}; }
    virtual GuiPoint getSize() const { return {width, height}; }
    virtual void draw(const GuiCanvas& canvas) = 0;

    float x = 0, y = 0, width = 0, height = 0;
};

class TfGuiEditableBase : public TfGuiBase {
public:
    virtual void setRect(float px, float py, float w, float h) { x = px, y = py, width = w, height = h; }
    uint32_t color = 0;
};

// Text centred in its rectangle with a one-pixel shadow; the text is not owned.
class LabelObj : public TfGuiEditableBase {
public:
    LabelObj();
    void draw(const GuiCanvas& canvas) override;
    const char* text = nullptr;
    uint32_t shadowColor = 0;
};

class ButtonObj : public TfGuiEditableBase {
public:
    ButtonObj();
    // Shaded box, 2 pixels lower and right and brighter while pressed, a little
    // brighter while hovered; then the label in the same rectangle.
    void draw(const GuiCanvas& canvas) override;
    bool hover = false;
    bool pressed = false;
    LabelObj label;
    bool toggled = false;
};

class PlateObj : public TfGuiEditableBase {
public:
    PlateObj();
    void draw(const GuiCanvas& canvas) override;
    std::vector<TfGuiBase*> children;  // drawn and moved with the plate, not owned
    float targetX = 0, targetY = 0;
    float speed = 0;  // share of the remaining distance covered per frame
};

// A box from (left, top) to (right, bottom) in c0 at the top, brightening to a
// light tone 30 % down and darkening to the bottom: 6 pre-transformed vertices,
// one strip of 4 triangles. The caller has set the screen vertex format, no
// texture and no depth test.
void drawShadedBox(plat::GfxDevice& device, float left, float top, float right, float bottom, uint32_t c0);

// A pre-transformed screen vertex (position, 1/w, colour, u v): 28 bytes.
struct GuiScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GuiScreenVertex) == 28, "screen overlay vertex layout");
// The box's four triangles (as drawShadedBox draws them) appended as a list.
void appendShadedBox(std::vector<GuiScreenVertex>& list, float left, float top, float right, float bottom,
                     uint32_t c0);

// Hover and press detection, once per frame. The mouse must be strictly inside
// on all four sides; `pressed` is set on a press while hovering and never
// cleared here.
void updateButton(ButtonObj& button, const GuiInput& in);

// One step of the glide: the plate and every child move by speed times the
// distance left to the target.
void animatePlate(PlateObj& plate);

class MenuObj : public TfGuiBase {
public:
    MenuObj();
    ~MenuObj() override;
    MenuObj(const MenuObj&) = delete;
    MenuObj& operator=(const MenuObj&) = delete;

    GuiPoint getPosition() const override { return plate.getPosition(); }
    GuiPoint getSize() const override { return plate.getSize(); }
    void draw(const GuiCanvas& canvas) override { plate.draw(canvas); }
    // Empties the plate's child list and destroys the items (itemCount is kept
    // until the next build).
    virtual void clear();

    // Lays the menu out closed along the bottom of a view `clientHeight` high
    // whose font is `fontHeight` pixels: a header row and `count` item rows of
    // font height + rowMargin, 6 pixels apart, on a plate `width` wide at `x`.
    // Item texts are set by the caller afterwards. A negative count counts as 0.
    void build(const char* name, int count, float width, float menuX, float speed, float rowMargin, int clientHeight,
               int fontHeight);
    // Per-frame input and glide. A click counts on release over the widget on
    // which it was pressed: it opens or closes the menu (header) or flips an
    // item's `toggled` and its colour.
    void update(const GuiInput& in);
    void setOpen(bool open);

    // x (the base's) is the menu's left edge; the base's other fields are unused.
    float openY = 0, closedY = 0;
    bool open = false;
    PlateObj plate;
    ButtonObj header;
    std::unique_ptr<ButtonObj[]> items;
    int32_t itemCount = 0;
    uint32_t plateColor, headerColor, toggledColor, untoggledColor;
};
