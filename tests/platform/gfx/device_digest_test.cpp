// Frame digests: a dry run draws nothing, restores the states it changed, and
// its hash changes with anything that changes the image.
#include "gfx_fixture.h"
#include <functional>
#include <set>

#include "platform/gfx/math3d.h"
#include "platform/mesh/mesh_buffer.h"
#include "platform/resource.h"

using namespace gfxtest;
using namespace plat;

namespace {

// The fixture sets up a 2x2 white texture and a one-triangle mesh. frame() clears, draws a
// textured quad, draws the untextured triangle and presents, and digest() wraps frame() in a dry
// run. quadRight and clearColor are fields so tests can change what the frame draws.
struct DigestTest : GfxTest {
    GfxTexture* tex = nullptr;
    std::unique_ptr<MeshBuffer> mesh;
    float quadRight = 20;
    uint32_t clearColor = 0xFF102030;

    void SetUp() override {
        GfxTest::SetUp();
        // Sixteen bytes are four 4-byte texels.
        const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        tex = device->createTextureFromPixels(2, 2, white, 8);
        VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, kDeclEnd};
        mesh = MeshBuffer::create(1, 3, 0, decl);
        float* v = reinterpret_cast<float*>(mesh->lockVertices());
        const float tri[9] = {-1, -1, 0.5f, 0, 1, 0.5f, 1, -1, 0.5f};
        std::copy(tri, tri + 9, v);
        mesh->unlockVertices();
        uint16_t* i = static_cast<uint16_t*>(mesh->lockIndices());
        i[0] = 0, i[1] = 1, i[2] = 2;
        mesh->unlockIndices();
    }
    void TearDown() override {
        // The mesh is forgotten by the device before the member unique_ptr frees it after
        // TearDown.
        device->forgetMesh(mesh.get());
        safeRelease(tex);
        GfxTest::TearDown();
    }

    void frame() {
        flatState();
        device->clear(kClearColor, clearColor);
        device->setTexture(0, tex);
        quad(2, 2, quadRight, 20, 0xFFFFFFFF);
        device->setTexture(0, nullptr);
        device->drawSubset(*mesh, 0);
        device->present();
    }
    uint64_t digest() {
        device->beginDigest();
        frame();
        return device->endDigest();
    }
};

TEST_F(DigestTest, EqualFramesHashEqualAndTheDryRunDrawsNothing) {
    frame();  // on screen: the quad over the clear colour
    auto shown = read();
    uint64_t a = digest();
    EXPECT_NE(a, 0u);
    // A second dry run of the same frame must hash the same, so nothing in the hash depends on
    // call count or time.
    EXPECT_EQ(digest(), a);

    clearColor = 0xFFFF0000;
    device->setRenderState(RenderState::FogEnable, 0);
    device->beginDigest();
    // FogEnable is 0 before the dry run and set to 1 inside it; after endDigest it must read 0
    // again.
    device->setRenderState(RenderState::FogEnable, 1);
    frame();
    uint8_t px[4];
    // Reading pixels is refused during a dry run.
    EXPECT_FALSE(device->readPixels(0, 0, 1, 1, px));
    EXPECT_NE(device->endDigest(), a);
    EXPECT_EQ(device->getRenderState(RenderState::FogEnable), 0u) << "states of the dry run are put back";
    // A pixel only the clear colour reaches (top right: outside the quad and
    // the triangle), so a dry run that cleared in red would show there.
    ASSERT_TRUE(near(at(shown, kW - 2, 1), 0x10, 0x20, 0x30, 0)) << "probe must be the clear colour";
    auto after = read();
    EXPECT_TRUE(near(at(after, kW - 2, 1), 0x10, 0x20, 0x30, 0)) << "the dry run left the back buffer alone";
}

// Changes are never undone, so each hash must differ from all earlier ones, not only from base.
TEST_F(DigestTest, ChangesThatChangeTheImageChangeTheHash) {
    const uint64_t base = digest();
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"vertex bytes", [&] { quadRight = 21; }},
        {"a render state", [&] { device->setRenderState(RenderState::AlphaBlendEnable, 1); }},
        {"a transform", [&] { device->setTransform(TransformKind::View, translation(0, 0, 1)); }},
        {"texture texels", [&] {
             uint32_t pitch;
             uint8_t* p = tex->lock(&pitch);
             p[0] = 0;
             tex->unlock();
         }},
        {"mesh vertices", [&] {
             mesh->lockVertices()[0] = 1;
             mesh->unlockVertices();
         }},
    };
    std::set<uint64_t> seen{base};
    for (const Case& c : cases) {
        c.change();
        uint64_t h = digest();
        EXPECT_TRUE(seen.insert(h).second) << c.what;
        EXPECT_EQ(digest(), h) << c.what << ": stable once changed";
    }
}

TEST_F(DigestTest, AFrameAboutToBeLostHashesZero) {
    EXPECT_NE(digest(), 0u);
    // The pending present failure turns the dry run's hash to 0, and the loss stays pending for
    // the real present.
    device->failNextPresents(1);
    EXPECT_EQ(digest(), 0u);
    EXPECT_EQ(device->present(), GfxResult::DeviceLost) << "the dry run's present did not use up the loss";
}

}  // namespace
