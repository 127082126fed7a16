// Golden images of whole frames drawn headless through the view's own scene
// drawing (renderSnapshot, the same code as `polymend-cli render`), and proof
// that the comparison catches the regressions it exists for.
//
// The cube frames are compared with the same baselines as the application's
// window tests (tests/frame/test_app_mesh.cpp): a headless frame must equal
// what the window shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "golden.h"
#include "test_support.h"
#include "viewer/view_snapshot.h"

namespace {

const std::string kCube = std::string(POLYMEND_SAMPLES) + "/cube_textured.x";

// The application tests' cube view: turned 0.6 about y and 0.4 about x, 800 x 600.
SnapshotRequest cubeView() {
    SnapshotRequest r;
    r.meshPath = kCube;
    r.shownName = "samples/cube_textured.x";
    r.width = 800;
    r.height = 600;
    r.yaw = 0.6f;
    r.pitch = 0.4f;
    return r;
}

SnapshotRequest withOverlays(SnapshotRequest r) {
    r.view.edges = r.view.normals = r.view.vertices = r.view.axis = true;
    return r;
}

plat::Image render(const SnapshotRequest& r) {
    plat::Image img;
    std::string error;
    EXPECT_TRUE(renderSnapshot(r, &img, &error)) << error;
    return img;
}

size_t badPixels(const plat::Image& a, const plat::Image& b) {
    GoldenDiff d = compareImages(a, b, kGoldenTolerance);
    return d.sameSize ? d.badPixels : SIZE_MAX;
}

// The frame moved down by one row (the top row repeated).
plat::Image shiftedDown(const plat::Image& img) {
    plat::Image out = img;
    const size_t row = size_t(img.width) * 4;
    for (uint32_t y = img.height - 1; y > 0; --y)
        std::copy(img.texels.begin() + (y - 1) * row, img.texels.begin() + y * row, out.texels.begin() + y * row);
    return out;
}

}  // namespace

TEST(Golden, HeadlessFramesMatchTheWindowBaselines) {
    EXPECT_TRUE(matchesGolden(render(cubeView()), "cube_textured"));
    EXPECT_TRUE(matchesGolden(render(withOverlays(cubeView())), "cube_overlays"));
    SnapshotRequest hidden = cubeView();
    hidden.view.hiddenEdges = true;
    hidden.environment = 3;
    EXPECT_TRUE(matchesGolden(render(hidden), "cube_hidden_edges_desert"));
}

TEST(Golden, NormalAndTangentOverlays) {
    SnapshotRequest r;
    r.meshPath = std::string(POLYMEND_VIEW_FIXTURES) + "/tangent_patch.x";
    r.shownName = "tangent_patch.x";
    r.width = 640;
    r.height = 480;
    r.yaw = 2.6f;
    r.pitch = 0.5f;
    r.view.normals = r.view.tangents = true;
    plat::Image frame = render(r);
    EXPECT_TRUE(matchesGolden(frame, "patch_tangents"));
    // The tangent overlay is there: without it the frame differs far beyond the budget.
    r.view.tangents = false;
    EXPECT_GT(badPixels(render(r), frame), 10 * kGoldenPixelBudget);
}

// Each regression the comparison exists for changes more pixels than the
// budget allows: a missing overlay, the frame shifted by one row, one changed
// digit in the status line. (Figures at the time of writing: normals about
// 200 pixels, one row several thousand, a digit about 20.)
TEST(Golden, TheRegressionsItGuardsAgainstExceedTheBudget) {
    const plat::Image overlays = render(withOverlays(cubeView()));
    SnapshotRequest noNormals = withOverlays(cubeView());
    noNormals.view.normals = false;
    const size_t missingOverlay = badPixels(render(noNormals), overlays);
    const size_t shifted = badPixels(shiftedDown(overlays), overlays);
    SnapshotRequest one = cubeView(), seven = cubeView();
    one.shownName = "samples/cube_1.x";
    seven.shownName = "samples/cube_7.x";
    const size_t digit = badPixels(render(one), render(seven));
    EXPECT_GT(missingOverlay, kGoldenPixelBudget);
    EXPECT_GT(shifted, kGoldenPixelBudget);
    EXPECT_GT(digit, kGoldenPixelBudget);
    std::printf("changed pixels: normals overlay missing %zu, one-row shift %zu, one digit %zu (budget %zu)\n",
                missingOverlay, shifted, digit, kGoldenPixelBudget);
    // And the frame matches itself exactly: the budget is headroom, not noise.
    EXPECT_EQ(badPixels(render(withOverlays(cubeView())), overlays), 0u);
}

// An update run writes the baseline and still fails; a baseline needs its
// description; a missing baseline fails.
TEST(Golden, UpdateRunsAndIncompleteBaselinesNeverPass) {
    const std::string dir = testsupport::tempDir();
    plat::Image img;
    img.width = img.height = 4;
    img.texels.assign(64, 200);
    EXPECT_FALSE(matchesGoldenIn(dir, img, "fresh")) << "no baseline yet";
    setenv("POLYMEND_UPDATE_GOLDEN", "1", 1);
    ::testing::AssertionResult update = matchesGoldenIn(dir, img, "fresh");
    unsetenv("POLYMEND_UPDATE_GOLDEN");
    EXPECT_FALSE(update) << "an update run must not pass";
    EXPECT_NE(std::string(update.message()).find("review"), std::string::npos);
    EXPECT_FALSE(matchesGoldenIn(dir, img, "fresh")) << "written, but with no description beside it";
    std::ofstream(dir + "/fresh.txt") << "a grey square\n";
    EXPECT_TRUE(matchesGoldenIn(dir, img, "fresh"));
}

// A mesh with material definition files draws through the material renderer
// in the mode asked for, as the application shows it: below the status lines,
// each frame is the renderer's reviewed baseline of the same view
// (tests/render_gpu/test_golden_materials.cpp draws those without a status line).
TEST(Golden, MaterialMeshesDrawThroughTheRendererInEachMode) {
    struct Case {
        SnapshotRenderer renderer;
        const char* baseline;
    } cases[] = {{SnapshotRenderer::Shader, "materials_shader_default"},
                 {SnapshotRenderer::Qhdr, "materials_qhdr_default"},
                 {SnapshotRenderer::Fixed, "materials_fixed_default"}};
    const int kStatusRows = 70;  // three lines of the 12-pixel font from row 10
    auto blankStatus = [&](plat::Image& img) {
        std::fill(img.texels.begin(), img.texels.begin() + size_t(img.width) * kStatusRows * 4, uint8_t(0));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseline);
        SnapshotRequest r;
        r.meshPath = std::string(POLYMEND_SAMPLES) + "/material_showcase.x";
        r.width = 400, r.height = 300;
        r.zoom = 3.0f, r.pitch = 0.3f;
        r.renderer = c.renderer;
        r.extraTexture = std::string(POLYMEND_SAMPLES) + "/materials/lightmap.png";
        plat::Image img = render(r), want;
        std::string error;
        ASSERT_TRUE(plat::loadImageFile((std::string(POLYMEND_GOLDEN_DIR) + "/" + c.baseline + ".png").c_str(), want,
                                        error))
            << error;
        blankStatus(img);
        blankStatus(want);
        GoldenDiff d = compareImages(img, want, kGoldenTolerance);
        ASSERT_TRUE(d.sameSize);
        EXPECT_LE(d.badPixels, kGoldenPixelBudget) << "worst channel difference " << d.worst;
    }
}

// The command-line tool draws the same frame: its PNG matches the window baseline.
TEST(Golden, CommandLineRenderMatchesTheBaseline) {
    const std::string out = testsupport::tempDir() + "/cube.png";
    // The status line shows the path as given: run from the checkout's root.
    std::string output;
    int status = testsupport::runCommand(std::string("cd '") + POLYMEND_SAMPLES + "/..' && '" + POLYMEND_CLI +
                                             "' render samples/cube_textured.x '" + out +
                                             "' --size 800x600 --yaw 34.377468 --pitch 22.918312 "
                                             "--view Surfaces,Materials,LightShape,Edges,Normals,Vertices,Axis",
                                         &output);
    ASSERT_EQ(status, 0) << output;
    plat::Image img;
    std::string error;
    ASSERT_TRUE(plat::loadImageFile(out.c_str(), img, error)) << error;
    EXPECT_TRUE(matchesGolden(img, "cube_overlays"));
}

TEST(Golden, CommandLineRenderRefusesBadInput) {
    const std::string out = testsupport::tempDir() + "/x.png";
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"render '" + kCube + "' '" + out + "' --size 0x10", 2},
        {"render '" + kCube + "' '" + out + "' --size 800", 2},
        {"render '" + kCube + "' '" + out + "' --view Edges,Wires", 1},
        {"render '" + kCube + "' '" + out + "' --environment 11", 1},
        {"render '" + kCube + "' '" + out + "' --zoom 0", 1},
        {"render '" + kCube + "' '" + out + "' --frobnicate", 2},
        {"render '" + kCube + "' '" + out + "' --mode vivid", 1},
        {"render '" + kCube + "' '" + out + "' --extra-texture /nonexistent/extra.png", 1},
        {"render /nonexistent/mesh.x '" + out + "'", 1},
        {"render '" + kCube + "'", 2},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(testsupport::runCommand(std::string("'") + POLYMEND_CLI + "' " + c.args + " 2>&1", &output), c.status)
            << c.args << "\n" << output;
        EXPECT_FALSE(std::ifstream(out)) << c.args << ": no picture on failure";
    }
}
