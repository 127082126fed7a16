// Image decoding through stb_image, with size checks before any allocation.
#include <cstdio>
#include <cstring>
#include <memory>

#include "image.h"
#include "stb_image.h"
#include "stb_image_write.h"

namespace plat {

static bool sizeAllowed(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

bool decodeImage(const uint8_t* data, size_t size, Image& out, std::string& error) {
    out = Image();
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return decodeDds(data, size, out, error);
    if (size > size_t(0x7FFFFFFF)) {
        error = "image file too large";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) {
        const char* why = stbi_failure_reason();
        error = std::string("unrecognised or broken image") + (why ? std::string(" (") + why + ")" : "");
        return false;
    }
    if (!sizeAllowed(uint64_t(w), uint64_t(h))) {
        error = "image is " + std::to_string(w) + " x " + std::to_string(h) + " texels, more than supported";
        return false;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load_from_memory(data, int(size), &w, &h, &comp, 4),
                                                  stbi_image_free);
    if (!rgba) {
        const char* why = stbi_failure_reason();
        error = std::string("broken image") + (why ? std::string(" (") + why + ")" : "");
        return false;
    }
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    size_t n = size_t(w) * size_t(h);
    out.texels.resize(n * 4);
    const stbi_uc* s = rgba.get();
    uint8_t* d = out.texels.data();
    for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
    }
    return true;
}

bool loadImageFile(const char* path, Image& out, std::string& error) {
    out = Image();
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = "cannot open file";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Larger than any picture we accept could be, even uncompressed.
        if (bytes.size() + n > kMaxImagePixels * 16 + 4096) {
            std::fclose(f);
            error = "image file too large";
            return false;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        error = "cannot read file";
        return false;
    }
    return decodeImage(bytes.data(), bytes.size(), out, error);
}

bool writePng(const char* path, const Image& image) {
    if (image.width == 0 || image.height == 0 || image.texels.size() != size_t(image.width) * image.height * 4)
        return false;
    std::vector<uint8_t> rgba(image.texels.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = image.texels[i + 2];
        rgba[i + 1] = image.texels[i + 1];
        rgba[i + 2] = image.texels[i];
        rgba[i + 3] = image.texels[i + 3];
    }
    return stbi_write_png(path, int(image.width), int(image.height), 4, rgba.data(), int(image.width * 4)) != 0;
}

}  // namespace plat
