// The GL state shadow: the same pixels as sending every state before each
// draw, far fewer GL calls, and nothing stale after a reset.
#include <functional>

#include "gfx_fixture.h"
#include "platform/gfx/device_impl.h"
#include "platform/mesh/mesh_buffer.h"
#include "platform/resource.h"

using namespace gfxtest;
using namespace plat;

namespace {

// A frame that changes most kinds of state between draws and goes back and
// forth between values, so a setter the shadow skipped wrongly shows.
void busyFrame(GfxDevice& d, GfxTexture* tex, GfxTexture* target, const MeshBuffer& mesh) {
    auto quad = [&d](float x0, float y0, float x1, float y1, uint32_t c) {
        TVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, c, 0, 0}, {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, c, 1, 0},
                        {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, c, 1, 1}, {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, c, 0, 1}};
        d.setVertexFormat(kVtxPositionRhw | kVtxColor | kVtxTex1);
        d.drawUser(Primitive::TriangleFan, 2, v, sizeof(TVertex));
    };
    d.setRenderState(RenderState::Lighting, 0);
    d.setRenderState(RenderState::CullMode, CullNone);
    d.clear(kClearColor | kClearDepth, 0xFF203040);
    // Into a render target, then that target as a texture.
    d.setRenderTarget(target);
    d.clear(kClearColor, 0xFF000000);
    quad(0, 0, 8, 8, 0xFFFF8000);
    d.setRenderTarget(nullptr);
    for (int i = 0; i < 6; ++i) {
        bool odd = i & 1;
        d.setRenderState(RenderState::AlphaBlendEnable, odd);
        d.setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
        d.setRenderState(RenderState::DestBlend, odd ? BlendInvSrcAlpha : BlendOne);
        d.setRenderState(RenderState::ZEnable, i % 3 == 0);
        d.setRenderState(RenderState::ZFunc, odd ? CmpLessEqual : CmpGreater);
        d.setSamplerState(0, SamplerState::MagFilter, odd ? FilterPoint : FilterLinear);
        d.setSamplerState(0, SamplerState::AddressU, odd ? AddressClamp : AddressMirror);
        d.setTexture(0, i % 3 == 2 ? target : odd ? tex : nullptr);
        d.setRenderStateF(RenderState::PointSize, float(1 + i));
        quad(float(2 + i * 9), 4, float(9 + i * 9), 20, odd ? 0x80FFFFFF : 0xFF00FF00 + uint32_t(i) * 40);
        d.setRenderState(RenderState::ZEnable, 0);
        TVertex points[2] = {{float(4 + i * 9), 30, 0.5f, 1, 0xFFFFFF00, 0, 0},
                             {float(6 + i * 9), 40, 0.5f, 1, 0xFF00FFFF, 1, 1}};
        d.drawUser(Primitive::PointList, 2, points, sizeof(TVertex));
    }
    d.setTexture(0, nullptr);
    d.setRenderState(RenderState::ZEnable, 1);
    d.setRenderState(RenderState::FillMode, FillWireframe);
    d.drawSubset(mesh, 0);
    d.setRenderState(RenderState::FillMode, FillSolid);
    d.drawMeshEdges(mesh, 0xFFFF00FF);
}

struct StateCacheTest : GfxTest {
    GfxTexture* tex = nullptr;
    GfxTexture* target = nullptr;
    std::unique_ptr<MeshBuffer> mesh;

    void make() {
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 64};
        tex = device->createTextureFromPixels(2, 2, texels, 8);
        target = device->createTexture(8, 8, 1, kUsageRenderTarget, Pool::Default);
        VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, kDeclEnd};
        mesh = MeshBuffer::create(1, 3, 0, decl);
        float* v = reinterpret_cast<float*>(mesh->lockVertices());
        const float tri[9] = {-0.8f, -0.8f, 0.5f, 0, 0.9f, 0.5f, 0.9f, -0.7f, 0.5f};
        std::copy(tri, tri + 9, v);
        mesh->unlockVertices();
        uint16_t* i = static_cast<uint16_t*>(mesh->lockIndices());
        i[0] = 0, i[1] = 1, i[2] = 2;
        mesh->unlockIndices();
    }
    void drop() {
        if (mesh) device->forgetMesh(mesh.get());
        safeRelease(tex);
        safeRelease(target);
    }
    void TearDown() override {
        if (device) drop();
        GfxTest::TearDown();
    }
    // Two frames (the second starts from the first's GL state), the last read
    // back; GL calls of the second frame in *calls.
    std::vector<Px> twoFrames(uint64_t* calls) {
        busyFrame(*device, tex, target, *mesh);
        device->present();
        uint64_t before = device->glCallCount();
        busyFrame(*device, tex, target, *mesh);
        auto img = read();
        *calls = device->glCallCount() - before;
        device->present();
        return img;
    }
};

}  // namespace

TEST_F(StateCacheTest, SamePixelsAsSendingEveryStateWithFewerCalls) {
    std::vector<Px> images[2];
    uint64_t calls[2] = {};
    for (int shadow = 0; shadow < 2; ++shadow) {
        DeviceParams p;
        p.shadowState = shadow == 1;
        if (device) drop();
        open(p);
        make();
        images[shadow] = twoFrames(&calls[shadow]);
    }
    int differ = 0;
    for (size_t i = 0; i < images[0].size(); ++i) {
        const Px &a = images[0][i], &b = images[1][i];
        differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_LT(calls[1] * 2, calls[0]) << "with the shadow " << calls[1] << " GL calls, without " << calls[0];
    // Something was drawn over the clear colour.
    int drawn = 0;
    for (const Px& p : images[1]) drawn += !near(p, 0x20, 0x30, 0x40, 0);
    EXPECT_GT(drawn, 300);
}

// A reset forgets what GL was believed to hold: here GL is changed behind the
// device's back (as a new context would start from other values), and after
// the loss and reset the default state must reach GL again.
TEST_F(StateCacheTest, ResetForgetsTheShadow) {
    make();
    flatState();
    device->clear(kClearColor, 0xFF000000);
    quad(0, 0, 4, 4, 0xFFFFFFFF);  // the shadow now holds blending off
    read();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);  // draws would leave the target untouched
    device->failNextPresents(1);
    EXPECT_EQ(device->present(), GfxResult::DeviceLost);
    EXPECT_EQ(device->reset(), GfxResult::Ok);
    safeRelease(target);  // Default pool: gone with the loss
    flatState();
    device->clear(kClearColor, 0xFF000000);
    quad(10, 10, 20, 20, 0xFFFF0000);
    EXPECT_TRUE(near(at(read(), 15, 15), 255, 0, 0));
}
