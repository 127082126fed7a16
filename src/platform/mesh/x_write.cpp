// Writing .x files ("xof 0303txt 0032" or "xof 0303bin 0032").
//
// Method: one object writer over two emitters. Both receive the same stream of
// objects, numbers and separators; the text emitter prints them (floats in the
// shortest form that reads back to the same bits, strings with '\' and '"'
// escaped), the binary emitter folds consecutive numbers of one kind into one
// integer or float list token and drops separators. The file holds the template
// declarations it uses, then one Mesh with MeshNormals (NORMAL 0 FLOAT3),
// MeshTextureCoords (TEXCOORD 0 FLOAT2), MeshVertexColors (COLOR 0 DeclColor),
// MeshMaterialList with inline Materials, a DeclData with every non-position
// element whenever the declaration is not exactly what those templates rebuild
// (so a read gives back the same declaration, offsets and bytes), and our own
// FaceAdjacency object (three DWORDs per face) that other readers skip.
//
// Invariants: what is written reads back through x_read.cpp bit-identically
// (NaN payloads in template floats excepted: text keeps only "nan"). A file is
// written to a temporary name in the target's directory and renamed over the
// target, so a failure never leaves a partial file under the real name.
//
// Degenerate input: a mesh without a FLOAT3 POSITION 0, an index beyond the
// vertex count, an attribute beyond the material count or an adjacency entry
// beyond the face count is refused with a message before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "x_file.h"
#include "x_tokenizer.h"

namespace plat {
namespace {

using namespace xfile;

// One entry per template the writer may declare. Both emitters parse the members string: TextOut
// cuts it into one line per ';'-terminated member or bracketed restriction, and BinaryOut splits
// it into tokens word by word.
struct TemplateDef {
    const char* name;
    const char* guid;
    const char* members;  // ';'-terminated members, as written in a text file
};

// The standard templates plus FaceAdjacency, whose GUID is our own.
const TemplateDef kVector = {"Vector", "3d82ab5e-62da-11cf-ab39-0020af71e433", "FLOAT x;FLOAT y;FLOAT z;"};
// writeFaces always writes 3 for nFaceVertexIndices, so every face holds three indices.
const TemplateDef kMeshFace = {"MeshFace", "3d82ab5f-62da-11cf-ab39-0020af71e433",
                               "DWORD nFaceVertexIndices;array DWORD faceVertexIndices[nFaceVertexIndices];"};
const TemplateDef kMesh = {"Mesh", "3d82ab44-62da-11cf-ab39-0020af71e433",
                           "DWORD nVertices;array Vector vertices[nVertices];DWORD nFaces;array MeshFace faces[nFaces];[...]"};
const TemplateDef kMeshNormals = {"MeshNormals", "f6f23f43-7686-11cf-8f52-0040333594a3",
                                  "DWORD nNormals;array Vector normals[nNormals];DWORD nFaceNormals;array MeshFace "
                                  "faceNormals[nFaceNormals];"};
const TemplateDef kCoords2d = {"Coords2d", "f6f23f44-7686-11cf-8f52-0040333594a3", "FLOAT u;FLOAT v;"};
const TemplateDef kMeshTextureCoords = {"MeshTextureCoords", "f6f23f40-7686-11cf-8f52-0040333594a3",
                                        "DWORD nTextureCoords;array Coords2d textureCoords[nTextureCoords];"};
const TemplateDef kColorRGBA = {"ColorRGBA", "35ff44e0-6c7c-11cf-8f52-0040333594a3",
                                "FLOAT red;FLOAT green;FLOAT blue;FLOAT alpha;"};
const TemplateDef kColorRGB = {"ColorRGB", "d3e16e81-7835-11cf-8f52-0040333594a3", "FLOAT red;FLOAT green;FLOAT blue;"};
const TemplateDef kIndexedColor = {"IndexedColor", "1630b820-7842-11cf-8f52-0040333594a3",
                                   "DWORD index;ColorRGBA indexColor;"};
const TemplateDef kMeshVertexColors = {"MeshVertexColors", "1630b821-7842-11cf-8f52-0040333594a3",
                                       "DWORD nVertexColors;array IndexedColor vertexColors[nVertexColors];"};
const TemplateDef kMaterial = {"Material", "3d82ab4d-62da-11cf-ab39-0020af71e433",
                               "ColorRGBA faceColor;FLOAT power;ColorRGB specularColor;ColorRGB emissiveColor;[...]"};
const TemplateDef kTextureFilename = {"TextureFilename", "a42790e1-7810-11cf-8f52-0040333594a3", "STRING filename;"};
// The restriction names Material with its GUID in angle brackets. BinaryOut turns the part inside
// '<' '>' into a GUID token, while TextOut copies it as written.
const TemplateDef kMeshMaterialList = {"MeshMaterialList", "f6f23f42-7686-11cf-8f52-0040333594a3",
                                       "DWORD nMaterials;DWORD nFaceIndexes;array DWORD faceIndexes[nFaceIndexes];"
                                       "[Material <3d82ab4d-62da-11cf-ab39-0020af71e433>]"};
const TemplateDef kVertexElement = {"VertexElement", "f752461c-1e23-48f6-b9f8-8350850f336f",
                                    "DWORD Type;DWORD Method;DWORD Usage;DWORD UsageIndex;"};
const TemplateDef kDeclData = {"DeclData", "bf22e553-292c-4781-9fea-62bd554bdd93",
                               "DWORD nElements;array VertexElement Elements[nElements];DWORD nDWords;array DWORD "
                               "data[nDWords];"};
// nIndices is the face count times three: one neighbour entry per face edge.
const TemplateDef kFaceAdjacency = {"FaceAdjacency", "190d1f27-db5b-4623-8303-4c31a568ec7d",
                                    "DWORD nIndices;array DWORD indices[nIndices];"};

// ---------------------------------------------------------------------------
class TextOut {
public:
    // The emitter appends to the caller's vector, which must outlive it. The header line is
    // written at construction, so declare and the objects always follow it.
    explicit TextOut(std::vector<uint8_t>& out) : out_(out) { put("xof 0303txt 0032\n"); }

    // Example: the members "FLOAT x;FLOAT y;" become the lines " FLOAT x;" and " FLOAT y;". A
    // chunk starting with '[' runs through its ']', so "[Material <...>]" stays on one line even
    // though it holds no ';'.
    void declare(const TemplateDef& t) {
        put("template ");
        put(t.name);
        put(" {\n <");
        put(t.guid);
        put(">\n");
        const char* m = t.members;
        while (*m) {
            const char* e = m;
            if (*e == '[') {
                while (*e && *e != ']') ++e;
                if (*e) ++e;
            } else {
                while (*e && *e != ';') ++e;
                if (*e) ++e;
            }
            put(" ");
            out_.insert(out_.end(), m, e);
            put("\n");
            m = e;
        }
        put("}\n\n");
    }
    // Raises the depth so that nl() indents everything inside this object by one more space per
    // level.
    void open(const char* ident) {
        put(ident);
        put(" {");
        ++depth_;
    }
    // Depth is lowered before the line break, so the closing brace lines up with its object's
    // opening line. Only the outermost close adds a final newline.
    void close() {
        --depth_;
        nl();
        put("}");
        if (depth_ == 0) put("\n");
    }
    // A line break is always followed by indentation. The writer calls nl() before each row rather
    // than after it.
    void nl() {
        out_.push_back('\n');
        indent();
    }
    void sep(char c) { out_.push_back(uint8_t(c)); }
    // to_chars without a format prints the shortest decimal form. A uint32_t needs at most 10
    // characters.
    void u32(uint32_t v) {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.insert(out_.end(), buf, r.ptr);
    }
    // to_chars on a float with no precision argument gives the shortest text that parses back to
    // the same float. Infinities and NaN print as "inf" and "nan", so a NaN payload is lost in
    // text.
    void f32(float v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.insert(out_.end(), buf, r.ptr);
    }
    // Only backslash and double quote get a preceding backslash. Every other byte, newlines
    // included, is copied raw.
    void str(const std::string& s) {
        out_.push_back('"');
        for (char c : s) {
            if (c == '\\' || c == '"') out_.push_back('\\');
            out_.push_back(uint8_t(c));
        }
        out_.push_back('"');
    }
    // Text output buffers nothing. The method exists so that writeFile can call finish() on either
    // emitter.
    void finish() {}

private:
    void put(const char* s) { out_.insert(out_.end(), s, s + std::strlen(s)); }
    void indent() {
        for (int i = 0; i < depth_; ++i) out_.push_back(' ');
    }
    std::vector<uint8_t>& out_;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------
class BinaryOut {
public:
    // The literal has exactly 16 characters, so copying 16 bytes leaves out its terminating NUL.
    explicit BinaryOut(std::vector<uint8_t>& out) : out_(out) {
        const char* h = "xof 0303bin 0032";
        out_.insert(out_.end(), h, h + 16);
    }

    // Spaces are dropped and punctuation maps to single tokens. The words array, DWORD, WORD,
    // FLOAT and STRING become type tokens, and any other word becomes a NAME. Example: "array
    // DWORD data[nDWords];" gives ARRAY, DWORD, NAME data, OBRACKET, NAME nDWords, CBRACKET,
    // SEMICOLON.
    void declare(const TemplateDef& t) {
        token(kBinTemplate);
        name(t.name);
        token(kBinOBrace);
        guid(t.guid);
        const char* m = t.members;
        while (*m) {
            if (*m == ';') {
                token(kBinSemicolon);
                ++m;
            } else if (*m == ' ') {
                ++m;
            } else if (*m == '[') {
                token(kBinOBracket);
                ++m;
            } else if (*m == ']') {
                token(kBinCBracket);
                ++m;
            } else if (*m == '.') {
                token(kBinDot);
                ++m;
            } else if (*m == '<') {
                // Expects a '>' later in the same string. The hex text between the brackets is
                // passed to guid().
                const char* e = std::strchr(m, '>');
                guid(std::string(m + 1, size_t(e - m - 1)).c_str());
                m = e + 1;
            } else {
                const char* e = m;
                while (*e && *e != ' ' && *e != ';' && *e != '[' && *e != ']' && *e != '<') ++e;
                std::string w(m, size_t(e - m));
                if (w == "array") token(kBinArray);
                else if (w == "DWORD") token(kBinDword);
                else if (w == "WORD") token(kBinWord);
                else if (w == "FLOAT") token(kBinFloat);
                else if (w == "STRING") token(kBinLpstr);
                else name(w.c_str());
                m = e;
            }
        }
        token(kBinCBrace);
    }
    // Flushes any numbers still buffered, so their list token comes before this child's NAME token
    // and stays inside the parent object.
    void open(const char* ident) {
        flush();
        name(ident);
        token(kBinOBrace);
    }
    // Flushing here keeps an object's last numbers inside its closing brace.
    void close() {
        flush();
        token(kBinCBrace);
    }
    // The binary form has no layout, and each list carries its own count. Line breaks and the ';'
    // and ',' separators the writer emits are therefore dropped.
    void nl() {}
    void sep(char) {}
    // Consecutive integers pile up in one run. A float run that is still pending is flushed first.
    // Example: a face count followed by "3;0,1,2;" for every face all lands in one INT_LIST.
    void u32(uint32_t v) {
        if (pendingFloat_) flush();
        pending_.push_back(v);
    }
    // pendingFloat_ is false when the run holds integers or is empty. Both cases flush before the
    // float run starts. The float's bits are copied raw, so NaN payloads survive in binary.
    void f32(float v) {
        if (!pendingFloat_) flush();
        pendingFloat_ = true;
        uint32_t u;
        std::memcpy(&u, &v, 4);
        pending_.push_back(u);
    }
    // The string is length-prefixed, so it needs no escaping. The SEMICOLON token ends it as the
    // member terminator.
    void str(const std::string& s) {
        flush();
        token(kBinString);
        dword(uint32_t(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
        token(kBinSemicolon);
    }
    // In writeFile's order the last close() has already flushed, so this finds nothing pending
    // there.
    void finish() { flush(); }

private:
    // Writes FLOAT_LIST or INT_LIST, the 32-bit count, then the buffered values copied as they sit
    // in memory. pendingFloat_ is reset even when nothing was pending, so the next number starts a
    // fresh run.
    void flush() {
        if (!pending_.empty()) {
            token(pendingFloat_ ? kBinFloatList : kBinIntList);
            dword(uint32_t(pending_.size()));
            size_t at = out_.size();
            out_.resize(at + pending_.size() * 4);
            std::memcpy(out_.data() + at, pending_.data(), pending_.size() * 4);
            pending_.clear();
        }
        pendingFloat_ = false;
    }
    // Tokens are 16-bit, low byte first. dword() below writes its 32-bit values low byte first in
    // the same way.
    void token(uint16_t t) {
        out_.push_back(uint8_t(t));
        out_.push_back(uint8_t(t >> 8));
    }
    void dword(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    // A NAME token is followed by a 32-bit length and the bytes, with no terminator.
    void name(const char* s) {
        token(kBinName);
        size_t n = std::strlen(s);
        dword(uint32_t(n));
        out_.insert(out_.end(), s, s + n);
    }
    // Assumes c is a hex digit. Any character that is not a digit or 'a'..'f' is treated as an
    // upper-case letter.
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return c - 'A' + 10;
    }
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx": Data1..3 little-endian, Data4 bytes.
    void guid(const char* g) {
        uint8_t b[16];
        std::string h;
        for (const char* p = g; *p; ++p)
            if (*p != '-') h.push_back(*p);
        auto byte = [&](size_t i) { return uint8_t(hex(h[2 * i]) << 4 | hex(h[2 * i + 1])); };
        b[0] = byte(3), b[1] = byte(2), b[2] = byte(1), b[3] = byte(0);
        b[4] = byte(5), b[5] = byte(4);
        b[6] = byte(7), b[7] = byte(6);
        for (size_t i = 8; i < 16; ++i) b[i] = byte(i);
        token(kBinGuid);
        out_.insert(out_.end(), b, b + 16);
    }

    std::vector<uint8_t>& out_;
    std::vector<uint32_t> pending_;
    bool pendingFloat_ = false;
};

// ---------------------------------------------------------------------------
struct WritePlan {
    const MeshBuffer* mesh;
    // Null means no FaceAdjacency object. Otherwise it holds three entries per face.
    const uint32_t* adjacency;
    const XMaterial* materials;
    uint32_t materialCount;
    // These are indices into the declaration, with -1 when the element is absent or its type
    // doesn't fit its template. saveXMemory always sets position before writeFile runs.
    int position = -1, normal = -1, texcoord = -1, color = -1;
    // Set when standardTemplatesSuffice rejects the declaration.
    bool declData = false;
};

// memcpy reads the float from a vertex byte offset that may not be aligned.
float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// MeshNormals reuses this list because its normals are indexed per vertex like positions. Example
// with two faces: "2;", "3;0,1,2;,", "3;2,1,3;;", where the last face ends in ';' instead of ','.
template <class Out>
void writeFaces(Out& o, const MeshBuffer& mesh) {
    uint32_t nf = mesh.faceCount();
    o.nl();
    o.u32(nf);
    o.sep(';');
    for (uint32_t f = 0; f < nf; ++f) {
        o.nl();
        o.u32(3);
        o.sep(';');
        for (uint32_t c = 0; c < 3; ++c) {
            o.u32(mesh.index(f, c));
            o.sep(c < 2 ? ',' : ';');
        }
        o.sep(f + 1 < nf ? ',' : ';');
    }
}

// Component c of vertex v is read at v*stride + offset + 4*c. Example: offset 12 and stride 32 put
// vertex 2's FLOAT3 in bytes 76..87.
template <class Out>
void writeFloatArray(Out& o, const MeshBuffer& mesh, uint32_t offset, int comps) {
    uint32_t nv = mesh.vertexCount(), stride = mesh.vertexSize();
    const uint8_t* base = mesh.vertices() + offset;
    o.nl();
    o.u32(nv);
    o.sep(';');
    for (uint32_t v = 0; v < nv; ++v) {
        o.nl();
        const uint8_t* p = base + size_t(v) * stride;
        for (int c = 0; c < comps; ++c) {
            o.f32(readFloat(p + 4 * c));
            o.sep(';');
        }
        o.sep(v + 1 < nv ? ',' : ';');
    }
}

// Declares only the templates whose objects follow, with Vector and MeshFace placed before the
// templates that use them. ColorRGBA is declared once when either materials or vertex colors need
// it.
template <class Out>
void writeFile(Out& o, const WritePlan& w) {
    const MeshBuffer& mesh = *w.mesh;
    const VertexElement* decl = mesh.declaration();
    o.declare(kVector);
    o.declare(kMeshFace);
    o.declare(kMesh);
    if (w.normal >= 0) o.declare(kMeshNormals);
    if (w.texcoord >= 0) {
        o.declare(kCoords2d);
        o.declare(kMeshTextureCoords);
    }
    if (w.materialCount > 0 || w.color >= 0) o.declare(kColorRGBA);
    if (w.color >= 0) {
        o.declare(kIndexedColor);
        o.declare(kMeshVertexColors);
    }
    if (w.materialCount > 0) {
        o.declare(kColorRGB);
        o.declare(kMaterial);
        o.declare(kTextureFilename);
        o.declare(kMeshMaterialList);
    }
    if (w.declData) {
        o.declare(kVertexElement);
        o.declare(kDeclData);
    }
    if (w.adjacency) o.declare(kFaceAdjacency);

    const uint32_t nv = mesh.vertexCount(), nf = mesh.faceCount(), stride = mesh.vertexSize();
    o.open("Mesh");
    // The Mesh template requires vertices first, then faces, and only after them the nested
    // children.
    writeFloatArray(o, mesh, decl[w.position].offset, 3);
    writeFaces(o, mesh);

    if (w.normal >= 0) {
        o.nl();
        o.open("MeshNormals");
        writeFloatArray(o, mesh, decl[w.normal].offset, 3);
        writeFaces(o, mesh);
        o.close();
    }
    if (w.texcoord >= 0) {
        o.nl();
        o.open("MeshTextureCoords");
        writeFloatArray(o, mesh, decl[w.texcoord].offset, 2);
        o.close();
    }
    if (w.color >= 0) {
        o.nl();
        o.open("MeshVertexColors");
        o.nl();
        o.u32(nv);
        o.sep(';');
        for (uint32_t v = 0; v < nv; ++v) {
            uint32_t argb;
            // The colour is read as one 32-bit word and shifted out as red, green, blue, alpha.
            // Example: 0x80FF4000 gives 1, 64/255 (about 0.251), 0, and 128/255 (about 0.502).
            std::memcpy(&argb, mesh.vertices() + size_t(v) * stride + decl[w.color].offset, 4);
            o.nl();
            o.u32(v);
            o.sep(';');
            const int shifts[4] = {16, 8, 0, 24};  // red, green, blue, alpha
            for (int s : shifts) {
                o.f32(float((argb >> s) & 0xFF) / 255.0f);
                o.sep(';');
            }
            // This ';' closes the nested ColorRGBA. The next separator ends the IndexedColor
            // entry.
            o.sep(';');
            o.sep(v + 1 < nv ? ',' : ';');
        }
        o.close();
    }
    if (w.materialCount > 0) {
        o.nl();
        o.open("MeshMaterialList");
        o.nl();
        o.u32(w.materialCount);
        o.sep(';');
        o.nl();
        o.u32(nf);
        o.sep(';');
        // There is one attribute per face. saveXMemory has already checked each one against the
        // material count.
        const uint32_t* attr = mesh.attributes();
        for (uint32_t f = 0; f < nf; ++f) {
            o.nl();
            o.u32(attr[f]);
            o.sep(f + 1 < nf ? ',' : ';');
        }
        // Materials are nested in index order, so an attribute value i refers to the i-th Material
        // child.
        for (uint32_t i = 0; i < w.materialCount; ++i) {
            const MaterialColors& c = w.materials[i].colors;
            o.nl();
            o.open("Material");
            o.nl();
            for (float v : {c.diffuse.r, c.diffuse.g, c.diffuse.b, c.diffuse.a}) {
                o.f32(v);
                o.sep(';');
            }
            // This extra ';' ends the ColorRGBA struct. The same happens after the specular and
            // emissive ColorRGB values.
            o.sep(';');
            o.nl();
            o.f32(c.power);
            o.sep(';');
            o.nl();
            for (float v : {c.specular.r, c.specular.g, c.specular.b}) {
                o.f32(v);
                o.sep(';');
            }
            o.sep(';');
            o.nl();
            for (float v : {c.emissive.r, c.emissive.g, c.emissive.b}) {
                o.f32(v);
                o.sep(';');
            }
            o.sep(';');
            if (w.materials[i].hasTextureFile) {
                o.nl();
                o.open("TextureFilename");
                o.nl();
                o.str(w.materials[i].textureFile);
                o.sep(';');
                o.close();
            }
            o.close();
        }
        o.close();
    }
    if (w.declData) {
        // DeclData lists every element except POSITION, including those already written through
        // their own templates, so a read rebuilds the whole declaration from it. bytes is the
        // per-vertex size of those elements.
        int n = declLength(decl);
        uint32_t elements = 0, bytes = 0;
        for (int k = 0; k < n; ++k)
            if (k != w.position) ++elements, bytes += declTypeSize(decl[k].type);
        o.nl();
        o.open("DeclData");
        o.nl();
        o.u32(elements);
        o.sep(';');
        uint32_t written = 0;
        for (int k = 0; k < n; ++k) {
            if (k == w.position) continue;
            o.nl();
            for (uint32_t v : {uint32_t(decl[k].type), uint32_t(decl[k].method), uint32_t(decl[k].usage),
                               uint32_t(decl[k].usageIndex)}) {
                o.u32(v);
                o.sep(';');
            }
            o.sep(++written < elements ? ',' : ';');
        }
        // Example: 100 vertices carrying NORMAL FLOAT3 (12 bytes) and TEXCOORD FLOAT2 (8 bytes)
        // give 20 bytes each, so 2000/4 = 500 DWORDs. The product is formed in 64 bits before the
        // division.
        uint64_t dwords = uint64_t(nv) * bytes / 4;
        o.nl();
        o.u32(uint32_t(dwords));
        o.sep(';');
        uint64_t done = 0;
        // The data is interleaved per vertex in declaration order, with each element cut into
        // 4-byte words from its offset. done counts across all vertices, so only the very last
        // word gets ';'.
        for (uint32_t v = 0; v < nv; ++v) {
            const uint8_t* p = mesh.vertices() + size_t(v) * stride;
            o.nl();
            for (int k = 0; k < n; ++k) {
                if (k == w.position) continue;
                for (uint32_t b = 0; b < declTypeSize(decl[k].type); b += 4) {
                    uint32_t d;
                    std::memcpy(&d, p + decl[k].offset + b, 4);
                    o.u32(d);
                    o.sep(++done < dwords ? ',' : ';');
                }
            }
        }
        o.close();
    }
    if (w.adjacency) {
        o.nl();
        o.open("FaceAdjacency");
        o.nl();
        // Each face's three neighbour entries go on one line.
        o.u32(nf * 3);
        o.sep(';');
        for (uint32_t i = 0; i < nf * 3; ++i) {
            if (i % 3 == 0) o.nl();
            o.u32(w.adjacency[i]);
            o.sep(i + 1 < nf * 3 ? ',' : ';');
        }
        o.close();
    }
    // Closes the Mesh. In text this is depth 0, so the file ends with a newline. In binary,
    // finish() then finds nothing left to flush.
    o.close();
    o.finish();
}

// True when the standard templates alone rebuild the declaration: POSITION 0 at
// offset 0, then any of NORMAL 0 FLOAT3, TEXCOORD 0 FLOAT2, COLOR 0 DeclColor in
// that order, packed, nothing else.
bool standardTemplatesSuffice(const VertexElement* decl) {
    // next only moves forward through kOrder. Each element must match an entry at or after it by
    // usage and usageIndex, with the same type, method 0, and an offset equal to the packed size
    // so far. Examples: POSITION@0 with TEXCOORD FLOAT2@12 passes, skipping NORMAL. TEXCOORD@16
    // fails on offset. A leading NORMAL fails at k == 0. A TEXCOORD 1 finds no match, so next
    // reaches 4 and the function fails.
    int n = declLength(decl);
    // Of these entries only usage, usageIndex and type are compared.
    static const VertexElement kOrder[4] = {{0, 0, DeclFloat3, 0, UsagePosition, 0},
                                            {0, 0, DeclFloat3, 0, UsageNormal, 0},
                                            {0, 0, DeclFloat2, 0, UsageTexCoord, 0},
                                            {0, 0, DeclColor, 0, UsageColor, 0}};
    int next = 0;
    uint32_t offset = 0;
    for (int k = 0; k < n; ++k) {
        const VertexElement& e = decl[k];
        while (next < 4 && !(kOrder[next].usage == e.usage && kOrder[next].usageIndex == e.usageIndex)) {
            if (k == 0) return false;  // POSITION must come first
            ++next;
        }
        if (next == 4 || e.type != kOrder[next].type || e.method != 0 || e.offset != offset) return false;
        offset += declTypeSize(e.type);
        ++next;
    }
    // An empty declaration gives false.
    return n > 0;
}

// write may store fewer bytes than asked, so the loop resumes after the written part. EINTR is
// retried. Any other error returns false with errno left for the caller.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        size -= size_t(w);
    }
    return true;
}

}  // namespace

bool saveXMemory(std::vector<uint8_t>& out, const MeshBuffer& mesh, const uint32_t* adjacency,
                 const XMaterial* materials, uint32_t materialCount, XFormat format, std::string& error) {
    // The output is cleared first, so every refusal below leaves it empty. No bytes are emitted
    // until all the checks pass.
    out.clear();
    WritePlan w{&mesh, adjacency, materials, materialCount};
    const VertexElement* decl = mesh.declaration();
    w.position = declFind(decl, UsagePosition, 0);
    // Mesh vertices are Vector triples of floats, so only a FLOAT3 position can be written.
    if (w.position < 0 || decl[w.position].type != DeclFloat3) {
        error = "the mesh has no FLOAT3 POSITION 0 element to write";
        return false;
    }
    int e = declFind(decl, UsageNormal, 0);
    // An element of another type gets no template here. Because standardTemplatesSuffice then
    // fails, it still travels in DeclData.
    if (e >= 0 && decl[e].type == DeclFloat3) w.normal = e;
    e = declFind(decl, UsageTexCoord, 0);
    if (e >= 0 && decl[e].type == DeclFloat2) w.texcoord = e;
    e = declFind(decl, UsageColor, 0);
    if (e >= 0 && decl[e].type == DeclColor) w.color = e;
    w.declData = !standardTemplatesSuffice(decl);
    if (materialCount > 0 && !materials) {
        error = "material count given without materials";
        return false;
    }
    const uint32_t nv = mesh.vertexCount(), nf = mesh.faceCount();
    for (uint32_t f = 0; f < nf; ++f)
        for (uint32_t c = 0; c < 3; ++c)
            if (mesh.index(f, c) >= nv) {
                error = "face " + std::to_string(f) + " uses vertex " + std::to_string(mesh.index(f, c)) +
                        ", but the mesh has " + std::to_string(nv);
                return false;
            }
    const uint32_t* attr = mesh.attributes();
    for (uint32_t f = 0; f < nf; ++f)
        if (attr[f] >= (materialCount > 0 ? materialCount : 1)) {
            error = "face " + std::to_string(f) + " uses material " + std::to_string(attr[f]) + ", but there are " +
                    std::to_string(materialCount);
            return false;
        }
    if (adjacency)
        for (uint32_t i = 0; i < nf * 3; ++i)
            if (adjacency[i] != 0xFFFFFFFFu && adjacency[i] >= nf) {
                error = "adjacency of face " + std::to_string(i / 3) + " names face " + std::to_string(adjacency[i]) +
                        ", but the mesh has " + std::to_string(nf);
                return false;
            }
    if (format == XFormat::Text) {
        // These reservations are only size estimates. The vector still grows if the output is
        // larger.
        out.reserve(size_t(nv) * 64 + size_t(nf) * 32 + 4096);
        TextOut o(out);
        writeFile(o, w);
    } else {
        out.reserve(size_t(nv) * mesh.vertexSize() * 2 + size_t(nf) * 16 + 4096);
        BinaryOut o(out);
        writeFile(o, w);
    }
    return true;
}

// The whole file is built in memory first, so a refused mesh never touches the disk.
bool saveXFile(const char* path, const MeshBuffer& mesh, const uint32_t* adjacency, const XMaterial* materials,
               uint32_t materialCount, XFormat format, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!saveXMemory(bytes, mesh, adjacency, materials, materialCount, format, error)) return false;
    return writeFileReplacing(path, bytes.data(), bytes.size(), error);
}

// Appending ".XXXXXX" to the path puts the temporary file in the target's directory. rename then
// stays within one filesystem, and POSIX makes it replace the target atomically.
bool writeFileReplacing(const char* path, const void* data, size_t size, std::string& error) {
    std::string tmp = std::string(path) + ".XXXXXX";
    // mkstemp replaces the six X's in the string's own buffer, which std::string::data() exposes
    // as writable.
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside ") + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private: keep the mode of the file replaced, or
    // give a new one the usual 0644.
    struct stat st;
    // The mask keeps only the permission, setuid, setgid and sticky bits of the old mode.
    fchmod(fd, stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644);
    // fsync runs before the rename, so the data is on disk before the real name points at it.
    bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size) && fsync(fd) == 0;
    // errno is saved at once because close() and rename() could overwrite it.
    int err = errno;
    // A close failure is only counted when nothing failed before, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tmp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        error = std::string("cannot write ") + path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace plat
