// chooseDisplayMode: the "Config" list of the nine display modes, 300 × 300 at
// screen position (50, 50), no owner; the row index is the mode index.
#include "frame/display_config.h"
#include "winutil/dialogs.h"

bool chooseDisplayMode(DisplayConfig* out) {
    WinUtil::WinListSelect dialog;
    if (!dialog.create(nullptr, "Config", 300, 300, 50, 50)) return false;
    for (const DisplayMode& m : kDisplayModeTable) dialog.addRow(m.label);
    while (dialog.hasWindow()) WinUtil::pumpMessages();
    if (dialog.result < 0 || dialog.result >= kDisplayModeCount) return false;
    const DisplayMode& m = kDisplayModeTable[dialog.result];
    out->screenWidth = m.width;
    out->screenHeight = m.height;
    out->usePixelShader = m.usePixelShader;
    out->useQhdr = m.useQhdr;
    return true;
}
