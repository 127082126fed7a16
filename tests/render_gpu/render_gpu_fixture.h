// Fixture of the renderer tests: a headless device (EGL surfaceless), a quad
// mesh facing an orthographic camera, solid textures, and a renderer started
// on them. Skips without EGL, except under CI, where it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame/messages.h"
#include "platform/gfx/device.h"
#include "platform/mesh/mesh_buffer.h"
#include "render/device_texture_maker.h"
#include "render/effect_resources.h"
#include "render/render_system.h"
#include "viewer/camera.h"

namespace rgpu {

constexpr int kSize = 32;

struct Rgba {
    int r, g, b, a;
};

// Vertex of the test quad: position, normal, tangent, two texture coordinate sets.
struct QuadVertex {
    float p[3], n[3], t[3], uv0[2], uv1[2];
};

struct Sink : MessageOutputInterface {
    void output(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class RenderGpu : public ::testing::Test {
protected:
    void SetUp() override {
        plat::DeviceParams params;
        params.width = params.height = kSize;
        std::string error;
        device = plat::GfxDevice::createHeadless(params, &error);
        if (!device) {
            if (std::getenv("CI")) FAIL() << "no headless device: " << error;
            GTEST_SKIP() << "no headless device: " << error;
        }
        // Eye 5 units before the quad, looking along +z; the view covers x, y in [-1, 1].
        camera.eyePosition = {0, 0, -5};
        camera.viewMatrix = plat::lookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        camera.projectionMatrix = plat::orthoLH(2, 2, 0.1f, 100);
        setNormal(0, 0, -1);
    }
    void TearDown() override {
        for (auto& r : renderers) r->shutdown();
        for (plat::GfxTexture* t : textures) t->release();
        if (device && mesh) device->forgetMesh(mesh.get());
    }

    // The quad (two clockwise faces, one subset) with every vertex normal (x, y, z).
    void setNormal(float x, float y, float z) {
        using namespace plat;
        const VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0},
                                      {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                      {0, 24, DeclFloat3, 0, UsageTangent, 0},
                                      {0, 36, DeclFloat2, 0, UsageTexCoord, 0},
                                      {0, 44, DeclFloat2, 0, UsageTexCoord, 1},
                                      kDeclEnd};
        if (device && mesh) device->forgetMesh(mesh.get());
        mesh = MeshBuffer::create(2, 4, 0, decl);
        auto* v = reinterpret_cast<QuadVertex*>(mesh->lockVertices());
        const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int i = 0; i < 4; ++i) {
            v[i] = QuadVertex{{corner[i][0], corner[i][1], 0}, {x, y, z}, {1, 0, 0},
                              {(corner[i][0] + 1) / 2, (1 - corner[i][1]) / 2},
                              {(corner[i][0] + 1) / 2, (1 - corner[i][1]) / 2}};
        }
        mesh->unlockVertices();
        auto* ix = static_cast<uint16_t*>(mesh->lockIndices());
        const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) ix[i] = faces[i];
        mesh->unlockIndices();
        uint32_t* attr = mesh->lockAttributes();
        attr[0] = attr[1] = 0;
        mesh->unlockAttributes();
    }

    // A Managed texture of w x h texels from packed ARGB values (row 0 on top).
    plat::GfxTexture* texture(unsigned w, unsigned h, const std::vector<uint32_t>& argb) {
        std::vector<uint8_t> bgra(size_t(w) * h * 4);
        for (size_t i = 0; i < argb.size() && i < size_t(w) * h; ++i)
            for (int c = 0; c < 4; ++c) bgra[i * 4 + size_t(c)] = uint8_t(argb[i] >> (8 * c));
        plat::GfxTexture* t = device->createTextureFromPixels(w, h, bgra.data(), w * 4, 1);
        textures.push_back(t);
        return t;
    }
    plat::GfxTexture* solid(uint32_t argb) { return texture(4, 4, std::vector<uint32_t>(16, argb)); }

    // A renderer the fixture shuts down before the device goes.
    RenderSystem& make() {
        renderers.push_back(std::make_unique<RenderSystem>());
        return *renderers.back();
    }

    // A renderer started in shader mode (optionally +QHDR) with this camera,
    // black lights and ambient, and no fog.
    bool start(RenderSystem& r, bool fixedPipeline = false, bool qhdr = false) {
        r.useQhdr = qhdr;
        Sink sink;
        if (!r.initialize(fixedPipeline, device.get(), kSize, kSize, &sink)) {
            for (auto& l : sink.lines) ADD_FAILURE() << l;
            return false;
        }
        r.setCamera(&camera);
        r.setCameraPosition();
        const float black[4] = {0, 0, 0, 1};
        r.setAmbient(black, black);
        return true;
    }

    // Clears, draws the quad with `m` and reads pixel (x, y).
    Rgba draw(RenderSystem& r, MaterialData* m, int x = kSize / 2, int y = kSize / 2,
              plat::Texture* extra = nullptr) {
        device->clear(plat::kClearColor | plat::kClearDepth, 0x00000000);
        r.drawMesh(*mesh, plat::Mat4{}, extra, 1, &m);
        return pixel(x, y);
    }
    Rgba pixel(int x, int y) {
        uint8_t px[4] = {};
        EXPECT_TRUE(device->readPixels(x, y, 1, 1, px));
        return Rgba{px[2], px[1], px[0], px[3]};
    }
    std::vector<uint8_t> image() {
        std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(device->readPixels(0, 0, kSize, kSize, out.data()));
        return out;
    }

    // A material of `typeName` with these maps and numbers (not pooled).
    static MaterialData material(const char* typeName, plat::GfxTexture* diffuse, float ambient = 0,
                                 std::vector<float> specular = {0, 0, 0, 16}, float gpv = 0) {
        MaterialData m;
        m.type = findMaterialType(typeName);
        m.ambient = ambient;
        for (int i = 0; i < 3; ++i) m.specular[i] = specular[size_t(i)];
        m.specularPower = specular[3];
        m.gpv = gpv;
        m.diffuseMap = diffuse;
        return m;
    }

    std::unique_ptr<plat::GfxDevice> device;
    std::unique_ptr<plat::MeshBuffer> mesh;
    Camera camera;
    std::vector<plat::GfxTexture*> textures;
    std::vector<std::unique_ptr<RenderSystem>> renderers;
};

inline ::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tol = 2) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol &&
        std::abs(got.a - want.a) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                         << "), want (" << want.r << ", " << want.g << ", " << want.b << ", "
                                         << want.a << ")";
}

}  // namespace rgpu
