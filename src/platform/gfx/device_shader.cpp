// The fixed-function pipeline as GLSL 3.30 programs specialised by state, and
// their uniforms.
//
// Vertex stage: transform (row-vector world * view * projection) or
// pre-transformed pixels, then per-vertex lighting with two directional lights
// in view space (local viewer for the specular half vector), then linear fog by
// eye distance or view depth. Converts to GL clip space: y is negated so row 0
// of every target is the top row, depth 0..1 becomes -w..w, and x, y move by
// half a pixel so integer coordinates are pixel centres.
// Fragment stage: two texture stages (colour and alpha ops on diffuse,
// current, texture, texture factor), specular added after them, fog, alpha test.
// An unbound stage texture reads as opaque white.
//
// Specialisation: one source, compiled once per combination of the state bits
// that change the code (pre-transformed, vertex colour, lighting and which
// lights, specular, normalisation, fog and its kind, the stage ops and args,
// which stages have a texture, the texture coordinate sets, the alpha test).
// The preprocessor removes everything a combination does not use, so an unlit
// coloured line or a screen quad runs a few instructions, no texture is
// sampled that no stage reads, and a program without alpha test has no discard
// (the rasteriser may then test depth before shading). Every combination does
// the same arithmetic in the same order as the general case would, so the
// pixels do not depend on which program drew them. Values (matrices, colours,
// fog distances) stay uniforms; each program remembers what it was last given
// and only changed values are sent.
#include <cstring>
#include <string>

#include "argb.h"
#include "device_impl.h"
#include "gl_program.h"

namespace plat {

namespace {

// After kGlslVertexCommon (inputs, pm_Viewport, pmClip).
const char* kVertexShader = R"GLSL(
uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform float uDepthBias;     // in depth units 0..1
uniform vec3 uLightDir[2];    // view space, toward the light, unit length
uniform vec4 uLightDiffuse[2];
uniform vec4 uLightSpecular[2];
uniform vec4 uLightAmbient[2];
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec4 uGlobalAmbient;
uniform float uFogStart;
uniform float uFogEnd;

#if FLAT_DIFFUSE
flat out vec4 vDiffuse;
#else
out vec4 vDiffuse;
#endif
#if SPECULAR_ADD
out vec3 vSpecular;
#endif
#if TEX0
out vec2 vTex0;
#endif
#if TEX1
out vec2 vTex1;
#endif
#if FOG
out float vFog;
#endif

void main() {
#if HAS_COLOR
    vec4 color = aColor;
#else
    vec4 color = vec4(1.0);
#endif
#if PRE
    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 ndc = (aPosition.xy + 0.5 - pm_Viewport.xy) / pm_Viewport.zw * 2.0 - 1.0;
    float z = aPosition.z * 2.0 - 1.0 + uDepthBias * 2.0;
    gl_Position = vec4(ndc * w, z * w, w);
    vDiffuse = color;
#else
    vec4 pv = uWorldView * vec4(aPosition.xyz, 1.0);
    vec4 clip = pmClip(uProjection * pv);
    clip.z += uDepthBias * 2.0 * clip.w;
    gl_Position = clip;
#if LIGHTING
    vec3 n = uNormalMatrix * aNormal;
#if NORMALIZE
    if (dot(n, n) > 0.0) n = normalize(n);
#endif
#if COLOR_VERTEX
    vec4 md = color;
#else
    vec4 md = uMatDiffuse;
#endif
    vec3 diffuse = vec3(0.0), ambient = uGlobalAmbient.rgb, specularSum = vec3(0.0);
#if SPECULAR
    vec3 toEye = dot(pv.xyz, pv.xyz) > 0.0 ? normalize(-pv.xyz) : vec3(0.0, 0.0, -1.0);
#endif
    for (int i = 0; i < 2; ++i) {
        if (i == 0 && LIGHT0 == 0) continue;
        if (i == 1 && LIGHT1 == 0) continue;
        ambient += uLightAmbient[i].rgb;
        float nl = dot(n, uLightDir[i]);
        if (nl > 0.0) {
            diffuse += uLightDiffuse[i].rgb * nl;
#if SPECULAR
            float nh = max(dot(n, normalize(uLightDir[i] + toEye)), 0.0);
            if (nh > 0.0) specularSum += uLightSpecular[i].rgb * pow(nh, uMatPower);
#endif
        }
    }
    vDiffuse = vec4(clamp(uMatEmissive.rgb + uMatAmbient.rgb * ambient + md.rgb * diffuse, 0.0, 1.0),
                    clamp(md.a, 0.0, 1.0));
#if SPECULAR_ADD
    vSpecular = clamp(uMatSpecular.rgb * specularSum, 0.0, 1.0);
#endif
#else
    vDiffuse = color;
#endif
#if FOG
    float d = FOG_RANGE != 0 ? length(pv.xyz) : abs(pv.z);
    float range = uFogEnd - uFogStart;
    vFog = range != 0.0 ? clamp((uFogEnd - d) / range, 0.0, 1.0) : (d < uFogEnd ? 1.0 : 0.0);
#endif
#endif
#if TEX0
    vTex0 = TEXCOORD0 == 0 ? aTex0.xy : aTex1.xy;
#endif
#if TEX1
    vTex1 = TEXCOORD1 == 0 ? aTex0.xy : aTex1.xy;
#endif
}
)GLSL";

const char* kFragmentShader = R"GLSL(
#if FLAT_DIFFUSE
flat in vec4 vDiffuse;
#else
in vec4 vDiffuse;
#endif
#if SPECULAR_ADD
in vec3 vSpecular;
#endif
#if TEX0
in vec2 vTex0;
#endif
#if TEX1
in vec2 vTex1;
#endif
#if FOG
in float vFog;
#endif

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec4 uTFactor;
uniform vec3 uFogColor;
uniform float uAlphaRef;     // 0..255

out vec4 fragColor;

vec4 arg(int a, vec4 current, vec4 tex) {
    if (a == 0) return vDiffuse;
    if (a == 2) return tex;
    if (a == 3) return uTFactor;
    return current;
}

vec4 combine(int op, vec4 a1, vec4 a2) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return min(a1 * a2 * 2.0, 1.0);
    if (op == 6) return min(a1 * a2 * 4.0, 1.0);
    if (op == 7) return min(a1 + a2, 1.0);
    return a1;
}

bool passes(int f, float a, float r) {
    if (f == 1) return false;
    if (f == 2) return a < r;
    if (f == 3) return a == r;
    if (f == 4) return a <= r;
    if (f == 5) return a > r;
    if (f == 6) return a != r;
    if (f == 7) return a >= r;
    return true;
}

void main() {
    vec4 current = vDiffuse;
#if COLOR_OP0 != 1
    {
#if TEX0
        vec4 tex = texture(uTex0, vTex0);
#else
        vec4 tex = vec4(1.0);
#endif
        vec3 rgb = combine(COLOR_OP0, arg(COLOR_ARG1_0, current, tex), arg(COLOR_ARG2_0, current, tex)).rgb;
        float alpha = current.a;
#if ALPHA_OP0 != 1
        alpha = combine(ALPHA_OP0, arg(ALPHA_ARG1_0, current, tex), arg(ALPHA_ARG2_0, current, tex)).a;
#endif
        current = vec4(rgb, alpha);
    }
#if COLOR_OP1 != 1
    {
#if TEX1
        vec4 tex = texture(uTex1, vTex1);
#else
        vec4 tex = vec4(1.0);
#endif
        vec3 rgb = combine(COLOR_OP1, arg(COLOR_ARG1_1, current, tex), arg(COLOR_ARG2_1, current, tex)).rgb;
        float alpha = current.a;
#if ALPHA_OP1 != 1
        alpha = combine(ALPHA_OP1, arg(ALPHA_ARG1_1, current, tex), arg(ALPHA_ARG2_1, current, tex)).a;
#endif
        current = vec4(rgb, alpha);
    }
#endif
#endif
#if SPECULAR_ADD
    current.rgb = min(current.rgb + vSpecular, 1.0);
#endif
#if FOG
    current.rgb = mix(uFogColor, current.rgb, vFog);
#endif
#if ALPHA_FUNC != 0
    if (!passes(ALPHA_FUNC, floor(current.a * 255.0 + 0.5), uAlphaRef)) discard;
#endif
    fragColor = current;
}
)GLSL";

// The state bits of one program, unpacked; normalised so that states drawing
// alike give equal keys (unknown ops act as SelectArg1, unknown args as
// Current, a texture no arg reads counts as absent, stage 1 is off when stage 0
// is, an alpha test that always passes is off).
struct ProgramBits {
    bool pre = false, hasColor = false, flatDiffuse = false, lighting = false, normalize = false, colorVertex = false,
         specular = false, light[2] = {false, false}, fog = false, fogRange = false;
    uint32_t colorOp[2] = {1, 1}, colorArg1[2] = {}, colorArg2[2] = {}, alphaOp[2] = {1, 1}, alphaArg1[2] = {},
             alphaArg2[2] = {};
    bool tex[2] = {false, false};
    uint32_t texCoord[2] = {0, 0};
    uint32_t alphaFunc = 0;

    uint64_t key() const {
        uint64_t k = 0;
        int at = 0;
        auto put = [&](uint64_t v, int bits) {
            k |= v << at;
            at += bits;
        };
        put(pre, 1), put(hasColor, 1), put(flatDiffuse, 1), put(lighting, 1), put(normalize, 1), put(colorVertex, 1);
        put(specular, 1), put(light[0], 1), put(light[1], 1), put(fog, 1), put(fogRange, 1);
        for (int s = 0; s < 2; ++s) {
            put(colorOp[s], 3), put(colorArg1[s], 2), put(colorArg2[s], 2);
            put(alphaOp[s], 3), put(alphaArg1[s], 2), put(alphaArg2[s], 2);
            put(tex[s], 1), put(texCoord[s], 1);
        }
        put(alphaFunc, 4);
        return k;  // 11 + 2 * 16 + 4 = 47 bits
    }
};

ProgramBits programBits(const FixedState& s, bool preTransformed, bool hasColor, bool constantColor,
                        const GLuint* boundTex) {
    auto rs = [&](RenderState r) { return s.rs[static_cast<int>(r)]; };
    auto op = [](uint32_t v) { return v >= 1 && v <= 7 ? v : uint32_t(OpSelectArg1); };
    auto arg = [](uint32_t v) { return v <= 3 ? v : uint32_t(ArgCurrent); };
    ProgramBits b;
    b.pre = preTransformed;
    b.hasColor = hasColor;
    b.lighting = rs(RenderState::Lighting) != 0 && !preTransformed;
    if (b.lighting) {
        b.normalize = rs(RenderState::NormalizeNormals) != 0;
        b.colorVertex = rs(RenderState::ColorVertex) != 0 && hasColor;
        b.specular = rs(RenderState::SpecularEnable) != 0;
        b.light[0] = s.lightOn[0];
        b.light[1] = s.lightOn[1];
    }
    // Unlit with one colour for every vertex: nothing to interpolate (the
    // value is the same either way; flat saves the rasteriser the work).
    b.flatDiffuse = !b.lighting && (constantColor || !hasColor);
    b.fog = rs(RenderState::FogEnable) != 0 && !preTransformed;
    b.fogRange = b.fog && rs(RenderState::RangeFogEnable) != 0;
    for (int i = 0; i < 2; ++i) {
        const uint32_t* st = s.stage[i];
        if (st[static_cast<int>(StageState::ColorOp)] == OpDisable) break;
        b.colorOp[i] = op(st[static_cast<int>(StageState::ColorOp)]);
        b.colorArg1[i] = arg(st[static_cast<int>(StageState::ColorArg1)]);
        b.colorArg2[i] = arg(st[static_cast<int>(StageState::ColorArg2)]);
        uint32_t aop = st[static_cast<int>(StageState::AlphaOp)];
        b.alphaOp[i] = aop == OpDisable ? uint32_t(OpDisable) : op(aop);
        if (b.alphaOp[i] != OpDisable) {
            b.alphaArg1[i] = arg(st[static_cast<int>(StageState::AlphaArg1)]);
            b.alphaArg2[i] = arg(st[static_cast<int>(StageState::AlphaArg2)]);
        }
        // Only an op that reads an argument reads it.
        auto reads = [](uint32_t o, uint32_t a1, uint32_t a2, uint32_t what) {
            if (o == OpDisable) return false;
            if (o == OpSelectArg1) return a1 == what;
            if (o == OpSelectArg2) return a2 == what;
            return a1 == what || a2 == what;
        };
        bool readsTex = reads(b.colorOp[i], b.colorArg1[i], b.colorArg2[i], ArgTexture) ||
                        reads(b.alphaOp[i], b.alphaArg1[i], b.alphaArg2[i], ArgTexture);
        b.tex[i] = readsTex && boundTex[i] != 0;
        b.texCoord[i] = b.tex[i] && st[static_cast<int>(StageState::TexCoordIndex)] ? 1 : 0;
    }
    uint32_t af = rs(RenderState::AlphaTestEnable) ? rs(RenderState::AlphaFunc) : 0;
    b.alphaFunc = af >= CmpNever && af < CmpAlways ? af : 0;
    return b;
}

std::string defines(const ProgramBits& b) {
    std::string s = "#version 330 core\n";
    auto def = [&s](const char* name, uint32_t v) { s += "#define " + std::string(name) + " " + std::to_string(v) + "\n"; };
    def("PRE", b.pre);
    def("HAS_COLOR", b.hasColor);
    def("FLAT_DIFFUSE", b.flatDiffuse);
    def("LIGHTING", b.lighting);
    def("NORMALIZE", b.normalize);
    def("COLOR_VERTEX", b.colorVertex);
    def("SPECULAR", b.specular);
    def("SPECULAR_ADD", b.lighting && b.specular);
    def("LIGHT0", b.light[0]);
    def("LIGHT1", b.light[1]);
    def("FOG", b.fog);
    def("FOG_RANGE", b.fogRange);
    def("TEX0", b.tex[0]);
    def("TEX1", b.tex[1]);
    def("TEXCOORD0", b.texCoord[0]);
    def("TEXCOORD1", b.texCoord[1]);
    const char* names[6] = {"COLOR_OP", "COLOR_ARG1_", "COLOR_ARG2_", "ALPHA_OP", "ALPHA_ARG1_", "ALPHA_ARG2_"};
    for (int i = 0; i < 2; ++i) {
        const uint32_t v[6] = {b.colorOp[i], b.colorArg1[i], b.colorArg2[i], b.alphaOp[i], b.alphaArg1[i], b.alphaArg2[i]};
        for (int k = 0; k < 6; ++k) def((names[k] + std::to_string(i)).c_str(), v[k]);
    }
    def("ALPHA_FUNC", b.alphaFunc);
    return s;
}

GLuint compile(GLenum kind, const std::string& head, const char* body, std::string* error) {
    const char* pieces[2] = {head.c_str(), body};
    std::string log;
    GLuint s = compileShaderStage(kind, pieces, 2, &log);
    if (!s && error) *error = "shader compile failed: " + log;
    return s;
}

// Uniforms with a value; the order is the order of kUniformNames.
enum UniformId {
    kUWorldView, kUProjection, kUNormalMatrix, kUViewport, kUDepthBias, kULightDir, kULightDiffuse,
    kULightSpecular, kULightAmbient, kUMatDiffuse, kUMatAmbient, kUMatSpecular, kUMatEmissive, kUMatPower,
    kUGlobalAmbient, kUFogStart, kUFogEnd, kUTFactor, kUFogColor, kUAlphaRef, kUniformCount
};
const char* const kUniformNames[kUniformCount] = {
    "uWorldView", "uProjection", "uNormalMatrix", "pm_Viewport", "uDepthBias", "uLightDir", "uLightDiffuse",
    "uLightSpecular", "uLightAmbient", "uMatDiffuse", "uMatAmbient", "uMatSpecular", "uMatEmissive", "uMatPower",
    "uGlobalAmbient", "uFogStart", "uFogEnd", "uTFactor", "uFogColor", "uAlphaRef",
};

}  // namespace

// One linked variant: its uniform locations (-1 when the variant does not use
// one) and the values it was last sent (at most 16 floats per uniform).
struct FixedProgram {
    GLuint id = 0;
    GLint loc[kUniformCount] = {};
    float sent[kUniformCount][16] = {};
    bool known[kUniformCount] = {};
};

namespace {

FixedProgram* buildProgram(const ProgramBits& b, std::string* error) {
    std::string head = defines(b);
    GLuint vs = compile(GL_VERTEX_SHADER, head + kGlslVertexCommon, kVertexShader, error);
    if (!vs) return nullptr;
    GLuint fs = compile(GL_FRAGMENT_SHADER, head, kFragmentShader, error);
    if (!fs) {
        glDeleteShader(vs);
        return nullptr;
    }
    std::string log;
    GLuint p = linkShaderProgram(vs, fs, "fragColor", &log);
    if (!p) {
        if (error) *error = "shader link failed: " + log;
        return nullptr;
    }
    auto* prog = new FixedProgram;
    prog->id = p;
    for (int i = 0; i < kUniformCount; ++i) prog->loc[i] = glGetUniformLocation(p, kUniformNames[i]);
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uTex0"), 0);
    glUniform1i(glGetUniformLocation(p, "uTex1"), 1);
    return prog;
}

// True when uniform `id` of `p` is used and `n` floats differ from what it
// was last sent (which then becomes `v`).
bool changed(FixedProgram& p, int id, const float* v, int n) {
    if (p.loc[id] < 0) return false;
    if (p.known[id] && std::memcmp(p.sent[id], v, size_t(n) * 4) == 0) return false;
    std::memcpy(p.sent[id], v, size_t(n) * 4);
    p.known[id] = true;
    return true;
}


}  // namespace

namespace {

// Present: copies the back buffer texture to the window, flipping rows (row 0
// of the back buffer is the top row; the window's row 0 is the bottom one).
// Fetches whole texels, so the copy is exact.
const char* kPresentVertex = R"GLSL(
void main() {
    // One triangle that covers the viewport.
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)GLSL";
const char* kPresentFragment = R"GLSL(
uniform sampler2D uImage;
uniform int uTop;  // window row of the back buffer's row 0
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    fragColor = texelFetch(uImage, ivec2(p.x, uTop - p.y), 0);
}
)GLSL";

}  // namespace

GLuint buildPresentProgram(GLint* topLocation, std::string* error) {
    const std::string head = "#version 330 core\n";
    GLuint vs = compile(GL_VERTEX_SHADER, head, kPresentVertex, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, head, kPresentFragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = linkShaderProgram(vs, fs, "fragColor", nullptr);
    if (!p) {
        if (error) *error = "present shader link failed";
        return 0;
    }
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uImage"), 0);
    *topLocation = glGetUniformLocation(p, "uTop");
    return p;
}

void destroyFixedPrograms(GfxDevice::Impl& d) {
    for (auto& kv : d.programs) {
        if (d.context && d.glLoaded) glDeleteProgram(kv.second->id);
        d.gl.forgetProgram(kv.second->id);
        delete kv.second;
    }
    d.programs.clear();
}

// Compiles the program of the default state, so that creation fails with the
// compiler's message on a driver that cannot build the pipeline at all.
bool buildDefaultProgram(GfxDevice::Impl& d, std::string* error) {
    FixedState s;
    setDefaultState(&s, 1, 1);
    const GLuint none[2] = {0, 0};
    ProgramBits b = programBits(s, false, true, false, none);
    FixedProgram* p = buildProgram(b, error);
    if (!p) return false;
    d.programs.emplace(b.key(), p);
    d.gl.programUnknown();
    return true;
}

// Binds the program for the fixed state and this draw (pre-transformed or not,
// with or without vertex colour, whether that colour is one constant, the
// textures bound) and sends the uniform
// values that changed since that program last drew. False when the variant
// cannot be built (the draw is then skipped).
bool useFixedProgram(GfxDevice::Impl& d, bool preTransformed, bool hasColor, bool constantColor,
                     const GLuint* boundTex) {
    const FixedState& s = d.state;
    ProgramBits b = programBits(s, preTransformed, hasColor, constantColor, boundTex);
    uint64_t key = b.key();
    auto it = d.programs.find(key);
    if (it == d.programs.end()) {
        FixedProgram* built = buildProgram(b, nullptr);
        if (!built) return false;
        it = d.programs.emplace(key, built).first;
        d.gl.programUnknown();
    }
    FixedProgram& p = *it->second;
    d.gl.useProgram(p.id);
    auto rs = [&](RenderState r) { return s.rs[static_cast<int>(r)]; };
    float v[16];
    if (p.loc[kUWorldView] >= 0) {
        Mat4 wv = multiply(s.transforms[0], s.transforms[1]);
        if (changed(p, kUWorldView, &wv.m[0][0], 16)) glUniformMatrix4fv(p.loc[kUWorldView], 1, GL_FALSE, &wv.m[0][0]);
        if (p.loc[kUNormalMatrix] >= 0) {
            // Normals go through the inverse transpose of world * view; with row
            // vectors that is the inverse's upper 3x3 read as columns. nm is
            // row-major (nm[r * 3 + c] = inv[r][c]); the shader computes inv * n,
            // which for a column n is n (as a row) times the inverse transpose.
            Mat4 inv;
            if (!inverse(wv, &inv)) inv = Mat4{};
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r) v[c * 3 + r] = inv.m[c][r];
            if (changed(p, kUNormalMatrix, v, 9)) glUniformMatrix3fv(p.loc[kUNormalMatrix], 1, GL_TRUE, v);
        }
    }
    if (changed(p, kUProjection, &s.transforms[2].m[0][0], 16))
        glUniformMatrix4fv(p.loc[kUProjection], 1, GL_FALSE, &s.transforms[2].m[0][0]);
    const Viewport& vp = s.viewport;
    v[0] = float(vp.x), v[1] = float(vp.y), v[2] = float(vp.width > 0 ? vp.width : 1);
    v[3] = float(vp.height > 0 ? vp.height : 1);
    if (changed(p, kUViewport, v, 4)) glUniform4fv(p.loc[kUViewport], 1, v);
    v[0] = floatFromBits(rs(RenderState::DepthBias));
    if (changed(p, kUDepthBias, v, 1)) glUniform1f(p.loc[kUDepthBias], v[0]);
    if (b.lighting) {
        for (int i = 0; i < 2; ++i) {
            Vec3 toLight = normalize(transformNormal(s.lights[i].direction * -1.0f, s.transforms[1]));
            v[i * 3] = toLight.x, v[i * 3 + 1] = toLight.y, v[i * 3 + 2] = toLight.z;
        }
        if (changed(p, kULightDir, v, 6)) glUniform3fv(p.loc[kULightDir], 2, v);
        auto pair = [&](int id, Color4 Light::*member) {
            std::memcpy(v, &(s.lights[0].*member), 16);
            std::memcpy(v + 4, &(s.lights[1].*member), 16);
            if (changed(p, id, v, 8)) glUniform4fv(p.loc[id], 2, v);
        };
        pair(kULightDiffuse, &Light::diffuse);
        pair(kULightSpecular, &Light::specular);
        pair(kULightAmbient, &Light::ambient);
        auto colour = [&](int id, const Color4& c) {
            if (changed(p, id, &c.r, 4)) glUniform4fv(p.loc[id], 1, &c.r);
        };
        colour(kUMatDiffuse, s.material.diffuse);
        colour(kUMatAmbient, s.material.ambient);
        colour(kUMatSpecular, s.material.specular);
        colour(kUMatEmissive, s.material.emissive);
        if (changed(p, kUMatPower, &s.material.power, 1)) glUniform1f(p.loc[kUMatPower], s.material.power);
        Color4 ga = unpackArgb(rs(RenderState::Ambient));
        colour(kUGlobalAmbient, ga);
    }
    if (b.fog) {
        v[0] = floatFromBits(rs(RenderState::FogStart));
        if (changed(p, kUFogStart, v, 1)) glUniform1f(p.loc[kUFogStart], v[0]);
        v[0] = floatFromBits(rs(RenderState::FogEnd));
        if (changed(p, kUFogEnd, v, 1)) glUniform1f(p.loc[kUFogEnd], v[0]);
        Color4 fc = unpackArgb(rs(RenderState::FogColor));
        if (changed(p, kUFogColor, &fc.r, 3)) glUniform3fv(p.loc[kUFogColor], 1, &fc.r);
    }
    Color4 tf = unpackArgb(rs(RenderState::TextureFactor));
    if (changed(p, kUTFactor, &tf.r, 4)) glUniform4fv(p.loc[kUTFactor], 1, &tf.r);
    v[0] = float(rs(RenderState::AlphaRef) & 0xFF);
    if (changed(p, kUAlphaRef, v, 1)) glUniform1f(p.loc[kUAlphaRef], v[0]);
    return true;
}

}  // namespace plat
