/*
 * Tests vertex declarations (size, length, lookup, validity), the counts MeshBuffer::create
 * accepts, how writes through the vertex, index and attribute locks move the buffer's revision
 * counters, and how clone carries data into a new index width and layout. The last test writes a
 * one-face buffer, then checks that the clone keeps elements the two layouts share and zero-fills
 * the rest.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/mesh/mesh_buffer.h"

using namespace plat;

namespace {
// 12 + 12 + 8 = 32 bytes per vertex, which SizesAndLookup and the clone test expect.
const VertexElement kPosNormTex[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
    kDeclEnd,
};
// Clone target: TANGENT where the source has NORMAL and a three-float TEXCOORD, so 12 + 12 + 12 =
// 36 bytes.
const VertexElement kPosTanTex3[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageTangent, 0},
    {0, 24, DeclFloat3, 0, UsageTexCoord, 0},
    kDeclEnd,
};
}  // namespace

TEST(VertexDecl, SizesAndLookup) {
    EXPECT_EQ(declVertexSize(kPosNormTex, 0), 32u);
    EXPECT_EQ(declLength(kPosNormTex), 3);
    EXPECT_EQ(declFind(kPosNormTex, UsageTexCoord, 0), 2);
    EXPECT_EQ(declFind(kPosNormTex, UsageTexCoord, 1), -1);

    // Every slot is filled and there is no kDeclEnd, so length reports -1, size 0 and the
    // declaration is invalid.
    VertexElement noEnd[kMaxDeclElements];
    for (auto& e : noEnd) e = kPosNormTex[0];
    EXPECT_EQ(declLength(noEnd), -1);
    EXPECT_EQ(declVertexSize(noEnd, 0), 0u);
    EXPECT_FALSE(declIsValid(noEnd));

    // A second NORMAL with usage index 0 makes the declaration invalid.
    const VertexElement dup[] = {kPosNormTex[0], kPosNormTex[1], {0, 24, DeclFloat3, 0, UsageNormal, 0}, kDeclEnd};
    EXPECT_FALSE(declIsValid(dup));
}

TEST(MeshBuffer, CreateRejectsBadCountsAndDeclarations) {
    EXPECT_EQ(MeshBuffer::create(0, 3, 0, kPosNormTex), nullptr);
    EXPECT_EQ(MeshBuffer::create(1, 0, 0, kPosNormTex), nullptr);
    // Without kMeshIndex32 the largest index is 65535, so at most 65535 vertices are accepted.
    EXPECT_EQ(MeshBuffer::create(1, 65536, 0, kPosNormTex), nullptr);  // 16-bit indices cannot address it
    EXPECT_NE(MeshBuffer::create(1, 65535, 0, kPosNormTex), nullptr);
    EXPECT_NE(MeshBuffer::create(1, 65536, kMeshIndex32, kPosNormTex), nullptr);
    EXPECT_EQ(MeshBuffer::create(1, 0xFFFFFFFFu, kMeshIndex32, kPosNormTex), nullptr);
}

TEST(MeshBuffer, WritesPersistAndCloneCopiesSharedElements) {
    auto m = MeshBuffer::create(1, 3, kMeshManaged, kPosNormTex);
    ASSERT_TRUE(m);
    const uint64_t created = m->revision();
    EXPECT_EQ(m->vertexSize(), 32u);
    uint8_t* v = m->lockVertices();
    for (uint32_t i = 0; i < 3; ++i) {
        float vals[8] = {float(i), 1, 2, 0, 0, 1, 0.25f * i, 0.5f};
        std::memcpy(v + i * 32, vals, sizeof vals);
    }
    m->unlockVertices();
    auto* idx = static_cast<uint16_t*>(m->lockIndices());
    idx[0] = 0, idx[1] = 1, idx[2] = 2;
    m->unlockIndices();
    m->lockAttributes()[0] = 7;
    m->unlockAttributes();
    // Each lock has been unlocked, and each write lock has raised the revision.
    EXPECT_EQ(m->openLocks(), 0);
    EXPECT_GT(m->revision(), created);
    uint64_t written = m->revision();
    m->lockVertices(kLockReadOnly);
    m->unlockVertices();
    EXPECT_EQ(m->revision(), written);  // reading changes nothing
    // The topology revision follows the faces alone.
    const uint64_t faces = m->topologyRevision();
    m->lockVertices();
    m->unlockVertices();
    EXPECT_EQ(m->topologyRevision(), faces);
    m->lockAttributes();
    m->unlockAttributes();
    EXPECT_GT(m->topologyRevision(), faces);
    const uint64_t attributes = m->topologyRevision();
    m->lockIndices();
    m->unlockIndices();
    EXPECT_GT(m->topologyRevision(), attributes);

    // NORMAL has no match in the target and is dropped; TANGENT is absent from the source and is
    // zeroed.
    auto c = m->clone(kMeshIndex32, kPosTanTex3);
    ASSERT_TRUE(c);
    EXPECT_NE(c->revision(), m->revision());
    EXPECT_EQ(c->vertexSize(), 36u);
    EXPECT_TRUE(c->has32BitIndices());
    EXPECT_EQ(c->index(0, 2), 2u);
    EXPECT_EQ(c->attributes()[0], 7u);
    for (uint32_t i = 0; i < 3; ++i) {
        float got[9];
        std::memcpy(got, c->vertices() + i * 36, sizeof got);
        EXPECT_EQ(got[0], float(i));
        EXPECT_EQ(got[3], 0.f);  // tangent is new: zero
        EXPECT_EQ(got[6], 0.25f * i);  // FLOAT2 texcoord widened to FLOAT3
        EXPECT_EQ(got[7], 0.5f);
        EXPECT_EQ(got[8], 0.f);
    }
}
