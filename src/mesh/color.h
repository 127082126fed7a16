// Packed ARGB colours (alpha in the top byte, blue in the lowest).
#pragma once

#include <cstdint>

// Float channels to packed ARGB: each clamped to [0, 1], times 255, truncated.
uint32_t packColor(float r, float g, float b, float a);

// Multiplies the red, green, blue and alpha bytes of a packed colour by their
// factors, truncating toward zero and clamping to 0..255.
uint32_t scaleColor(uint32_t argb, float fr, float fg, float fb, float fa);
