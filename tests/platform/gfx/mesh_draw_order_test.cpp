// The GPU copy's draw order: every valid face once per order inside its
// subset's range, the mesh's face order kept in `original`, vertices renumbered
// by a permutation, and the order kept while only vertex data change. Then
// which draws may use the reordered faces.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>

#include "gfx_fixture.h"
#include "platform/gfx/device_impl.h"
#include "platform/mesh/mesh_buffer.h"

using namespace gfxtest;
using namespace plat;

namespace {

// A w x h grid of quads (two faces each) over (w+1)(h+1) vertices, attribute
// of face f = f % subsets; `bad` faces get an index past the vertices.
std::unique_ptr<MeshBuffer> grid(int w, int h, int subsets, std::set<uint32_t> bad = {}) {
    // Each vertex takes 16 bytes: a three-float position at offset 0 and a 4-byte colour at offset
    // 12, which is the stride the vertex loop below writes with.
    VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclColor, 0, UsageColor, 0}, kDeclEnd};
    // For grid(20, 15, 3) this gives 21 * 16 = 336 vertices and 2 * 20 * 15 = 600 faces; indices
    // are written as 16 bits, so vc + 5 must stay below 65536.
    const uint32_t vc = uint32_t((w + 1) * (h + 1)), fc = uint32_t(2 * w * h);
    auto m = MeshBuffer::create(fc, vc, 0, decl);
    uint8_t* v = m->lockVertices();
    for (uint32_t i = 0; i < vc; ++i) {
        // Vertex i sits at column i % (w + 1) and row i / (w + 1); with w = 2, vertex 4 is at (1,
        // 1).
        float p[3] = {float(i % uint32_t(w + 1)), float(i / uint32_t(w + 1)), 0};
        std::memcpy(v + i * 16, p, 12);
        // Alpha 0xFF with the vertex index in the low bits, so every vertex colour is opaque and
        // distinct.
        uint32_t c = 0xFF000000u | i;
        std::memcpy(v + i * 16 + 12, &c, 4);
    }
    m->unlockVertices();
    auto* idx = static_cast<uint16_t*>(m->lockIndices());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // a is the cell's top-left vertex, b the next one along the row, c the one below b and
            // d the one below a; for w = 2, cell (0, 0) gives faces (0, 1, 4) and (0, 4, 3).
            uint16_t a = uint16_t(y * (w + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + w + 2), d = uint16_t(a + w + 1);
            const uint16_t q[6] = {a, b, c, a, c, d};
            // Cell (x, y) owns faces 2 * (y * w + x) and the one after it, so its six indices
            // start at (y * w + x) * 6.
            std::copy(q, q + 6, idx + (y * w + x) * 6);
        }
    // Each bad face's second index becomes vc + 5, past the last vertex, which makes that face
    // invalid.
    for (uint32_t f : bad) idx[f * 3 + 1] = uint16_t(vc + 5);
    m->unlockIndices();
    uint32_t* attr = m->lockAttributes();
    // With three subsets, faces 1, 4, 7 and so on fall in subset 1.
    for (uint32_t f = 0; f < fc; ++f) attr[f] = f % uint32_t(subsets);
    m->unlockAttributes();
    return m;
}

TEST(MeshDrawOrder, EveryValidFaceOncePerOrderInItsSubset) {
    // 600 faces over 3 subsets; faces 4 and 100 are made invalid, and both lie in subset 1 because
    // 4 % 3 = 100 % 3 = 1.
    auto m = grid(20, 15, 3, {4, 100});
    MeshDrawOrder o;
    ASSERT_TRUE(buildMeshDrawOrder(*m, &o));
    const uint32_t vc = m->vertexCount(), fc = m->faceCount();
    // newToOld is a permutation; map GPU indices back to mesh vertices.
    std::vector<uint32_t> oldToNew(vc, ~0u);
    for (uint32_t i = 0; i < vc; ++i) {
        ASSERT_LT(o.newToOld[i], vc);
        // An entry that is out of range or repeated stops the test here, before any order is
        // checked.
        ASSERT_EQ(oldToNew[o.newToOld[i]], ~0u) << "vertex " << o.newToOld[i] << " twice";
        oldToNew[o.newToOld[i]] = i;
    }
    using Tri = std::array<uint32_t, 3>;
    auto canonical = [](Tri t) {  // same triangle, same winding, smallest first
        // Rotation keeps the cyclic order, so (5, 2, 9) matches (2, 9, 5) but not the reversed (2,
        // 5, 9); a flipped winding in the GPU copy is therefore caught.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        return t;
    };
    // Both the reordered and the original index lists must pass the same checks.
    for (const std::vector<uint32_t>* order : {&o.optimized, &o.original}) {
        // 598 valid faces with three indices each: 1794.
        ASSERT_EQ(order->size(), size_t(fc - 2) * 3);
        std::multiset<std::pair<uint32_t, Tri>> want, got;
        for (uint32_t f = 0; f < fc; ++f) {
            if (f == 4 || f == 100) continue;
            Tri t{m->index(f, 0), m->index(f, 1), m->index(f, 2)};
            // Triangles are paired with their subset and kept in a multiset, so a face that
            // appears twice or goes missing changes the result.
            want.insert({m->attributes()[f], canonical(t)});
        }
        // Each range gives the first index and the index count of one subset's triangles in the
        // order list.
        for (auto& [subset, range] : o.ranges)
            for (uint32_t i = range.first; i < range.first + range.second; i += 3) {
                // GPU indices are mapped back through newToOld so they compare against mesh vertex
                // numbers.
                Tri t{o.newToOld[(*order)[i]], o.newToOld[(*order)[i + 1]], o.newToOld[(*order)[i + 2]]};
                got.insert({subset, canonical(t)});
                // triangleSubset holds one entry per triangle, so index i belongs to triangle i /
                // 3.
                EXPECT_EQ(o.triangleSubset[i / 3], subset);
            }
        EXPECT_EQ(got, want);
    }
    // `original` keeps the mesh's face order within each subset.
    uint32_t place = o.ranges[1].first;
    for (uint32_t f = 1; f < fc; f += 3) {
        if (f == 4 || f == 100) continue;
        // Each subset-1 face comes from a different cell and starts at that cell's top-left vertex
        // a, so first vertices alone pin down the order.
        EXPECT_EQ(o.newToOld[o.original[place]], m->index(f, 0)) << "face " << f;
        place += 3;
    }
}

TEST(MeshDrawOrder, KeptWhileOnlyVerticesChange) {
    auto m = grid(8, 8, 1);
    MeshDrawOrder o;
    ASSERT_TRUE(buildMeshDrawOrder(*m, &o));
    // Changing a vertex byte leaves the topology alone, so the build returns false and the order
    // is kept.
    m->lockVertices()[0] = 7;
    m->unlockVertices();
    EXPECT_FALSE(buildMeshDrawOrder(*m, &o));
    auto* idx = static_cast<uint16_t*>(m->lockIndices());
    // Swapping two indices reverses face 0's winding, a topology change, so the order is built
    // again.
    std::swap(idx[0], idx[1]);
    m->unlockIndices();
    EXPECT_TRUE(buildMeshDrawOrder(*m, &o));
    // A changed attribute (subset 2 in a one-subset mesh) also forces a new build.
    m->lockAttributes()[3] = 2;
    m->unlockAttributes();
    EXPECT_TRUE(buildMeshDrawOrder(*m, &o));
}

TEST_F(GfxTest, ReorderedFacesOnlyWhereTheImageCannotTell) {
    auto m = grid(2, 2, 1);
    device->drawSubset(*m, 0);  // builds the GPU copy
    GfxDevice::Impl& d = DeviceInternals::of(*device);
    // meshes.at throws if the draw above did not create a GPU copy for m.
    GpuMesh& g = d.meshes.at(m.get());
    // Two 1x1 textures: one fully opaque and one with alpha 128.
    const uint8_t opaque[4] = {255, 255, 255, 255}, seeThrough[4] = {255, 255, 255, 128};
    GfxTexture* solid = device->createTextureFromPixels(1, 1, opaque, 4);
    GfxTexture* glass = device->createTextureFromPixels(1, 1, seeThrough, 4);
    struct Case {
        const char* what;
        std::function<void()> set;
        bool free;
    } cases[] = {
        {"depth test, no blending", [&] { device->setRenderState(RenderState::AlphaBlendEnable, 0); }, true},
        {"no depth writes", [&] { device->setRenderState(RenderState::ZWriteEnable, 0); }, false},
        {"blending, opaque vertex colours, no texture", [] {}, true},
        {"blending, opaque texture", [&] { device->setTexture(0, solid); }, true},
        {"blending, see-through texture", [&] { device->setTexture(0, glass); }, false},
        {"see-through texture not read for alpha",
         [&] {
             device->setTexture(0, glass);
             // Alpha now comes from the diffuse colour alone, so the see-through texture no longer
             // reaches the blend.
             device->setStageState(0, StageState::AlphaOp, OpSelectArg2);
             device->setStageState(0, StageState::AlphaArg2, ArgDiffuse);
         },
         true},
        {"lit, material alpha below 1",
         [&] {
             device->setRenderState(RenderState::Lighting, 1);
             // With vertex colour off, diffuse comes from the material, whose alpha is 0.5.
             device->setRenderState(RenderState::ColorVertex, 0);
             Material mat;
             mat.diffuse.a = 0.5f;
             device->setMaterial(mat);
         },
         false},
        {"other blend", [&] { device->setRenderState(RenderState::DestBlend, BlendOne); }, false},
    };
    // Each case starts from the same baseline (lighting off, depth test and depth writes on,
    // source-alpha blending, no texture, alpha = texture times diffuse), and c.set() changes one
    // thing, so no case leaks into the next.
    for (const Case& c : cases) {
        device->setRenderState(RenderState::Lighting, 0);
        device->setRenderState(RenderState::ZEnable, 1);
        device->setRenderState(RenderState::ZWriteEnable, 1);
        device->setRenderState(RenderState::AlphaBlendEnable, 1);
        device->setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
        device->setRenderState(RenderState::DestBlend, BlendInvSrcAlpha);
        device->setTexture(0, nullptr);
        device->setStageState(0, StageState::AlphaOp, OpModulate);
        device->setStageState(0, StageState::AlphaArg1, ArgTexture);
        device->setStageState(0, StageState::AlphaArg2, ArgDiffuse);
        c.set();
        EXPECT_EQ(d.orderFree(g), c.free) << c.what;
    }
    // Vertex colours with alpha below 255 under blending.
    uint8_t* v = m->lockVertices();
    // Byte 15 is the top byte of vertex 0's colour on a little-endian host, the byte that held
    // 0xFF; the redraw below lets the device see the change before orderFree is asked again.
    v[12 + 3] = 200;
    m->unlockVertices();
    device->setTexture(0, nullptr);
    device->drawSubset(*m, 0);
    EXPECT_FALSE(d.orderFree(d.meshes.at(m.get())));
    // Stage 0 is unbound and the mesh's GPU copy is dropped before the textures are released and m
    // is destroyed.
    device->setTexture(0, nullptr);
    device->forgetMesh(m.get());
    solid->release();
    glass->release();
}

}  // namespace

// Forgotten meshes' orders are kept newest first, within a count and a byte
// budget; the newest stays even when it alone is over the budget.
TEST(MeshDrawOrder, RetiredOrdersStayWithinTheirLimits) {
    // Each index counts as 4 bytes, so 10 indices cost 40 bytes against the budget.
    auto order = [](uint64_t key, size_t indices) {
        MeshDrawOrder o;
        o.valid = true;
        o.topologyKey = key;
        o.optimized.assign(indices, 0);
        return o;
    };
    auto keys = [](const std::deque<MeshDrawOrder>& d) {
        std::vector<uint64_t> k;
        for (const MeshDrawOrder& o : d) k.push_back(o.topologyKey);
        return k;
    };
    std::deque<MeshDrawOrder> retired;
    // Five 40-byte orders with a count limit of 3 and a budget of 1000: only the count limits
    // them, and the newest sits at the front.
    for (uint64_t k = 1; k <= 5; ++k) retireDrawOrder(&retired, order(k, 10), 3, 1000);
    EXPECT_EQ(keys(retired), (std::vector<uint64_t>{5, 4, 3})) << "count limit: oldest dropped";
    retireDrawOrder(&retired, MeshDrawOrder(), 3, 1000);  // not valid: not kept
    EXPECT_EQ(retired.size(), 3u);
    // 960 bytes plus 40 for key 5 is exactly 1000; keeping key 4 as well would make 1040, so it is
    // dropped.
    retireDrawOrder(&retired, order(6, 240), 3, 1000);  // 960 bytes: room for one more of 40
    EXPECT_EQ(keys(retired), (std::vector<uint64_t>{6, 5})) << "byte limit";
    // 1600 bytes on its own is over 1000, yet the newest order is kept and every older one is
    // dropped.
    retireDrawOrder(&retired, order(7, 400), 3, 1000);  // 1600 bytes alone
    EXPECT_EQ(keys(retired), (std::vector<uint64_t>{7}));
}
