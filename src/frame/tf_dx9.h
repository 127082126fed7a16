// TfDX9: the frame plus the graphics device on the main window, the view font,
// and the lost-device procedure with its listeners.
//
// Creation tries four ever weaker settings (see platform/gfx/device.h) and tells
// the user which fallback was taken. A lost device is reset only while the
// window is in front: listeners hear onDeviceLost (list order), the device is
// reset (one retry after 100 ms), then they hear onDeviceReset and the font is
// made again. A reset or font that cannot be restored ends the process at once
// after its message (the device is unusable; nothing could be drawn or saved
// through it).
//
// Debug key: pressing F12 while Control and Shift are held makes the next
// present report a lost device, so the whole procedure above (listeners, reset,
// font) runs as after a real loss. One loss per press; holding the keys does not
// repeat it.
#pragma once

#include <memory>
#include <vector>

#include "frame/tf_base.h"
#include "platform/gfx/device.h"
#include "platform/gfx/font.h"

class TfDX9 : public TfBase {
public:
    class D3dDeviceLostCallback {
    public:
        virtual ~D3dDeviceLostCallback() = default;
        // Release everything that lives in Default-pool memory.
        virtual void onDeviceLost() = 0;
        // Recreate it and restore device state.
        virtual void onDeviceReset() = 0;
    };

    TfDX9() = default;
    ~TfDX9() override;

    // Creates the device and the font. withoutVsync false presents immediately
    // (the flag's name is historical: true waits for the display). False after
    // a "Failed" message. mixedVertexProcessing has no meaning on our device.
    virtual bool createDevice(bool withoutVsync, bool multisample, int fontHeight, bool mixedVertexProcessing);
    // Releases the font, then the device; safe when already released.
    virtual void releaseDevice();
    // Puts a listener (not owned) into the first empty slot, or appends it.
    void addLostCallback(D3dDeviceLostCallback* callback);
    // The lost-device procedure; called after present() reported the loss.
    void resetDevice();
    // Ctrl+Shift+F12 (press edge): the next present reports the device lost.
    void frameKeys() override;
    // printf-style message box; the text is cut at 1023 bytes.
    void showFrameMessage(const char* format, const char* caption, ...)
        __attribute__((format(printf, 2, 4)));

    std::unique_ptr<plat::GfxDevice> device;
    plat::DeviceParams presentParameters;  // as created; reused for every reset
    std::unique_ptr<plat::Font> textFont;
    int fontHeight = 0;
    std::vector<D3dDeviceLostCallback*> lostCallbacks;  // entries may be null

    // Test seams: fallback attempts to fail on purpose (bit 1 << n fails attempt
    // n, 1..4), and what ends the process after a fatal reset (never returns in
    // normal use; a test's version may return, and resetDevice then returns too).
    uint32_t failDeviceAttempts = 0;
    virtual void terminateProcess(int exitCode);

private:
    bool createFont();
};

// The device of the running application, for drawing code that is not part of
// the frame; null while there is none.
plat::GfxDevice* currentDevice();
