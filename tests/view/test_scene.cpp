// The scene drawn by the real OpenGL device (headless: EGL surfaceless, no X
// server), read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "mesh/color.h"
#include "platform/image/image.h"
#include "mesh/mesh_cache.h"
#include "render/simple_background.h"
#include "viewer/scene_draw.h"

using namespace plat;

namespace {

constexpr int kW = 320, kH = 240;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceParams p;
        p.width = kW;
        p.height = kH;
        std::string err;
        device = GfxDevice::createHeadless(p, &err);
        ASSERT_TRUE(device) << err;
        camera.setupCamera(1.5707964f, 0.1f, 2000.0f, float(kW) / kH);
        camera.eyePosition.z *= 1.5f;
        camera.orbitDistance *= 1.5f;
        camera.updateView();
        device->setTransform(TransformKind::View, camera.viewMatrix);
        device->setTransform(TransformKind::Projection, camera.projectionMatrix);
        background.device = device.get();
        background.applyStandard(environmentPreset(0));
        device->setRenderState(RenderState::ZEnable, 1);
        device->setRenderState(RenderState::NormalizeNormals, 1);  // the model is scaled up about 57 times
        device->setRenderState(RenderState::SpecularEnable, 1);

        ASSERT_TRUE(fillPreviewPlate(obj));
        ASSERT_TRUE(rebuildVertexCache(obj, cache, true));
        updateVertexColors(cache);
        s.device = device.get();
        s.clientWidth = kW;
        s.clientHeight = kH;
        s.camera = &camera;
        s.background = &background;
        s.view = &view;
        s.meshLoaded = true;
        s.mesh = &obj;
        s.cache = &cache;
        s.modelScale = cache.modelScale;
        s.worldMatrix = modelWorldMatrix(cache.modelScale, 0, 0, 0);
        s.hasTangent = s.hasSecondTexCoord = true;
    }
    void TearDown() override {
        background.releaseBackground();
        if (device && obj.mesh) device->forgetMesh(obj.mesh.get());
        obj.clear();
        device.reset();
    }
    // Draws without presenting, then reads back the frame.
    std::vector<uint8_t> frame() {
        s.drawMenus = nullptr;
        drawScene(s);
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        EXPECT_TRUE(device->readPixels(0, 0, kW, kH, px.data()));
        if (const char* dump = std::getenv("POLYMEND_DUMP_FRAMES")) {
            Image img;
            img.width = kW;
            img.height = kH;
            img.texels = px;
            writePng((std::string(dump) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                      std::to_string(dumped++) + ".png").c_str(), img);
        }
        return px;
    }
    static uint32_t at(const std::vector<uint8_t>& px, int x, int y) {
        const uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    static int brightness(uint32_t rgb) { return int((rgb >> 16) & 255) + int((rgb >> 8) & 255) + int(rgb & 255); }

    std::unique_ptr<GfxDevice> device;
    Camera camera;
    SimpleBackground background;
    ViewSwitches view;
    PmMeshObj obj;
    MeshCache cache;
    SceneState s;
    int dumped = 0;
};

}  // namespace

TEST_F(SceneTest, PlateIsLitAndEmptyViewShowsBackground) {
    std::vector<uint8_t> px = frame();
    // The plate covers the middle (about 30 pixels each way at this zoom); the
    // corner shows the background.
    uint32_t centre = at(px, kW / 2, kH / 2), corner = at(px, 2, 2);
    EXPECT_GT(brightness(centre), 300) << std::hex << centre;
    EXPECT_LT(brightness(corner), 150) << std::hex << corner;

    s.meshLoaded = false;
    px = frame();
    EXPECT_LT(brightness(at(px, kW / 2, kH / 2)), 150);
}

TEST_F(SceneTest, OverlaysDrawWhereExpected) {
    view.surfaces = false;
    view.edges = true;
    std::vector<uint8_t> px = frame();
    // The plate's diagonal (vertex 2 to vertex 0) crosses the centre; edges are
    // drawn unlit in white.
    int lit = 0;
    for (int d = -2; d <= 2; ++d) lit += brightness(at(px, kW / 2 + d, kH / 2 + d)) > 500;
    EXPECT_GT(lit, 0);

    view.edges = false;
    view.vertices = true;
    px = frame();
    float x, y;
    Vec3 corner = transformCoord({-1, 1, 0}, s.worldMatrix);
    ASSERT_TRUE(projectToScreen(camera, kW, kH, corner, &x, &y));
    uint32_t point = at(px, int(x), int(y));
    EXPECT_GT((point >> 16) & 255, 200u) << std::hex << point;  // orange: red high, blue low
    EXPECT_LT(point & 255, 60u);

    view.vertices = false;
    view.normals = true;  // red lines toward the viewer from each vertex
    px = frame();
    EXPECT_GT((at(px, int(x), int(y)) >> 16) & 255, 150u);
}

TEST_F(SceneTest, ProjectionAndVectorLength) {
    float x, y;
    ASSERT_TRUE(projectToScreen(camera, kW, kH, {0, 0, 0}, &x, &y));
    EXPECT_FLOAT_EQ(x, kW / 2.0f);
    EXPECT_FLOAT_EQ(y, kH / 2.0f);
    EXPECT_FALSE(projectToScreen(camera, kW, kH, {0, 0, -1000}, &x, &y));  // behind the eye

    // Off the centre a mirrored axis would show: select the vertices at one
    // corner of the plate (drawn green, the rest orange) and find green where
    // that corner projects, orange where the corners mirrored in x and in y do.
    view.surfaces = false;
    view.vertices = true;
    for (CachedVertex& v : cache.vertexCache)
        v.flags = (v.position[0] == -1 && v.position[1] == 1) ? kVertexSelected : 0;
    updateVertexColors(cache);
    std::vector<uint8_t> px = frame();
    struct Corner {
        float cx, cy;
        bool green;
    } corners[] = {{-1, 1, true}, {1, 1, false}, {-1, -1, false}, {1, -1, false}};
    float seen[4][2];
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        ASSERT_TRUE(projectToScreen(camera, kW, kH, transformCoord({c.cx, c.cy, 0}, s.worldMatrix), &x, &y));
        seen[i][0] = x, seen[i][1] = y;
        uint32_t point = at(px, int(x), int(y));
        uint32_t r = (point >> 16) & 255, g = (point >> 8) & 255;
        if (c.green) EXPECT_TRUE(g > 200 && r < 160) << "corner " << i << std::hex << " " << point;
        else EXPECT_TRUE(r > 200 && g < 160) << "corner " << i << std::hex << " " << point;
    }
    // The model's +x is the screen's right, its +y the screen's top.
    EXPECT_GT(seen[1][0], seen[0][0] + 20);
    EXPECT_GT(seen[2][1], seen[0][1] + 20);

    EXPECT_NEAR(vectorLength(3, 1.0f), 11.98f, 0.02f);
    EXPECT_FLOAT_EQ(vectorLength(20000, 2.0f), 3.0f);
}

// Overlays kept between frames look exactly like overlays rebuilt every frame,
// and are rebuilt exactly when what they show changes.
TEST_F(SceneTest, KeptOverlaysFollowEveryChangeAndOnlyThose) {
    OverlayCache kept;
    s.overlays = &kept;
    view.vertices = view.normals = view.tangents = true;
    float rate = 1.0f;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool vectors, points;  // which overlays must be rebuilt
    } steps[] = {
        {"nothing", [] {}, false, false},
        {"model turned", [&] { s.worldMatrix = modelWorldMatrix(cache.modelScale, 0.3f, 0.2f, 0); }, false, true},
        {"normal edited in the cache",
         [&] {
             cache.vertexCache[0].normal[0] = 0.7f;
             cache.touch();
         },
         true, true},
        {"vertex data edited in the mesh only",
         [&] {
             obj.mesh->lockVertices();
             obj.mesh->unlockVertices();
         },
         true, true},
        {"vertex selected",
         [&] {
             cache.vertexCache[1].flags = kVertexSelected;
             updateVertexColors(cache);
         },
         true, true},
        {"vector length rate", [&] { rate = 2.0f; }, true, false},
    };
    s.vectorLengthRate = rate;
    frame();
    for (const Step& step : steps) {
        uint64_t normals = kept.normals.key, tangents = kept.tangents.key, points = kept.points.key;
        step.change();
        s.vectorLengthRate = rate;
        s.keepOverlays = true;
        std::vector<uint8_t> fromKept = frame();
        EXPECT_EQ(kept.normals.key != normals, step.vectors) << step.what;
        EXPECT_EQ(kept.tangents.key != tangents, step.vectors) << step.what;
        EXPECT_EQ(kept.points.key != points, step.points) << step.what;
        s.keepOverlays = false;
        OverlayCache scratch;
        s.overlays = &scratch;
        std::vector<uint8_t> rebuiltPx = frame();
        size_t differ = 0, first = SIZE_MAX;
        for (size_t i = 0; i < rebuiltPx.size(); ++i)
            if (rebuiltPx[i] != fromKept[i]) {
                ++differ;
                if (first == SIZE_MAX) first = i;
            }
        EXPECT_EQ(differ, 0u) << step.what << ": kept and rebuilt overlays differ, first at byte " << first;
        s.overlays = &kept;
    }
}
