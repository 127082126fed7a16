// DDS reader: the top mip level of a 2D texture, decoded to B, G, R, A texels.
//
// Handles uncompressed pixel formats described by bit masks (RGB with or without
// alpha, luminance, luminance + alpha, alpha only; 8 to 32 bits per texel), the
// block-compressed DXT1 (BC1, with its 1-bit alpha mode), DXT2/DXT3 (BC2,
// explicit 4-bit alpha) and DXT4/DXT5 (BC3, interpolated alpha), and the same
// formats behind a DX10 header. Premultiplied DXT2/DXT4 are decoded like DXT3/5.
// Cube maps and arrays give their first face. Every size is checked against the
// bytes present before it is used.
#include <cstring>

#include "image.h"

namespace plat {
namespace {

constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;

uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// One channel described by a mask: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    // Value scaled to 0..255; `missing` when there is no such channel.
    uint8_t get(uint32_t texel, uint8_t missing) const {
        if (!bits) return missing;
        uint32_t v = (texel & mask) >> shift;
        uint32_t maxv = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        return uint8_t((uint64_t(v) * 255 + maxv / 2) / maxv);
    }
};

void rgb565(uint16_t c, uint8_t out[4]) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = uint8_t((b * 527 + 23) >> 6);
    out[1] = uint8_t((g * 259 + 33) >> 6);
    out[2] = uint8_t((r * 527 + 23) >> 6);
    out[3] = 255;
}

// Colour part of a BC1/BC2/BC3 block into 16 B,G,R,A texels. In BC1 a first colour
// not greater than the second selects the three-colour mode with transparent black.
void decodeColorBlock(const uint8_t* b, bool bc1, uint8_t out[16][4]) {
    uint16_t c0 = rd16(b), c1 = rd16(b + 2);
    uint8_t pal[4][4];
    rgb565(c0, pal[0]);
    rgb565(c1, pal[1]);
    if (!bc1 || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = uint8_t((2 * pal[0][k] + pal[1][k] + 1) / 3);
            pal[3][k] = uint8_t((pal[0][k] + 2 * pal[1][k] + 1) / 3);
        }
        pal[2][3] = pal[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) pal[2][k] = uint8_t((pal[0][k] + pal[1][k]) / 2);
        pal[2][3] = 255;
        pal[3][0] = pal[3][1] = pal[3][2] = pal[3][3] = 0;
    }
    uint32_t bits = rd32(b + 4);
    for (int i = 0; i < 16; ++i) std::memcpy(out[i], pal[(bits >> (2 * i)) & 3], 4);
}

void decodeBc3Alpha(const uint8_t* b, uint8_t out[16][4]) {
    uint8_t a[8];
    a[0] = b[0];
    a[1] = b[1];
    if (a[0] > a[1]) {
        for (int i = 1; i < 7; ++i) a[i + 1] = uint8_t(((7 - i) * a[0] + i * a[1] + 3) / 7);
    } else {
        for (int i = 1; i < 5; ++i) a[i + 1] = uint8_t(((5 - i) * a[0] + i * a[1] + 2) / 5);
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i][3] = a[(bits >> (3 * i)) & 7];
}

enum class Kind { Bc1, Bc2, Bc3, Masks };

bool fail(std::string& error, const char* why) {
    error = std::string("DDS: ") + why;
    return false;
}

}  // namespace

bool decodeDds(const uint8_t* data, size_t size, Image& out, std::string& error) {
    out = Image();
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0) return fail(error, "file too short or not a DDS file");
    const uint8_t* h = data + 4;
    if (rd32(h) != 124) return fail(error, "bad header size");
    uint32_t height = rd32(h + 8), width = rd32(h + 12);
    const uint8_t* pf = h + 72;
    uint32_t pfFlags = rd32(pf + 4), cc = rd32(pf + 8), bitCount = rd32(pf + 12);
    uint32_t rMask = rd32(pf + 16), gMask = rd32(pf + 20), bMask = rd32(pf + 24), aMask = rd32(pf + 28);
    uint32_t caps2 = rd32(h + 108);
    if (caps2 & 0x200000) return fail(error, "volume textures are not supported");
    size_t offset = 128;

    Kind kind = Kind::Masks;
    if (pfFlags & kPfFourCC) {
        if (cc == fourCC('D', 'X', 'T', '1')) kind = Kind::Bc1;
        else if (cc == fourCC('D', 'X', 'T', '2') || cc == fourCC('D', 'X', 'T', '3')) kind = Kind::Bc2;
        else if (cc == fourCC('D', 'X', 'T', '4') || cc == fourCC('D', 'X', 'T', '5')) kind = Kind::Bc3;
        else if (cc == fourCC('D', 'X', '1', '0')) {
            if (size < 148) return fail(error, "truncated DX10 header");
            uint32_t dxgi = rd32(data + 128), dim = rd32(data + 132);
            if (dim != 3) return fail(error, "only 2D textures are supported");
            offset = 148;
            switch (dxgi) {
                case 70: case 71: case 72: kind = Kind::Bc1; break;
                case 73: case 74: case 75: kind = Kind::Bc2; break;
                case 76: case 77: case 78: kind = Kind::Bc3; break;
                case 27: case 28: case 29:  // R8G8B8A8
                    bitCount = 32, rMask = 0xFF, gMask = 0xFF00, bMask = 0xFF0000, aMask = 0xFF000000;
                    break;
                case 87: case 90: case 91:  // B8G8R8A8
                    bitCount = 32, rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF, aMask = 0xFF000000;
                    break;
                case 88: case 92: case 93:  // B8G8R8X8
                    bitCount = 32, rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF, aMask = 0;
                    break;
                default: return fail(error, "unsupported DX10 pixel format");
            }
        } else {
            return fail(error, "unsupported compressed or floating-point pixel format");
        }
    } else if (!(pfFlags & (kPfRgb | kPfLuminance | kPfAlpha | kPfAlphaPixels))) {
        return fail(error, "unsupported pixel format");
    }
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        uint64_t(width) * height > kMaxImagePixels)
        return fail(error, "texture size out of range");

    size_t texels = size_t(width) * height;
    const uint8_t* src = data + offset;
    size_t avail = size - offset;

    if (kind != Kind::Masks) {
        size_t bw = (width + 3) / 4, bh = (height + 3) / 4, blockSize = kind == Kind::Bc1 ? 8 : 16;
        if (bw * bh * blockSize > avail) return fail(error, "truncated texel data");
        out.width = width;
        out.height = height;
        out.texels.assign(texels * 4, 0);
        uint8_t block[16][4];
        for (size_t by = 0; by < bh; ++by)
            for (size_t bx = 0; bx < bw; ++bx) {
                const uint8_t* b = src + (by * bw + bx) * blockSize;
                if (kind == Kind::Bc1) {
                    decodeColorBlock(b, true, block);
                } else {
                    decodeColorBlock(b + 8, false, block);
                    if (kind == Kind::Bc2) {
                        for (int i = 0; i < 16; ++i) {
                            uint8_t nib = uint8_t((b[i / 2] >> (4 * (i & 1))) & 15);
                            block[i][3] = uint8_t(nib * 17);
                        }
                    } else {
                        decodeBc3Alpha(b, block);
                    }
                }
                for (int i = 0; i < 16; ++i) {
                    size_t x = bx * 4 + size_t(i & 3), y = by * 4 + size_t(i >> 2);
                    if (x < width && y < height) std::memcpy(&out.texels[(y * width + x) * 4], block[i], 4);
                }
            }
        return true;
    }

    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return fail(error, "unsupported bits per texel");
    size_t bpp = bitCount / 8;
    // Rows of uncompressed data are packed; writers pad to whole bytes only.
    if (texels * bpp > avail) return fail(error, "truncated texel data");
    Channel r(rMask), g(gMask), b(bMask), a((pfFlags & (kPfAlphaPixels | kPfAlpha)) ? aMask : 0);
    if (pfFlags & kPfAlpha && !(pfFlags & (kPfRgb | kPfLuminance))) r = g = b = Channel(0);
    bool luminance = (pfFlags & kPfLuminance) != 0;
    out.width = width;
    out.height = height;
    out.texels.resize(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t* p = src + i * bpp;
        uint32_t t = 0;
        for (size_t k = 0; k < bpp; ++k) t |= uint32_t(p[k]) << (8 * k);
        uint8_t* d = &out.texels[i * 4];
        if (luminance) {
            d[0] = d[1] = d[2] = r.get(t, 0);
        } else {
            d[0] = b.get(t, 0);
            d[1] = g.get(t, 0);
            d[2] = r.get(t, 0);
        }
        d[3] = a.get(t, 255);
    }
    return true;
}

}  // namespace plat
