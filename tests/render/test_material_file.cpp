// Material definition files: the format, the failures and their messages, keys
// and sharing, maps in both modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "material_test_support.h"
#include "render/material_file.h"
#include "render/material_types.h"
#include "render/text_file_loader.h"
#include "winutil/path.h"
#include "test_support.h"

using namespace mattest;
using testsupport::tempDir;
using testsupport::writeFile;

// Lookup is exact and case-sensitive, so a trailing space, the wrong case or an empty name all
// give -1. The returned index is the row of MaterialTypeTable checked below.
TEST(MaterialTypes, TableAndLookup) {
    EXPECT_EQ(findMaterialType("StdSimple"), 0);
    EXPECT_EQ(findMaterialType("StdMid+"), 2);
    EXPECT_EQ(findMaterialType("PlainBright"), 19);
    EXPECT_EQ(findMaterialType("\n_PlainOCR"), 20);
    EXPECT_EQ(findMaterialType("_PlainOCR"), -1);  // the line feed is part of the name
    EXPECT_EQ(findMaterialType("stdsimple"), -1);
    EXPECT_EQ(findMaterialType("StdSimple "), -1);
    EXPECT_EQ(findMaterialType(""), -1);
    EXPECT_STREQ(MaterialTypeTable[7].technique, "T_Char_Full");
    EXPECT_FALSE(MaterialTypeTable[7].usesGpv);  // the one character row without GPV
    EXPECT_TRUE(MaterialTypeTable[11].needsExtraTexture && MaterialTypeTable[11].needsSecondTexCoord);
    EXPECT_FALSE(MaterialTypeTable[18].lit);
    EXPECT_EQ(MaterialTypeTable[19].fixedCategory, kFixedBright);
}

TEST(TextFileLoader, LineEndsLongLinesAndMissingFiles) {
    const std::string dir = tempDir();
    TextFileLoader f;
    writeFile(dir + "/a.txt", "one\r\ntwo\n\nthree");
    ASSERT_TRUE(f.load((dir + "/a.txt").c_str()));
    EXPECT_EQ(f.lines, (std::vector<std::string>{"one", "two", "", "three"}));
    writeFile(dir + "/long.txt", std::string(3000, 'x') + "\nend\n");
    ASSERT_TRUE(f.load((dir + "/long.txt").c_str()));
    // The 3000-character line is cut into a 2047-character piece and a 953-character rest, each
    // counted as a line. The line feed after "end" adds no empty line.
    ASSERT_EQ(f.lines.size(), 3u);  // 2047 + 953 + "end"
    EXPECT_EQ(f.lines[0].size(), 2047u);
    EXPECT_EQ(f.lines[1].size(), 953u);
    writeFile(dir + "/empty.txt", "");
    EXPECT_TRUE(f.load((dir + "/empty.txt").c_str()));
    EXPECT_TRUE(f.lines.empty());
    // The lines are filled with stale text first to show that a failed load clears them rather
    // than keeping the previous contents.
    f.lines = {"stale"};
    EXPECT_FALSE(f.load((dir + "/missing.txt").c_str()));
    EXPECT_TRUE(f.lines.empty());
    EXPECT_FALSE(f.load(dir.c_str()));  // a folder is not a text file
}

// The same material is loaded with LF and then CRLF endings. Each pass gets its own render system
// so that pool counts never carry over between passes.
TEST(MaterialFile, ReadsEveryNumberAndIgnoresLinesAfterEof) {
    const std::string dir = tempDir();
    for (const char* eol : {"\n", "\r\n"}) {
        CpuRenderSystem r(false);
        const std::string path = dir + "/m" + (eol[1] ? "crlf" : "lf") + ".udt";
        // Text after the eof line must be ignored, so the load still succeeds and sends no
        // message.
        writeFile(path, udt("CharMid", "!\n!\n!\n!", "0.75\n0.1,0.2,0.3\n24\n-2.5", eol) + "trailing\nlines\n");
        RecordingSink sink;
        MaterialData* m = nullptr;
        ASSERT_TRUE(loadMaterialFileTo(sink.fn(), m, r.rs, path.c_str())) << eol[1];
        EXPECT_TRUE(sink.lines.empty());
        // 5 is CharMid's row in the type table.
        EXPECT_EQ(m->type, 5);
        EXPECT_FLOAT_EQ(m->ambient, 0.75f);
        EXPECT_FLOAT_EQ(m->specular[0], 0.1f);
        EXPECT_FLOAT_EQ(m->specular[1], 0.2f);
        EXPECT_FLOAT_EQ(m->specular[2], 0.3f);
        EXPECT_FLOAT_EQ(m->specularPower, 24);
        EXPECT_FLOAT_EQ(m->gpv, -2.5f);
        EXPECT_EQ(m->owner, &r.rs);
        // "!" lines in shader mode take the defaults from the pool.
        EXPECT_EQ(m->diffuseMap, r.rs.texturePool.entries().at("#def_D").resource);
        EXPECT_EQ(m->normalMap, r.rs.texturePool.entries().at("#def_N").resource);
        EXPECT_EQ(m->specularMap, nullptr);  // CharMid uses no SpecularMap
        EXPECT_EQ(m->fixedMaterial, nullptr);
        // The material came from the render system's pool, so it goes back through giveBack.
        r.rs.giveBack(m);
    }
}

// Each number is read the way the C library parses it: leading space is skipped and trailing junk
// ignored, a field that does not parse reads as 0, and exponent notation such as 1e1 is accepted.
TEST(MaterialFile, NumbersAsTheCLibraryReadsThem) {
    const std::string dir = tempDir(), path = dir + "/n.udt";
    CpuRenderSystem r(false);
    writeFile(path, udt("StdSimple", "!\n!\n!\n!", " 2.5xyz\n0.5,oops,0.25\nabc\n1e1"));
    RecordingSink sink;
    MaterialData* m = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), m, r.rs, path.c_str()));
    EXPECT_FLOAT_EQ(m->ambient, 2.5f);
    EXPECT_FLOAT_EQ(m->specular[0], 0.5f);
    EXPECT_FLOAT_EQ(m->specular[1], 0.0f);  // stops at the first part that does not parse
    EXPECT_FLOAT_EQ(m->specular[2], 0.0f);
    // "abc" reads as 0. The loader reports that power as illegal but still loads the material with
    // power 0.
    EXPECT_FLOAT_EQ(m->specularPower, 0.0f);
    EXPECT_FLOAT_EQ(m->gpv, 10.0f);
    ASSERT_EQ(sink.lines.size(), 1u);
    // The power is printed with six decimals in the message.
    EXPECT_EQ(sink.lines[0], path + ": Illegal specular power (0.000000)");
    r.rs.giveBack(m);
}

// Every failing file must return false, leave the slot null and send exactly one message, with the
// path filled into the expected format.
TEST(MaterialFile, FailuresGiveTheirMessageAndLeaveNothing) {
    const std::string dir = tempDir();
    const std::string good = udt("StdSimple");
    struct Case {
        const char* name;
        std::string text;  // empty name: no file at all
        const char* message;
    } cases[] = {
        {"missing", "", "%s: Failed to load udt file"},
        {"ten_lines", good.substr(0, good.rfind("eof")), "%s: Incomplete udt file"},
        {"lower_material", "material" + good.substr(8), "%s: Invalid udt file"},
        {"eof_blank", good.substr(0, good.size() - 1) + " \n", "%s: Invalid udt file"},
        {"no_eof_but_12", "Material\nStdSimple\n1\n1\n1\n1\n!\n!\n!\n!\nEOF\neof\n", "%s: Invalid udt file"},
        {"lower_type", udt("stdsimple"), "%s: Invalid material type (stdsimple)"},
        {"private_type", "Material\n_PlainOCR\n0\n0\n1\n0\n!\n!\n!\n!\neof\n", "%s: Invalid material type (_PlainOCR)"},
    };
    // All cases share one render system, so the pool size and live texture count at the end show
    // that no failure leaked a material or a texture.
    CpuRenderSystem r(false);
    const int live = CpuTexture::liveCount();
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name + ".udt";
        if (!c.text.empty()) writeFile(path, c.text);
        RecordingSink sink;
        MaterialData* m = nullptr;
        EXPECT_FALSE(loadMaterialFileTo(sink.fn(), m, r.rs, path.c_str())) << c.name;
        EXPECT_EQ(m, nullptr);
        char expected[600];
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(sink.lines, std::vector<std::string>{expected}) << c.name;
        // Loading with a null sink must fail in the same way and simply report nothing.
        EXPECT_FALSE(loadMaterialFileTo(nullptr, m, r.rs, path.c_str()));  // no sink: same result, silent
    }
    EXPECT_EQ(r.rs.materialPool.size(), 0u);
    EXPECT_EQ(CpuTexture::liveCount(), live);
    // Only the render system's own reference to #def_D remains, so no failed load kept one.
    EXPECT_EQ(r.rs.texturePool.countOf("#def_D"), 1);
}

// An occupied slot is refused before the path matters: the message is "Invalid parameter" rather
// than a load failure, and the slot keeps its pointer.
TEST(MaterialFile, OccupiedSlotIsAnInvalidParameter) {
    CpuRenderSystem r(false);
    MaterialData other;
    MaterialData* slot = &other;
    RecordingSink sink;
    EXPECT_FALSE(loadMaterialFileTo(sink.fn(), slot, r.rs, "/nonexistent.udt"));
    EXPECT_EQ(slot, &other);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Invalid parameter"});
}

// StdFull uses all four maps, so each missing PNG adds a fallback message in map order, after the
// power message. StdSimple reads none of its map lines.
TEST(MaterialFile, MessagesInOrderAndUnusedMapLinesNeverRead) {
    const std::string dir = tempDir();
    CpuRenderSystem r(false);
    writeFile(dir + "/full.udt", udt("StdFull", "d.png\nn.png\ns.png\ne.png", "1\n0,0,0\n0.5\n0"));
    // These map names do not exist, so any attempt to read them would produce messages; silence
    // proves they are never opened.
    writeFile(dir + "/simple.udt", udt("StdSimple", "!\nmissing_normal.png\nmissing_specular.png\n", "1\n0,0,0\n1.0\n0"));
    RecordingSink sink;
    MaterialData* full = nullptr;
    const std::string fullPath = dir + "/full.udt";
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), full, r.rs, fullPath.c_str()));
    const std::vector<std::string> expected = {
        fullPath + ": Illegal specular power (0.500000)",
        fullPath + ": Failed to load DiffuseMap texture file, use default texture",
        fullPath + ": Failed to load NormalMap texture file, use default texture",
        fullPath + ": Failed to load SpecularMap texture file, use default texture",
        fullPath + ": Failed to load EmissiveMap texture file, use default texture",
    };
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(full->diffuseMap, r.rs.texturePool.entries().at("#def_D").resource);  // mid grey fallback
    EXPECT_EQ(full->emissiveMap, r.rs.texturePool.entries().at("#def_E").resource);
    sink.lines.clear();
    MaterialData* simple = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), simple, r.rs, (dir + "/simple.udt").c_str()));
    EXPECT_TRUE(sink.lines.empty());  // power 1.0 is legal; the map lines are never looked at
    // Failed opens are not counted, so the counter stays 0 after both loads.
    EXPECT_EQ(r.rs.mapFilesRead, 0u);
    // There are three references to #def_D: the render system's own, full's fallback diffuse and
    // simple's default diffuse.
    EXPECT_EQ(r.rs.texturePool.countOf("#def_D"), 3);
    r.rs.giveBack(full);
    r.rs.giveBack(simple);
    // Giving both materials back drops #def_D to the render system's single reference.
    EXPECT_EQ(r.rs.texturePool.countOf("#def_D"), 1);
    EXPECT_EQ(r.rs.texturePool.countOf("#def_N"), 1);
}

// Loads one file under three spellings: a relative path, a path with other case and backslashes,
// and an absolute path with "." and ".." segments.
TEST(MaterialFile, SameFileUnderOtherCaseOrSeparatorsIsSharedWithoutReading) {
    const std::string dir = tempDir();
    ASSERT_EQ(::mkdir((dir + "/Mats").c_str(), 0755), 0);
    writeFile(dir + "/Mats/Shiny.udt", udt("StdSimple"));
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // Only EXPECT checks run until the directory is restored, so a failing check cannot leave the
    // process in the temp folder.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    CpuRenderSystem r(false);
    MaterialData *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_TRUE(loadMaterialFileTo(nullptr, a, r.rs, "Mats/Shiny.udt"));
    std::remove((dir + "/Mats/Shiny.udt").c_str());  // a second load must not read the file
    EXPECT_TRUE(loadMaterialFileTo(nullptr, b, r.rs, "MATS\\shiny.UDT"));
    EXPECT_TRUE(loadMaterialFileTo(nullptr, c, r.rs, (dir + "/./x/../mats/SHINY.udt").c_str()));
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(r.rs.materialPool.size(), 1u);
    // The three loads share one pool entry, counted once per load.
    EXPECT_EQ(r.rs.materialPool.countOf(WinUtil::canonicalKey((dir + "/mats/shiny.udt").c_str())), 3);
    for (MaterialData* m : {a, b, c}) r.rs.giveBack(m);
    EXPECT_EQ(r.rs.materialPool.size(), 0u);
}

// Two materials, one of them in a subfolder, name the same two PNGs with different case,
// separators and relative segments. Each PNG must be read once and then shared.
TEST(MaterialFile, MapsSharedByKeyAndOpenedUnderTheirRealNames) {
    const std::string dir = tempDir();
    ASSERT_EQ(::mkdir((dir + "/Tex").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/a").c_str(), 0755), 0);
    writePng(dir + "/Tex/Rock_N.png", solidImage(4, 2, 0xFF8080FF));
    writePng(dir + "/Tex/Rock_D.png", solidImage(2, 2, 0xFF102030));
    // Written on Windows: other case, backslashes, "..".
    writeFile(dir + "/a/one.udt", udt("StdMid", "..\\tex\\ROCK_D.PNG\n..\\Tex\\rock_n.png\n!\n!"));
    writeFile(dir + "/two.udt", udt("StdMid", "TEX/rock_d.png\n./tex/../Tex/Rock_N.png\n!\n!"));
    CpuRenderSystem r(false);
    RecordingSink sink;
    MaterialData *one = nullptr, *two = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), one, r.rs, (dir + "/a/one.udt").c_str()));
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), two, r.rs, (dir + "/two.udt").c_str()));
    EXPECT_TRUE(sink.lines.empty()) << sink.lines[0];
    // Four map names produce two reads, one per distinct file.
    EXPECT_EQ(r.rs.mapFilesRead, 2u);
    EXPECT_EQ(one->diffuseMap, two->diffuseMap);
    EXPECT_EQ(one->normalMap, two->normalMap);
    ASSERT_NE(one->normalMap, nullptr);
    EXPECT_EQ(one->normalMap->width(), 4u);
    EXPECT_EQ(one->normalMap->pool(), plat::Pool::Default);
    // A 4 x 2 image has the levels 4x2, 2x1 and 1x1.
    EXPECT_EQ(one->normalMap->levels(), 3u);  // full chain of 4 x 2
    EXPECT_EQ(texel(one->diffuseMap, 1, 1), 0xFF102030u);
    const std::string key = WinUtil::canonicalKey((dir + "/tex/rock_n.png").c_str());
    // Both materials hold the normal map, so its key counts 2 until each material is given back.
    EXPECT_EQ(r.rs.texturePool.countOf(key), 2);
    r.rs.giveBack(one);
    EXPECT_EQ(r.rs.texturePool.countOf(key), 1);
    r.rs.giveBack(two);
    EXPECT_EQ(r.rs.texturePool.countOf(key), 0);
    // Once their counts reach 0, the rock maps leave the pool.
    EXPECT_EQ(r.rs.texturePool.size(), 4u);  // only the defaults are left
}

// In fixed-pipeline mode the maps are baked into one managed texture owned by the material, the
// other map slots end up null, and a fixed-function material is built. The normal map line raises
// no message, so it is not read, while the missing emissive map still reports.
TEST(MaterialFile, FixedPipelineBakesOneTextureAndBuildsTheFixedMaterial) {
    const std::string dir = tempDir();
    writePng(dir + "/d.png", solidImage(16, 4, 0xFF648CB4));
    writeFile(dir + "/toon.udt", udt("Toon", "d.png\nnot_read.png\n!\nmissing.png", "0.5\n0.5,0.5,0.5\n10\n0.3"));
    CpuRenderSystem r(true);
    const int live = CpuTexture::liveCount();
    RecordingSink sink;
    MaterialData* m = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), m, r.rs, (dir + "/toon.udt").c_str()));
    EXPECT_EQ(sink.lines, std::vector<std::string>{dir + "/toon.udt: Failed to load EmissiveMap texture file, use default texture"});
    ASSERT_NE(m->diffuseMap, nullptr);
    EXPECT_EQ(m->normalMap, nullptr);
    EXPECT_EQ(m->specularMap, nullptr);
    EXPECT_EQ(m->emissiveMap, nullptr);
    EXPECT_EQ(m->diffuseMap->width(), 16u);
    EXPECT_EQ(m->diffuseMap->height(), 8u);  // at least 8
    EXPECT_EQ(m->diffuseMap->pool(), plat::Pool::Managed);
    // Five levels: 16x8, 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(m->diffuseMap->levels(), 5u);
    EXPECT_FALSE(r.rs.texturePool.holds(m->diffuseMap));  // the material's own
    EXPECT_EQ(texel(m->diffuseMap, 3, 7), 0xFF648CB4u);   // no normal or specular map: no lighting
    EXPECT_EQ(CpuTexture::liveCount(), live + 1);          // the scratch map is gone
    ASSERT_NE(m->fixedMaterial, nullptr);
    EXPECT_FLOAT_EQ(m->fixedMaterial->diffuse.r, 0.6f);  // toon category
    EXPECT_FLOAT_EQ(m->fixedMaterial->power, 25.0f);
    r.rs.giveBack(m);
    // Giving back the material releases its own baked texture, so the live count returns to where
    // it started.
    EXPECT_EQ(CpuTexture::liveCount(), live);
}

// With the maker set to fail once, blending fails. The material then falls back to a pooled #def_D
// reference instead of an owned texture, while its fixed material is still built.
TEST(MaterialFile, FailedBlendFallsBackToThePooledGrey) {
    const std::string dir = tempDir();
    writeFile(dir + "/m.udt", udt("StdSimple"));
    CpuRenderSystem r(true);
    r.maker.failuresLeft = 1;
    RecordingSink sink;
    MaterialData* m = nullptr;
    ASSERT_TRUE(loadMaterialFileTo(sink.fn(), m, r.rs, (dir + "/m.udt").c_str()));
    EXPECT_EQ(sink.lines, std::vector<std::string>{dir + "/m.udt: Failed to blend texture files, use default texture"});
    EXPECT_EQ(m->diffuseMap, r.rs.texturePool.entries().at("#def_D").resource);
    // Two references: the render system's own and this material's.
    EXPECT_EQ(r.rs.texturePool.countOf("#def_D"), 2);
    ASSERT_NE(m->fixedMaterial, nullptr);
    r.rs.giveBack(m);  // released through the pool, not directly
    EXPECT_EQ(r.rs.texturePool.countOf("#def_D"), 1);
}

// Emissive, diffuse, specular and power depend on the type's category, while ambient comes from
// the material and every alpha is 1.
TEST(MaterialFile, FixedMaterialByCategory) {
    struct Case {
        const char* type;
        float emissive, diffuse, specular, power;
    } cases[] = {
        {"StdSimple", 0.0f, 1.0f, 0.5f, 10.0f},  {"PlainBright", 0.0f, 1.0f, 0.5f, 10.0f},
        {"CharMid", 0.1f, 0.9f, 0.5f, 10.0f},    {"Toon2", 0.5f, 0.6f, 0.6f, 25.0f},
        {"ToonHair", 0.5f, 0.6f, 0.6f, 25.0f},   {"Hair2", 0.1f, 0.8f, 0.5f, 80.0f},
    };
    for (const Case& c : cases) {
        MaterialData m;
        m.type = findMaterialType(c.type);
        m.ambient = 0.25f;
        m.specular[0] = m.specular[1] = m.specular[2] = 0.5f;
        m.specularPower = 10;
        // Works on a bare MaterialData, with no render system involved.
        buildFixedMaterial(m);
        ASSERT_NE(m.fixedMaterial, nullptr);
        const plat::Material& f = *m.fixedMaterial;
        EXPECT_FLOAT_EQ(f.emissive.g, c.emissive) << c.type;
        EXPECT_FLOAT_EQ(f.diffuse.b, c.diffuse) << c.type;
        EXPECT_FLOAT_EQ(f.specular.r, c.specular) << c.type;
        EXPECT_FLOAT_EQ(f.power, c.power) << c.type;
        EXPECT_EQ(f.diffuse.a, 1.0f);
        EXPECT_EQ(f.emissive.a, 1.0f);
        EXPECT_FLOAT_EQ(f.ambient.r, 0.25f);
        EXPECT_EQ(f.ambient.a, 1.0f);
        EXPECT_EQ(f.specular.a, 1.0f);
        // Releasing frees the fixed material and resets the type to -1, the same value
        // findMaterialType gives for an unknown name.
        releaseMaterialData(m);
        EXPECT_EQ(m.fixedMaterial, nullptr);
        EXPECT_EQ(m.type, -1);
    }
}

// The loader for meshes takes a path and an optional message vector. Messages are appended to the
// vector, since the failed load below leaves two entries.
TEST(MaterialFile, LoaderForMeshesCollectsMessages) {
    const std::string dir = tempDir();
    writeFile(dir + "/m.udt", udt("StdSimple", "gone.png\n!\n!\n!"));
    CpuRenderSystem r(false);
    MaterialFileLoader load = materialFileLoaderFor(r.rs);
    std::vector<std::string> messages;
    MaterialData* m = load(dir + "/m.udt", &messages);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{dir + "/m.udt: Failed to load DiffuseMap texture file, use default texture"});
    // A second load of a pooled path returns the same pointer and needs no message vector.
    EXPECT_EQ(load(dir + "/m.udt", nullptr), m);
    EXPECT_EQ(load(dir + "/none.udt", &messages), nullptr);
    EXPECT_EQ(messages.size(), 2u);
    // Two loads took two references, so the material leaves the pool only after the second
    // giveBack.
    r.rs.giveBack(m);
    r.rs.giveBack(m);
    EXPECT_EQ(r.rs.materialPool.size(), 0u);
}
