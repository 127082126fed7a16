// TfBase: the application frame. Owns the one top-level window, runs the message
// pump and the paced frame loop, and records input once per frame in gInput.
//
// Loop: one message per pass; a frame tick only when the queue is empty. A tick
// that is early waits on the event source until the frame is due (woken early by
// any message), so the loop never busy-waits. The loop ends on quitRequested, on
// a quit message (close box) or on Alt+F4 while the window is in front, the
// latter two only when canExit() agrees.
//
// run() is begin() + step() until false + end(); a test driver calls the three
// itself to go frame by frame, with its own EventSource.
#pragma once

#include <cstdint>

#include "frame/frame_pacer.h"
#include "platform/window/event_source.h"
#include "platform/window/window.h"

class TfBase {
public:
    TfBase() = default;
    virtual ~TfBase();
    TfBase(const TfBase&) = delete;
    TfBase& operator=(const TfBase&) = delete;

    // Opens the window at (x, y), runs init, the loop and shutdown. True after a
    // normal run; false when the window or init failed.
    bool run(float framesPerSecond, int x, int y);

    // Steps 1..9 of run: window, input, init. False when the window could not be
    // made (nothing else ran) or init failed (shutdown ran, the window is gone).
    bool begin(float framesPerSecond, int x, int y);
    // One pass of the main loop. False once the loop has ended.
    bool step();
    // shutdown and window destruction; once, after the loop.
    void end();
    // Messages, clock and input come from `source` instead of the window (not
    // owned; set before begin). Null: the window's own.
    void setEventSource(plat::EventSource* source) { externalSource_ = source; }

    // Called once after the window exists; false aborts the run.
    virtual bool init() = 0;
    // Called once after the loop, and after a failed init.
    virtual void shutdown() = 0;
    // Once per frame: update and draw.
    virtual void frame() = 0;
    // Once per frame, after the input snapshot and before frame(): keys the frame
    // layer handles itself, whatever view runs on it.
    virtual void frameKeys() {}
    // Asked on a quit message and on Alt+F4; true ends the loop.
    virtual bool canExit() { return true; }

    plat::Window* window = nullptr;  // the main window; null before begin and after end
    bool quitRequested = false;      // the loop ends at its next test once set
    bool fullscreen = false;         // always false: the view runs windowed
    int clientWidth = 0, clientHeight = 0;
    // The window lost what it showed: the next frame draws even an unchanged view.
    bool viewDamaged = true;
    float aspect = 0;                // clientWidth / clientHeight
    FramePacer pacer;

protected:
    plat::EventSource& events() { return externalSource_ ? *externalSource_ : *window; }

private:
    void frameTick(bool* frameRan);
    void readMouseAndWheel();

    plat::EventSource* externalSource_ = nullptr;
    bool looping_ = false;
};
