// Packed ARGB colours and float bit patterns, the one place the device packs,
// unpacks and reinterprets them.
//
// Packing follows the application's rule exactly: each channel clamped to
// [0, 1] (NaN and negatives give 0), multiplied by 255 in double precision and
// truncated toward zero, so 0.5 gives 127 and 1 gives 255. Unpacking divides
// each byte by 255, so unpack(pack(c)) is within 1/255 below c.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gfx/device.h"

namespace plat {

inline uint32_t argbChannel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    return uint32_t(double(v) * 255.0);
}

inline Color4 unpackArgb(uint32_t argb) {
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}

inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline uint32_t bitsFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace plat
