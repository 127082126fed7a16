// Small helpers shared by the test binaries: fixture paths, temporary folders,
// whole-file reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The public third-party sample files sit beside our checkouts, not in the
// project: a clone alone has none. Their folder is the environment's
// POLYMEND_SHARED_TESTDATA when set (scripts/test.sh points it at a missing path
// to prove the tests skip), else ../shared/testdata beside the source tree.
std::string sharedDataDir();
// Path of a public sample file, e.g. sharedData("x/test_cube_text.x").
std::string sharedData(const std::string& rel);
bool haveSharedData();
// First statement of a test that reads the public samples: skips it, naming the
// missing folder, when they are absent. Such tests belong to suites whose names
// end in "SharedSamples" so scripts/test.sh can run them again without the folder.
#define REQUIRE_SHARED_SAMPLES()                                                                        \
    do {                                                                                                \
        if (!testsupport::haveSharedData())                                                             \
            GTEST_SKIP() << "public sample files not found: " << testsupport::sharedDataDir() << " is absent"; \
    } while (0)
// Path of one of our own fixtures under tests/fixtures.
std::string fixture(const std::string& rel);
// A fresh empty folder for this test (removed at exit), ending without a slash.
std::string tempDir();
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);
// Runs a shell command and returns its exit status; stdout and stderr go to `output`.
int runCommand(const std::string& cmd, std::string* output = nullptr);

}  // namespace testsupport
