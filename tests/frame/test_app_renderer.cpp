// The application with the material renderer: started in shader mode from the
// display configuration, a mesh whose material names a material file drawn
// through it, a dropped material file as the override, and a device loss and
// reset in between.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_driver.h"
#include "display_guard.h"
#include "gui/main_menu.h"
#include "menu_driver.h"

namespace {

namespace fs = std::filesystem;

// A folder with the sample cube whose material names `mat.udt`, that file
// ("StdSimple", its diffuse map the cube's checker) and `over.udt` ("Plain").
struct MaterialCube {
    fs::path dir;
    MaterialCube() {
        dir = fs::temp_directory_path() / ("polymend_app_renderer_" + std::to_string(::getpid()));
        fs::create_directories(dir / "textures");
        const fs::path samples = POLYMEND_SAMPLES;
        fs::copy_file(samples / "textures" / "checker.png", dir / "textures" / "checker.png",
                      fs::copy_options::overwrite_existing);
        std::ifstream in(samples / "cube_textured.x", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string x = text.str();
        const std::string from = "\"textures/checker.png\"";
        size_t at = x.find(from);
        if (at != std::string::npos) x.replace(at, from.size(), "\"mat.udt\"");
        std::ofstream(dir / "cube.x", std::ios::binary) << x;
        std::ofstream(dir / "mat.udt", std::ios::binary)
            << "Material\nStdSimple\n0.5\n0.25,0.25,0.25\n16\n0\ntextures/checker.png\n!\n!\n!\neof\n";
        std::ofstream(dir / "over.udt", std::ios::binary) << "Material\nPlain\n0.5\n0,0,0\n1\n0\n!\n!\n!\n!\neof\n";
    }
    ~MaterialCube() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST(AppRenderer, MaterialFilesDrawThroughTheRendererAcrossAReset) {
    REQUIRE_DISPLAY();
    MaterialCube files;
    AppDriver d(800, 600, /*pixelShader=*/true);
    ASSERT_TRUE(d.start());
    RenderSystem& r = d.app.renderSystem;
    ASSERT_TRUE(r.initialized());
    EXPECT_TRUE(r.shaderMode);
    EXPECT_FALSE(r.qhdr);

    d.app.openDroppedFile((files.dir / "cube.x").string().c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    for (const auto& box : d.ui.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_FALSE(d.app.useStandardPipeline);
    ASSERT_EQ(d.app.mesh.materialDefs.size(), 1u);
    MaterialData* def = d.app.mesh.materialDefs[0];
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->type, findMaterialType("StdSimple"));
    EXPECT_NE(def->diffuseMap, nullptr);

    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(r.currentMaterial, def) << "the subset was drawn with its material";
    EXPECT_EQ(d.app.materialInfoText().substr(0, 40), "<Arkwell RenderSystem Material>\n\n0 Type(");

    // A loss and reset: the renderer's textures come back, the material uploads again.
    d.app.device->failNextPresents(1);
    ASSERT_TRUE(d.runFrame());
    ASSERT_TRUE(d.runFrame());
    EXPECT_FALSE(d.app.device->isLost());
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(r.currentMaterial, def);
    EXPECT_NE(def->diffuseMap, nullptr);

    // A dropped material file overrides every subset.
    d.app.openDroppedFile((files.dir / "over.udt").string().c_str());
    EXPECT_TRUE(d.app.overrideActive);
    ASSERT_NE(d.app.overrideMaterial, nullptr);
    EXPECT_EQ(d.app.overrideMaterial->type, findMaterialType("Plain"));
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(r.currentMaterial, d.app.overrideMaterial);
    EXPECT_TRUE(d.ui.boxes.empty());
}

// "Edit MaterialList" on a mesh with material files loads the new name as a
// material definition; undo puts the old one back.
TEST(AppRenderer, EditMaterialListLoadsMaterialFiles) {
    REQUIRE_DISPLAY();
    MaterialCube files;
    AppDriver d(800, 600, /*pixelShader=*/true);
    ASSERT_TRUE(d.start());
    DialogScript dialogs;
    dialogs.install(d);
    d.app.openDroppedFile((files.dir / "cube.x").string().c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    MaterialData* before = d.app.mesh.materialDefs[0];
    ASSERT_NE(before, nullptr);
    d.ui.boxes.clear();
    toggleMenusWithA(d);
    dialogs.answers = {{{}, 0}, {{"over.udt"}, -1}};
    clickItem(d, d.app.menus.file, FileEditMaterialList);
    MaterialData* after = d.app.mesh.materialDefs[0];
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->type, findMaterialType("Plain"));
    EXPECT_EQ(d.app.mesh.xMaterials[0].textureFile, "over.udt");
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(d.app.renderSystem.currentMaterial, after);
    d.app.undo();
    EXPECT_EQ(d.app.mesh.materialDefs[0], before);
    EXPECT_EQ(before->type, findMaterialType("StdSimple")) << "the old definition stayed alive for undo";
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(d.app.renderSystem.currentMaterial, before);
}

}  // namespace
