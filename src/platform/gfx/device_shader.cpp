// The fixed-function pipeline as one GLSL 3.30 program, and its uniforms.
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
#include <cstring>
#include <string>

#include "device_impl.h"

namespace plat {

namespace {

const char* kVertexShader = R"GLSL(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aTex0;
layout(location = 4) in vec4 aTex1;

uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform bool uPreTransformed;
uniform vec4 uViewport;       // x, y, width, height in pixels
uniform float uDepthBias;     // in depth units 0..1
uniform bool uHasColor;
uniform bool uLighting;
uniform bool uNormalize;
uniform bool uColorVertex;
uniform bool uSpecularOn;
uniform int uLightOn[2];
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
uniform bool uFogOn;
uniform bool uFogRange;
uniform float uFogStart;
uniform float uFogEnd;
uniform int uTexIndex[2];

out vec4 vDiffuse;
out vec3 vSpecular;
out vec2 vTex0;
out vec2 vTex1;
out float vFog;

void main() {
    vec4 color = uHasColor ? aColor : vec4(1.0);
    vSpecular = vec3(0.0);
    vFog = 1.0;
    if (uPreTransformed) {
        float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
        vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
        float z = aPosition.z * 2.0 - 1.0 + uDepthBias * 2.0;
        gl_Position = vec4(ndc * w, z * w, w);
        vDiffuse = color;
    } else {
        vec4 pv = uWorldView * vec4(aPosition.xyz, 1.0);
        vec4 clip = uProjection * pv;
        clip.z = clip.z * 2.0 - clip.w + uDepthBias * 2.0 * clip.w;
        clip.x += clip.w / uViewport.z;
        clip.y = -clip.y + clip.w / uViewport.w;
        gl_Position = clip;
        if (uLighting) {
            vec3 n = uNormalMatrix * aNormal;
            if (uNormalize && dot(n, n) > 0.0) n = normalize(n);
            vec4 md = (uColorVertex && uHasColor) ? color : uMatDiffuse;
            vec3 diffuse = vec3(0.0), ambient = uGlobalAmbient.rgb, spec = vec3(0.0);
            vec3 toEye = dot(pv.xyz, pv.xyz) > 0.0 ? normalize(-pv.xyz) : vec3(0.0, 0.0, -1.0);
            for (int i = 0; i < 2; ++i) {
                if (uLightOn[i] == 0) continue;
                ambient += uLightAmbient[i].rgb;
                float nl = dot(n, uLightDir[i]);
                if (nl > 0.0) {
                    diffuse += uLightDiffuse[i].rgb * nl;
                    if (uSpecularOn) {
                        float nh = max(dot(n, normalize(uLightDir[i] + toEye)), 0.0);
                        if (nh > 0.0) spec += uLightSpecular[i].rgb * pow(nh, uMatPower);
                    }
                }
            }
            vDiffuse = vec4(clamp(uMatEmissive.rgb + uMatAmbient.rgb * ambient + md.rgb * diffuse, 0.0, 1.0),
                            clamp(md.a, 0.0, 1.0));
            vSpecular = clamp(uMatSpecular.rgb * spec, 0.0, 1.0);
        } else {
            vDiffuse = color;
        }
        if (uFogOn) {
            float d = uFogRange ? length(pv.xyz) : abs(pv.z);
            float range = uFogEnd - uFogStart;
            vFog = range != 0.0 ? clamp((uFogEnd - d) / range, 0.0, 1.0) : (d < uFogEnd ? 1.0 : 0.0);
        }
    }
    vTex0 = uTexIndex[0] == 0 ? aTex0.xy : aTex1.xy;
    vTex1 = uTexIndex[1] == 0 ? aTex0.xy : aTex1.xy;
}
)GLSL";

const char* kFragmentShader = R"GLSL(#version 330 core
in vec4 vDiffuse;
in vec3 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
in float vFog;

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform int uHasTex[2];
uniform int uColorOp[2];
uniform int uColorArg1[2];
uniform int uColorArg2[2];
uniform int uAlphaOp[2];
uniform int uAlphaArg1[2];
uniform int uAlphaArg2[2];
uniform vec4 uTFactor;
uniform bool uSpecularAdd;
uniform bool uFogOn;
uniform vec3 uFogColor;
uniform int uAlphaFunc;      // 0 = off, else the Compare value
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
    for (int s = 0; s < 2; ++s) {
        if (uColorOp[s] == 1) break;
        vec4 tex = vec4(1.0);
        if (uHasTex[s] != 0) tex = s == 0 ? texture(uTex0, vTex0) : texture(uTex1, vTex1);
        vec3 rgb = combine(uColorOp[s], arg(uColorArg1[s], current, tex), arg(uColorArg2[s], current, tex)).rgb;
        float alpha = current.a;
        if (uAlphaOp[s] != 1)
            alpha = combine(uAlphaOp[s], arg(uAlphaArg1[s], current, tex), arg(uAlphaArg2[s], current, tex)).a;
        current = vec4(rgb, alpha);
    }
    if (uSpecularAdd) current.rgb = min(current.rgb + vSpecular, 1.0);
    if (uFogOn) current.rgb = mix(uFogColor, current.rgb, vFog);
    if (uAlphaFunc != 0 && !passes(uAlphaFunc, floor(current.a * 255.0 + 0.5), uAlphaRef)) discard;
    fragColor = current;
}
)GLSL";

GLuint compile(GLenum kind, const char* source, std::string* error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace


GLuint buildFixedProgram(std::unique_ptr<GfxDevice::Impl::Uniforms>* uniforms, std::string* error) {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindFragDataLocation(p, 0, "fragColor");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    auto u = std::make_unique<GfxDevice::Impl::Uniforms>();
    auto loc = [p](const char* n) { return glGetUniformLocation(p, n); };
    u->worldView = loc("uWorldView");
    u->projection = loc("uProjection");
    u->normalMatrix = loc("uNormalMatrix");
    u->preTransformed = loc("uPreTransformed");
    u->viewport = loc("uViewport");
    u->depthBias = loc("uDepthBias");
    u->hasColor = loc("uHasColor");
    u->lighting = loc("uLighting");
    u->normalize = loc("uNormalize");
    u->colorVertex = loc("uColorVertex");
    u->specularOn = loc("uSpecularOn");
    u->lightOn = loc("uLightOn");
    u->lightDir = loc("uLightDir");
    u->lightDiffuse = loc("uLightDiffuse");
    u->lightSpecular = loc("uLightSpecular");
    u->lightAmbient = loc("uLightAmbient");
    u->matDiffuse = loc("uMatDiffuse");
    u->matAmbient = loc("uMatAmbient");
    u->matSpecular = loc("uMatSpecular");
    u->matEmissive = loc("uMatEmissive");
    u->matPower = loc("uMatPower");
    u->globalAmbient = loc("uGlobalAmbient");
    u->fogOn = loc("uFogOn");
    u->fogRange = loc("uFogRange");
    u->fogStart = loc("uFogStart");
    u->fogEnd = loc("uFogEnd");
    u->texIndex = loc("uTexIndex");
    u->tex0 = loc("uTex0");
    u->tex1 = loc("uTex1");
    u->hasTex = loc("uHasTex");
    u->colorOp = loc("uColorOp");
    u->colorArg1 = loc("uColorArg1");
    u->colorArg2 = loc("uColorArg2");
    u->alphaOp = loc("uAlphaOp");
    u->alphaArg1 = loc("uAlphaArg1");
    u->alphaArg2 = loc("uAlphaArg2");
    u->tFactor = loc("uTFactor");
    u->specularAdd = loc("uSpecularAdd");
    u->fogOnF = u->fogOn;  // one uniform shared by both stages
    u->fogColor = loc("uFogColor");
    u->alphaFunc = loc("uAlphaFunc");
    u->alphaRef = loc("uAlphaRef");
    glUseProgram(p);
    glUniform1i(u->tex0, 0);
    glUniform1i(u->tex1, 1);
    *uniforms = std::move(u);
    return p;
}

namespace {

Color4 unpack(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}
float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void put4(GLint loc, const Color4& c) { glUniform4f(loc, c.r, c.g, c.b, c.a); }

}  // namespace

// Uploads every uniform from the fixed state; `format` says which vertex
// elements exist for this draw.
void uploadFixedUniforms(GfxDevice::Impl& d, bool preTransformed, bool hasColor, const GLuint* boundTex) {
    const FixedState& s = d.state;
    const auto& u = *d.u;
    auto rs = [&](RenderState r) { return s.rs[static_cast<int>(r)]; };
    Mat4 wv = multiply(s.transforms[0], s.transforms[1]);
    glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &wv.m[0][0]);
    glUniformMatrix4fv(u.projection, 1, GL_FALSE, &s.transforms[2].m[0][0]);
    // Normals go through the inverse transpose of world * view; with row
    // vectors that is the inverse's upper 3x3 read as columns.
    Mat4 inv;
    if (!inverse(wv, &inv)) inv = Mat4{};
    float nm[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) nm[c * 3 + r] = inv.m[c][r];
    // nm is row-major (nm[r * 3 + c] = inv[r][c]); the shader computes inv * n,
    // which for a column n is n (as a row) times the inverse transpose.
    glUniformMatrix3fv(u.normalMatrix, 1, GL_TRUE, nm);
    glUniform1i(u.preTransformed, preTransformed);
    const Viewport& vp = s.viewport;
    glUniform4f(u.viewport, float(vp.x), float(vp.y), float(vp.width > 0 ? vp.width : 1),
                float(vp.height > 0 ? vp.height : 1));
    glUniform1f(u.depthBias, asFloat(rs(RenderState::DepthBias)));
    glUniform1i(u.hasColor, hasColor);
    bool lighting = rs(RenderState::Lighting) != 0 && !preTransformed;
    glUniform1i(u.lighting, lighting);
    glUniform1i(u.normalize, rs(RenderState::NormalizeNormals) != 0);
    glUniform1i(u.colorVertex, rs(RenderState::ColorVertex) != 0);
    glUniform1i(u.specularOn, rs(RenderState::SpecularEnable) != 0);
    GLint on[2];
    float dir[6];
    float dif[8], spe[8], amb[8];
    for (int i = 0; i < 2; ++i) {
        on[i] = s.lightOn[i];
        Vec3 toLight = normalize(transformNormal(s.lights[i].direction * -1.0f, s.transforms[1]));
        dir[i * 3] = toLight.x;
        dir[i * 3 + 1] = toLight.y;
        dir[i * 3 + 2] = toLight.z;
        std::memcpy(dif + i * 4, &s.lights[i].diffuse, 16);
        std::memcpy(spe + i * 4, &s.lights[i].specular, 16);
        std::memcpy(amb + i * 4, &s.lights[i].ambient, 16);
    }
    glUniform1iv(u.lightOn, 2, on);
    glUniform3fv(u.lightDir, 2, dir);
    glUniform4fv(u.lightDiffuse, 2, dif);
    glUniform4fv(u.lightSpecular, 2, spe);
    glUniform4fv(u.lightAmbient, 2, amb);
    put4(u.matDiffuse, s.material.diffuse);
    put4(u.matAmbient, s.material.ambient);
    put4(u.matSpecular, s.material.specular);
    put4(u.matEmissive, s.material.emissive);
    glUniform1f(u.matPower, s.material.power);
    put4(u.globalAmbient, unpack(rs(RenderState::Ambient)));
    bool fog = rs(RenderState::FogEnable) != 0 && !preTransformed;
    glUniform1i(u.fogOn, fog);
    glUniform1i(u.fogRange, rs(RenderState::RangeFogEnable) != 0);
    glUniform1f(u.fogStart, asFloat(rs(RenderState::FogStart)));
    glUniform1f(u.fogEnd, asFloat(rs(RenderState::FogEnd)));
    Color4 fc = unpack(rs(RenderState::FogColor));
    glUniform3fv(u.fogColor, 1, &fc.r);
    GLint texIndex[2], hasTex[2], cop[2], ca1[2], ca2[2], aop[2], aa1[2], aa2[2];
    for (int i = 0; i < 2; ++i) {
        const uint32_t* st = s.stage[i];
        texIndex[i] = st[static_cast<int>(StageState::TexCoordIndex)] ? 1 : 0;
        hasTex[i] = boundTex[i] != 0;
        cop[i] = int(st[static_cast<int>(StageState::ColorOp)]);
        ca1[i] = int(st[static_cast<int>(StageState::ColorArg1)]);
        ca2[i] = int(st[static_cast<int>(StageState::ColorArg2)]);
        aop[i] = int(st[static_cast<int>(StageState::AlphaOp)]);
        aa1[i] = int(st[static_cast<int>(StageState::AlphaArg1)]);
        aa2[i] = int(st[static_cast<int>(StageState::AlphaArg2)]);
    }
    glUniform1iv(u.texIndex, 2, texIndex);
    glUniform1iv(u.hasTex, 2, hasTex);
    glUniform1iv(u.colorOp, 2, cop);
    glUniform1iv(u.colorArg1, 2, ca1);
    glUniform1iv(u.colorArg2, 2, ca2);
    glUniform1iv(u.alphaOp, 2, aop);
    glUniform1iv(u.alphaArg1, 2, aa1);
    glUniform1iv(u.alphaArg2, 2, aa2);
    put4(u.tFactor, unpack(rs(RenderState::TextureFactor)));
    glUniform1i(u.specularAdd, lighting && rs(RenderState::SpecularEnable) != 0);
    glUniform1i(u.alphaFunc, rs(RenderState::AlphaTestEnable) ? int(rs(RenderState::AlphaFunc)) : 0);
    glUniform1f(u.alphaRef, float(rs(RenderState::AlphaRef) & 0xFF));
}

}  // namespace plat
