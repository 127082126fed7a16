// Drawing the view: background, mesh, overlays (edges, hidden edges, normal and
// tangent vectors, axes, vertex points and their values), the selection
// rectangle and the status line, in a fixed order with the device states around
// each step set and restored.
//
// The application fills a SceneState each frame (pointers into its own state, no
// copies of the mesh) and calls drawScene. The renderer's material path and the
// menus plug in through the two hooks, so this file never needs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesh/mesh_cache.h"
#include "mesh/mesh_obj.h"
#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "viewer/camera.h"
#include "viewer/view_switches.h"

class SimpleBackground;

// What the view keeps from frame to frame so that overlays are rebuilt only
// when what they show changes: the normal and tangent lines (from the mesh
// cache's revision, the mesh's revision and the vector length) and the vertex
// points (also the world, view and projection matrices and the view size).
// Each built array gets a process-unique key, and the device keeps its vertices
// under that key (GfxDevice::drawUserKept), so an unchanged overlay is neither
// rebuilt, uploaded nor hashed byte by byte in a frame digest.
struct OverlayCache {
    struct Lines {
        std::vector<uint8_t> vertices;  // 16-byte position + colour pairs
        uint64_t key = 0;               // 0: never built
        uint64_t inputs[8] = {};        // what it was built from
    };
    Lines normals, tangents;
    Lines points;  // 28-byte pre-transformed points
    // Forgets everything (the next frame rebuilds).
    void clear() { *this = OverlayCache(); }
};

struct SceneState {
    plat::GfxDevice* device = nullptr;
    plat::Font* font = nullptr;  // null: no text
    int clientWidth = 0, clientHeight = 0;

    const Camera* camera = nullptr;
    SimpleBackground* background = nullptr;
    const ViewSwitches* view = nullptr;

    // The mesh and the editor's copy of it (meshLoaded false: nothing of it drawn).
    bool meshLoaded = false;
    const PmMeshObj* mesh = nullptr;
    const MeshCache* cache = nullptr;
    plat::Mat4 worldMatrix;
    float modelScale = 1.0f;
    bool hasTangent = false, hasSecondTexCoord = false;
    bool useStandardPipeline = true;
    bool overrideActive = false;
    plat::Texture* overrideTexture = nullptr;
    plat::Texture* extraTexture = nullptr;
    float vectorLengthRate = 1.0f;
    std::string currentFileName;

    // Input of this frame.
    int mouseX = 0, mouseY = 0;
    bool middleButton = false;
    bool selectionDrag = false;
    int dragStartX = 0, dragStartY = 0, dragEndX = 0, dragEndY = 0;

    // Status: the drawing mode's name ("Standard FixedPipeline", ...) and the
    // material warnings (" Need Tangent vectors!! " ...), shown only on the
    // renderer path.
    std::string modeName = "Standard FixedPipeline";
    std::string warnings;

    // Draws the mesh through the material renderer (useStandardPipeline false).
    std::function<void()> drawWithRenderer;
    // The renderer's frame steps around the 3D part (useStandardPipeline false):
    // before the clear (camera position; +QHDR: draw into the scene target) and
    // after the 3D overlays (+QHDR: bloom, then the copy to the back buffer).
    std::function<void()> beginRendererScene, endRendererScene;
    // Draws the menus on top of everything.
    std::function<void()> drawMenus;

    // Overlays kept between frames; null uses one cache shared by every view.
    OverlayCache* overlays = nullptr;
    // False rebuilds and uploads every overlay every frame (for comparison in
    // benchmarks and tests; the pixels are the same).
    bool keepOverlays = true;
};

// The whole frame; returns what present() said (DeviceLost starts the reset).
plat::GfxResult drawScene(const SceneState& s);

// The fixed device states the view is drawn with (lighting with specular and a
// 0.2 grey ambient, alpha test >= 3, alpha blending, normalised normals, stage
// 0 texture times diffuse, trilinear sampling); set once after creation and
// again after every reset, before the environment.
void applySceneDeviceDefaults(plat::GfxDevice& device);

// Screen position of a world-space point: false when it lies behind the camera.
bool projectToScreen(const Camera& camera, int clientWidth, int clientHeight, const plat::Vec3& p, float* x, float* y);

// Length in world units of drawn normal and tangent vectors: about 12 for tiny
// meshes, 1.5 from 10000 vertices on, times the user's rate.
float vectorLength(int vertexCount, float rate);

// The pieces of drawScene, for tests and for callers that draw parts alone.
void drawMesh(const SceneState& s);
void drawEdges(const SceneState& s);
void drawVectors(const SceneState& s, float length);
void drawAxisLines(plat::GfxDevice& device);
void drawVertexPoints(const SceneState& s);
void drawVertexInfo(const SceneState& s);
void drawStatus(const SceneState& s);
void fillScreenRect(plat::GfxDevice& device, uint32_t argb, float ax, float ay, float bx, float by);
void drawScreenLine(plat::GfxDevice& device, uint32_t argb, float ax, float ay, float bx, float by);
// True when the whole model lies beyond the far plane or before the near plane.
bool isOutsideDepthRange(const SceneState& s);
