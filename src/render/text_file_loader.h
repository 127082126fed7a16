// The lines of one text file, in file order, for the material file reader.
//
// Lines are read with a 2048-byte buffer, so a line longer than 2047 bytes comes
// out as several entries; each entry loses its "\n" and a "\r" just before it
// (files written on Windows read the same). Nothing else is trimmed.
#pragma once

#include <string>
#include <vector>

class TextFileLoader {
public:
    static constexpr int kLineBufferSize = 2048;  // bytes, terminator included

    virtual ~TextFileLoader() = default;

    // Empties `lines`, then appends every line of the file. False, with `lines`
    // empty, when the file cannot be opened or is not a regular file; an empty
    // file gives zero lines and true.
    bool load(const char* fileName);

    std::vector<std::string> lines;
};
