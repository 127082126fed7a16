// The commands of the in-view "Edit" menu, as one entry point that the menu
// dispatcher (and tests) call once an item was activated: ask for the
// command's parameters, convert them, run the operation, show its messages.
//
// The parameter dialog and the Yes/No question come in through EditUi, so this
// layer needs no window system: the application passes functions that open the
// real dialogs owned by its main window; tests pass scripted answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "edit/edit_context.h"

// Menu order: the order in which the dispatcher looks at the items.
enum class EditItem {
    ComputeNormal,         // "[M] Compute Normal"
    ComputeTangent,        // "[M] Compute Tangent"
    ComputeTangentOld,     // "[M] Compute Tangent OLD"
    OptimizeMesh,          // "[M] Optimize Mesh"
    ReduceMesh,            // "[M] Reduce Mesh"
    TessellateMesh,        // "[M] Tessellate Mesh"
    SwapYZ,                // "[M] Swap Y/Z"
    SmoothNormal,          // "[N] Smooth Normal"
    DeflectNormal,         // "[N] Deflect Normal"
    DeflectNormalRadiate,  // "[N] Deflect Normal Radiate"
    MultiplyNormal,        // "[N] Multiply Normal"
    NormalizeNormal,       // "[N] Normalize Normal"
    SmoothTangent,         // "[T] Smooth Tangent"
    SmoothTangentEach,     // "[T] Smooth Tangent Each"
    DeflectTangent,        // "[T] Deflect Tangent"
    Count
};
constexpr int kEditItemCount = int(EditItem::Count);

// The menu texts, indexed by EditItem.
extern const char* const kEditItemTexts[kEditItemCount];

// One parameter dialog: caption, width, the share of the width given to the
// labels, and per field its label and default text. Height is 28 * fields + 48.
struct ParamDialogLayout {
    const char* caption = "";
    int width = 0;
    float labelRatio = 0;
    int maxChars = 63;  // characters read back from each field
    std::vector<const char*> labels;
    std::vector<const char*> defaults;
};

struct EditUi {
    // Shows the dialog and waits; true with one text per field when OK was
    // pressed, false when the dialog was closed without OK (the command is
    // then cancelled and changes nothing).
    std::function<bool(const ParamDialogLayout&, std::vector<std::string>& texts)> askParams;
    // A Yes/No question; true for Yes.
    std::function<bool(const char* text, const char* caption)> askYesNo;
};

// The parameter dialog an item asks for, with its default texts; null for the
// items without one ("[M] Compute Tangent OLD" asks "Wrap?" through askYesNo
// instead).
const ParamDialogLayout* editDialogLayout(EditItem item);

// Runs one Edit command to completion. The mesh must be loaded (the dispatcher
// drops activations made without one). Returns true when the command changed
// the mesh or the working copy (for undo history and the unsaved-changes mark),
// false when it was cancelled or failed without changing anything.
//
// Fields are read as edit/dialog_number.h says (real fields as atof, rounded to
// float; "(0|1)" switches on when their integer is not 0; only maxChars
// characters count); texts missing from an answer read as empty (0). A front
// end without askParams cancels every dialog; one without askYesNo answers no.
// The "[T]" commands ask nothing and do nothing while the flags say the mesh
// has no tangents. A command that fails after changing the mesh (a clean or a
// layout copy made first stays) still returns true. Whenever it returns true
// the working copy is marked changed (MeshCache::touch).
bool runEditCommand(EditItem item, EditContext& ctx, const EditUi& ui);
