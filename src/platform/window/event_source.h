// Where the application frame gets its messages, clock, keyboard and mouse from.
//
// The SDL window implements it; a test driver implements it too, with scripted
// messages, snapshots and a virtual clock, so the real frame loop runs unchanged
// without a person. Nothing here includes SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr int kKeyCount = 256;     // key snapshots are indexed by virtual-key code
constexpr uint8_t kKeyDown = 0x80;  // bit set in a snapshot byte while down
constexpr int kWheelDelta = 120;    // wheel units per notch

// One message taken from the queue. Key and button changes are absorbed into the
// keyboard state and come out as Input; they need no handling by the caller.
struct WindowMessage {
    // Repaint: the window lost what it showed (uncovered, shown again), so the
    // next frame must be drawn even if nothing in the view changed.
    enum Kind { None, Quit, Wheel, Drop, Input, Repaint };
    Kind kind = None;
    int wheelDelta = 0;              // Wheel: kWheelDelta per notch, positive away from the user
    std::vector<std::string> files;  // Drop: every file of one drop, in the order listed
};

class EventSource {
public:
    virtual ~EventSource() = default;
    // Takes one waiting message; false when the queue is empty.
    virtual bool poll(WindowMessage* out) = 0;
    // Blocks until a message is waiting or `ms` milliseconds have passed.
    virtual void wait(uint32_t ms) = 0;
    // Milliseconds on a monotonic clock (wraps after 49 days; compare by difference).
    virtual uint32_t nowMs() = 0;
    // Fills `state` (kKeyCount bytes) with the keys and buttons down now. A key that
    // went down and up again since the previous call still shows as down once, so
    // a short tap between two frames is never lost.
    virtual void readKeyboard(uint8_t* state) = 0;
    // Cursor position in client coordinates of the main window (may be outside it).
    virtual void readMouse(int* x, int* y) = 0;
    // True while the main window has the keyboard focus.
    virtual bool isForeground() = 0;
};

}  // namespace plat
