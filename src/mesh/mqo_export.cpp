/*
 * Turns the loaded mesh and the editor's working copy into a Metasequoia text document held in a
 * string, then writes it to disk. writeMetasequoia first checks everything it will read, then
 * appends the header, the material lines, the vertex chunk from cache.vertexCache and the face
 * chunk from cache.faceIndices. Each face's UVs are read straight from the mesh's vertex bytes.
 * The number formatters write into a stack line buffer and return the new end, so calls nest and
 * each finished line is appended once. exportMetasequoia runs the build and then
 * writeFileReplacing, and reports either failure the same way.
 */
#include "mqo_export.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mesh/vertex_decl.h"
#include "platform/mesh/x_file.h"

using namespace plat;

namespace {

// Indexed by the decimal count; formatFixed clamps that count to 0..9, so the index stays in
// range.
constexpr uint64_t kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of v; returns the new end.
char* putUnsigned(char* p, uint64_t v) {
    // UINT64_MAX has 20 digits. Digits come out least significant first and are copied back
    // reversed; the do-while makes 0 print as "0".
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *p++ = tmp[--n];
    return p;
}

char* putInt(char* p, int64_t v) {
    if (v < 0) {
        *p++ = '-';
        // Negating in unsigned arithmetic avoids signed overflow, so INT64_MIN prints as
        // -9223372036854775808.
        return putUnsigned(p, uint64_t(0) - uint64_t(v));
    }
    return putUnsigned(p, uint64_t(v));
}

// Digits of a value up to 2^128 (a float's integer part), in chunks of 19 digits.
char* putUnsigned128(char* p, unsigned __int128 v) {
    // Integer parts of floats reach about 3.4e38, which is 39 digits. Peeling 19-digit chunks from
    // the low end leaves a head that fits in 64 bits, so the three parts are always enough.
    const uint64_t chunk = 10000000000000000000ull;  // 10^19
    if (v <= UINT64_MAX) return putUnsigned(p, uint64_t(v));
    uint64_t parts[3];
    int n = 0;
    while (v > UINT64_MAX) {
        parts[n++] = uint64_t(v % chunk);
        v /= chunk;
    }
    p = putUnsigned(p, uint64_t(v));
    while (n) {
        uint64_t part = parts[--n];
        // Every chunk after the head is padded to 19 digits. For example, a chunk of 5 is written
        // as eighteen zeros followed by 5, so the zeros inside the number survive.
        for (int d = 18; d >= 0; --d) p[d] = char('0' + part % 10), part /= 10;
        p += 19;
    }
    return p;
}

// The document's line end.
char* endLine(char* p) {
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

char* put(char* p, const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

// The caller's buffer must have room for the longest result, a 39-digit integer part plus sign,
// point and up to 9 decimals.
char* putFixed(char* p, float v, int decimals) { return p + formatFixed(p, v, decimals); }

// 0.33333334f is the float nearest 1/3; multiplying by it gives the same bytes the format spec in
// the header lists.
float average(const ColorValue& c) { return (c.r + c.g + c.b) * 0.33333334f; }

constexpr float kEpsilon = 2.38418579e-7f;  // 2^-22

// One material line, with the name written whole however long it is.
void appendMaterial(std::string& out, uint32_t i, const XMaterial& m) {
    // The diffuse colour is scaled so its brightest channel becomes 1, and k undoes that in dif
    // and emi. For example, D = (0.5, 0.25, 0) gives top 0.5, rgb (1, 0.5, 0), avg 0.5 and k 2, so
    // dif = 0.25 * 2 = 0.5, which is the original brightest channel.
    const ColorValue& d = m.colors.diffuse;
    const float top = std::max(std::max(d.r, d.g), d.b);
    float r = d.r, g = d.g, b = d.b;
    if (std::fabs(top) >= kEpsilon) {
        const float inv = 1.0f / top;
        r = d.r * inv, g = d.g * inv, b = d.b * inv;
    }
    const float avg = (r + g + b) * 0.33333334f;
    // When the normalised average is below eps, k is 0, so both dif and emi print as 0.000.
    const float k = std::fabs(avg) >= kEpsilon ? 1.0f / avg : 0.0f;

    // The texture name is appended separately after this buffer, so a name of any length never
    // touches the fixed buffer.
    char line[1024];  // the numbers alone take at most about 470 characters
    char* p = put(line, "\t\"mat");
    p = putUnsigned(p, i);
    p = put(p, "\" shader(3) col(");
    const float col[4] = {r, g, b, d.a};
    for (int c = 0; c < 4; ++c) {
        if (c) *p++ = ' ';
        p = putFixed(p, col[c], 3);
    }
    p = put(p, ") dif(");
    p = putFixed(p, average(d) * k, 3);
    p = put(p, ") amb(");
    p = putFixed(p, average(m.colors.ambient), 3);
    p = put(p, ") emi(");
    p = putFixed(p, average(m.colors.emissive) * k, 3);
    p = put(p, ") spc(");
    p = putFixed(p, average(m.colors.specular), 3);
    p = put(p, ") power(");
    p = putFixed(p, m.colors.power, 2);
    p = put(p, ") tex(\"");
    out.append(line, size_t(p - line));
    // printf's %s stops at the first NUL.
    if (m.hasTextureFile) out.append(m.textureFile.c_str());
    out.append("\")\r\n");
}

// Returns false so each check can refuse and return in one statement.
bool refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

}  // namespace

// Reads the float's bits directly instead of going through double and printf. The value is exactly
// mantissa * 2^shift, so scaling and rounding are exact integer work.
size_t formatFixed(char* out, float value, int decimals) {
    decimals = std::min(std::max(decimals, 0), 9);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char* p = out;
    // The sign is written before the NaN test, which yields "-nan" for a NaN with the sign bit set
    // and "-0.000" for negative zero.
    if (bits >> 31) *p++ = '-';
    const uint32_t exponent = (bits >> 23) & 0xFF, fraction = bits & 0x7FFFFF;
    if (exponent == 0xFF) return size_t(put(p, fraction ? "nan" : "inf") - out);

    // |value| = mantissa * 2^shift exactly.
    const uint64_t mantissa = fraction | (exponent ? 0x800000u : 0u);
    // Subtracting 150 removes the exponent bias of 127 and the 23 fraction bits. Subnormals have
    // no implicit bit and use exponent 1. For example, 1.5f has mantissa 12582912 and shift -23.
    const int shift = int(exponent ? exponent : 1) - 150;
    if (shift >= 0) {
        // An integer (at most 2^128): no fraction to round.
        p = putUnsigned128(p, static_cast<unsigned __int128>(mantissa) << shift);
        if (decimals) {
            *p++ = '.';
            std::memset(p, '0', size_t(decimals));
            p += decimals;
        }
        return size_t(p - out);
    }
    // value * 10^decimals = scaled / 2^s; round to nearest, ties to even, as printf.
    const uint64_t scaled = mantissa * kPow10[decimals];  // < 2^24 * 10^9 < 2^54
    const int s = -shift;
    uint64_t units = 0;
    // Shifting a 64-bit value by 64 or more is undefined, hence the guard. Subnormals reach s =
    // 149.
    if (s < 64) {
        units = scaled >> s;
        const uint64_t rest = scaled & ((uint64_t(1) << s) - 1), half = uint64_t(1) << (s - 1);
        // For example, 0.125 at 2 decimals gives units 12 and a rest exactly equal to half. Since
        // 12 is even, the result stays "0.12"; 1.5 at 3 decimals gives units 1500 with no rest.
        if (rest > half || (rest == half && (units & 1))) ++units;
    }  // else scaled < 2^54 < half: rounds to 0
    p = putUnsigned(p, units / kPow10[decimals]);
    if (decimals) {
        *p++ = '.';
        uint64_t f = units % kPow10[decimals];
        // The fraction is padded to the full decimal count. For example, units 1005 at 3 decimals
        // prints "1.005".
        for (int d = decimals - 1; d >= 0; --d) p[d] = char('0' + f % 10), f /= 10;
        p += decimals;
    }
    return size_t(p - out);
}

MqoExportOptions mqoOptionsFromText(const char* scale, const char* mirrorZ, const char* texCoordSet) {
    // strtol returns long, which may be 64 bits, so the value is clamped before narrowing. A null
    // field reads as empty text, giving 0.
    auto whole = [](const char* text) {
        long v = std::strtol(text ? text : "", nullptr, 10);
        return int32_t(std::min<long>(std::max<long>(v, INT32_MIN), INT32_MAX));
    };
    MqoExportOptions o;
    double s = std::strtod(scale ? scale : "", nullptr);
    // Beyond float range is infinity, not undefined behaviour.
    if (std::isfinite(s) && std::fabs(s) > double(FLT_MAX)) o.scale = s > 0 ? INFINITY : -INFINITY;
    else o.scale = float(s);
    o.mirrorZ = whole(mirrorZ) != 0;
    o.texCoordSet = whole(texCoordSet);
    return o;
}

bool writeMetasequoia(const PmMeshObj& obj, const MeshCache& cache, bool hasSecondTexCoord,
                      const MqoExportOptions& options, std::string& out, std::string* reason) {
    // Clearing first means every refusal below leaves `out` empty.
    out.clear();
    if (!obj.mesh) return refuse(reason, "no mesh is loaded");
    const MeshBuffer& mesh = *obj.mesh;
    const int32_t set = options.texCoordSet;
    // Set 1 is allowed only when the mesh has a second texture set; negative sets are refused as
    // well.
    if (set < 0 || set > (hasSecondTexCoord ? 1 : 0))
        return refuse(reason, "texture coordinate set " + std::to_string(set) + " does not exist (the mesh has " +
                                  (hasSecondTexCoord ? "sets 0 and 1)" : "set 0 only)"));
    const VertexElement* decl = mesh.declaration();
    const int uvElement = declFind(decl, UsageTexCoord, uint8_t(set));
    // The face loop copies two floats from this element, so only types from DeclFloat2 to
    // DeclFloat4 are accepted.
    if (uvElement < 0 || decl[uvElement].type < DeclFloat2 || decl[uvElement].type > DeclFloat4)
        return refuse(reason, "the mesh has no two-component texture coordinate set " + std::to_string(set));
    // Negative counts are refused before the casts, so they can never convert to a large value
    // that happens to match.
    if (cache.vertexCount < 0 || uint32_t(cache.vertexCount) != mesh.vertexCount() || cache.faceCount < 0 ||
        uint32_t(cache.faceCount) != mesh.faceCount() || cache.vertexCache.size() != mesh.vertexCount() ||
        cache.faceIndices.size() != size_t(mesh.faceCount()) * 3)
        return refuse(reason, "the editor's copy of the mesh does not match the mesh");
    // The UV reads in the face loop index the vertex bytes by these corners, so every index is
    // checked against the vertex count first.
    for (size_t i = 0; i < cache.faceIndices.size(); ++i)
        if (cache.faceIndices[i] >= mesh.vertexCount())
            return refuse(reason, "face " + std::to_string(i / 3) + " uses vertex " +
                                      std::to_string(cache.faceIndices[i]) + ", which does not exist");
    // Only the first materialCount entries are written; xMaterials may hold more.
    if (obj.xMaterials.size() < obj.materialCount) return refuse(reason, "the mesh's material list is incomplete");
    for (uint32_t i = 0; i < obj.materialCount; ++i) {
        const char* name = obj.xMaterials[i].textureFile.c_str();
        if (obj.xMaterials[i].hasTextureFile && std::strpbrk(name, "\"\r\n"))
            return refuse(reason, "the file name of material " + std::to_string(i) +
                                      " holds a quote or a line break, which a .mqo document cannot hold");
    }

    const uint32_t vertexCount = mesh.vertexCount(), faceCount = mesh.faceCount();
    out.reserve(512 + size_t(obj.materialCount) * 160 + size_t(vertexCount) * 48 + size_t(faceCount) * 96);
    // A vertex line is at most about 140 characters, and a face line adds six 5-decimal numbers of
    // at most 46 characters each, so 512 bytes holds either.
    char line[512];
    char* p = line;
    p = endLine(put(p, "Metasequoia Document"));
    p = endLine(put(p, "Format Text Ver 1.0"));
    p = endLine(p);
    p = endLine(put(putUnsigned(put(p, "Material "), obj.materialCount), " {"));
    out.append(line, size_t(p - line));
    for (uint32_t i = 0; i < obj.materialCount; ++i) appendMaterial(out, i, obj.xMaterials[i]);
    out.append("}\r\n"
               "Object \"obj0\" {\r\n"
               "\tvisible 15\r\n"
               "\tlocking 0\r\n"
               "\tshading 1\r\n"
               "\tfacet 89.0\r\n"
               "\tcolor 0.898 0.498 0.698\r\n"
               "\tcolor_type 0\r\n");
    p = endLine(put(putInt(put(line, "\tvertex "), cache.vertexCount), " {"));
    out.append(line, size_t(p - line));

    // With the defaults, position (1, 2, 3) becomes "100.0000 200.0000 -300.0000".
    const float scale = options.scale, zFactor = options.mirrorZ ? -options.scale : options.scale;
    for (const CachedVertex& v : cache.vertexCache) {
        p = put(line, "\t\t");
        p = putFixed(p, v.position[0] * scale, 4);
        *p++ = ' ';
        p = putFixed(p, v.position[1] * scale, 4);
        *p++ = ' ';
        p = putFixed(p, v.position[2] * zFactor, 4);
        p = endLine(p);
        out.append(line, size_t(p - line));
    }
    out.append("\t}\r\n");
    p = endLine(put(putInt(put(line, "\tface "), cache.faceCount), " {"));
    out.append(line, size_t(p - line));

    const uint8_t* vertices = mesh.vertices();
    const size_t stride = mesh.vertexSize(), uvOffset = decl[uvElement].offset;
    const uint32_t* attributes = mesh.attributes();
    for (uint32_t f = 0; f < faceCount; ++f) {
        // Corners come from the working copy, not from the mesh's own index buffer.
        const uint16_t* corner = &cache.faceIndices[size_t(f) * 3];
        p = put(line, "\t\t3 V(");
        for (int c = 0; c < 3; ++c) {
            if (c) *p++ = ' ';
            p = putUnsigned(p, corner[c]);
        }
        p = putUnsigned(put(p, ") M("), attributes[f]);
        p = put(p, ") UV(");
        for (int c = 0; c < 3; ++c) {
            float uv[2];
            // memcpy reads the two floats without assuming the vertex bytes are aligned.
            std::memcpy(uv, vertices + size_t(corner[c]) * stride + uvOffset, sizeof uv);
            if (c) *p++ = ' ';
            p = putFixed(p, uv[0], 5);
            *p++ = ' ';
            p = putFixed(p, uv[1], 5);
        }
        *p++ = ')';
        p = endLine(p);
        out.append(line, size_t(p - line));
    }
    // Closes the face chunk and the object, then appends the end marker.
    out.append("\t}\r\n}\r\nEof\r\n");
    return true;
}

bool exportMetasequoia(const EditContext& ctx, const char* path, const MqoExportOptions& options, std::string* reason) {
    std::string document, error;
    // The file is written only when the document was built. Both kinds of failure fill the same
    // `error` and show the same message.
    if (writeMetasequoia(ctx.mesh, ctx.cache, ctx.flags.hasSecondTexCoord, options, document, &error) &&
        writeFileReplacing(path, document.data(), document.size(), error))
        return true;
    if (reason) *reason = error;
    ctx.show("Failed to Export mesh to MQO", "Failed");
    return false;
}
