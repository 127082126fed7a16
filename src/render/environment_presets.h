// The lighting environments the user picks from ("Info" -> "Environment").
//
// Each preset gives a sky and a ground colour (background gradient and the two
// ambient colours), an ambient strength and one or two directional lights. The
// table is constant; index 0 is the start-up environment.
#pragma once

#include <cstdint>

struct EnvironmentPreset {
    float skyColor[4];
    float groundColor[4];
    float ambientScale;
    int32_t lightCount;          // 1 or 2
    float light0Direction[3];    // direction the light travels; not normalised
    float light0Color[4];
    float light1Direction[3];
    float light1Color[4];
};

constexpr int kEnvironmentCount = 11;

// Preset `index` (0..kEnvironmentCount-1); out-of-range indices give preset 0.
const EnvironmentPreset& environmentPreset(int index);
// Its name in the "Environment" list, e.g. "<Default>".
const char* environmentName(int index);

// The fog colour of a preset: the mean of sky and ground, packed ARGB, alpha 1.
uint32_t environmentFogColor(const EnvironmentPreset& p);
