// The Edit menu in the running application, undo and redo, and the question
// before unsaved changes are dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_driver.h"
#include "display_guard.h"
#include "edit/edit_commands.h"
#include "menu_driver.h"
#include "mesh/mesh_load.h"
#include "test_support.h"

namespace {

// sphere_seam.x is the mesh the edit commands run on.
const std::string kSphere = std::string(POLYMEND_SAMPLES) + "/sphere_seam.x";

// Everything undo must give back, as bytes.
struct Snapshot {
    // The raw vertex, index, attribute and declaration bytes, the vertex cache and the face list.
    // extra is compared as a pointer, so undo must bring back the same texture object, not an
    // equal copy.
    std::vector<uint8_t> vertices, indices, attributes, decl, cache;
    std::vector<uint16_t> faces;
    std::vector<std::string> names;
    bool hasTangent = false, hasSecondTexCoord = false;
    const void* extra = nullptr;
    bool operator==(const Snapshot& o) const {
        return vertices == o.vertices && indices == o.indices && attributes == o.attributes && decl == o.decl &&
               cache == o.cache && faces == o.faces && names == o.names && hasTangent == o.hasTangent &&
               hasSecondTexCoord == o.hasSecondTexCoord && extra == o.extra;
    }
};

// n counts elements of T, not bytes. The copy is n times sizeof(T) bytes.
template <class T>
std::vector<uint8_t> bytesOf(const T* p, size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n * sizeof(T));
}

Snapshot snap(const AppMain& app) {
    Snapshot s;
    const plat::MeshBuffer& m = *app.mesh.mesh;
    s.vertices = bytesOf(m.vertices(), size_t(m.vertexCount()) * m.vertexSize());
    // Index bytes: three indices per face, each 4 bytes in a 32-bit buffer and 2 bytes otherwise.
    // For example, 100 faces with 16-bit indices give 600 bytes.
    s.indices = bytesOf(static_cast<const uint8_t*>(m.indices()), size_t(m.faceCount()) * 3 * (m.has32BitIndices() ? 4 : 2));
    s.attributes = bytesOf(m.attributes(), m.faceCount());
    size_t n = 0;
    while (m.declaration()[n].stream != 0xFF) ++n;
    s.decl = bytesOf(m.declaration(), n);
    s.cache = bytesOf(app.meshCache.vertexCache.data(), app.meshCache.vertexCache.size());
    s.faces = app.meshCache.faceIndices;
    for (const auto& x : app.mesh.xMaterials) s.names.push_back(x.textureFile);
    s.hasTangent = app.hasTangent;
    s.hasSecondTexCoord = app.hasSecondTexCoord;
    s.extra = app.extraTexture;
    return s;
}

// Every other vertex selected, with its colour.
void selectEveryOther(AppMain& app) {
    // Odd-numbered vertices are selected and even ones cleared. updateVertexColors then brings the
    // cached colours in line, so selection colours are part of every snapshot.
    for (size_t i = 0; i < app.meshCache.vertexCache.size(); ++i)
        app.meshCache.vertexCache[i].flags = (i % 2) ? kVertexSelected : 0;
    updateVertexColors(app.meshCache);
}

// Presses Ctrl, optionally Shift, and the key in one frame, then lets all of them go in a second
// frame. The next call is then a new press.
void ctrlKey(AppDriver& d, int key, bool shift = false) {
    d.events.keyDown(plat::VK_CONTROL);
    if (shift) d.events.keyDown(plat::VK_SHIFT);
    d.events.keyDown(key);
    d.runFrame();
    d.events.keyDown(key, false);
    d.events.keyDown(plat::VK_SHIFT, false);
    d.events.keyDown(plat::VK_CONTROL, false);
    d.runFrame();
}

// Answers for item i's dialog: its defaults, with a direction where it has none.
DialogScript::Answer answerFor(EditItem item) {
    DialogScript::Answer a;
    const ParamDialogLayout* layout = editDialogLayout(item);
    if (!layout) return a;
    for (const char* t : layout->defaults) a.texts.push_back(*t ? t : "0.3");
    return a;
}

}  // namespace

// Runs every Edit command on a sphere with every other vertex selected. Each command that records
// a step must undo to the exact bytes from before, and both redo shortcuts must restore the result
// of the first run.
TEST(AppEdit, EveryCommandUndoesToTheSameBytesAndRedoesToTheFirstRun) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    DialogScript dialogs;
    dialogs.install(d);
    d.app.openDroppedFile(kSphere.c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    d.ui.boxes.clear();
    AppMain& app = d.app;

    // Tangents first, so the tangent commands have something to work on.
    dialogs.answers = {answerFor(EditItem::ComputeTangent)};
    // A command runs by setting its item's toggled flag. The next frame's dispatcher runs it and
    // clears the flag.
    app.menus.edit.items[int(EditItem::ComputeTangent)].toggled = true;
    d.runFrame();
    ASSERT_TRUE(app.hasTangent);
    EXPECT_EQ(app.history.undoLabel(), "[M] Compute Tangent");
    EXPECT_TRUE(app.unsavedChanges);

    int recorded = 0;
    for (int i = 0; i < kEditItemCount; ++i) {
        SCOPED_TRACE(kEditItemTexts[i]);
        selectEveryOther(app);
        const Snapshot before = snap(app);
        const size_t steps = app.history.undoCount();
        dialogs.answers = {answerFor(EditItem(i))};
        dialogs.next = 0;
        // Answers No in case the command asks the "Wrap?" question.
        d.ui.yesNoAnswers = {false};  // "Wrap?"
        app.menus.edit.items[i].toggled = true;
        d.runFrame();
        EXPECT_FALSE(app.menus.edit.items[i].toggled);
        // The undo count did not grow, so the command recorded no step. It must then have left the
        // mesh as it was.
        if (app.history.undoCount() == steps) {
            EXPECT_TRUE(snap(app) == before) << "a command that recorded nothing changed nothing";
            continue;
        }
        ++recorded;
        EXPECT_EQ(app.history.undoLabel(), kEditItemTexts[i]);
        const Snapshot after = snap(app);
        // Undo, then redo with Ctrl+Y, undo again, then redo with Ctrl+Shift+Z, and a final undo.
        // This ends at the state from before the command, with its step left to redo.
        ctrlKey(d, 'Z');
        EXPECT_TRUE(snap(app) == before) << "undo";
        ctrlKey(d, 'Y');
        EXPECT_TRUE(snap(app) == after) << "redo (Ctrl+Y)";
        ctrlKey(d, 'Z');
        ctrlKey(d, 'Z', true);
        EXPECT_TRUE(snap(app) == after) << "redo (Ctrl+Shift+Z)";
        ctrlKey(d, 'Z');
        EXPECT_TRUE(snap(app) == before);
    }
    // At least 12 of the commands must record a step.
    EXPECT_GE(recorded, 12) << "most commands change the sphere";

    // The File commands that change the mesh or its textures undo the same way.
    selectEveryOther(app);
    const Snapshot start = snap(app);
    // Merge TexCoord takes its second set of texture coordinates from the chosen file, here the
    // sphere itself.
    d.ui.fileAnswers = {kSphere};
    app.menus.file.items[FileMergeTexCoord].toggled = true;
    d.runFrame();
    ASSERT_TRUE(app.hasSecondTexCoord);
    app.menus.file.items[FileSetGrayExtraTexture].toggled = true;
    d.runFrame();
    ASSERT_NE(app.extraTexture, nullptr);
    EXPECT_EQ(app.history.undoLabel(), "Set Gray ExtraTexture");
    // The first undo takes back the gray texture. The second takes back the merge, which returns
    // the snapshot from before both steps.
    ctrlKey(d, 'Z');
    EXPECT_EQ(app.extraTexture, nullptr);
    ctrlKey(d, 'Z');
    EXPECT_TRUE(snap(app) == start);
    // A new change drops what could be redone.
    app.menus.file.items[FileSetGrayExtraTexture].toggled = true;
    d.runFrame();
    EXPECT_FALSE(app.history.canRedo());
    // No command failed along the way.
    for (const auto& b : d.ui.boxes) EXPECT_NE(b.caption, "Failed") << b.text;
}

// After one recorded change, each way of dropping the mesh asks "Discard unsaved changes?". Saving
// clears the mark, so Escape then quits without asking.
TEST(AppEdit, UnsavedChangesAreConfirmedBeforeTheyGo) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile(kSphere.c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    EXPECT_FALSE(d.app.unsavedChanges);
    d.ui.boxes.clear();

    d.app.menus.file.items[FileSetGrayExtraTexture].toggled = true;
    d.runFrame();
    ASSERT_TRUE(d.app.unsavedChanges);

    // Escape, the close box, a dropped .x, New and Load ask first; No keeps all.
    d.events.keyDown(plat::VK_ESCAPE);
    d.runFrame();
    // The frame that lets Escape go must keep running, because No was the answer.
    d.events.keyDown(plat::VK_ESCAPE, false);
    EXPECT_TRUE(d.runFrame()) << "No keeps the application running";
    d.events.queue.push_back(quitMessage());
    EXPECT_TRUE(d.runFrame());
    d.events.queue.push_back(dropMessage({kSphere}));
    d.runFrame();
    d.app.menus.file.items[FileNew].toggled = true;
    d.runFrame();
    d.app.menus.file.items[FileLoad].toggled = true;
    d.runFrame();
    ASSERT_EQ(d.ui.boxes.size(), 5u);
    for (const auto& b : d.ui.boxes) {
        EXPECT_EQ(b.text, "Discard unsaved changes?");
        EXPECT_EQ(b.caption, "Confirm");
    }
    EXPECT_TRUE(d.ui.fileRequests.empty()) << "Load asks before its file chooser";
    EXPECT_TRUE(d.app.history.canUndo());

    // Saving clears the mark; Escape then quits at once.
    d.ui.fileAnswers = {testsupport::tempDir() + "/saved.x"};
    d.app.menus.file.items[FileSave].toggled = true;
    d.runFrame();
    EXPECT_FALSE(d.app.unsavedChanges);
    d.ui.boxes.clear();
    d.events.keyDown(plat::VK_ESCAPE);
    d.runFrame();
    // Escape now ends the run with no box.
    EXPECT_FALSE(d.running());
    EXPECT_TRUE(d.ui.boxes.empty());
}

// Compares frames rendered before and after one recorded step. The test checks pixel rectangles:
// the status line at the right, the file name at the top left, and the rest of the upper view.
TEST(AppEdit, StatusLineNamesWhatUndoWouldTakeBack) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile(kSphere.c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    const plat::Image plain = freshFrame(d);
    d.app.menus.file.items[FileSetGrayExtraTexture].toggled = true;
    d.runFrame();
    ASSERT_TRUE(d.app.history.canUndo());
    const plat::Image marked = freshFrame(d);
    // The line under the mode name, right-aligned, and the "*" after the file name.
    auto differing = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += plain.pixel(x, y) != marked.pixel(x, y);
        return n;
    };
    EXPECT_GT(differing(400, 800, 48, 70), 100) << "Ctrl+Z: Undo Set Gray ExtraTexture";
    EXPECT_GT(differing(0, 400, 8, 26), 10) << "the file name carries a *";
    // Below row 70, through row 500, the whole width must be identical.
    EXPECT_EQ(differing(0, 800, 70, 500), 0) << "nothing else in the upper view moved";
}

// Yes to the discard question and Yes to "Are you sure?" give two boxes. The mesh is gone, the
// history is empty, and there is nothing unsaved.
TEST(AppEdit, YesDiscardsAndNewClearsTheHistory) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile(kSphere.c_str());
    d.app.menus.file.items[FileSetGrayExtraTexture].toggled = true;
    d.runFrame();
    ASSERT_TRUE(d.app.history.canUndo());
    d.ui.boxes.clear();
    d.ui.yesNoAnswers = {true, true};
    d.app.menus.file.items[FileNew].toggled = true;
    d.runFrame();
    ASSERT_EQ(d.ui.boxes.size(), 2u);
    EXPECT_EQ(d.ui.boxes[1].text, "Are you sure?");
    EXPECT_FALSE(d.app.meshLoaded);
    EXPECT_FALSE(d.app.history.canUndo());
    EXPECT_FALSE(d.app.unsavedChanges);
    // The close box now ends the run without a question.
    d.events.queue.push_back(quitMessage());
    // With nothing unsaved, the quit message ends the run at once.
    EXPECT_FALSE(d.runFrame());
}

// Material definitions are pooled and counted: each state of the history
// holds its own references, so a definition replaced in the live mesh stays
// valid while undo can bring it back and is given back once nothing can.
TEST(EditHistory, StatesHoldTheirOwnMaterialReferences) {
    // Counts references per definition. It fails the test if a definition is given back more often
    // than it was lent.
    struct CountingLender : MaterialLender {
        std::map<MaterialData*, int> refs;
        void giveBack(MaterialData* m) override {
            EXPECT_GT(refs[m], 0) << "given back more often than lent";
            --refs[m];
        }
        void retain(MaterialData* m) override { ++refs[m]; }
    } lender;
    MaterialData a, b;
    {
        PmMeshObj mesh;
        MeshCache cache;
        ASSERT_TRUE(fillPreviewPlate(mesh));
        ASSERT_TRUE(rebuildVertexCache(mesh, cache, true));
        mesh.renderSystem = &lender;
        mesh.materialDefs.assign(1, &a);
        lender.refs[&a] = 1;  // the load's reference
        bool tangent = false, second = false;
        plat::Texture* extra = nullptr;
        LiveMeshState live{mesh, cache, tangent, second, extra};

        EditHistory h;
        MeshState before;
        // Capturing a state takes its own reference to a, so a's count rises from 1 to 2.
        ASSERT_TRUE(captureMeshState(live, before));
        EXPECT_EQ(lender.refs[&a], 2);
        h.recordChange(std::move(before));
        // "Edit MaterialList": the live mesh gives a back and takes b.
        lender.giveBack(&a);
        mesh.materialDefs[0] = &b;
        lender.refs[&b] = 1;
        EXPECT_EQ(lender.refs[&a], 1) << "the history keeps a alive";

        // Undo and redo swap the definitions between the live mesh and the history state. The
        // references move with them, so both counts stay at 1.
        ASSERT_TRUE(h.undo(live));
        EXPECT_EQ(mesh.materialDefs[0], &a);
        ASSERT_TRUE(h.redo(live));
        EXPECT_EQ(mesh.materialDefs[0], &b);
        EXPECT_EQ(lender.refs[&a], 1);
        EXPECT_EQ(lender.refs[&b], 1);
        // Clearing the history gives back the reference the stored state held.
        h.clear();
        EXPECT_EQ(lender.refs[&a], 0) << "nothing can bring a back";
        EXPECT_EQ(lender.refs[&b], 1);
    }  // the mesh gives b back
    EXPECT_EQ(lender.refs[&b], 0);
}

// With maxSteps 3, five recorded steps leave steps 2 to 4, and a fourth undo fails. With a byte
// limit of two states, each record drops the oldest states until the bytes held fit the limit.
TEST(EditHistory, StepAndMemoryLimitsDropTheOldestFirst) {
    PmMeshObj mesh;
    MeshCache cache;
    ASSERT_TRUE(fillPreviewPlate(mesh));
    ASSERT_TRUE(rebuildVertexCache(mesh, cache, true));
    bool tangent = true, second = true;
    plat::Texture* extra = nullptr;
    LiveMeshState live{mesh, cache, tangent, second, extra};

    EditHistory h;
    h.maxSteps = 3;
    for (int i = 0; i < 5; ++i) {
        MeshState s;
        ASSERT_TRUE(captureMeshState(live, s));
        s.label = "step " + std::to_string(i);
        h.recordChange(std::move(s));
    }
    EXPECT_EQ(h.undoCount(), 3u);
    EXPECT_EQ(h.undoLabel(), "step 4");
    ASSERT_TRUE(h.undo(live));
    ASSERT_TRUE(h.undo(live));
    ASSERT_TRUE(h.undo(live));
    EXPECT_FALSE(h.undo(live)) << "steps 0 and 1 were dropped";
    // After three undos, the next step to redo is the oldest one kept.
    EXPECT_EQ(h.redoLabel(), "step 2");

    MeshState one;
    ASSERT_TRUE(captureMeshState(live, one));
    const size_t each = one.bytes;
    h.clear();
    h.maxSteps = 64;
    // The limit is twice the size of one captured state. After four records, only two states
    // remain.
    h.maxBytes = each * 2;
    for (int i = 0; i < 4; ++i) {
        MeshState s;
        ASSERT_TRUE(captureMeshState(live, s));
        h.recordChange(std::move(s));
        EXPECT_LE(h.bytesHeld(), h.maxBytes);
    }
    EXPECT_EQ(h.undoCount(), 2u);
}
