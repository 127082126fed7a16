// The executable's own resources, looked up by the numbers the rest of the
// application uses for them.
#pragma once

#include <cstdint>

// A picture built into the executable: ARGB texels, rows from the top.
struct ImageResource {
    int width = 0, height = 0;
    const uint32_t* argb = nullptr;
};

constexpr int kAppIconResource = 20000;

// The window icon (tools/make_icon.py draws it).
extern const ImageResource kAppIcon;

// The image resource of that number, or null.
inline const ImageResource* findImageResource(int id) { return id == kAppIconResource ? &kAppIcon : nullptr; }
