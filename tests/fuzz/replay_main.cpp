// Replays every file under the given folders through a fuzz entry point, so the
// corpus and every saved crash run as an ordinary test in every build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Arguments: folders to replay; "--shared=DIR" names the public sample folder,
// which the environment's POLYMEND_SHARED_TESTDATA replaces (its "x" subfolder)
// and which may be absent.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string dir = argv[i];
        if (dir.rfind("--shared=", 0) == 0) {
            const char* env = std::getenv("POLYMEND_SHARED_TESTDATA");
            dir = env && *env ? std::string(env) + "/x" : dir.substr(9);
        }
        std::error_code ec;
        if (!fs::exists(dir, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count > 0 ? 0 : 1;
}
