// buildMainMenu, the "A" key, the View switches and dispatchMenus.
//
// Command items never stay toggled past the frame in which they were clicked:
// the dispatcher takes each one (clears it, untoggled colour) before running its
// command, so a command that opens a dialog already shows its item idle.
#include "gui/main_menu.h"

#include <vector>

#include "mesh/color.h"
#include "platform/gfx/device.h"

const char* const kFileItemTexts[kFileItemCount] = {
    "New", "Load", "Save", "Export Metasequoia", "Merge TexCoord", "Edit MaterialList", "Load ExtraTexture",
    "Set Gray ExtraTexture"};
const char* const kViewItemTexts[kViewItemCount] = {"Axis",        "LightShape", "Vertices",  "Edges",   "HiddenEdges",
                                                    "Surfaces",    "Materials",  "Normals",   "Tangents"};
const char* const kInfoItemTexts[kInfoItemCount] = {"Version", "Help", "Options", "Environment", "Material Info"};

namespace {
void setTexts(MenuObj& m, const char* const* texts, int count) {
    for (int i = 0; i < count && i < m.itemCount; ++i) m.items[size_t(i)].label.text = texts[i];
}
}  // namespace

void buildMainMenu(MainMenu& menu, int clientWidth, int clientHeight, int fontHeight) {
    const int a = (clientWidth - 50) / 4;
    const float w = float(a);
    menu.file.build("File", kFileItemCount, w, 10, 0.3f, 10, clientHeight, fontHeight);
    menu.edit.build("Edit", kEditMenuItemCount, w, float(a + 20), 0.3f, 10, clientHeight, fontHeight);
    menu.view.build("View", kViewItemCount, w, float(2 * a + 30), 0.3f, 10, clientHeight, fontHeight);
    menu.info.build("Info", kInfoItemCount, w, float(3 * a + 40), 0.3f, 10, clientHeight, fontHeight);
    setTexts(menu.file, kFileItemTexts, kFileItemCount);
    setTexts(menu.edit, kEditItemTexts, kEditMenuItemCount);
    setTexts(menu.view, kViewItemTexts, kViewItemCount);
    setTexts(menu.info, kInfoItemTexts, kInfoItemCount);
    const ViewSwitches defaults;
    setViewSwitch(menu, ViewAxis, defaults.axis);
    setViewSwitch(menu, ViewLightShape, defaults.lightShape);
    setViewSwitch(menu, ViewVertices, defaults.vertices);
    setViewSwitch(menu, ViewEdges, defaults.edges);
    setViewSwitch(menu, ViewHiddenEdges, defaults.hiddenEdges);
    setViewSwitch(menu, ViewSurfaces, defaults.surfaces);
    setViewSwitch(menu, ViewMaterials, defaults.materials);
    setViewSwitch(menu, ViewNormals, defaults.normals);
    setViewSwitch(menu, ViewTangents, defaults.tangents);
}

void toggleAllMenus(MainMenu& menu) {
    bool anyOpen = false;
    for (MenuObj* m : menu.all) anyOpen = anyOpen || m->open;
    for (MenuObj* m : menu.all) m->setOpen(!anyOpen);
}

void setViewSwitch(MainMenu& menu, int item, bool on) {
    if (item < 0 || item >= menu.view.itemCount || !menu.view.items) return;
    ButtonObj& b = menu.view.items[size_t(item)];
    b.toggled = on;
    b.color = on ? menu.view.toggledColor : menu.view.untoggledColor;
}

ViewSwitches viewSwitchesOf(const MainMenu& menu) {
    ViewSwitches v;
    const MenuObj& m = menu.view;
    if (!m.items || m.itemCount < kViewItemCount) return v;
    auto on = [&](int i) { return m.items[size_t(i)].toggled; };
    v.axis = on(ViewAxis);
    v.lightShape = on(ViewLightShape);
    v.vertices = on(ViewVertices);
    v.edges = on(ViewEdges);
    v.hiddenEdges = on(ViewHiddenEdges);
    v.surfaces = on(ViewSurfaces);
    v.materials = on(ViewMaterials);
    v.normals = on(ViewNormals);
    v.tangents = on(ViewTangents);
    return v;
}

bool takeCommand(MenuObj& m, int index) {
    if (!m.items || index < 0 || index >= m.itemCount) return false;
    ButtonObj& b = m.items[size_t(index)];
    const bool was = b.toggled;
    b.toggled = false;
    b.color = m.untoggledColor;
    return was;
}

void dispatchMenus(MainMenu& menu, const GuiInput& in, const std::function<void(int)>& fileCommand,
                   const std::function<void()>& runEditCommands, const std::function<void(int)>& infoCommand) {
    for (MenuObj* m : menu.all) m->update(in);
    for (int i = 0; i < menu.file.itemCount; ++i)
        if (takeCommand(menu.file, i) && fileCommand) fileCommand(i);
    if (runEditCommands) runEditCommands();
    for (int i = 0; i < menu.info.itemCount; ++i)
        if (takeCommand(menu.info, i) && infoCommand) infoCommand(i);
}

void drawMenus(MainMenu& menu, const GuiCanvas& canvas) {
    // The same pixels as drawing each menu in turn (plate, then each button's
    // box and label), in two calls' worth of work: every box of every menu in
    // one triangle list, then the labels. Nothing a label covers is drawn over
    // later: menus stand side by side, and rows are 6 pixels apart while a
    // pressed button moves only 2.
    if (!canvas.device) return;
    static std::vector<GuiScreenVertex> boxes;
    boxes.clear();
    auto addButton = [&](ButtonObj& b) {
        float px = b.x, py = b.y;
        uint32_t c = b.color;
        if (b.pressed) {
            px += 2, py += 2;
            c = scaleColor(b.color, 1.4f, 1.4f, 1.4f, 1.5f);
        } else if (b.hover) {
            c = scaleColor(b.color, 1.1f, 1.1f, 1.1f, 1.5f);
        }
        appendShadedBox(boxes, px, py, px + b.width, py + b.height, c);
        b.label.setRect(px, py, b.width, b.height);
    };
    for (MenuObj* m : menu.all) {
        PlateObj& p = m->plate;
        appendShadedBox(boxes, p.x, p.y, p.x + p.width, p.y + p.height, p.color);
        addButton(m->header);
        for (int i = 0; m->items && i < m->itemCount; ++i) addButton(m->items[size_t(i)]);
    }
    if (!boxes.empty())
        canvas.device->drawUser(plat::Primitive::TriangleList, uint32_t(boxes.size() / 3), boxes.data(),
                                sizeof(GuiScreenVertex));
    for (MenuObj* m : menu.all) {
        m->header.label.draw(canvas);
        for (int i = 0; m->items && i < m->itemCount; ++i) m->items[size_t(i)].label.draw(canvas);
    }
}
