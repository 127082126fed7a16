/*
 * Resolves where test inputs live: public samples come from the environment or a compile-time
 * folder, and own fixtures from a compile-time folder. It also hands out numbered scratch folders
 * under one per-process temporary root, which is removed when the program exits normally. The rest
 * are whole-file binary reads and writes, and a shell runner that captures output.
 */
#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string sharedDataDir() {
    const char* env = std::getenv("POLYMEND_SHARED_TESTDATA");
    // An empty variable counts as unset, so the compile-time folder is used.
    return env && *env ? env : POLYMEND_SHARED_TESTDATA;
}
std::string sharedData(const std::string& rel) { return sharedDataDir() + "/" + rel; }
bool haveSharedData() {
    struct stat st;
    // A plain file at that path counts as absent, not as sample data.
    return stat(sharedDataDir().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string fixture(const std::string& rel) { return std::string(POLYMEND_FIXTURES) + "/" + rel; }

namespace {
struct TempRoot {
    std::string path;
    TempRoot() {
        char tmpl[] = "/tmp/polymend-test-XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~TempRoot() {
        std::error_code ec;
        if (path != "/tmp") std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::string tempDir() {
    // One root per process; the counter makes each call distinct, e.g. root/1, then root/2. If
    // mkdtemp fails the root is /tmp itself, which the destructor never removes.
    static TempRoot root;
    static int counter = 0;
    std::string dir = root.path + "/" + std::to_string(++counter);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int runCommand(const std::string& cmd, std::string* output) {
    // Stderr is merged into the same pipe so `output` holds both streams in order.
    std::string full = cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    std::string out;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (output) *output = out;
    // A command killed by a signal returns -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
