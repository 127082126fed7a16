// The entry: configuration file, first-start mode question, exit codes.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "app_driver.h"
#include "display_guard.h"
#include "frame/entry.h"
#include "platform/window/keymap.h"
#include "test_support.h"
#include "winutil/dialogs.h"

namespace {

// Bundles one scripted start of the entry point. configWidth is filled only by the prepare
// callback, so a value of 0 shows that appEntry never got as far as preparing a window.
struct EntryRun {
    ScriptedEvents events;
    RecordingUi ui;
    EntryOptions options;
    int configWidth = 0;
    int fontHeight = 0;

    explicit EntryRun(const std::string& dir) {
        options.exePath = dir + "/polymend";
        options.fallbackConfig = dir + "/xdg/polymend/polymend.cfg";
        options.events = &events;
        // The callback is a captureless lambda, so it reaches this run through the prepareUser
        // pointer set below.
        options.prepare = [](AppMain&, void* self) {
            static_cast<EntryRun*>(self)->configWidth = gDisplayConfig.screenWidth;
        };
        options.prepareUser = this;
        events.keyDown(plat::VK_ESCAPE);  // the run ends in its first frame
    }
    int go() {
        // The recording UI is installed only for the duration of appEntry and cleared afterwards,
        // so no later code reaches this run's object once it is gone.
        plat::setUiHost(&ui);
        int code = appEntry(options);
        plat::setUiHost(nullptr);
        return code;
    }
};

// The four ways the mode list can be left: a chosen row, OK with no row selected, Cancel, and the
// window's close box.
enum class Answer { Row, OkWithoutRow, Cancel, CloseBox };

// Answers the "Config" list once its window is up: the first pass checks the
// rows, later passes act as the person would.
void answerConfig(RecordingUi& ui, Answer answer, int row = 0) {
    // The callback runs on every pump and does nothing until dialog 0 is a WinListSelect whose
    // window exists. The list must always offer nine modes.
    ui.onPump = [answer, row]() {
        auto* list = dynamic_cast<WinUtil::WinListSelect*>(WinUtil::dialogAt(0));
        if (!list || !list->window()) return;
        plat::DialogWindow* w = list->window();
        EXPECT_EQ(list->itemCount, 9);
        EXPECT_EQ(w->listCount(WinUtil::WinListSelect::IdList), 9);
        switch (answer) {
        case Answer::Row: w->doubleClickRow(WinUtil::WinListSelect::IdList, row); break;
        case Answer::OkWithoutRow: w->click(WinUtil::WinListSelect::IdOk); break;
        case Answer::Cancel: w->click(WinUtil::WinListSelect::IdCancel); break;
        case Answer::CloseBox: w->closeBox(); break;
        }
    };
}

}  // namespace

TEST(Entry, ConfigFileSkipsTheQuestionAndRunEndsWithOne) {
    REQUIRE_DISPLAY();
    const std::string dir = testsupport::tempDir();
    testsupport::writeFile(dir + "/polymend.cfg", "1280,960,0,0");
    EntryRun r(dir);
    // Escape ends the run with exit code 1. No message box appears, because a parsable
    // configuration skips the mode question.
    EXPECT_EQ(r.go(), 1);
    EXPECT_EQ(r.configWidth, 1280);
    EXPECT_TRUE(r.ui.boxes.empty());
    auto bytes = testsupport::readFile(dir + "/polymend.cfg");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1280,960,0,0") << "never rewritten";
}

TEST(Entry, FirstStartAsksAndWritesTheChosenMode) {
    REQUIRE_DISPLAY();
    const std::string dir = testsupport::tempDir();
    testsupport::writeFile(dir + "/polymend.cfg", "garbage,1,2");  // counts as missing
    EntryRun r(dir);
    answerConfig(r.ui, Answer::Row, 4);  // "1024x768 PS"
    EXPECT_EQ(r.go(), 1);
    EXPECT_EQ(r.configWidth, 1024);
    auto bytes = testsupport::readFile(dir + "/polymend.cfg");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1024,768,1,0");
    // After the question is answered, no dialog is left registered.
    EXPECT_EQ(WinUtil::dialogCount(), 0);
}

TEST(Entry, CancelledQuestionExitsWithZeroAndWritesNothing) {
    REQUIRE_DISPLAY();
    // Each way of refusing the question gets its own temporary folder. Each must exit with 0, open
    // no window, and write neither configuration file.
    for (Answer a : {Answer::Cancel, Answer::CloseBox, Answer::OkWithoutRow}) {
        const std::string dir = testsupport::tempDir();
        EntryRun r(dir);
        answerConfig(r.ui, a);
        EXPECT_EQ(r.go(), 0);
        EXPECT_EQ(r.configWidth, 0) << "no window was opened";
        EXPECT_FALSE(testsupport::fileExists(dir + "/polymend.cfg"));
        EXPECT_FALSE(testsupport::fileExists(r.options.fallbackConfig));
    }
}

TEST(Entry, UnwritableExecutableFolderUsesTheFallback) {
    REQUIRE_DISPLAY();
    const std::string dir = testsupport::tempDir();
    EntryRun r(dir);
    // The executable's folder does not exist, so the chosen mode can only be written to the
    // fallback file.
    r.options.exePath = dir + "/missing/folder/polymend";
    answerConfig(r.ui, Answer::Row, 6);  // "800x600 FPL"
    EXPECT_EQ(r.go(), 1);
    auto bytes = testsupport::readFile(r.options.fallbackConfig);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "800,600,0,0");
    // The next start reads it and asks nothing.
    EntryRun again(dir);
    // The second run keeps the missing folder, so only the fallback file can supply the
    // configuration, and no question is scripted.
    again.options.exePath = r.options.exePath;
    EXPECT_EQ(again.go(), 1);
    EXPECT_EQ(again.configWidth, 800);
}

// --help answers on the terminal and opens nothing: no display is needed and no
// configuration file appears beside the executable.
TEST(Entry, HelpPrintsOneUsageLineWithoutAWindow) {
    std::string out;
    std::string app = POLYMEND_APP;
    std::string cfg = app + ".cfg";
    bool hadConfig = testsupport::fileExists(cfg);
    // Removing DISPLAY and WAYLAND_DISPLAY means any attempt to open a window would fail. The
    // command must still exit with 0.
    ASSERT_EQ(testsupport::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY '" + app + "' --help", &out), 0) << out;
    // rfind starting at position 0 checks that the output begins with the usage prefix.
    EXPECT_EQ(out.rfind("usage: polymend ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // The check compares with the state before the run, since an earlier run may already have left
    // a configuration file there.
    EXPECT_EQ(testsupport::fileExists(cfg), hadConfig);
}
