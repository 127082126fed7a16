/*
 * Checks the environment presets and the meshes built from them. It covers fog and ambient
 * colours, names, and the fallback for an index past the table. It then checks the background
 * sphere's radius, colour poles, winding and dimming, and the light shape's position, size and
 * colour. Vertices are read back as raw 16-byte records of three floats and a packed colour.
 */
#include <gtest/gtest.h>

#include "mesh/color.h"
#include "render/environment_presets.h"

TEST(Environment, DefaultFogAndAmbient) {
    const EnvironmentPreset& p = environmentPreset(0);
    uint32_t fog = environmentFogColor(p);
    EXPECT_EQ(fog, 0xFF191E23u);  // bytes 25, 30, 35
    EXPECT_EQ(scaleColor(fog, p.ambientScale, p.ambientScale, p.ambientScale, 1.0f), 0xFF252D34u);  // 37, 45, 52
    EXPECT_STREQ(environmentName(0), "<Default>");
    EXPECT_STREQ(environmentName(10), "<Anomaly>");
    EXPECT_EQ(environmentPreset(7).lightCount, 1);
    // An index past the table returns the very object that index 0 returns, which the address
    // comparison proves.
    EXPECT_EQ(&environmentPreset(99), &environmentPreset(0));
}

#include <cmath>
#include <cstring>

#include "render/background_meshes.h"

namespace {
struct PosColor {
    float p[3];
    uint32_t color;
};
// Copies 16 bytes from offset i * 16. This layout only holds while vertexSize() is 16, which the
// background test checks first.
PosColor vertexOf(const plat::MeshBuffer& m, uint32_t i) {
    PosColor v;
    std::memcpy(&v, m.vertices() + i * 16, 16);
    return v;
}
}  // namespace

TEST(Background, GradientFromGroundToSkyWithPolesOnY) {
    const EnvironmentPreset& anomaly = environmentPreset(10);  // red sky, blue ground
    auto bg = buildBackgroundMesh(anomaly, 1.0f);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->vertexSize(), 16u);
    bool sawTop = false, sawBottom = false;
    for (uint32_t i = 0; i < bg->vertexCount(); ++i) {
        PosColor v = vertexOf(*bg, i);
        EXPECT_NEAR(std::sqrt(v.p[0] * v.p[0] + v.p[1] * v.p[1] + v.p[2] * v.p[2]), 20.0f, 1e-3f);
        // The sky pole sits at +Y and the ground pole at -Y, both at radius 20, and the 0.01
        // margin allows for float error.
        if (v.p[1] > 19.99f) {
            sawTop = true;
            EXPECT_EQ(v.color, 0xFFFF0000u);
        }
        if (v.p[1] < -19.99f) {
            sawBottom = true;
            EXPECT_EQ(v.color, 0xFF0000FFu);
        }
    }
    EXPECT_TRUE(sawTop && sawBottom);

    // Faces must face the viewer at the centre: cross(p1 - p0, p2 - p0) points inward.
    for (uint32_t f = 0; f < bg->faceCount(); ++f) {
        PosColor a = vertexOf(*bg, bg->index(f, 0)), b = vertexOf(*bg, bg->index(f, 1)), c = vertexOf(*bg, bg->index(f, 2));
        float e1[3], e2[3], n[3], centre[3];
        // centre is three times the face centroid, and since only the sign of its dot product with
        // n is tested, the factor of 3 does not matter.
        for (int k = 0; k < 3; ++k) e1[k] = b.p[k] - a.p[k], e2[k] = c.p[k] - a.p[k], centre[k] = a.p[k] + b.p[k] + c.p[k];
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        EXPECT_LT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0f) << "face " << f;
    }

    auto dim = buildBackgroundMesh(anomaly, 0.83f);
    // The mask keeps only red and blue, so a brightness of 0.83 must lower those channels at the
    // same vertex.
    EXPECT_LT(vertexOf(*dim, 0).color & 0x00FF00FFu, vertexOf(*bg, 0).color & 0x00FF00FFu);
}

TEST(Background, LightShapes) {
    const EnvironmentPreset& p = environmentPreset(0);
    auto shape = buildLightShape(p.light0Direction, p.light0Color, 1.0f);
    ASSERT_TRUE(shape);
    float centre[3] = {0, 0, 0}, far = 0;
    for (uint32_t i = 0; i < shape->vertexCount(); ++i) {
        PosColor v = vertexOf(*shape, i);
        EXPECT_EQ(v.color, 0xE5FFFFFFu);  // white hue, alpha 229 = 0.9 brightness
        for (int k = 0; k < 3; ++k) centre[k] += v.p[k] / float(shape->vertexCount());
    }
    // Up and toward the viewer's left-front, 100 units away: -(0.5, -1, 0.5) normalised.
    EXPECT_NEAR(centre[1], 100.0f / std::sqrt(1.5f), 0.5f);
    EXPECT_NEAR(centre[0], -50.0f / std::sqrt(1.5f), 0.5f);
    for (uint32_t i = 0; i < shape->vertexCount(); ++i) {
        PosColor v = vertexOf(*shape, i);
        float d = 0;
        for (int k = 0; k < 3; ++k) d += (v.p[k] - centre[k]) * (v.p[k] - centre[k]);
        far = std::fmax(far, std::sqrt(d));
    }
    // far is the greatest distance from any vertex to the mean position, which is the shape's
    // radius.
    EXPECT_NEAR(far, 3.35f, 0.01f);

    const float black[4] = {0, 0, 0, 1}, dir[3] = {0, -1, 0};
    auto dark = buildLightShape(dir, black, 1.0f);
    ASSERT_TRUE(dark);
    // A black light gives colour 0 including alpha, whereas the white light kept alpha at 229.
    EXPECT_EQ(vertexOf(*dark, 0).color, 0u);
}
