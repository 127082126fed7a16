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
    EXPECT_EQ(&environmentPreset(99), &environmentPreset(0));
}
