// The view font: fontconfig finds the face, FreeType rasterises glyphs into an
// atlas texture, and text is drawn as pre-transformed quads, one GL draw per
// drawText call.
//
// Face choice: "DejaVu Sans Mono" by family name; if fontconfig's best match is
// another family, any face fontconfig reports as monospace; otherwise creation
// fails with a message. Size: the em is scaled so that ascender + descender
// fits the requested pixel height; the baseline sits so the glyph box is
// centred in the line.
//
// Atlas: 512 x 512 A8R8G8B8 (white, alpha = coverage), Managed pool, shelf
// packing; when full it is emptied and refilled with the glyphs of the text at
// hand. A glyph larger than the atlas is skipped. Quads sit on whole pixels and
// sample with point filtering, so glyphs come out exactly as FreeType drew them.
//
// The font is a client of the device like any other: it draws through its
// public calls and saves and restores the states it changes (StateScope).
#include "font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "device.h"

namespace plat {

namespace {

constexpr unsigned kAtlasSize = 512;

// Next code point of UTF-8 text; invalid or truncated sequences give U+FFFD
// and consume one byte.
uint32_t nextCodePoint(const unsigned char* s, size_t n, size_t* i) {
    unsigned char c = s[*i];
    if (c < 0x80) {
        ++*i;
        return c;
    }
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || *i + len > n) {
        ++*i;
        return 0xFFFD;
    }
    uint32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[*i + k];
        if ((cc & 0xC0) != 0x80) {
            ++*i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++*i;
        return 0xFFFD;
    }
    *i += len;
    return cp;
}

std::string findFace(std::string* error) {
    if (!FcInit()) {
        if (error) *error = "fontconfig could not be initialised";
        return {};
    }
    auto match = [](const char* pattern, bool wantFamily, std::string* out) {
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
        if (!p) return false;
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult r;
        FcPattern* m = FcFontMatch(nullptr, p, &r);
        FcPatternDestroy(p);
        if (!m) return false;
        bool ok = false;
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int spacing = -1;
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
            if (wantFamily)
                ok = FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch &&
                     std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans Mono") == 0;
            else
                ok = FcPatternGetInteger(m, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO;
            if (ok) *out = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(m);
        return ok;
    };
    std::string file;
    if (match("DejaVu Sans Mono:weight=80", true, &file)) return file;
    if (match("monospace:spacing=mono:weight=80", false, &file)) return file;
    if (error) *error = "no monospace font found (install fonts-dejavu-core)";
    return {};
}

struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // atlas texels
    int left = 0, top = 0;           // bitmap offset from the pen and baseline
    int advance = 0;                 // pixels
    bool inAtlas = false;
};

struct TextVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

class FtFont final : public Font {
public:
    ~FtFont() override {
        safeRelease(atlas_);
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }

    bool init(GfxDevice& device, int height, std::string* error) {
        device_ = &device;
        height_ = height;
        faceFile_ = findFace(error);
        if (faceFile_.empty()) return false;
        if (FT_Init_FreeType(&lib_) != 0) {
            if (error) *error = "FreeType could not be initialised";
            return false;
        }
        if (FT_New_Face(lib_, faceFile_.c_str(), 0, &face_) != 0) {
            if (error) *error = "FreeType could not open " + faceFile_;
            return false;
        }
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(height));
        int asc = int(face_->size->metrics.ascender >> 6), desc = int(-(face_->size->metrics.descender >> 6));
        if (asc + desc > height && asc + desc > 0) {
            FT_Set_Pixel_Sizes(face_, 0, FT_UInt(std::max(1, height * height / (asc + desc))));
            asc = int(face_->size->metrics.ascender >> 6);
            desc = int(-(face_->size->metrics.descender >> 6));
        }
        baseline_ = (height - (asc + desc)) / 2 + asc;
        atlas_ = device.createTexture(kAtlasSize, kAtlasSize, 1, 0, Pool::Managed);
        if (!atlas_) {
            if (error) *error = "font atlas texture could not be created";
            return false;
        }
        return true;
    }

    int height() const override { return height_; }
    const std::string& faceFile() const override { return faceFile_; }

    int measure(const char* text, int count) override {
        if (!text) return 0;
        size_t n = count < 0 ? std::strlen(text) : size_t(count);
        int widest = 0, width = 0;
        for (size_t i = 0; i < n;) {
            uint32_t cp = nextCodePoint(reinterpret_cast<const unsigned char*>(text), n, &i);
            if (cp == '\n') {
                widest = std::max(widest, width);
                width = 0;
                continue;
            }
            width += glyph(cp).advance;
        }
        return std::max(widest, width);
    }

    int drawText(const char* text, int count, TextRect* rect, uint32_t flags, uint32_t color) override {
        if (!text || !rect) return 0;
        size_t n = count < 0 ? std::strlen(text) : size_t(count);
        if (n == 0) return 0;
        // Split into lines of code points; make sure every glyph is in the atlas.
        std::vector<std::vector<uint32_t>> lines(1);
        for (size_t i = 0; i < n;) {
            uint32_t cp = nextCodePoint(reinterpret_cast<const unsigned char*>(text), n, &i);
            if (cp == '\n') lines.emplace_back();
            else if (cp != '\r') lines.back().push_back(cp);
        }
        int total = int(lines.size()) * height_;
        std::vector<int> widths;
        int widest = 0;
        for (auto& l : lines) {
            int w = 0;
            for (uint32_t cp : l) w += glyph(cp).advance;
            widths.push_back(w);
            widest = std::max(widest, w);
        }
        int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
        int top = rect->top;
        if (flags & kTextVCenter) top = rect->top + (rh - total) / 2;
        else if (flags & kTextBottom) top = rect->bottom - total;
        if (flags & kTextCalcRect) {
            if (flags & kTextRight) rect->left = rect->right - widest;
            else if (flags & kTextCenter) rect->left = rect->left + (rw - widest) / 2;
            rect->right = rect->left + widest;
            rect->top = top;
            rect->bottom = top + total;
            return total;
        }
        if (!ensureInAtlas(lines)) return total;
        std::vector<TextVertex> quads;
        float inv = 1.0f / kAtlasSize;
        bool clip = !(flags & kTextNoClip);
        for (size_t li = 0; li < lines.size(); ++li) {
            int x = rect->left;
            if (flags & kTextRight) x = rect->right - widths[li];
            else if (flags & kTextCenter) x = rect->left + (rw - widths[li]) / 2;
            int base = top + int(li) * height_ + baseline_;
            for (uint32_t cp : lines[li]) {
                const Glyph& g = glyph(cp);
                int x0 = x + g.left, y0 = base - g.top, x1 = x0 + g.w, y1 = y0 + g.h;
                x += g.advance;
                if (g.w == 0 || g.h == 0 || !g.inAtlas) continue;
                float u0 = g.x * inv, v0 = g.y * inv, u1 = (g.x + g.w) * inv, v1 = (g.y + g.h) * inv;
                if (clip) {
                    int cx0 = std::max(x0, rect->left), cy0 = std::max(y0, rect->top);
                    int cx1 = std::min(x1, rect->right), cy1 = std::min(y1, rect->bottom);
                    if (cx0 >= cx1 || cy0 >= cy1) continue;
                    u0 += (cx0 - x0) * inv;
                    u1 -= (x1 - cx1) * inv;
                    v0 += (cy0 - y0) * inv;
                    v1 -= (y1 - cy1) * inv;
                    x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
                }
                // Pixel centres are whole coordinates: edges sit half a pixel before.
                float fx0 = x0 - 0.5f, fy0 = y0 - 0.5f, fx1 = x1 - 0.5f, fy1 = y1 - 0.5f;
                TextVertex a{fx0, fy0, 0.0f, 1.0f, color, u0, v0}, b{fx1, fy0, 0.0f, 1.0f, color, u1, v0};
                TextVertex c{fx1, fy1, 0.0f, 1.0f, color, u1, v1}, d{fx0, fy1, 0.0f, 1.0f, color, u0, v1};
                quads.insert(quads.end(), {a, b, c, a, c, d});
            }
        }
        if (!quads.empty()) submit(quads);
        return total;
    }

private:
    const Glyph& glyph(uint32_t cp) {
        auto it = glyphs_.find(cp);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        if (FT_Load_Char(face_, cp, FT_LOAD_DEFAULT) == 0) g.advance = int(face_->glyph->advance.x >> 6);
        return glyphs_.emplace(cp, g).first->second;
    }

    // Rasterises the glyphs of `lines` that are not yet in the atlas; empties
    // the atlas once when it fills up.
    bool ensureInAtlas(const std::vector<std::vector<uint32_t>>& lines) {
        bool any = false;
        for (int pass = 0; pass < 2; ++pass) {
            bool full = false;
            uint32_t pitch = 0;
            uint8_t* px = nullptr;
            for (auto& l : lines) {
                for (uint32_t cp : l) {
                    Glyph& g = const_cast<Glyph&>(glyph(cp));
                    if (g.inAtlas || g.advance < 0) continue;
                    if (FT_Load_Char(face_, cp, FT_LOAD_RENDER) != 0) continue;
                    const FT_Bitmap& bm = face_->glyph->bitmap;
                    int w = int(bm.width), h = int(bm.rows);
                    g.left = face_->glyph->bitmap_left;
                    g.top = face_->glyph->bitmap_top;
                    g.w = w;
                    g.h = h;
                    if (w == 0 || h == 0) {
                        g.inAtlas = true;
                        continue;
                    }
                    if (w + 1 > int(kAtlasSize) || h + 1 > int(kAtlasSize)) continue;  // never fits
                    if (penX_ + w + 1 > int(kAtlasSize)) {
                        penX_ = 0;
                        penY_ += shelf_ + 1;
                        shelf_ = 0;
                    }
                    if (penY_ + h + 1 > int(kAtlasSize)) {
                        full = true;
                        continue;
                    }
                    if (!px) px = atlas_->lock(&pitch, false);
                    if (!px) return false;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            uint8_t a = bm.buffer[y * bm.pitch + x];
                            uint8_t* t = px + size_t(penY_ + y) * pitch + size_t(penX_ + x) * 4;
                            t[0] = t[1] = t[2] = 255;
                            t[3] = a;
                        }
                    g.x = penX_;
                    g.y = penY_;
                    g.inAtlas = true;
                    penX_ += w + 1;
                    shelf_ = std::max(shelf_, h);
                    any = true;
                }
            }
            if (px) atlas_->unlock();
            if (!full) return true;
            // Start the atlas over: keep metrics, forget positions.
            for (auto& kv : glyphs_) kv.second.inAtlas = false;
            penX_ = penY_ = shelf_ = 0;
        }
        return any;
    }

    // Draws the quads with the font's own states through the device's public
    // calls, and puts back every state it changed, so the caller's state is
    // untouched (and a digest sees the text like any other draw).
    void submit(const std::vector<TextVertex>& quads) {
        GfxDevice& d = *device_;
        StateScope scope(d);
        scope.render(RenderState::ZEnable, 0);
        scope.render(RenderState::ZWriteEnable, 0);
        scope.render(RenderState::CullMode, CullNone);
        scope.render(RenderState::FillMode, FillSolid);
        scope.render(RenderState::Lighting, 0);
        scope.render(RenderState::FogEnable, 0);
        scope.render(RenderState::AlphaTestEnable, 0);
        scope.render(RenderState::AlphaBlendEnable, 1);
        scope.render(RenderState::SrcBlend, BlendSrcAlpha);
        scope.render(RenderState::DestBlend, BlendInvSrcAlpha);
        scope.render(RenderState::BlendOp, BlendOpAdd);
        // Glyph coverage times the text colour, in colour and alpha.
        scope.stage(0, StageState::ColorOp, OpModulate);
        scope.stage(0, StageState::ColorArg1, ArgTexture);
        scope.stage(0, StageState::ColorArg2, ArgDiffuse);
        scope.stage(0, StageState::AlphaOp, OpModulate);
        scope.stage(0, StageState::AlphaArg1, ArgTexture);
        scope.stage(0, StageState::AlphaArg2, ArgDiffuse);
        scope.stage(0, StageState::TexCoordIndex, 0);
        scope.stage(1, StageState::ColorOp, OpDisable);
        // Whole texels on whole pixels: glyphs exactly as FreeType drew them.
        scope.sampler(0, SamplerState::MinFilter, FilterPoint);
        scope.sampler(0, SamplerState::MagFilter, FilterPoint);
        scope.sampler(0, SamplerState::MipFilter, FilterNone);
        scope.sampler(0, SamplerState::AddressU, AddressClamp);
        scope.sampler(0, SamplerState::AddressV, AddressClamp);
        scope.texture(0, atlas_);
        scope.format(kVtxPositionRhw | kVtxColor | kVtxTex1);
        d.drawUser(Primitive::TriangleList, uint32_t(quads.size() / 3), quads.data(), sizeof(TextVertex));
    }

    // Sets states and remembers their old values; puts them back in reverse
    // order when it goes out of scope.
    class StateScope {
    public:
        explicit StateScope(GfxDevice& d) : d_(d) {}
        ~StateScope() {
            for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
                switch (it->kind) {
                    case Kind::Render: d_.setRenderState(RenderState(it->which), it->value); break;
                    case Kind::Stage: d_.setStageState(it->stage, StageState(it->which), it->value); break;
                    case Kind::Sampler: d_.setSamplerState(it->stage, SamplerState(it->which), it->value); break;
                }
            }
            d_.setTexture(0, savedTexture_);
            d_.setVertexFormat(savedFormat_);
        }
        StateScope(const StateScope&) = delete;
        StateScope& operator=(const StateScope&) = delete;

        void render(RenderState s, uint32_t v) {
            saved_.push_back({Kind::Render, 0, int(s), d_.getRenderState(s)});
            d_.setRenderState(s, v);
        }
        void stage(int stage, StageState s, uint32_t v) {
            saved_.push_back({Kind::Stage, stage, int(s), d_.getStageState(stage, s)});
            d_.setStageState(stage, s, v);
        }
        void sampler(int stage, SamplerState s, uint32_t v) {
            saved_.push_back({Kind::Sampler, stage, int(s), d_.getSamplerState(stage, s)});
            d_.setSamplerState(stage, s, v);
        }
        void texture(int stage, Texture* t) {
            savedTexture_ = d_.getTexture(stage);
            d_.setTexture(stage, t);
        }
        void format(uint32_t f) {
            savedFormat_ = d_.getVertexFormat();
            d_.setVertexFormat(f);
        }

    private:
        enum class Kind { Render, Stage, Sampler };
        struct Saved {
            Kind kind;
            int stage, which;
            uint32_t value;
        };
        GfxDevice& d_;
        std::vector<Saved> saved_;
        Texture* savedTexture_ = nullptr;
        uint32_t savedFormat_ = 0;
    };

    GfxDevice* device_ = nullptr;
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    GfxTexture* atlas_ = nullptr;
    std::string faceFile_;
    int height_ = 0, baseline_ = 0;
    int penX_ = 0, penY_ = 0, shelf_ = 0;
    std::unordered_map<uint32_t, Glyph> glyphs_;
};

}  // namespace

std::unique_ptr<Font> Font::create(GfxDevice& device, int pixelHeight, std::string* error) {
    if (pixelHeight < 4 || pixelHeight > 256) {
        if (error) *error = "font height " + std::to_string(pixelHeight) + " is outside 4..256";
        return nullptr;
    }
    auto f = std::make_unique<FtFont>();
    if (!f->init(device, pixelHeight, error)) return nullptr;
    return f;
}

}  // namespace plat
