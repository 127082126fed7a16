/*
 * Turns an activated Edit menu item into a finished command: it picks the item's fixed dialog
 * layout, gathers the answers through EditUi, converts each field with the dialog_number readers
 * and calls the matching operation. runEditCommand handles the [N] and [T] commands itself and
 * hands the [M] items to runWholeMesh. runWholeMesh takes a snapshot of the mesh state first, so
 * it can report a change even when the operation fails. Fields are read by index, so the order of
 * a layout's labels and the indices read for it must stay in step.
 */
#include "edit_commands.h"

#include "edit/adjust_vertices.h"
#include "edit/compute_normals.h"
#include "edit/compute_tangents.h"
#include "edit/dialog_number.h"
#include "edit/optimize_mesh.h"
#include "edit/reduce_mesh.h"
#include "edit/swap_yz.h"
#include "edit/tessellate_mesh.h"

// Entries follow EditItem order. The array size makes the compiler reject more texts than items,
// while fewer texts would leave trailing null pointers.
const char* const kEditItemTexts[kEditItemCount] = {
    "[M] Compute Normal",    "[M] Compute Tangent",        "[M] Compute Tangent OLD", "[M] Optimize Mesh",
    "[M] Reduce Mesh",       "[M] Tessellate Mesh",        "[M] Swap Y/Z",            "[N] Smooth Normal",
    "[N] Deflect Normal",    "[N] Deflect Normal Radiate", "[N] Multiply Normal",     "[N] Normalize Normal",
    "[T] Smooth Tangent",    "[T] Smooth Tangent Each",    "[T] Deflect Tangent",
};

namespace {

// Labels and defaults are paired by position; a default list shorter than the labels is padded
// with empty texts by Answers::ask.
ParamDialogLayout dialog(const char* caption, int width, float labelRatio, int maxChars,
                       std::vector<const char*> labels, std::vector<const char*> defaults) {
    ParamDialogLayout s;
    s.caption = caption;
    s.width = width;
    s.labelRatio = labelRatio;
    s.maxChars = maxChars;
    s.labels = std::move(labels);
    s.defaults = std::move(defaults);
    return s;
}

// runWholeMesh reads these fields as indices 0 to 3 in this label order, so moving a label means
// moving its a.real or a.on index too.
const ParamDialogLayout kComputeNormal =
    dialog("Compute Normal", 380, 0.7f, 63,
           {"Partial Edge Threshold", "Normal Edge Threshold", "Singular Point Threshold", "Weight by Area (0|1)"},
           {"-1.01", "-1.01", "-0.01", "0"});
// The defaults equal ComputeTangentParams' own initialisers, so pressing OK without edits gives
// the same parameters as a default-built struct.
const ParamDialogLayout kComputeTangent =
    dialog("Compute Tangent", 380, 0.7f, 63,
           {"Wrap U (0|1)", "Wrap V (0|1)", "Partial Edge Threshold", "Normal Edge Threshold",
            "Singular Point Threshold", "Weight by Area (0|1)", "Extra Fix Function (0|1)"},
           {"0", "0", "0.01", "0.01", "0.10", "0", "1"});
const ParamDialogLayout kReduce = dialog("Reduce Mesh", 350, 0.6f, 63, {"Desired rate"}, {"0.5"});
const ParamDialogLayout kTessellate =
    dialog("Tessellate Mesh", 350, 0.6f, 63, {"Segments", "QuadraticInterp (0|1)"}, {"2.0", "1"});
// The empty X, Y and Z defaults read as 0 through dialogReal.
const ParamDialogLayout kDeflectNormal =
    dialog("Deflect Normal", 350, 0.6f, 63, {"X", "Y", "Z", "Deflecting rate"}, {"", "", "", "1.0"});
// This layout and kSmoothEach read up to 127 characters per field; the others read 63.
const ParamDialogLayout kDeflectRadiate =
    dialog("Deflect Normal Radiate", 350, 0.6f, 127, {"Deflecting rate"}, {"1.0"});
const ParamDialogLayout kMultiply = dialog("Multiply Normal", 350, 0.6f, 63, {"X", "Y", "Z"}, {"1.0", "1.0", "1.0"});
const ParamDialogLayout kSmoothEach =
    dialog("Smooth Tangent Each", 350, 0.6f, 127, {"Sum Length Threshold"}, {"0.25"});
const ParamDialogLayout kDeflectTangent =
    dialog("Deflect Tangent", 350, 0.6f, 63, {"X", "Y", "Z", "Deflecting rate"}, {"", "", "", "1.0"});

// The answered fields of one dialog; false when it was closed without OK. A
// front end that hands back fewer texts than fields leaves the rest empty (0).
class Answers {
public:
    // The defaults are loaded first so the front end can show them. After OK the list is cut or
    // padded to exactly one text per label, so real and on can index any field below the label
    // count. layout_ is kept for maxChars.
    bool ask(const EditUi& ui, const ParamDialogLayout& layout) {
        layout_ = &layout;
        texts_.assign(layout.defaults.begin(), layout.defaults.end());
        // A front end without askParams counts as Cancel.
        if (!ui.askParams || !ui.askParams(layout, texts_)) return false;
        texts_.resize(layout.labels.size());
        return true;
    }
    // Only valid after ask returned true; before that layout_ is null and texts_ may be shorter
    // than the field index.
    float real(size_t field) const { return dialogReal(texts_[field], size_t(layout_->maxChars)); }
    bool on(size_t field) const { return dialogSwitch(texts_[field], size_t(layout_->maxChars)); }

private:
    const ParamDialogLayout* layout_ = nullptr;
    std::vector<std::string> texts_;
};

// What a whole-mesh command may change, to tell afterwards whether it did: the
// mesh object, its contents (every write lock gives a new revision), the flags.
struct MeshState {
    const plat::MeshBuffer* mesh;
    uint64_t revision;
    bool hasTangent, hasSecondTexCoord;

    // revision is 0 without a mesh. The revision is stored because comparing pointers alone would
    // miss writes made through a lock on the same object.
    explicit MeshState(const EditContext& ctx)
        : mesh(ctx.mesh.mesh.get()),
          revision(mesh ? mesh->revision() : 0),
          hasTangent(ctx.flags.hasTangent),
          hasSecondTexCoord(ctx.flags.hasSecondTexCoord) {}
    // Any of the four fields differing counts as a change. Example: a computeTangents that cloned
    // into the tangent layout and then failed gives a new pointer and a set hasTangent.
    bool operator!=(const MeshState& o) const {
        return mesh != o.mesh || revision != o.revision || hasTangent != o.hasTangent ||
               hasSecondTexCoord != o.hasSecondTexCoord;
    }
};

bool runWholeMesh(EditItem item, EditContext& ctx, const EditUi& ui) {
    Answers a;
    // The snapshot is taken before any dialog, but a cancelled dialog returns false at once
    // without consulting it, since nothing ran.
    const MeshState before(ctx);
    bool done = false;
    switch (item) {
    case EditItem::ComputeNormal: {
        if (!a.ask(ui, kComputeNormal)) return false;
        ComputeNormalParams p;
        p.partialEdgeThreshold = a.real(0);
        p.normalEdgeThreshold = a.real(1);
        p.singularPointThreshold = a.real(2);
        p.weightByArea = a.on(3);
        done = computeNormals(ctx, p);
        break;
    }
    case EditItem::ComputeTangent: {
        if (!a.ask(ui, kComputeTangent)) return false;
        ComputeTangentParams p;
        p.wrapU = a.on(0);
        p.wrapV = a.on(1);
        p.partialEdgeThreshold = a.real(2);
        p.normalEdgeThreshold = a.real(3);
        p.singularPointThreshold = a.real(4);
        p.weightByArea = a.on(5);
        p.extraFix = a.on(6);
        done = computeTangents(ctx, p);
        break;
    }
    case EditItem::ComputeTangentOld: {
        // A front end that cannot ask answers no.
        const bool wrap = ui.askYesNo && ui.askYesNo("Wrap?", "Compute Tangent OLD");
        done = computeTangentsOld(ctx, wrap);
        break;
    }
    case EditItem::OptimizeMesh:
        done = optimizeMesh(ctx);
        break;
    case EditItem::ReduceMesh:
        if (!a.ask(ui, kReduce)) return false;
        // reduceMesh takes a double, yet the field has already been rounded to float by
        // dialogReal.
        done = reduceMesh(ctx, double(a.real(0)));
        break;
    case EditItem::TessellateMesh:
        if (!a.ask(ui, kTessellate)) return false;
        done = tessellateMesh(ctx, a.real(0), a.on(1));
        break;
    case EditItem::SwapYZ:
        done = swapYZ(ctx);
        break;
    // Items handled in runEditCommand never arrive here; any other value returns false without
    // touching the cache.
    default:
        return false;
    }
    // A command that failed may still have changed the mesh (a clean or a
    // layout copy made before the failing step stays).
    const bool changed = done || MeshState(ctx) != before;
    // Normals or tangents copied into the working copy in place (a rebuild
    // marks the copy itself).
    if (changed) ctx.cache.touch();
    // Example: computeTangents returning false after installing its layout clone still yields true
    // here, because the mesh pointer differs from the snapshot.
    return changed;
}

}  // namespace

// Returns the same static layouts the commands use. It gives null for ComputeTangentOld,
// OptimizeMesh, SwapYZ, SmoothNormal, NormalizeNormal, SmoothTangent and Count.
const ParamDialogLayout* editDialogLayout(EditItem item) {
    switch (item) {
    case EditItem::ComputeNormal: return &kComputeNormal;
    case EditItem::ComputeTangent: return &kComputeTangent;
    case EditItem::ReduceMesh: return &kReduce;
    case EditItem::TessellateMesh: return &kTessellate;
    case EditItem::DeflectNormal: return &kDeflectNormal;
    case EditItem::DeflectNormalRadiate: return &kDeflectRadiate;
    case EditItem::MultiplyNormal: return &kMultiply;
    case EditItem::SmoothTangentEach: return &kSmoothEach;
    case EditItem::DeflectTangent: return &kDeflectTangent;
    default: return nullptr;
    }
}

// [N] and [T] results are returned as they are, without the change snapshot or the cache touch
// that runWholeMesh adds.
bool runEditCommand(EditItem item, EditContext& ctx, const EditUi& ui) {
    // The dispatcher drops activations without a mesh; a direct call gets the same.
    if (!ctx.mesh.mesh) return false;
    Answers a;
    switch (item) {
    case EditItem::SmoothNormal:
        return smoothNormals(ctx);
    case EditItem::DeflectNormal:
        if (!a.ask(ui, kDeflectNormal)) return false;
        return deflectNormals(ctx, a.real(0), a.real(1), a.real(2), a.real(3));
    case EditItem::DeflectNormalRadiate:
        if (!a.ask(ui, kDeflectRadiate)) return false;
        return deflectNormalsRadiate(ctx, a.real(0));
    case EditItem::MultiplyNormal:
        if (!a.ask(ui, kMultiply)) return false;
        return multiplyNormals(ctx, a.real(0), a.real(1), a.real(2));
    case EditItem::NormalizeNormal:
        return normalizeNormals(ctx);
    // The tangent commands ask nothing and do nothing on a mesh without tangents.
    case EditItem::SmoothTangent:
        // The && short-circuits, so smoothTangents is never called while the flags say there are
        // no tangents.
        return ctx.flags.hasTangent && smoothTangents(ctx);
    case EditItem::SmoothTangentEach:
        // The tangent flag is tested before asking, so no dialog opens on a mesh without tangents.
        if (!ctx.flags.hasTangent || !a.ask(ui, kSmoothEach)) return false;
        return smoothTangentsEach(ctx, a.real(0));
    case EditItem::DeflectTangent:
        if (!ctx.flags.hasTangent || !a.ask(ui, kDeflectTangent)) return false;
        return deflectTangents(ctx, a.real(0), a.real(1), a.real(2), a.real(3));
    // Count is not a command, so it returns false here instead of reaching runWholeMesh.
    case EditItem::Count:
        return false;
    default:
        // Every remaining value is an [M] item or an out-of-range value, and runWholeMesh rejects
        // the latter in its default branch.
        return runWholeMesh(item, ctx, ui);
    }
}
