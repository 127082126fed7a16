#include <gtest/gtest.h>

#include <vector>

#include "frame/frame_pacer.h"

namespace {
// Runs the pacer against a clock that jumps to each due time (plus `late` ms
// where given) and returns the times at which frames ran.
std::vector<uint32_t> frameTimes(int frames, uint32_t start, int stallAt = -1, uint32_t stallMs = 0) {
    FramePacer p;
    p.start(30.0f, start);
    std::vector<uint32_t> times;
    uint32_t now = start;
    while (int(times.size()) < frames) {
        uint32_t wait = 0;
        if (p.tick(now, &wait)) {
            times.push_back(now);
            if (int(times.size()) == stallAt) now += stallMs;  // the frame took that long
        } else {
            EXPECT_GE(wait, 1u);
            now += wait;
        }
    }
    return times;
}
}  // namespace

TEST(FramePacer, IntervalsOf33And34AverageAThird) {
    // Also across the wrap of the 32-bit millisecond clock.
    for (uint32_t start : {1000u, 0xFFFFF000u}) {
        std::vector<uint32_t> t = frameTimes(302, start);
        EXPECT_EQ(t[1] - t[0], 66u);  // the carry starts at one whole interval
        for (size_t i = 2; i < t.size(); ++i) {
            uint32_t d = t[i] - t[i - 1];
            EXPECT_TRUE(d == 33 || d == 34) << "interval " << i << " = " << d;
        }
        EXPECT_EQ(t[301] - t[1], 10000u);  // 300 intervals of 33⅓ ms
    }
}

TEST(FramePacer, StallDropsTheBacklog) {
    std::vector<uint32_t> t = frameTimes(20, 5000, 10, 200);
    // Frame 11 runs as soon as the 200 ms frame ends, then the rhythm resumes
    // from there: no catch-up burst.
    EXPECT_EQ(t[10], t[9] + 200);
    for (size_t i = 11; i < t.size(); ++i) {
        uint32_t d = t[i] - t[i - 1];
        EXPECT_TRUE(d == 33 || d == 34) << i << ": " << d;
    }
}
