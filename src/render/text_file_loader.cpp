// Reads a text file line by line with a fixed buffer, as the material file format
// defines its entries: a line longer than the buffer is split, not rejected, so a
// file of any length and content loads in memory proportional to its size.
#include "text_file_loader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

bool TextFileLoader::load(const char* fileName) {
    lines.clear();
    if (!fileName) return false;
    // Regular files only: a folder would open and read as empty, a pipe or a
    // device could block or never end.
    struct stat st;
    if (::stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(fileName, "r");
    if (!f) return false;
    char buffer[kLineBufferSize];
    while (std::fgets(buffer, sizeof buffer, f)) {
        size_t n = std::strlen(buffer);
        if (n > 0 && buffer[n - 1] == '\n') {
            --n;
            if (n > 0 && buffer[n - 1] == '\r') --n;
        }
        lines.emplace_back(buffer, n);
    }
    std::fclose(f);
    return true;
}
