// Small helpers shared by the test binaries: fixture paths, temporary folders,
// whole-file reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Path of a public sample file, e.g. sharedData("x/test_cube_text.x").
std::string sharedData(const std::string& rel);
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
