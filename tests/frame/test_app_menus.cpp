// The menu bar in the running application: what the menus look like, the View
// switches, the dispatcher's cases, and the File and Info commands with their
// dialogs, messages and effects, driven frame by frame with mouse clicks at the
// positions the layout gives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app_driver.h"
#include "display_guard.h"
#include "golden.h"
#include "menu_driver.h"
#include "test_support.h"

namespace {

// cube_textured.x is the textured cube that most menu tests load.
const std::string kCube = std::string(POLYMEND_SAMPLES) + "/cube_textured.x";

// Returns the first n bytes of the file, or the whole file if it is shorter.
std::string head(const std::string& path, size_t n) {
    std::vector<uint8_t> bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.begin() + long(std::min(n, bytes.size())));
}

// True if the file can be opened for reading.
bool exists(const std::string& path) { return bool(std::ifstream(path)); }

// start launches the driver, installs the dialog script and opens the mesh unless the path is
// empty. It then clears any boxes the load showed and opens the menus with A. It returns true only
// if the start worked and, when a mesh was given, the mesh loaded.
struct MeshApp {
    AppDriver d;
    DialogScript dialogs;
    bool start(const std::string& mesh = kCube) {
        if (!d.start()) return false;
        dialogs.install(d);
        if (!mesh.empty()) d.app.openDroppedFile(mesh.c_str());
        d.ui.boxes.clear();
        toggleMenusWithA(d);
        return mesh.empty() || d.app.meshLoaded;
    }
};

}  // namespace

// Compares frames with baselines for closed menus, open menus, a hovered item, a held item and a
// toggled item. The cursor is parked at (400, 100) when no item should be highlighted.
TEST(AppMenus, GoldenClosedOpenHoveredPressedToggled) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    moveTo(d, 400, 100);
    EXPECT_TRUE(matchesGolden(freshFrame(d), "menus_closed"));

    toggleMenusWithA(d);
    // Every plate must have slid to its open position, within 0.05, before the open baseline is
    // taken.
    for (MenuObj* m : d.app.menus.all) ASSERT_NEAR(m->plate.y, m->openY, 0.05f);
    EXPECT_TRUE(matchesGolden(freshFrame(d), "menus_open"));

    const ButtonObj& load = d.app.menus.file.items[FileLoad];
    moveTo(d, load.x + load.width / 2, load.y + load.height / 2);
    EXPECT_TRUE(matchesGolden(freshFrame(d), "menus_item_hovered"));

    ButtonObj& edges = d.app.menus.view.items[ViewEdges];
    moveTo(d, edges.x + edges.width / 2, edges.y + edges.height / 2);
    d.runFrame();
    // The button goes down one frame after the cursor reached the item. The item stays pressed
    // while the button is held and turns toggled when it is let go.
    d.events.keyDown(plat::VK_LBUTTON);
    d.runFrame();
    ASSERT_TRUE(edges.pressed);
    EXPECT_TRUE(matchesGolden(freshFrame(d), "menus_item_pressed"));

    d.events.keyDown(plat::VK_LBUTTON, false);
    d.runFrame();
    moveTo(d, 400, 100);
    EXPECT_TRUE(edges.toggled);
    EXPECT_TRUE(matchesGolden(freshFrame(d), "menus_item_toggled"));
}

// View items flip their switches on each click; surfaces starts on, so one click turns it off. A
// toggles the menus together.
TEST(AppMenus, ViewItemsSwitchTheViewAndAToggles) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start());
    AppDriver& d = a.d;
    EXPECT_TRUE(d.app.menus.file.open);
    clickItem(d, d.app.menus.view, ViewNormals);
    EXPECT_TRUE(d.app.viewSwitches.normals);
    clickItem(d, d.app.menus.view, ViewSurfaces);
    EXPECT_FALSE(d.app.viewSwitches.surfaces);
    clickItem(d, d.app.menus.view, ViewNormals);
    EXPECT_FALSE(d.app.viewSwitches.normals);
    // "A" with one menu open closes all; again opens all four.
    d.app.menus.edit.setOpen(false);
    toggleMenusWithA(d, 1);
    for (MenuObj* m : d.app.menus.all) EXPECT_FALSE(m->open);
    toggleMenusWithA(d, 1);
    for (MenuObj* m : d.app.menus.all) EXPECT_TRUE(m->open);
}

// With no mesh loaded, each command that needs one only clears its item, with no file chooser and
// no box. Material Info likewise shows nothing.
TEST(AppMenus, DispatcherCases) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start(""));
    AppDriver& d = a.d;
    MainMenu& bar = d.app.menus;

    // Commands that need a mesh only clear their item without one.
    for (int item : {FileSave, FileExportMqo, FileMergeTexCoord, FileEditMaterialList, FileLoadExtraTexture}) {
        clickItem(d, bar.file, item);
        EXPECT_FALSE(bar.file.items[item].toggled) << item;
    }
    clickItem(d, bar.info, InfoMaterialInfo);
    clickItem(d, bar.edit, 7);
    EXPECT_FALSE(bar.edit.items[7].toggled);
    EXPECT_TRUE(d.ui.fileRequests.empty());
    EXPECT_TRUE(d.ui.boxes.empty());

    // A press abandoned by leaving the item runs nothing.
    const ButtonObj& fresh = bar.file.items[FileNew];
    moveTo(d, fresh.x + 5, fresh.y + 5);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON);
    d.runFrame();
    moveTo(d, fresh.x + 5, fresh.y - 40);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON, false);
    d.runFrame();
    EXPECT_TRUE(d.ui.boxes.empty());

    // Several items in one frame run File, then Edit, then Info, in menu order.
    bar.info.items[InfoVersion].toggled = true;
    bar.file.items[FileNew].toggled = true;
    bar.info.items[InfoHelp].toggled = true;
    d.ui.yesNoAnswers = {true};  // "New" with no mesh: nothing to clear
    d.runFrame();
    ASSERT_EQ(d.ui.boxes.size(), 3u);
    EXPECT_EQ(d.ui.boxes[0].text, "Are you sure?");
    EXPECT_EQ(d.ui.boxes[0].caption, "Confirm");
    EXPECT_EQ(d.ui.boxes[1].caption, "Version");
    EXPECT_NE(d.ui.boxes[1].text.find("Polymend"), std::string::npos);
    EXPECT_EQ(d.ui.boxes[2].caption, "Help");
    // rfind with position 0 returning 0 means the text starts with that string.
    EXPECT_EQ(d.ui.boxes[2].text.rfind("<Basic operation>\n\nMouseLeftDrag: Rotate Camera\n", 0), 0u);
    EXPECT_NE(d.ui.boxes[2].text.find("Esc: Exit\n\n See documentation for more information\n\n<Undo>"),
              std::string::npos);
    EXPECT_NE(d.ui.boxes[2].text.find("Control+Z"), std::string::npos);
    EXPECT_FALSE(d.app.meshLoaded);
}

// The freshly loaded mesh has nothing unsaved, so New asks only "Are you sure?". With no file
// answer queued, Load acts as a cancel, and the second Load opens the cube.
TEST(AppMenus, NewAsksAndLoadReplaces) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start());
    AppDriver& d = a.d;
    d.ui.yesNoAnswers = {false};
    clickItem(d, d.app.menus.file, FileNew);
    EXPECT_TRUE(d.app.meshLoaded) << "No keeps the mesh";
    d.ui.yesNoAnswers = {true};
    clickItem(d, d.app.menus.file, FileNew);
    EXPECT_FALSE(d.app.meshLoaded);

    // Load: cancel keeps what is there; a chosen file loads and names the view.
    clickItem(d, d.app.menus.file, FileLoad);
    ASSERT_EQ(d.ui.fileRequests.size(), 1u);
    EXPECT_EQ(d.ui.fileRequests[0].title, "Load Model");
    EXPECT_FALSE(d.app.meshLoaded);
    d.ui.fileAnswers = {kCube};
    clickItem(d, d.app.menus.file, FileLoad);
    EXPECT_TRUE(d.app.meshLoaded);
    EXPECT_EQ(std::string(d.app.currentFileName), kCube);
}

// A name without an extension gets .x and a binary file. Shift writes text and keeps the .X name
// as chosen. A save into a missing folder shows a Failed box and leaves the current name alone.
TEST(AppMenus, SaveFollowsShiftAndTheExtensionRule) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start());
    AppDriver& d = a.d;
    const std::string dir = testsupport::tempDir();

    d.ui.fileAnswers = {dir + "/plain"};
    clickItem(d, d.app.menus.file, FileSave);
    ASSERT_EQ(d.ui.fileRequests.back().title, "Save Model");
    EXPECT_TRUE(d.ui.fileRequests.back().save);
    EXPECT_EQ(head(dir + "/plain.x", 11), "xof 0303bin");
    EXPECT_EQ(std::string(d.app.currentFileName), dir + "/plain.x");

    d.ui.fileAnswers = {dir + "/text.X"};
    d.events.keyDown(plat::VK_SHIFT);
    clickItem(d, d.app.menus.file, FileSave);
    d.events.keyDown(plat::VK_SHIFT, false);
    EXPECT_EQ(head(dir + "/text.X", 11), "xof 0303txt") << "Shift writes text; .X keeps its name";
    EXPECT_FALSE(exists(dir + "/text.X.x"));

    d.ui.fileAnswers = {dir + "/no/such/folder/m.x"};
    clickItem(d, d.app.menus.file, FileSave);
    ASSERT_FALSE(d.ui.boxes.empty());
    EXPECT_EQ(d.ui.boxes.back().text, "Failed to Save mesh to X");
    EXPECT_EQ(d.ui.boxes.back().caption, "Failed");
    EXPECT_EQ(std::string(d.app.currentFileName), dir + "/text.X") << "a failed save keeps the name";
}

// Export always offers the defaults "100.0", "1", "0" in a 400x132 dialog. Only a confirmed dialog
// writes the .mqo, and asking for a texture set the mesh lacks fails with a box. The current file
// name never changes.
TEST(AppMenus, ExportAsksItsOptions) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start());
    AppDriver& d = a.d;
    const std::string dir = testsupport::tempDir();
    const std::string name = d.app.currentFileName;

    struct Case {
        const char* what;
        std::vector<std::string> answer;  // empty: close the dialog
        bool written;
        bool failed;
    };
    const Case cases[] = {
        {"confirmed", {"2.0", "0", "0"}, true, false},
        {"closed: nothing written, nothing reported", {}, false, false},
        {"a texture set the mesh lacks", {"100.0", "1", "1"}, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir + "/e" + std::to_string(n++);
        a.dialogs.answers = {{c.answer, -1}};
        a.dialogs.next = 0;
        // Clears the recorded defaults and sizes so that index 0 is this case's dialog.
        a.dialogs.defaults.clear();
        a.dialogs.sizes.clear();
        d.ui.boxes.clear();
        d.ui.fileAnswers = {out};
        clickItem(d, d.app.menus.file, FileExportMqo);
        EXPECT_EQ(d.ui.fileRequests.back().title, "Export Model") << c.what;
        ASSERT_EQ(a.dialogs.defaults.size(), 1u) << c.what;
        EXPECT_EQ(a.dialogs.defaults[0], (std::vector<std::string>{"100.0", "1", "0"})) << c.what;
        EXPECT_EQ(a.dialogs.sizes[0], std::make_pair(400, 132)) << c.what;
        EXPECT_EQ(exists(out + ".mqo"), c.written) << c.what;
        EXPECT_EQ(!d.ui.boxes.empty(), c.failed) << c.what;
        if (c.failed) {
            EXPECT_EQ(d.ui.boxes.back().text, "Failed to Export mesh to MQO");
        }
        EXPECT_EQ(std::string(d.app.currentFileName), name) << c.what;
    }
    EXPECT_EQ(head(dir + "/e0.mqo", 29), "Metasequoia Document\r\nFormat ");
}

// A merge from a missing file shows a box and records no step, while a merge from the cube records
// "Merge TexCoord". An extra texture that fails to load leaves the slot empty, and Set Gray fills
// it.
TEST(AppMenus, MergeTexturesAndMaterialList) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start());
    AppDriver& d = a.d;
    MenuObj& file = d.app.menus.file;

    d.ui.fileAnswers = {testsupport::tempDir() + "/missing.x"};
    clickItem(d, file, FileMergeTexCoord);
    EXPECT_EQ(d.ui.fileRequests.back().title, "Merge Model");
    ASSERT_FALSE(d.ui.boxes.empty());
    EXPECT_EQ(d.ui.boxes.back().text, "Failed to Merge");
    EXPECT_FALSE(d.app.hasSecondTexCoord);
    EXPECT_FALSE(d.app.history.canUndo()) << "a failed merge is no step";

    d.ui.fileAnswers = {kCube};
    clickItem(d, file, FileMergeTexCoord);
    EXPECT_TRUE(d.app.hasSecondTexCoord);
    EXPECT_EQ(d.app.history.undoLabel(), "Merge TexCoord");

    d.ui.boxes.clear();
    d.ui.fileAnswers = {testsupport::tempDir() + "/nope.png"};
    clickItem(d, file, FileLoadExtraTexture);
    EXPECT_EQ(d.ui.fileRequests.back().title, "Load ExtraTexture");
    ASSERT_EQ(d.ui.boxes.size(), 1u);
    EXPECT_EQ(d.ui.boxes[0].text, "Failed to Load texture");
    EXPECT_EQ(d.app.extraTexture, nullptr);
    clickItem(d, file, FileSetGrayExtraTexture);
    EXPECT_NE(d.app.extraTexture, nullptr);

    // Edit MaterialList: the list offers one row per material; the new name
    // replaces the old one, and a file that does not load leaves the slot empty.
    const std::string old = d.app.mesh.xMaterials[0].textureFile;
    // The first dialog is the 450x300 list, whose default is the material count, and row 0 is
    // picked. The second is a text dialog pre-filled with the old texture name, which the test
    // answers with a file that does not exist.
    a.dialogs.answers = {{{}, 0}, {{"textures/none.png"}, -1}};
    a.dialogs.next = 0;
    a.dialogs.defaults.clear();
    a.dialogs.sizes.clear();
    clickItem(d, file, FileEditMaterialList);
    ASSERT_EQ(a.dialogs.sizes.size(), 2u);
    EXPECT_EQ(a.dialogs.sizes[0], std::make_pair(450, 300));
    EXPECT_EQ(a.dialogs.defaults[0][0], std::to_string(d.app.mesh.materialCount));
    EXPECT_EQ(a.dialogs.defaults[1][0], old) << "pre-filled with the current name";
    EXPECT_EQ(d.app.mesh.xMaterials[0].textureFile, "textures/none.png");
    EXPECT_EQ(d.app.mesh.textures[0], nullptr);
}

// Options sets the vector length factor, and closing the dialog keeps it. The Environment list
// selects environment 10. Both dialogs are owned by the main X11 window, and Material Info reports
// the standard material with its textures and diffuse colour.
TEST(AppMenus, InfoOptionsEnvironmentMaterialInfo) {
    REQUIRE_DISPLAY();
    MeshApp a;
    ASSERT_TRUE(a.start());
    AppDriver& d = a.d;
    MenuObj& info = d.app.menus.info;

    a.dialogs.answers = {{{"2.5"}, -1}, {{}, -1}};
    clickItem(d, info, InfoOptions);
    EXPECT_FLOAT_EQ(d.app.vectorLengthRate, 2.5f);
    clickItem(d, info, InfoOptions);
    EXPECT_FLOAT_EQ(d.app.vectorLengthRate, 2.5f) << "closing keeps the factor";
    ASSERT_EQ(a.dialogs.defaults.size(), 2u);
    // The second Options dialog offers "1.0" again, even though the factor is now 2.5.
    EXPECT_EQ(a.dialogs.defaults[1][0], "1.0") << "always offers 1.0";
    EXPECT_EQ(a.dialogs.sizes[0], std::make_pair(350, 76));
    // Owned dialogs stay above the main window.
    ASSERT_NE(d.app.window->x11WindowId(), 0ul);
    EXPECT_EQ(a.dialogs.owners[0], d.app.window->x11WindowId());

    a.dialogs.answers.push_back({{}, 10});
    clickItem(d, info, InfoEnvironment);
    EXPECT_EQ(d.app.currentEnvironment, 10);
    EXPECT_EQ(a.dialogs.defaults[2][0], "11");
    EXPECT_EQ(a.dialogs.sizes[2], std::make_pair(250, 300));
    EXPECT_EQ(a.dialogs.owners[2], d.app.window->x11WindowId()) << "list dialogs too";

    d.ui.boxes.clear();
    clickItem(d, info, InfoMaterialInfo);
    ASSERT_EQ(d.ui.boxes.size(), 1u);
    EXPECT_EQ(d.ui.boxes[0].caption, "Material Info");
    EXPECT_EQ(d.ui.boxes[0].text.rfind("<Standard D3D Material>\n\n0 Texture(", 0), 0u) << d.ui.boxes[0].text;
    EXPECT_NE(d.ui.boxes[0].text.find(") Diffuse("), std::string::npos);
}
