// Effects: GLSL passes with named techniques and CPU-side parameters (see
// effect.h). Each pass is one linked program; a parameter's value carries a
// serial that rises on every change, and each program remembers the serial it
// last sent, so a draw sends only what changed since that program drew.
#include "platform/gfx/effect.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "argb.h"
#include "device_impl.h"
#include "gl_program.h"
#include "program_override.h"

namespace plat {

namespace {

// One slot shared by the whole process: it pairs the device a pass draw is running on with the
// override that supplies that draw's program.
struct ActiveOverride {
    GfxDevice::Impl* device = nullptr;
    ProgramOverride* program = nullptr;
};
// Set by drawWithPass just before a device draw and cleared right after it, so it is only non-null
// while an effect draw is running.
ActiveOverride gOverride;

// After kGlslVertexCommon (inputs, pm_Viewport, pmClip).
const char* kVertexPrelude = R"GLSL(
out float pmFog;
)GLSL";

// The device's alpha test follows the program, as it follows a pixel shader on
// the platform the effects were written for: a pixel whose alpha (in 0..255)
// fails it is dropped, its depth unwritten, so a material's transparent texels
// never hide what is drawn behind them later.
const char* kFragmentPrelude = R"GLSL(
in float pmFog;
out vec4 pm_FragColor;
uniform int pm_FogOn;
uniform vec3 pm_FogColor;
uniform int pm_AlphaFunc;   // 0: no test; else the comparison (1 never .. 7 greater or equal)
uniform float pm_AlphaRef;  // 0..255
vec4 pmColor;
void pmMain();
bool pmAlphaPasses(float a) {
    int f = pm_AlphaFunc;
    float r = pm_AlphaRef;
    return f == 0 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) || (f == 5 && a > r) ||
           (f == 6 && a != r) || (f == 7 && a >= r);
}
void main() {
    pmColor = vec4(0.0);
    pmMain();
    vec4 c = pmColor;
    if (!pmAlphaPasses(floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5))) discard;
    if (pm_FogOn != 0) c.rgb = mix(pm_FogColor, c.rgb, clamp(pmFog, 0.0, 1.0));
    pm_FragColor = c;
}
)GLSL";

// Hands the whole assembled text to the compiler as one source piece; on failure the helper's
// message goes into *error.
GLuint compileStage(GLenum kind, const std::string& text, std::string* error) {
    const char* piece = text.c_str();
    return compileShaderStage(kind, &piece, 1, error);
}

}  // namespace

// A device other than the one the override was set for gets null, so it keeps its own program.
ProgramOverride* programOverride(const GfxDevice::Impl& device) {
    return gOverride.device == &device ? gOverride.program : nullptr;
}

// Clearing the program also clears the device, so a later lookup cannot match a stale pairing.
void setProgramOverride(GfxDevice::Impl* device, ProgramOverride* program) {
    gOverride.device = program ? device : nullptr;
    gOverride.program = program;
}

struct Effect::Impl {
    struct Param {
        EffectParamDesc desc;
        // Stride is 16 for Matrix, 4 for Vector, and 1 for Float, Int and Texture; values holds
        // stride times count floats, all zero at creation.
        int stride = 4;  // floats per element
        std::vector<float> values;
        Texture* texture = nullptr;
        int unit = -1;  // texture unit of a Texture parameter
        // Starts at 1 while each Program's sent starts at 0, so the first draw of every program
        // sends every parameter it uses.
        uint64_t serial = 1;
        // Created only for Texture parameters, with their filter and address modes; zero for the
        // others.
        GLuint sampler = 0;
    };
    struct Program {
        std::string name;
        GLuint id = 0;
        // -1 where the linked program has no such uniform; PassBinder then skips that parameter
        // entirely.
        std::vector<GLint> loc;           // per parameter
        // Filled only for Float arrays with more than one element, one location per element,
        // because sendParam sets those arrays one element at a time.
        std::vector<std::vector<GLint>> elementLoc;  // per parameter: each element of a float array
        std::vector<uint64_t> sent;       // serial last sent, per parameter
        GLint viewport = -1, fogOn = -1, fogColor = -1, alphaFunc = -1, alphaRef = -1;
        std::vector<std::pair<RenderState, uint32_t>> states;
    };
    struct Technique {
        std::string name;
        std::vector<Program> passes;
    };

    GfxDevice* device = nullptr;
    std::shared_ptr<DeviceLink> link;
    std::vector<Param> params;
    std::map<std::string, int> paramIndex;
    std::vector<Technique> techniques;
    // -1 outside a pass, and drawWithPass ignores draws while it is -1; otherwise it indexes the
    // current technique's passes.
    int pass = -1;
    bool begun = false;

    // If the device is already gone, no GL call is made. Otherwise each program is removed from
    // the device's GL shadow before it is deleted.
    ~Impl() {
        if (!link || !link->device) return;
        GfxDevice::Impl& d = *link->device;
        d.makeCurrent();
        for (auto& t : techniques)
            for (auto& p : t.passes)
                if (p.id) {
                    d.gl.forgetProgram(p.id);
                    glDeleteProgram(p.id);
                }
        // Unbind our samplers from units 0 and 1 through the shadow first, so it
        // never names a deleted sampler whose name GL may hand out again.
        for (int unit = 0; unit < 2; ++unit) d.gl.bindSampler(unit, 0);
        for (auto& p : params)
            if (p.sampler) glDeleteSamplers(1, &p.sampler);
    }

    GfxDevice::Impl& dev() { return DeviceInternals::of(*device); }

    void sendParam(Program& p, size_t i);
};

// Float arrays go element by element, skipping elements whose location is -1; Int is stored as a
// float and truncated back by int(). Vector and Matrix send count elements in one call. Texture
// sends nothing here: the sampler's unit is set at link time, and the texture is bound on every
// draw.
void Effect::Impl::sendParam(Program& p, size_t i) {
    Param& q = params[i];
    GLint loc = p.loc[i];
    const float* v = q.values.data();
    switch (q.desc.type) {
        case EffectParamType::Float:
            if (q.desc.count == 1) glUniform1f(loc, v[0]);
            else
                for (size_t e = 0; e < p.elementLoc[i].size(); ++e)
                    if (p.elementLoc[i][e] >= 0) glUniform1f(p.elementLoc[i][e], v[e]);
            break;
        case EffectParamType::Int: glUniform1i(loc, int(v[0])); break;
        case EffectParamType::Vector: glUniform4fv(loc, q.desc.count, v); break;
        // No transpose on upload, so the stored row-major floats serve the row-vector product the
        // header describes.
        case EffectParamType::Matrix: glUniformMatrix4fv(loc, q.desc.count, GL_FALSE, v); break;
        case EffectParamType::Texture: break;
    }
}

Effect::Effect() : impl_(std::make_unique<Impl>()) {}
Effect::~Effect() = default;

std::unique_ptr<Effect> Effect::create(GfxDevice* device, const EffectSource& source, std::string* error) {
    if (!device) {
        if (error) *error = "no device";
        return nullptr;
    }
    std::unique_ptr<Effect> e(new Effect());
    Impl& im = *e->impl_;
    im.device = device;
    GfxDevice::Impl& d = im.dev();
    im.link = d.link;
    // Sends the device's batched draws before the program bindings below change GL state.
    d.flush();
    int units = 0;
    for (const auto& pd : source.params) {
        Impl::Param p;
        p.desc = pd;
        // A count below 1 becomes 1, so every parameter holds at least one element and a handle
        // with element 0 is always valid.
        if (p.desc.count < 1) p.desc.count = 1;
        p.stride = pd.type == EffectParamType::Matrix ? 16 : pd.type == EffectParamType::Vector ? 4 : 1;
        p.values.assign(size_t(p.stride) * size_t(p.desc.count), 0.0f);
        if (pd.type == EffectParamType::Texture) {
            // Units go to Texture parameters in declaration order. For example, Float, Texture,
            // Texture gives units 0 and 1.
            p.unit = units++;
            glGenSamplers(1, &p.sampler);
            bool point = pd.filter == FilterPoint;
            // Point filtering uses nearest with no mips; anything else uses trilinear minification
            // and linear magnification.
            glSamplerParameteri(p.sampler, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
            glSamplerParameteri(p.sampler, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
            // Clamp and Mirror are mapped; any other address value repeats.
            GLint wrap = pd.address == AddressClamp ? GL_CLAMP_TO_EDGE
                         : pd.address == AddressMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
            glSamplerParameteri(p.sampler, GL_TEXTURE_WRAP_S, wrap);
            glSamplerParameteri(p.sampler, GL_TEXTURE_WRAP_T, wrap);
        }
        // With a duplicate name, the later parameter owns the name lookup, but both stay in params
        // and both are sent.
        im.paramIndex[pd.name] = int(im.params.size());
        im.params.push_back(std::move(p));
    }
    // Vertex text order: version, device common, vertex prelude, common, vertexCommon, body.
    // Fragment text order: version, fragment prelude (whose main calls pmMain, then does the alpha
    // test and fog), common, fragmentCommon, body.
    const std::string head = "#version 330 core\n";
    for (const auto& td : source.techniques) {
        Impl::Technique t;
        t.name = td.name;
        for (const auto& pd : td.passes) {
            std::string log;
            GLuint vs = compileStage(GL_VERTEX_SHADER, head + kGlslVertexCommon + kVertexPrelude + source.common + source.vertexCommon + pd.vertex, &log);
            // The fragment stage is compiled only if the vertex stage succeeded, so the log
            // reports the first failure.
            GLuint fs = vs ? compileStage(GL_FRAGMENT_SHADER,
                                          head + kFragmentPrelude + source.common + source.fragmentCommon +
                                              pd.fragment, &log)
                           : 0;
            // The passes of this technique linked so far go with it.
            auto dropPasses = [&] {
                // Deletes only this technique's passes. Earlier techniques are already in
                // im.techniques, and returning null destroys e, whose Impl destructor deletes
                // those programs.
                for (auto& done : t.passes) glDeleteProgram(done.id);
            };
            if (!vs || !fs) {
                dropPasses();
                if (vs) glDeleteShader(vs);
                if (error) *error = td.name + "." + pd.name + ": " + log;
                d.gl.invalidate();
                return nullptr;
            }
            // The fragment output is bound to pm_FragColor, the variable the fragment prelude
            // writes.
            GLuint prog = linkShaderProgram(vs, fs, "pm_FragColor", &log);
            if (!prog) {
                if (error) *error = td.name + "." + pd.name + ": " + log;
                dropPasses();
                d.gl.invalidate();
                return nullptr;
            }
            Impl::Program p;
            p.name = pd.name;
            p.id = prog;
            p.states = pd.states;
            // The program must be current, because the glUniform1i that fixes each sampler's unit
            // applies to the current program.
            d.gl.useProgram(prog);
            for (const auto& q : im.params) {
                // A texture parameter looks up its sampler uniform; every other parameter looks up
                // its own name.
                const std::string& uname = q.desc.type == EffectParamType::Texture ? q.desc.sampler : q.desc.name;
                GLint loc = glGetUniformLocation(prog, uname.c_str());
                // An array may be reported only under "name[0]", so that spelling is tried when
                // the plain name is missing.
                if (loc < 0 && q.desc.count > 1) loc = glGetUniformLocation(prog, (uname + "[0]").c_str());
                p.loc.push_back(loc);
                std::vector<GLint> elements;
                if (loc >= 0 && q.desc.type == EffectParamType::Float && q.desc.count > 1)
                    for (int element = 0; element < q.desc.count; ++element)
                        elements.push_back(glGetUniformLocation(prog, (uname + "[" + std::to_string(element) + "]").c_str()));
                p.elementLoc.push_back(std::move(elements));
                // The sampler uniform is set to the parameter's unit once, here; draws only rebind
                // the texture and sampler on that unit.
                if (loc >= 0 && q.desc.type == EffectParamType::Texture) glUniform1i(loc, q.unit);
            }
            p.sent.assign(im.params.size(), 0);
            // Device-supplied uniforms; each is -1 when the program does not use it, and
            // PassBinder checks before each send.
            p.viewport = glGetUniformLocation(prog, "pm_Viewport");
            p.fogOn = glGetUniformLocation(prog, "pm_FogOn");
            p.fogColor = glGetUniformLocation(prog, "pm_FogColor");
            p.alphaFunc = glGetUniformLocation(prog, "pm_AlphaFunc");
            p.alphaRef = glGetUniformLocation(prog, "pm_AlphaRef");
            t.passes.push_back(std::move(p));
        }
        e->impl_->techniques.push_back(std::move(t));
    }
    return e;
}

// A handle is index times 256 plus element. For example, "lights[3]" with lights at index 2 gives
// 515. A name without brackets gives element 0, and an element at or past count gives -1.
int Effect::parameter(const std::string& name) const {
    std::string base = name;
    int element = -1;
    size_t bracket = name.find('[');
    if (bracket != std::string::npos && name.back() == ']') {
        base = name.substr(0, bracket);
        element = std::atoi(name.c_str() + bracket + 1);
    }
    auto it = impl_->paramIndex.find(base);
    if (it == impl_->paramIndex.end()) return -1;
    const auto& p = impl_->params[size_t(it->second)];
    if (element >= p.desc.count) return -1;
    if (element < 0) element = 0;
    return it->second * 256 + element;
}

int Effect::technique(const std::string& name) const {
    for (size_t i = 0; i < impl_->techniques.size(); ++i)
        if (impl_->techniques[i].name == name) return int(i);
    return -1;
}

// Returns 0 for a technique index out of range.
int Effect::passCount(int t) const {
    if (t < 0 || size_t(t) >= impl_->techniques.size()) return 0;
    return int(impl_->techniques[size_t(t)].passes.size());
}

namespace {
// The parameter and element of a handle, or null.
template <class P>
P* paramOf(std::vector<P>& params, int handle, int* element) {
    // Reverses the encoding: 515 gives parameter 2 and element 3. An element past that parameter's
    // count is rejected.
    if (handle < 0) return nullptr;
    size_t i = size_t(handle / 256);
    if (i >= params.size()) return nullptr;
    *element = handle % 256;
    if (*element >= params[i].desc.count) return nullptr;
    return &params[i];
}
}  // namespace

// Goes through setVector with one float; for a Float array, that float lands on the handle's
// element.
void Effect::setFloat(int handle, float v) { setVector(handle, &v, 1); }
void Effect::setInt(int handle, int v) {
    float f = float(v);
    setVector(handle, &f, 1);
}

void Effect::setVector(int handle, const float* v, int n) {
    int el = 0;
    auto* p = paramOf(impl_->params, handle, &el);
    if (!p || !v || p->desc.type == EffectParamType::Texture) return;
    // n is cut to the element's stride, so four floats given to a Float parameter write one. Equal
    // values return early and leave the serial unchanged, which spares a resend.
    if (n > p->stride) n = p->stride;
    float* dst = p->values.data() + size_t(el) * size_t(p->stride);
    if (std::memcmp(dst, v, size_t(n) * sizeof(float)) == 0) return;
    std::memcpy(dst, v, size_t(n) * sizeof(float));
    // A new serial makes every program whose sent value differs resend this parameter at its next
    // draw.
    ++p->serial;
}

void Effect::setFloatArray(int handle, const float* v, int n) {
    int el = 0;
    auto* p = paramOf(impl_->params, handle, &el);
    if (!p || !v || n <= 0 || p->desc.type != EffectParamType::Float) return;
    // Cut to the elements left: with count 8, element 6 and n 5, two floats are written. The
    // serial rises even if the values are unchanged.
    if (n > p->desc.count - el) n = p->desc.count - el;
    std::memcpy(p->values.data() + el, v, size_t(n) * sizeof(float));
    ++p->serial;
}

void Effect::setMatrix(int handle, const Mat4& m) {
    int el = 0;
    auto* p = paramOf(impl_->params, handle, &el);
    // The type is checked here because setVector accepts any non-texture type; only a Matrix
    // element holds all 16 floats.
    if (!p || p->desc.type != EffectParamType::Matrix) return;
    setVector(handle, &m.m[0][0], 16);
}

void Effect::setMatrixTranspose(int handle, const Mat4& m) { setMatrix(handle, transpose(m)); }

// No serial change: textures are bound on every draw regardless.
void Effect::setTexture(int handle, Texture* texture) {
    int el = 0;
    auto* p = paramOf(impl_->params, handle, &el);
    if (!p || p->desc.type != EffectParamType::Texture) return;
    p->texture = texture;
}

const float* Effect::value(int handle) const {
    int el = 0;
    auto* p = paramOf(impl_->params, handle, &el);
    return p ? p->values.data() + size_t(el) * size_t(p->stride) : nullptr;
}

Texture* Effect::texture(int handle) const {
    int el = 0;
    auto* p = paramOf(impl_->params, handle, &el);
    return p ? p->texture : nullptr;
}

// An invalid index stores -1, so begin then fails.
void Effect::setTechnique(int t) { technique_ = (t >= 0 && size_t(t) < impl_->techniques.size()) ? t : -1; }

// Only resets the pass state; the device is not touched.
bool Effect::begin(uint32_t* passes) {
    if (technique_ < 0) return false;
    impl_->begun = true;
    impl_->pass = -1;
    if (passes) *passes = uint32_t(impl_->techniques[size_t(technique_)].passes.size());
    return true;
}

bool Effect::beginPass(uint32_t pass) {
    if (!impl_->begun || technique_ < 0) return false;
    auto& t = impl_->techniques[size_t(technique_)];
    if (pass >= t.passes.size()) return false;
    impl_->pass = int(pass);
    // Render states are applied through the device and stay set after endPass and end; nothing
    // restores them.
    for (const auto& s : t.passes[pass].states) impl_->device->setRenderState(s.first, s.second);
    return true;
}

void Effect::endPass() { impl_->pass = -1; }
void Effect::end() {
    impl_->pass = -1;
    impl_->begun = false;
}

namespace {

// Binds a pass's program and sends what changed; the override the device
// calls at draw time.
struct PassBinder final : ProgramOverride {
    Effect::Impl* effect = nullptr;
    int technique = -1;
    bool use(GfxDevice::Impl& d, bool preTransformed) override;
};

}  // namespace

// Called by the device at draw time while the override is set; drawWithPass guarantees a pass is
// current. Returns true in every case.
bool PassBinder::use(GfxDevice::Impl& d, bool /*preTransformed*/) {
    Effect::Impl& im = *effect;
    auto& prog = im.techniques[size_t(technique)].passes[size_t(im.pass)];
    d.gl.useProgram(prog.id);
    for (size_t i = 0; i < im.params.size(); ++i) {
        auto& q = im.params[i];
        if (prog.loc[i] < 0) continue;
        if (q.desc.type == EffectParamType::Texture) {
            GLuint name = sampledName(q.texture);
            // Units 0 and 1 go through the device's GL shadow, which is why the destructor unbinds
            // exactly those two. Higher units are bound with raw GL.
            if (q.unit < 2) {
                d.gl.bindTexture(q.unit, name);
                d.gl.bindSampler(q.unit, q.sampler);
            } else {
                d.gl.activeTexture(q.unit);
                glBindTexture(GL_TEXTURE_2D, name);
                glBindSampler(GLuint(q.unit), q.sampler);
            }
            continue;
        }
        // Unchanged since this program last sent it, so nothing is sent.
        if (prog.sent[i] == q.serial) continue;
        im.sendParam(prog, i);
        prog.sent[i] = q.serial;
    }
    const Viewport& vp = d.state.viewport;
    // The viewport is sent on every draw, with a zero width or height sent as 1.
    if (prog.viewport >= 0)
        glUniform4f(prog.viewport, float(vp.x), float(vp.y), float(vp.width > 0 ? vp.width : 1),
                    float(vp.height > 0 ? vp.height : 1));
    bool fog = d.state.rs[static_cast<int>(RenderState::FogEnable)] != 0;
    if (prog.fogOn >= 0) glUniform1i(prog.fogOn, fog ? 1 : 0);
    // 0 means no test: it is used when alpha testing is off, and for functions outside the range
    // from CmpNever up to but not including CmpAlways.
    uint32_t alphaFunc = d.state.rs[static_cast<int>(RenderState::AlphaTestEnable)]
                             ? d.state.rs[static_cast<int>(RenderState::AlphaFunc)]
                             : 0;
    if (alphaFunc < CmpNever || alphaFunc >= CmpAlways) alphaFunc = 0;  // always passes
    if (prog.alphaFunc >= 0) glUniform1i(prog.alphaFunc, GLint(alphaFunc));
    // Only the low byte of the reference is used, matching the prelude's 0..255 alpha scale; it is
    // sent only while a test is active.
    if (alphaFunc && prog.alphaRef >= 0)
        glUniform1f(prog.alphaRef, float(d.state.rs[static_cast<int>(RenderState::AlphaRef)] & 0xFF));
    if (fog && prog.fogColor >= 0) {
        // The fog colour is unpacked from packed ARGB and sent only while fog is on.
        Color4 c = unpackArgb(d.state.rs[static_cast<int>(RenderState::FogColor)]);
        glUniform3fv(prog.fogColor, 1, &c.r);
    }
    return true;
}

namespace {

// A frame digest sees the device's state and the draw, not the effect's: fold
// what the pass reads (which pass, every parameter value, each texture by
// address and revision) in as well, so a changed light or material changes
// the digest.
void foldEffect(GfxDevice::Impl& d, const Effect::Impl& im, int technique) {
    // Words: technique and pass, then four words for each texture (address and revision, low half
    // then high), and the raw bits of every float for the others. For example, one Matrix and one
    // Texture give 2 + 16 + 4 = 22 words.
    if (!d.digest) return;
    std::vector<uint32_t> words = {uint32_t(technique), uint32_t(im.pass)};
    for (const auto& q : im.params) {
        if (q.desc.type == EffectParamType::Texture) {
            uint64_t address = uint64_t(uintptr_t(q.texture));
            // A texture with no sampled name, such as null, contributes revision 0.
            uint64_t revision = sampledName(q.texture) ? static_cast<const GlTexture*>(q.texture)->revision() : 0;
            for (uint64_t v : {address, revision}) {
                words.push_back(uint32_t(v));
                words.push_back(uint32_t(v >> 32));
            }
            continue;
        }
        for (float f : q.values) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            words.push_back(bits);
        }
    }
    d.digestImmediate(Primitive::PointList, uint32_t(words.size()), reinterpret_cast<const uint8_t*>(words.data()), 4);
}

// Runs `draw` (a device draw call) with the current pass's program in place of
// the device's own; what the device batched before or during it is sent first,
// so no other draw picks up the pass.
template <class Draw>
void drawWithPass(Effect::Impl& im, int technique, Draw draw) {
    // Ignored outside a pass, without a technique, or once the device is gone.
    if (im.pass < 0 || technique < 0 || !im.link || !im.link->device) return;
    GfxDevice::Impl& d = im.dev();
    foldEffect(d, im, technique);
    d.flush();
    // The binder lives on the stack; the override is cleared before it goes out of scope.
    PassBinder binder;
    binder.effect = &im;
    binder.technique = technique;
    setProgramOverride(&d, &binder);
    draw(*im.device);
    // The second flush happens while the override is still set, so draws the device batched during
    // this call also use the pass program.
    d.flush();
    setProgramOverride(&d, nullptr);
}

}  // namespace

void Effect::drawSubset(const MeshBuffer& mesh, uint32_t subset) {
    drawWithPass(*impl_, technique_, [&](GfxDevice& device) { device.drawSubset(mesh, subset); });
}

void Effect::drawUser(Primitive type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    drawWithPass(*impl_, technique_,
                 [&](GfxDevice& device) { device.drawUser(type, primitiveCount, vertices, stride); });
}

// Nothing to release: GL programs survive an injected loss.
void Effect::onLostDevice() {}

// Zeroing sent forces each program to resend every parameter at its next draw, since serials never
// fall below 1.
void Effect::onResetDevice() {
    for (auto& t : impl_->techniques)
        for (auto& p : t.passes) p.sent.assign(impl_->params.size(), 0);
}

}  // namespace plat
