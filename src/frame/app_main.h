// AppMain: the one application object. Builds everything in init, runs input,
// commands and drawing in frame, releases everything in shutdown (reverse
// order), and hears of device loss and reset.
//
// Pieces that arrive with later features keep their places in init, frame and
// shutdown, marked "Later:" in app_main.cpp, so adding them changes no order.
#pragma once

#include <string>

#include "frame/messages.h"
#include "frame/tf_dx9_template.h"
#include "mesh/mesh_cache.h"
#include "mesh/mesh_obj.h"
#include "render/simple_background.h"
#include "viewer/view_switches.h"
#include "winutil/path.h"

class AppMain : public TfDX9Template, public TfDX9::D3dDeviceLostCallback {
public:
    using MsgContainer = ::MsgContainer;

    AppMain();
    ~AppMain() override;

    bool init() override;
    void shutdown() override;
    void frame() override;

    void onDeviceLost() override;
    void onDeviceReset() override;

    // Fixed device state (depth test, culling, lighting, alpha test and blend,
    // texture stages, linear filtering) and the current environment.
    void applyDeviceDefaults();
    // The in-view font height for a view width: 12 up to 1000, 16 up to 1200, 18 above.
    static int fontHeightForWidth(int screenWidth);

    // ---- mesh (app_mesh.cpp)
    // Opens a file given on the command line or dropped on the window: a .x file
    // as the mesh, anything else as a texture override. Surrounding quotes go.
    void openDroppedFile(const char* path);
    // Loads currentFileName as a user command would, with its messages; true
    // without doing anything when the name is empty.
    bool loadCurrentFile();
    // Unloads, loads, normalises, validates and caches a mesh file.
    bool loadMesh(const char* path);
    // Shows a texture (or, with the renderer, a material file) on every subset,
    // on the preview plate when no mesh is loaded.
    void loadOverride(const char* path);
    bool createPreviewPlate();
    // Unloads the mesh and everything derived from it.
    void clearMesh();
    // The working copy from the mesh; resetScale (loading) also sets modelScale.
    void rebuildVertexCache(bool resetScale);
    // Cleans the mesh before optimising (1) or reducing (3); false leaves it as it was.
    bool cleanMesh(uint32_t cleanType);

    // ---- view (app_view.cpp)
    // Fog, ambient, lights and background of environment currentEnvironment.
    void applyEnvironment();
    // The per-frame input step: menus, then selection or camera, then the model keys.
    void handleViewInput();
    // The mouse camera; warps the cursor back while a button is held.
    void handleCameraMouse();
    // worldMatrix = scale, then roll, pitch and yaw; nothing while no mesh is loaded.
    void updateWorldMatrix();
    // The whole frame's drawing, then present (a lost device starts the reset).
    void drawScene();

    static void showMessage(const char* format, const char* caption, ...) __attribute__((format(printf, 1, 3)));
    static void showMessages(MsgContainer& messages, const char* caption) { ::showMessages(messages, caption); }

    char currentFileName[WinUtil::kPathBufferSize] = {};  // empty when no mesh came from a file
    int currentEnvironment = 0;                           // index into the environment presets

    // The mesh being edited and the editor's working copy of it.
    PmMeshObj mesh;
    MeshCache meshCache;  // vertexCache, faceIndices, adjacency, modelScale
    bool meshLoaded = false;
    bool hasTangent = false;
    bool hasSecondTexCoord = false;
    bool useStandardPipeline = true;  // false: the material renderer draws the mesh
    bool overrideActive = false;
    plat::Texture* overrideTexture = nullptr;
    MaterialData* overrideMaterial = nullptr;  // given back to the material pool
    plat::Texture* extraTexture = nullptr;

    // The model transform and the view state.
    float modelYaw = 0, modelPitch = 0, modelRoll = 0;
    plat::Mat4 worldMatrix;
    bool selectionDragActive = false;
    float vectorLengthRate = 1.0f;
    ViewSwitches viewSwitches;  // the View menu's switches with their defaults
    SimpleBackground background;

    // Digest of the frame the window shows (0: unknown, draw the next one), and
    // the cursor of the last frame: see drawScene.
    uint64_t shownFrameDigest = 0;
    int lastFrameMouseX = -1, lastFrameMouseY = -1;
};

// The application object while one exists (set by the constructor and again by
// init); null otherwise.
AppMain* currentApp();
// The start-up command line: a file to open before the first frame, or empty.
extern std::string gCommandLine;
