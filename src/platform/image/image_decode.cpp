// Image decoding: the format is told from the content; stb_image for what has no
// reader of its own, with size checks before any allocation.
#include <cstdio>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "image.h"
#include "stb_image.h"
#include "stb_image_write.h"

namespace plat {

static uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The system's stb_image sizes its buffers from chunk lengths before reading them
// and grows its inflate buffer without bound, so a PNG with a chunk longer than
// the file, or whose data expands far beyond its picture, could take gigabytes.
// Walk the chunks and inflate the IDAT stream here first, stopping as soon as it
// passes what the header's size and pixel format can need. False (with a reason)
// for such or broken data.
static bool pngInflatesWithinPicture(const uint8_t* data, size_t size, std::string& error) {
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return true;  // let the decoder say why
    uint64_t w = be32(data + 16), h = be32(data + 20);
    int depth = data[24], type = data[25];
    int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
    if (!channels || w == 0 || h == 0) return true;
    uint64_t row = (w * uint64_t(channels) * uint64_t(depth) + 7) / 8 + 1;
    // Interlaced pictures add a filter byte per row of each of the 7 passes.
    uint64_t limit = row * h + 8 * (h + 8) + 65536;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return true;
    uint8_t sink[65536];
    uint64_t produced = 0;
    bool ok = true, done = false;
    size_t pos = 8;
    while (ok && !done && pos + 12 <= size) {
        uint32_t len = be32(data + pos);
        const uint8_t* tag = data + pos + 4;
        if (len > size - pos - 12) {
            // The decoder would size its buffer from this length before reading.
            error = "truncated PNG data";
            ok = false;
            break;
        }
        if (std::memcmp(tag, "IDAT", 4) == 0) {
            z.next_in = const_cast<Bytef*>(data + pos + 8);
            z.avail_in = len;
            while (z.avail_in > 0) {
                z.next_out = sink;
                z.avail_out = sizeof sink;
                int r = inflate(&z, Z_NO_FLUSH);
                produced += sizeof sink - z.avail_out;
                if (produced > limit) {
                    error = "PNG data expands beyond its picture";
                    ok = false;
                    break;
                }
                if (r == Z_STREAM_END) {
                    done = true;
                    break;
                }
                if (r != Z_OK) {
                    if (r == Z_BUF_ERROR && z.avail_out != 0) break;  // needs the next chunk
                    error = "broken PNG data";
                    ok = false;
                    break;
                }
            }
        } else if (std::memcmp(tag, "IEND", 4) == 0) {
            break;
        }
        pos += size_t(len) + 12;
    }
    inflateEnd(&z);
    return ok;
}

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
    // Everything that starts with 0xFF is JPEG or nothing. stb_image would also
    // take fill bytes before the start marker, and its JPEG decoder crashes on
    // such data (found by fuzzing); libjpeg refuses it with a reason.
    if (size >= 1 && data[0] == 0xFF) return decodeJpeg(data, size, out, error);
    // The system's stb_image reads past the end of short binary PNM and PIC data
    // (found by fuzzing); neither is a texture format artists use, so they are
    // refused before it sees them.
    if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6')) {
        error = "PNM images are not supported";
        return false;
    }
    if (size >= 4 && data[0] == 0x53 && data[1] == 0x80 && data[2] == 0xF6 && data[3] == 0x34) {
        error = "PIC images are not supported";
        return false;
    }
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
    if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0 && !pngInflatesWithinPicture(data, size, error)) return false;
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
