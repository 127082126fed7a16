// Process entry point.
#include <cstdio>
#include <cstring>

#include "frame/entry.h"

int main(int argc, char** argv) {
    // Asked from a terminal: answer there, without a window or a configuration.
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: polymend [FILE.x]   (opens the mesh editor; a .x file is loaded at start)\n");
        return 0;
    }
    return appEntry(entryOptionsFromArgs(argc, argv));
}
