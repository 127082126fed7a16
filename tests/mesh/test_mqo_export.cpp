/*
 * Tests the Metasequoia text exporter by building an edit session from raw vertex, index and
 * per-face attribute arrays and comparing writeMetasequoia's text byte for byte with expected
 * documents. Material lines are checked alone through a one-face mesh, and the built-in preview
 * plate shows how texture sets and options change face UVs. mqoOptionsFromText is checked against
 * its parsing rules. Refused inputs must leave the output string empty and leave files on disk as
 * they were. formatFixed must give exactly printf's "%.*f" bytes across special, tie and random
 * floats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mesh/mqo_export.h"
#include "mesh/vertex_access.h"
#include "test_support.h"
#include "../edit/edit_state.h"

using namespace plat;

namespace {

// Layout 2: position, normal, TEXCOORD 0, TEXCOORD 1.
struct V {
    // The byte copy into the locked vertex buffer assumes the layout's vertex stride equals
    // sizeof(V), ten floats or 40 bytes.
    float p[3], n[3], uv0[2], uv1[2];
};

// The state inherited from EditSession (obj, cache, flags, ctx, messages) is filled in the order
// the exporter reads it: mesh buffers first, then materials, then the vertex cache rebuilt from
// the finished mesh.
struct Session : EditSession {
    Session(const std::vector<V>& verts, const std::vector<uint16_t>& idx, const std::vector<uint32_t>& attributes,
            const std::vector<XMaterial>& materials) {
        // The face count is the index count divided by three, so six indices give two faces.
        obj.mesh = MeshBuffer::create(uint32_t(idx.size() / 3), uint32_t(verts.size()), kMeshManaged,
                                      standardLayout(false, true));
        std::memcpy(obj.mesh->lockVertices(), verts.data(), verts.size() * sizeof(V));
        obj.mesh->unlockVertices();
        // Indices are 16-bit, so each one takes 2 bytes; each face's attribute (its material
        // number) takes 4.
        std::memcpy(obj.mesh->lockIndices(), idx.data(), idx.size() * 2);
        obj.mesh->unlockIndices();
        std::memcpy(obj.mesh->lockAttributes(), attributes.data(), attributes.size() * 4);
        obj.mesh->unlockAttributes();
        setMaterials(materials);
        flags.hasSecondTexCoord = true;
        EXPECT_TRUE(rebuildVertexCache(obj, cache, true));
    }
    // The material arrays stay parallel, each sized to the material count; the texture and
    // definition slots hold nulls because no texture is loaded.
    void setMaterials(const std::vector<XMaterial>& materials) {
        obj.materialCount = uint32_t(materials.size());
        obj.xMaterials = materials;
        obj.materials.clear();
        for (const XMaterial& m : materials) obj.materials.push_back(m.colors);
        obj.textures.assign(materials.size(), nullptr);
        obj.materialDefs.assign(materials.size(), nullptr);
    }
    std::string document(const MqoExportOptions& o = {}) {
        std::string out, reason;
        // On failure the reason is printed and the returned text is whatever the exporter left;
        // the refusal test expects it to be empty.
        EXPECT_TRUE(writeMetasequoia(obj, cache, flags.hasSecondTexCoord, o, out, &reason)) << reason;
        return out;
    }
};

// hasTextureFile is true for any non-null name, even an empty one, which is still written as
// tex("").
XMaterial material(ColorValue d, ColorValue a, ColorValue s, ColorValue e, float power, const char* file = nullptr) {
    XMaterial m;
    m.colors = {d, a, s, e, power};
    m.hasTextureFile = file != nullptr;
    if (file) m.textureFile = file;
    return m;
}

// Three vertices and two faces over them in opposite windings; attributes {1, 0} give face 0
// material 1 and face 1 material 0. The first material's file name holds a single backslash.
std::unique_ptr<Session> tinyMesh() {
    std::vector<V> verts = {{{1, 2, 3}, {0, 0, 1}, {0.25f, 0.5f}, {0.125f, 1}},
                            {{-0.5f, 0, 1e-5f}, {0, 0, 1}, {1, 0}, {0, 0}},
                            {{0, 1, -2}, {0, 0, 1}, {0.3333f, 0.1f}, {-0.5f, 2}}};
    std::vector<XMaterial> mats = {
        material({0.8f, 0.4f, 0.2f, 1}, {0.1f, 0.2f, 0.3f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.1f, 0.1f, 0.1f, 1}, 20,
                 "tex\\skin.png"),
        material({0, 0, 0, 0.5f}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, 0)};
    return std::make_unique<Session>(verts, std::vector<uint16_t>{0, 1, 2, 2, 1, 0}, std::vector<uint32_t>{1, 0},
                                     mats);
}

// The material line of a one-material mesh.
std::string materialLine(const XMaterial& m) {
    // One vertex and one degenerate face 0,0,0 are enough for the exporter to write the material
    // block.
    Session s({{{0, 0, 0}, {0, 0, 1}, {0, 0}, {0, 0}}}, {0, 0, 0}, {0}, {m});
    std::string doc = s.document();
    size_t start = doc.find("\t\"mat0\"");
    // The line runs from its tab up to, but not including, the CRLF.
    return doc.substr(start, doc.find("\r\n", start) - start);
}

}  // namespace

TEST(MqoExport, WholeDocumentsOfATinyMesh) {
    auto s = tinyMesh();
    const std::string header =
        "Metasequoia Document\r\n"
        "Format Text Ver 1.0\r\n"
        "\r\n"
        "Material 2 {\r\n"
        "\t\"mat0\" shader(3) col(1.000 0.500 0.250 1.000) dif(0.800) amb(0.200) emi(0.171) spc(0.500) power(20.00) "
        "tex(\"tex\\skin.png\")\r\n"
        "\t\"mat1\" shader(3) col(0.000 0.000 0.000 0.500) dif(0.000) amb(0.000) emi(0.000) spc(1.000) power(0.00) "
        "tex(\"\")\r\n"
        "}\r\n"
        "Object \"obj0\" {\r\n"
        "\tvisible 15\r\n"
        "\tlocking 0\r\n"
        "\tshading 1\r\n"
        "\tfacet 89.0\r\n"
        "\tcolor 0.898 0.498 0.698\r\n"
        "\tcolor_type 0\r\n"
        "\tvertex 3 {\r\n";
    // Default options scale by 100, mirror z and use set 0: vertex (-0.5, 0, 1e-5) becomes
    // -50.0000 0.0000 -0.0010. Material 1 has black diffuse, so its emi is 0 even though its
    // emissive is 0.2.
    EXPECT_EQ(s->document(), header +
                                 "\t\t100.0000 200.0000 -300.0000\r\n"
                                 "\t\t-50.0000 0.0000 -0.0010\r\n"
                                 "\t\t0.0000 100.0000 200.0000\r\n"
                                 "\t}\r\n"
                                 "\tface 2 {\r\n"
                                 "\t\t3 V(0 1 2) M(1) UV(0.25000 0.50000 1.00000 0.00000 0.33330 0.10000)\r\n"
                                 "\t\t3 V(2 1 0) M(0) UV(0.33330 0.10000 1.00000 0.00000 0.25000 0.50000)\r\n"
                                 "\t}\r\n"
                                 "}\r\n"
                                 "Eof\r\n");
    MqoExportOptions o;
    o.scale = 1, o.mirrorZ = false, o.texCoordSet = 1;
    // With scale 1, no mirroring and set 1, positions come out raw and UVs come from uv1, e.g.
    // (0.125, 1) for vertex 0.
    EXPECT_EQ(s->document(o), header +
                                  "\t\t1.0000 2.0000 3.0000\r\n"
                                  "\t\t-0.5000 0.0000 0.0000\r\n"
                                  "\t\t0.0000 1.0000 -2.0000\r\n"
                                  "\t}\r\n"
                                  "\tface 2 {\r\n"
                                  "\t\t3 V(0 1 2) M(1) UV(0.12500 1.00000 0.00000 0.00000 -0.50000 2.00000)\r\n"
                                  "\t\t3 V(2 1 0) M(0) UV(-0.50000 2.00000 0.00000 0.00000 0.12500 1.00000)\r\n"
                                  "\t}\r\n"
                                  "}\r\n"
                                  "Eof\r\n");
    // A scale that is not a number reads as 0: every coordinate is zero (the
    // mirrored z of a positive z keeps printf's sign).
    o = mqoOptionsFromText("zero", "1", "0");
    // Vertex 1 at scale 0 gives x = -0.5 * 0 = -0.0, and the mirrored z gives -(1e-5 * 0) = -0.0;
    // both print as -0.0000.
    EXPECT_NE(s->document(o).find("\t\t0.0000 0.0000 -0.0000\r\n\t\t-0.0000 0.0000 -0.0000\r\n"), std::string::npos);
}

TEST(MqoExport, MaterialValues) {
    const ColorValue none{0, 0, 0, 1};
    struct Case {
        XMaterial m;
        const char* line;
    };
    const std::string longName(3000, 'n');
    // Worked example: diffuse (0.8, 0.4, 0.2) has largest component 0.8, so col is (1, 0.5, 0.25)
    // and dif is 0.8. emi is 0.1 * 0.8 / 0.4667, about 0.171, where 0.4667 is the diffuse average.
    // In the third case the power 12.345f rounds to 12.35.
    const Case cases[] = {
        // The worked example: colour scaled by its largest component, dif back to the
        // plain average, emissive scaled by the same k.
        {material({0.8f, 0.4f, 0.2f, 1}, none, none, {0.1f, 0.1f, 0.1f, 1}, 5),
         "col(1.000 0.500 0.250 1.000) dif(0.800) amb(0.000) emi(0.171) spc(0.000) power(5.00) tex(\"\")"},
        // Black diffuse: no scaling, k = 0.
        {material({0, 0, 0, 1}, {0.3f, 0.3f, 0.3f, 1}, none, {1, 1, 1, 1}, 0),
         "col(0.000 0.000 0.000 1.000) dif(0.000) amb(0.300) emi(0.000) spc(0.000) power(0.00) tex(\"\")"},
        // Alpha is never scaled; ambient and specular are plain averages.
        {material({0.5f, 0.25f, 0, 0.5f}, {0, 0.6f, 0, 1}, {0.25f, 0.5f, 0.75f, 1}, none, 12.345f, ""),
         "col(1.000 0.500 0.000 0.500) dif(0.500) amb(0.200) emi(0.000) spc(0.500) power(12.35) tex(\"\")"},
        // The largest component is negative: the colour is divided by it.
        {material({-0.5f, -1, -2, 1}, none, none, none, 1),
         "col(1.000 2.000 4.000 1.000) dif(-0.500) amb(0.000) emi(0.000) spc(0.000) power(1.00) tex(\"\")"},
        // The preview plate's material.
        {material({1, 1, 1, 1}, {0.3f, 0.3f, 0.3f, 1}, {0.25f, 0.25f, 0.25f, 1}, none, 32, ""),
         "col(1.000 1.000 1.000 1.000) dif(1.000) amb(0.300) emi(0.000) spc(0.250) power(32.00) tex(\"\")"},
    };
    // Each expected line is the tail after the fixed name and shader(3) prefix.
    for (const Case& c : cases) EXPECT_EQ(materialLine(c.m), std::string("\t\"mat0\" shader(3) ") + c.line);

    // A file name of any length is written whole; printf's %s ends at a NUL.
    XMaterial m = material({1, 1, 1, 1}, none, none, none, 0, longName.c_str());
    EXPECT_NE(materialLine(m).find("tex(\"" + longName + "\")"), std::string::npos);
    // This string is 7 bytes long with a NUL after "a.png"; the name is written only up to the
    // NUL.
    m.textureFile = std::string("a.png\0b", 7);
    EXPECT_NE(materialLine(m).find("tex(\"a.png\")"), std::string::npos);
}

TEST(MqoExport, PreviewPlate) {
    PmMeshObj obj;
    MeshCache cache;
    ASSERT_TRUE(fillPreviewPlate(obj));
    ASSERT_TRUE(rebuildVertexCache(obj, cache, true));
    std::string doc, reason;
    ASSERT_TRUE(writeMetasequoia(obj, cache, true, MqoExportOptions{}, doc, &reason)) << reason;
    EXPECT_NE(doc.find("\r\n\t\"mat0\" shader(3) col(1.000 1.000 1.000 1.000) dif(1.000) amb(0.300) emi(0.000) "
                       "spc(0.250) power(32.00) tex(\"\")\r\n}\r\n"),
              std::string::npos);
    // The plate's first vertex scales to -100 100, and its zero z prints as -0.0000 once mirrored
    // by default.
    EXPECT_NE(doc.find("\tvertex 8 {\r\n\t\t-100.0000 100.0000 -0.0000\r\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\tface 4 {\r\n\t\t3 V(0 1 2) M(0) UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000)"),
              std::string::npos);
    // The back faces tile their first set three times; the second set is plain.
    EXPECT_NE(doc.find("3 V(6 5 4) M(0) UV(0.00000 3.00000 0.00000 0.00000 3.00000 0.00000)"), std::string::npos);
    // The same plate with set 1 gives the back faces 1.0 where set 0 gave 3.0.
    ASSERT_TRUE(writeMetasequoia(obj, cache, true, mqoOptionsFromText("100.0", "1", "1"), doc, &reason));
    EXPECT_NE(doc.find("3 V(6 5 4) M(0) UV(0.00000 1.00000 0.00000 0.00000 1.00000 0.00000)"), std::string::npos);
}

TEST(MqoExport, OptionsReadAsTheDialogReadsThem) {
    struct Case {
        const char *scale, *mirror, *set;
        float wantScale;
        bool wantMirror;
        int32_t wantSet;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Parsing takes a leading number and ignores leading spaces and trailing text (" 2.5cm" gives
    // 2.5). A too-large scale becomes ±infinity, and a too-large set becomes INT32_MAX. Any
    // nonzero mirror number means true, while "", "-0" and "x1" read as zero.
    const Case cases[] = {
        {"100.0", "1", "0", 100, true, 0},        {"abc", "0", "1", 0, false, 1},
        {" 2.5cm", "7", " -1", 2.5f, true, -1},   {"1e999", "", "99999999999", inf, false, INT32_MAX},
        {"-1e39", "-0", "x1", -inf, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        MqoExportOptions o = mqoOptionsFromText(c.scale, c.mirror, c.set);
        EXPECT_EQ(o.scale, c.wantScale);
        EXPECT_EQ(o.mirrorZ, c.wantMirror);
        EXPECT_EQ(o.texCoordSet, c.wantSet);
    }
    // Default-constructed options must be the same as the dialog's starting values.
    MqoExportOptions defaults;
    EXPECT_EQ(defaults.scale, 100.0f);
    EXPECT_TRUE(defaults.mirrorZ);
    EXPECT_EQ(defaults.texCoordSet, 0);
}

TEST(MqoExport, RefusalsWriteNothingAndKeepAnExistingFile) {
    const std::string dir = testsupport::tempDir();
    struct Case {
        const char* what;
        std::function<void(Session&, MqoExportOptions&)> spoil;
        const char* reason;
    };
    // Face 1 spans cache indices 3..5, so setting index 4 to 3 points past the three vertices.
    // Dropping one cached vertex makes the cache disagree with the mesh.
    const Case cases[] = {
        {"set 1 without a second set", [](Session& s, MqoExportOptions& o) { s.flags.hasSecondTexCoord = false, o.texCoordSet = 1; },
         "set 1 does not exist"},
        {"set -1", [](Session&, MqoExportOptions& o) { o.texCoordSet = -1; }, "set -1 does not exist"},
        {"set 2", [](Session&, MqoExportOptions& o) { o.texCoordSet = 2; }, "set 2 does not exist"},
        {"quote in a file name", [](Session& s, MqoExportOptions&) { s.obj.xMaterials[0].textureFile = "a\"b.png"; },
         "material 0"},
        {"line break in a file name", [](Session& s, MqoExportOptions&) { s.obj.xMaterials[0].textureFile = "a\nb"; },
         "line break"},
        {"face past the vertices", [](Session& s, MqoExportOptions&) { s.cache.faceIndices[4] = 3; },
         "face 1 uses vertex 3"},
        {"stale working copy", [](Session& s, MqoExportOptions&) { s.cache.vertexCache.pop_back(); }, "does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = tinyMesh();
        MqoExportOptions o;
        // Each case spoils a fresh tinyMesh, so the spoils never stack and the message list starts
        // empty.
        c.spoil(*s, o);
        std::string doc = "junk", reason;
        EXPECT_FALSE(writeMetasequoia(s->obj, s->cache, s->flags.hasSecondTexCoord, o, doc, &reason));
        EXPECT_TRUE(doc.empty());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;

        // The same two paths are reused across cases; the existing file is rewritten each time so
        // every case starts from "keep me".
        const std::string fresh = dir + "/fresh.mqo", existing = dir + "/existing.mqo";
        testsupport::writeFile(existing, std::string("keep me"));
        EXPECT_FALSE(exportMetasequoia(s->ctx, fresh.c_str(), o));
        EXPECT_FALSE(exportMetasequoia(s->ctx, existing.c_str(), o));
        EXPECT_FALSE(testsupport::fileExists(fresh));
        auto kept = testsupport::readFile(existing);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
        // Two failed exports add exactly two messages, one per call.
        EXPECT_EQ(s->messages, std::vector<std::string>(2, "Failed: Failed to Export mesh to MQO"));
    }
    // Only the target appears: no temporary file is left beside it.
    auto s = tinyMesh();
    std::string reason;
    // A successful export must write exactly the bytes writeMetasequoia returns.
    ASSERT_TRUE(exportMetasequoia(s->ctx, (dir + "/ok.mqo").c_str(), MqoExportOptions{}, &reason)) << reason;
    auto bytes = testsupport::readFile(dir + "/ok.mqo");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), s->document());
    EXPECT_FALSE(exportMetasequoia(s->ctx, (dir + "/no/such/folder/x.mqo").c_str(), MqoExportOptions{}, &reason));
    EXPECT_NE(reason.find("no/such/folder"), std::string::npos) << reason;
    size_t files = 0;
    // Only regular files are counted: fresh.mqo and x.mqo must never appear, and neither may any
    // leftover temporary file.
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // existing.mqo and ok.mqo
}

TEST(MqoExport, FormatFixedGivesPrintfsBytes) {
    std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -2.5f, 0.125f, 0.375f, 1e-45f, -1e-45f, 1.17549435e-38f,
                                 3.40282347e38f, -3.40282347e38f, 16777216.0f, 16777217.0f, 1e10f, 123456.789f,
                                 0.00005f, 0.000049999f, 0.99999f, 9.99995f, 99999.99999f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    // Bit pattern per the trailing note; only its exact output is compared.
    uint32_t payload = 0x7F800001u;  // a signalling NaN with a payload
    float snan;
    std::memcpy(&snan, &payload, 4);
    values.push_back(snan);
    // Exact ties at every precision: k + 0.5 ulp of the last printed digit, where
    // the float holds it exactly (halves, quarters, eighths...).
    for (int k = 0; k < 64; ++k) values.push_back(float(k) / 64.0f), values.push_back(-float(k) / 2048.0f);
    // A fixed seed makes the 200000 draws repeatable.
    std::mt19937 rng(42);
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = rng();
        // Half the draws in the range meshes use, the rest anywhere.
        if (i % 2) bits = (bits & 0x807FFFFFu) | ((100u + bits % 60u) << 23);
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
    }
    size_t mismatches = 0;
    for (float v : values) {
        for (int decimals = 0; decimals <= 9; ++decimals) {
            // 512 bytes fits printf's widest output here: the largest float's 39 integer digits, a
            // sign and nine decimals. got has one byte beyond kFixedMaxChars for the terminator.
            char want[512], got[kFixedMaxChars + 1];
            std::snprintf(want, sizeof want, "%.*f", decimals, double(v));
            size_t n = formatFixed(got, v, decimals);
            // The length check must pass before got[n] is written, or that store could fall
            // outside the buffer.
            ASSERT_LE(n, kFixedMaxChars);
            got[n] = 0;
            // Every mismatch is counted, but only the first nine are printed.
            if (std::strcmp(want, got) != 0 && ++mismatches < 10) ADD_FAILURE() << want << " != " << got;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}
