/*
 * Holds the constant preset table and its names, both indexed 0..kEnvironmentCount-1 in the same
 * order, and derives a fog colour from a preset. Both lookups map an out-of-range index to entry
 * 0, so a bad index yields the default environment instead of reading past either array.
 */
#include "environment_presets.h"

#include "mesh/color.h"

namespace {

// Each row follows the struct order: sky, ground, ambientScale, lightCount, then direction and
// colour of light 0 and light 1. The three axis rows have black sky and ground, ambient 0 and one
// white light travelling along -X, -Y or -Z.
const EnvironmentPreset kPresets[kEnvironmentCount] = {
    {{0.1f, 0.12f, 0.14f, 1}, {0.1f, 0.12f, 0.14f, 1}, 1.5f, 2, {0.5f, -1, 0.5f}, {0.9f, 0.9f, 0.9f, 1},
     {-0.5f, 0.5f, -0.5f}, {0.4f, 0.4f, 0.4f, 1}},
    {{0.38f, 0.44f, 0.52f, 1}, {0.1f, 0.2f, 0.1f, 1}, 1, 2, {0.5f, -0.4f, 0.5f}, {0.7f, 0.68f, 0.66f, 1},
     {-0.5f, 0, -0.5f}, {0.26f, 0.27f, 0.28f, 1}},
    {{0.44f, 0.46f, 0.48f, 1}, {0.14f, 0.1f, 0.08f, 1}, 1, 2, {0.5f, -1.2f, 0.5f}, {0.66f, 0.65f, 0.64f, 1},
     {-0.5f, 0, -0.5f}, {0.25f, 0.25f, 0.26f, 1}},
    {{0.5f, 0.7f, 0.95f, 1}, {0.45f, 0.4f, 0.2f, 1}, 1, 2, {-0.5f, -1.8f, -0.5f}, {0.95f, 0.93f, 0.9f, 1},
     {0.5f, 0, 0.5f}, {0.3f, 0.32f, 0.34f, 1}},
    {{0.55f, 0.25f, 0.1f, 1}, {0.08f, 0.08f, 0.08f, 1}, 1, 2, {-0.5f, -0.2f, -0.5f}, {0.68f, 0.48f, 0.3f, 1},
     {0.5f, 0, 0.5f}, {0.18f, 0.19f, 0.2f, 1}},
    {{0.1f, 0.12f, 0.2f, 1}, {0.04f, 0.05f, 0.06f, 1}, 1, 2, {0.5f, -1, 0.5f}, {0.41f, 0.41f, 0.39f, 1},
     {-0.5f, 0, -0.5f}, {0.11f, 0.12f, 0.13f, 1}},
    {{0.3f, 0.3f, 0.3f, 1}, {0.18f, 0.18f, 0.18f, 1}, 1, 2, {0.2f, -1, 0.2f}, {0.65f, 0.65f, 0.65f, 1},
     {0.2f, 1, 0.2f}, {0.3f, 0.3f, 0.3f, 1}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, 0, 1, {-1, 0, 0}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0, 1}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, 0, 1, {0, -1, 0}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0, 1}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, 0, 1, {0, 0, -1}, {1, 1, 1, 1}, {1, 1, 1}, {0, 0, 0, 1}},
    {{1, 0, 0, 1}, {0, 0, 1, 1}, 1, 1, {1, 0, 1}, {0, 1, 0, 1}, {1, 1, 1}, {0, 0, 0, 1}},
};

// Must stay in the same order as kPresets, since both are indexed by the same number.
const char* const kNames[kEnvironmentCount] = {
    "<Default>", "Morning, Grassland", "Daytime, Cloudy, Dirt", "Noon, Desert", "Sunset",   "Night",
    "Indoor",    "<X-Axis>",           "<Y-Axis>",              "<Z-Axis>",     "<Anomaly>",
};

}  // namespace

const EnvironmentPreset& environmentPreset(int index) {
    // For example, index 11 or -1 both return row 0.
    return kPresets[(index >= 0 && index < kEnvironmentCount) ? index : 0];
}

const char* environmentName(int index) { return kNames[(index >= 0 && index < kEnvironmentCount) ? index : 0]; }

// The alphas of sky and ground are ignored. Preset 1 gives red (0.38 + 0.1) / 2 = 0.24, green
// (0.44 + 0.2) / 2 = 0.32 and blue (0.52 + 0.1) / 2 = 0.31.
uint32_t environmentFogColor(const EnvironmentPreset& p) {
    return packColor((p.skyColor[0] + p.groundColor[0]) / 2, (p.skyColor[1] + p.groundColor[1]) / 2,
                     (p.skyColor[2] + p.groundColor[2]) / 2, 1.0f);
}
