// Decoding texture images into 32-bit texels.
//
// Every decoder produces the same thing: width x height texels, rows from the top
// of the picture down, each texel stored blue, green, red, alpha (the memory order
// of an A8R8G8B8 texture). JPEG goes through libjpeg-turbo, tolerant of what it
// calls warnings (stray bytes before a marker, a scan cut short); PNG, BMP, TGA,
// GIF, PSD and HDR through stb_image (binary PNM and PIC are refused); DDS (uncompressed RGB/luminance/alpha masks and DXT1/3/5, also behind
// a DX10 header) through our own reader, which keeps only the top mip level since
// the device builds the chain again.
//
// Failure policy: unknown or broken data returns false with a one-line reason;
// pictures larger than kMaxImageSide on a side or kMaxImagePixels in all are
// refused before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t(8192) * 8192;

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> texels;  // width * height * 4 bytes: B, G, R, A

    uint32_t pixel(uint32_t x, uint32_t y) const {  // packed ARGB, for tests and tools
        const uint8_t* p = &texels[(size_t(y) * width + x) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

// Decodes an image held in memory; the format is told from its content.
bool decodeImage(const uint8_t* data, size_t size, Image& out, std::string& error);
// Reads and decodes a file.
bool loadImageFile(const char* path, Image& out, std::string& error);
// Only the DDS reader (decodeImage calls it for data that starts with "DDS ").
bool decodeDds(const uint8_t* data, size_t size, Image& out, std::string& error);
// Only the JPEG reader (decodeImage calls it for data that starts with 0xFF).
bool decodeJpeg(const uint8_t* data, size_t size, Image& out, std::string& error);

// Writes a PNG (for screenshots and test diffs). False when the file cannot be written.
bool writePng(const char* path, const Image& image);

}  // namespace plat
