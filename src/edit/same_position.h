// samePosition: do two positions count as one point for an edit command?
//
// Rule: every axis differs by strictly less than `tolerance`, each difference
// taken in single precision (b - a, rounded to float before the comparison).
// Strict on all three axes, so a tolerance of 0 never matches, not even a
// position with itself. A NaN or infinite coordinate never matches (its
// difference is NaN or infinite, and every comparison with it is false).
//
// Tolerances in use: 2^-22 (the tangent repair and the texture-coordinate
// merge), 2^-21 (smoothing tangents of a selection).
#pragma once

#include <cmath>

inline bool samePosition(const float a[3], const float b[3], float tolerance) {
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::fabs(dx) < tolerance && std::fabs(dy) < tolerance && std::fabs(dz) < tolerance;
}
