// AppMain: the one application object. Builds everything in init, runs input,
// commands and drawing in frame, releases everything in shutdown (reverse
// order), and hears of device loss and reset.
//
// Pieces that arrive with later features keep their places in init, frame and
// shutdown, marked "Later:" in app_main.cpp, so adding them changes no order.
#pragma once

#include <functional>
#include <string>

#include "frame/edit_history.h"
#include "frame/messages.h"
#include "frame/tf_dx9_template.h"
#include "mesh/mesh_cache.h"
#include "mesh/mesh_obj.h"
#include "gui/main_menu.h"
#include "render/render_system.h"
#include "render/simple_background.h"
#include "viewer/selection.h"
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

    // The close box and Alt+F4: asks before unsaved changes are dropped.
    bool canExit() override;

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

    // ---- menus and commands (app_menus.cpp, app_commands.cpp)
    // The menu bar for this frame: update, then File, Edit and Info commands.
    void dispatchMenus();
    void runFileCommand(int item);
    // Every clicked Edit item in menu order; each runs only with a mesh.
    void runEditCommands();
    void runInfoCommand(int item);
    // The material listing of the current mesh ("Material Info").
    std::string materialInfoText() const;
    // The "Help" text: the operation summary, then the undo keys.
    static const char* helpText();
    // Runs a command that may change the mesh, its materials or the vertex data
    // and records it for undo under `label` when it reports a change.
    // verticesOnly: the command only rewrites vertex data in place (a smaller
    // undo step; anything more found afterwards empties the history instead).
    bool runRecorded(const char* label, const std::function<bool()>& command, bool verticesOnly = false);
    void undo();
    void redo();
    // After a change that was not saved, asks "Discard unsaved changes?"; true
    // to go on (always true when nothing is unsaved).
    bool confirmDiscard();
    // The state the history and the Edit commands work on.
    LiveMeshState liveState();

    // ---- selection (app_view.cpp)
    void handleSelectionMouse();
    void applySelectionRect(bool add, bool narrow, bool turnOff);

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
    // The material renderer: started in init (mode from the display configuration), shut down before the device.
    RenderSystem renderSystem;
    plat::Texture* extraTexture = nullptr;

    // The model transform and the view state.
    float modelYaw = 0, modelPitch = 0, modelRoll = 0;
    plat::Mat4 worldMatrix;
    bool selectionDragActive = false;
    float selectionStart[2] = {0, 0}, selectionEnd[2] = {0, 0};
    float vectorLengthRate = 1.0f;
    ViewSwitches viewSwitches;  // the View menu's switches, read from it every frame
    MainMenu menus;             // File, Edit, View, Info
    EditHistory history;
    bool unsavedChanges = false;  // a recorded change since the last load, save or New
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
