/*
 * Tests swapYZ on a one-triangle mesh. Each test fills vertex elements through Fixture::set,
 * rebuilds the vertex cache with rebuildVertexCache, runs swapYZ through the EditContext, and then
 * reads the mesh back with Fixture::get or compares raw bytes. The checks pin the mapping (x, y,
 * z) to (-x, z, y) for positions, normals, tangents and binormals, while texture coordinates,
 * colours and indices stay as they were. The Messages sink gathers any message box the edit
 * raises, so a test can require that none appeared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "edit/swap_yz.h"
#include "mesh/vertex_access.h"

using namespace plat;

namespace {

// Holds each message box as "caption: text". The sink lambda captures this, so the Messages object
// must outlive every context that holds the sink.
struct Messages {
    std::vector<std::string> lines;
    MessageBoxFn sink() {
        return [this](const char* text, const char* caption) { lines.push_back(std::string(caption) + ": " + text); };
    }
};

// One triangle in layout 3 (position, normal, tangent, uv) with a selected vertex.
struct Fixture {
    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    Messages messages;
    // Declared after obj, cache, flags and messages so that those members are already constructed
    // when the context binds to them.
    EditContext ctx{obj, cache, flags, messages.sink()};

    explicit Fixture(const VertexElement* decl = standardLayout(true, false)) {
        obj.mesh = MeshBuffer::create(1, 3, kMeshManaged, decl);
        obj.materialCount = 1;
        obj.materials.resize(1);
        obj.xMaterials.resize(1);
        obj.textures.assign(1, nullptr);
        obj.materialDefs.assign(1, nullptr);
        // hasTangent follows the declaration, so a layout without a tangent element never asks the
        // edit to turn one.
        flags.hasTangent = declFind(decl, UsageTangent, 0) >= 0;
        // The index buffer holds 16-bit values, and the single face is 0, 1, 2.
        uint16_t* ib = static_cast<uint16_t*>(obj.mesh->lockIndices());
        ib[0] = 0, ib[1] = 1, ib[2] = 2;
        obj.mesh->unlockIndices();
    }
    // Writes the floats into the given element of vertex v under a vertex lock, and fails the test
    // when the layout has no such element.
    void set(uint32_t v, uint8_t usage, std::initializer_list<float> values) {
        VertexDataAccessor acc;
        acc.declaration = obj.mesh->declaration();
        acc.data = obj.mesh->lockVertices();
        ASSERT_TRUE(acc.findElement(0, usage, 0));
        std::vector<float> f(values);
        acc.write(0, v, f.data(), int(f.size()));
        obj.mesh->unlockVertices();
    }
    // Reads through vertices() without a lock; the accessor is only read from here.
    std::vector<float> get(uint32_t v, uint8_t usage, int count) {
        VertexDataAccessor acc;
        acc.declaration = obj.mesh->declaration();
        acc.data = const_cast<uint8_t*>(obj.mesh->vertices());
        EXPECT_TRUE(acc.findElement(0, usage, 0));
        std::vector<float> f(static_cast<size_t>(count), 0.0f);
        acc.read(0, v, f.data(), count);
        return f;
    }
    // Returns a copy of vertexCount times vertexSize bytes, so a snapshot taken before an edit can
    // be compared byte for byte with one taken after.
    std::vector<uint8_t> bytes() const {
        return {obj.mesh->vertices(), obj.mesh->vertices() + obj.mesh->vertexCount() * obj.mesh->vertexSize()};
    }
};

// Returns the unnormalized face normal (b - a) x (c - a); for example, a = (0,0,0), b = (1,0,0), c
// = (0,1,0) gives (0,0,1).
std::vector<float> cross(const float* a, const float* b, const float* c) {
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

}  // namespace

TEST(SwapYZ, HalfTurnOfPositionsNormalsTangentsKeepsTexCoordsAndFacing) {
    Fixture fx;
    fx.set(0, UsagePosition, {1, 2, 3});
    fx.set(1, UsagePosition, {4, -1, 0.5f});
    fx.set(2, UsagePosition, {-2, 0, 7});
    fx.set(0, UsageNormal, {0, 1, 0});
    fx.set(0, UsageTangent, {1, 0, 0});
    fx.set(0, UsageTexCoord, {0.25f, 0.75f});
    ASSERT_TRUE(rebuildVertexCache(fx.obj, fx.cache, true));
    std::vector<float> before = cross(fx.cache.vertexCache[0].position, fx.cache.vertexCache[1].position,
                                      fx.cache.vertexCache[2].position);
    // Set after the rebuild, so the later check proves that swapYZ keeps the zoom instead of
    // recomputing it.
    fx.cache.modelScale = 7.0f;
    fx.cache.vertexCache[1].flags = kVertexSelected;

    ASSERT_TRUE(swapYZ(fx.ctx));
    // Worked example: (1, 2, 3) has x negated and y and z exchanged, giving (-1, 3, 2).
    EXPECT_EQ(fx.get(0, UsagePosition, 3), (std::vector<float>{-1, 3, 2}));
    EXPECT_EQ(fx.get(0, UsageNormal, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(fx.get(0, UsageTangent, 3), (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(fx.get(0, UsageTexCoord, 2), (std::vector<float>{0.25f, 0.75f}));
    // The face keeps its index order; a rotation keeps the winding, so no reordering is needed.
    EXPECT_EQ(fx.obj.mesh->index(0, 1), 1u);

    // The working copy follows, keeps the zoom and loses the selection.
    EXPECT_EQ(fx.cache.vertexCache[0].position[1], 3.0f);
    EXPECT_EQ(fx.cache.vertexCache[0].normal[2], 1.0f);
    EXPECT_EQ(fx.cache.modelScale, 7.0f);
    EXPECT_EQ(fx.cache.vertexCache[1].flags, 0u);
    EXPECT_EQ(fx.cache.vertexCache[1].colour, 0xFFFF7F00u);

    // A rotation, not a mirror: the face normal turns with the vertices.
    std::vector<float> after = cross(fx.cache.vertexCache[0].position, fx.cache.vertexCache[1].position,
                                     fx.cache.vertexCache[2].position);
    // The matrix of (-x, z, y) has determinant +1, so the face normal turns by the same map; a
    // bare y-z exchange (determinant -1) would also flip its sign.
    EXPECT_EQ(after, (std::vector<float>{-before[0], before[2], before[1]}));
    EXPECT_TRUE(fx.messages.lines.empty());
}

TEST(SwapYZ, TwiceRestoresEveryByteIncludingSpecialValues) {
    // Negative zero, NaN, infinity, a denormal and a NaN with a payload pass only if every value
    // comes back bit for bit after two turns.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A file's own layout: binormal and colour beside the standard elements.
    const VertexElement decl[] = {
        {0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclColor, 0, UsageColor, 0},
        {0, 16, DeclFloat3, 0, UsageNormal, 0},  {0, 28, DeclFloat3, 0, UsageTangent, 0},
        {0, 40, DeclFloat3, 0, UsageBinormal, 0}, {0, 52, DeclFloat2, 0, UsageTexCoord, 0}, kDeclEnd};
    // Offsets in this layout: position 0, colour 12 (four bytes), normal 16, tangent 28, binormal
    // 40, texture coordinates 52.
    Fixture fx(decl);
    fx.set(0, UsagePosition, {-0.0f, nan, -inf});
    fx.set(1, UsagePosition, {1e-45f, -3.4e38f, 0.1f});
    fx.set(2, UsagePosition, {5, 6, 7});
    fx.set(0, UsageBinormal, {0, 0, 1});
    uint8_t* vb = fx.obj.mesh->lockVertices();
    std::memset(vb + 12, 0xAB, 4);  // colour of vertex 0
    uint32_t payloadNan = 0x7FC12345u;
    // Normal x of vertex 1 sits at vertexSize + 16.
    std::memcpy(vb + fx.obj.mesh->vertexSize() + 16, &payloadNan, 4);  // normal x of vertex 1
    fx.obj.mesh->unlockVertices();
    ASSERT_TRUE(rebuildVertexCache(fx.obj, fx.cache, true));
    const std::vector<uint8_t> original = fx.bytes();

    ASSERT_TRUE(swapYZ(fx.ctx));
    // The first turn must change the bytes, otherwise restoring them on the second turn would
    // prove nothing.
    EXPECT_NE(fx.bytes(), original);
    EXPECT_EQ(fx.get(0, UsageBinormal, 3), (std::vector<float>{-0.0f, 1, 0}));  // turned with the tangent
    EXPECT_EQ(std::memcmp(fx.obj.mesh->vertices() + 12, "\xAB\xAB\xAB\xAB", 4), 0);  // colour untouched
    ASSERT_TRUE(swapYZ(fx.ctx));
    EXPECT_EQ(fx.bytes(), original);
}

TEST(SwapYZ, TangentsOnlyWhenTheFlagsSaySoAndNothingWithoutAMesh) {
    Fixture fx;
    // The layout still has a tangent element, so leaving (1, 2, 3) unchanged shows that swapYZ
    // follows the flag, not the declaration.
    fx.flags.hasTangent = false;
    fx.set(0, UsageTangent, {1, 2, 3});
    ASSERT_TRUE(rebuildVertexCache(fx.obj, fx.cache, true));
    ASSERT_TRUE(swapYZ(fx.ctx));
    EXPECT_EQ(fx.get(0, UsageTangent, 3), (std::vector<float>{1, 2, 3}));

    PmMeshObj empty;
    MeshCache cache;
    LoadedMeshFlags flags;
    // The sink fails the test if called: with no mesh, swapYZ must return false without showing
    // any message.
    EditContext ctx{empty, cache, flags, [](const char*, const char*) { FAIL(); }};
    EXPECT_FALSE(swapYZ(ctx));
}
