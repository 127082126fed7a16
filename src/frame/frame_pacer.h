// Frame pacing on a millisecond clock: a fixed rate with a fractional carry, and
// a late frame drops the backlog instead of running catch-up frames.
//
// At 30 frames per second the intervals run 33, 33, 34, 33, 33, 34 … ms
// (average 33⅓). The carry starts at one whole interval, so the second frame is
// due about two intervals after the first. Times are compared by signed
// difference, so the 49-day wrap of the clock does not stall the loop.
#pragma once

#include <cstdint>

struct FramePacer {
    float frameInterval = 0;     // ms per frame
    uint32_t nextFrameTime = 0;  // clock time the next frame is due
    float frameCarry = 0;        // fraction of a millisecond carried between frames

    // Starts the schedule: the first frame is due at `now`.
    void start(float framesPerSecond, uint32_t now);
    // True when a frame is due at `now`; the next one is then scheduled. False
    // otherwise, with *waitMs the milliseconds until it is due (at least 1).
    bool tick(uint32_t now, uint32_t* waitMs);
};
