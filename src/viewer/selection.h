// Vertex selection by dragging a rectangle with the left button while a
// modifier key is held.
//
// The selection is bit 0 (kVertexSelected) of each cached vertex's flags; there
// is no other store, so every rebuild of the working copy clears it. The keys
// held when the button is released decide how the rectangle combines with the
// current selection:
//   Space only            new selection: exactly the vertices inside
//   Shift                 add: inside become selected, others keep their state
//   Control               narrow: selected vertices stay selected only inside
//   BackSpace             turn off: inside become unselected
//   Control + BackSpace   every vertex ends unselected
// "Inside" is strict (a vertex on the border is outside) and uses projected
// points only: hidden vertices count, vertices behind the camera never do.
#pragma once

#include "mesh/mesh_cache.h"
#include "viewer/camera.h"

struct SelectionDrag {
    bool active = false;
    float startX = 0, startY = 0;  // client pixels where the drag began
    float endX = 0, endY = 0;      // current mouse position of the drag
};

// The input of one frame as the selection reads it.
struct SelectionInput {
    float mouseX = 0, mouseY = 0;
    bool leftPressed = false;   // down now, up in the previous snapshot
    bool leftReleased = false;  // up now, down in the previous snapshot
    bool shift = false, control = false, backspace = false;  // current snapshot
};

// What the finished drag asks for.
struct SelectionRule {
    bool apply = false;  // the button was released: apply the rectangle
    bool add = false, narrow = false, turnOff = false;
};

// One frame of the drag: a left press starts it at the mouse, every frame moves
// its end, the release ends it and returns the rule from the keys held then.
SelectionRule handleSelectionMouse(SelectionDrag& drag, const SelectionInput& in);

// Where vertices land on screen: the camera, the client size and the model
// transform.
struct SelectionView {
    const Camera* camera = nullptr;
    int clientWidth = 0, clientHeight = 0;
    plat::Mat4 worldMatrix;
};

// Applies the rectangle spanned by the two corners (in any order) to every
// vertex of the cache by the rules above, then recolours the vertices.
void applySelectionRect(MeshCache& cache, const SelectionView& view, float ax, float ay, float bx, float by,
                        bool add, bool narrow, bool turnOff);
