// The widget family and the menu bar without a window: layout, hover and press
// rules, the glide, the "A" key and the order of the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui_widgets.h"
#include "gui/main_menu.h"
#include "mesh/color.h"

namespace {

// One frame of mouse input: leftDown means the button is held during the frame, leftPressed that
// it went down in this frame.
GuiInput at(float x, float y, bool down, bool pressed) {
    GuiInput in;
    in.mouseX = x, in.mouseY = y, in.leftDown = down, in.leftPressed = pressed;
    return in;
}

// Press at (px, py), then release at (rx, ry): two frames.
void click(MenuObj& m, float px, float py, float rx, float ry) {
    m.update(at(px, py, true, true));
    // The release frame has neither flag set; this frame is the one that can toggle an item.
    m.update(at(rx, ry, false, false));
}

}  // namespace

// The expected numbers hang together: rows are 28 apart, so the plate is nine rows of 28 plus 12
// (the header and eight items), and after the second build three rows give 28 * 3 + 12.
TEST(Menu, LayoutFollowsFontAndRowMargin) {
    MenuObj m;
    m.build("File", 8, 243, 10, 0.3f, 10, 600, 12);
    EXPECT_FLOAT_EQ(m.closedY, 566);
    EXPECT_FLOAT_EQ(m.openY, 330);
    EXPECT_FLOAT_EQ(m.plate.height, 264);
    EXPECT_FLOAT_EQ(m.header.height, 22);
    EXPECT_FLOAT_EQ(m.header.x, 16);
    EXPECT_FLOAT_EQ(m.header.y, 572);
    EXPECT_FLOAT_EQ(m.header.width, 231);
    // The first item sits 18 below the header's bottom edge (closedY 566 plus header height 22),
    // and each later item is one 28 row further down.
    EXPECT_FLOAT_EQ(m.items[0].y, 566 + 22 + 18);
    EXPECT_FLOAT_EQ(m.items[7].y, 566 + 22 + 18 + 7 * 28);
    // The plate's children are the header first, then the items in order, giving nine for eight
    // items.
    ASSERT_EQ(m.plate.children.size(), 9u);
    EXPECT_EQ(m.plate.children[0], &m.header);
    EXPECT_EQ(m.plate.children[8], &m.items[7]);
    EXPECT_EQ(m.header.color, m.headerColor);
    EXPECT_EQ(m.items[3].color, m.untoggledColor);

    // clear, then a build with another count lays it out afresh.
    m.clear();
    EXPECT_TRUE(m.plate.children.empty());
    // clear empties only the plate's children; itemCount keeps its old value until the next build.
    EXPECT_EQ(m.itemCount, 8);
    m.build("File", 2, 243, 10, 0.3f, 10, 600, 12);
    EXPECT_EQ(m.itemCount, 2);
    EXPECT_EQ(m.plate.children.size(), 3u);
    EXPECT_FLOAT_EQ(m.plate.height, 28 * 3 + 12);
}

TEST(Menu, BarOnA1024WideViewAndItsDefaults) {
    MainMenu bar;
    buildMainMenu(bar, 1024, 768, 16);
    // The menus are 253 apart: a plate width of 243 plus a gap of 10.
    const float xs[4] = {10, 263, 516, 769};
    const int counts[4] = {8, 15, 9, 5};
    const char* names[4] = {"File", "Edit", "View", "Info"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(bar.all[i]->plate.width, 243) << i;
        EXPECT_FLOAT_EQ(bar.all[i]->x, xs[i]) << i;
        EXPECT_EQ(bar.all[i]->itemCount, counts[i]) << i;
        EXPECT_STREQ(bar.all[i]->header.label.text, names[i]);
        EXPECT_FALSE(bar.all[i]->open);
    }
    EXPECT_STREQ(bar.file.items[3].label.text, "Export Metasequoia");
    EXPECT_STREQ(bar.edit.items[14].label.text, "[T] Deflect Tangent");
    EXPECT_STREQ(bar.info.items[4].label.text, "Material Info");
    ViewSwitches v = viewSwitchesOf(bar);
    EXPECT_TRUE(v.lightShape && v.surfaces && v.materials);
    EXPECT_FALSE(v.axis || v.vertices || v.edges || v.hiddenEdges || v.normals || v.tangents);
    EXPECT_EQ(bar.view.items[ViewLightShape].color, bar.view.toggledColor);
    EXPECT_EQ(bar.view.items[ViewAxis].color, bar.view.untoggledColor);
}

TEST(Menu, ClickCountsOnReleaseOverThePressedWidget) {
    MenuObj m;
    m.build("View", 3, 200, 10, 0.3f, 10, 600, 12);
    m.setOpen(true);
    // The mouse at (-1, -1) with no button is outside every widget, so these frames only move the
    // plate.
    for (int i = 0; i < 80; ++i) m.update(at(-1, -1, false, false));  // glide to the open position
    ASSERT_NEAR(m.plate.y, m.openY, 0.01f);
    ButtonObj& b = m.items[1];
    const float cx = b.x + b.width / 2, cy = b.y + b.height / 2;

    struct Case {
        const char* what;
        float px, py, rx, ry;
        bool toggles;
    };
    const Case cases[] = {
        {"press and release over the item", cx, cy, cx, cy, true},
        {"released after leaving it", cx, cy, cx, cy - 100, false},
        {"pressed outside, released over it", cx, cy - 100, cx, cy, false},
        {"pressed exactly on its left edge", b.x, cy, b.x, cy, false},
        {"pressed exactly on its top edge", cx, b.y, cx, b.y, false},
    };
    for (const Case& c : cases) {
        // The state is reset before each case, so a toggle from one case cannot carry into the
        // next.
        b.toggled = false;
        b.pressed = false;
        b.color = m.untoggledColor;
        click(m, c.px, c.py, c.rx, c.ry);
        EXPECT_EQ(b.toggled, c.toggles) << c.what;
        EXPECT_EQ(b.color, c.toggles ? m.toggledColor : m.untoggledColor) << c.what;
        EXPECT_FALSE(b.pressed) << c.what;
    }

    // While held over the item it stays pressed; it toggles only on release.
    b.toggled = false;
    m.update(at(cx, cy, true, true));
    m.update(at(cx, cy, true, false));
    EXPECT_TRUE(b.pressed);
    EXPECT_FALSE(b.toggled);
    m.update(at(cx, cy, false, false));
    EXPECT_TRUE(b.toggled);
}

TEST(Menu, HeaderOpensAndClosesAndThePlateGlides) {
    MenuObj m;
    m.build("Info", 5, 200, 10, 0.3f, 10, 600, 12);
    // The +5 offset keeps the point strictly inside the header, since a point on its edge does not
    // count.
    const float hx = m.header.x + 5, hy = m.header.y + 5;
    click(m, hx, hy, hx, hy);
    EXPECT_TRUE(m.open);
    EXPECT_FLOAT_EQ(m.plate.targetY, m.openY);
    // One glide step covered 30 % of the way (the release frame animated once).
    const float afterOne = m.closedY + 0.3f * (m.openY - m.closedY);
    EXPECT_NEAR(m.plate.y, afterOne, 1e-3f);
    // Children keep their offsets from the plate.
    EXPECT_NEAR(m.header.y - m.plate.y, 6, 1e-3f);
    EXPECT_NEAR(m.items[0].y - m.plate.y, 22 + 18, 1e-3f);
}

TEST(Menu, AKeyOpensAllWhenNoneIsOpenElseClosesAll) {
    MainMenu bar;
    buildMainMenu(bar, 800, 600, 12);
    bar.edit.setOpen(true);
    // One menu is open, so the key closes every menu; the second call finds none open and opens
    // them all.
    toggleAllMenus(bar);
    for (MenuObj* m : bar.all) EXPECT_FALSE(m->open);
    toggleAllMenus(bar);
    for (MenuObj* m : bar.all) {
        EXPECT_TRUE(m->open);
        // Only targetY is checked here, because the plate glides toward it over later frames.
        EXPECT_FLOAT_EQ(m->plate.targetY, m->openY);
    }
}

TEST(Menu, ButtonDrawStatesUseScaledColours) {
    // The pressed colour is brighter than the hovered one, alpha up by half.
    const uint32_t base = packColor(0.5f, 0.5f, 0.5f, 0.8f);
    // The expected bytes fit 0.5 packing to 127 with scaled channels rounded down: 127 * 1.4 =
    // 177.8 gives 0xB1 and 127 * 1.1 = 139.7 gives 0x8B. Alpha 0.8 * 1.5 goes past 1 and ends at
    // 0xFF.
    EXPECT_EQ(scaleColor(base, 1.4f, 1.4f, 1.4f, 1.5f), 0xFFB1B1B1u);
    EXPECT_EQ(scaleColor(base, 1.1f, 1.1f, 1.1f, 1.5f), 0xFF8B8B8Bu);
}

// The log shows the order the callbacks ran in: the file callback once per toggled file item, by
// index, then the edit callback exactly once, then the info callback per toggled info item. Click
// order does not matter.
TEST(Dispatch, CommandsRunInMenuOrderAndItemsAreCleared) {
    MainMenu bar;
    buildMainMenu(bar, 800, 600, 12);
    struct Case {
        const char* what;
        std::vector<std::pair<MenuObj*, int>> clicked;
        std::string want;
    };
    const Case cases[] = {
        {"nothing clicked: edit still polled once", {}, "E"},
        {"file items in order, then edit, then info",
         {{&bar.info, InfoHelp}, {&bar.file, FileSave}, {&bar.file, FileNew}, {&bar.info, InfoVersion}},
         "F0F2EI0I1"},
        {"a view switch is not a command", {{&bar.view, ViewAxis}}, "E"},
    };
    for (const Case& c : cases) {
        // Items are marked toggled directly, as if their clicks had already been registered.
        for (auto [menu, i] : c.clicked) menu->items[i].toggled = true;
        std::string log;
        // The input has the mouse outside every widget with no button, so dispatch itself presses
        // nothing.
        dispatchMenus(
            bar, at(-1, -1, false, false), [&](int i) { log += "F" + std::to_string(i); }, [&] { log += "E"; },
            [&](int i) { log += "I" + std::to_string(i); });
        EXPECT_EQ(log, c.want) << c.what;
        for (auto [menu, i] : c.clicked) {
            // View items are skipped: they are switches, and dispatch leaves them toggled.
            if (menu == &bar.view) continue;
            EXPECT_FALSE(menu->items[i].toggled) << c.what;
            EXPECT_EQ(menu->items[i].color, menu->untoggledColor) << c.what;
        }
    }
    EXPECT_TRUE(bar.view.items[ViewAxis].toggled) << "switches keep their state";
}
