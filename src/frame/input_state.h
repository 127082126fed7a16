// InputState: the process-wide input record, written by the frame once per frame
// and read by everyone else through isKeyDown / isKeyPressed.
//
// Two snapshots of 256 bytes indexed by virtual-key code (platform/window/
// keymap.h), mouse buttons included; bit 0x80 means down. The previous snapshot
// starts all zero, so a key held before the first frame counts as pressed in it.
#pragma once

#include <cstdint>

#include "platform/window/keymap.h"

namespace plat { class Window; }

// Receives each dropped file (UTF-8 path).
using DropHandler = void (*)(const char* path);

struct InputState {
    uint8_t keyState[2][256] = {};
    int currentKeyBuffer = 0;   // which snapshot is current; the other is the previous frame's
    int mouseX = 0, mouseY = 0; // client coordinates of the main window, read once per frame
    int wheelNotches = 0;       // whole notches since the previous frame, positive away from the user
    int wheelAccumulator = 0;   // raw wheel units (120 per notch) not yet turned into notches
    plat::Window* mainWindow = nullptr;
    DropHandler dropHandler = nullptr;

    bool isKeyDown(int vk) const { return (keyState[currentKeyBuffer][vk & 0xFF] & 0x80) != 0; }
    // Down now and up in the previous snapshot: true in exactly one frame per press.
    bool isKeyPressed(int vk) const {
        return isKeyDown(vk) && !(keyState[currentKeyBuffer ^ 1][vk & 0xFF] & 0x80);
    }
    // Moves whole notches out of the accumulator; the remainder keeps its sign.
    void takeWheelNotches() {
        wheelNotches = wheelAccumulator / 120;
        wheelAccumulator -= wheelNotches * 120;
    }
};

// The one input record of the process.
extern InputState gInput;
