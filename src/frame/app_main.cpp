// AppMain: construction, init, frame, shutdown, device defaults and the
// lost-device callbacks, in the orders the rest of the application relies on.
#include "frame/app_main.h"

#include <cstdarg>
#include <cstdio>

#include "frame/display_config.h"
#include "frame/input_state.h"
#include "platform/ui/ui_host.h"
#include "viewer/scene_draw.h"
#include "winutil/dialogs.h"

std::string gCommandLine;

namespace {
AppMain* gApp = nullptr;

void dropToApp(const char* path) {
    if (gApp) gApp->openDroppedFile(path);
}
}  // namespace

AppMain* currentApp() { return gApp; }

AppMain::AppMain() {
    gApp = this;
    // Later: the four menus and the RenderSystem are constructed here (empty
    // until init); the mesh object and the background are members.
}

AppMain::~AppMain() {
    // Later: the RenderSystem, then the menus in reverse order; the mesh object
    // goes with the members.
    if (gApp == this) gApp = nullptr;
}

int AppMain::fontHeightForWidth(int w) { return w <= 1000 ? 12 : w <= 1200 ? 16 : 18; }

void AppMain::showMessage(const char* format, const char* caption, ...) {
    va_list args;
    va_start(args, caption);
    showMessageV(4096, format, caption, args);
    va_end(args);
}

bool AppMain::init() {
    // 1. The file-drop path and this object as the current application.
    gApp = this;
    gInput.dropHandler = dropToApp;
    if (window) window->setAcceptDrops(true);
    // 2.
    currentFileName[0] = '\0';
    // 3.
    addLostCallback(this);
    // 4. Device and font; creation shows its own message on failure.
    if (!createDevice(false, false, fontHeightForWidth(gDisplayConfig.screenWidth), false)) return false;
    // 5. The camera: the first frame looks from (0, 0, -300) with an orbit
    //    distance of 300.
    setupCamera(1.5707964f, 0.1f, 2000.0f);
    camera.eyePosition.z *= 1.5f;
    camera.orbitDistance *= 1.5f;
    // The moved eye in the view matrix now: a selection dragged before the
    // camera's first frame projects with it.
    updateView();
    // 6. The material renderer in the mode of the display configuration.
    {
        MsgContainer sink;
        renderSystem.useQhdr = gDisplayConfig.useQhdr;
        if (!renderSystem.initialize(!gDisplayConfig.usePixelShader, device.get(), gDisplayConfig.screenWidth,
                                     gDisplayConfig.screenHeight, &sink)) {
            showMessages(sink, "RenderSystem initialize error");
            return false;
        }
    }
    // 7. The renderer gets the camera, the mesh the renderer.
    renderSystem.setCamera(&camera);
    mesh.renderSystem = &renderSystem;
    // 8.
    applyDeviceDefaults();
    // 9. The four menus.
    buildMainMenu(menus, clientWidth, clientHeight, textFont ? textFont->height() : fontHeightForWidth(clientWidth));
    // 10. The view state.
    modelYaw = modelPitch = modelRoll = 0;
    selectionDragActive = false;
    useStandardPipeline = true;
    vectorLengthRate = 1.0f;
    // 11.
    if (!gCommandLine.empty()) openDroppedFile(gCommandLine.c_str());
    return true;
}

void AppMain::applyDeviceDefaults() {
    if (!device) return;
    applySceneDeviceDefaults(*device);
    background.device = device.get();
    applyEnvironment();
}

void AppMain::frame() {
    // 1. Escape ends the run after this frame.
    //    Unsaved changes are confirmed first.
    if (gInput.isKeyPressed(plat::VK_ESCAPE) && confirmDiscard()) quitRequested = true;
    // 2. The menus and their commands, then selection or camera, then the model keys.
    handleViewInput();
    // 3. The whole view, then present.
    drawScene();
}

void AppMain::shutdown() {
    // 1.
    WinUtil::destroyAllDialogWindows();
    // 2.
    for (MenuObj* m : menus.all) m->clear();
    // 3.
    clearMesh();
    // 4.
    background.releaseBackground();
    // 5.
    mesh.renderSystem = nullptr;
    renderSystem.shutdown();
    // 6.
    releaseDevice();
    if (gInput.dropHandler == dropToApp) gInput.dropHandler = nullptr;
}

void AppMain::onDeviceLost() {
    renderSystem.onDeviceLost();
}

void AppMain::onDeviceReset() {
    applyDeviceDefaults();
    updateProjection();
    renderSystem.onDeviceReset();
}
