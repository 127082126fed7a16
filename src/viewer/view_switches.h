// The View menu's switches, read by the scene drawing every frame. Until the
// menus exist the application holds one of these with the menu's defaults.
#pragma once

struct ViewSwitches {
    bool axis = false;
    bool lightShape = true;
    bool vertices = false;
    bool edges = false;
    bool hiddenEdges = false;
    bool surfaces = true;
    bool materials = true;
    bool normals = false;
    bool tangents = false;
};
