/*
 * Checks the image decoder on DDS files built in memory, on a PNG written and read back, on a
 * checker fixture and on inputs it must reject. makeDds puts a 128-byte header before the texels,
 * and each DDS test passes the file to decodeImage and compares img.pixel, which packs one texel
 * as 0xAARRGGBB. A failed decode must leave img.texels empty and put a reason in err. Raw texels
 * are four bytes each, in B, G, R, A order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/image/image.h"
#include "test_support.h"

using namespace plat;

namespace {

// A DDS file around the given pixel format and texel bytes.
std::vector<uint8_t> makeDds(uint32_t w, uint32_t h, uint32_t pfFlags, uint32_t fourcc, uint32_t bits, uint32_t r,
                             uint32_t g, uint32_t b, uint32_t a, const std::vector<uint8_t>& texels) {
    // The four magic bytes, then a 124-byte header, then the texels from offset 128.
    std::vector<uint8_t> f(128 + texels.size(), 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(f.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    put(12, h);
    put(16, w);
    // The pixel-format block starts at 76: its size of 32, then flags, FourCC, bit count and the
    // red, green, blue and alpha masks, 4 bytes each.
    put(76, 32);
    put(80, pfFlags);
    put(84, fourcc);
    put(88, bits);
    put(92, r);
    put(96, g);
    put(100, b);
    put(104, a);
    std::copy(texels.begin(), texels.end(), f.begin() + 128);
    return f;
}
// Packs four characters in memory order, the way a FourCC sits in the file.
uint32_t cc(const char* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

}  // namespace

TEST(Dds, UncompressedMaskFormats) {
    struct Case {
        const char* name;
        uint32_t flags, bits, r, g, b, a;
        std::vector<uint8_t> texel;
        uint32_t argb;
    };
    // Example, A8R8G8B8: the bytes 10 20 30 80 read as 0x80302010, so the masks pick alpha 0x80,
    // red 0x30, green 0x20 and blue 0x10; with no alpha mask, X8R8G8B8 comes out opaque, and
    // R5G6B5's bytes 1F F8 make 0xF81F, full red and blue with no green.
    const Case cases[] = {
        {"A8R8G8B8", 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {0x10, 0x20, 0x30, 0x80}, 0x80302010},
        {"X8R8G8B8", 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, {0x10, 0x20, 0x30, 0x80}, 0xFF302010},
        {"A8B8G8R8", 0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, {0x10, 0x20, 0x30, 0x80}, 0x80102030},
        {"R8G8B8", 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, {0x10, 0x20, 0x30}, 0xFF302010},
        {"R5G6B5", 0x40, 16, 0xF800, 0x7E0, 0x1F, 0, {0x1F, 0xF8}, 0xFFFF00FF},
        {"L8", 0x20000, 8, 0xFF, 0, 0, 0, {0x7F}, 0xFF7F7F7F},
        {"A8", 0x2, 8, 0, 0, 0, 0xFF, {0x40}, 0x40000000},
    };
    for (const Case& c : cases) {
        Image img;
        std::string err;
        // Every case is a single texel with no FourCC.
        auto file = makeDds(1, 1, c.flags, 0, c.bits, c.r, c.g, c.b, c.a, c.texel);
        ASSERT_TRUE(decodeImage(file.data(), file.size(), img, err)) << c.name << ": " << err;
        EXPECT_EQ(img.pixel(0, 0), c.argb) << c.name;
    }
}

TEST(Dds, BlockCompressed) {
    // DXT1: colour 0 pure red, colour 1 pure blue; index rows 0,1,2,3.
    std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    Image img;
    std::string err;
    // 0xF800 is greater than 0x001F, which selects the four-colour mode; each 0xE4 byte gives its
    // row the indices 0, 1, 2, 3 from left to right.
    auto file = makeDds(4, 4, 0x4, cc("DXT1"), 0, 0, 0, 0, 0, dxt1);
    ASSERT_TRUE(decodeImage(file.data(), file.size(), img, err)) << err;
    EXPECT_EQ(img.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(1, 0), 0xFF0000FFu);
    // Two thirds of 255 is 170 (0xAA) and one third is 85 (0x55).
    EXPECT_EQ(img.pixel(2, 0), 0xFFAA0055u);  // 2/3 red + 1/3 blue

    // DXT1 three-colour mode (c0 <= c1): index 3 is transparent black.
    std::vector<uint8_t> punch = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    // Here colour 0 is 0x001F and colour 1 is 0xF800, and every index is 3.
    file = makeDds(4, 4, 0x4, cc("DXT1"), 0, 0, 0, 0, 0, punch);
    ASSERT_TRUE(decodeImage(file.data(), file.size(), img, err)) << err;
    EXPECT_EQ(img.pixel(3, 3), 0x00000000u);

    // DXT5 with alpha endpoints 255 and 0, every texel index 1 (alpha 0); 2x2
    // picture inside one block.
    std::vector<uint8_t> dxt5 = {0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
                                 0x00, 0xF8, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00};
    // Both colour endpoints are 0xF800, so every texel is red and only alpha varies; the decoded
    // picture keeps the 2x2 size, not the 4x4 block.
    file = makeDds(2, 2, 0x4, cc("DXT5"), 0, 0, 0, 0, 0, dxt5);
    ASSERT_TRUE(decodeImage(file.data(), file.size(), img, err)) << err;
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.pixel(1, 1), 0x00FF0000u);

    // DXT3 explicit alpha: nibble 8 gives 136.
    std::vector<uint8_t> dxt3(8, 0x88);
    dxt3.insert(dxt3.end(), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    file = makeDds(4, 4, 0x4, cc("DXT3"), 0, 0, 0, 0, 0, dxt3);
    ASSERT_TRUE(decodeImage(file.data(), file.size(), img, err)) << err;
    EXPECT_EQ(img.pixel(2, 2), 0x88FF0000u);
}

TEST(Dds, RejectsBadFiles) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // 2^30 by 2^30 texels with none supplied; its first 60 bytes also make the header-only case.
    std::vector<uint8_t> hugeHeader = makeDds(1u << 30, 1u << 30, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {});
    const Case cases[] = {
        {"truncated texels", makeDds(4, 4, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {1, 2, 3})},
        {"truncated blocks", makeDds(8, 8, 0x4, cc("DXT1"), 0, 0, 0, 0, 0, std::vector<uint8_t>(8))},
        {"huge", hugeHeader},
        {"unknown fourcc", makeDds(4, 4, 0x4, cc("ATI2"), 0, 0, 0, 0, 0, std::vector<uint8_t>(16))},
        {"odd bit count", makeDds(1, 1, 0x40, 0, 12, 0xF00, 0xF0, 0xF, 0, {0, 0})},
        {"header only", std::vector<uint8_t>(hugeHeader.begin(), hugeHeader.begin() + 60)},
    };
    for (const Case& c : cases) {
        Image img;
        std::string err;
        EXPECT_FALSE(decodeImage(c.file.data(), c.file.size(), img, err)) << c.name;
        // Each failure names its format with the "DDS: " prefix and leaves no texels behind.
        EXPECT_NE(err.find("DDS: "), std::string::npos) << c.name << ": " << err;
        EXPECT_TRUE(img.texels.empty());
    }
}

TEST(Image, PngRoundTripAndSampleFile) {
    Image img;
    img.width = 3;
    img.height = 2;
    // Six texels of four bytes each, with different values per channel so that any channel swap
    // shows.
    for (uint32_t i = 0; i < 6; ++i) img.texels.insert(img.texels.end(), {uint8_t(i), uint8_t(40 * i), 200, uint8_t(255 - i)});
    std::string path = testsupport::tempDir() + "/t.png", err;
    ASSERT_TRUE(writePng(path.c_str(), img));
    Image back;
    ASSERT_TRUE(loadImageFile(path.c_str(), back, err)) << err;
    EXPECT_EQ(back.width, 3u);
    // PNG is lossless, so the bytes must match exactly.
    EXPECT_EQ(back.texels, img.texels);

    // The fixture beside the textured cube: a 4x4 checker, red where x + y is even
    // (texels in B, G, R, A order).
    ASSERT_TRUE(loadImageFile(testsupport::fixture("x/cube_textured.png").c_str(), back, err)) << err;
    EXPECT_EQ(back.width, 4u);
    EXPECT_EQ(back.height, 4u);
    ASSERT_EQ(back.texels.size(), 64u);
    // Texel (0, 0) has x + y even, and 40, 40, 200 in B, G, R order is the red square; texel (1,
    // 0) is white.
    EXPECT_EQ(std::vector<uint8_t>(back.texels.begin(), back.texels.begin() + 8),
              (std::vector<uint8_t>{40, 40, 200, 255, 255, 255, 255, 255}));

    EXPECT_FALSE(loadImageFile("/nonexistent/x.png", back, err));
    // Short binary PNM data made the system's decoder read past its buffer.
    const std::string pnm = "P533\014533\0143333";
    EXPECT_FALSE(decodeImage(reinterpret_cast<const uint8_t*>(pnm.data()), pnm.size(), back, err));
    // This refusal has its own message, unlike the generic failure checked below.
    EXPECT_EQ(err, "PNM images are not supported");
    const std::string junk = "this is not a picture";
    EXPECT_FALSE(decodeImage(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), back, err));
    // Unknown data fails with a message whose text is not fixed.
    EXPECT_FALSE(err.empty());
}

TEST(ImageSharedSamples, PublicPng) {
    REQUIRE_SHARED_SAMPLES();
    Image img;
    std::string err;
    ASSERT_TRUE(loadImageFile(testsupport::sharedData("x/test.png").c_str(), img, err)) << err;
    EXPECT_GT(img.width, 0u);
    // Four bytes per texel, with no padding between rows.
    EXPECT_EQ(img.texels.size(), size_t(img.width) * img.height * 4);
}
