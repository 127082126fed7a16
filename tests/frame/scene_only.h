// The window's frame without the menu bar, for comparing it with baselines of
// the scene alone (the headless snapshots draw no menus).
//
// The rows from the top of the highest menu plate down are taken from the
// baseline, so the comparison covers exactly the scene above the menus; a
// missing baseline leaves the frame as it was (the comparison then reports it).
#pragma once

#include <algorithm>
#include <string>

#include "frame/app_main.h"
#include "platform/image/image.h"

inline uint32_t menuBarTop(const AppMain& app) {
    float top = float(app.clientHeight);
    for (const MenuObj* m : app.menus.all) top = std::min(top, m->plate.y);
    return top <= 0 ? 0u : uint32_t(top);
}

inline plat::Image sceneOnly(plat::Image frame, const AppMain& app, const std::string& baselineName) {
    plat::Image want;
    std::string err;
    const std::string path = std::string(POLYMEND_GOLDEN_DIR) + "/" + baselineName + ".png";
    if (!plat::loadImageFile(path.c_str(), want, err) || want.width != frame.width || want.height != frame.height)
        return frame;
    const size_t row = size_t(frame.width) * 4;
    for (uint32_t y = menuBarTop(app); y < frame.height; ++y)
        std::copy_n(&want.texels[y * row], row, &frame.texels[y * row]);
    return frame;
}
