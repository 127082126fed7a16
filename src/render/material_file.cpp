// The material file loader.
//
// Order of work: the canonical key decides sharing before anything is read; a
// fresh record is read and checked (five failures, each with its message, each
// leaving nothing behind); the numbers are parsed as the C library parses them
// (atof, "%f,%f,%f"), so a malformed number reads as 0, never as an error; then
// the maps the type uses are loaded. Maps are shared through the texture pool
// in shader mode; in fixed-pipeline mode they are private scratch images that
// blending turns into one texture. Map files are opened under their real names
// (a name written on Windows in another letter case is found), while the lower-
// case key decides sharing.
#include "material_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/material_blend.h"
#include "render/material_data.h"
#include "render/material_types.h"
#include "render/render_system.h"
#include "render/text_file_loader.h"
#include "winutil/path.h"

namespace {

constexpr int kMaterialLines = 11;

struct MapSlot {
    plat::GfxTexture* MaterialData::*field;
    const char* defaultKey;
    const char* failure;
    bool MaterialType::*used;  // null: always used
};

const MapSlot kMapSlots[4] = {
    {&MaterialData::diffuseMap, kDefaultDiffuseKey, "%s: Failed to load DiffuseMap texture file, use default texture",
     nullptr},
    {&MaterialData::normalMap, kDefaultNormalKey, "%s: Failed to load NormalMap texture file, use default texture",
     &MaterialType::usesNormalMap},
    {&MaterialData::specularMap, kDefaultSpecularKey,
     "%s: Failed to load SpecularMap texture file, use default texture", &MaterialType::usesSpecularMap},
    {&MaterialData::emissiveMap, kDefaultEmissiveKey,
     "%s: Failed to load EmissiveMap texture file, use default texture", &MaterialType::usesEmissiveMap},
};

// Formats one message as the application's sink would (1024-byte buffer) and
// sends it.
__attribute__((format(printf, 2, 3))) void emit(const MaterialMessageSink& sink, const char* format, ...) {
    if (!sink) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink(text);
}

// The material file's folder with a trailing "/" (backslashes read as
// separators), or empty when the name has no folder.
std::string materialDirectory(const char* fileName) {
    std::string dir(fileName);
    for (char& c : dir)
        if (c == '\\') c = '/';
    size_t slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

// Loads one map of `m` from `line`; see the file comment for the rules.
void loadMap(const MaterialMessageSink& sink, const char* fileName, RenderSystem& rs, MaterialData& m,
             const MapSlot& slot, const std::string& directory, const std::string& line) {
    plat::GfxTexture*& map = m.*slot.field;
    if (!line.empty() && line[0] == '!') {
        if (rs.shaderMode) map = rs.texturePool.acquire(slot.defaultKey);
        return;
    }
    const std::string name = directory + line;
    const std::string key = WinUtil::canonicalKey(name.c_str());
    // The file's real name (letter case as on disk), looked up only when it is read.
    auto real = [&name] { return WinUtil::findFileIgnoringCase(name); };
    if (rs.shaderMode && rs.texturePool.countOf(key) > 0) {
        // Pooled. An entry left empty by a failed reload after a device reset is
        // filled again when the file loads now (acquire alone would read it as a
        // miss, and a second entry under the key cannot be made).
        auto& entry = rs.texturePool.entries().at(key);
        if (!entry.resource) {
            const std::string file = real();
            entry.resource = rs.loadTextureFile(file, plat::Pool::Default);
            if (entry.resource) rs.texturePaths[key] = file;
        }
        if (entry.resource) {
            map = rs.texturePool.acquire(key);
            return;
        }
    } else {
        const std::string file = real();
        if (plat::GfxTexture* t =
                rs.loadTextureFile(file, rs.fixedPipeline ? plat::Pool::Scratch : plat::Pool::Default)) {
            if (rs.shaderMode) {
                rs.texturePool.add(key, t);
                rs.texturePaths[key] = file;
            }
            map = t;
            return;
        }
    }
    if (rs.shaderMode) map = rs.texturePool.acquire(slot.defaultKey);
    emit(sink, slot.failure, fileName);
}

void discard(MaterialData*& slot) {
    releaseMaterialData(*slot);
    delete slot;
    slot = nullptr;
}

}  // namespace

bool loadMaterialFileTo(const MaterialMessageSink& sink, MaterialData*& slot, RenderSystem& rs, const char* fileName) {
    if (slot) {
        if (sink) sink("Invalid parameter");
        return false;
    }
    if (!fileName) fileName = "";
    const std::string key = WinUtil::canonicalKey(fileName);
    if (MaterialData* shared = rs.materialPool.acquire(key)) {
        slot = shared;
        return true;
    }

    slot = new MaterialData();
    const std::string directory = materialDirectory(fileName);

    TextFileLoader file;
    const char* failure = nullptr;
    if (!file.load(WinUtil::findFileIgnoringCase(fileName).c_str()))
        failure = "%s: Failed to load udt file";
    else if (file.lines.size() < size_t(kMaterialLines))
        failure = "%s: Incomplete udt file";
    else if (file.lines[0] != "Material" || file.lines[10] != "eof")
        failure = "%s: Invalid udt file";
    if (failure) {
        emit(sink, failure, fileName);
        discard(slot);
        return false;
    }
    const int type = findMaterialType(file.lines[1].c_str());
    if (type < 0) {
        emit(sink, "%s: Invalid material type (%s)", fileName, file.lines[1].c_str());
        discard(slot);
        return false;
    }

    MaterialData& m = *slot;
    m.type = type;
    m.ambient = float(std::atof(file.lines[2].c_str()));
    std::sscanf(file.lines[3].c_str(), "%f,%f,%f", &m.specular[0], &m.specular[1], &m.specular[2]);
    m.specularPower = float(std::atof(file.lines[4].c_str()));
    m.gpv = float(std::atof(file.lines[5].c_str()));
    m.owner = &rs;
    if (m.specularPower < 1.0f) emit(sink, "%s: Illegal specular power (%f)", fileName, double(m.specularPower));

    const MaterialType& row = MaterialTypeTable[type];
    for (int i = 0; i < 4; ++i) {
        const MapSlot& s = kMapSlots[i];
        if (s.used && !(row.*s.used)) continue;
        loadMap(sink, fileName, rs, m, s, directory, file.lines[size_t(6 + i)]);
    }

    if (rs.fixedPipeline) {
        // Blending first: it replaces specular and specularPower, which the
        // fixed-function material is built from.
        if (!blendMaterialTextures(rs, m, true)) {
            m.diffuseMap = rs.texturePool.acquire(kDefaultDiffuseKey);
            emit(sink, "%s: Failed to blend texture files, use default texture", fileName);
        }
        buildFixedMaterial(m);
    }

    rs.materialPool.add(key, slot);
    return true;
}
