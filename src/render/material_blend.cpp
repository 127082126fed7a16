// Fixed-pipeline baking of a material into one texture.
//
// Method: the output is as large as the largest map (at least 8 x 8); every map
// is read by nearest sampling with its own factors (map size / output size), so
// maps of different sizes line up over the same texture coordinates. On the
// diffuse colour (mid grey without a DiffuseMap) a fixed lighting is applied:
// the normal map's normal n (2c/255 - 1 per channel, not renormalised) against
// L1 = normalise(0.4, -0.6, 1) gives a diffuse factor 0.8 max(0, n.L1) + 0.2, and
// against L2 = normalise(0.2, -0.3, 1) a highlight 0.4 max(0, n.L2)^(p k) that
// adds the specular colour (p: the SpecularMap's alpha per texel, or the
// material's power). The emissive map then adds or subtracts 2 (e - 127.5), and
// some categories scale the result. Afterwards the material's specular becomes
// 0.6 of what was used (the SpecularMap's average colour), its power the map's
// average alpha, because the fixed-function highlight now adds on top of the
// baked one.
//
// Arithmetic: channels are bytes; products are truncated toward zero and clamped
// to 0..255. A NaN (from a NaN power or gpv in the file) adds nothing or scales
// to 0; an infinite highlight saturates. The output size is checked against the
// image limits before anything is allocated. The visiting order does not change
// the result (row by row here, for the cache).
#include "material_blend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/color.h"
#include "platform/image/image.h"
#include "render/material_data.h"
#include "render/material_types.h"
#include "render/render_system.h"

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 normalised(float x, float y, float z) {
    float len = std::sqrt(x * x + y * y + z * z);
    return {x / len, y / len, z / len};
}

// The fixed light directions, computed once per process.
const Vec3& lightL1() {
    static const Vec3 l = normalised(0.4f, -0.6f, 1.0f);
    return l;
}
const Vec3& lightL2() {
    static const Vec3 l = normalised(0.2f, -0.3f, 1.0f);
    return l;
}

uint8_t clampByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

// byte * f, truncated and clamped.
uint8_t scaleByte(uint8_t byte, float f) { return clampByte(float(byte) * f); }

// byte + trunc(x) for x >= 0, clamped; NaN adds nothing.
uint8_t addTrunc(uint8_t byte, float x) {
    if (std::isnan(x) || !(x > 0.0f)) return byte;
    if (x >= 256.0f) return 255;
    int v = int(byte) + int(x);
    return uint8_t(v > 255 ? 255 : v);
}

// A specular component as the lighting adds it: times 255, truncated, modulo 256.
uint8_t specularByte(float c) {
    double t = std::trunc(double(c) * 255.0);
    if (!std::isfinite(t)) return 0;
    double m = std::fmod(t, 256.0);
    if (m < 0) m += 256.0;
    return uint8_t(m);
}

// One map locked for reading with its per-column and per-row sample indices.
struct MapReader {
    plat::GfxTexture* texture = nullptr;
    const uint8_t* texels = nullptr;
    uint32_t pitch = 0;
    std::vector<uint32_t> column, row;  // output x -> map x, output y -> map y

    bool open(plat::GfxTexture* t, uint32_t outW, uint32_t outH) {
        if (!t) return false;
        texels = t->lock(&pitch, true);
        if (!texels) return false;
        texture = t;
        const float sx = float(t->width()) / float(outW), sy = float(t->height()) / float(outH);
        column.resize(outW);
        row.resize(outH);
        for (uint32_t x = 0; x < outW; ++x) column[x] = std::min(uint32_t(float(x) * sx), t->width() - 1);
        for (uint32_t y = 0; y < outH; ++y) row[y] = std::min(uint32_t(float(y) * sy), t->height() - 1);
        return true;
    }
    const uint8_t* at(uint32_t x, uint32_t y) const { return texels + size_t(row[y]) * pitch + size_t(column[x]) * 4; }
    ~MapReader() {
        if (texture) texture->unlock();
    }
};

void releaseMaps(MaterialData& m) {
    plat::safeRelease(m.diffuseMap);
    plat::safeRelease(m.normalMap);
    plat::safeRelease(m.specularMap);
    plat::safeRelease(m.emissiveMap);
}

}  // namespace

bool blendMaterialTextures(RenderSystem& rs, MaterialData& m, bool keepManaged) {
    if (m.type < 0 || m.type >= kMaterialTypeCount) {
        releaseMaps(m);
        return false;
    }

    // Category preparation.
    const int32_t category = MaterialTypeTable[m.type].fixedCategory;
    float k = 0.85f;
    bool finalScale = false;
    float scale = 1.0f;
    if (category == kFixedToonHair || category == kFixedHair) plat::safeRelease(m.normalMap);
    if (category == kFixedHair) {
        if (m.specularMap) k = 6.8f;
        finalScale = true;
        scale = 0.9f;
    } else if (category == kFixedBright) {
        finalScale = true;
        scale = m.gpv;
    }

    // Size: the largest map, at least 8 x 8, within the image limits.
    uint32_t W = 8, H = 8;
    for (plat::GfxTexture* t : {m.diffuseMap, m.normalMap, m.specularMap, m.emissiveMap}) {
        if (!t) continue;
        W = std::max(W, uint32_t(t->width()));
        H = std::max(H, uint32_t(t->height()));
    }
    if (W > plat::kMaxImageSide || H > plat::kMaxImageSide || uint64_t(W) * H > plat::kMaxImagePixels) {
        releaseMaps(m);
        return false;
    }

    std::vector<uint8_t> out(size_t(W) * H * 4);
    {
        MapReader diffuse, normal, specular, emissive;
        const bool hasDiffuse = diffuse.open(m.diffuseMap, W, H);
        const bool hasNormal = normal.open(m.normalMap, W, H);
        const bool hasSpecular = specular.open(m.specularMap, W, H);
        const bool hasEmissive = emissive.open(m.emissiveMap, W, H);

        // Base colour.
        if (hasDiffuse) {
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    const uint8_t* s = diffuse.at(x, y);
                    uint8_t* o = &out[(size_t(y) * W + x) * 4];
                    o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = s[3];
                }
        } else {
            const uint32_t grey = packColor(0.5f, 0.5f, 0.5f, 1.0f);
            for (size_t i = 0; i < out.size(); i += 4) {
                out[i + 0] = uint8_t(grey), out[i + 1] = uint8_t(grey >> 8);
                out[i + 2] = uint8_t(grey >> 16), out[i + 3] = uint8_t(grey >> 24);
            }
        }

        // Fixed lighting.
        if (hasNormal || hasSpecular) {
            const Vec3 l1 = lightL1(), l2 = lightL2();
            const uint8_t flatSpec[3] = {specularByte(m.specular[2]), specularByte(m.specular[1]),
                                         specularByte(m.specular[0])};  // blue, green, red
            uint64_t sum[4] = {0, 0, 0, 0};  // blue, green, red, alpha of the SpecularMap
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    uint8_t* o = &out[(size_t(y) * W + x) * 4];
                    Vec3 n{0, 0, 1};
                    if (hasNormal) {
                        const uint8_t* t = normal.at(x, y);
                        n = {2.0f * t[2] / 255.0f - 1.0f, 2.0f * t[1] / 255.0f - 1.0f, 2.0f * t[0] / 255.0f - 1.0f};
                        const float d = std::max(0.0f, n.x * l1.x + n.y * l1.y + n.z * l1.z);
                        const float f = 0.8f * d + 0.2f;
                        o[0] = scaleByte(o[0], f), o[1] = scaleByte(o[1], f), o[2] = scaleByte(o[2], f);
                    }
                    const float h = std::max(0.0f, n.x * l2.x + n.y * l2.y + n.z * l2.z);
                    if (hasSpecular) {
                        const uint8_t* s = specular.at(x, y);
                        const float v = 0.4f * std::pow(h, float(s[3]) * k);
                        for (int c = 0; c < 3; ++c) o[c] = addTrunc(o[c], float(s[c]) * v);
                        for (int c = 0; c < 4; ++c) sum[c] += s[c];
                    } else {
                        const float v = 0.4f * std::pow(h, m.specularPower * k);
                        for (int c = 0; c < 3; ++c) o[c] = addTrunc(o[c], float(flatSpec[c]) * v);
                    }
                }
            if (hasSpecular) {
                const double N = double(W) * H;
                m.specular[0] = float(double(sum[2]) / 255.0 * 0.6 / N);
                m.specular[1] = float(double(sum[1]) / 255.0 * 0.6 / N);
                m.specular[2] = float(double(sum[0]) / 255.0 * 0.6 / N);
                m.specularPower = float(double(sum[3]) / N);
            } else {
                for (float& c : m.specular) c *= 0.6f;
            }
        }

        // Emission: 2 (e - 127.5) added, i.e. mid grey leaves the colour about unchanged.
        if (hasEmissive) {
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    const uint8_t* e = emissive.at(x, y);
                    uint8_t* o = &out[(size_t(y) * W + x) * 4];
                    for (int c = 0; c < 3; ++c) {
                        int v = int(o[c]) - (255 - 2 * int(e[c]));
                        o[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                    }
                }
        }
    }

    if (finalScale)
        for (size_t i = 0; i < out.size(); i += 4)
            out[i] = scaleByte(out[i], scale), out[i + 1] = scaleByte(out[i + 1], scale),
            out[i + 2] = scaleByte(out[i + 2], scale);

    releaseMaps(m);
    if (!rs.textureMaker) return false;
    m.diffuseMap = rs.textureMaker->createTexture(W, H, out.data(), W * 4, 0,
                                                  keepManaged ? plat::Pool::Managed : plat::Pool::Default);
    return m.diffuseMap != nullptr;
}
