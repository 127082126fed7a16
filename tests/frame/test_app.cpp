// The application object run frame by frame on a real window and device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app_driver.h"
#include "display_guard.h"
#include "frame/input_state.h"
#include "platform/window/keymap.h"
#include "winutil/file_dialogs.h"

using plat::VK_ESCAPE;

// Escape already held when the first frame runs ends that frame: runFrame returns false, the frame
// still counts in framesRun, and no mesh is loaded, so no question box appears.
TEST(App, EscapeHeldBeforeTheFirstFrameEndsIt) {
    REQUIRE_DISPLAY();
    AppDriver d;
    d.events.keyDown(VK_ESCAPE);
    ASSERT_TRUE(d.start());
    EXPECT_FALSE(d.runFrame());
    EXPECT_EQ(d.app.framesRun, 1);
    EXPECT_TRUE(d.ui.boxes.empty());
}

// Two quiet frames keep the run going. The third, with Escape down, returns false and is still
// counted, which makes framesRun 3.
TEST(App, EscapePressedLaterEndsThatFrame) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    EXPECT_TRUE(d.runFrame());
    EXPECT_TRUE(d.runFrame());
    d.events.keyDown(VK_ESCAPE);
    EXPECT_FALSE(d.runFrame());
    EXPECT_EQ(d.app.framesRun, 3);
}

// For each Alt key, left and right, Alt+F4 is ignored while another window is in front and ends
// the run once ours is. The close box ends the run either way.
TEST(App, AltF4EndsOnlyInFrontAndTheCloseBoxAlways) {
    REQUIRE_DISPLAY();
    for (int alt : {plat::VK_LMENU, plat::VK_RMENU}) {
        AppDriver d;
        ASSERT_TRUE(d.start());
        // The window is in the background, so the held Alt and F4 must leave the run going.
        d.events.foreground = false;
        d.events.keyDown(alt);
        d.events.keyDown(plat::VK_F4);
        EXPECT_TRUE(d.runFrame()) << "Alt+F4 in the background must not end the run";
        // F4 is let go while Alt stays held. The keyDown once the window is in front is then a
        // fresh press made with Alt down.
        d.events.keyDown(plat::VK_F4, false);
        EXPECT_TRUE(d.runFrame());
        d.events.foreground = true;
        d.events.keyDown(plat::VK_F4);
        EXPECT_FALSE(d.runFrame());
    }
    {
        AppDriver d;
        ASSERT_TRUE(d.start());
        d.events.foreground = false;
        // The quit message stands for the close box. It ends the run even though the window is not
        // in front.
        d.events.queue.push_back(quitMessage());
        EXPECT_FALSE(d.runFrame());
    }
    {  // F4 alone is nothing.
        AppDriver d;
        ASSERT_TRUE(d.start());
        d.events.keyDown(plat::VK_F4);
        EXPECT_TRUE(d.runFrame());
    }
}

// Deltas in one frame are summed into wheelAccumulator. Each whole 120 becomes a notch for that
// frame only, and the rest carries over. For example, 60 then 60 gives 120, which is 1 notch with
// remainder 0. Next, -200 gives -1 notch with -80 left, and -80 plus -40 makes the next -1. A
// frame with no messages reports 0.
TEST(App, WheelNotchesKeepTheRemainder) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    struct Step {
        std::vector<int> deltas;
        int notches, remainder;
    } steps[] = {
        {{120, 120, 120}, 3, 0},
        {{60}, 0, 60},
        {{60}, 1, 0},
        {{-200}, -1, -80},
        {{-40}, -1, 0},
        {{}, 0, 0},
    };
    // All deltas of one step are queued before a single frame, so they are summed together. The
    // first step yields 3 notches at once.
    for (const Step& s : steps) {
        for (int delta : s.deltas) d.events.queue.push_back(wheelMessage(delta));
        ASSERT_TRUE(d.runFrame());
        EXPECT_EQ(gInput.wheelNotches, s.notches);
        EXPECT_EQ(gInput.wheelAccumulator, s.remainder);
    }
}

namespace {
// gDropped is global, so the test clears it before use. recordDrop appends each path in the order
// the handler is called.
std::vector<std::string> gDropped;
void recordDrop(const char* path) { gDropped.push_back(path); }
}  // namespace

// Two drop messages in one frame deliver all four paths in queue order. Key and mouse state is
// copied once per frame, so a key held into a second frame reads as down but not as newly pressed.
// A negative mouse coordinate passes through unchanged.
TEST(App, DroppedFilesArriveInOrderAndKeysAreSnapshots) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    // The handler that init installs is replaced with recordDrop, so the dropped paths are only
    // recorded and never opened.
    EXPECT_NE(gInput.dropHandler, nullptr) << "init installs the drop handler";
    gDropped.clear();
    gInput.dropHandler = recordDrop;
    d.events.queue.push_back(dropMessage({"/a/one.x", "/b/two.udt", "/c/three.png"}));
    d.events.queue.push_back(dropMessage({"/d/four.x"}));
    d.events.keyDown('A');
    d.events.mouseX = 17;
    d.events.mouseY = -4;
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(gDropped, (std::vector<std::string>{"/a/one.x", "/b/two.udt", "/c/three.png", "/d/four.x"}));
    EXPECT_TRUE(gInput.isKeyPressed('A'));
    EXPECT_EQ(gInput.mouseX, 17);
    EXPECT_EQ(gInput.mouseY, -4);
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(gInput.isKeyDown('A'));
    EXPECT_FALSE(gInput.isKeyPressed('A')) << "a held key is pressed in one frame only";
}

namespace {
// Each Listener writes "<name> lost" or "<name> reset" to a shared log. This lets the test check
// the order of callbacks across all registered listeners.
struct Listener : TfDX9::D3dDeviceLostCallback {
    std::vector<std::string>* log;
    std::string name;
    void onDeviceLost() override { log->push_back(name + " lost"); }
    void onDeviceReset() override { log->push_back(name + " reset"); }
};
}  // namespace

// Registers two listeners and sets environment 4 first, so the test can check that the device
// reset restores the state that was in force.
TEST(App, LostDeviceWaitsForTheFrontThenRestoresState) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    std::vector<std::string> log;
    Listener a, b;
    a.log = b.log = &log;
    a.name = "a";
    b.name = "b";
    d.app.addLostCallback(&a);
    d.app.addLostCallback(&b);
    d.app.currentEnvironment = 4;
    d.app.applyEnvironment();
    plat::GfxDevice& dev = *d.app.device;
    const uint32_t ambient = dev.getRenderState(plat::RenderState::Ambient);
    // A zero ambient could not show whether the reset re-applied it, so the test requires a
    // non-zero value.
    ASSERT_NE(ambient, 0u);

    // Lost while another window is in front: nothing happens until we are back.
    d.events.foreground = false;
    // Makes the next present fail, which loses the device. While the window is in the background,
    // two frames pass with the device lost and no callback called.
    dev.failNextPresents(1);
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dev.isLost());
    ASSERT_TRUE(d.runFrame());
    EXPECT_TRUE(log.empty());

    d.events.foreground = true;
    // Once the window is back in front, one frame gives every listener its lost callback in
    // registration order, then every reset. After that, fog colour from preset 4, AlphaRef 3 and
    // the text font are back in place.
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(log, (std::vector<std::string>{"a lost", "b lost", "a reset", "b reset"}));
    EXPECT_FALSE(dev.isLost());
    EXPECT_EQ(dev.getRenderState(plat::RenderState::Ambient), ambient) << "the environment in force is re-applied";
    EXPECT_EQ(dev.getRenderState(plat::RenderState::FogColor), environmentFogColor(environmentPreset(4)));
    EXPECT_EQ(dev.getRenderState(plat::RenderState::AlphaRef), 3u);
    EXPECT_EQ(d.app.currentEnvironment, 4);
    EXPECT_NE(d.app.textFont, nullptr) << "font made again";
    EXPECT_TRUE(d.ui.boxes.empty());
    // A further frame adds no callbacks: the recovery happens once.
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(log.size(), 4u);
}

// With the cube loaded, the frame has real content, so a redraw after each reset can be compared
// with the frame before the resets.
TEST(App, CtrlShiftF12LosesTheDeviceOncePerPressAndTheViewDrawsOn) {
    REQUIRE_DISPLAY();
    using plat::VK_CONTROL;
    using plat::VK_F12;
    using plat::VK_SHIFT;
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile((std::string(POLYMEND_SAMPLES) + "/cube_textured.x").c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    std::vector<std::string> log;
    Listener a;
    a.log = &log;
    a.name = "a";
    d.app.addLostCallback(&a);
    ASSERT_TRUE(d.runFrame());
    const int w = d.app.clientWidth, h = d.app.clientHeight;
    // The after buffer is filled with 0x5A. If readPixels wrote nothing, the buffer would not
    // match the frame by chance.
    std::vector<uint8_t> before(size_t(w) * h * 4), after(before.size(), 0x5A);
    ASSERT_TRUE(d.app.device->readPixels(0, 0, w, h, before.data()));

    const std::vector<std::string> lostOnce{"a lost", "a reset"};
    // Each case gives exactly the keys down in its frame. A loss happens only in the frame where
    // Ctrl, Shift and F12 are all down after F12 was up. Keeping them held, or pressing F12 with
    // one modifier, does nothing.
    struct Case {
        std::vector<int> down;  // held in this frame; everything else up
        bool loses;
    } cases[] = {
        {{VK_F12}, false},
        {{VK_CONTROL, VK_F12}, false},
        {{VK_SHIFT, VK_F12}, false},
        {{VK_CONTROL, VK_SHIFT}, false},
        {{VK_CONTROL, VK_SHIFT, VK_F12}, true},
        {{VK_CONTROL, VK_SHIFT, VK_F12}, false},  // still held: no second loss
        {{VK_CONTROL, VK_SHIFT}, false},
        {{VK_CONTROL, VK_SHIFT, VK_F12}, true},   // pressed again
        {{}, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Every key is cleared first. This makes the F12 in the eighth case a new press after the
        // seventh case let it go.
        std::memset(d.events.keys, 0, sizeof d.events.keys);
        for (int vk : cases[i].down) d.events.keyDown(vk);
        log.clear();
        ASSERT_TRUE(d.runFrame()) << "case " << i;
        EXPECT_EQ(log, cases[i].loses ? lostOnce : std::vector<std::string>{}) << "case " << i;
        // The loss and its reset complete within the same frame, so the device is never left lost
        // when a frame ends.
        EXPECT_FALSE(d.app.device->isLost()) << "case " << i;
    }
    EXPECT_NE(d.app.textFont, nullptr);
    EXPECT_TRUE(d.ui.boxes.empty());
    EXPECT_EQ(d.app.terminatedWith, -1);

    // After the resets the same frame is drawn again, cube and all.
    ASSERT_TRUE(d.app.device->readPixels(0, 0, w, h, after.data()));
    size_t differing = 0;
    // Counts bytes that differ by more than 2. Small rounding differences in the redrawn frame
    // still count as the same picture.
    for (size_t i = 0; i < before.size(); ++i) differing += std::abs(int(before[i]) - int(after[i])) > 2;
    EXPECT_EQ(differing, 0u);

    // A press while the device is already lost (another window in front) adds
    // no second loss after the reset.
    d.events.foreground = false;
    // The device is lost in the background, and the combination is pressed while it is still lost.
    // After the window returns, two frames bring exactly one lost/reset pair.
    d.app.device->failNextPresents(1);
    ASSERT_TRUE(d.runFrame());
    ASSERT_TRUE(d.app.device->isLost());
    for (int vk : {VK_CONTROL, VK_SHIFT, VK_F12}) d.events.keyDown(vk);
    ASSERT_TRUE(d.runFrame());
    d.events.foreground = true;
    log.clear();
    ASSERT_TRUE(d.runFrame());
    ASSERT_TRUE(d.runFrame());
    EXPECT_EQ(log, lostOnce);
}

// Present fails, so the device is lost and must be reset, and two failed resets with InvalidCall
// end the run. The result is one Failed box naming the step and the error code, plus a termination
// code. runFrame's return value is not checked here.
TEST(App, ResetThatFailsTwiceEndsWithItsMessage) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.device->failNextResets(2, plat::GfxResult::InvalidCall);
    d.app.device->failNextPresents(1);
    d.runFrame();
    ASSERT_EQ(d.ui.boxes.size(), 1u);
    EXPECT_EQ(d.ui.boxes[0].text, "Failed: Reset D3D device (D3DERR_INVALIDCALL)");
    EXPECT_EQ(d.ui.boxes[0].caption, "Failed");
    EXPECT_NE(d.app.terminatedWith, -1);
}

// failDeviceAttempts is a bit mask: bits 1 to 4 each fail one device-creation attempt in turn, and
// the box names the first attempt that worked. For example, failing bits 1 and 2 lets the third
// attempt succeed, and it is reported as "HAL with Software Vertexproc". Failing all four makes
// start return false with a Failed box.
TEST(App, DeviceFallbacksTellWhichWasTaken) {
    REQUIRE_DISPLAY();
    struct Case {
        uint32_t fail;
        const char* message;  // null: none
        bool ok;
    } cases[] = {
        {0, nullptr, true},
        {1u << 1, "Info: Changed D3D PresentParameters", true},
        {(1u << 1) | (1u << 2), "Info: HAL with Software Vertexproc", true},
        {(1u << 1) | (1u << 2) | (1u << 3), "Info: REF", true},
        {(1u << 1) | (1u << 2) | (1u << 3) | (1u << 4), "Failed: Create D3D Device", false},
    };
    for (const Case& c : cases) {
        // The 1280x960 size lets the test check that every successful attempt, fallbacks included,
        // gets a back buffer 1280 wide.
        AppDriver d(1280, 960);
        d.app.failDeviceAttempts = c.fail;
        EXPECT_EQ(d.start(), c.ok) << c.fail;
        if (c.message) {
            ASSERT_EQ(d.ui.boxes.size(), 1u) << c.fail;
            EXPECT_EQ(d.ui.boxes[0].text, c.message);
            EXPECT_EQ(d.ui.boxes[0].caption, c.ok ? "Info" : "Failed");
        } else {
            EXPECT_TRUE(d.ui.boxes.empty());
        }
        if (c.ok) {
            EXPECT_EQ(d.app.fontHeight, 18);
            EXPECT_EQ(d.app.device->backBufferWidth(), 1280);
            // Whenever any fallback was taken, presentParameters has multisampling switched off.
            if (c.fail) {
                EXPECT_FALSE(d.app.presentParameters.multisample);
            }
        } else {
            EXPECT_EQ(d.app.window, nullptr) << "a failed init closes the window";
        }
    }
}

// No display is needed here. outputf formats its arguments, while output stores its text as given,
// "%s" and all. showMessages shows one box per stored line under the given caption and empties the
// container.
TEST(App, MessagesAndContainer) {
    RecordingUi ui;
    plat::setUiHost(&ui);
    AppMain::MsgContainer sink;
    sink.outputf("plain 100 text");
    sink.outputf("value %d%%", 42);
    sink.outputf("%s", std::string(3000, 'x').c_str());  // cut at 1023, never past the buffer
    sink.output("%s not a format");
    ASSERT_EQ(sink.lines.size(), 4u);
    EXPECT_EQ(sink.lines[0], "plain 100 text");
    EXPECT_EQ(sink.lines[1], "value 42%");
    EXPECT_EQ(sink.lines[2].size(), 1023u);
    AppMain::showMessages(sink, "RenderSystem initialize error");
    EXPECT_TRUE(sink.lines.empty());
    AppMain::showMessage("Verts:%d", "Info", 8);
    plat::setUiHost(nullptr);
    // Four boxes come from showMessages and the fifth from showMessage, which formats its text
    // like printf.
    ASSERT_EQ(ui.boxes.size(), 5u);
    EXPECT_EQ(ui.boxes[3].text, "%s not a format");
    EXPECT_EQ(ui.boxes[3].caption, "RenderSystem initialize error");
    EXPECT_EQ(ui.boxes[4].text, "Verts:8");
    EXPECT_EQ(ui.boxes[4].caption, "Info");
}

// The recording host hands out fileAnswers in order, one per chooser call. An empty answer is a
// cancel, which returns false and leaves the path empty.
TEST(App, FileChoosersPassTheHostWithTheirFilters) {
    RecordingUi ui;
    plat::setUiHost(&ui);
    ui.fileAnswers = {"/models/car.x", "", std::string(600, 'a')};
    // The buffer starts with "junk", so each check shows that the call overwrote it.
    char path[WinUtil::kPathBufferSize] = "junk";
    EXPECT_TRUE(WinUtil::chooseOpenFile("Load Model", WinUtil::FileFilter::XFile, path));
    EXPECT_STREQ(path, "/models/car.x");
    EXPECT_FALSE(WinUtil::chooseSaveFile("Export Model", WinUtil::FileFilter::Metasequoia, path));
    EXPECT_STREQ(path, "");
    // A path that does not fit the buffer is refused with a message, not cut.
    EXPECT_FALSE(WinUtil::chooseOpenFile("Load ExtraTexture", WinUtil::FileFilter::Texture, path));
    EXPECT_STREQ(path, "");
    plat::setUiHost(nullptr);
    // All three requests are recorded, the refused one too, and each carries the filter of its
    // kind. The refusal shows one box captioned "Error".
    ASSERT_EQ(ui.fileRequests.size(), 3u);
    EXPECT_FALSE(ui.fileRequests[0].save);
    EXPECT_EQ(ui.fileRequests[0].filters[0].name, "DirectX-File (.x)");
    EXPECT_EQ(ui.fileRequests[0].filters[0].pattern, "*.x");
    EXPECT_TRUE(ui.fileRequests[1].save);
    EXPECT_EQ(ui.fileRequests[1].filters[0].pattern, "*.mqo");
    EXPECT_EQ(ui.fileRequests[2].filters[0].name, "Texture File");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Error");
}

// A quiet frame issues no draw calls yet leaves the view on screen. Each kind of change makes the
// next frame draw, and the view comes to rest again after it.
TEST(App, AnUnchangedViewIsNotDrawnAgain) {
    REQUIRE_DISPLAY();
    AppDriver d;
    ASSERT_TRUE(d.start());
    d.app.openDroppedFile((std::string(POLYMEND_SAMPLES) + "/cube_textured.x").c_str());
    ASSERT_TRUE(d.app.meshLoaded);
    plat::GfxDevice& dev = *d.app.device;
    // idleFramesDraw returns true if the device's draw-call count changed over the given number of
    // frames.
    auto idleFramesDraw = [&](int frames) {
        uint64_t before = dev.drawCallCount();
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(d.runFrame());
        return dev.drawCallCount() != before;
    };
    idleFramesDraw(2);  // the load's frame, then the first quiet frame
    const int w = d.app.clientWidth, h = d.app.clientHeight;
    std::vector<uint8_t> shown(size_t(w) * h * 4), now(shown.size());
    ASSERT_TRUE(dev.readPixels(0, 0, w, h, shown.data()));
    // Five unchanged frames issue no draw call, yet the back buffer still holds the last view.
    EXPECT_FALSE(idleFramesDraw(5));
    ASSERT_TRUE(dev.readPixels(0, 0, w, h, now.data()));
    EXPECT_EQ(now, shown) << "the window still shows the view";

    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the model turned", [&] { d.app.modelYaw += 0.5f; }},
        {"another environment", [&] {
             d.app.currentEnvironment = 3;
             d.app.applyEnvironment();
         }},
        {"the window was uncovered", [&] {
             plat::WindowMessage m;
             m.kind = plat::WindowMessage::Repaint;
             d.events.queue.push_back(m);
         }},
        {"a key held", [&] { d.events.keyDown(plat::VK_SHIFT); }},
        {"the cursor moved", [&] { d.events.mouseX += 3; }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(idleFramesDraw(1)) << c.what;
        // Shift is let go after every case, because only the held-key case pressed it. The two
        // frames that follow absorb any redraws the change or the release causes. Three more
        // frames must then draw nothing.
        d.events.keyDown(plat::VK_SHIFT, false);
        idleFramesDraw(2);
        EXPECT_FALSE(idleFramesDraw(3)) << c.what << ": at rest again";
    }
}
