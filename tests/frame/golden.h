// Golden-image comparison for frames read back from the real device.
//
// A frame matches its reviewed baseline (tests/golden/NAME.png) when at most
// kGoldenPixelBudget pixels have a channel that differs by more than
// kGoldenTolerance levels. The figures are set by what a regression changes:
// on the 800 x 600 cube views a wrong digit in the status line changes about
// 20 pixels, the normals overlay about 200, all overlays about 1,800, and a
// frame moved by one row thousands; the same software rasteriser gives the
// same pixels run after run, so the budget is kept well below the smallest of
// those (see tests/view/test_golden.cpp, which checks each kind is caught).
//
// Every baseline has NAME.txt beside it saying what the picture must show; a
// baseline without one fails, so nobody accepts a picture nobody described.
// On a mismatch the frame and a diff image (differing pixels red on a dimmed
// copy) are written to /tmp/polymend-golden-failures and their paths reported.
// A missing baseline fails. POLYMEND_UPDATE_GOLDEN=1 writes the frame as the
// new baseline and then fails the test all the same, so an update run can
// never pass silently: review the picture, then run again without it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/image/image.h"
#include "test_support.h"

// Largest per-channel difference that still counts as the same pixel.
constexpr int kGoldenTolerance = 8;
// Pixels allowed beyond the tolerance.
constexpr size_t kGoldenPixelBudget = 8;

struct GoldenDiff {
    bool sameSize = false;
    size_t badPixels = 0;  // pixels with a channel off by more than the tolerance
    int worst = 0;         // largest channel difference seen
};

// Compares red, green and blue of two images; `diff` (optional) gets the frame
// dimmed with the differing pixels in red.
inline GoldenDiff compareImages(const plat::Image& frame, const plat::Image& want, int tolerance,
                                plat::Image* diff = nullptr) {
    GoldenDiff r;
    r.sameSize = want.width == frame.width && want.height == frame.height &&
                 want.texels.size() == frame.texels.size();
    if (!r.sameSize) return r;
    if (diff) *diff = frame;
    for (size_t i = 0; i + 3 < frame.texels.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(frame.texels[i + k]) - int(want.texels[i + k])));
        r.worst = std::max(r.worst, d);
        if (d > tolerance) ++r.badPixels;
        if (!diff) continue;
        uint8_t* p = &diff->texels[i];
        if (d > tolerance) p[0] = 0, p[1] = 0, p[2] = 255;
        else
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(p[k] / 4);
        p[3] = 255;
    }
    return r;
}

// The frame against the baseline NAME.png in `dir` (with NAME.txt beside it).
inline ::testing::AssertionResult matchesGoldenIn(const std::string& dir, const plat::Image& frame,
                                                  const std::string& name, int tolerance = kGoldenTolerance,
                                                  size_t pixelBudget = kGoldenPixelBudget) {
    auto goldenPath = [&](const std::string& n, const char* extension) { return dir + "/" + n + extension; };
    const std::string baseline = goldenPath(name, ".png");
    if (std::getenv("POLYMEND_UPDATE_GOLDEN")) {
        if (!plat::writePng(baseline.c_str(), frame)) return ::testing::AssertionFailure() << "cannot write " << baseline;
        return ::testing::AssertionFailure() << "POLYMEND_UPDATE_GOLDEN: wrote " << baseline
                                             << "; review it (and " << name
                                             << ".txt), then run again without the switch";
    }
    if (!std::ifstream(goldenPath(name, ".txt")))
        return ::testing::AssertionFailure() << "baseline " << name << " has no " << goldenPath(name, ".txt")
                                             << " saying what it must show";
    plat::Image want;
    std::string err;
    if (!plat::loadImageFile(baseline.c_str(), want, err))
        return ::testing::AssertionFailure() << "no baseline " << baseline << " (" << err
                                             << "); run with POLYMEND_UPDATE_GOLDEN=1 and review it";
    plat::Image diff;
    GoldenDiff r = compareImages(frame, want, tolerance, &diff);
    if (!r.sameSize)
        return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << ", baseline "
                                             << want.width << "x" << want.height;
    if (r.badPixels <= pixelBudget) return ::testing::AssertionSuccess();
    std::string temp = testsupport::tempDir();
    std::string got = temp + "/" + name + ".png", dpath = temp + "/" + name + ".diff.png";
    plat::writePng(got.c_str(), frame);
    plat::writePng(dpath.c_str(), diff);
    // Keep the evidence past the temporary folder's clean-up.
    std::string keep = std::string("/tmp/polymend-golden-failures");
    testsupport::runCommand("mkdir -p " + keep + " && cp '" + got + "' '" + dpath + "' " + keep);
    return ::testing::AssertionFailure() << r.badPixels << " pixels differ by more than " << tolerance
                                         << " (budget " << pixelBudget << ", worst " << r.worst
                                         << "); frame and diff in " << keep;
}

// The frame against the reviewed baseline tests/golden/NAME.png.
inline ::testing::AssertionResult matchesGolden(const plat::Image& frame, const std::string& name,
                                                int tolerance = kGoldenTolerance,
                                                size_t pixelBudget = kGoldenPixelBudget) {
    return matchesGoldenIn(POLYMEND_GOLDEN_DIR, frame, name, tolerance, pixelBudget);
}
