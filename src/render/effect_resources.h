// Effect sources embedded in the executable, looked up by resource id.
//
// 10002: the material effect; 10003: the same with every pixel's colour
// multiplied by (0.83, 0.83, 0.83, 1), the headroom the bloom of "+QHDR"
// fills; 10010: the screen effect of "+QHDR". Same technique, pass and
// parameter names as the effects they stand for.
#pragma once

#include "platform/gfx/effect.h"

constexpr int kMaterialEffectResource = 10002;
constexpr int kMaterialEffectQhdrResource = 10003;
constexpr int kScreenEffectResource = 10010;

// Fills *out with the effect source of resource `id`; false for an unknown id.
bool loadEffectResource(int id, plat::EffectSource* out);
