// handleSelectionMouse and applySelectionRect (see selection.h).
//
// applySelectionRect visits the vertices in order; per vertex: with narrow, an
// unselected vertex is skipped and a selected one is cleared before the test;
// without add and turnOff its bit is cleared; then, if its projection lies
// strictly inside, turnOff clears the bit and anything else sets it.
#include "viewer/selection.h"

#include <algorithm>

#include "viewer/scene_draw.h"

SelectionRule handleSelectionMouse(SelectionDrag& drag, const SelectionInput& in) {
    SelectionRule rule;
    if (in.leftPressed) {
        drag.active = true;
        drag.startX = in.mouseX;
        drag.startY = in.mouseY;
    }
    if (drag.active) {
        drag.endX = in.mouseX;
        drag.endY = in.mouseY;
        if (in.leftReleased) {
            drag.active = false;
            rule.apply = true;
            rule.add = in.shift;
            rule.narrow = in.control;
            rule.turnOff = in.backspace;
        }
    }
    return rule;
}

void applySelectionRect(MeshCache& cache, const SelectionView& view, float ax, float ay, float bx, float by,
                        bool add, bool narrow, bool turnOff) {
    if (!view.camera) return;
    const float left = std::min(ax, bx), right = std::max(ax, bx);
    const float top = std::min(ay, by), bottom = std::max(ay, by);
    for (CachedVertex& v : cache.vertexCache) {
        if (narrow) {
            if (!(v.flags & kVertexSelected)) continue;
            v.flags &= ~kVertexSelected;
        }
        if (!add && !turnOff) v.flags &= ~kVertexSelected;
        plat::Vec3 p = plat::transformCoord({v.position[0], v.position[1], v.position[2]}, view.worldMatrix);
        float x, y;
        if (!projectToScreen(*view.camera, view.clientWidth, view.clientHeight, p, &x, &y)) continue;
        if (left < x && x < right && top < y && y < bottom) {
            if (turnOff) v.flags &= ~kVertexSelected;
            else v.flags |= kVertexSelected;
        }
    }
    updateVertexColors(cache);
}
