// The status line as texts: what the font is asked to draw, where, with which
// flags and in which colour. A recording font stands in for the real one, so
// a wrong digit or a text one pixel off fails here by name, not as a few
// pixels of a picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/scene_draw.h"

using namespace plat;

namespace {

// One recorded drawText call: the text, its rectangle as passed, the flags and the colour.
struct DrawnText {
    std::string text;
    int left, top, right, bottom;
    uint32_t flags, color;
    // Every field must match, so an expectation pins both the position and the colour of each
    // text.
    bool operator==(const DrawnText& o) const {
        return text == o.text && left == o.left && top == o.top && right == o.right && bottom == o.bottom &&
               flags == o.flags && color == o.color;
    }
};

// Lets gtest print readable texts when two recorded lists differ.
std::ostream& operator<<(std::ostream& os, const DrawnText& t) {
    return os << "\"" << t.text << "\" (" << t.left << "," << t.top << ")-(" << t.right << "," << t.bottom
              << ") flags " << std::hex << t.flags << " colour " << t.color << std::dec;
}

// Records each call instead of drawing. It has fixed metrics: 12 pixels high and 7 pixels per
// character.
class RecordingFont final : public Font {
public:
    std::vector<DrawnText> drawn;
    int height() const override { return 12; }
    const std::string& faceFile() const override { return face_; }
    // A negative count means the text runs to its terminator; otherwise only the first count
    // characters are kept.
    int drawText(const char* text, int count, TextRect* rect, uint32_t flags, uint32_t color) override {
        std::string t = count < 0 ? std::string(text) : std::string(text, size_t(count));
        drawn.push_back({t, rect->left, rect->top, rect->right, rect->bottom, flags, color});
        return 12;
    }
    int measure(const char* text, int count) override { return 7 * (count < 0 ? int(std::string(text).size()) : count); }

private:
    std::string face_ = "recording";
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000;
// Left texts carry only the no-clip flag; right-aligned texts add the right flag.
constexpr uint32_t kLeft = kTextNoClip, kRight = kTextRight | kTextNoClip;
constexpr int kW = 800, kH = 600;

// Each text as the shadow (one pixel right and down, black) then the text.
std::vector<DrawnText> shadowed(const std::string& text, int l, int t, int r, int b, uint32_t flags,
                                uint32_t color) {
    // The shadow is drawn first, so the expected list holds the pair in that order.
    return {{text, l + 1, t + 1, r + 1, b + 1, flags, kBlack}, {text, l, t, r, b, flags, color}};
}

}  // namespace

// The lines sit 20 pixels apart from row 10: name at 10, counts at 30, warnings at 50. The
// right-aligned texts span 0 to kW - 10.
TEST(StatusText, EachLineAtItsPlaceInItsColour) {
    MeshCache cache;
    cache.vertexCount = 24;
    cache.faceCount = 12;
    struct Case {
        const char* what;
        bool loaded, standard, tangent, second, override_;
        std::string warnings;
        std::vector<std::vector<DrawnText>> want;
    } cases[] = {
        {"nothing loaded", false, true, false, false, false, "", {shadowed("empty", 10, 10, kW, kH, kLeft, kWhite)}},
        {"standard pipeline",
         true,
         true,
         false,
         false,
         false,
         " Need Tangent vectors!! ",  // not shown in the standard pipeline
         {shadowed("samples/cube.x (x0.92)", 10, 10, kW, kH, kLeft, kWhite),
          shadowed("Verts:24 Tris:12 ", 10, 30, kW, kH, kLeft, kWhite),
          shadowed("[Standard FixedPipeline]", 0, 30, kW - 10, kH, kRight, kWhite)}},
        {"tangents, second set, texture override",
         true,
         true,
         true,
         true,
         true,
         "",
         {shadowed("samples/cube.x (x0.92)", 10, 10, kW, kH, kLeft, kWhite),
          shadowed("Verts:24 Tris:12 +Tangent +2ndTexCoord ", 10, 30, kW, kH, kLeft, kWhite),
          shadowed("<Texture override>", 0, 10, kW - 10, kH, kRight, kWhite),
          shadowed("[Standard FixedPipeline]", 0, 30, kW - 10, kH, kRight, kWhite)}},
        {"renderer with a warning and a material override",
         true,
         false,
         false,
         false,
         true,
         " Need Tangent vectors!! ",
         {shadowed("samples/cube.x (x0.92)", 10, 10, kW, kH, kLeft, kWhite),
          shadowed("Verts:24 Tris:12 ", 10, 30, kW, kH, kLeft, kWhite),
          shadowed(" Need Tangent vectors!! ", 10, 50, kW, kH, kLeft, kRed),
          shadowed("<Material override>", 0, 10, kW - 10, kH, kRight, kWhite),
          shadowed("[Arkwell RenderSystem]", 0, 30, kW - 10, kH, kRight, kWhite)}},
    };
    // Each case uses a fresh font, so `drawn` holds only that case's calls.
    for (const Case& c : cases) {
        RecordingFont font;
        SceneState s;
        s.font = &font;
        s.clientWidth = kW;
        s.clientHeight = kH;
        s.meshLoaded = c.loaded;
        s.cache = &cache;
        s.currentFileName = "samples/cube.x";
        // The scale is printed with two decimals: 0.9166 shows as "x0.92".
        s.modelScale = 0.9166f;
        s.useStandardPipeline = c.standard;
        // In the second and fourth cases the mode name is shown bracketed on the right of the
        // counts row.
        s.modeName = c.standard ? "Standard FixedPipeline" : "Arkwell RenderSystem";
        s.hasTangent = c.tangent;
        s.hasSecondTexCoord = c.second;
        s.overrideActive = c.override_;
        s.warnings = c.warnings;
        drawStatus(s);
        std::vector<DrawnText> want;
        // The shadow/text pairs are flattened in case order; drawStatus must issue them in that
        // same order.
        for (const auto& pair : c.want) want.insert(want.end(), pair.begin(), pair.end());
        EXPECT_EQ(font.drawn, want) << c.what;
    }
}

// An empty file name still prints the scale, and an overlong warning string is cut to 255
// characters.
TEST(StatusText, WarningsAreCutToTheirBufferAndScaleIsRounded) {
    MeshCache cache;
    RecordingFont font;
    SceneState s;
    s.font = &font;
    s.clientWidth = kW;
    s.clientHeight = kH;
    s.meshLoaded = true;
    s.cache = &cache;
    s.currentFileName = "";
    s.modelScale = 56.5685f;
    s.useStandardPipeline = false;
    s.warnings = std::string(300, 'w');
    drawStatus(s);
    // Indices count shadow/text pairs: 0-1 name, 2-3 counts, 4-5 warning.
    ASSERT_GE(font.drawn.size(), 6u);
    // 56.5685 rounds to 56.57.
    EXPECT_EQ(font.drawn[1].text, " (x56.57)");  // the preview plate: empty name, then the scale
    EXPECT_EQ(font.drawn[5].text, std::string(255, 'w'));
    EXPECT_EQ(font.drawn[5].color, kRed);
}
