/*
 * The normal commands and the two formulas that the tangent commands share. Each command computes
 * the new vector in a lambda that writeBackSelected calls once per selected record, storing the
 * result in both the record and the mesh. Smoothing and radiating first scan the selected records
 * for a sum or a centre and only then write.
 */
#include "adjust_vertices.h"

#include "edit/adjust_selection.h"
#include "edit/vec3f.h"

bool smoothSelected(EditContext& ctx, AdjustTarget target) {
    const uint32_t n = adjustableCount(ctx);
    float s[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        CachedVertex& r = ctx.cache.vertexCache[i];
        if (!isSelected(r)) continue;
        const float* v = targetOf(r, target);
        s[0] += v[0], s[1] += v[1], s[2] += v[2];
    }
    // The sum is never divided by the count, because normalizing gives the same direction. For
    // example, (1,0,0) and (0,1,0) sum to (1,1,0), which becomes about (0.707,0.707,0). With
    // nothing selected s stays zero, and writeBackSelected returns false without calling the
    // lambda.
    normalize3(s);
    return writeBackSelected(ctx, target, [&](uint32_t, const CachedVertex&, float out[3]) {
        out[0] = s[0], out[1] = s[1], out[2] = s[2];
    });
}

bool deflectSelected(EditContext& ctx, AdjustTarget target, float x, float y, float z, float rate) {
    // The weights add to 1. For example, rate 0.25 mixes a quarter of (x, y, z) with three
    // quarters of the current vector, and the mix is then normalized.
    const float k = 1.0f - rate;
    return writeBackSelected(ctx, target, [&](uint32_t, const CachedVertex&, float v[3]) {
        float d[3] = {rate * x + k * v[0], rate * y + k * v[1], rate * z + k * v[2]};
        normalize3(d);
        v[0] = d[0], v[1] = d[1], v[2] = d[2];
    });
}

bool smoothNormals(EditContext& ctx) { return smoothSelected(ctx, AdjustTarget::Normal); }

bool deflectNormals(EditContext& ctx, float x, float y, float z, float rate) {
    return deflectSelected(ctx, AdjustTarget::Normal, x, y, z, rate);
}

bool deflectNormalsRadiate(EditContext& ctx, float rate) {
    const uint32_t n = adjustableCount(ctx);
    float c[3] = {0, 0, 0};
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const CachedVertex& r = ctx.cache.vertexCache[i];
        if (!isSelected(r)) continue;
        c[0] += r.position[0], c[1] += r.position[1], c[2] += r.position[2];
        ++count;
    }
    if (count == 0) return false;  // no centre (and nothing to write)
    // One float reciprocal is multiplied into each axis. For example, 4 selected vertices give q =
    // 0.25.
    const float q = 1.0f / float(count);
    c[0] *= q, c[1] *= q, c[2] *= q;
    const float k = 1.0f - rate;
    return writeBackSelected(ctx, AdjustTarget::Normal, [&](uint32_t, const CachedVertex& r, float v[3]) {
        // A vertex lying exactly on the centre gets u = 0, so d is k times its old normal.
        // Normalizing that keeps the old direction when k > 0.
        float u[3] = {r.position[0] - c[0], r.position[1] - c[1], r.position[2] - c[2]};
        normalize3(u);
        float d[3] = {rate * u[0] + k * v[0], rate * u[1] + k * v[1], rate * u[2] + k * v[2]};
        normalize3(d);
        v[0] = d[0], v[1] = d[1], v[2] = d[2];
    });
}

bool multiplyNormals(EditContext& ctx, float x, float y, float z) {
    return writeBackSelected(ctx, AdjustTarget::Normal, [&](uint32_t, const CachedVertex&, float v[3]) {
        // Components are scaled per axis and the length is not restored. For example, (0,0,1) with
        // (1,1,-1) becomes (0,0,-1).
        v[0] *= x, v[1] *= y, v[2] *= z;
    });
}

bool normalizeNormals(EditContext& ctx) {
    return writeBackSelected(ctx, AdjustTarget::Normal, [](uint32_t, const CachedVertex&, float v[3]) { normalize3(v); });
}
