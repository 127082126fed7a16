// Draw paths of the device: batched immediate draws against one-by-one draws,
// mesh subsets with re-upload on change and bad indices, and render targets
// that read back like the back buffer.
#include <cstring>

#include "gfx_fixture.h"
#include "platform/gfx/device_impl.h"
#include "platform/gfx/math3d.h"
#include "platform/mesh/mesh_buffer.h"

using namespace gfxtest;
using namespace plat;

namespace {

// A fan of lines across the view, in clip space (identity transforms).
std::vector<CVertex> lineFan(int count) {
    std::vector<CVertex> v;
    for (int i = 0; i < count; ++i) {
        float t = float(i) / count;
        uint32_t c = 0xFF000000u | (uint32_t(t * 255) << 16) | (uint32_t((1 - t) * 255) << 8) | 0x40;
        v.push_back({-0.9f, -0.9f + 1.8f * t, 0.5f, c});
        v.push_back({0.9f, 0.9f - 1.8f * t, 0.5f, c});
    }
    return v;
}

}  // namespace

TEST_F(GfxTest, BatchedLineDrawsMatchOneDrawAndUseOneGlDraw) {
    flatState();
    auto lines = lineFan(40);
    device->setVertexFormat(kVtxPosition | kVtxColor);
    device->clear(kClearColor, 0xFF000000);
    device->drawUser(Primitive::LineList, 40, lines.data(), sizeof(CVertex));
    auto single = read();
    device->clear(kClearColor, 0xFF000000);
    uint64_t before = device->drawCallCount();
    for (int i = 0; i < 40; ++i) device->drawUser(Primitive::LineList, 1, &lines[size_t(i) * 2], sizeof(CVertex));
    auto batched = read();
    EXPECT_EQ(device->drawCallCount() - before, 1u);
    EXPECT_EQ(0, std::memcmp(single.data(), batched.data(), single.size() * sizeof(Px)));
    int lit = 0;
    for (const Px& p : batched) lit += p.r || p.g;
    EXPECT_GT(lit, 100);
    // A state change in between splits the batch but keeps the picture.
    device->clear(kClearColor, 0xFF000000);
    before = device->drawCallCount();
    for (int i = 0; i < 40; ++i) {
        device->setRenderState(RenderState::ZFunc, i % 2 ? CmpLessEqual : CmpAlways);
        device->drawUser(Primitive::LineList, 1, &lines[size_t(i) * 2], sizeof(CVertex));
    }
    auto split = read();
    EXPECT_EQ(device->drawCallCount() - before, 40u);
    EXPECT_EQ(0, std::memcmp(single.data(), split.data(), single.size() * sizeof(Px)));
}

// Kept blocks: the same pixels as drawUser, uploaded once per key, frame after
// frame, beside other kept blocks and ordinary draws; a new key draws anew.
TEST_F(GfxTest, KeptBlocksDrawLikeUserDrawsAndUploadOnce) {
    flatState();
    auto lines = lineFan(40);
    device->setVertexFormat(kVtxPosition | kVtxColor);
    device->clear(kClearColor, 0xFF000000);
    device->drawUser(Primitive::LineList, 20, lines.data(), sizeof(CVertex));
    quad(40, 30, 50, 40, 0xFF0000FF);
    device->setVertexFormat(kVtxPosition | kVtxColor);
    device->drawUser(Primitive::LineList, 20, &lines[40], sizeof(CVertex));
    auto want = read();
    for (int frame = 0; frame < 4; ++frame) {
        device->clear(kClearColor, 0xFF000000);
        device->setVertexFormat(kVtxPosition | kVtxColor);
        uint64_t calls = device->glCallCount();
        device->drawUserKept(Primitive::LineList, 20, lines.data(), 1001);
        quad(40, 30, 50, 40, 0xFF0000FF);
        device->setVertexFormat(kVtxPosition | kVtxColor);
        device->drawUserKept(Primitive::LineList, 20, &lines[40], 1002);
        auto got = read();
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(Px))) << "frame " << frame;
        if (frame > 1) {
            EXPECT_LT(device->glCallCount() - calls, 40u) << "frame " << frame;
        }
        device->present();
    }
    // The same bytes under a new key are drawn from a new block; an unknown
    // primitive type falls back to drawUser.
    device->clear(kClearColor, 0xFF000000);
    device->drawUserKept(Primitive::LineList, 40, lines.data(), 1003);
    device->drawUserKept(Primitive::LineStrip, 1, lines.data(), 1004);
    int lit = 0;
    for (const Px& p : read()) lit += p.r || p.g;
    EXPECT_GT(lit, 100);
}

TEST_F(GfxTest, StripsAndFansKeepTheirWindingWhenBatched) {
    flatState();
    device->setRenderState(RenderState::CullMode, CullCCW);
    // A clockwise strip of 4 triangles over pixels [4, 20) x [4, 12): every
    // triangle must survive culling.
    TVertex strip[6] = {{3.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},  {11.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                        {3.5f, 11.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {11.5f, 11.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                        {3.5f, 19.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {11.5f, 19.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    device->clear(kClearColor, 0xFF000000);
    device->setVertexFormat(kVtxPositionRhw | kVtxColor | kVtxTex1);
    device->drawUser(Primitive::TriangleStrip, 4, strip, sizeof(TVertex));
    quad(30, 4, 40, 12, 0xFFFFFFFF);  // a fan, batched with the strip
    auto img = read();
    int filled = 0;
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 12; ++x) filled += at(img, x, y).r == 255;
    EXPECT_EQ(filled, 8 * 16);
    EXPECT_EQ(at(img, 35, 8).r, 255);
}

namespace {

// Two quads side by side in clip space, subset 0 left and subset 1 right, with
// position + colour vertices.
std::unique_ptr<MeshBuffer> twoQuads() {
    VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclColor, 0, UsageColor, 0}, kDeclEnd};
    auto m = MeshBuffer::create(4, 8, 0, decl);
    struct V {
        float x, y, z;
        uint32_t c;
    };
    V* v = reinterpret_cast<V*>(m->lockVertices());
    const float xs[2][2] = {{-1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int q = 0; q < 2; ++q) {
        uint32_t c = q ? 0xFF00FF00 : 0xFFFF0000;
        v[q * 4 + 0] = {xs[q][0], 1, 0.5f, c};
        v[q * 4 + 1] = {xs[q][1], 1, 0.5f, c};
        v[q * 4 + 2] = {xs[q][0], -1, 0.5f, c};
        v[q * 4 + 3] = {xs[q][1], -1, 0.5f, c};
    }
    m->unlockVertices();
    uint16_t* ix = static_cast<uint16_t*>(m->lockIndices());
    const uint16_t faces[4][3] = {{0, 1, 2}, {4, 5, 6}, {2, 1, 3}, {6, 5, 7}};
    std::memcpy(ix, faces, sizeof faces);
    m->unlockIndices();
    uint32_t* attr = m->lockAttributes();
    attr[0] = 0, attr[1] = 1, attr[2] = 0, attr[3] = 1;  // interleaved on purpose
    m->unlockAttributes();
    return m;
}

}  // namespace

TEST_F(GfxTest, MeshSubsetsDrawTheirOwnFacesAndFollowEdits) {
    flatState();
    device->setRenderState(RenderState::CullMode, CullCCW);
    auto mesh = twoQuads();
    device->clear(kClearColor, 0xFF000000);
    device->drawSubset(*mesh, 1);
    auto img = read();
    EXPECT_TRUE(near(at(img, kW / 4, kH / 2), 0, 0, 0)) << "subset 0 not drawn";
    EXPECT_TRUE(near(at(img, 3 * kW / 4, kH / 2), 0, 255, 0)) << "subset 1 drawn whole";
    EXPECT_TRUE(near(at(img, 3 * kW / 4 + 8, kH / 2 + 8), 0, 255, 0));
    // Editing colours through a lock is seen on the next draw.
    struct V {
        float x, y, z;
        uint32_t c;
    };
    V* v = reinterpret_cast<V*>(mesh->lockVertices());
    for (int i = 0; i < 4; ++i) v[i].c = 0xFF0000FF;
    mesh->unlockVertices();
    device->drawSubset(*mesh, 0);
    EXPECT_TRUE(near(at(read(), kW / 4, kH / 2), 0, 0, 255));
    // A face pointing past the vertices is left out; the others still draw.
    uint16_t* ix = static_cast<uint16_t*>(mesh->lockIndices());
    ix[0] = 60000;
    mesh->unlockIndices();
    device->clear(kClearColor, 0xFF000000);
    device->drawSubset(*mesh, 0);
    device->drawSubset(*mesh, 7);  // no such subset: nothing
    img = read();
    EXPECT_TRUE(near(at(img, 2, 2), 0, 0, 0)) << "upper-left triangle dropped";
    EXPECT_TRUE(near(at(img, kW / 2 - 3, kH - 3), 0, 0, 255)) << "lower-right triangle kept";
    device->forgetMesh(mesh.get());
}

// Undo and redo hand the device whole meshes it has not drawn, with the faces
// of one it drew and forgot: the draw order comes back from then, but the
// vertices and any different faces must be the new mesh's own.
TEST_F(GfxTest, ForgottenMeshOrderIsReusedOnlyForTheSameFaces) {
    flatState();
    device->setRenderState(RenderState::CullMode, CullNone);
    auto first = twoQuads();
    device->clear(kClearColor, 0xFF000000);
    device->drawSubset(*first, 0);
    EXPECT_TRUE(near(at(read(), kW / 4, kH / 2), 255, 0, 0));
    device->forgetMesh(first.get());

    struct V {
        float x, y, z;
        uint32_t c;
    };
    // Same faces, other colours: the new colours show.
    auto same = twoQuads();
    V* v = reinterpret_cast<V*>(same->lockVertices());
    for (int i = 0; i < 8; ++i) v[i].c = 0xFF0000FF;
    same->unlockVertices();
    device->clear(kClearColor, 0xFF000000);
    device->drawSubset(*same, 0);
    EXPECT_TRUE(near(at(read(), kW / 4, kH / 2), 0, 0, 255));
    device->forgetMesh(same.get());

    // The same counts but subset 0 now holds the right quad's faces.
    auto moved = twoQuads();
    uint32_t* attr = moved->lockAttributes();
    attr[0] = 1, attr[1] = 0, attr[2] = 1, attr[3] = 0;
    moved->unlockAttributes();
    device->clear(kClearColor, 0xFF000000);
    device->drawSubset(*moved, 0);
    auto img = read();
    EXPECT_TRUE(near(at(img, kW / 4, kH / 2), 0, 0, 0)) << "left quad left subset 0";
    EXPECT_TRUE(near(at(img, 3 * kW / 4, kH / 2), 0, 255, 0)) << "right quad now in subset 0";
    device->forgetMesh(moved.get());
}

TEST_F(GfxTest, RenderTargetReadsBackLikeTheBackBufferAndSamplesUpright) {
    auto scene = [&] {
        flatState();
        device->clear(kClearColor | kClearDepth, 0xFF102030);
        quad(2, 3, 20, 9, 0xFFFF0000);
        quad(40, 30, 60, 45, 0xFF00FF00);
        TVertex tri[3] = {{30, 5, 0.5f, 1, 0xFFFFFF00, 0, 0}, {50, 20, 0.5f, 1, 0xFF00FFFF, 0, 0},
                          {25, 25, 0.5f, 1, 0xFFFF00FF, 0, 0}};
        device->drawUser(Primitive::TriangleList, 1, tri, sizeof(TVertex));
    };
    scene();
    auto back = read();
    GfxTexture* rt = device->createTexture(kW, kH, 1, kUsageRenderTarget, Pool::Default);
    ASSERT_NE(rt, nullptr);
    DepthSurface* depth = device->createDepthSurface(kW, kH);
    ASSERT_NE(depth, nullptr);
    device->setRenderTarget(rt);
    device->setDepthSurface(depth);
    EXPECT_EQ(device->getViewport().width, kW);
    scene();
    auto target = read();
    EXPECT_EQ(0, std::memcmp(back.data(), target.data(), back.size() * sizeof(Px)));
    // Copy the target to the back buffer with a pre-transformed full-view quad
    // (the way a post-process presents its scene): the picture must not flip.
    device->setRenderTarget(nullptr);
    device->setDepthSurface(nullptr);
    device->clear(kClearColor, 0xFF000000);
    device->setTexture(0, rt);
    device->setStageState(0, StageState::ColorArg2, ArgDiffuse);
    device->setSamplerState(0, SamplerState::MinFilter, FilterPoint);
    device->setSamplerState(0, SamplerState::MagFilter, FilterPoint);
    quad(0, 0, kW, kH, 0xFFFFFFFF);
    auto copied = read();
    device->setTexture(0, nullptr);
    int diff = 0;
    for (size_t i = 0; i < back.size(); ++i)
        diff += back[i].r != copied[i].r || back[i].g != copied[i].g || back[i].b != copied[i].b;
    EXPECT_EQ(diff, 0);
    rt->release();
    depth->release();
}

// Hundreds of immediate draws with no present between them (a render-to-texture
// loop, read backs) keep a bounded set of vertex buffers and draw what they
// were given, each its own vertices.
TEST_F(GfxTest, ManyDrawsWithoutPresentKeepFewBuffersAndTheirOwnVertices) {
    flatState();
    device->clear(kClearColor, 0xFF000000);
    for (int i = 0; i < 300; ++i) {
        // A changed texture factor ends the batch: one upload per quad.
        device->setRenderState(RenderState::TextureFactor, 0xFF000000u | uint32_t(i));
        int x = i % kW, y = (i / kW) * 2;
        quad(float(x), float(y), float(x + 1), float(y + 1), 0xFF000000u | uint32_t(i + 1) << 8);
    }
    auto img = read();
    for (int i = 0; i < 300; ++i) {
        Px p = at(img, i % kW, (i / kW) * 2);
        EXPECT_EQ(int(p.g), (i + 1) & 0xFF) << i;
    }
    EXPECT_LE(DeviceInternals::of(*device).streamBuffers.size(), 16u);
}
