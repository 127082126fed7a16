// Loading, drops, the preview plate, the camera and the drawn view, through the
// real application object frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app_driver.h"
#include "display_guard.h"
#include "frame/input_state.h"
#include "golden.h"
#include "scene_only.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/x_file.h"
#include "test_support.h"

namespace {

using Boxes = std::vector<std::pair<std::string, std::string>>;

// Reduces each recorded message box to its text and caption, in the order shown, so a whole
// sequence of messages can be checked with one comparison.
Boxes boxesOf(const RecordingUi& ui) {
    Boxes out;
    for (const auto& b : ui.boxes) out.emplace_back(b.text, b.caption);
    return out;
}

std::string loadFixture(const char* name) { return testsupport::fixture(std::string("load/") + name); }

// A copy of a fixture under another name, in a fresh folder.
std::string copyAs(const std::string& from, const std::string& name) {
    // Only the named file is written into the temporary folder, so anything that sat beside the
    // original, such as its textures, is not there beside the copy.
    std::string to = testsupport::tempDir() + "/" + name;
    testsupport::writeFile(to, testsupport::readFile(from));
    return to;
}

// A flat grid mesh of `count` vertices with normals and texture coordinates.
std::string writeGrid(uint32_t count) {
    // Each vertex is 32 bytes: position at offset 0, normal at 12 and texture coordinate at 24,
    // which matches the 8-float record copied per vertex below.
    const plat::VertexElement decl[] = {{0, 0, plat::DeclFloat3, 0, plat::UsagePosition, 0},
                                        {0, 12, plat::DeclFloat3, 0, plat::UsageNormal, 0},
                                        {0, 24, plat::DeclFloat2, 0, plat::UsageTexCoord, 0},
                                        plat::kDeclEnd};
    // Three vertices per face; 65535 vertices give 21845 faces and exactly 65535 indices.
    uint32_t faces = count / 3;
    // 32-bit indices are requested only above 65535, the most that 16-bit indices can address.
    auto mesh = plat::MeshBuffer::create(faces, count, count > 65535 ? uint32_t(plat::kMeshIndex32) : 0u, decl);
    uint8_t* v = mesh->lockVertices();
    for (uint32_t i = 0; i < count; ++i) {
        // Separate small right triangles, so validation has nothing to say.
        uint32_t t = i / 3, c = i % 3;
        // Triangle t sits in a 256-column grid, 2 units apart; corner 1 is 1 unit right of corner
        // 0 and corner 2 is 1 unit up. For example, i = 770 gives t = 256 and c = 2, so the corner
        // is at (0, 3). Every normal is (0, 0, -1) and every texture coordinate is zero.
        float p[8] = {float(t % 256) * 2 + (c == 1), float(t / 256) * 2 + (c == 2), 0, 0, 0, -1, 0, 0};
        std::memcpy(v + size_t(i) * 32, p, sizeof p);
    }
    mesh->unlockVertices();
    void* idx = mesh->lockIndices();
    for (uint32_t i = 0; i < faces * 3; ++i) {
        // The index width is read back from the buffer, so the writes match whatever format the
        // buffer was actually created with.
        if (mesh->has32BitIndices()) static_cast<uint32_t*>(idx)[i] = i;
        else static_cast<uint16_t*>(idx)[i] = uint16_t(i);
    }
    mesh->unlockIndices();
    plat::XMaterial mat;
    mat.colors.diffuse = {1, 1, 1, 1};
    // The vertex count is part of the file name, so the 65535 and 65536 grids written in one test
    // do not overwrite each other.
    std::string path = testsupport::tempDir() + "/grid" + std::to_string(count) + ".x", err;
    // A single white material, saved in binary form; on failure err holds the reason, which is
    // printed with the failed expectation.
    EXPECT_TRUE(plat::saveXFile(path.c_str(), *mesh, nullptr, &mat, 1, plat::XFormat::Binary, err)) << err;
    return path;
}

// Reads back the whole client area at 4 bytes per texel; the image size follows the application's
// client size, not a fixed one.
plat::Image readFrame(AppDriver& d) {
    plat::Image img;
    img.width = uint32_t(d.app.clientWidth);
    img.height = uint32_t(d.app.clientHeight);
    img.texels.resize(size_t(img.width) * img.height * 4);
    EXPECT_TRUE(d.app.device->readPixels(0, 0, int(img.width), int(img.height), img.texels.data()));
    return img;
}

}  // namespace

TEST(AppMesh, CommandLineLoadShowsItsMessagesInOrder) {
    REQUIRE_DISPLAY();
    // The command line is set before start and cleared right after it, before any assert can
    // return, so a failed start does not leave later drivers in the same process loading this
    // file.
    gCommandLine = loadFixture("positions_only.x");
    AppDriver d;
    bool started = d.start();
    gCommandLine.clear();
    ASSERT_TRUE(started);
    // A file with only positions gets normals and then texture coordinates added, and each
    // addition is reported as an Info box in that order.
    EXPECT_EQ(boxesOf(d.ui), (Boxes{{"Added normal vectors to mesh", "Info"}, {"Added texture coordinates to mesh", "Info"}}));
    EXPECT_TRUE(d.app.meshLoaded);
    EXPECT_TRUE(d.app.useStandardPipeline);
    EXPECT_EQ(d.app.meshCache.vertexCount, 4);
    // The stored file name is the command-line path exactly as given.
    EXPECT_STREQ(d.app.currentFileName, loadFixture("positions_only.x").c_str());
    ASSERT_TRUE(d.runFrame());
}

TEST(AppMesh, DropsLoadQuotedPathsAndUpperCaseExtensions) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    // The upper-case ".X" name checks that the extension is matched regardless of case.
    std::string path = copyAs(loadFixture("color_element.x"), "a.X");
    // The dropped path arrives in quotes; the check below expects the stored name without them.
    d.events.queue.push_back(dropMessage({"\"" + path + "\""}));
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(d.app.meshLoaded);
    EXPECT_STREQ(d.app.currentFileName, path.c_str());
    // Its texture is missing next to the copy: one box naming it as written, then
    // the note about the colour element, which the mesh keeps.
    Boxes b = boxesOf(d.ui);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].second, "Load mesh error");
    // The message repeats the texture name as the material stores it, not as a resolved path.
    EXPECT_EQ(b[0].first, d.app.mesh.xMaterials[0].textureFile + ": Failed to load texture file");
    EXPECT_EQ(b[1].second, "Load mesh error");  // the second texture is not beside the copy either
    EXPECT_EQ(b[2], (std::pair<std::string, std::string>("Mesh vertices including unsupported usage data", "Info")));
}

TEST(AppMesh, VertexLimitAndUnreadableFiles) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    // One vertex under and one at the 16-bit limit: the first loads silently, the second is
    // refused.
    std::string ok = writeGrid(65535), tooMany = writeGrid(65536);
    d.app.openDroppedFile(ok.c_str());
    EXPECT_TRUE(d.app.meshLoaded);
    EXPECT_TRUE(d.ui.boxes.empty());

    d.app.openDroppedFile(tooMany.c_str());
    EXPECT_EQ(boxesOf(d.ui), (Boxes{{"too many vertices", "Error"}, {"Failed to Load mesh from X", "Failed"}}));
    EXPECT_FALSE(d.app.meshLoaded);
    // A refused load leaves no mesh and an empty file name.
    EXPECT_STREQ(d.app.currentFileName, "");

    // Cleared so the next check sees only the boxes raised by the truncated file.
    d.ui.boxes.clear();
    std::string broken = testsupport::tempDir() + "/broken.x";
    testsupport::writeFile(broken, std::string("xof 0303txt 0032\nMesh { 3; 1.0; 2.0;"));
    d.app.openDroppedFile(broken.c_str());
    EXPECT_EQ(boxesOf(d.ui), (Boxes{{"Failed to Load mesh from X", "Failed"}}));
    // After both failures, a frame still runs without a mesh.
    ASSERT_TRUE(d.runFrame());
}

TEST(AppMesh, DroppedImageShowsOnThePreviewPlate) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    // A dropped image builds a preview plate mesh with tangents and a second texture coordinate,
    // and uses the image as the override. The file name stays empty because no mesh file was
    // opened.
    d.app.openDroppedFile((std::string(POLYMEND_SAMPLES) + "/textures/checker.png").c_str());
    EXPECT_TRUE(d.ui.boxes.empty());
    EXPECT_TRUE(d.app.meshLoaded);
    EXPECT_TRUE(d.app.overrideActive);
    EXPECT_TRUE(d.app.hasTangent && d.app.hasSecondTexCoord);
    EXPECT_EQ(d.app.mesh.mesh->vertexCount(), 8u);
    EXPECT_EQ(d.app.mesh.mesh->faceCount(), 4u);
    EXPECT_NEAR(d.app.meshCache.modelScale, 56.57f, 0.01f);
    EXPECT_STREQ(d.app.currentFileName, "");
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(matchesGolden(sceneOnly(readFrame(d), d.app, "preview_plate_checker"), "preview_plate_checker"));

    std::string junk = testsupport::tempDir() + "/junk.png";
    testsupport::writeFile(junk, std::string("not a picture"));
    // Bytes that are not an image give one Failed box, and the override is switched off. The plate
    // from the earlier drop is kept.
    d.app.openDroppedFile(junk.c_str());
    EXPECT_EQ(boxesOf(d.ui), (Boxes{{"Failed to Load texture", "Failed"}}));
    EXPECT_FALSE(d.app.overrideActive);
    EXPECT_TRUE(d.app.meshLoaded) << "the plate stays";

    // A path too long for the 520-byte buffer opens nothing; the message still
    // names what was dropped.
    const std::string longName = std::string(600, 'a');
    // Quoted and unquoted paths, in lower and upper case. The extension alone decides whether the
    // texture message or the mesh message appears.
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {{"/tmp/" + longName + ".png", "Failed to Load texture"},
                 {"\"/tmp/" + longName + ".JPG\"", "Failed to Load texture"},
                 {"/tmp/" + longName + ".x", "Failed to Load mesh from X"},
                 {"\"/tmp/" + longName + ".X\"", "Failed to Load mesh from X"}};
    for (const Case& c : cases) {
        d.ui.boxes.clear();
        d.app.openDroppedFile(c.path.c_str());
        // The last six characters of the path are enough to tell the four cases apart in a failure
        // message.
        EXPECT_EQ(boxesOf(d.ui), (Boxes{{c.message, "Failed"}})) << c.path.substr(c.path.size() - 6);
    }
}

TEST(AppMesh, CameraFollowsTheMouseAndTheModelKeys) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    // The mouse is placed before the first frame, so the drag below starts from a known position.
    d.events.mouseX = 100;
    d.events.mouseY = 100;
    ASSERT_TRUE(d.runFrame());
    EXPECT_FLOAT_EQ(d.app.camera.eyePosition.z, -300.0f);

    // A 200-pixel drag with the left button turns the view 90 degrees right.
    d.events.keyDown(plat::VK_LBUTTON);
    // A drag of 200 pixels that turns the view by 90 degrees works out to 0.45 degrees per pixel.
    d.events.mouseX = 300;
    ASSERT_TRUE(d.runFrame());
    EXPECT_NEAR(d.app.camera.viewDirection.x, 1.0f, 1e-4f);
    EXPECT_EQ(gInput.mouseX, 100) << "the cursor is pinned to where the drag started";
    d.events.keyDown(plat::VK_LBUTTON, false);
    d.events.mouseX = 100;
    ASSERT_TRUE(d.runFrame());

    // Three notches toward the orbit centre: 300 becomes 210.
    d.events.queue.push_back(wheelMessage(3 * 120));
    ASSERT_TRUE(d.runFrame());
    EXPECT_FLOAT_EQ(d.app.camera.orbitDistance, 210.0f);

    // While Space is held the mouse belongs to the selection, not the camera.
    plat::Vec3 dir = d.app.camera.viewDirection;
    // Space together with the left button must leave the view direction exactly as it was.
    d.events.keyDown(plat::VK_SPACE);
    d.events.keyDown(plat::VK_LBUTTON);
    d.events.mouseX = 400;
    ASSERT_TRUE(d.runFrame());
    EXPECT_FLOAT_EQ(d.app.camera.viewDirection.x, dir.x);
    d.events.keyDown(plat::VK_SPACE, false);
    d.events.keyDown(plat::VK_LBUTTON, false);

    // Keypad plus scales once per press; arrows turn 4 degrees a frame.
    d.app.openDroppedFile(loadFixture("positions_only.x").c_str());
    float scale = d.app.meshCache.modelScale;
    d.events.keyDown(plat::VK_ADD);
    ASSERT_TRUE(d.runFrame());
    // The key is held over two frames but the scale changes only once, by a factor of 1.2.
    ASSERT_TRUE(d.runFrame());
    EXPECT_FLOAT_EQ(d.app.meshCache.modelScale, scale * 1.2f);
    d.events.keyDown(plat::VK_ADD, false);
    d.events.keyDown(plat::VK_LEFT);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(d.runFrame());
    // 0.06981317 radians is 4 degrees, applied once in each of the 30 frames.
    EXPECT_NEAR(d.app.modelYaw, 30 * 0.06981317f, 1e-4f);
}

TEST(AppMesh, TexturedSampleAndOverlaysLookRight) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile((std::string(POLYMEND_SAMPLES) + "/cube_textured.x").c_str());
    // The message is built only when the expectation fails, so the first box is read only when one
    // exists.
    EXPECT_TRUE(d.ui.boxes.empty()) << d.ui.boxes[0].text;
    // The status line shows the file name; keep the picture independent of where
    // the checkout lives.
    std::strcpy(d.app.currentFileName, "samples/cube_textured.x");
    // A fixed model turn, so the golden picture does not depend on earlier input.
    d.app.modelYaw = 0.6f;
    d.app.modelPitch = 0.4f;
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(matchesGolden(sceneOnly(readFrame(d), d.app, "cube_textured"), "cube_textured"));

    // The View menu's switches (the scene reads them from the menu every frame).
    for (int item : {ViewEdges, ViewNormals, ViewVertices, ViewAxis}) setViewSwitch(d.app.menus, item, true);
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(matchesGolden(sceneOnly(readFrame(d), d.app, "cube_overlays"), "cube_overlays"));

    for (int item : {ViewEdges, ViewNormals, ViewVertices, ViewAxis}) setViewSwitch(d.app.menus, item, false);
    setViewSwitch(d.app.menus, ViewHiddenEdges, true);
    d.app.currentEnvironment = 3;
    // The environment index takes effect only once applyEnvironment is called.
    d.app.applyEnvironment();
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(matchesGolden(sceneOnly(readFrame(d), d.app, "cube_hidden_edges_desert"), "cube_hidden_edges_desert"));
}

TEST(AppMesh, InfiniteZoomDoesNotBreakTheView) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    // With every vertex at the origin, the model has no extent and its scale comes out infinite.
    d.app.openDroppedFile(loadFixture("all_at_origin.x").c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    EXPECT_TRUE(std::isinf(d.app.meshCache.modelScale));
    // Every overlay is switched on, so a stray pixel from any one of them would be counted below.
    for (int item : {ViewVertices, ViewEdges, ViewHiddenEdges, ViewNormals, ViewAxis})
        setViewSwitch(d.app.menus, item, true);
    d.events.keyDown(plat::VK_ADD);
    ASSERT_TRUE(d.runFrame());
    d.events.keyDown(plat::VK_ADD, false);
    d.events.keyDown(plat::VK_SUBTRACT);
    // Scaling infinity up or down leaves it infinite.
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(std::isinf(d.app.meshCache.modelScale)) << "the scale keys keep it infinite";
    // The status line still reads; the frame is the background and text only.
    plat::Image frame = readFrame(d);
    ASSERT_EQ(frame.width, 800u);
    ASSERT_EQ(frame.height, 600u);
    // Compares the three low bytes channel by channel, with a tolerance of 3. The top byte is not
    // compared.
    auto differs = [&](uint32_t x, uint32_t y, uint32_t ref) {
        uint32_t p = frame.pixel(x, y);
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 0xFF) - int((ref >> shift) & 0xFF)) > 3) return true;
        return false;
    };
    const uint32_t background = frame.pixel(4, 596);
    int text = 0, stray = 0;
    // The menu bar's header rows at the bottom are not the scene.
    for (uint32_t y = 0; y < menuBarTop(d.app); ++y)
        for (uint32_t x = 0; x < 800; ++x) {
            // The top 50 rows hold the status line. The 160-pixel square around the centre (400,
            // 300) is where the axis cross is drawn.
            bool inText = y < 50, inAxis = x >= 320 && x < 480 && y >= 220 && y < 380;
            if (!differs(x, y, background)) continue;
            if (inText) ++text;
            else if (!inAxis) ++stray;
        }
    EXPECT_GT(text, 500) << "the status line (file name, counts, mode) is drawn";
    EXPECT_EQ(stray, 0) << "nothing but the status line and the axis cross may leave the background";
    // The axis cross at the pivot: green up, red to the right.
    EXPECT_TRUE(differs(400, 250, background));
    EXPECT_TRUE(differs(440, 300, background));
}

TEST(AppMesh, SunsetWithItsLightShape) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile((std::string(POLYMEND_SAMPLES) + "/sphere_seam.x").c_str());
    // A fixed file name, so the status line in the golden picture does not depend on where the
    // samples are stored.
    std::strcpy(d.app.currentFileName, "samples/sphere_seam.x");
    d.app.currentEnvironment = 4;
    d.app.applyEnvironment();
    // Look 45 degrees to the right, toward the sun's light shape.
    d.app.camera.viewDirection = plat::normalize({1, 0, 1});
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(matchesGolden(sceneOnly(readFrame(d), d.app, "sunset_light_shape"), "sunset_light_shape"));
}
