// Golden-image comparison for frames read back from the real device.
//
// A frame matches its reviewed baseline (tests/golden/NAME.png) when no channel
// of any pixel differs by more than `tolerance` and at most `maxBadPixels`
// pixels exceed it (software rasterisers differ by a pixel or two along edges).
// On a mismatch the frame and a diff image (differing pixels red on a dimmed
// copy) are written to the test's temporary folder, and their paths reported.
// A missing baseline fails; POLYMEND_UPDATE_GOLDEN=1 writes it instead, to be
// looked at before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/image/image.h"
#include "test_support.h"

inline ::testing::AssertionResult matchesGolden(const plat::Image& frame, const std::string& name, int tolerance = 24,
                                                size_t maxBadPixels = 200) {
    const std::string baseline = std::string(POLYMEND_GOLDEN_DIR) + "/" + name + ".png";
    if (std::getenv("POLYMEND_UPDATE_GOLDEN")) {
        if (!plat::writePng(baseline.c_str(), frame)) return ::testing::AssertionFailure() << "cannot write " << baseline;
        return ::testing::AssertionSuccess();
    }
    plat::Image want;
    std::string err;
    if (!plat::loadImageFile(baseline.c_str(), want, err))
        return ::testing::AssertionFailure() << "no baseline " << baseline << " (" << err
                                             << "); run with POLYMEND_UPDATE_GOLDEN=1 and review it";
    if (want.width != frame.width || want.height != frame.height)
        return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << ", baseline "
                                             << want.width << "x" << want.height;
    plat::Image diff = frame;
    size_t bad = 0;
    int worst = 0;
    for (size_t i = 0; i < frame.texels.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(frame.texels[i + k]) - int(want.texels[i + k])));
        worst = std::max(worst, d);
        if (d > tolerance) {
            ++bad;
            diff.texels[i] = 0, diff.texels[i + 1] = 0, diff.texels[i + 2] = 255;
        } else {
            for (int k = 0; k < 3; ++k) diff.texels[i + k] = uint8_t(diff.texels[i + k] / 4);
        }
        diff.texels[i + 3] = 255;
    }
    if (bad <= maxBadPixels) return ::testing::AssertionSuccess();
    std::string dir = testsupport::tempDir();
    std::string got = dir + "/" + name + ".png", dpath = dir + "/" + name + ".diff.png";
    plat::writePng(got.c_str(), frame);
    plat::writePng(dpath.c_str(), diff);
    // Keep the evidence past the temporary folder's clean-up.
    std::string keep = std::string("/tmp/polymend-golden-failures");
    testsupport::runCommand("mkdir -p " + keep + " && cp '" + got + "' '" + dpath + "' " + keep);
    return ::testing::AssertionFailure() << bad << " pixels differ (worst " << worst << "); frame and diff in " << keep;
}
