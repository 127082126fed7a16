// The application's view: environment, per-frame input for the camera and the
// model, and the frame's drawing. The work is in viewer/ and render/; this file
// connects it to the application state and the input record.
#include <cmath>

#include "frame/app_main.h"
#include "frame/input_state.h"
#include "viewer/scene_draw.h"

void AppMain::applyEnvironment() {
    // Only the plain fixed-function path exists so far; the material renderer
    // sets fog, ambient and lights through its own effect parameters.
    background.device = device.get();
    background.applyStandard(environmentPreset(currentEnvironment));
}

void AppMain::handleViewInput() {
    // Later: "A" opens and closes the menus, and the menus run their commands.
    const bool selecting = gInput.isKeyDown(plat::VK_SPACE) || gInput.isKeyDown(plat::VK_SHIFT) ||
                           gInput.isKeyDown(plat::VK_CONTROL) || gInput.isKeyDown(plat::VK_BACK) ||
                           selectionDragActive;
    // Later: the vertex selection takes the mouse while selecting.
    if (!selecting) handleCameraMouse();

    // The model turns 4 degrees per frame while an arrow key is held.
    const float step = 0.06981317f;
    if (gInput.isKeyDown(plat::VK_UP)) modelPitch += step;
    if (gInput.isKeyDown(plat::VK_DOWN)) modelPitch -= step;
    float& turn = gInput.isKeyDown(plat::VK_SHIFT) ? modelRoll : modelYaw;
    if (gInput.isKeyDown(plat::VK_LEFT)) turn += step;
    if (gInput.isKeyDown(plat::VK_RIGHT)) turn -= step;
    // Keypad plus and minus scale once per press.
    if (gInput.isKeyPressed(plat::VK_ADD)) meshCache.modelScale *= 1.2f;
    if (gInput.isKeyPressed(plat::VK_SUBTRACT)) meshCache.modelScale *= 0.8f;
}

void AppMain::handleCameraMouse() {
    CameraInput in;
    in.mouseX = gInput.mouseX;
    in.mouseY = gInput.mouseY;
    in.wheelNotches = gInput.wheelNotches;
    in.left = gInput.isKeyDown(plat::VK_LBUTTON);
    in.right = gInput.isKeyDown(plat::VK_RBUTTON);
    in.middle = gInput.isKeyDown(plat::VK_MBUTTON);
    if (camera.handleCameraMouse(in)) {
        // Pin the cursor to the reference point while a button is held, so each
        // frame measures the movement since the previous one.
        gInput.mouseX = camera.lastMouseX;
        gInput.mouseY = camera.lastMouseY;
        if (window) window->warpMouse(camera.lastMouseX, camera.lastMouseY);
    }
    if (device) device->setTransform(plat::TransformKind::View, camera.viewMatrix);
}

void AppMain::updateWorldMatrix() {
    if (!meshLoaded) return;
    worldMatrix = modelWorldMatrix(meshCache.modelScale, modelYaw, modelPitch, modelRoll);
}

void AppMain::drawScene() {
    if (!device) return;
    updateWorldMatrix();
    SceneState s;
    s.device = device.get();
    s.font = textFont.get();
    s.clientWidth = clientWidth;
    s.clientHeight = clientHeight;
    s.camera = &camera;
    s.background = &background;
    s.view = &viewSwitches;
    s.meshLoaded = meshLoaded;
    s.mesh = &mesh;
    s.cache = &meshCache;
    s.worldMatrix = worldMatrix;
    s.modelScale = meshCache.modelScale;
    s.hasTangent = hasTangent;
    s.hasSecondTexCoord = hasSecondTexCoord;
    s.useStandardPipeline = useStandardPipeline;
    s.overrideActive = overrideActive;
    s.overrideTexture = overrideTexture;
    s.extraTexture = extraTexture;
    s.vectorLengthRate = vectorLengthRate;
    s.currentFileName = currentFileName;
    s.mouseX = gInput.mouseX;
    s.mouseY = gInput.mouseY;
    s.middleButton = gInput.isKeyDown(plat::VK_MBUTTON);
    s.selectionDrag = selectionDragActive;
    // Later: the material renderer's mode name, warnings and mesh drawing, and
    // the menus.

    // A view that did not change is not drawn again. While no key or button is
    // held, the cursor rests and the window kept its content, a dry run hashes
    // everything the frame would draw; if that matches the frame on screen the
    // frame ends here. An idle view then costs a fraction of a millisecond
    // instead of a whole software-rendered frame. While the user works the view
    // changes nearly every frame, so the dry run is skipped.
    bool held = false;
    const uint8_t* keys = gInput.keyState[gInput.currentKeyBuffer];
    for (int k = 0; k < 256 && !held; ++k) held = (keys[k] & 0x80) != 0;
    bool resting = gInput.mouseX == lastFrameMouseX && gInput.mouseY == lastFrameMouseY && gInput.wheelNotches == 0;
    lastFrameMouseX = gInput.mouseX;
    lastFrameMouseY = gInput.mouseY;
    uint64_t digest = 0;
    if (!viewDamaged && !held && resting) {
        device->beginDigest();
        ::drawScene(s);
        digest = device->endDigest();
        if (digest != 0 && digest == shownFrameDigest) return;
    }
    viewDamaged = false;
    plat::GfxResult r = ::drawScene(s);
    shownFrameDigest = r == plat::GfxResult::Ok ? digest : 0;
    if (r == plat::GfxResult::DeviceLost) resetDevice();
}
