// Rectangle selection in the running application: the four modifier rules,
// the strict border, keys read at release, selection kept across model turns,
// and a reviewed frame of a drag in progress over selected and unselected
// vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_driver.h"
#include "display_guard.h"
#include "golden.h"
#include "menu_driver.h"
#include "mesh/color.h"
#include "platform/mesh/x_file.h"
#include "test_support.h"
#include "viewer/scene_draw.h"

namespace {

// `count` vertices in a row along x (4 units apart, every third raised by 4),
// three per triangle, so each has its own place on screen.
std::string writeRow(uint32_t count) {
    const plat::VertexElement decl[] = {{0, 0, plat::DeclFloat3, 0, plat::UsagePosition, 0},
                                        {0, 12, plat::DeclFloat3, 0, plat::UsageNormal, 0},
                                        {0, 24, plat::DeclFloat2, 0, plat::UsageTexCoord, 0},
                                        plat::kDeclEnd};
    auto mesh = plat::MeshBuffer::create(count / 3, count, 0, decl);
    uint8_t* v = mesh->lockVertices();
    for (uint32_t i = 0; i < count; ++i) {
        float p[8] = {float(i) * 4 - float(count) * 2, i % 3 == 2 ? 4.0f : 0.0f, 0, 0, 0, -1, 0, 0};
        std::memcpy(v + size_t(i) * 32, p, sizeof p);
    }
    mesh->unlockVertices();
    auto* idx = static_cast<uint16_t*>(mesh->lockIndices());
    for (uint32_t i = 0; i < count; ++i) idx[i] = uint16_t(i);
    mesh->unlockIndices();
    plat::XMaterial mat;
    mat.colors.diffuse = {1, 1, 1, 1};
    std::string path = testsupport::tempDir() + "/row.x", err;
    EXPECT_TRUE(plat::saveXFile(path.c_str(), *mesh, nullptr, &mat, 1, plat::XFormat::Binary, err)) << err;
    return path;
}

struct Point {
    float x, y;
};

Point screenOf(AppMain& app, int i) {
    app.updateWorldMatrix();
    const CachedVertex& v = app.meshCache.vertexCache[size_t(i)];
    plat::Vec3 p = plat::transformCoord({v.position[0], v.position[1], v.position[2]}, app.worldMatrix);
    Point s{};
    EXPECT_TRUE(projectToScreen(app.camera, app.clientWidth, app.clientHeight, p, &s.x, &s.y));
    return s;
}

std::vector<int> selected(const AppMain& app) {
    std::vector<int> out;
    for (size_t i = 0; i < app.meshCache.vertexCache.size(); ++i)
        if (app.meshCache.vertexCache[i].flags & kVertexSelected) out.push_back(int(i));
    return out;
}

// A drag from a to b: `held` keys from the press, `atRelease` pressed just
// before the release (and `dropped` let go before it).
void drag(AppDriver& d, Point a, Point b, std::vector<int> held, std::vector<int> atRelease = {},
          std::vector<int> dropped = {}) {
    for (int k : held) d.events.keyDown(k);
    moveTo(d, a.x, a.y);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON);
    d.runFrame();
    moveTo(d, b.x, b.y);
    d.runFrame();
    for (int k : dropped) d.events.keyDown(k, false);
    for (int k : atRelease) d.events.keyDown(k);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON, false);
    d.runFrame();
    for (int k : held) d.events.keyDown(k, false);
    for (int k : atRelease) d.events.keyDown(k, false);
    d.runFrame();
}

// The rectangle around vertices first..last (their screen boxes padded by 3).
std::pair<Point, Point> around(AppMain& app, int first, int last) {
    Point lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (int i = first; i <= last; ++i) {
        Point p = screenOf(app, i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {{lo.x - 3, lo.y - 3}, {hi.x + 3, hi.y + 3}};
}

}  // namespace

TEST(AppSelection, ModifierRulesAppliedAtRelease) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile(writeRow(15).c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    ASSERT_TRUE(d.ui.boxes.empty()) << d.ui.boxes[0].text;
    AppMain& app = d.app;
    d.runFrame();  // the camera's matrices as the view uses them
    const Point everywhere0{1, 1}, everywhere1{float(app.clientWidth - 1), float(app.clientHeight - 40)};

    auto [a0, a1] = around(app, 0, 2);
    drag(d, a0, a1, {plat::VK_SPACE});
    EXPECT_EQ(selected(app), (std::vector<int>{0, 1, 2})) << "Space: a new selection";
    EXPECT_EQ(app.meshCache.vertexCache[0].colour, packColor(0.4f, 1, 0.2f, 1));
    EXPECT_EQ(app.meshCache.vertexCache[3].colour, packColor(1, 0.5f, 0, 1));

    auto [b0, b1] = around(app, 5, 6);
    drag(d, b0, b1, {plat::VK_SHIFT});
    EXPECT_EQ(selected(app), (std::vector<int>{0, 1, 2, 5, 6})) << "Shift adds";

    auto [c0, c1] = around(app, 1, 1);
    drag(d, c0, c1, {plat::VK_CONTROL});
    EXPECT_EQ(selected(app), (std::vector<int>{1})) << "Control narrows down";

    // Arrow keys turn the model: the selection stays, only its place moves.
    d.events.keyDown(plat::VK_LEFT);
    d.runFrame();
    d.events.keyDown(plat::VK_LEFT, false);
    d.runFrame();
    EXPECT_EQ(selected(app), (std::vector<int>{1}));
    app.modelYaw = 0;

    drag(d, everywhere0, everywhere1, {plat::VK_SPACE});
    EXPECT_EQ(selected(app).size(), 15u);
    drag(d, everywhere0, everywhere1, {plat::VK_BACK});
    EXPECT_TRUE(selected(app).empty()) << "BackSpace across the view turns all off";

    drag(d, everywhere0, everywhere1, {plat::VK_SPACE});
    drag(d, everywhere0, everywhere1, {plat::VK_CONTROL, plat::VK_BACK});
    EXPECT_TRUE(selected(app).empty()) << "Control and BackSpace: every vertex ends unselected";

    drag(d, a0, a1, {plat::VK_SPACE});
    Point p = screenOf(app, 7);
    drag(d, p, p, {plat::VK_SPACE});
    EXPECT_TRUE(selected(app).empty()) << "a click without movement selects nothing";

    // Keys count at release: Space let go before it still gives a new selection;
    // Shift pressed just before it turns the drag into an addition.
    drag(d, a0, a1, {plat::VK_SPACE});
    drag(d, b0, b1, {plat::VK_SPACE}, {}, {plat::VK_SPACE});
    EXPECT_EQ(selected(app), (std::vector<int>{5, 6}));
    drag(d, a0, a1, {plat::VK_SHIFT});
    EXPECT_EQ(selected(app), (std::vector<int>{0, 1, 2, 5, 6})) << "plain shift";
    drag(d, b0, b1, {plat::VK_SPACE});
    drag(d, a0, a1, {plat::VK_SPACE}, {plat::VK_SHIFT});
    EXPECT_EQ(selected(app), (std::vector<int>{0, 1, 2, 5, 6}));

    // A vertex exactly on the rectangle's border is outside.
    Point v = screenOf(app, 9);
    app.selectionStart[0] = v.x, app.selectionStart[1] = v.y - 10;
    app.selectionEnd[0] = v.x + 10, app.selectionEnd[1] = v.y + 10;
    app.applySelectionRect(false, false, false);
    EXPECT_TRUE(selected(app).empty());
    app.selectionStart[0] = v.x - 0.01f;
    app.applySelectionRect(false, false, false);
    EXPECT_EQ(selected(app), (std::vector<int>{9}));
}

TEST(AppSelection, GoldenDragOverSelectedAndUnselectedVertices) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile((std::string(POLYMEND_SAMPLES) + "/cube_textured.x").c_str());
    std::strcpy(d.app.currentFileName, "samples/cube_textured.x");
    d.app.modelYaw = 0.6f;
    d.app.modelPitch = 0.4f;
    setViewSwitch(d.app.menus, ViewVertices, true);
    // Select the left half of the cube, then hold a second drag over the middle.
    drag(d, {150, 60}, {400, 540}, {plat::VK_SPACE});
    ASSERT_FALSE(selected(d.app).empty());
    d.events.keyDown(plat::VK_SPACE);
    moveTo(d, 330, 200);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON);
    d.runFrame();
    moveTo(d, 520, 420);
    d.runFrame();
    ASSERT_TRUE(d.app.selectionDragActive);
    EXPECT_TRUE(matchesGolden(freshFrame(d), "selection_drag"));
}
