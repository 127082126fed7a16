// The application's view: environment, per-frame input for the camera and the
// model, and the frame's drawing. The work is in viewer/ and render/; this file
// connects it to the application state and the input record.
#include <cmath>

#include "frame/app_main.h"
#include "frame/input_state.h"
#include "render/environment_renderer.h"
#include "viewer/renderer_view.h"
#include "viewer/scene_draw.h"

void AppMain::applyEnvironment() {
    // The plain fixed-function path sets fog, ambient and lights on the device;
    // the material renderer through its own parameters.
    background.device = device.get();
    RenderSystem* renderer = !useStandardPipeline && renderSystem.initialized() ? &renderSystem : nullptr;
    applyEnvironmentToView(renderer, background, environmentPreset(currentEnvironment));
}

void AppMain::handleViewInput() {
    // "A" opens all menus when none is open, otherwise closes all; then the
    // menus take the mouse and run what was clicked.
    if (gInput.isKeyPressed('A')) toggleAllMenus(menus);
    dispatchMenus();
    viewSwitches = viewSwitchesOf(menus);

    // Undo: Ctrl+Z; redo: Ctrl+Y or Ctrl+Shift+Z.
    if (gInput.isKeyDown(plat::VK_CONTROL)) {
        if (gInput.isKeyPressed('Z')) {
            if (gInput.isKeyDown(plat::VK_SHIFT)) redo();
            else undo();
        } else if (gInput.isKeyPressed('Y')) {
            redo();
        }
    }

    const bool selecting = gInput.isKeyDown(plat::VK_SPACE) || gInput.isKeyDown(plat::VK_SHIFT) ||
                           gInput.isKeyDown(plat::VK_CONTROL) || gInput.isKeyDown(plat::VK_BACK) ||
                           selectionDragActive;
    if (selecting) handleSelectionMouse();
    else handleCameraMouse();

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

void AppMain::handleSelectionMouse() {
    SelectionDrag drag;
    drag.active = selectionDragActive;
    drag.startX = selectionStart[0], drag.startY = selectionStart[1];
    drag.endX = selectionEnd[0], drag.endY = selectionEnd[1];
    SelectionInput in;
    in.mouseX = float(gInput.mouseX);
    in.mouseY = float(gInput.mouseY);
    in.leftPressed = gInput.isKeyPressed(plat::VK_LBUTTON);
    const bool wasDown = (gInput.keyState[gInput.currentKeyBuffer ^ 1][plat::VK_LBUTTON] & 0x80) != 0;
    in.leftReleased = wasDown && !gInput.isKeyDown(plat::VK_LBUTTON);
    in.shift = gInput.isKeyDown(plat::VK_SHIFT);
    in.control = gInput.isKeyDown(plat::VK_CONTROL);
    in.backspace = gInput.isKeyDown(plat::VK_BACK);
    SelectionRule rule = ::handleSelectionMouse(drag, in);
    selectionDragActive = drag.active;
    selectionStart[0] = drag.startX, selectionStart[1] = drag.startY;
    selectionEnd[0] = drag.endX, selectionEnd[1] = drag.endY;
    if (rule.apply) applySelectionRect(rule.add, rule.narrow, rule.turnOff);
}

void AppMain::applySelectionRect(bool add, bool narrow, bool turnOff) {
    if (!meshLoaded) return;
    updateWorldMatrix();
    SelectionView view;
    view.camera = &camera;
    view.clientWidth = clientWidth;
    view.clientHeight = clientHeight;
    view.worldMatrix = worldMatrix;
    ::applySelectionRect(meshCache, view, selectionStart[0], selectionStart[1], selectionEnd[0], selectionEnd[1], add,
                         narrow, turnOff);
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
    if (unsavedChanges) s.currentFileName += "*";
    s.mouseX = gInput.mouseX;
    s.mouseY = gInput.mouseY;
    s.middleButton = gInput.isKeyDown(plat::VK_MBUTTON);
    s.selectionDrag = selectionDragActive;
    s.dragStartX = int(selectionStart[0]), s.dragStartY = int(selectionStart[1]);
    s.dragEndX = int(selectionEnd[0]), s.dragEndY = int(selectionEnd[1]);
    // The material renderer's mode name, warnings and frame steps.
    if (!useStandardPipeline && renderSystem.initialized()) attachRenderer(s, renderSystem, overrideMaterial);
    // The menus on top of everything, after a line naming what Ctrl+Z would
    // take back (under the mode name, right-aligned).
    s.drawMenus = [this] {
        GuiCanvas canvas;
        canvas.device = device.get();
        canvas.font = textFont.get();
        canvas.clientHeight = clientHeight;
        if (canvas.font && history.canUndo()) {
            std::string text = "Ctrl+Z: Undo " + history.undoLabel();
            plat::TextRect r{0, 50, clientWidth - 10, clientHeight};
            plat::TextRect sh{1, 51, clientWidth - 9, clientHeight + 1};
            canvas.font->drawText(text.c_str(), -1, &sh, plat::kTextRight | plat::kTextNoClip, 0xFF000000);
            canvas.font->drawText(text.c_str(), -1, &r, plat::kTextRight | plat::kTextNoClip, 0xFFFFFFFF);
        }
        ::drawMenus(menus, canvas);
    };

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
