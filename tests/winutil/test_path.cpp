/*
 * Checks WinUtil's path handling. A path parses into a chain of nodes from leaf to root, and
 * either separator is accepted. Printing a chain with '/' gives back a normalised path. Canonical
 * keys lower-case a path, fold "." and "..", and make relative paths absolute from the working
 * folder. Extension helpers and a case-insensitive file lookup are also tested.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "test_support.h"
#include "winutil/path.h"

using namespace WinUtil;

namespace {
// Parses, then prints the node chain with '/' as the only separator.
std::string roundTrip(const char* path) { return pathToText(parsePath(path).get(), '/'); }
}  // namespace

TEST(Path, ParseKindsAndJoin) {
    auto leaf = parsePath("car.x");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->kind, PathData::Leaf);
    EXPECT_EQ(leaf->parent, nullptr);

    auto abs = parsePath("/models/car.x");
    ASSERT_TRUE(abs);
    EXPECT_EQ(abs->name, "car.x");
    EXPECT_EQ(abs->parent->kind, PathData::Directory);
    EXPECT_EQ(abs->parent->name, "models");
    EXPECT_EQ(rootOf(abs.get())->kind, PathData::Root);

    // A drive letter becomes the root node's name, and a trailing separator makes the last part a
    // Directory.
    auto drive = parsePath("D:\\models\\");
    EXPECT_EQ(drive->kind, PathData::Directory);
    EXPECT_EQ(rootOf(drive.get())->name, "D:");
    EXPECT_EQ(rootOf(drive.get())->kind, PathData::Root);

    EXPECT_EQ(parsePath(""), nullptr);
    EXPECT_EQ(roundTrip("/models/car.x"), "/models/car.x");
    EXPECT_EQ(roundTrip("D:\\models\\car.x"), "D:/models/car.x");
    EXPECT_EQ(roundTrip("a\\b/c"), "a/b/c");
    EXPECT_EQ(roundTrip("/"), "/");
    // The folder is kept with its trailing slash; a bare name has no folder and gives "".
    EXPECT_EQ(directoryOf("/models/car.x"), "/models/");
    EXPECT_EQ(directoryOf("car.x"), "");
    EXPECT_EQ(directoryOf("tex\\skin.png"), "tex/");
}

TEST(Path, CanonicalKeys) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string lowerCwd = cwd;
    // Keys are lower-cased, so the expected prefix for relative paths is the lower-cased working
    // folder.
    for (char& c : lowerCwd) c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        const char* path;
        std::string key;
    };
    const Case cases[] = {
        {"D:/A/./B.png", "d:/a/b.png"},
        {"D:\\a\\b\\..\\c.x", "d:/a/c.x"},
        {"D:\\a\\b\\..\\..\\c.x", "d:/c.x"},
        {"D:\\..\\a.png", "d:/../a.png"},  // more ".." than folders: kept
        {"/x/./y/../Z.PNG", "/x/z.png"},
        {"Tex\\..\\Skin.PNG", lowerCwd + "/skin.png"},
        {"tex\\a.png", lowerCwd + "/tex/a.png"},
        {"TEX/A.PNG", lowerCwd + "/tex/a.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(canonicalKey(c.path), c.key) << c.path;
    EXPECT_EQ(canonicalKey(""), "");
}

// The match ignores case and checks only the last extension of the last path part, so a dot in a
// folder name does not count.
TEST(Path, Extensions) {
    EXPECT_TRUE(hasExtension("a.UDT", "udt"));
    EXPECT_FALSE(hasExtension("a.udt.bak", "udt"));
    EXPECT_FALSE(hasExtension("noext", "udt"));
    EXPECT_FALSE(hasExtension("dir.x/file", "x"));

    char buf[kPathBufferSize];
    std::strcpy(buf, "model");
    setExtension(buf, "x");
    EXPECT_STREQ(buf, "model.x");
    std::strcpy(buf, "model.X");
    setExtension(buf, "x");
    // An extension already present in any case is kept; a different one gets the new extension
    // added after it.
    EXPECT_STREQ(buf, "model.X");
    std::strcpy(buf, "model.obj");
    setExtension(buf, "x");
    EXPECT_STREQ(buf, "model.obj.x");

    // 517 characters plus ".x" makes 519 and is accepted. From 518 the result would be 520, and
    // the buffer is left unchanged.
    std::string p517(517, 'a'), p518(518, 'a');
    std::strcpy(buf, p517.c_str());
    setExtension(buf, "x");
    EXPECT_EQ(std::strlen(buf), 519u);
    std::strcpy(buf, p518.c_str());
    setExtension(buf, "x");
    EXPECT_EQ(std::strlen(buf), 518u);
}

// Each part is matched to the real entry's casing. When no match exists, the path comes back as
// given, still lower-case.
TEST(Path, FindsFilesWrittenWithOtherCaseAndBackslashes) {
    std::string dir = testsupport::tempDir();
    ::mkdir((dir + "/Textures").c_str(), 0755);
    testsupport::writeFile(dir + "/Textures/Skin.PNG", std::string("x"));
    EXPECT_EQ(findFileIgnoringCase(dir + "/Textures/Skin.PNG"), dir + "/Textures/Skin.PNG");
    EXPECT_EQ(findFileIgnoringCase(dir + "\\textures\\skin.png"), dir + "/Textures/Skin.PNG");
    EXPECT_EQ(findFileIgnoringCase(dir + "/textures/missing.png"), dir + "/textures/missing.png");
}
