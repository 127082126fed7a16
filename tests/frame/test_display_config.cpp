/*
 * Covers the pieces behind the display configuration: the text line's parser and formatter, the
 * path of the file beside the executable, writing and reading with the XDG folder as fallback, the
 * font height chosen from the screen width, and centring a window in a work area. The parser tests
 * feed a table of lines. The file tests share one temporary folder, so the later steps rely on the
 * files written by the earlier ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "frame/app_main.h"
#include "frame/display_config.h"
#include "frame/window_placement.h"
#include "test_support.h"

TEST(DisplayConfig, ParsesGoodLinesAndRefusesBadOnes) {
    // Each row gives a line and whether it parses. The expected size and flags are read only when
    // ok is true, so refused rows leave them at their defaults.
    struct Case {
        const char* line;
        bool ok;
        int w = 0, h = 0;
        bool ps = false, qhdr = false;
    } cases[] = {
        {"1280,960,0,0", true, 1280, 960, false, false},
        {"800,600,0,1", true, 800, 600, false, true},  // QHDR kept; it counts only with shaders
        {"1024,768,2,1", true, 1024, 768, true, true}, // any non-zero flag is true
        {"1024,768,1,0\n", true, 1024, 768, true, false},
        {"1024,768,1,0\r\n", true, 1024, 768, true, false},
        {"", false},
        {"garbage", false},
        {"1024,768", false},
        {"1024,768,1", false},
        {"1024,768,1,0,5", false},
        {"1024;768;1;0", false},
        {" 1024,768,1,0", false},
        {"0,768,1,0", false},
        {"-800,600,0,0", false},
        {"800,-600,0,0", false},
        {"800,600,-1,0", false},
        {"99999,600,0,0", false},
        {"800,99999999999999999999,0,0", false},
        {"800x600,0,0", false},
    };
    for (const Case& c : cases) {
        // The output starts at 7 x 7, a size no row asks for, so a refused line can be seen to
        // leave it untouched.
        DisplayConfig out{7, 7, false, false};
        EXPECT_EQ(parseDisplayConfigLine(c.line, &out), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(out.screenWidth, c.w) << c.line;
            EXPECT_EQ(out.screenHeight, c.h) << c.line;
            EXPECT_EQ(out.usePixelShader, c.ps) << c.line;
            EXPECT_EQ(out.useQhdr, c.qhdr) << c.line;
        } else {
            EXPECT_EQ(out.screenWidth, 7) << "refused line changed the config: " << c.line;
        }
    }
}

TEST(DisplayConfig, FormatHasNoLineEnd) {
    // The parser accepts a trailing \n or \r\n, but the formatter writes none, so a written file
    // holds just the four fields.
    EXPECT_EQ(formatDisplayConfigLine({1024, 768, true, false}), "1024,768,1,0");
    EXPECT_EQ(formatDisplayConfigLine({1280, 960, true, true}), "1280,960,1,1");
}

TEST(DisplayConfig, PathBesideExecutable) {
    EXPECT_EQ(configPathBesideExecutable("/opt/tools/polymend"), "/opt/tools/polymend.cfg");
    EXPECT_EQ(configPathBesideExecutable("/opt/tools/viewer.bin"), "/opt/tools/viewer.cfg");
    // A dot in a folder name is not an extension.
    EXPECT_EQ(configPathBesideExecutable("/opt/v1.2/polymend"), "/opt/v1.2/polymend.cfg");
    // A path of 530 characters gives an empty string, which the caller must treat as no path at
    // all.
    EXPECT_EQ(configPathBesideExecutable(std::string(530, 'a')), "");
}

TEST(DisplayConfig, WriteThenReadAndFallBackWhenFolderIsMissing) {
    const std::string dir = testsupport::tempDir();
    const std::string beside = dir + "/polymend.cfg";
    const std::string xdg = dir + "/xdg/polymend/polymend.cfg";
    DisplayConfig c{1024, 768, true, false};
    // When the file beside the executable can be written, only that file is written, and the XDG
    // path stays absent.
    ASSERT_TRUE(writeDisplayConfig(beside, xdg, c));
    auto bytes = testsupport::readFile(beside);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1024,768,1,0");
    EXPECT_FALSE(testsupport::fileExists(xdg));

    // The executable's folder cannot be written (here: it does not exist): the
    // configuration goes to the XDG folder, which is made, and is read back.
    const std::string unwritable = dir + "/no/such/folder/polymend.cfg";
    ASSERT_TRUE(writeDisplayConfig(unwritable, xdg, {800, 600, false, false}));
    DisplayConfig back;
    // The path beside the executable is missing, so the read falls through to the XDG file written
    // just above.
    ASSERT_TRUE(readDisplayConfig(unwritable, xdg, &back));
    EXPECT_EQ(back.screenWidth, 800);

    // The file beside the executable wins when it parses; a garbage one is skipped.
    ASSERT_TRUE(readDisplayConfig(beside, xdg, &back));
    EXPECT_EQ(back.screenWidth, 1024);
    // Overwriting the beside file with an unparseable line makes the read skip it and return the
    // XDG file's 800.
    testsupport::writeFile(beside, "garbage");
    ASSERT_TRUE(readDisplayConfig(beside, xdg, &back));
    EXPECT_EQ(back.screenWidth, 800);
    // With the beside file unparseable and no fallback path, nothing can be read and the call
    // fails.
    EXPECT_FALSE(readDisplayConfig(beside, "", &back));
}

TEST(DisplayConfig, FontHeightAndCentring) {
    // Widths 800 and 1000 give 12, 1024 and 1200 give 16, and 1280 gives 18.
    EXPECT_EQ(AppMain::fontHeightForWidth(800), 12);
    EXPECT_EQ(AppMain::fontHeightForWidth(1000), 12);
    EXPECT_EQ(AppMain::fontHeightForWidth(1024), 16);
    EXPECT_EQ(AppMain::fontHeightForWidth(1200), 16);
    EXPECT_EQ(AppMain::fontHeightForWidth(1280), 18);
    int x, y;
    // The rectangle is read as left, top, right, bottom: x = (1280 - 800) / 2 = 240 and y = (1024
    // - 600) / 2 = 212.
    centreInWorkArea({0, 0, 1280, 1024}, 800, 600, &x, &y);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 212);
    // Larger than the work area: a negative offset, not clamped.
    centreInWorkArea({0, 30, 1280, 930}, 1280, 960, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // With the top at 0, the same 60-pixel overflow gives y = -30.
    centreInWorkArea({0, 0, 1280, 900}, 1280, 960, &x, &y);
    EXPECT_EQ(y, -30);
}
