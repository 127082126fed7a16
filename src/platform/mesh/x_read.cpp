// Reading .x files: header, optional MSZIP body, then a recursive-descent parse of
// the data objects into XParsedFile (x_parsed.h), which x_assemble.cpp turns into
// one mesh.
//
// Method: one parser written over the lexer interface (x_tokenizer.h), so text
// and binary share every rule. Known objects (Frame, FrameTransformMatrix, Mesh,
// MeshNormals, MeshTextureCoords, MeshVertexColors, MeshMaterialList, Material,
// TextureFilename, DeclData, FVFData and our FaceAdjacency) read their members as
// a number stream; any other object, template declaration or reference is skipped
// whole by balanced braces (text) or token structure (binary), which is how
// skinning, animation and effect data pass without harm even when malformed.
//
// Invariants: every count is checked against lexer.numberCapacity() before a
// vector is sized from it; object nesting is bounded by kMaxDepth; indices are
// checked against the counts they index as they are read.
//
// Degenerate input: the first fault stops the parse with a one-line message that
// names the object, the face or the position in the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "x_file.h"
#include "x_mszip.h"
#include "x_parsed.h"
#include "x_tokenizer.h"

namespace plat {
namespace xfile {
namespace {

// Bounds Frame, Mesh and Material nesting so a deeply nested file cannot exhaust the stack; each
// nested parse call passes depth + 1.
constexpr int kMaxDepth = 64;

// Maps a channel in [0,1] to 0..255 with rounding: 0.5 gives 127.5 + 0.5 = 128, negatives and NaN
// give 0, and 1 or more gives 255.
inline uint32_t packChannel(float c) {
    if (!(c > 0.0f)) return 0;  // NaN too
    if (c >= 1.0f) return 255;
    return uint32_t(c * 255.0f + 0.5f);
}

// Recursive-descent parser over either lexer; frames and meshes are appended to file_, the first
// fault writes error_, and every method then returns false up the call chain.
template <class Lexer>
class Parser {
public:
    Parser(Lexer& lx, XParsedFile& file, std::string& error) : lx_(lx), file_(file), error_(error) {}

    // Top level parses Frame, Mesh and Material objects and skips templates, other objects, bare
    // blocks and stray tokens; a Material without a name cannot be referenced, so it is consumed
    // and dropped.
    bool parseFile() {
        for (;;) {
            switch (lx_.peek()) {
                case Tok::End: return true;
                // A closing brace here has no open object to close.
                case Tok::CBrace: return fail("unexpected '}'");
                case Tok::Template:
                    if (!lx_.skipToken() || !skipTemplate()) return lexFail();
                    break;
                case Tok::Name: {
                    std::string_view ident, name;
                    if (!header(ident, name)) return false;
                    if (sameName(ident, "Frame")) {
                        if (!parseFrame(-1, 1)) return false;
                    } else if (sameName(ident, "Mesh")) {
                        if (!parseMesh(-1, 1)) return false;
                    } else if (sameName(ident, "Material")) {
                        XMaterial m;
                        if (!parseMaterial(m, 1)) return false;
                        if (!name.empty()) file_.namedMaterials.emplace_back(std::string(name), std::move(m));
                    } else if (!lx_.skipBody()) {
                        return lexFail();
                    }
                    break;
                }
                case Tok::OBrace:
                    if (!lx_.expect(Tok::OBrace) || !lx_.skipBody()) return lexFail();
                    break;
                default:
                    if (!lx_.skipToken()) return lexFail();
                    break;
            }
        }
    }

private:
    // Formats the message into 256 bytes (longer text is cut) and appends the lexer position;
    // always returns false so callers can write return fail(...).
    bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        error_ = std::string(buf) + " (" + lx_.where() + ")";
        return false;
    }
    // For faults the lexer found itself: its own message, or a generic one when it gave none, plus
    // the position.
    bool lexFail() {
        error_ = (lx_.error().empty() ? std::string("malformed file") : lx_.error()) + " (" + lx_.where() + ")";
        return false;
    }

    // A template declaration is read only to be discarded: its name, then its whole body.
    bool skipTemplate() {
        std::string_view name;
        return lx_.readName(name) && lx_.expect(Tok::OBrace) && lx_.skipBody();
    }

    // Identifier, optional name, optional GUID, '{' (and a GUID right after it).
    bool header(std::string_view& ident, std::string_view& name) {
        // The optional GUID may sit before the brace or just after it; both spots are tried.
        if (!lx_.readName(ident) || !lx_.readOptionalName(name)) return lexFail();
        if (lx_.peek() == Tok::Guid && !lx_.skipGuid()) return lexFail();
        if (!lx_.expect(Tok::OBrace)) return lexFail();
        if (lx_.peek() == Tok::Guid && !lx_.skipGuid()) return lexFail();
        return true;
    }

    // After the members an object needs: skips child objects, references and
    // stray values up to the closing '}'.
    bool finishObject() {
        // Called once the caller has read the numeric members it needs, as parseMesh,
        // parseMaterial and parseMaterialList also do before scanning for child objects.
        lx_.dropPendingNumbers();
        for (;;) {
            switch (lx_.peek()) {
                // expect succeeds on the '}', otherwise lexFail records the lexer's reason.
                case Tok::CBrace: return lx_.expect(Tok::CBrace) || lexFail();
                case Tok::End: return fail("unexpected end of file inside an object");
                case Tok::Name: {
                    std::string_view ident, name;
                    if (!header(ident, name)) return false;
                    if (!lx_.skipBody()) return lexFail();
                    break;
                }
                case Tok::OBrace:
                    if (!lx_.expect(Tok::OBrace) || !lx_.skipBody()) return lexFail();
                    break;
                default:
                    if (!lx_.skipToken()) return lexFail();
                    break;
            }
        }
    }

    // Rejects a count whose n * numbersEach numbers cannot still be in the input, so no vector is
    // sized beyond the file; 1,000,000 vertices need 3,000,000 numbers. The 64-bit product cannot
    // overflow for n near 2^32.
    bool count(uint32_t& n, uint32_t numbersEach, const char* what) {
        if (!lx_.readU32(n)) return lexFail();
        if (uint64_t(n) * numbersEach > lx_.numberCapacity())
            return fail("%s count %u is larger than the rest of the file", what, n);
        return true;
    }
    bool floats(float* out, size_t n) { return lx_.readF32s(out, n) || lexFail(); }
    bool dwords(uint32_t* out, size_t n) { return lx_.readU32s(out, n) || lexFail(); }

    // Every corner of the faces starting at `firstFace`, `perFace` corners each,
    // names an existing vertex.
    bool checkCorners(const uint32_t* corners, size_t n, uint32_t nv, uint32_t firstFace, size_t perFace) {
        // A first pass finds the largest index so the usual all-valid case costs one loop; only on
        // failure does a second pass find the first bad corner. Its face is firstFace + c /
        // perFace, so a bad corner at c = 7 of triangles starting at face 10 reports face 12.
        uint32_t worst = 0;
        for (size_t c = 0; c < n; ++c) worst = corners[c] > worst ? corners[c] : worst;
        if (worst < nv) return true;
        for (size_t c = 0; c < n; ++c)
            if (corners[c] >= nv)
                return fail("face %u uses vertex %u, but the mesh has %u vertices",
                            firstFace + uint32_t(c / perFace), corners[c], nv);
        return true;
    }

    // The Frame takes its index before its children are parsed, so nested frames and meshes record
    // it as their parent and parents always precede children in frames.
    bool parseFrame(int32_t parent, int depth) {
        if (depth > kMaxDepth) return fail("objects nested deeper than %d levels", kMaxDepth);
        int32_t self = int32_t(file_.frames.size());
        // push_back may reallocate, so later writes go through frames[self] rather than a kept
        // reference.
        file_.frames.push_back(XFrame{});
        file_.frames.back().parent = parent;
        for (;;) {
            switch (lx_.peek()) {
                case Tok::CBrace: return lx_.expect(Tok::CBrace) || lexFail();
                case Tok::End: return fail("unexpected end of file inside Frame");
                case Tok::Name: {
                    std::string_view ident, name;
                    if (!header(ident, name)) return false;
                    if (sameName(ident, "FrameTransformMatrix")) {
                        float m[16];
                        if (!floats(m, 16)) return false;
                        // A second FrameTransformMatrix in the same Frame overwrites the first;
                        // with none the frame keeps the identity.
                        std::memcpy(file_.frames[size_t(self)].local, m, sizeof m);
                        if (!finishObject()) return false;
                    } else if (sameName(ident, "Frame")) {
                        if (!parseFrame(self, depth + 1)) return false;
                    } else if (sameName(ident, "Mesh")) {
                        if (!parseMesh(self, depth + 1)) return false;
                    } else if (!lx_.skipBody()) {
                        return lexFail();
                    }
                    break;
                }
                case Tok::OBrace:
                    if (!lx_.expect(Tok::OBrace) || !lx_.skipBody()) return lexFail();
                    break;
                default:
                    if (!lx_.skipToken()) return lexFail();
                    break;
            }
        }
    }

    // Reads vertex count and positions, then the face list, then child objects up to '}'; the mesh
    // is appended to file_ only after all of it parsed.
    bool parseMesh(int32_t frame, int depth) {
        if (depth > kMaxDepth) return fail("objects nested deeper than %d levels", kMaxDepth);
        XParsedMesh m;
        m.frame = frame;
        uint32_t nv = 0, nf = 0;
        if (!count(nv, 3, "Mesh vertex")) return false;
        if (nv > MeshBuffer::kMaxVertices) return fail("Mesh has %u vertices, more than %u", nv, MeshBuffer::kMaxVertices);
        m.vertexCount = nv;
        m.positions.resize(size_t(nv) * 3);
        if (!floats(m.positions.data(), m.positions.size())) return false;
        if (!count(nf, 4, "Mesh face")) return false;
        // Room for triangles up front (nf is bounded by the file's size); a
        // polygon grows the array to what the faces after it need at least.
        m.faceSizes.resize(nf);
        // Sized for all-triangle faces first, so a file of triangles never grows the array.
        m.corners.resize(size_t(nf) * 3);
        size_t at = 0;
        for (uint32_t f = 0; f < nf;) {
            // A non-zero result is the number of faces read in one run as triangles, three corners
            // each, written at `at`.
            if (size_t run = lx_.readTriangles(m.corners.data() + at, nf - f)) {
                for (size_t i = 0; i < run; ++i) m.faceSizes[f + i] = 3;
                if (!checkCorners(m.corners.data() + at, run * 3, nv, f, 3)) return false;
                at += run * 3;
                f += uint32_t(run);
                continue;
            }
            uint32_t k = 0;
            if (!lx_.readU32(k)) return lexFail();
            if (k < 3) return fail("face %u has %u corners; a face needs at least 3", f, k);
            // A corner count above what the input can still hold is refused before it can grow the
            // array.
            if (k > lx_.numberCapacity()) return fail("face %u corner count %u is larger than the rest of the file", f, k);
            m.faceSizes[f] = k;
            // Grows to this polygon plus 3 per face still to come; with at = 6, k = 5 and 2 faces
            // left the array needs 6 + 5 + 6 = 17.
            if (at + k + size_t(nf - f - 1) * 3 > m.corners.size()) m.corners.resize(at + k + size_t(nf - f - 1) * 3);
            if (!dwords(m.corners.data() + at, k)) return false;
            if (!checkCorners(m.corners.data() + at, k, nv, f, k)) return false;
            at += k;
            ++f;
        }
        // Trims to the corners actually read.
        m.corners.resize(at);
        lx_.dropPendingNumbers();
        for (;;) {
            Tok t = lx_.peek();
            if (t == Tok::CBrace) {
                if (!lx_.expect(Tok::CBrace)) return lexFail();
                break;
            }
            if (t == Tok::End) return fail("unexpected end of file inside Mesh");
            if (t == Tok::OBrace) {
                if (!lx_.expect(Tok::OBrace) || !lx_.skipBody()) return lexFail();
                continue;
            }
            if (t != Tok::Name) {
                if (!lx_.skipToken()) return lexFail();
                continue;
            }
            std::string_view ident, name;
            if (!header(ident, name)) return false;
            bool ok;
            // Each known child reads its members and its closing brace; only MeshMaterialList gets
            // depth, since it may hold Material objects. Unknown children are skipped whole.
            if (sameName(ident, "MeshNormals")) ok = parseNormals(m);
            else if (sameName(ident, "MeshTextureCoords")) ok = parseTexCoords(m);
            else if (sameName(ident, "MeshVertexColors")) ok = parseColors(m);
            else if (sameName(ident, "MeshMaterialList")) ok = parseMaterialList(m, depth + 1);
            else if (sameName(ident, "DeclData")) ok = parseDeclData(m);
            else if (sameName(ident, "FVFData")) ok = parseFvfData(m);
            else if (sameName(ident, "FaceAdjacency")) ok = parseAdjacency(m);
            else ok = lx_.skipBody() || lexFail();
            if (!ok) return false;
        }
        file_.meshes.push_back(std::move(m));
        return true;
    }

    // Normals are either one per vertex (no face list) or indexed per corner by a face list that
    // must mirror the mesh faces polygon for polygon.
    bool parseNormals(XParsedMesh& m) {
        uint32_t nn = 0, nfn = 0;
        if (!count(nn, 3, "MeshNormals normal")) return false;
        m.normals.resize(size_t(nn) * 3);
        if (!floats(m.normals.data(), m.normals.size())) return false;
        if (!count(nfn, 4, "MeshNormals face")) return false;
        // parseMesh reads the faces before any child object, so faceSizes is complete here.
        uint32_t nf = uint32_t(m.faceSizes.size());
        m.normalCorners.clear();
        if (nfn == 0) {
            // No face list: normal i belongs to vertex i.
            if (nn < m.vertexCount)
                return fail("MeshNormals has %u normals and no faces, but the mesh has %u vertices", nn, m.vertexCount);
        } else {
            if (nfn != nf) return fail("MeshNormals has %u faces, but the mesh has %u", nfn, nf);
            // One normal index per mesh corner, in the same layout as corners.
            m.normalCorners.resize(m.corners.size());
            size_t at = 0;
            for (uint32_t f = 0; f < nf;) {
                // Triangles of the mesh may come as one run (see parseMesh).
                uint32_t tris = 0;
                while (f + tris < nf && m.faceSizes[f + tris] == 3) ++tris;
                if (size_t run = tris ? lx_.readTriangles(m.normalCorners.data() + at, tris) : 0) {
                    for (size_t c = 0; c < run * 3; ++c)
                        if (m.normalCorners[at + c] >= nn)
                            return fail("MeshNormals face %u uses normal %u, but there are %u", f + uint32_t(c / 3),
                                        m.normalCorners[at + c], nn);
                    at += run * 3;
                    f += uint32_t(run);
                    continue;
                }
                uint32_t k = 0;
                if (!lx_.readU32(k)) return lexFail();
                // Each normal face must have as many corners as the mesh face at the same
                // position.
                if (k != m.faceSizes[f])
                    return fail("MeshNormals face %u has %u corners, the mesh face has %u", f, k, m.faceSizes[f]);
                if (!dwords(m.normalCorners.data() + at, k)) return false;
                for (uint32_t c = 0; c < k; ++c)
                    if (m.normalCorners[at + c] >= nn)
                        return fail("MeshNormals face %u uses normal %u, but there are %u", f, m.normalCorners[at + c], nn);
                at += k;
                ++f;
            }
        }
        m.hasNormals = true;
        return finishObject();
    }

    // Exactly one coordinate pair per vertex is required.
    bool parseTexCoords(XParsedMesh& m) {
        uint32_t n = 0;
        if (!count(n, 2, "MeshTextureCoords")) return false;
        if (n != m.vertexCount)
            return fail("MeshTextureCoords has %u coordinates, but the mesh has %u vertices", n, m.vertexCount);
        m.texCoords.resize(size_t(n) * 2);
        if (!floats(m.texCoords.data(), m.texCoords.size())) return false;
        m.hasTexCoords = true;
        return finishObject();
    }

    // Entries are a vertex index and four floats, five numbers each; vertices not listed stay 0
    // and a repeated index keeps its last colour. Red 1, green 0.5, blue 0, alpha 1 packs to
    // 0xFFFF8000.
    bool parseColors(XParsedMesh& m) {
        uint32_t n = 0;
        if (!count(n, 5, "MeshVertexColors")) return false;
        m.colors.assign(m.vertexCount, 0);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t index = 0;
            float c[4];
            if (!lx_.readU32(index) || !lx_.readF32s(c, 4)) return lexFail();
            if (index >= m.vertexCount)
                return fail("MeshVertexColors entry %u names vertex %u, but the mesh has %u", i, index, m.vertexCount);
            // Channels are stored r, g, b, a in the file but packed as ARGB.
            m.colors[index] = packChannel(c[3]) << 24 | packChannel(c[0]) << 16 | packChannel(c[1]) << 8 | packChannel(c[2]);
        }
        m.hasColors = true;
        return finishObject();
    }

    // nm itself is not bounded against the input, but slots never grows past nm because extra
    // materials and references are dropped.
    bool parseMaterialList(XParsedMesh& m, int depth) {
        uint32_t nm = 0, nfi = 0;
        if (!lx_.readU32(nm)) return lexFail();
        if (!count(nfi, 1, "MeshMaterialList face index")) return false;
        std::vector<uint32_t> indices(nfi);
        if (!dwords(indices.data(), nfi)) return false;
        std::vector<XMaterialSlot> slots;
        lx_.dropPendingNumbers();
        for (;;) {
            Tok t = lx_.peek();
            if (t == Tok::CBrace) {
                if (!lx_.expect(Tok::CBrace)) return lexFail();
                break;
            }
            if (t == Tok::End) return fail("unexpected end of file inside MeshMaterialList");
            if (t == Tok::OBrace) {
                // A reference: { name } or { name <guid> } or { <guid> }.
                if (!lx_.expect(Tok::OBrace)) return lexFail();
                XMaterialSlot slot;
                if (lx_.peek() != Tok::Guid) {
                    std::string_view ref;
                    if (!lx_.readWord(ref)) return lexFail();
                    slot.reference.assign(ref);
                }
                if (lx_.peek() == Tok::Guid && !lx_.skipGuid()) return lexFail();
                if (!lx_.expect(Tok::CBrace)) return lexFail();
                if (slot.reference.empty()) return fail("material reference without a name");
                if (slots.size() < nm) slots.push_back(std::move(slot));
                continue;
            }
            if (t != Tok::Name) {
                if (!lx_.skipToken()) return lexFail();
                continue;
            }
            std::string_view ident, name;
            if (!header(ident, name)) return false;
            if (sameName(ident, "Material")) {
                XMaterialSlot slot;
                if (!parseMaterial(slot.material, depth + 1)) return false;
                if (slots.size() < nm) slots.push_back(std::move(slot));
            } else if (!lx_.skipBody()) {
                return lexFail();
            }
        }
        // With nm zero hasMaterialList stays false and the indices read are dropped.
        if (nm == 0) return true;  // an empty list: the mesh gets the default material
        m.hasMaterialList = true;
        m.materialCount = nm;
        m.materials = std::move(slots);
        // Fewer indices than polygons: the last one carries on (exporters write a
        // single index when every face shares one material).
        uint32_t nf = uint32_t(m.faceSizes.size());
        m.polygonMaterials.resize(nf);
        for (uint32_t f = 0; f < nf; ++f)
            m.polygonMaterials[f] = nfi == 0 ? 0 : indices[f < nfi ? f : nfi - 1];
        return true;
    }

    // Eleven floats: diffuse RGBA, power, specular RGB, emissive RGB. Specular and emissive alpha
    // are fixed at 1 and ambient is black, as the format carries no ambient colour.
    bool parseMaterial(XMaterial& mat, int depth) {
        if (depth > kMaxDepth) return fail("objects nested deeper than %d levels", kMaxDepth);
        float v[11];
        if (!floats(v, 11)) return false;
        mat.colors.diffuse = {v[0], v[1], v[2], v[3]};
        mat.colors.power = v[4];
        mat.colors.specular = {v[5], v[6], v[7], 1.0f};
        mat.colors.emissive = {v[8], v[9], v[10], 1.0f};
        mat.colors.ambient = {0, 0, 0, 1.0f};
        lx_.dropPendingNumbers();
        for (;;) {
            Tok t = lx_.peek();
            if (t == Tok::CBrace) return lx_.expect(Tok::CBrace) || lexFail();
            if (t == Tok::End) return fail("unexpected end of file inside Material");
            if (t == Tok::OBrace) {
                if (!lx_.expect(Tok::OBrace) || !lx_.skipBody()) return lexFail();
                continue;
            }
            if (t != Tok::Name) {
                if (!lx_.skipToken()) return lexFail();
                continue;
            }
            std::string_view ident, name;
            if (!header(ident, name)) return false;
            if (sameName(ident, "TextureFilename")) {
                // A later TextureFilename in the same Material overwrites an earlier one.
                if (!lx_.readString(mat.textureFile)) return lexFail();
                mat.hasTextureFile = true;
                if (!finishObject()) return false;
            } else if (!lx_.skipBody()) {
                return lexFail();
            }
        }
    }

    // Each element is four DWORDs (type, method, usage, usage index); offsets accumulate by type
    // size, so elements pack in file order and stride is the vertex size in bytes.
    bool parseDeclData(XParsedMesh& m) {
        uint32_t ne = 0, nd = 0;
        if (!count(ne, 4, "DeclData element")) return false;
        // At most kMaxDeclElements - 1 elements are accepted.
        if (ne >= uint32_t(kMaxDeclElements)) return fail("DeclData has %u elements, more than a vertex can hold", ne);
        m.declElements.clear();
        uint32_t stride = 0;
        for (uint32_t i = 0; i < ne; ++i) {
            uint32_t v[4];
            if (!dwords(v, 4)) return false;
            if (v[0] >= DeclUnused) return fail("DeclData element %u has unknown type %u", i, v[0]);
            if (v[1] > 255 || v[2] > UsageSample || v[3] > 255)
                return fail("DeclData element %u has an invalid method, usage or usage index", i);
            // A usage and usage index pair may appear only once.
            for (const XElement& e : m.declElements)
                if (e.usage == v[2] && e.usageIndex == v[3])
                    return fail("DeclData lists %s %u twice", declUsageName(uint8_t(v[2])), v[3]);
            XElement e;
            e.type = uint8_t(v[0]);
            e.method = uint8_t(v[1]);
            e.usage = uint8_t(v[2]);
            e.usageIndex = uint8_t(v[3]);
            e.offset = stride;
            stride += declTypeSize(e.type);
            m.declElements.push_back(e);
        }
        if (!count(nd, 1, "DeclData DWORD")) return false;
        // The data must hold exactly vertexCount * stride / 4 DWORDs; 10 vertices of a 20-byte
        // stride need 50.
        uint64_t need = uint64_t(m.vertexCount) * stride / 4;
        if (nd != need)
            return fail("DeclData holds %u DWORDs, but %u vertices of %u bytes need %llu", nd, m.vertexCount, stride,
                        (unsigned long long)need);
        m.declStride = stride;
        m.declData.resize(nd);
        if (!dwords(m.declData.data(), nd)) return false;
        return finishObject();
    }

    // FVF bits become elements in vertex order: normal, point size, two colours, then texture sets
    // whose formats sit two bits per set from bit 16.
    bool parseFvfData(XParsedMesh& m) {
        uint32_t fvf = 0, nd = 0;
        if (!lx_.readU32(fvf)) return lexFail();
        if (!count(nd, 1, "FVFData DWORD")) return false;
        m.fvfElements.clear();
        uint32_t stride = 0;
        auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
            XElement e;
            e.type = type;
            e.usage = usage;
            e.usageIndex = index;
            e.offset = stride;
            stride += declTypeSize(type);
            m.fvfElements.push_back(e);
        };
        if (fvf & 0x010) add(DeclFloat3, UsageNormal, 0);
        if (fvf & 0x020) add(DeclFloat1, UsagePSize, 0);
        if (fvf & 0x040) add(DeclColor, UsageColor, 0);
        if (fvf & 0x080) add(DeclColor, UsageColor, 1);
        uint32_t sets = (fvf >> 8) & 0xF;
        if (sets > 8) return fail("FVFData declares %u texture coordinate sets, at most 8 exist", sets);
        static const uint8_t kSetType[4] = {DeclFloat2, DeclFloat3, DeclFloat4, DeclFloat1};
        // Format bits 0, 1, 2, 3 select FLOAT2, FLOAT3, FLOAT4, FLOAT1; bits 16-17 equal to 1 give
        // set 0 a FLOAT3.
        for (uint32_t s = 0; s < sets; ++s) add(kSetType[(fvf >> (16 + 2 * s)) & 3], UsageTexCoord, uint8_t(s));
        // Position bits: some writers include the position in the data, some not.
        uint32_t posBytes = 0;
        switch (fvf & 0x400E) {
            case 0x002: posBytes = 12; break;
            case 0x004:
            case 0x4002: posBytes = 16; break;
            // Each step of two in these bits adds one float after the three position floats: 0x006
            // gives 16 bytes, 0x008 20, 0x00E 32.
            case 0x006: case 0x008: case 0x00A: case 0x00C: case 0x00E: posBytes = 12 + 4 * (((fvf & 0xE) - 4) / 2); break;
            default: break;
        }
        uint64_t need = uint64_t(m.vertexCount) * stride / 4;
        uint64_t needWithPos = uint64_t(m.vertexCount) * (stride + posBytes) / 4;
        uint32_t skip = 0;
        // The data length decides whether position bytes lead each vertex: 4 vertices with a
        // 12-byte normal and 12 position bytes hold 24 DWORDs with position (skip 12) or 12
        // without (skip 0); any other size fails.
        if (nd == needWithPos && posBytes > 0) skip = posBytes;
        else if (nd != need)
            return fail("FVFData holds %u DWORDs, but %u vertices of FVF 0x%x need %llu", nd, m.vertexCount, fvf,
                        (unsigned long long)need);
        m.fvfStride = stride + skip;
        m.fvfSkip = skip;
        m.fvfData.resize(nd);
        if (!dwords(m.fvfData.data(), nd)) return false;
        // With no elements, nothing is taken from the data, which holds at most position bytes.
        if (stride == 0) m.fvfElements.clear();
        return finishObject();
    }

    // Entries are stored as read; nothing here relates them to the face count.
    bool parseAdjacency(XParsedMesh& m) {
        uint32_t n = 0;
        if (!count(n, 1, "FaceAdjacency")) return false;
        m.adjacency.resize(n);
        if (!dwords(m.adjacency.data(), n)) return false;
        m.hasAdjacency = true;
        return finishObject();
    }

    Lexer& lx_;
    XParsedFile& file_;
    std::string& error_;
};

// The header picks the lexer; for binary its doubles flag selects 64-bit floats.
bool parseBody(const uint8_t* data, size_t size, const XHeader& h, XParsedFile& file, std::string& error) {
    if (h.binary) {
        BinaryLexer lx(data, size, h.doubles);
        return Parser<BinaryLexer>(lx, file, error).parseFile();
    }
    TextLexer lx(data, size);
    return Parser<TextLexer>(lx, file, error).parseFile();
}

}  // namespace
}  // namespace xfile

// Header, optional MSZIP inflate of the bytes after the 16-byte header, parse, then assemble; out
// is reset on any failure and error keeps the first reason.
bool loadXMemory(const uint8_t* data, size_t size, uint32_t options, XMeshData& out, std::string& error) {
    out = XMeshData{};
    error.clear();
    xfile::XHeader h;
    if (!data || !xfile::parseXHeader(data, size, h, error)) {
        // With null data parseXHeader is not called, so the reason is set here.
        if (!data) error = "no data";
        return false;
    }
    xfile::XParsedFile parsed;
    bool ok;
    if (h.compressed) {
        std::vector<uint8_t> body;
        ok = xfile::inflateMsZip(data + 16, size - 16, body, error) &&
             xfile::parseBody(body.data(), body.size(), h, parsed, error);
    } else {
        ok = xfile::parseBody(data + 16, size - 16, h, parsed, error);
    }
    if (ok) ok = xfile::assembleXMesh(parsed, options, out, error);
    // Assembly may have filled part of out before failing, so it is reset again.
    if (!ok) out = XMeshData{};
    else out.format = h.binary ? XFormat::Binary : XFormat::Text;
    return ok;
}

// Opens the file, requires a non-empty regular file, maps it read-only, parses it from memory and
// unmaps it.
bool loadXFile(const char* path, uint32_t options, XMeshData& out, std::string& error) {
    out = XMeshData{};
    // O_CLOEXEC keeps the descriptor out of any process started while it is open.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = std::string(path) + " is not a regular file";
        return false;
    }
    size_t size = size_t(st.st_size);
    // Zero-length files are refused here, before mmap, which cannot map zero bytes.
    if (size == 0) {
        ::close(fd);
        error = std::string(path) + " is empty";
        return false;
    }
    // The whole file is mapped once (pages populated up front rather than one
    // fault at a time); the parser reads it in place.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    // The descriptor is already closed; a mapping, once made, stays valid without it.
    if (map == MAP_FAILED) {
        error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = loadXMemory(static_cast<const uint8_t*>(map), size, options, out, error);
    // The mapping is released whether or not loading succeeded.
    munmap(map, size);
    return ok;
}

}  // namespace plat
