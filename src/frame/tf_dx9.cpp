// TfDX9: device creation with fallbacks, the font, lost-device reset and the
// key that simulates a loss.
#include "frame/tf_dx9.h"

#include "frame/input_state.h"
#include "frame/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/ui_host.h"
#include "platform/window/window.h"

namespace {
plat::GfxDevice* gDevice = nullptr;
}

plat::GfxDevice* currentDevice() { return gDevice; }

TfDX9::~TfDX9() { releaseDevice(); }

void TfDX9::showFrameMessage(const char* format, const char* caption, ...) {
    va_list args;
    va_start(args, caption);
    showMessageV(1024, format, caption, args);
    va_end(args);
}

void TfDX9::terminateProcess(int exitCode) { std::_Exit(exitCode); }

bool TfDX9::createDevice(bool withoutVsync, bool multisample, int height, bool /*mixedVertexProcessing*/) {
    fontHeight = height;
    if (!window) {
        showFrameMessage("Failed: Create D3D IF", "Failed");
        return false;
    }
    presentParameters = plat::DeviceParams();
    presentParameters.width = clientWidth;
    presentParameters.height = clientHeight;
    presentParameters.vsync = withoutVsync;
    presentParameters.multisample = multisample;
    presentParameters.failAttempts = failDeviceAttempts;
    std::string error;
    device = plat::GfxDevice::create(window->nativeHandle(), presentParameters, &error);
    if (!device) {
        if (!error.empty()) std::fprintf(stderr, "polymend: device: %s\n", error.c_str());
        showFrameMessage("Failed: Create D3D Device", "Failed");
        return false;
    }
    presentParameters = device->params();
    switch (device->info().attempt) {
    case 2: showFrameMessage("Info: Changed D3D PresentParameters", "Info"); break;
    case 3: showFrameMessage("Info: HAL with Software Vertexproc", "Info"); break;
    case 4: showFrameMessage("Info: REF", "Info"); break;
    default: break;
    }
    if (!createFont()) return false;
    gDevice = device.get();
    return true;
}

bool TfDX9::createFont() {
    std::string error;
    textFont = plat::Font::create(*device, fontHeight, &error);
    if (textFont) return true;
    if (!error.empty()) std::fprintf(stderr, "polymend: font: %s\n", error.c_str());
    showFrameMessage("Failed: Create Font", "Failed");
    return false;
}

void TfDX9::releaseDevice() {
    textFont.reset();
    if (gDevice == device.get()) gDevice = nullptr;
    device.reset();
}

void TfDX9::addLostCallback(D3dDeviceLostCallback* callback) {
    for (auto& slot : lostCallbacks) {
        if (!slot) {
            slot = callback;
            return;
        }
    }
    lostCallbacks.push_back(callback);
}

void TfDX9::frameKeys() {
    // Only the present fails: the loss is noticed where a real one would be, at
    // the end of this frame's drawing, and handled by the same code. A device
    // already lost (waiting for the window to come to the front) is left alone,
    // or a second loss would follow its reset.
    if (device && !device->isLost() && gInput.isKeyPressed(plat::VK_F12) && gInput.isKeyDown(plat::VK_CONTROL) &&
        gInput.isKeyDown(plat::VK_SHIFT))
        device->failNextPresents(1);
}

void TfDX9::resetDevice() {
    if (!device) return;
    // While another window is in front the device stays lost; the next present
    // fails again and brings us back here.
    if (!events().isForeground()) return;
    textFont.reset();
    for (D3dDeviceLostCallback* cb : lostCallbacks)
        if (cb) cb->onDeviceLost();
    plat::GfxResult r = device->reset();
    if (r != plat::GfxResult::Ok) {
        plat::sleepMs(100);
        r = device->reset();
    }
    if (r != plat::GfxResult::Ok) {
        showFrameMessage("Failed: Reset D3D device (%s)", "Failed", plat::gfxResultName(r));
        terminateProcess(2);
        return;
    }
    for (D3dDeviceLostCallback* cb : lostCallbacks)
        if (cb) cb->onDeviceReset();
    if (!createFont()) {
        terminateProcess(2);
        return;
    }
}
