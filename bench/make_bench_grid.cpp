// make_bench_grid TEXT.x BINARY.x: writes the benchmarks' 65535-vertex grid.
#include <cstdio>

#include "bench_grid.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bench_grid TEXT.x BINARY.x\n");
        return 2;
    }
    return writeBenchGrid(argv[1], argv[2]) ? 0 : 1;
}
