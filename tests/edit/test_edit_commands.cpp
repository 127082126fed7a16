/*
 * Tests runEditCommand, the edit menu dispatcher, with a scripted front end. It checks each menu
 * item's dialog layout and that cancelling changes nothing, how typed field texts convert to
 * reals, integers and switches, that the converted answers reach the operations, which commands
 * keep the vertex selection, and how tangent commands behave on meshes without tangents.
 * ScriptedUi fills EditUi's dialog functions, recording every layout and question and handing back
 * scripted texts. The fixtures expose the mesh and working-copy bytes so a test can compare them
 * before and after a command.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "edit/dialog_number.h"
#include "edit/edit_commands.h"
#include "edit_fixture.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/sphere.h"

using namespace plat;

namespace {

// Answers the dialogs as a script says and records what was asked.
struct ScriptedUi {
    bool ok = true;                    // false: the dialog is closed without OK
    std::vector<std::string> answers;  // texts handed back; empty: the defaults
    // Answer returned to every yes/no question.
    bool yes = false;
    std::vector<ParamDialogLayout> asked;
    std::vector<std::string> questions;  // "caption: text"

    EditUi ui() {
        EditUi u;
        // The whole text vector is replaced only when a script is given, so an empty script leaves
        // the texts the caller passed in. A shorter script shortens the vector, and the later
        // fields then read as empty.
        u.askParams = [this](const ParamDialogLayout& layout, std::vector<std::string>& texts) {
            asked.push_back(layout);
            if (!answers.empty()) texts = answers;
            return ok;
        };
        // Recorded as "caption: text", for example "Compute Tangent OLD: Wrap?".
        u.askYesNo = [this](const char* text, const char* caption) {
            questions.push_back(std::string(caption) + ": " + text);
            return yes;
        };
        return u;
    }
};

// A small sphere (8 slices, 6 stacks) in layout 3 (tangents) or layout 1, with
// texture coordinates from the angles and tangents along the rings, loaded
// into a fixture.
struct SphereFixture : EditFixture {
    // The base fixture is built from a one-vertex list, and its mesh is then replaced here by the
    // sphere cloned into the standard layout.
    explicit SphereFixture(bool tangents) : EditFixture({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}, tangents) {
        std::unique_ptr<MeshBuffer> sphere = createSphere(1.0f, 8, 6, kMeshManaged);
        obj.mesh = sphere->clone(kMeshManaged, standardLayout(tangents, false));
        VertexDataAccessor acc;
        acc.declaration = obj.mesh->declaration();
        acc.data = obj.mesh->lockVertices();
        acc.findElement(0, UsagePosition, 0);
        acc.findElement(1, UsageTexCoord, 0);
        // Only layout 3 has a tangent element, so t is false for layout 1 and the tangent write
        // below is skipped.
        const bool t = acc.findElement(2, UsageTangent, 0);
        for (uint32_t i = 0; i < obj.mesh->vertexCount(); ++i) {
            float p[3];
            acc.read(0, i, p, 3);
            // u = atan2(y, x) / 2π + 0.5 and v = acos(z) / π, both in [0, 1]. At (1, 0, 0) both
            // come out as 0.5, and the ring tangent (-y, x, 0) there is (0, 1, 0).
            const float uv[2] = {float(std::atan2(p[1], p[0]) / 6.2831853 + 0.5), float(std::acos(p[2]) / 3.1415926)};
            acc.write(1, i, uv, 2);
            const float tangent[3] = {-p[1], p[0], 0};  // along the rings
            if (t) acc.write(2, i, tangent, 3);
        }
        // The vertices are unlocked before the bounding radius and the working copy read the
        // finished sphere.
        obj.mesh->unlockVertices();
        obj.computeBoundingRadius();
        EXPECT_TRUE(rebuildVertexCache(obj, cache, true));
        updateVertexColors(cache);
    }
};

// One row per menu item. A null caption means the item opens no parameter dialog, and the
// remaining fields are then zero or empty and go unchecked.
struct DialogCase {
    EditItem item;
    const char* text;
    const char* caption;  // null: no dialog
    int width;
    float labelRatio;
    int maxChars;
    std::vector<const char*> labels, defaults;
};

const std::vector<DialogCase>& dialogCases() {
    // Rows are in menu order, since row k must hold the item whose value is k (checked by the test
    // below). An empty default such as X, Y or Z reads as 0.
    static const std::vector<DialogCase> cases = {
        {EditItem::ComputeNormal, "[M] Compute Normal", "Compute Normal", 380, 0.7f, 63,
         {"Partial Edge Threshold", "Normal Edge Threshold", "Singular Point Threshold", "Weight by Area (0|1)"},
         {"-1.01", "-1.01", "-0.01", "0"}},
        {EditItem::ComputeTangent, "[M] Compute Tangent", "Compute Tangent", 380, 0.7f, 63,
         {"Wrap U (0|1)", "Wrap V (0|1)", "Partial Edge Threshold", "Normal Edge Threshold", "Singular Point Threshold",
          "Weight by Area (0|1)", "Extra Fix Function (0|1)"},
         {"0", "0", "0.01", "0.01", "0.10", "0", "1"}},
        {EditItem::ComputeTangentOld, "[M] Compute Tangent OLD", nullptr, 0, 0, 0, {}, {}},
        {EditItem::OptimizeMesh, "[M] Optimize Mesh", nullptr, 0, 0, 0, {}, {}},
        {EditItem::ReduceMesh, "[M] Reduce Mesh", "Reduce Mesh", 350, 0.6f, 63, {"Desired rate"}, {"0.5"}},
        {EditItem::TessellateMesh, "[M] Tessellate Mesh", "Tessellate Mesh", 350, 0.6f, 63,
         {"Segments", "QuadraticInterp (0|1)"}, {"2.0", "1"}},
        {EditItem::SwapYZ, "[M] Swap Y/Z", nullptr, 0, 0, 0, {}, {}},
        {EditItem::SmoothNormal, "[N] Smooth Normal", nullptr, 0, 0, 0, {}, {}},
        {EditItem::DeflectNormal, "[N] Deflect Normal", "Deflect Normal", 350, 0.6f, 63,
         {"X", "Y", "Z", "Deflecting rate"}, {"", "", "", "1.0"}},
        {EditItem::DeflectNormalRadiate, "[N] Deflect Normal Radiate", "Deflect Normal Radiate", 350, 0.6f, 127,
         {"Deflecting rate"}, {"1.0"}},
        {EditItem::MultiplyNormal, "[N] Multiply Normal", "Multiply Normal", 350, 0.6f, 63, {"X", "Y", "Z"},
         {"1.0", "1.0", "1.0"}},
        {EditItem::NormalizeNormal, "[N] Normalize Normal", nullptr, 0, 0, 0, {}, {}},
        {EditItem::SmoothTangent, "[T] Smooth Tangent", nullptr, 0, 0, 0, {}, {}},
        {EditItem::SmoothTangentEach, "[T] Smooth Tangent Each", "Smooth Tangent Each", 350, 0.6f, 127,
         {"Sum Length Threshold"}, {"0.25"}},
        {EditItem::DeflectTangent, "[T] Deflect Tangent", "Deflect Tangent", 350, 0.6f, 63,
         {"X", "Y", "Z", "Deflecting rate"}, {"", "", "", "1.0"}},
    };
    return cases;
}

// Copies to std::string so that EXPECT_EQ compares contents rather than pointers.
std::vector<std::string> strings(const std::vector<const char*>& v) { return {v.begin(), v.end()}; }

}  // namespace

// Each item in menu order: its text, the dialog it asks for (or none), and a
// dialog closed without OK leaves mesh, working copy and flags as they were.
TEST(EditCommands, EveryItemAsksItsDialogAndCancelChangesNothing) {
    // The table must hold exactly one row per menu item.
    ASSERT_EQ(dialogCases().size(), size_t(kEditItemCount));
    for (int k = 0; k < kEditItemCount; ++k) {
        const DialogCase& c = dialogCases()[size_t(k)];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(int(c.item), k);
        EXPECT_STREQ(kEditItemTexts[k], c.text);

        SphereFixture fx(true);
        fx.select({1, 2, 3});
        const auto meshBytes = fx.meshBytes();
        const auto cacheBytes = fx.cacheBytes();
        ScriptedUi script;
        // Every parameter dialog is closed without OK.
        script.ok = false;
        const bool changed = runEditCommand(c.item, fx.ctx, script.ui());
        const ParamDialogLayout* layout = editDialogLayout(c.item);
        // For items without a dialog, only the absence of a dialog is checked. Their return value
        // and bytes are not compared.
        if (!c.caption) {
            EXPECT_TRUE(script.asked.empty());
            EXPECT_EQ(layout, nullptr);
            continue;
        }
        ASSERT_EQ(script.asked.size(), 1u);
        ASSERT_NE(layout, nullptr);
        // The layout handed to askParams and the one editDialogLayout reports must both match the
        // row.
        for (const ParamDialogLayout* s : {static_cast<const ParamDialogLayout*>(&script.asked[0]), layout}) {
            EXPECT_STREQ(s->caption, c.caption);
            EXPECT_EQ(s->width, c.width);
            EXPECT_EQ(s->labelRatio, c.labelRatio);
            EXPECT_EQ(s->maxChars, c.maxChars);
            EXPECT_EQ(strings(s->labels), strings(c.labels));
            EXPECT_EQ(strings(s->defaults), strings(c.defaults));
        }
        EXPECT_FALSE(changed);
        EXPECT_EQ(fx.meshBytes(), meshBytes);
        EXPECT_EQ(fx.cacheBytes(), cacheBytes);
        // The fixture was built with tangents, and a cancelled command leaves the flag set.
        EXPECT_TRUE(fx.flags.hasTangent);
        EXPECT_TRUE(fx.messages.empty());
    }
}

TEST(EditCommands, FieldTextsConvertAsTheRuntimeReadsThem) {
    const float inf = std::numeric_limits<float>::infinity();
    // Per the cases, the real parses like strtod, so "0x10" gives 16 and overflow gives ±infinity.
    // The integer reads only leading decimal digits, so "1e-3" gives 1 and "2.5" gives 2, and it
    // saturates at INT32_MAX or INT32_MIN. The switch is on exactly when the integer is nonzero.
    // Only the first 63 characters are read.
    struct Case {
        std::string text;
        float real;
        int32_t integer;
        bool on;
    } cases[] = {
        {"", 0, 0, false},
        {"abc", 0, 0, false},
        {"1e-3", 0x1.0624dep-10f, 1, true},
        {"2.5", 2.5f, 2, true},
        {"0.9", 0.9f, 0, false},
        {"-1", -1, -1, true},
        {"  -1.01xyz", -1.01f, -1, true},
        {"+3", 3, 3, true},
        {"0.10", 0.1f, 0, false},
        {"0x10", 16, 0, false},
        {"1e999", inf, 1, true},
        {"-1e39", -inf, -1, true},
        {"99999999999", 1e11f, INT32_MAX, true},
        {"4294967296", 4294967296.0f, INT32_MAX, true},  // wrapping would give 0 (off)
        {"-99999999999", -1e11f, INT32_MIN, true},
        {std::string(62, ' ') + "7", 7, 7, true},  // the 63rd character is read
        {std::string(63, ' ') + "7", 0, 0, false},  // the 64th is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // Floats are compared exactly, and nan is checked apart below because nan never equals
        // itself.
        EXPECT_EQ(dialogReal(c.text), c.real);
        EXPECT_EQ(dialogInteger(c.text), c.integer);
        EXPECT_EQ(dialogSwitch(c.text), c.on);
    }
    // The second argument raises the limit, so the 127th character, the 5, is read.
    EXPECT_EQ(dialogReal(std::string(126, ' ') + "5", 127), 5.0f);
    EXPECT_TRUE(std::isnan(dialogReal("nan")));
}

// The texts the user typed reach the operation converted: letters and empty
// fields are 0, and "[N] Deflect Normal Radiate" reads 127 characters.
TEST(EditCommands, AnswersReachTheOperation) {
    {
        // Vertices are given as {position, normal, tangent}; vertex 0 has normal (1, 2, 3).
        EditFixture fx({{{0, 0, 0}, {1, 2, 3}, {0, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
                       false);
        fx.select({0});
        ScriptedUi script;
        // The factors read as 2, 0 and 0, so the normal (1, 2, 3) becomes (2, 0, 0).
        script.answers = {"2", "abc", ""};
        EXPECT_TRUE(runEditCommand(EditItem::MultiplyNormal, fx.ctx, script.ui()));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{2, 0, 0}));
        // The factors are -1, 0 and 0, so (2, 0, 0) becomes (-2, 0, 0).
        script.answers = {"-1"};  // fewer texts than fields: the rest read as empty
        EXPECT_TRUE(runEditCommand(EditItem::MultiplyNormal, fx.ctx, script.ui()));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{-2, 0, 0}));
        script.answers.clear();  // the defaults: 1.0 three times, no change
        // Factors of one leave the normal as it is, so the command reports no change.
        EXPECT_FALSE(runEditCommand(EditItem::MultiplyNormal, fx.ctx, script.ui()));
        script.answers.clear();  // Deflect Normal with its defaults: the zero vector
        // The defaults are an empty X, Y and Z, which read as the zero vector, with rate 1.0. The
        // selected normal becomes that zero vector, while unselected vertex 1 keeps (0, 0, 1).
        EXPECT_TRUE(runEditCommand(EditItem::DeflectNormal, fx.ctx, script.ui()));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(vec(fx.cache.vertexCache[0].normal), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(fx.element(1, UsageNormal), (std::vector<float>{0, 0, 1}));
    }
    {
        // Rate 1 typed after 120 blanks: read, so the normals point away from
        // the centre (1/2, 0, 0); at 63 characters it would be rate 0.
        EditFixture fx({{{0, 0, 0}, {0, 0, 1}, {0, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
                       false);
        // The centre of the selected vertices, (0, 0, 0) and (1, 0, 0), is (1/2, 0, 0).
        fx.select({0, 1});
        ScriptedUi script;
        script.answers = {std::string(120, ' ') + "1"};
        EXPECT_TRUE(runEditCommand(EditItem::DeflectNormalRadiate, fx.ctx, script.ui()));
        EXPECT_EQ(fx.element(0, UsageNormal), (std::vector<float>{-1, 0, 0}));
        EXPECT_EQ(fx.element(1, UsageNormal), (std::vector<float>{1, 0, 0}));
    }
    {
        SphereFixture fx(true);
        const uint32_t faces = fx.obj.mesh->faceCount();
        // The empty script keeps the defaults, 2 segments and quadratic interpolation. The
        // assertions expect each triangle to become 4.
        ScriptedUi script;  // "2.0", "1"
        EXPECT_TRUE(runEditCommand(EditItem::TessellateMesh, fx.ctx, script.ui()));
        EXPECT_EQ(fx.obj.mesh->faceCount(), faces * 4);
        EXPECT_EQ(fx.cache.faceCount, int32_t(faces * 4));
        const auto bytes = fx.meshBytes();
        // "abc" reads as 0 segments. The failure shows one message, and the mesh bytes stay as
        // they were after the first tessellation.
        script.answers = {"abc", "1"};  // 0 segments: the operation fails
        EXPECT_FALSE(runEditCommand(EditItem::TessellateMesh, fx.ctx, script.ui()));
        EXPECT_EQ(fx.messages, (std::vector<std::string>{"Error: Error"}));
        EXPECT_EQ(fx.meshBytes(), bytes);
    }
}

// Which commands keep the selection (the per-vertex ones, Compute Normal, OLD)
// and which rebuild the working copy and clear it (the rest of "[M]").
TEST(EditCommands, SelectionSurvivesOnlyCommandsThatDoNotRebuild) {
    struct Case {
        EditItem item;
        bool keepsSelection;
    } cases[] = {
        {EditItem::ComputeNormal, true},  {EditItem::ComputeTangent, false}, {EditItem::ComputeTangentOld, true},
        {EditItem::OptimizeMesh, false},  {EditItem::ReduceMesh, false},     {EditItem::SwapYZ, false},
        {EditItem::SmoothNormal, true},   {EditItem::SmoothTangent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kEditItemTexts[int(c.item)]);
        SphereFixture fx(true);
        // Only vertex 2's flag is checked after each command.
        fx.select({2, 5});
        ScriptedUi script;
        EXPECT_TRUE(runEditCommand(c.item, fx.ctx, script.ui()));
        EXPECT_EQ((fx.cache.vertexCache[2].flags & kVertexSelected) != 0, c.keepsSelection);
        EXPECT_TRUE(fx.messages.empty()) << fx.messages.front();
    }
}

TEST(EditCommands, TangentCommandsNeedTangentsAndOldAsksWrap) {
    // On a sphere without tangents, these commands return false before asking any dialog and show
    // no message.
    for (EditItem item : {EditItem::SmoothTangent, EditItem::SmoothTangentEach, EditItem::DeflectTangent}) {
        SphereFixture fx(false);
        fx.selectAll();
        const auto bytes = fx.meshBytes();
        ScriptedUi script;
        EXPECT_FALSE(runEditCommand(item, fx.ctx, script.ui()));
        EXPECT_TRUE(script.asked.empty());
        EXPECT_TRUE(fx.messages.empty());
        EXPECT_EQ(fx.meshBytes(), bytes);
    }
    for (bool yes : {false, true}) {
        SphereFixture fx(false);
        fx.select({3});
        ScriptedUi script;
        script.yes = yes;
        EXPECT_TRUE(runEditCommand(EditItem::ComputeTangentOld, fx.ctx, script.ui()));
        // Exactly one question is asked whatever the answer. Both answers add the tangent element
        // and keep vertex 3 selected.
        EXPECT_EQ(script.questions, (std::vector<std::string>{"Compute Tangent OLD: Wrap?"}));
        EXPECT_TRUE(fx.flags.hasTangent);
        EXPECT_GE(float3Offset(*fx.obj.mesh, UsageTangent, 0), 0);
        EXPECT_TRUE(fx.cache.vertexCache[3].flags & kVertexSelected);
    }
    // A front end without the dialog functions: a dialog counts as cancelled,
    // the question as answered no.
    SphereFixture fx(false);
    fx.selectAll();
    const auto bytes = fx.meshBytes();
    // An EditUi with empty functions: Multiply Normal is cancelled with the mesh unchanged, while
    // Compute Tangent OLD still runs with wrap off.
    EXPECT_FALSE(runEditCommand(EditItem::MultiplyNormal, fx.ctx, EditUi{}));
    EXPECT_EQ(fx.meshBytes(), bytes);
    EXPECT_TRUE(runEditCommand(EditItem::ComputeTangentOld, fx.ctx, EditUi{}));
}
