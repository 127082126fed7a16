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

    // Opens a file given on the command line or dropped on the window.
    void openDroppedFile(const char* path);

    static void showMessage(const char* format, const char* caption, ...) __attribute__((format(printf, 1, 3)));
    static void showMessages(MsgContainer& messages, const char* caption) { ::showMessages(messages, caption); }

    char currentFileName[WinUtil::kPathBufferSize] = {};  // empty when no mesh came from a file
    int currentEnvironment = 0;                           // index into the environment presets
    uint32_t backgroundColor = 0xFF404040;                // cleared behind the scene (packed ARGB)
};

// The application object while one exists (set by the constructor and again by
// init); null otherwise.
AppMain* currentApp();
// The start-up command line: a file to open before the first frame, or empty.
extern std::string gCommandLine;
