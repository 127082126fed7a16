// JPEG decoding: the damage real files carry (stray bytes before a marker, a
// progressive scan cut short) still gives the picture; fatal damage fails with a
// reason. The files are encoded here with the same library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE declared first

#include "platform/image/image.h"

using plat::Image;

namespace {

// A w x h picture: a red-to-blue ramp across, green down, so every texel of a
// decoded picture can be checked for plausibility.
std::vector<uint8_t> encode(int w, int h, bool progressive, bool grey = false) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    while (c.next_scanline < c.image_height) {
        int y = int(c.next_scanline);
        for (int x = 0; x < w; ++x) {
            uint8_t r = uint8_t(255 * x / (w - 1)), g = uint8_t(255 * y / (h - 1));
            if (grey) {
                row[size_t(x)] = r;
            } else {
                row[size_t(x) * 3] = r;
                row[size_t(x) * 3 + 1] = g;
                row[size_t(x) * 3 + 2] = uint8_t(255 - r);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    jpeg_destroy_compress(&c);
    return out;
}

// Offsets of every marker FF xx (xx not 00 and not a restart) after SOI.
std::vector<size_t> markers(const std::vector<uint8_t>& j, uint8_t code) {
    std::vector<size_t> at;
    for (size_t i = 2; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == code) at.push_back(i);
    return at;
}

// Largest difference of any channel from the ramp the encoder was given.
int worstTexel(const Image& img) {
    int worst = 0;
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint8_t* p = &img.texels[(size_t(y) * img.width + x) * 4];
            int r = 255 * int(x) / int(img.width - 1), g = 255 * int(y) / int(img.height - 1);
            int d = std::max({std::abs(p[2] - r), std::abs(p[1] - g), std::abs(p[0] - (255 - r))});
            if (p[3] != 255) return 999;
            worst = std::max(worst, d);
        }
    return worst;
}

bool decode(const std::vector<uint8_t>& bytes, Image& img, std::string& err) {
    return plat::decodeImage(bytes.data(), bytes.size(), img, err);
}

}  // namespace

TEST(Jpeg, DecodesBaselineProgressiveAndGrey) {
    for (bool progressive : {false, true}) {
        Image img;
        std::string err;
        ASSERT_TRUE(decode(encode(37, 21, progressive), img, err)) << err;
        EXPECT_EQ(img.width, 37u);
        EXPECT_EQ(img.height, 21u);
        EXPECT_LT(worstTexel(img), 24) << "progressive " << progressive;
    }
    Image grey;
    std::string err;
    ASSERT_TRUE(decode(encode(16, 8, false, true), grey, err)) << err;
    // Grey 255 at the right edge lands in all three colour channels.
    EXPECT_EQ(grey.pixel(15, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// Stray bytes before a marker and a last scan cut short are what libjpeg calls
// warnings: the picture still comes out whole.
TEST(Jpeg, ToleratesStrayBytesAndAShortLastScan) {
    std::vector<uint8_t> j = encode(64, 48, true);
    std::vector<size_t> sos = markers(j, 0xDA);
    ASSERT_GE(sos.size(), 3u);

    std::vector<uint8_t> stray = j;
    const uint8_t junk[] = {0x00, 0x17, 0x42};
    stray.insert(stray.begin() + long(sos[1]), junk, junk + sizeof junk);
    Image img;
    std::string err;
    ASSERT_TRUE(decode(stray, img, err)) << err;
    EXPECT_EQ(img.width, 64u);
    EXPECT_EQ(img.height, 48u);
    EXPECT_LT(worstTexel(img), 24);

    // Cut halfway into the last scan's data; no end marker either.
    size_t last = sos.back();
    std::vector<uint8_t> cut(j.begin(), j.begin() + long(last + (j.size() - last) / 2));
    ASSERT_TRUE(decode(cut, img, err)) << err;
    EXPECT_EQ(img.width, 64u);
    // The last scan refines the finest bits only: the picture stays close.
    EXPECT_LT(worstTexel(img), 48);
}

TEST(Jpeg, FatalDamageFailsWithAReason) {
    std::vector<uint8_t> j = encode(16, 16, false);
    std::vector<size_t> sof = markers(j, 0xC0);
    ASSERT_EQ(sof.size(), 1u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> header(j.begin(), j.begin() + long(sof[0] + 6));
    std::vector<uint8_t> zeroSize = j;
    zeroSize[sof[0] + 5] = zeroSize[sof[0] + 6] = 0;  // height 0
    std::vector<uint8_t> huge = j;
    huge[sof[0] + 7] = 0x4E;  // width 20000: libjpeg would take it, our limit does not
    huge[sof[0] + 8] = 0x20;
    std::vector<uint8_t> badPrecision = j;
    badPrecision[sof[0] + 4] = 3;
    std::vector<uint8_t> filled = j;
    filled.insert(filled.begin(), {0xFF, 0xFF});  // fill bytes before the start marker
    Case cases[] = {{"truncated header", header},
                    {"only the start marker", {0xFF, 0xD8, 0xFF}},
                    {"fill bytes before the start marker", filled},
                    {"zero height", zeroSize},
                    {"too wide", huge},
                    {"bad sample precision", badPrecision}};
    for (const Case& c : cases) {
        Image img;
        std::string err;
        EXPECT_FALSE(decode(c.bytes, img, err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        EXPECT_TRUE(img.texels.empty()) << c.what;
    }
    Image img;
    std::string err;
    EXPECT_FALSE(decode(huge, img, err));
    EXPECT_NE(err.find("more than supported"), std::string::npos) << err;
}
