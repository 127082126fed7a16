// The material samples: the showcase mesh loads with every material file, in
// both modes, with no message, and carries what its materials need.
#include <gtest/gtest.h>

#include "material_test_support.h"
#include "mesh/mesh_load.h"
#include "platform/mesh/vertex_decl.h"
#include "render/material_file.h"
#include "render/material_types.h"

using namespace mattest;

namespace {
// Cuts __FILE__ at its last '/' and climbs two directories, so the samples folder is found beside
// the tests folder wherever the build runs, as long as the compiler records the path with '/'
// separators.
std::string samplesDir() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../../samples";
}
}  // namespace

// Each mode gets a fresh CpuRenderSystem, so no pooled material or texture carries over from the
// shader pass into the fixed-pipeline pass.
TEST(MaterialSamples, ShowcaseLoadsEveryFamilyInBothModes) {
    for (bool fixedPipeline : {false, true}) {
        CpuRenderSystem r(fixedPipeline);
        PmMeshObj obj;
        obj.renderSystem = &r.rs;
        std::vector<std::string> messages;
        std::string error;
        // The mesh's own texture loader yields nothing, so every non-null diffuse map checked
        // below came from a material file.
        TextureFileLoader noTextures = [](const std::string&) -> plat::Texture* { return nullptr; };
        ASSERT_TRUE(loadMeshFile(obj, (samplesDir() + "/material_showcase.x").c_str(), noTextures,
                                 materialFileLoaderFor(r.rs), &messages, &error))
            << error;
        // The streamed message is only evaluated when the check fails, so messages[0] is read only
        // when the vector is non-empty.
        EXPECT_TRUE(messages.empty()) << messages[0];
        ASSERT_TRUE(obj.usesMaterialFiles);
        ASSERT_EQ(obj.materialCount, 6u);
        std::vector<std::string> types;
        bool needsTangent = false, needsSecond = false;
        // The flags OR together over all six materials: one type needing tangents or a second
        // coordinate set is enough.
        for (MaterialData* m : obj.materialDefs) {
            ASSERT_NE(m, nullptr);
            ASSERT_NE(m->diffuseMap, nullptr);
            types.push_back(MaterialTypeTable[m->type].name);
            needsTangent |= MaterialTypeTable[m->type].needsTangent;
            needsSecond |= MaterialTypeTable[m->type].needsSecondTexCoord;
        }
        EXPECT_EQ(types, (std::vector<std::string>{"StdFull", "CharMid+", "MapFull", "Toon", "Hair2", "PlainBright"}));
        const plat::VertexElement* decl = obj.mesh->declaration();
        // The declaration must carry each optional element exactly when some material asks for it,
        // neither missing nor extra.
        EXPECT_EQ(needsTangent, plat::declFind(decl, plat::UsageTangent, 0) >= 0);
        EXPECT_EQ(needsSecond, plat::declFind(decl, plat::UsageTexCoord, 1) >= 0);
        // Shader mode shares the stone maps between StdFull and MapFull.
        if (!fixedPipeline) {
            // Indices 0 and 2 are StdFull and MapFull in the order checked above.
            EXPECT_EQ(obj.materialDefs[0]->normalMap, obj.materialDefs[2]->normalMap);
            EXPECT_NE(obj.materialDefs[0]->normalMap, r.rs.texturePool.entries().at("#def_N").resource);
        }
        // Clearing the mesh gives its materials back, so the pool must end empty.
        obj.clear();
        EXPECT_EQ(r.rs.materialPool.size(), 0u);
    }
}
