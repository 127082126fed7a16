// The view font: text drawn into the 3D view (labels, status line, menus).
//
// A monospace face found through fontconfig by the name "DejaVu Sans Mono"
// (any monospace face when that one is missing), rasterised by FreeType at the
// requested pixel height, weight 400, into a glyph atlas texture of the device.
// Input is UTF-8; invalid bytes draw as U+FFFD, and characters the face lacks
// draw as its missing-glyph box. Lines break at '\n' only.
//
// Drawing goes through the device as pre-transformed textured quads with its
// own fixed state (alpha blend, no depth test, no fog, no lighting); it leaves
// the device state the caller set untouched.
//
// Lost device: the atlas lives in the Managed pool, so a font survives a reset;
// callers may still release and create it again around a reset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class GfxDevice;

// Text placement flags (combine with |). Left and top are the defaults (0).
enum TextFlags : uint32_t {
    kTextLeft = 0x0,
    kTextTop = 0x0,
    kTextCenter = 0x1,      // centre each line horizontally in the rectangle
    kTextRight = 0x2,       // end each line at the rectangle's right edge
    kTextVCenter = 0x4,     // centre the block of lines vertically
    kTextBottom = 0x8,      // end the block of lines at the rectangle's bottom
    kTextNoClip = 0x100,    // draw outside the rectangle too (otherwise clipped to it)
    kTextCalcRect = 0x400,  // draw nothing; shrink or grow `rect` to the text's extent
};

// Integer pixel rectangle, right and bottom exclusive.
struct TextRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class Font {
public:
    // A font of `pixelHeight` pixels per line (ascender to descender) on the
    // device. Null with a reason in *error when no usable face exists, FreeType
    // fails, or pixelHeight is outside 4..256.
    static std::unique_ptr<Font> create(GfxDevice& device, int pixelHeight, std::string* error = nullptr);

    virtual ~Font() = default;

    // Line height in pixels (the height given to create()).
    virtual int height() const = 0;
    // Path of the face file in use (for messages and tests).
    virtual const std::string& faceFile() const = 0;

    // Draws `count` bytes of UTF-8 `text` (all of it up to the terminator when
    // count is negative) in `color` (packed ARGB) placed in `rect` by `flags`.
    // With kTextCalcRect nothing is drawn and rect becomes the text's extent
    // (left and top kept, or moved per the alignment flags).
    // Returns the height of the text in pixels; 0 for empty text or a null rect.
    virtual int drawText(const char* text, int count, TextRect* rect, uint32_t flags, uint32_t color) = 0;

    // Width in pixels of the widest line of `text` (count as in drawText).
    virtual int measure(const char* text, int count = -1) = 0;
};

}  // namespace plat
