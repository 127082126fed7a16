// Single-precision vector steps shared by the per-vertex normal and tangent
// commands. Every product and sum is a float operation, rounded before it is
// used further, so results are the same bits on every build (the project builds
// without fused multiply-add).
//
// normalize3 divides each component by the length sqrt(x*x + y*y + z*z); a zero
// vector stays zero. Where that plain length underflows to 0 or overflows to
// infinity although every component is finite and one is not zero (components
// below about 1e-19 or above about 1e19), the vector is first scaled by a power
// of two, which is exact, so it still comes out as a unit vector instead of
// staying tiny or collapsing to zero. Vectors with a NaN or infinite component
// are divided as they are (the result holds NaN).
#pragma once

#include <algorithm>
#include <cmath>

inline float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

inline void normalize3(float v[3]) {
    float len = length3(v);
    if (len == 0 || std::isinf(len)) {
        const float m = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
        if (m == 0 || !std::isfinite(m) || !(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])))
            return;  // zero stays zero; NaN or infinity is not rescued
        int e = 0;
        std::frexp(m, &e);  // m = f * 2^e, f in [0.5, 1)
        for (int k = 0; k < 3; ++k) v[k] = std::ldexp(v[k], -e);
        len = length3(v);
    }
    if (len == 0) return;
    v[0] /= len, v[1] /= len, v[2] /= len;
}
