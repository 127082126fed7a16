/*
 * Converts float channels to packed ARGB words and scales the four bytes of a packed colour one
 * channel at a time.
 */
#include "color.h"

static uint32_t toByte(float v) {
    if (!(v > 0.0f)) return 0;  // also maps NaN to 0
    if (v > 1.0f) v = 1.0f;
    // Truncates, so 0.5 gives 127 (from 127.5) and 1.0 gives 255.
    return uint32_t(double(v) * 255.0);
}

uint32_t packColor(float r, float g, float b, float a) {
    return (toByte(a) << 24) | (toByte(r) << 16) | (toByte(g) << 8) | toByte(b);
}

static uint32_t scaleByte(uint32_t byte, float f) {
    float v = float(byte) * f;
    if (!(v > 0.0f)) return 0;
    // Example: byte 200 times 1.5 is 300, which is clamped to 255.
    if (v >= 255.0f) return 255;
    return uint32_t(v);
}

uint32_t scaleColor(uint32_t argb, float fr, float fg, float fb, float fa) {
    uint32_t a = scaleByte(argb >> 24, fa), r = scaleByte((argb >> 16) & 0xFF, fr);
    uint32_t g = scaleByte((argb >> 8) & 0xFF, fg), b = scaleByte(argb & 0xFF, fb);
    return (a << 24) | (r << 16) | (g << 8) | b;
}
