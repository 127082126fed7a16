// FramePacer: the whole-millisecond part of the interval is added each frame and
// the fraction accumulates in frameCarry until it makes a whole millisecond.
#include "frame/frame_pacer.h"

void FramePacer::start(float fps, uint32_t now) {
    frameInterval = fps > 0 ? 1000.0f / fps : 1000.0f;
    nextFrameTime = now;
    frameCarry = frameInterval;
}

bool FramePacer::tick(uint32_t now, uint32_t* waitMs) {
    int32_t early = int32_t(nextFrameTime - now);
    if (early > 0) {
        *waitMs = uint32_t(early);
        return false;
    }
    const uint32_t whole = uint32_t(frameInterval);
    const uint32_t lateLimit = uint32_t(double(frameCarry) + double(frameInterval));
    if (uint32_t(-early) > lateLimit) {
        // More than a frame behind (a stall, a dialog): restart the rhythm from now.
        nextFrameTime = now + whole;
        frameCarry = frameInterval - float(whole);
    } else {
        nextFrameTime += whole;
        frameCarry += frameInterval - float(whole);
        uint32_t carried = uint32_t(frameCarry);
        if (carried) {
            nextFrameTime += carried;
            frameCarry -= float(carried);
        }
    }
    return true;
}
