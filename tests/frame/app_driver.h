// Drives the real application object frame by frame without a person.
//
// ScriptedEvents stands in for the window's event source: messages (wheel,
// drops, close box) are queued by the test, keyboard and mouse come from the
// test's snapshot, and the clock is virtual (a wait advances it), so frames run
// as fast as the CPU allows with the real pacing code. RecordingUi stands in for
// the person at the message boxes, questions and file choosers, and lets a test
// act on live dialog windows each time a dialog waits. The window and the
// OpenGL device are real.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "frame/app_main.h"
#include "frame/display_config.h"
#include "platform/ui/ui_host.h"
#include "platform/window/event_source.h"

class ScriptedEvents : public plat::EventSource {
public:
    bool poll(plat::WindowMessage* out) override;
    void wait(uint32_t ms) override { clock += ms ? ms : 1; }
    uint32_t nowMs() override { return clock; }
    void readKeyboard(uint8_t* state) override;
    void readMouse(int* x, int* y) override { *x = mouseX, *y = mouseY; }
    bool isForeground() override { return foreground; }

    void keyDown(int vk, bool down = true) { keys[vk] = down ? 0x80 : 0; }

    std::deque<plat::WindowMessage> queue;
    uint8_t keys[256] = {};
    int mouseX = 0, mouseY = 0;
    bool foreground = true;
    uint32_t clock = 100000;
};

class RecordingUi : public plat::UiHost {
public:
    struct Box {
        std::string text, caption;
    };
    void showMessageBox(const char* text, const char* caption) override { boxes.push_back({text, caption}); }
    bool askYesNo(const char* text, const char* caption) override;
    bool chooseFile(const plat::FileChoice& request, std::string* path) override;
    void pumpDialogs() override;

    std::vector<Box> boxes;              // every box and question, in order
    std::deque<bool> yesNoAnswers;       // answered in order; No when empty
    std::deque<std::string> fileAnswers; // "" cancels; cancel when empty
    std::vector<plat::FileChoice> fileRequests;
    std::function<void()> onPump;        // acts on the live dialogs
};

// AppMain with counters where a test needs to see inside.
class TestApp : public AppMain {
public:
    void frame() override {
        ++framesRun;
        AppMain::frame();
    }
    void terminateProcess(int code) override { terminatedWith = code; quitRequested = true; }
    int framesRun = 0;
    int terminatedWith = -1;
};

class AppDriver {
public:
    explicit AppDriver(int width = 800, int height = 600, bool pixelShader = false);
    ~AppDriver();

    // Opens the window and runs init; false when init failed.
    bool start();
    // Runs loop passes until one more frame has run (queued messages first) or
    // the loop ends. False once the loop has ended.
    bool runFrame();
    bool running() const { return running_; }

    TestApp app;
    ScriptedEvents events;
    RecordingUi ui;

private:
    bool running_ = false;
    bool started_ = false;
};

plat::WindowMessage wheelMessage(int delta);
plat::WindowMessage dropMessage(std::vector<std::string> files);
plat::WindowMessage quitMessage();
