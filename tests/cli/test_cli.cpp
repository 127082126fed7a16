#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using testsupport::runCommand;

namespace {
std::string cli() { return std::string(POLYMEND_CLI); }
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }
}  // namespace

TEST(CliInfo, ReportsCountsDeclarationAndMaterials) {
    std::string out;
    ASSERT_EQ(runCommand(cli() + " info " + shellQuoted(testsupport::sharedData("x/test_cube_text.x")), &out), 0) << out;
    EXPECT_NE(out.find("vertices: "), std::string::npos);
    EXPECT_NE(out.find("POSITION0 FLOAT3"), std::string::npos) << out;

    ASSERT_EQ(runCommand(cli() + " info --json " + shellQuoted(testsupport::sharedData("x/test.x")), &out), 0) << out;
    for (const char* key : {"\"vertices\"", "\"faces\"", "\"declaration\"", "\"materials\"", "\"bbox\"", "\"radius\""})
        EXPECT_NE(out.find(key), std::string::npos) << key << "\n" << out;
}

TEST(CliConvert, RoundTripsBothEncodings) {
    std::string dir = testsupport::tempDir(), out;
    std::string src = testsupport::sharedData("x/kwxport_test_cubewithvcolors.x");
    std::string before;
    ASSERT_EQ(runCommand(cli() + " info --json " + shellQuoted(src), &before), 0) << before;
    for (const char* mode : {"--text", "--binary"}) {
        std::string dst = dir + "/out" + mode + ".x";
        ASSERT_EQ(runCommand(cli() + " convert " + shellQuoted(src) + " " + shellQuoted(dst) + " " + mode, &out), 0) << out;
        std::string after;
        ASSERT_EQ(runCommand(cli() + " info --json " + shellQuoted(dst), &after), 0) << after;
        EXPECT_EQ(after, before) << mode;
    }
}

TEST(CliErrors, ClearMessageAndExitStatus) {
    std::string dir = testsupport::tempDir(), out;
    EXPECT_EQ(runCommand(cli(), &out), 2);
    EXPECT_EQ(runCommand(cli() + " frobnicate", &out), 2);
    EXPECT_NE(out.find("unknown command"), std::string::npos);
    EXPECT_EQ(runCommand(cli() + " info", &out), 2);
    EXPECT_EQ(runCommand(cli() + " convert a.x b.x", &out), 2);  // no encoding chosen

    EXPECT_EQ(runCommand(cli() + " info " + shellQuoted(dir + "/missing.x"), &out), 1);
    EXPECT_NE(out.find("polymend-cli: "), std::string::npos) << out;
    testsupport::writeFile(dir + "/bad.x", std::string("xof 0303txt 0032\nMesh { 4000000000; garbage"));
    EXPECT_EQ(runCommand(cli() + " info " + shellQuoted(dir + "/bad.x"), &out), 1);
    EXPECT_NE(out.find("bad.x: "), std::string::npos) << out;
    // A failed conversion leaves no output file behind.
    EXPECT_EQ(runCommand(cli() + " convert " + shellQuoted(dir + "/bad.x") + " " + shellQuoted(dir + "/o.x") + " --text", &out), 1);
    EXPECT_FALSE(testsupport::fileExists(dir + "/o.x"));
}
