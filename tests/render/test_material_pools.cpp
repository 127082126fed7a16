// The shared pools, the default textures and pooled textures across a device reset.
#include <gtest/gtest.h>

#include <cstdio>

#include "material_test_support.h"
#include "render/material_file.h"
#include "test_support.h"
#include "winutil/path.h"

using namespace mattest;

namespace {
struct CountingPool : SharedResourceManagerBase<int*> {
    std::vector<int*> destroyed;
    ~CountingPool() override { clear(); }

protected:
    void destroyResource(int* r) override { destroyed.push_back(r); }
};
}  // namespace

TEST(ResourcePool, CountsAcquireReleaseAndClear) {
    int a = 0, b = 0, c = 0;
    CountingPool pool;
    EXPECT_EQ(pool.acquire("a"), nullptr);  // a miss, not an error
    pool.add("a", &a);
    pool.add("a", &b);        // present: unchanged
    pool.add("n", nullptr);   // null: not pooled
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.acquire("a"), &a);
    EXPECT_EQ(pool.acquire("a"), &a);
    pool.release(&a);
    pool.release(&a);
    EXPECT_TRUE(pool.destroyed.empty());
    pool.release(&a);  // the third reference: the add
    EXPECT_EQ(pool.destroyed, std::vector<int*>{&a});
    pool.release(&a);  // no entry holds it any more
    pool.release(&c);
    EXPECT_EQ(pool.destroyed.size(), 1u);

    pool.add("b", &b);
    pool.acquire("b");
    pool.retain(&b);  // a second owner of a pointer acquire gave out
    pool.retain(&c);  // held by no entry: ignored
    EXPECT_EQ(pool.countOf("b"), 3);
    pool.clear();
    EXPECT_EQ(pool.destroyed, (std::vector<int*>{&a, &b}));
    EXPECT_EQ(pool.size(), 0u);
}

TEST(DefaultTextures, FourSolidTexturesWithTheirRoles) {
    CpuRenderSystem r(false);
    struct Case {
        const char* key;
        uint32_t argb;
    } cases[] = {{"#def_D", 0xFF7F7F7F}, {"#def_N", 0x7F7F7FFF}, {"#def_S", 0x0F7F7F7F}, {"#def_E", 0x7F7F7F7F}};
    ASSERT_EQ(r.rs.texturePool.size(), 4u);
    for (const Case& c : cases) {
        plat::GfxTexture* t = r.rs.texturePool.entries().at(c.key).resource;
        ASSERT_NE(t, nullptr) << c.key;
        EXPECT_EQ(t->width(), 8u);
        EXPECT_EQ(t->height(), 8u);
        EXPECT_EQ(t->levels(), 1u);
        EXPECT_EQ(t->pool(), plat::Pool::Managed);
        EXPECT_EQ(texel(t, 0, 0), c.argb) << c.key;
        EXPECT_EQ(texel(t, 7, 7), c.argb) << c.key;
        EXPECT_EQ(r.rs.texturePool.countOf(c.key), 1);
    }
    // The default normal decodes to about (0, 0, 1).
    const uint32_t n = texel(r.rs.texturePool.entries().at("#def_N").resource, 3, 3);
    EXPECT_NEAR(2.0 * ((n >> 16) & 0xFF) / 255 - 1, 0.0, 0.005);
    EXPECT_NEAR(2.0 * (n & 0xFF) / 255 - 1, 1.0, 1e-9);

    CpuTextureMaker failing;
    failing.failuresLeft = 3;
    RenderSystem other;
    other.textureMaker = &failing;
    EXPECT_FALSE(other.createDefaultTextures());
    RenderSystem none;
    EXPECT_FALSE(none.createDefaultTextures());

    plat::GfxTexture* grey = createSolidTexture(r.maker, 0xFF7F7F7F);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->width(), 4u);
    EXPECT_EQ(grey->levels(), 1u);
    EXPECT_EQ(texel(grey, 3, 3), 0xFF7F7F7Fu);
    grey->release();
}

TEST(DefaultTextures, ShutdownReleasesEverything) {
    const int live = CpuTexture::liveCount();
    const std::string dir = testsupport::tempDir();
    writePng(dir + "/d.png", solidImage(2, 2, 0xFF000000));
    testsupport::writeFile(dir + "/m.udt", udt("StdMid", "d.png\n!\n!\n!"));
    {
        CpuRenderSystem r(false);
        MaterialData* m = nullptr;
        ASSERT_TRUE(loadMaterialFileTo(nullptr, m, r.rs, (dir + "/m.udt").c_str()));
        r.rs.materialPool.acquire(WinUtil::canonicalKey((dir + "/m.udt").c_str()));  // count 2: clear ignores it
        EXPECT_EQ(CpuTexture::liveCount(), live + 5);
        r.rs.shutdownPools();
        EXPECT_EQ(r.rs.materialPool.size(), 0u);
        EXPECT_EQ(r.rs.texturePool.size(), 0u);
        EXPECT_EQ(CpuTexture::liveCount(), live);
    }
}

TEST(DeviceReset, PooledFileTexturesReloadAndMaterialsFollow) {
    const std::string dir = testsupport::tempDir();
    writePng(dir + "/d.png", solidImage(2, 2, 0xFF112233));
    writePng(dir + "/n.png", solidImage(2, 2, 0xFF8080FF));
    testsupport::writeFile(dir + "/a.udt", udt("StdMid", "d.png\nn.png\n!\n!"));
    testsupport::writeFile(dir + "/b.udt", udt("StdMid+", "D.PNG\n!\n!\n!"));
    CpuRenderSystem r(false);
    MaterialData *a = nullptr, *b = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(nullptr, a, r.rs, (dir + "/a.udt").c_str()));
    ASSERT_TRUE(loadMaterialFileTo(nullptr, b, r.rs, (dir + "/b.udt").c_str()));
    plat::GfxTexture* defD = r.rs.texturePool.entries().at("#def_D").resource;
    plat::GfxTexture* defS = b->specularMap;
    ASSERT_EQ(a->diffuseMap, b->diffuseMap);
    const std::string dKey = WinUtil::canonicalKey((dir + "/d.png").c_str());
    const std::string nKey = WinUtil::canonicalKey((dir + "/n.png").c_str());

    // The normal map's file disappears while the device is lost.
    r.rs.releasePooledTexturesOnLost();
    std::remove((dir + "/n.png").c_str());
    writePng(dir + "/d.png", solidImage(2, 2, 0xFF445566));
    const uint64_t reads = r.rs.mapFilesRead;
    r.rs.reloadPooledTexturesOnReset();
    EXPECT_EQ(r.rs.mapFilesRead, reads + 1);  // n.png is gone: stat fails before reading
    plat::GfxTexture* d = r.rs.texturePool.entries().at(dKey).resource;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texel(d, 0, 0), 0xFF445566u);
    EXPECT_EQ(a->diffuseMap, d);
    EXPECT_EQ(b->diffuseMap, d);
    EXPECT_EQ(a->normalMap, nullptr);
    EXPECT_EQ(r.rs.texturePool.entries().at(nKey).resource, nullptr);
    EXPECT_EQ(r.rs.texturePool.countOf(dKey), 2);
    EXPECT_EQ(r.rs.texturePool.entries().at("#def_D").resource, defD);  // "#" textures survive untouched
    EXPECT_EQ(b->specularMap, defS);

    // The file comes back: a material loaded now fills the empty entry; a reset
    // then re-points that material, but takes no material's empty map for it.
    writePng(dir + "/n.png", solidImage(2, 2, 0xFF8080FF));
    testsupport::writeFile(dir + "/c.udt", udt("StdMid", "!\nN.png\n!\n!"));
    MaterialData* c = nullptr;
    RecordingSink sink;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), c, r.rs, (dir + "/c.udt").c_str()));
    EXPECT_TRUE(sink.lines.empty());
    ASSERT_NE(c->normalMap, nullptr);
    EXPECT_EQ(c->normalMap, r.rs.texturePool.entries().at(nKey).resource);
    EXPECT_EQ(r.rs.texturePool.countOf(nKey), 2);
    r.rs.releasePooledTexturesOnLost();
    r.rs.releasePooledTexturesOnLost();  // twice before a reset: nothing freed twice
    r.rs.reloadPooledTexturesOnReset();
    EXPECT_NE(r.rs.texturePool.entries().at(nKey).resource, nullptr);
    EXPECT_EQ(c->normalMap, r.rs.texturePool.entries().at(nKey).resource);
    EXPECT_EQ(a->normalMap, nullptr);
    EXPECT_EQ(b->normalMap, r.rs.texturePool.entries().at("#def_N").resource);
    EXPECT_EQ(a->specularMap, nullptr);  // StdMid has no SpecularMap

    r.rs.giveBack(a);
    r.rs.giveBack(b);
    r.rs.giveBack(c);
    EXPECT_EQ(r.rs.texturePool.countOf(dKey), 0);
}

// A material given back for the last time stops being the one applied last:
// a new material at the same address must still be uploaded.
TEST(MaterialPool, FreeingTheAppliedMaterialForgetsIt) {
    const std::string dir = testsupport::tempDir(), path = dir + "/m.udt";
    CpuRenderSystem r(false);
    testsupport::writeFile(path, udt("StdSimple"));
    RecordingSink sink;
    MaterialData* m = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), m, r.rs, path.c_str()));
    r.rs.retain(m);  // a second owner (an undo state)
    r.rs.currentMaterial = m;  // as applyMaterial leaves it
    r.rs.giveBack(m);
    EXPECT_EQ(r.rs.currentMaterial, m) << "still pooled: still the applied one";
    r.rs.giveBack(m);
    EXPECT_EQ(r.rs.currentMaterial, nullptr);
    EXPECT_EQ(r.rs.materialPool.size(), 0u);
}
