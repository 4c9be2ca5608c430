/*
 * Emulates a fixed-function 2D device on a GL 3.3 core context created through SDL. All device
 * state lives in one function-local Device: a cache of render, texture-stage and sampler states,
 * the attachments of the drawing framebuffer, the render-target stacks and a batch of quad
 * vertices. Drawing queues quads into the batch, and any change of texture, state, target or
 * viewport flushes it first. FlushBatch applies dirty GL state, picks or builds a shader program
 * specialised for the stage-0 states, and draws every queued quad with one indexed call.
 * Initialize records the creating thread as the device thread; Present shows the current chain's
 * back buffer letterboxed in the window; Reset and ChangeScreenMode rebuild through the lost and
 * reset notifications.
 */
#include "graphics/graphics.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "base/log.h"
#include "graphics/draw_internal.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "platform/gl/gl_api.h"
#include "platform/window.h"

namespace {

// The cache keeps eight stages and samplers, but only stage 0 and sampler 0 ever reach GL state or
// the program key.
constexpr int kStages = 8;
constexpr int kSamplers = 8;
// One colour target: this sizes the render-target stacks and numRenderTargets.
constexpr int kMaxRenderTargets = 1;
// 16383 quads are 65532 vertices, so the highest index, 65531, still fits in an unsigned short.
constexpr size_t kMaxFans = 16383;  // 16-bit indices
const char16_t* const kStartCaption = u"起動できません";

// A cached state value. `set` tells a value never written from one written as 0, so a first write
// of 0 still flushes and marks the states dirty.
struct StateSlot {
  uint32_t value = 0;
  bool set = false;
};

// A linked 2D program with its uniform locations (-1 when the uniform is not active) and the
// values last sent to it.
struct Program2D {
  GLuint id = 0;
  GLint uInvSize = -1, uAlphaRef = -1, uMaskProgress = -1, uMaskRect = -1;
  // what this program's uniforms hold, so unchanged values are not sent again
  float invSize[2] = {-1, -1};
  // -1 never equals a real value, so the first use of each program always uploads.
  float alphaRef = -1;
};

struct Device {
  // platform
  GxWindowSystem* windowSystem = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // Thread that created the context; IsDeviceThread compares against it.
  std::thread::id thread;
  bool initialized = false;
  GxDeviceListener* listener = nullptr;
  GxDeviceCallback lostCallback = nullptr;
  GxDeviceCallback resetCallback = nullptr;

  // adapter
  GxAdapterOverride adapterOverride;
  uint32_t adapterCount = 0;
  GxString cardName, driverName, driverVersion;
  GxDisplayMode desktop;
  bool windowAvailable = false;
  bool forceFullScreen = false;
  bool fullScreenFound = false, fixedFound = false;
  // Present parameters of screen modes 0 to 3; a zero back-buffer height marks a mode as
  // unavailable.
  std::array<GxPresentParam, 4> present{};
  std::array<uint32_t, 4> backBufferFormat{};
  uint32_t textureFormat = GXFMT_A8R8G8B8;
  uint32_t alphaTextureFormat = GXFMT_A8R8G8B8;
  uint32_t depthStencilFormat = GXFMT_D24S8;
  uint32_t floatTextureFormat = GXFMT_R32F;
  uint32_t float2TextureFormat = GXFMT_G32R32F;
  uint32_t maxTextureWidth = 2048, maxTextureHeight = 2048;
  uint32_t maxSimultaneousTextures = 8;
  uint32_t numRenderTargets = 1;
  bool hardwareTnL = true;
  uint32_t vsMajor = 3, vsMinor = 0;
  bool squareOnly = false;
  // Indexed by sample count 0 to 16: 1 when that count is usable. ReadCaps fills both arrays with
  // the same values.
  uint32_t msFull[17] = {}, msWin[17] = {};
  uint32_t vramMB = 0;
  bool softwareVP = false, reference = false, softwareVPOn = false;

  // frame
  uint32_t sceneCount = 0;
  bool lost = false;
  GxSwapChain* defaultChain = nullptr;
  GxSwapChain* currentChain = nullptr;
  // One stack per render-target slot; an empty stack means the current chain's back buffer and
  // depth-stencil.
  std::vector<std::vector<GxRenderTargetEntry>> stacks;
  GxGfxRect viewport;
  uint32_t backWidth = 0, backHeight = 0;
  GxLetterbox letterbox;
  // Written by Present once the frame is complete, or by PresentUnchanged; empty when no
  // screenshot is pending.
  GxString pendingScreenshot;
  // false after a reset until a frame is presented again: the back buffer
  // (and render targets) came back empty, so the frame must be drawn again
  bool presentedSinceReset = true;

  // state cache
  StateSlot rs[GXRS_COUNT];
  // Every stage is cached so reads return what was set, but only stage 0 feeds stateKey.
  StateSlot tss[kStages][GXTSS_COUNT];
  StateSlot samp[kSamplers][GXSAMP_COUNT];
  // Last positive mode per stage; SetBlendMode with mode 0 applies it again.
  int blendMode[kStages] = {};
  // Stage textures as last set; not owned here, and cleared by Finalize.
  GxTextureBase* textures[kStages] = {};

  // GL objects
  GLuint drawFbo = 0, readFbo = 0, resolveFbo = 0, vao = 0, vbo = 0, ibo = 0, sampler = 0;
  // The 2D programs, one per combination of the fixed-function states
  // (texture stage ops and args, specular, alpha test, mask mode): each is
  // compiled with those states as constants, so a software rasteriser runs
  // a straight-line shader instead of branching per pixel. `program` is the
  // one the current states select.
  std::unordered_map<uint64_t, Program2D> programs;
  Program2D* current = nullptr;
  // The GL program last made current, used to skip redundant UseProgram calls; after
  // GxDrawFansWithProgram it holds the caller's program.
  GLuint program = 0;
  uint64_t stateKey = 0;   // the states' part of the key, set by ApplyStates
  float invSize[2] = {};   // 2 / target size, set by ApplyViewport
  float alphaRef = 0;
  // the transition mask (unit 1)
  GLuint maskSampler = 0, maskTexture = 0;
  // 0 off, 1 the leaving picture, 2 the arriving one; it becomes bits 21-22 of the program key.
  int maskMode = 0;
  float maskProgress = 0;
  float maskRect[4] = {};
  // Attachments of drawFbo as last made, so binding the same name again does no GL work.
  GLuint boundColor = 0, boundDepth = 0;
  bool boundColorIsRb = false;
  uint32_t targetWidth = 0, targetHeight = 0;
  // Set by state changes; the next flush runs ApplyStates, which clears it.
  bool statesDirty = true;
  bool viewportDirty = true;

  int swapInterval = 0;  // the GL swap interval in effect
  std::vector<std::pair<uint32_t, bool>> renderTargetFormats;  // probed answers

  // batch
  std::vector<GxVertex2D> verts;
  // Texture of the queued quads. ~0u never matches a real name, so the next queue flushes and
  // rebinds.
  GLuint batchTexture = 0;
  // Counts flushes that drew and each run drawn by GxDrawFansWithProgram.
  uint64_t drawCalls = 0;
};

// One device per process, built on first use.
Device& D() {
  static Device d;
  return d;
}

// The parameters the game fills before Initialize. Initialize writes MultiSampleMode and
// CurrentScreenMode back into them.
GxGraphicsParam& P() {
  static GxGraphicsParam p;
  return p;
}

// ---- GL helpers ---------------------------------------------------------------------

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aUV;
uniform vec2 uInvSize;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vUV;
void main() {
  // device pixel centres lie on integers; GL's lie on halves
  gl_Position = vec4((aPos.x + 0.5) * uInvSize.x - 1.0, (aPos.y + 0.5) * uInvSize.y - 1.0, 0.0, 1.0);
  vDiffuse = aDiffuse;
  vSpecular = aSpecular;
  vUV = aUV;
}
)";

// Body shared by every 2D program; FragmentSource puts the version line and the state constants in
// front of it, so uColorOp and the rest are compile-time constants and the branches fold away.
// Mask: keep = clamp(mask * 255 - 510 * progress + 255, 0, 255) / 255, so at progress 0 every
// pixel keeps, at 1 none does, and at 0.5 keep equals the mask value. Mode 1 multiplies alpha by
// keep, mode 2 by 1 - keep. The alpha test compares the rounded 0-255 alpha with uAlphaRef;
// function 8 or any other value passes.
const char* kFragmentShader = R"(
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vUV;
uniform sampler2D uTex;
// the constants of the program's states come first (FragmentSource):
// uHasTex; uColorOp, uAlphaOp: 1 disable, 2 arg1, 3 arg2, 4 modulate,
// 5 modulate x2; uColorArg, uAlphaArg: 0 diffuse, 1 current, 2 texture;
// uAlphaTest, uAlphaFunc; uSpecular; uMaskMode: 0 none, 1 the leaving
// picture, 2 the arriving one
uniform float uAlphaRef;
uniform sampler2D uMask;
uniform float uMaskProgress;
uniform vec4 uMaskRect;      // left and top in device pixels, mask u and v per pixel
out vec4 oColor;
vec4 Arg(int a, vec4 t) { return a == 2 ? t : vDiffuse; }
vec4 Op(int op, vec4 a1, vec4 a2) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return min(a1 * a2 * 2.0, vec4(1.0));
  return vDiffuse;
}
void main() {
  vec4 t = uHasTex != 0 ? texture(uTex, vUV) : vec4(1.0);
  vec3 c = Op(uColorOp, Arg(uColorArg.x, t), Arg(uColorArg.y, t)).rgb;
  float a = Op(uAlphaOp, Arg(uAlphaArg.x, t), Arg(uAlphaArg.y, t)).a;
  if (uSpecular != 0) c = min(c + vSpecular.rgb, vec3(1.0));
  if (uMaskMode != 0) {
    // device pixel centres lie on integers, fragment centres on halves
    vec2 m = (gl_FragCoord.xy - vec2(0.5) - uMaskRect.xy) * uMaskRect.zw;
    float keep = clamp(texture(uMask, m).r * 255.0 - 510.0 * uMaskProgress + 255.0, 0.0, 255.0) / 255.0;
    a *= uMaskMode == 1 ? keep : 1.0 - keep;
  }
  if (uAlphaTest != 0) {
    float v = floor(a * 255.0 + 0.5);
    bool pass = true;
    if (uAlphaFunc == 1) pass = false;
    else if (uAlphaFunc == 2) pass = v < uAlphaRef;
    else if (uAlphaFunc == 3) pass = v == uAlphaRef;
    else if (uAlphaFunc == 4) pass = v <= uAlphaRef;
    else if (uAlphaFunc == 5) pass = v > uAlphaRef;
    else if (uAlphaFunc == 6) pass = v != uAlphaRef;
    else if (uAlphaFunc == 7) pass = v >= uAlphaRef;
    if (!pass) discard;
  }
  oColor = vec4(c, a);
}
)";

// Returns 0 on failure after appending the info log to `log` and deleting the shader; callers
// treat 0 as failure.
GLuint CompileShader(GLenum type, const char* src, std::string& log) {
  GLuint s = gGL.CreateShader(type);
  gGL.ShaderSource(s, 1, &src, nullptr);
  gGL.CompileShader(s);
  GLint ok = 0;
  gGL.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // The buffer starts zeroed and one byte is held back, so the log is always terminated.
    char buf[2048] = {};
    gGL.GetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
    log += buf;
    gGL.DeleteShader(s);
    return 0;
  }
  return s;
}

// Unknown values, including 0 from a state never set, give GL_ONE.
GLenum BlendFactor(uint32_t f) {
  switch (f) {
    case GXBLEND_ZERO: return GL_ZERO;
    case GXBLEND_ONE: return GL_ONE;
    case GXBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GXBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GXBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GXBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GXBLEND_DESTALPHA: return GL_DST_ALPHA;
    case GXBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GXBLEND_DESTCOLOR: return GL_DST_COLOR;
    case GXBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

// Unknown and unset ops give addition.
GLenum BlendOp(uint32_t op) {
  switch (op) {
    case GXBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case GXBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case GXBLENDOP_MIN: return GL_MIN;
    case GXBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Anything outside 1 to 7, including GXCMP_ALWAYS and an unset 0, passes every fragment.
GLenum CompareFunc(uint32_t f) {
  switch (f) {
    case GXCMP_NEVER: return GL_NEVER;
    case GXCMP_LESS: return GL_LESS;
    case GXCMP_EQUAL: return GL_EQUAL;
    case GXCMP_LESSEQUAL: return GL_LEQUAL;
    case GXCMP_GREATER: return GL_GREATER;
    case GXCMP_NOTEQUAL: return GL_NOTEQUAL;
    case GXCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Sampler address numbers: 2 mirrors, 3 clamps to the edge, 4 clamps to the border; 1 and any
// other value repeat. DefaultStates sets 1.
GLint AddressMode(uint32_t m) {
  switch (m) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Pushes the cached render states and the sampler-0 states to GL and derives stateKey, the states'
// part of the program key. FlushBatch and GxDrawFansWithProgram run it only while statesDirty is
// set.
void ApplyStates() {
  Device& d = D();
  const auto rs = [&](uint32_t s) { return d.rs[s].value; };
  if (rs(GXRS_ALPHABLENDENABLE)) gGL.Enable(GL_BLEND); else gGL.Disable(GL_BLEND);
  GLenum src = BlendFactor(rs(GXRS_SRCBLEND)), dst = BlendFactor(rs(GXRS_DESTBLEND));
  GLenum op = BlendOp(rs(GXRS_BLENDOP));
  // Without separate alpha blending, alpha uses the colour factors and op.
  if (rs(GXRS_SEPARATEALPHABLENDENABLE)) {
    gGL.BlendFuncSeparate(src, dst, BlendFactor(rs(GXRS_SRCBLENDALPHA)), BlendFactor(rs(GXRS_DESTBLENDALPHA)));
    gGL.BlendEquationSeparate(op, BlendOp(rs(GXRS_BLENDOPALPHA)));
  } else {
    gGL.BlendFuncSeparate(src, dst, src, dst);
    gGL.BlendEquationSeparate(op, op);
  }
  // Both culling modes keep counter-clockwise as the front face and cull the front or the back
  // side; GXCULL_NONE and unset values disable culling.
  switch (rs(GXRS_CULLMODE)) {
    case GXCULL_CW: gGL.Enable(GL_CULL_FACE); gGL.FrontFace(GL_CCW); gGL.CullFace(GL_FRONT); break;
    case GXCULL_CCW: gGL.Enable(GL_CULL_FACE); gGL.FrontFace(GL_CCW); gGL.CullFace(GL_BACK); break;
    default: gGL.Disable(GL_CULL_FACE); break;
  }
  gGL.PolygonMode(GL_FRONT_AND_BACK, rs(GXRS_FILLMODE) == GXFILL_WIREFRAME ? GL_LINE
                                     : rs(GXRS_FILLMODE) == GXFILL_POINT   ? GL_POINT
                                                                           : GL_FILL);
  // Depth testing needs an attached depth buffer. BindDepthTarget marks the states dirty whenever
  // that changes, so this check runs again.
  if (rs(GXRS_ZENABLE) && d.boundDepth) {
    gGL.Enable(GL_DEPTH_TEST);
    gGL.DepthFunc(CompareFunc(rs(GXRS_ZFUNC)));
  } else {
    gGL.Disable(GL_DEPTH_TEST);
  }
  gGL.DepthMask(rs(GXRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
  // the shader's part of the states selects the program (FlushBatch)
  auto stageOp = [](uint32_t v) -> uint64_t { return v >= 2 && v <= 5 ? v : 1; };  // others give the diffuse colour
  // Only the low three bits are compared, so any value with 2 there selects the texture and
  // everything else the diffuse colour.
  auto arg = [](uint32_t v) -> uint64_t { return (v & 7) == 2 ? 2 : 0; };     // texture, else diffuse
  const bool alphaTest = rs(GXRS_ALPHATESTENABLE) != 0;
  // Key bits: 0-2 colour op, 3-5 alpha op, 6-7 and 8-9 colour args, 10-11 and 12-13 alpha args, 14
  // specular, 15 alpha test, 16-19 alpha function. The function counts only with the test on, so a
  // disabled test shares one program whatever the function, and it is capped at 15 to fit its four
  // bits. Example: modulate for both ops with texture as arg 1 gives 4 | 4 << 3 | 2 << 6 | 2 << 10
  // = 0x8A4.
  d.stateKey = stageOp(d.tss[0][GXTSS_COLOROP].value) | stageOp(d.tss[0][GXTSS_ALPHAOP].value) << 3 |
               arg(d.tss[0][GXTSS_COLORARG1].value) << 6 | arg(d.tss[0][GXTSS_COLORARG2].value) << 8 |
               arg(d.tss[0][GXTSS_ALPHAARG1].value) << 10 | arg(d.tss[0][GXTSS_ALPHAARG2].value) << 12 |
               uint64_t{rs(GXRS_SPECULARENABLE) != 0} << 14 | uint64_t{alphaTest} << 15 |
               (alphaTest ? uint64_t{std::min<uint32_t>(rs(GXRS_ALPHAFUNC), 15)} << 16 : 0);
  // Only the low byte counts, matching the shader's 0-255 alpha.
  d.alphaRef = static_cast<float>(rs(GXRS_ALPHAREF) & 0xFF);
  // Only sampler 0 is applied; any filter other than linear, including none, becomes nearest.
  const uint32_t mag = d.samp[0][GXSAMP_MAGFILTER].value, min = d.samp[0][GXSAMP_MINFILTER].value;
  gGL.SamplerParameteri(d.sampler, GL_TEXTURE_MAG_FILTER, mag == GXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  gGL.SamplerParameteri(d.sampler, GL_TEXTURE_MIN_FILTER, min == GXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  gGL.SamplerParameteri(d.sampler, GL_TEXTURE_WRAP_S, AddressMode(d.samp[0][GXSAMP_ADDRESSU].value));
  gGL.SamplerParameteri(d.sampler, GL_TEXTURE_WRAP_T, AddressMode(d.samp[0][GXSAMP_ADDRESSV].value));
  d.statesDirty = false;
}

// The GL viewport always covers the whole target, and the device viewport is emulated with the
// scissor, so a vertex at device x lands on target pixel x whatever the viewport. The vertex
// shader maps x to (x + 0.5) * invSize - 1: with an 800-wide target invSize is 0.0025, and x = 0
// gives -0.99875, the centre of the first pixel.
void ApplyViewport() {
  Device& d = D();
  gGL.Viewport(0, 0, static_cast<GLsizei>(d.targetWidth), static_cast<GLsizei>(d.targetHeight));
  GxGfxRect v = d.viewport;
  // The rectangle is clamped into the target with right and bottom never below left and top, so
  // the scissor size is never negative; a viewport outside the target becomes empty.
  v.left = std::clamp<int32_t>(v.left, 0, d.targetWidth);
  v.right = std::clamp<int32_t>(v.right, v.left, d.targetWidth);
  v.top = std::clamp<int32_t>(v.top, 0, d.targetHeight);
  v.bottom = std::clamp<int32_t>(v.bottom, v.top, d.targetHeight);
  gGL.Enable(GL_SCISSOR_TEST);
  gGL.Scissor(v.left, v.top, v.Width(), v.Height());  // top-down target: no flip
  // A zero-sized target gives 0, which collapses every vertex instead of dividing by zero.
  d.invSize[0] = d.targetWidth ? 2.0f / d.targetWidth : 0.0f;
  d.invSize[1] = d.targetHeight ? 2.0f / d.targetHeight : 0.0f;
  d.viewportDirty = false;
}

// The 2D fragment shader with the states of `key` as constants.
std::string FragmentSource(uint64_t key) {
  // Reads `bits` bits at `shift`. For key 0x8A4 | 1 << 20: field(0, 3) = 4, field(6, 2) = 2,
  // field(20, 1) = 1.
  auto field = [key](int shift, int bits) { return static_cast<int>((key >> shift) & ((1u << bits) - 1)); };
  // snprintf keeps the header within `head`; bits 20 (texture bound) and 21-22 (mask mode) come
  // from UseProgramForStates.
  char head[640];
  std::snprintf(head, sizeof(head),
                "#version 330 core\n"
                "const int uColorOp = %d;\nconst int uAlphaOp = %d;\n"
                "const ivec2 uColorArg = ivec2(%d, %d);\nconst ivec2 uAlphaArg = ivec2(%d, %d);\n"
                "const int uSpecular = %d;\nconst int uAlphaTest = %d;\nconst int uAlphaFunc = %d;\n"
                "const int uHasTex = %d;\nconst int uMaskMode = %d;\n",
                field(0, 3), field(3, 3), field(6, 2), field(8, 2), field(10, 2), field(12, 2), field(14, 1),
                field(15, 1), field(16, 4), field(20, 1), field(21, 2));
  return std::string(head) + kFragmentShader;
}

// The program of `key`, compiled on first use; null when it does not build
// (reported once, the draw is then dropped). With `failure`, the reason is
// added there instead of to the error log.
Program2D* ProgramFor(uint64_t key, std::string* failure = nullptr) {
  Device& d = D();
  auto found = d.programs.find(key);
  // A cached entry whose id is 0 is a build that failed: it is neither rebuilt nor reported again.
  if (found != d.programs.end()) return found->second.id ? &found->second : nullptr;
  // The entry is inserted before building, which is how a failure gets remembered.
  Program2D& p = d.programs[key];
  std::string err;
  const std::string fsText = FragmentSource(key);
  GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader, err);
  // The fragment shader is compiled only when the vertex shader built.
  GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, fsText.c_str(), err) : 0;
  if (vs && fs) {
    p.id = gGL.CreateProgram();
    gGL.AttachShader(p.id, vs);
    gGL.AttachShader(p.id, fs);
    gGL.LinkProgram(p.id);
    GLint ok = 0;
    gGL.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {};
      gGL.GetProgramInfoLog(p.id, sizeof(buf) - 1, nullptr, buf);
      err += buf;
      gGL.DeleteProgram(p.id);
      p.id = 0;
    }
  }
  // Deleting attached shaders only flags them; GL frees them with the program.
  if (vs) gGL.DeleteShader(vs);
  if (fs) gGL.DeleteShader(fs);
  if (!p.id) {
    if (failure) {
      *failure += err;
    } else {
      LogError(u"Error/GxGraphics 描画シェーダを作成できませんでした(%llx):%s\n", static_cast<unsigned long long>(key),
               GxUtf8ToUtf16(err));
    }
    return nullptr;
  }
  // Made current here so the sampler uniforms can be set; recording it in d.program spares
  // UseProgramForStates a second bind.
  gGL.UseProgram(p.id);
  d.program = p.id;
  p.uInvSize = gGL.GetUniformLocation(p.id, "uInvSize");
  p.uAlphaRef = gGL.GetUniformLocation(p.id, "uAlphaRef");
  p.uMaskProgress = gGL.GetUniformLocation(p.id, "uMaskProgress");
  p.uMaskRect = gGL.GetUniformLocation(p.id, "uMaskRect");
  // Unit 0 holds the picture, unit 1 the transition mask.
  gGL.Uniform1i(gGL.GetUniformLocation(p.id, "uTex"), 0);
  gGL.Uniform1i(gGL.GetUniformLocation(p.id, "uMask"), 1);
  return &p;
}

// Makes the program of the current states current and brings its uniforms
// up to date; false when it cannot be built.
bool UseProgramForStates() {
  Device& d = D();
  // The full key: stateKey, plus bit 20 when a texture is bound and bits 21-22 for the mask mode.
  const uint64_t key = d.stateKey | uint64_t{d.batchTexture != 0} << 20 | uint64_t(d.maskMode & 3) << 21;
  Program2D* p = ProgramFor(key);
  if (!p) return false;
  if (d.program != p->id) gGL.UseProgram(p->id);
  d.program = p->id;
  d.current = p;
  // Uniform values belong to each program, so the cache of sent values is kept per program.
  if (p->invSize[0] != d.invSize[0] || p->invSize[1] != d.invSize[1]) {
    gGL.Uniform2f(p->uInvSize, d.invSize[0], d.invSize[1]);
    p->invSize[0] = d.invSize[0];
    p->invSize[1] = d.invSize[1];
  }
  // A program without the alpha test may lose the uniform (location -1), so it is skipped then.
  if (p->uAlphaRef >= 0 && p->alphaRef != d.alphaRef) {
    gGL.Uniform1f(p->uAlphaRef, d.alphaRef);
    p->alphaRef = d.alphaRef;
  }
  return true;
}

// Draws the queued quads with the states in effect now and empties the batch. Because every state,
// texture, target and viewport change calls this first, queued quads always draw with the states
// they were queued under.
void FlushBatch() {
  Device& d = D();
  // Without a context the quads are dropped.
  if (d.verts.empty() || !d.context) {
    d.verts.clear();
    return;
  }
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  gGL.BindVertexArray(d.vao);
  if (d.statesDirty) ApplyStates();
  if (d.viewportDirty) ApplyViewport();
  // When the program cannot be built, the batch is dropped rather than drawn with the wrong
  // states.
  if (!UseProgramForStates()) {
    d.verts.clear();
    return;
  }
  gGL.ActiveTexture(GL_TEXTURE0);
  gGL.BindTexture(GL_TEXTURE_2D, d.batchTexture);
  gGL.BindSampler(0, d.sampler);
  // Mask uniforms are sent on every flush while masking; they are not cached like invSize.
  if (d.maskMode != 0) {
    gGL.ActiveTexture(GL_TEXTURE1);
    gGL.BindTexture(GL_TEXTURE_2D, d.maskTexture);
    gGL.BindSampler(1, d.maskSampler);
    gGL.Uniform1f(d.current->uMaskProgress, d.maskProgress);
    gGL.Uniform4fv(d.current->uMaskRect, 1, d.maskRect);
    gGL.ActiveTexture(GL_TEXTURE0);
  }
  // verts only ever grows by whole quads, so size / 4 counts them; each quad takes six indices
  // from the shared index buffer.
  const size_t fans = d.verts.size() / 4;
  gGL.BindBuffer(GL_ARRAY_BUFFER, d.vbo);
  // The stream buffer is specified afresh with this batch's vertices on every flush.
  gGL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.verts.size() * sizeof(GxVertex2D)), d.verts.data(),
                 GL_STREAM_DRAW);
  gGL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(fans * 6), GL_UNSIGNED_SHORT, nullptr);
  ++d.drawCalls;
  d.verts.clear();
}

// Flushes before the cached value changes, so the queued quads keep the old states.
void MarkStates() {
  FlushBatch();
  D().statesDirty = true;
}

// Creates the framebuffers, vertex array, buffers and samplers of the 2D pipeline, fills the index
// buffer and builds one program to prove the shaders compile. On failure `err` holds the compiler
// or linker log, and Initialize then deletes what was made.
bool CreateGLObjects(std::string& err) {
  Device& d = D();
  gGL.GenFramebuffers(1, &d.drawFbo);
  gGL.GenFramebuffers(1, &d.readFbo);
  gGL.GenFramebuffers(1, &d.resolveFbo);
  gGL.GenVertexArrays(1, &d.vao);
  gGL.GenBuffers(1, &d.vbo);
  gGL.GenBuffers(1, &d.ibo);
  gGL.GenSamplers(1, &d.sampler);
  gGL.GenSamplers(1, &d.maskSampler);
  // Linear and clamped: mask coordinates outside the picture repeat its edge.
  gGL.SamplerParameteri(d.maskSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gGL.SamplerParameteri(d.maskSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gGL.SamplerParameteri(d.maskSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gGL.SamplerParameteri(d.maskSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gGL.BindVertexArray(d.vao);
  gGL.BindBuffer(GL_ARRAY_BUFFER, d.vbo);
  gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ibo);
  // Indices for kMaxFans quads of two triangles each: quad i uses 4i, 4i+1, 4i+2 and 4i, 4i+2,
  // 4i+3, so quad 1 gives 4, 5, 6, 4, 6, 7. The element buffer stays bound in the vertex array, so
  // later draws only bind the vao.
  std::vector<uint16_t> idx(kMaxFans * 6);
  for (size_t i = 0; i < kMaxFans; ++i) {
    const uint16_t b = static_cast<uint16_t>(i * 4);
    const uint16_t q[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                           static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::memcpy(&idx[i * 6], q, sizeof(q));
  }
  gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
  const GLsizei stride = sizeof(GxVertex2D);
  // The vertex layout read here: four floats of position at offset 0, two packed colours at 16 and
  // 20, two floats of UV at 24. Size GL_BGRA with normalisation makes a little-endian 0xAARRGGBB
  // colour arrive in the shader as rgba between 0 and 1.
  gGL.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  gGL.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(16));
  gGL.VertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(20));
  gGL.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
  for (GLuint i = 0; i < 4; ++i) gGL.EnableVertexAttribArray(i);
  // the shaders must build on this driver: the plainest program is made and
  // kept now (a textured, modulated sprite), the others on first use
  d.programs.clear();
  d.program = 0;
  d.current = nullptr;
  // The key of a textured sprite with both ops set to modulate and texture as arg 1 (0x8A4), plus
  // bit 20 for the bound texture.
  if (!ProgramFor(4 | 4 << 3 | 2 << 6 | 2 << 10 | uint64_t{1} << 20, &err)) return false;
  // Alignment 1: rows are tightly packed in uploads and read-backs, so widths that are not a
  // multiple of four need no padding.
  gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  return true;
}

// Deletes what CreateGLObjects made and zeroes the names, so objects that were never created are
// skipped. Without a context nothing is deleted.
void DeleteGLObjects() {
  Device& d = D();
  if (!d.context) return;
  for (auto& [key, p] : d.programs)
    if (p.id) gGL.DeleteProgram(p.id);
  d.programs.clear();
  d.current = nullptr;
  if (d.vbo) gGL.DeleteBuffers(1, &d.vbo);
  if (d.ibo) gGL.DeleteBuffers(1, &d.ibo);
  if (d.vao) gGL.DeleteVertexArrays(1, &d.vao);
  if (d.drawFbo) gGL.DeleteFramebuffers(1, &d.drawFbo);
  if (d.readFbo) gGL.DeleteFramebuffers(1, &d.readFbo);
  if (d.resolveFbo) gGL.DeleteFramebuffers(1, &d.resolveFbo);
  if (d.sampler) gGL.DeleteSamplers(1, &d.sampler);
  if (d.maskSampler) gGL.DeleteSamplers(1, &d.maskSampler);
  d.program = d.vbo = d.ibo = d.vao = d.drawFbo = d.readFbo = d.resolveFbo = d.sampler = d.maskSampler = 0;
  // The mask texture is not owned here; only the reference is dropped.
  d.maskMode = 0;
  d.maskTexture = 0;
}

// ---- adapter ------------------------------------------------------------------------

uint32_t FormatFromSdl(uint32_t f) {
  // Only these five SDL formats have an engine number; both 32-bit layouts map to X8R8G8B8, and
  // any other format becomes UNKNOWN, which ReadAdapter skips.
  switch (f) {
    case SDL_PIXELFORMAT_RGB888: return GXFMT_X8R8G8B8;
    case SDL_PIXELFORMAT_ARGB8888: return GXFMT_X8R8G8B8;
    case SDL_PIXELFORMAT_RGB565: return GXFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return GXFMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB2101010: return GXFMT_A2R10G10B10;
    default: return GXFMT_UNKNOWN;
  }
}

// Fills `modes` with the display-0 modes and sets d.desktop; an active adapter override supplies
// both and SDL is not asked.
void ReadAdapter(std::vector<GxDisplayMode>& modes) {
  Device& d = D();
  modes.clear();
  if (d.adapterOverride.active) {
    modes = d.adapterOverride.modes;
    d.desktop = d.adapterOverride.desktop;
    return;
  }
  SDL_DisplayMode dm{};
  if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
    d.desktop.Width = dm.w;
    d.desktop.Height = dm.h;
    d.desktop.RefreshRate = dm.refresh_rate;
    d.desktop.Format = FormatFromSdl(dm.format);
    // A desktop in an unmapped format is treated as X8R8G8B8.
    if (d.desktop.Format == GXFMT_UNKNOWN) d.desktop.Format = GXFMT_X8R8G8B8;
  }
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
    GxDisplayMode m{static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h),
                    static_cast<uint32_t>(dm.refresh_rate), FormatFromSdl(dm.format)};
    // Modes with a zero size or an unmapped format are left out.
    if (m.Width && m.Height && m.Format != GXFMT_UNKNOWN) modes.push_back(m);
  }
  // drivers without a mode list (offscreen, some compositors) still show the desktop
  if (modes.empty() && d.desktop.Width) modes.push_back(d.desktop);
}

// The present interval as a GL swap interval: 0 presents at once, n waits
// for n vertical blanks. SDL hands n to the driver (GLX_EXT_swap_control,
// EGL's swap interval); a driver that offers no interval above 1 gets 1, and
// one that offers none at all keeps its own. The interval in effect is kept
// and reported in the device log.
void ApplySwapInterval(uint32_t presentInterval) {
  // Capped at 4: a request of 7 asks for 4.
  const int want = static_cast<int>(std::min<uint32_t>(presentInterval, 4));
  // Only a refused interval above 1 is retried, as 1; a refused 0 or 1 is left to the driver.
  if (SDL_GL_SetSwapInterval(want) != 0 && want > 1) SDL_GL_SetSwapInterval(1);
  // The interval actually in effect is read back, whatever was asked.
  const int now = SDL_GL_GetSwapInterval();
  if (now != want)
    LogDevice(u"\t・PresentInterval:%d (垂直同期の間隔は%dになりました)\n", want, now);
  D().swapInterval = now;
}

void LogMode(const GxDisplayMode& m) {
  LogDevice(u"\t・%u x %u %uHz (%s)\n", m.Width, m.Height, m.RefreshRate, GxFormatName(m.Format));
}

// Fills present[mode] for one screen mode from the game's parameters and also records its format
// in backBufferFormat. Windowed modes get refresh rate 0.
void BuildPresent(int mode, uint32_t w, uint32_t h, uint32_t fmt, bool windowed, uint32_t refresh) {
  Device& d = D();
  GxPresentParam& pp = d.present[mode];
  pp = GxPresentParam();
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = fmt;
  pp.BackBufferCount = 1;
  pp.SwapEffect = P().SwapEffect;
  pp.DeviceWindow = d.window;
  pp.Windowed = windowed;
  pp.EnableAutoDepthStencil = false;
  pp.AutoDepthStencilFormat = d.depthStencilFormat;
  pp.Flags = P().LockableBackBuffer ? 1 : 0;
  pp.FullScreenRefreshRate = windowed ? 0 : refresh;
  // Capped at 4, the same cap as ApplySwapInterval.
  pp.PresentationInterval = std::min<uint32_t>(P().PresentInterval, 4);
  d.backBufferFormat[mode] = fmt;
}

void LogRequested() {
  const GxGraphicsParam& p = P();
  LogDevice(u"要求された画面モード\n");
  LogDevice(u"\t・%s\n", GxScreenModeName(p.ScreenMode));
  LogDevice(u"\t・BackBufferWidth:%u\n", p.BackBufferWidth);
  LogDevice(u"\t・BackBufferHeight:%u\n", p.BackBufferHeight);
  LogDevice(u"\t・RefreshRate:%u\n", p.RefreshRate);
  LogDevice(u"\t・TextureBits:%u\n", p.TextureBits);
  LogDevice(u"\t・BackBufferBits:%u\n", p.BackBufferBits);
  LogDevice(u"\t・DepthStencilBits:%u\n", p.DepthStencilBits);
  LogDevice(u"\t・FloatTextureBits:%u\n", p.FloatTextureBits);
  LogDevice(u"\t・Float2TextureBits:%u\n", p.Float2TextureBits);
  LogDevice(u"\t・MultiSampleMode:%u\n", p.MultiSampleMode);
}

// Chooses the texture, alpha-texture, depth and float formats from the game's bit depths and logs
// them. Each texture choice tries the preferred format, then the other one, and keeps the
// preferred one when neither is supported. TextureBits 16 prefers A4R4G4B4; any other value
// prefers A8R8G8B8.
void ChooseFormats() {
  Device& d = D();
  const GxGraphicsParam& p = P();
  LogDevice(u"使用するリソースのフォーマットを検索します\n");
  const auto ok = [](uint32_t f, bool rt) { return GxFormatSupported(f, rt); };
  if (p.TextureBits == 16)
    d.textureFormat = ok(GXFMT_A4R4G4B4, false) ? GXFMT_A4R4G4B4 : ok(GXFMT_A8R8G8B8, false) ? GXFMT_A8R8G8B8 : GXFMT_A4R4G4B4;
  else
    d.textureFormat = ok(GXFMT_A8R8G8B8, false) ? GXFMT_A8R8G8B8 : ok(GXFMT_A4R4G4B4, false) ? GXFMT_A4R4G4B4 : GXFMT_A8R8G8B8;
  // Asked with the second argument of GxFormatSupported set to true, and A8R8G8B8 preferred
  // regardless of TextureBits.
  d.alphaTextureFormat = ok(GXFMT_A8R8G8B8, true) ? GXFMT_A8R8G8B8 : ok(GXFMT_A4R4G4B4, true) ? GXFMT_A4R4G4B4 : GXFMT_A8R8G8B8;
  const uint32_t ds16[] = {GXFMT_D15S1, GXFMT_D24S8, GXFMT_D24X8, GXFMT_D24X4S4};
  const uint32_t ds32[] = {GXFMT_D24S8, GXFMT_D24X8, GXFMT_D24X4S4, GXFMT_D15S1};
  d.depthStencilFormat = GXFMT_D24S8;
  // The lists keep their order, but only D24S8 and D24X8 are accepted. Both lists therefore land
  // on D24S8: the 16-bit list passes over D15S1, and the 32-bit list starts with it.
  for (uint32_t f : (p.DepthStencilBits == 16 ? ds16 : ds32)) {
    // GL offers 24-bit depth with 8-bit stencil and 24-bit depth alone
    if (f == GXFMT_D24S8 || f == GXFMT_D24X8) {
      d.depthStencilFormat = f;
      break;
    }
  }
  // 16 bits give half floats; any other value gives 32-bit floats.
  d.floatTextureFormat = p.FloatTextureBits == 16 ? GXFMT_R16F : GXFMT_R32F;
  d.float2TextureFormat = p.Float2TextureBits == 16 ? GXFMT_G16R16F : GXFMT_G32R32F;
  LogDevice(u"\t・TextureFormat:%s\n", GxFormatName(d.textureFormat));
  LogDevice(u"\t・AlphaTextureFormat:%s\n", GxFormatName(d.alphaTextureFormat));
  LogDevice(u"\t・DepthStencilFormat:%s\n", GxFormatName(d.depthStencilFormat));
  LogDevice(u"\t・FloatTextureFormat:%s\n", GxFormatName(d.floatTextureFormat));
  LogDevice(u"\t・Float2TextureFormat:%s\n", GxFormatName(d.float2TextureFormat));
}

// Reads the GL limits into the device caps and logs them. When GL reports no texture size it
// returns false and leaves the fallback caps: 2048 texels, 8 textures and one target.
bool ReadCaps() {
  Device& d = D();
  GLint v = 0;
  gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  if (v <= 0) {
    LogDevice(u"ビデオデバイス情報が取得できませんでした\n");
    d.maxTextureWidth = d.maxTextureHeight = 2048;
    d.maxSimultaneousTextures = 8;
    d.numRenderTargets = 1;
    return false;
  }
  d.maxTextureWidth = d.maxTextureHeight = static_cast<uint32_t>(v);
  GLint units = 0, samples = 0, drawBuffers = 0;
  gGL.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  gGL.GetIntegerv(GL_MAX_SAMPLES, &samples);
  gGL.GetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
  // Clamped to between 1 and 8, the eight stages the cache keeps.
  d.maxSimultaneousTextures = std::min<uint32_t>(8, std::max(units, 1));
  d.numRenderTargets = kMaxRenderTargets;
  // An override can lower the sample count GL reports.
  if (d.adapterOverride.active) samples = std::min(samples, static_cast<GLint>(d.adapterOverride.maxSamples));
  // Count i is usable when it is 0 or between 2 and the maximum; 1, the NONMASK row, is always 0.
  // With a maximum of 4, counts 0, 2, 3 and 4 are marked.
  for (int i = 0; i <= 16; ++i) {
    const bool okCount = i == 0 || (i >= 2 && i <= samples);
    d.msFull[i] = d.msWin[i] = okCount ? 1 : 0;
  }
  LogDevice(u"ビデオデバイスの能力情報\n");
  // These cap names have no GL counterpart and are logged with a fixed failure text.
  for (const char16_t* name : {u"Caps", u"Caps2", u"Caps3", u"DevCaps", u"RasterCaps", u"ZCmpCaps",
                               u"SrcBlendCaps", u"DestBlendCaps", u"AlphaCmpCaps"})
    LogDevice(u"\t・%s:取得失敗\n", name);
  LogDevice(u"ビデオデバイスの能力情報(概要)\n");
  LogDevice(u"\t・MaxTextureWidth:%u\n", d.maxTextureWidth);
  LogDevice(u"\t・MaxTextureHeight:%u\n", d.maxTextureHeight);
  LogDevice(u"\t・MaxSimultaneousTextures:%u\n", d.maxSimultaneousTextures);
  LogDevice(u"\t・NumSimultaneousRTs:%u\n", d.numRenderTargets);
  LogDevice(u"\t・MaxDrawBuffers(GL):%d\n", drawBuffers);
  LogDevice(u"\t・MaxSamples(GL):%d\n", samples);
  LogDevice(u"\t・VertexShaderVersion:%u.%u\n", d.vsMajor, d.vsMinor);
  LogDevice(u"\t・PixelShaderVersion:3.0\n");
  LogDevice(u"\t・HardwareTransformAndLight:1\n");
  LogDevice(u"\t・SquareOnly:0\n");
  LogDevice(u"\t・MinFilter:POINT LINEAR\n");
  LogDevice(u"\t・MagFilter:POINT LINEAR\n");
  LogDevice(u"有効なテクスチャオペレーション\n");
  for (const char16_t* op : {u"D3DTOP_DISABLE", u"D3DTOP_SELECTARG1", u"D3DTOP_SELECTARG2",
                             u"D3DTOP_MODULATE", u"D3DTOP_MODULATE2X"})
    LogDevice(u"\t・%s\n", op);
  LogDevice(u"その他のドライバ能力\n");
  LogDevice(u"\t・GL_VERSION:%s\n", reinterpret_cast<const char*>(gGL.GetString(GL_VERSION)));
  LogDevice(u"\t・GL_SHADING_LANGUAGE_VERSION:%s\n",
            reinterpret_cast<const char*>(gGL.GetString(GL_SHADING_LANGUAGE_VERSION)));
  return true;
}

void LogMultiSample() {
  Device& d = D();
  LogDevice(u"有効なアンチエイリアス処理(深度バッファあり)\n");
  LogDevice(u"\t・SAMPLES\tFUL\tWIN\n");
  LogDevice(u"\t・NONE   \t%u\t%u\n", d.msFull[0], d.msWin[0]);
  LogDevice(u"\t・NONMASK\t%u\t%u\n", d.msFull[1], d.msWin[1]);
  for (uint32_t i = 2; i <= 16; ++i) LogDevice(u"\t・%02u x %02u\t%u\t%u\n", i, i, d.msFull[i], d.msWin[i]);
}

// Always 0 here, so Initialize logs the VRAM as not obtained.
uint32_t QueryVram() {
  // Mesa reports the video memory through GLX_MESA_query_renderer only; the
  // EGL path has no source, and neither has llvmpipe.
  return 0;
}

// Declared ahead because Initialize calls it and it is defined after Initialize.
void DefaultStates();

// The texture holding a chain's picture: its back buffer, or for a
// multisampled chain the resolve texture, filled now.
GLuint FrameTexture(GxSwapChain* chain) {
  // A back buffer with a texture is returned directly. A multisampled one is a renderbuffer and is
  // resolved by a blit into the chain's resolve texture; if neither exists the result is 0.
  Device& d = D();
  if (!chain) return 0;
  GxSurface* bb = chain->GetBackBuffer();
  if (bb->GetGLTexture()) return bb->GetGLTexture();
  GxSurface* rs = chain->GetResolveBuffer();
  if (!bb->GetGLRenderbuffer() || !rs->GetGLTexture()) return 0;
  // Queued quads are drawn first so the resolve includes them.
  FlushBatch();
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFbo);
  gGL.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bb->GetGLRenderbuffer());
  gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, d.resolveFbo);
  gGL.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rs->GetGLTexture(), 0);
  // Blits are clipped by the scissor, so it is turned off; ApplyViewport turns it back on, hence
  // viewportDirty below.
  gGL.Disable(GL_SCISSOR_TEST);
  gGL.BlitFramebuffer(0, 0, bb->GetWidth(), bb->GetHeight(), 0, 0, bb->GetWidth(), bb->GetHeight(),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The renderbuffer is detached so readFbo holds no attachment between uses.
  gGL.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  d.viewportDirty = true;
  return rs->GetGLTexture();
}

// Windowed modes get a bordered window of the back-buffer size, shrunk to fit the screen and
// centred; every other mode takes desktop fullscreen, leaving Present to scale the back buffer. A
// zero size falls back to the game's screen size. Example: 1280x720 on a 1024x768 screen gives a
// 1024x720 window at (0, 24).
void ApplyWindowStyle(int mode, uint32_t w, uint32_t h) {
  Device& d = D();
  if (!d.window) return;
  if (w == 0 || h == 0) {
    w = P().ScreenWidth;
    h = P().ScreenHeight;
  }
  if (mode == SCRMODE_WINDOW || mode == SCRMODE_WINDOWSIZE) {
    SDL_SetWindowFullscreen(d.window, 0);
    SDL_SetWindowBordered(d.window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(d.window, SDL_FALSE);
    int sw = 0, sh = 0;
    if (d.windowSystem) d.windowSystem->GetScreenSize(sw, sh);
    int cw = static_cast<int>(w), ch = static_cast<int>(h);
    if (sw > 0) cw = std::min(cw, sw);
    if (sh > 0) ch = std::min(ch, sh);
    SDL_SetWindowSize(d.window, cw, ch);
    if (sw > 0 && sh > 0) SDL_SetWindowPosition(d.window, std::max(0, (sw - cw) / 2), std::max(0, (sh - ch) / 2));
  } else {
    SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_ShowWindow(d.window);
}

}  // namespace

// ---- free functions ---------------------------------------------------------------

GxLetterbox GxComputeLetterbox(uint32_t lw, uint32_t lh, uint32_t bw, uint32_t bh) {
  // Fits the logical size into the back buffer with one uniform scale and centres it along the
  // other axis. Equal sizes or a zero logical size keep GxLetterbox's default scale and offsets.
  // Example: 800x600 into 1280x720 gives sx 1.6 and sy 1.2, so the scale is 1.2 and OffsetX is
  // (1280 - 960) / 2 = 160.
  GxLetterbox lb;
  lb.LogicalWidth = lw;
  lb.LogicalHeight = lh;
  lb.BackBufferWidth = bw;
  lb.BackBufferHeight = bh;
  if ((lw == bw && lh == bh) || lw == 0 || lh == 0) return lb;
  const float sx = static_cast<float>(bw) / lw, sy = static_cast<float>(bh) / lh;
  if (sy < sx) {
    lb.ScaleX = lb.ScaleY = sy;
    // The offset is truncated toward zero when converted.
    lb.OffsetX = static_cast<int32_t>((bw - lw * sy) / 2);
  } else if (sy > sx) {
    lb.ScaleX = lb.ScaleY = sx;
    lb.OffsetY = static_cast<int32_t>((bh - lh * sx) / 2);
  } else {
    lb.ScaleX = lb.ScaleY = sx;
  }
  return lb;
}

// Collects up to 128 adapter modes of exactly the requested size, ordered by the format preference
// for the bit depth. It then picks by refresh rate: the requested rate first, then 60, 70, 72, 75
// and 85 Hz, then 0; with no match it takes the first mode collected. Returns false and a zeroed
// mode when no mode has that size.
bool GxChooseFullScreenMode(const std::vector<GxDisplayMode>& adapterModes, uint32_t width, uint32_t height,
                            uint32_t backBufferBits, uint32_t refreshRate, bool fixedMode, GxDisplayMode& chosen) {
  LogDevice(fixedMode ? u"フルスクリーン固定モードモードで利用可能な画面モード一覧\n"
                      : u"フルスクリーンモードで利用可能な画面モード一覧\n");
  static const uint32_t k16[] = {GXFMT_R5G6B5, GXFMT_X1R5G5B5, GXFMT_X8R8G8B8, GXFMT_A2R10G10B10};
  static const uint32_t k32[] = {GXFMT_X8R8G8B8, GXFMT_R5G6B5, GXFMT_X1R5G5B5, GXFMT_A2R10G10B10};
  std::vector<GxDisplayMode> found;
  for (uint32_t f : (backBufferBits == 16 ? k16 : k32)) {
    for (const auto& m : adapterModes) {
      if (m.Format != f || m.Width != width || m.Height != height) continue;
      // The list is capped at 128 entries; later modes are not logged or considered.
      if (found.size() >= 128) break;
      LogMode(m);
      found.push_back(m);
    }
  }
  if (found.empty()) {
    LogDevice(fixedMode ? u"\tフルスクリーン固定モードで利用する画面モードが見つかりませんでした\n"
                        : u"\tフルスクリーンモードで利用する画面モードが見つかりませんでした\n");
    chosen = GxDisplayMode();
    return false;
  }
  // The rate search runs across all formats, so with 75 Hz requested and absent, a 60 Hz mode of a
  // less preferred format beats a 70 Hz mode of the preferred one.
  const uint32_t prefs[] = {refreshRate, 60, 70, 72, 75, 85, 0};
  chosen = found.front();
  bool matched = false;
  for (uint32_t pr : prefs) {
    for (const auto& m : found) {
      if (m.RefreshRate == pr) {
        chosen = m;
        matched = true;
        break;
      }
    }
    if (matched) break;
  }
  LogDevice(fixedMode ? u"\tフルスクリーン固定モードで利用する画面モードが見つかりました\n"
                      : u"\tフルスクリーンモードで利用する画面モードが見つかりました\n");
  LogMode(chosen);
  return true;
}

// PrepareDraw runs before the GL name is read; the texture is recorded as stage 0's and its quads
// are queued. A null texture draws untextured with name 0.
void GxQueueFans(GxTextureBase* texture, const GxVertex2D* v, size_t fanCount) {
  GLuint tex = 0;
  if (texture) {
    texture->PrepareDraw();
    tex = texture->GetGLTexture();
  }
  D().textures[0] = texture;
  GxQueueFansGL(tex, v, fanCount);
}

// Appends fanCount quads of four vertices to the batch, flushing first when the texture changes
// and again whenever the batch reaches kMaxFans. Example: 20000 quads into an empty batch queue
// 16383, flush, then leave 3617 queued. Nothing happens without a context or with zero quads.
void GxQueueFansGL(uint32_t tex, const GxVertex2D* v, size_t fanCount) {
  Device& d = D();
  if (!d.context || fanCount == 0) return;
  if (tex != d.batchTexture) {
    FlushBatch();
    d.batchTexture = tex;
  }
  while (fanCount > 0) {
    size_t room = kMaxFans - d.verts.size() / 4;
    if (room == 0) {
      FlushBatch();
      room = kMaxFans;
    }
    const size_t n = std::min(room, fanCount);
    d.verts.insert(d.verts.end(), v, v + n * 4);
    v += n * 4;
    fanCount -= n;
  }
}

// Draws quads at once with a caller's program instead of through the batch. It shares the batch's
// vertex layout, states, target and sampler, and fills the uniforms gxInvTargetSize (2 / target
// size, like uInvSize) and gxTexture0 (unit 0) when the program declares them. Returns false
// without a context, a program or any quads.
bool GxDrawFansWithProgram(uint32_t program, GxTextureBase* texture, const GxVertex2D* v, size_t fans) {
  Device& d = D();
  if (!d.context || !program || fans == 0) return false;
  FlushBatch();
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  if (d.statesDirty) ApplyStates();
  if (d.viewportDirty) ApplyViewport();
  gGL.UseProgram(program);
  // Looked up on every call: caller programs are not cached here.
  const GLint inv = gGL.GetUniformLocation(program, "gxInvTargetSize");
  if (inv >= 0) gGL.Uniform2f(inv, d.targetWidth ? 2.0f / d.targetWidth : 0.0f, d.targetHeight ? 2.0f / d.targetHeight : 0.0f);
  const GLint tex = gGL.GetUniformLocation(program, "gxTexture0");
  if (tex >= 0) gGL.Uniform1i(tex, 0);
  gGL.ActiveTexture(GL_TEXTURE0);
  if (texture) texture->PrepareDraw();
  gGL.BindTexture(GL_TEXTURE_2D, texture ? texture->GetGLTexture() : 0);
  gGL.BindSampler(0, d.sampler);
  gGL.BindVertexArray(d.vao);
  gGL.BindBuffer(GL_ARRAY_BUFFER, d.vbo);
  // the index buffer covers kMaxFans fans (16-bit indices): larger requests
  // are drawn in runs of that size, in order
  while (fans > 0) {
    const size_t n = std::min(fans, kMaxFans);
    gGL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 4 * sizeof(GxVertex2D)), v, GL_STREAM_DRAW);
    gGL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, nullptr);
    ++d.drawCalls;
    v += n * 4;
    fans -= n;
  }
  d.program = program;  // the next batch selects its own again
  d.batchTexture = ~0u;  // rebind on the next batch
  return true;
}

// ---- GxGraphics ---------------------------------------------------------------------

bool GxGraphics::IsRenderTargetFormat(uint32_t format) {
  // Probes a format by attaching a 4x4 texture of it to a scratch framebuffer and caches the
  // answer per format. Off the device thread the answer is false, with no probe and nothing
  // cached. An override's refused formats are checked before the cache.
  Device& d = D();
  if (!IsDeviceThread()) return false;
  if (d.adapterOverride.active) {
    const auto& refused = d.adapterOverride.refusedRenderTargetFormats;
    if (std::find(refused.begin(), refused.end(), format) != refused.end()) return false;
  }
  for (const auto& [f, ok] : d.renderTargetFormats)
    if (f == format) return ok;
  GxGLFormat g;
  bool ok = false;
  if (GxGetGLFormat(format, g)) {
    // Pending GL errors are cleared, so the check after the attach sees only this probe's errors.
    while (gGL.GetError() != GL_NO_ERROR) {
    }
    // The framebuffer and texture bindings are saved and restored around the probe.
    GLint oldFbo = 0, oldTex = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFbo);
    gGL.GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTex);
    GLuint tex = 0, fbo = 0;
    gGL.GenTextures(1, &tex);
    gGL.BindTexture(GL_TEXTURE_2D, tex);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g.internalFormat), 4, 4, 0, g.format, g.type, nullptr);
    gGL.GenFramebuffers(1, &fbo);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ok = gGL.GetError() == GL_NO_ERROR && gGL.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gGL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFbo));
    gGL.DeleteFramebuffers(1, &fbo);
    gGL.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTex));
    gGL.DeleteTextures(1, &tex);
  }
  // Formats without a GL mapping are cached as unsupported too.
  d.renderTargetFormats.emplace_back(format, ok);
  return ok;
}

GxGraphicsParam& GxGraphics::Param() { return P(); }
int GxGraphics::GetSwapInterval() { return D().swapInterval; }
bool GxGraphics::IsInitialized() { return D().initialized; }
bool GxGraphics::HasDevice() { return D().context != nullptr; }
// True only with a live context, and only on the thread that created it.
bool GxGraphics::IsDeviceThread() { return D().context != nullptr && std::this_thread::get_id() == D().thread; }

void GxGraphics::SetAdapterOverride(const GxAdapterOverride& adapter) {
  D().adapterOverride = adapter;
  // Marked active whatever the passed value says; the override survives the Device reset in
  // Initialize.
  D().adapterOverride.active = true;
}
void GxGraphics::ClearAdapterOverride() { D().adapterOverride = GxAdapterOverride(); }

// Builds the device in order: resets the Device, creates the GL context on the window, reads the
// adapter, caps and display modes, chooses formats, builds the present parameters of the four
// modes, creates the GL objects and the default swap chain, then applies the start mode and the
// default states. Each failure after the context exists deletes it and returns false, so HasDevice
// reports false afterwards.
bool GxGraphics::Initialize(GxWindowSystem* windowSystem, GxDeviceListener* listener, GxDeviceCallback lost,
                            GxDeviceCallback reset) {
  Device& d = D();
  // A second Initialize tears the old device down first.
  if (d.initialized) Finalize();
  {
    GxAdapterOverride keep = d.adapterOverride;
    // Destroying and rebuilding the Device in place returns every field to its initial value; only
    // the adapter override is carried over.
    d.~Device();
    new (&d) Device();
    d.adapterOverride = keep;
  }
  GxD3DResourceManage::Instance().Reopen();
  GxGraphicsParam& p = P();
  LogDevice(u"Direct3D9の初期化を開始します\n");
  d.windowSystem = windowSystem;
  d.window = windowSystem ? static_cast<SDL_Window*>(windowSystem->GetNativeWindow()) : nullptr;
  if (!d.window) {
    LogError(u"Direct3DCreate9 Failed m_hWnd is NULL\n");
    ShowMessage(kStartCaption, u"ウインドウハンドルが取得できません");
    return false;
  }
  d.listener = listener;
  d.lostCallback = lost;
  d.resetCallback = reset;

  // the "device object": a GL 3.3 core context on the window
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // Only a window created for GL gets a context; otherwise the failure branch below reports it.
  d.context = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_OPENGL) ? SDL_GL_CreateContext(d.window) : nullptr;
  // Every later IsDeviceThread check compares against this thread.
  d.thread = std::this_thread::get_id();
  const char* missing = nullptr;
  if (!d.context || !GxLoadGL([](const char* n) { return SDL_GL_GetProcAddress(n); }, &missing)) {
    LogError(u"Direct3DCreate9 Failed\n");
    if (!d.context) LogDevice(u"\t・SDL_GL_CreateContext: %s\n", SDL_GetError());
    if (missing) LogDevice(u"\t・missing GL entry point: %s\n", missing);
    ShowMessage(kStartCaption,
                u"Direct3Dの初期化に失敗しました\n1.DirectX9.0c August 2009以降の最新版をインストールして下さい\n2.ビデオカードが推奨環境を満たしているか確認して下さい");
    if (d.context) SDL_GL_DeleteContext(d.context);
    d.context = nullptr;
    return false;
  }

  // adapter information
  d.adapterCount = std::max(1, SDL_GetNumVideoDisplays());
  LogDevice(u"\t・ビデオカード数:%u\n", d.adapterCount);
  const char* renderer = reinterpret_cast<const char*>(gGL.GetString(GL_RENDERER));
  const char* vendor = reinterpret_cast<const char*>(gGL.GetString(GL_VENDOR));
  const char* version = reinterpret_cast<const char*>(gGL.GetString(GL_VERSION));
  if (!renderer || !vendor || !version) {
    LogError(u"GetAdapterIdentifierに失敗。ビデオカード情報が取得できません\n");
    LogError(u"D3D9 GetAdapterInfo Failed\n");
    SDL_GL_DeleteContext(d.context);
    d.context = nullptr;
    return false;
  }
  d.cardName = GxUtf8ToUtf16(renderer);
  d.driverName = GxUtf8ToUtf16(vendor);
  d.driverVersion = GxUtf8ToUtf16(version);
  LogDevice(u"\t・ビデオカード名:%s\n", d.cardName);
  LogDevice(u"\t・ドライバ名:%s (%s)\n", d.driverName, d.driverVersion);
  std::vector<GxDisplayMode> modes;
  ReadAdapter(modes);
  // Without an override, windowed drawing counts as accelerated; an override can force fullscreen.
  const bool accelerated = d.adapterOverride.active ? d.adapterOverride.windowAccelerated : true;
  d.forceFullScreen = !accelerated;
  d.windowAvailable = accelerated;

  // capabilities
  if (!ReadCaps()) {
    ShowMessage(u"ビデオデバイス情報が取得できません", u"デフォルト設定で起動しますが正常に動作しない可能性があります");
    d.windowAvailable = true;
    d.forceFullScreen = false;
  }
  LogMultiSample();

  GxDisplayMode fullMode, fixedMode;
  // The fullscreen mode matches the requested back-buffer size; the fixed mode matches the desktop
  // size.
  d.fullScreenFound = GxChooseFullScreenMode(modes, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferBits,
                                             p.RefreshRate, false, fullMode);
  d.fixedFound = GxChooseFullScreenMode(modes, d.desktop.Width, d.desktop.Height, p.BackBufferBits, p.RefreshRate,
                                        true, fixedMode);
  ChooseFormats();

  // present parameters
  BuildPresent(0, p.BackBufferWidth, p.BackBufferHeight, d.desktop.Format, true, 0);
  BuildPresent(1, d.desktop.Width, d.desktop.Height, d.desktop.Format, true, 0);
  if (d.fullScreenFound) BuildPresent(2, fullMode.Width, fullMode.Height, fullMode.Format, false, fullMode.RefreshRate);
  else d.present[2] = GxPresentParam();
  if (d.fixedFound) BuildPresent(3, fixedMode.Width, fixedMode.Height, fixedMode.Format, false, fixedMode.RefreshRate);
  else d.present[3] = GxPresentParam();
  uint32_t msType = 0;
  // Only 2 or 4 samples are used, and only when usable both fullscreen and windowed; anything else
  // is written back as 0.
  if ((p.MultiSampleMode == 2 || p.MultiSampleMode == 4) && d.msFull[p.MultiSampleMode] && d.msWin[p.MultiSampleMode]) {
    msType = p.MultiSampleMode;
  } else {
    p.MultiSampleMode = 0;
  }
  for (auto& pp : d.present) {
    pp.MultiSampleType = msType;
    // A usable count holds 1 in msWin, so the quality is 0.
    pp.MultiSampleQuality = msType ? d.msWin[msType] - 1 : 0;
  }
  LogRequested();

  // A start mode outside 0 to 3 becomes 0; SCRMODE_WINDOW without windowed acceleration becomes
  // fullscreen; a mode whose slot has no back-buffer height falls back to SCRMODE_WINDOW.
  int start = p.ScreenMode;
  if (start < 0 || start > 3) start = 0;
  if (!d.windowAvailable && start == SCRMODE_WINDOW) start = SCRMODE_FULLSCREEN;
  if (d.present[start].BackBufferHeight == 0) start = SCRMODE_WINDOW;
  p.CurrentScreenMode = start;
  const GxPresentParam& sp = d.present[start];
  LogDevice(u"起動前画面モード\n");
  LogDevice(u"\t・Width:%u\n", d.desktop.Width);
  LogDevice(u"\t・Height:%u\n", d.desktop.Height);
  LogDevice(u"\t・RefreshRate:%u\n", d.desktop.RefreshRate);
  LogDevice(u"\t・BackBufferFormat:%s\n", GxFormatName(d.desktop.Format));
  LogDevice(u"起動画面モード\n");
  LogDevice(u"\t・%s\n", GxScreenModeName(start));
  LogDevice(u"\t・Width:%u\n", sp.BackBufferWidth);
  LogDevice(u"\t・Height:%u\n", sp.BackBufferHeight);
  LogDevice(u"\t・RefreshRate:%u\n", sp.FullScreenRefreshRate);
  LogDevice(u"\t・TextureFormat:%s\n", GxFormatName(d.textureFormat));
  LogDevice(u"\t・BackBufferFormat:%s\n", GxFormatName(sp.BackBufferFormat));
  LogDevice(u"\t・AlphaTextureFormat:%s\n", GxFormatName(d.alphaTextureFormat));
  LogDevice(u"\t・DepthStencilFormat:%s\n", GxFormatName(d.depthStencilFormat));
  LogDevice(u"\t・MultiSampleMode:%u\n", p.MultiSampleMode);
  LogDevice(d.windowAvailable ? u"\t・ウインドウモードで起動が可能です\n"
                              : u"\t・ウインドウモードではアクセラレーションが効きません(強制的にフルスクリーンモードにします)\n");

  // the "device": GL objects of the 2D pipeline
  std::string err;
  if (!CreateGLObjects(err)) {
    LogError(u"D3D9 CreateDevice Failed(Code:0x%x %s)\n", static_cast<uint32_t>(GXERR_FAIL), GxResultText(GXERR_FAIL));
    if (!err.empty()) LogError(u"%s\n", err);
    ShowMessage(kStartCaption,
                u"Direct3Dデバイスの作成に失敗しました(Code:0x%x)\n1.最新のDirectX(August 2009以降)をインストールして下さい\n2.ビデオカードが推奨環境を満たしているか確認して下さい",
                static_cast<uint32_t>(GXERR_FAIL));
    DeleteGLObjects();
    SDL_GL_DeleteContext(d.context);
    d.context = nullptr;
    return false;
  }
  LogDevice(u"\t・Direct3Dを D3DDEVTYPE_HAL - D3DCREATE_MIXED_VERTEXPROCESSING で初期化しました\n");
  d.vramMB = QueryVram();
  if (d.vramMB) LogDevice(u"\t・VRAM:%uMByte\n", d.vramMB);
  else LogDevice(u"\t・VRAM:取得失敗\n");
  // The start mode's interval, capped at 4 by BuildPresent.
  ApplySwapInterval(sp.PresentationInterval);

  d.stacks.assign(d.numRenderTargets, {});
  d.defaultChain = new GxSwapChain();
  // A default chain that cannot be created undoes everything made so far, reported as out of video
  // memory.
  if (!d.defaultChain->CreateDefault(sp)) {
    LogError(u"D3D9 CreateDevice Failed(Code:0x%x %s)\n", static_cast<uint32_t>(GXERR_OUTOFVIDEOMEMORY),
             GxResultText(GXERR_OUTOFVIDEOMEMORY));
    delete d.defaultChain;
    d.defaultChain = nullptr;
    DeleteGLObjects();
    SDL_GL_DeleteContext(d.context);
    d.context = nullptr;
    return false;
  }
  d.backWidth = sp.BackBufferWidth;
  d.backHeight = sp.BackBufferHeight;
  // Set once the default chain exists; the steps after it bind the chain and load the default
  // states.
  d.initialized = true;
  if (start != SCRMODE_WINDOW) ApplyWindowStyle(start, sp.BackBufferWidth, sp.BackBufferHeight);
  // Null selects the default chain and binds its back buffer, viewport and depth-stencil.
  SetSwapChain(nullptr, nullptr);
  DefaultStates();
  // Maps the game's logical screen into the back buffer.
  d.letterbox = GxComputeLetterbox(p.ScreenWidth, p.ScreenHeight, d.backWidth, d.backHeight);
  return true;
}

namespace {

// Loads the starting states through the public setters, so the `set` flags and dirty flags stay
// consistent. A stage with a recorded blend mode has it applied again; the others get -1, which
// applies the same states as mode 2 without recording it, and each stage is then recorded as mode
// 2.
void DefaultStates() {
  Device& d = D();
  GxGfxRect full{0, 0, static_cast<int32_t>(d.backWidth), static_cast<int32_t>(d.backHeight)};
  GxGraphics::SetViewport(&full);
  for (int s = 0; s < kStages; ++s) {
    GxGraphics::SetBlendMode(s, d.blendMode[s] ? d.blendMode[s] : -1);
    GxGraphics::SetTextureStageState(s, GXTSS_ALPHAOP, GXTOP_MODULATE);
    GxGraphics::SetTextureStageState(s, GXTSS_ALPHAARG1, GXTA_TEXTURE);
    GxGraphics::SetTextureStageState(s, GXTSS_ALPHAARG2, GXTA_DIFFUSE);
    d.blendMode[s] = 2;
  }
  GxGraphics::SetSamplerState(0, GXSAMP_MINFILTER, GXTEXF_POINT);
  GxGraphics::SetSamplerState(0, GXSAMP_MAGFILTER, GXTEXF_POINT);
  // Address mode 1 repeats (AddressMode).
  GxGraphics::SetSamplerState(0, GXSAMP_ADDRESSU, 1);
  GxGraphics::SetSamplerState(0, GXSAMP_ADDRESSV, 1);
  GxGraphics::SetRenderState(GXRS_ALPHABLENDENABLE, 1);
  GxGraphics::SetRenderState(GXRS_BLENDOP, GXBLENDOP_ADD);
  // GL ignores the blend factors for MAX, so the alpha written is max(source, destination) and
  // drawing never lowers the target's alpha.
  GxGraphics::SetRenderState(GXRS_SEPARATEALPHABLENDENABLE, 1);
  GxGraphics::SetRenderState(GXRS_SRCBLENDALPHA, GXBLEND_ONE);
  GxGraphics::SetRenderState(GXRS_DESTBLENDALPHA, GXBLEND_ZERO);
  GxGraphics::SetRenderState(GXRS_BLENDOPALPHA, GXBLENDOP_MAX);
  GxGraphics::SetRenderState(GXRS_COLORVERTEX, 1);
  GxGraphics::SetRenderState(GXRS_DIFFUSEMATERIALSOURCE, GXMCS_COLOR1);
  GxGraphics::SetRenderState(GXRS_SPECULARMATERIALSOURCE, GXMCS_MATERIAL);
  GxGraphics::SetRenderState(GXRS_AMBIENTMATERIALSOURCE, GXMCS_MATERIAL);
  GxGraphics::SetRenderState(GXRS_EMISSIVEMATERIALSOURCE, GXMCS_MATERIAL);
  // Version 0.0 is never above the device's, so only the software, reference and hardware flags
  // decide.
  GxGraphics::UseSoftwareVertexProcessing(0, 0);
  GxGraphics::SetRenderState(GXRS_ZFUNC, GXCMP_LESSEQUAL);
  GxGraphics::SetZEnable(false);
  GxGraphics::SetZWriteEnable(false);
  // With function GREATEREQUAL and reference 128, pixels whose alpha is below 128 are discarded.
  GxGraphics::SetAlphaTest(true, 128);
  GxGraphics::SetMultiSampleAntialias(true);
  GxGraphics::SetSpecularEnable(true);
  GxGraphics::SetCullMode(GXCULL_NONE);
  GxGraphics::SetFillMode(GXFILL_SOLID);
  GxGraphics::SetLighting(false);
}

}  // namespace

// Tears down in reverse order: flushes, empties the stacks, frees the default chain, warns about
// textures still registered in the factories and clears them, closes the resource manager, deletes
// queued and own GL names, then the context. Without a context the GL steps are skipped.
void GxGraphics::Finalize() {
  Device& d = D();
  if (d.context) FlushBatch();
  for (auto& s : d.stacks) s.clear();
  if (d.defaultChain) {
    d.defaultChain->ReleaseAll();
    delete d.defaultChain;
    d.defaultChain = nullptr;
  }
  d.currentChain = nullptr;
  if (int n = GxTextureFactory::Instance().GetCount())
    LogWarning(u"Warning/GxTextureFactory is not Released(count=%d)\n", n);
  if (int n = GxTextureFlexFactory::Instance().GetCount())
    LogWarning(u"Warning/GxTextureFlexFactory is not Released(count=%d)\n", n);
  GxTextureFactory::Instance().Clear();
  GxTextureFlexFactory::Instance().Clear();
  GxD3DResourceManage::Instance().Close();
  // Names queued by other threads are deleted while the context still exists.
  CollectDeletedNames();
  DeleteGLObjects();
  if (d.context) {
    // The context is released from the thread before it is deleted.
    SDL_GL_MakeCurrent(d.window, nullptr);
    SDL_GL_DeleteContext(d.context);
  }
  d.context = nullptr;
  d.initialized = false;
  // No stage texture pointer outlives the device.
  std::memset(d.textures, 0, sizeof(d.textures));
}

// Scenes do not nest: sceneCount is only ever 0 or 1, and a second BeginScene succeeds without
// counting.
bool GxGraphics::BeginScene() {
  Device& d = D();
  if (d.sceneCount != 0) return true;
  d.sceneCount = 1;
  return true;
}

// The batch is flushed when the scene closes; an extra EndScene keeps the count at 0.
bool GxGraphics::EndScene() {
  Device& d = D();
  if (d.sceneCount > 0) --d.sceneCount;
  if (d.sceneCount == 0) FlushBatch();
  return true;
}

uint32_t GxGraphics::GetSceneCount() { return D().sceneCount; }

// The part of the window's drawable where the back buffer is shown, letterboxed to keep its aspect
// and measured from the top. Example: an 800x600 back buffer in a 1920x1080 drawable gives scale
// 1.8, left 240 and right 240 + 1440 = 1680. Unknown sizes give an empty rectangle.
GxGfxRect GxGraphics::GetPresentRect() {
  Device& d = D();
  int ww = 0, wh = 0;
  if (d.window) SDL_GL_GetDrawableSize(d.window, &ww, &wh);
  GxGfxRect r;
  if (ww <= 0 || wh <= 0 || d.backWidth == 0 || d.backHeight == 0) return r;
  GxLetterbox lb = GxComputeLetterbox(d.backWidth, d.backHeight, static_cast<uint32_t>(ww), static_cast<uint32_t>(wh));
  r.left = lb.OffsetX;
  r.top = lb.OffsetY;
  r.right = r.left + static_cast<int32_t>(std::lround(d.backWidth * lb.ScaleX));
  r.bottom = r.top + static_cast<int32_t>(std::lround(d.backHeight * lb.ScaleY));
  return r;
}

// Ends a frame: refuses inside a scene, flushes, deletes names queued by other threads, rebuilds a
// lost device instead of showing the frame, writes a pending screenshot from the finished back
// buffer, then blits the current chain's picture into the window and swaps. The rectangle and
// window arguments are ignored.
bool GxGraphics::Present(const GxGfxRect*, const GxGfxRect*, void*) {
  Device& d = D();
  if (!d.context) return false;
  if (d.sceneCount != 0) {
    LogError(u"BeginScene～EndSceneが完了していないのにPresentが呼ばれました\n");
    return false;
  }
  // Only logged; the frame is still presented.
  if (!d.stacks.empty() && !d.stacks[0].empty()) LogError(u"RenderTarget Stack is't empty\n");
  FlushBatch();
  CollectDeletedNames();  // names released on other threads since the last frame
  if (d.lost) {
    // lost but resettable: the frame is dropped and the device rebuilt
    const int mode = P().CurrentScreenMode;
    // The dropped frame is redrawn because NeedsRedraw stays true until the next successful
    // present.
    Reset(false, mode, mode, nullptr);
    return true;
  }
  // Taken before the blit, from the back buffer of the frame just finished.
  if (!d.pendingScreenshot.empty()) {
    SaveScreenshot(d.pendingScreenshot);
    d.pendingScreenshot.clear();
  }
  const GLuint frame = FrameTexture(d.currentChain);
  const GxGfxRect dst = GetPresentRect();
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(d.window, &ww, &wh);
  // Frame 0 is the window's own framebuffer.
  gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gGL.Disable(GL_SCISSOR_TEST);
  gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // the black bars need a clear; a frame that covers the window does not
  const bool covers = frame && dst.left <= 0 && dst.top <= 0 && dst.right >= ww && dst.bottom >= wh;
  if (!covers) {
    gGL.ClearColor(0, 0, 0, 1);
    gGL.Clear(GL_COLOR_BUFFER_BIT);
  }
  if (frame && dst.Width() > 0) {
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFbo);
    gGL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame, 0);
    // Nearest when shown at its own size, linear when scaled. The destination y is flipped against
    // the window height: a top of 0 in a 1080-high window becomes GL y 1080.
    const bool same = dst.Width() == static_cast<int32_t>(d.backWidth) && dst.Height() == static_cast<int32_t>(d.backHeight);
    // the back buffer is top-down, the window bottom-up: flip while scaling
    gGL.BlitFramebuffer(0, 0, d.backWidth, d.backHeight, dst.left, wh - dst.top, dst.right, wh - dst.bottom,
                        GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    gGL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }
  SDL_GL_SwapWindow(d.window);
  // drawFbo is bound again for the next frame; the scissor was turned off, hence viewportDirty.
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  d.viewportDirty = true;
  d.presentedSinceReset = true;
#ifndef NDEBUG
  // Asking for the error state waits for the driver, so release builds do
  // not do it every frame: the places that can run out of memory (texture
  // and target creation) check for themselves. A driver failure is
  // reported, and the frame loop carries on.
  if (gGL.GetError() == GL_OUT_OF_MEMORY) {
    LogError(u"PresentでD3DERR_DRIVERINTERNALERRORが発生しました\n");
    return false;
  }
#endif
  return true;
}

// Rebuilds after a lost device, or always when forced; without force and while not lost it does
// nothing and returns true. It detaches the targets, notifies the resource manager, the listener
// and the lost callback, applies the new present parameters if their size fits the texture limits,
// notifies the reset side, and rebinds each slot's top stack entry.
bool GxGraphics::Reset(bool force, int newMode, int oldMode, const GxPresentParam* pp) {
  Device& d = D();
  if (!d.context) return false;
  if (!force && !d.lost) return true;
  FlushBatch();
  // The recorded bindings are forgotten so the rebinding below attaches even unchanged names
  // again.
  d.boundColor = d.boundDepth = 0;
  d.boundColorIsRb = false;
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  GxD3DResourceManage::Instance().OnLostDevice();
  if (d.listener) d.listener->OnLostDevice(newMode, oldMode);
  if (d.lostCallback) d.lostCallback(newMode, oldMode);
  // `pp` takes precedence; otherwise the slot of the current screen mode, clamped to 0 to 3.
  const GxPresentParam& use = pp ? *pp : d.present[std::clamp(P().CurrentScreenMode, 0, 3)];
  // Example: a 4096-wide back buffer with maxTextureWidth 2048 is refused; the size stays as it
  // was and a lost device stays lost, so the next Present tries again.
  bool ok = use.BackBufferWidth > 0 && use.BackBufferHeight > 0 && use.BackBufferWidth <= d.maxTextureWidth &&
            use.BackBufferHeight <= d.maxTextureHeight;
  if (ok) {
    if (d.defaultChain) d.defaultChain->SetPresentParam(use);
    d.backWidth = use.BackBufferWidth;
    d.backHeight = use.BackBufferHeight;
    ApplySwapInterval(use.PresentationInterval);
    d.lost = false;
  } else {
    LogError(u"Resetでデバイスの復帰に失敗しました\n");
  }
  // The reset notifications run even when the new size was refused, so resources come back at the
  // old size.
  GxD3DResourceManage::Instance().OnResetDevice();
  for (size_t slot = 0; slot < d.stacks.size(); ++slot) {
    const auto& st = d.stacks[slot];
    SetRenderTarget(static_cast<int>(slot), st.empty() ? nullptr : &st.back());
    if (slot == 0) SetDepthStencil(st.empty() ? nullptr : &st.back());
  }
  // Marks the states and viewport dirty, so GL is rebuilt from the cache before the next draw.
  RestoreStates();
  // NeedsRedraw reports true until a frame is presented.
  d.presentedSinceReset = false;
  if (d.listener) d.listener->OnResetDevice(newMode, oldMode);
  if (d.resetCallback) d.resetCallback(newMode, oldMode);
  return ok;
}

// Switches to a mode 0 to 3 whose present slot exists: a forced Reset with that slot, the window
// style, then the back-buffer size and letterbox. The window style is applied even when Reset
// fails, and the letterbox is recomputed from whatever size is in effect.
bool GxGraphics::ChangeScreenMode(int mode) {
  Device& d = D();
  if (mode < 0 || mode > 3 || !d.context) return false;
  if (d.present[mode].BackBufferHeight == 0) return false;
  const int old = P().CurrentScreenMode;
  // Set before Reset, which reads it to choose the present slot.
  P().CurrentScreenMode = mode;
  const bool ok = Reset(true, mode, old, nullptr);
  ApplyWindowStyle(mode, d.present[mode].BackBufferWidth, d.present[mode].BackBufferHeight);
  if (ok) {
    d.backWidth = d.present[mode].BackBufferWidth;
    d.backHeight = d.present[mode].BackBufferHeight;
  }
  d.letterbox = GxComputeLetterbox(P().ScreenWidth, P().ScreenHeight, d.backWidth, d.backHeight);
  return ok;
}

int GxGraphics::GetCurrentScreenMode() { return P().CurrentScreenMode; }
bool GxGraphics::IsWindowed() {
  const int m = P().CurrentScreenMode;
  return m == SCRMODE_WINDOW || m == SCRMODE_WINDOWSIZE;
}
// Only the viewport is applied again; the back buffer keeps its size and Present rescales it.
void GxGraphics::OnWindowResized(int, int) { D().viewportDirty = true; }

// Makes a chain current (null selects the default): empties every render-target stack, binds its
// back buffer as target 0, sets the viewport and binds its depth-stencil. The chain's viewport
// holds margins, with right and bottom subtracted from the back-buffer size: margins {10, 20, 30,
// 40} on 800x600 give {10, 20, 770, 560}.
bool GxGraphics::SetSwapChain(GxSwapChain* chain, const GxGfxRect* viewport) {
  Device& d = D();
  FlushBatch();
  for (auto& s : d.stacks) s.clear();
  d.currentChain = chain ? chain : d.defaultChain;
  if (!d.currentChain) return false;
  GxSurface* bb = d.currentChain->GetBackBuffer();
  if (!bb->SetToRenderTarget(0)) {
    LogError(u"SetSwapChain/Can't set BackBuffer\n");
    return false;
  }
  if (viewport) {
    SetViewport(viewport);
  } else {
    const GxGfxRect& m = d.currentChain->GetViewport();
    GxGfxRect r{m.left, m.top, static_cast<int32_t>(bb->GetWidth()) - m.right,
                static_cast<int32_t>(bb->GetHeight()) - m.bottom};
    SetViewport(&r);
  }
  GxSurface* ds = d.currentChain->GetDepthStencil();
  if (!ds->GetGLRenderbuffer()) {
    LogError(u"SetSwapChain/Can't set DepthStencil\n");
    return false;
  }
  BindDepthTarget(ds->GetGLRenderbuffer());
  return true;
}

GxSwapChain* GxGraphics::GetSwapChain() { return D().currentChain; }

// Pushes an entry and binds it, and slot 0 also binds its depth. The entry stays on the stack even
// when binding fails, so every push needs its pop.
bool GxGraphics::PushRenderTarget(int slot, GxSurfaceBase* target, GxSurface* depth, const GxGfxRect* viewport) {
  Device& d = D();
  if (slot < 0 || static_cast<size_t>(slot) >= d.stacks.size()) return false;
  GxRenderTargetEntry e;
  e.m_pTarget = target;
  e.m_pDepthStencil = depth;
  if (viewport) e.m_Viewport = *viewport;
  d.stacks[slot].push_back(e);
  bool ok = SetRenderTarget(slot, &d.stacks[slot].back());
  if (slot == 0) ok = SetDepthStencil(&d.stacks[slot].back()) && ok;
  return ok;
}

// Pops and rebinds the new top, or the chain's back buffer and depth once the stack is empty.
bool GxGraphics::PopRenderTarget(int slot) {
  Device& d = D();
  if (slot < 0 || static_cast<size_t>(slot) >= d.stacks.size() || d.stacks[slot].empty()) return false;
  d.stacks[slot].pop_back();
  const GxRenderTargetEntry* top = d.stacks[slot].empty() ? nullptr : &d.stacks[slot].back();
  bool ok = SetRenderTarget(slot, top);
  if (slot == 0) ok = SetDepthStencil(top) && ok;
  return ok;
}

size_t GxGraphics::GetRenderTargetDepth(int slot) {
  Device& d = D();
  if (slot < 0 || static_cast<size_t>(slot) >= d.stacks.size()) return 0;
  return d.stacks[slot].size();
}

// Binds an entry's target, or without one the current chain's back buffer. Only slot 0 sets the
// viewport: an all-zero entry viewport means the whole target, and the chain's margins apply to
// the back buffer.
bool GxGraphics::SetRenderTarget(int slot, const GxRenderTargetEntry* e) {
  Device& d = D();
  if (e && e->m_pTarget) {
    if (!e->m_pTarget->SetToRenderTarget(slot)) {
      LogError(u"SetRenderTarget/Can't set RenderTarget %d\n", slot);
      return false;
    }
    if (slot == 0) {
      GxGfxRect r = e->m_Viewport;
      if (r.Empty()) r = {0, 0, static_cast<int32_t>(e->m_pTarget->GetWidth()), static_cast<int32_t>(e->m_pTarget->GetHeight())};
      SetViewport(&r);
    }
    return true;
  }
  if (slot == 0) {
    GxSurface* bb = d.currentChain ? d.currentChain->GetBackBuffer() : nullptr;
    if (!bb || !bb->SetToRenderTarget(0)) {
      LogError(u"GxGraphics::SetRenderTarget/Can't set Default BackBuffer\n");
      return false;
    }
    const GxGfxRect& m = d.currentChain->GetViewport();
    GxGfxRect r{m.left, m.top, static_cast<int32_t>(bb->GetWidth()) - m.right,
                static_cast<int32_t>(bb->GetHeight()) - m.bottom};
    SetViewport(&r);
    return true;
  }
  // other slots: this device draws into one target at a time
  return true;
}

// Three cases: the entry's own depth surface; an entry with a target but no depth gets none, so
// ApplyStates turns the depth test off; no entry or no target means the chain's depth-stencil.
bool GxGraphics::SetDepthStencil(const GxRenderTargetEntry* e) {
  Device& d = D();
  if (e && e->m_pDepthStencil) {
    if (!e->m_pDepthStencil->GetGLRenderbuffer()) {
      LogError(u"SetRenderTarget/Can't set RenderTarget\n");
      return false;
    }
    BindDepthTarget(e->m_pDepthStencil->GetGLRenderbuffer());
    return true;
  }
  if (e && e->m_pTarget) {
    BindDepthTarget(0);
    return true;
  }
  GxSurface* ds = d.currentChain ? d.currentChain->GetDepthStencil() : nullptr;
  if (!ds || !ds->GetGLRenderbuffer()) {
    LogError(u"SetDepthStencil/Can't set Default DepthStencil\n");
    return false;
  }
  BindDepthTarget(ds->GetGLRenderbuffer());
  return true;
}

// Attaches a texture or renderbuffer as the colour target of drawFbo (slot 0 only) and records the
// size the viewport and scissor are computed against. Re-attaching is skipped when name and kind
// are unchanged, but the size is updated every time.
void GxGraphics::BindColorTarget(int slot, uint32_t name, uint32_t w, uint32_t h, bool renderbuffer) {
  Device& d = D();
  if (slot != 0 || !d.context) return;
  FlushBatch();
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  if (d.boundColor != name || d.boundColorIsRb != renderbuffer) {
    if (renderbuffer) gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, name);
    else gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    d.boundColor = name;
    d.boundColorIsRb = renderbuffer;
  }
  d.targetWidth = w;
  d.targetHeight = h;
  d.viewportDirty = true;
}

// rb 0 detaches the depth buffer.
void GxGraphics::BindDepthTarget(uint32_t rb) {
  Device& d = D();
  if (!d.context) return;
  FlushBatch();
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  if (d.boundDepth != rb) {
    // a depth buffer smaller than the colour target would make the target
    // incomplete; the caller pairs them
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    d.boundDepth = rb;
    // An attachment that leaves the framebuffer incomplete is undone, so drawing goes on without
    // depth instead of failing.
    if (rb && gGL.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      d.boundDepth = 0;
    }
    // ApplyStates enables depth testing only when boundDepth is set.
    d.statesDirty = true;
  }
}

uint32_t GxGraphics::GetReadFramebuffer() { return D().readFbo; }

// A null rect means the game's whole screen size.
void GxGraphics::SetViewport(const GxGfxRect* rect) {
  Device& d = D();
  FlushBatch();
  if (rect) d.viewport = *rect;
  else d.viewport = {0, 0, static_cast<int32_t>(P().ScreenWidth), static_cast<int32_t>(P().ScreenHeight)};
  d.viewportDirty = true;
}

GxGfxRect GxGraphics::GetViewport() { return D().viewport; }

// Clears inside the viewport, narrowed by `rect` when given, through the scissor. Depth and
// stencil are cleared only with a depth buffer bound. The depth mask is forced on for the clear,
// so the states are marked dirty and ApplyStates puts it back.
bool GxGraphics::Clear(uint32_t flags, GxColor color, float z, uint32_t stencil, const GxGfxRect* rect) {
  Device& d = D();
  if (!d.context) return false;
  FlushBatch();
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  // Brings the GL viewport and scissor up to date with the current target.
  ApplyViewport();
  GxGfxRect r = d.viewport;
  if (rect) {
    r.left = std::max(r.left, rect->left);
    r.top = std::max(r.top, rect->top);
    r.right = std::min(r.right, rect->right);
    r.bottom = std::min(r.bottom, rect->bottom);
    // A rect that misses the viewport clears nothing and still succeeds.
    if (r.right <= r.left || r.bottom <= r.top) return true;
  }
  r.left = std::clamp<int32_t>(r.left, 0, d.targetWidth);
  r.right = std::clamp<int32_t>(r.right, r.left, d.targetWidth);
  r.top = std::clamp<int32_t>(r.top, 0, d.targetHeight);
  r.bottom = std::clamp<int32_t>(r.bottom, r.top, d.targetHeight);
  gGL.Enable(GL_SCISSOR_TEST);
  gGL.Scissor(r.left, r.top, r.Width(), r.Height());
  GLbitfield mask = 0;
  if (flags & GXCLEAR_TARGET) {
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // 0xAARRGGBB split into channels: 0x80FF0000 clears to red with alpha 128/255.
    gGL.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                   (color >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & GXCLEAR_ZBUFFER) && d.boundDepth) {
    gGL.DepthMask(GL_TRUE);
    gGL.ClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & GXCLEAR_STENCIL) && d.boundDepth) {
    gGL.ClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask) gGL.Clear(mask);
  d.statesDirty = true;
  d.viewportDirty = true;
  return true;
}

// Writes that change nothing are ignored once a value is set; otherwise the batch is flushed and
// the states marked dirty before the value is stored. States at or above GXRS_COUNT are refused.
bool GxGraphics::SetRenderState(uint32_t state, uint32_t value) {
  Device& d = D();
  if (state >= GXRS_COUNT) return false;
  StateSlot& s = d.rs[state];
  if (s.set && s.value == value) return true;
  MarkStates();
  s.value = value;
  s.set = true;
  return true;
}

bool GxGraphics::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  Device& d = D();
  if (stage >= kStages || state >= GXTSS_COUNT) return false;
  StateSlot& s = d.tss[stage][state];
  if (s.set && s.value == value) return true;
  // Only stage 0 reaches the program key, so other stages are stored without a flush.
  if (stage == 0) MarkStates();
  s.value = value;
  s.set = true;
  return true;
}

bool GxGraphics::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
  Device& d = D();
  if (sampler >= kSamplers || state >= GXSAMP_COUNT) return false;
  StateSlot& s = d.samp[sampler][state];
  if (s.set && s.value == value) return true;
  // Only sampler 0 reaches GL, so other samplers are stored without a flush.
  if (sampler == 0) MarkStates();
  s.value = value;
  s.set = true;
  return true;
}

// Out-of-range reads give 0, as does a state never set.
uint32_t GxGraphics::GetRenderState(uint32_t state) { return state < GXRS_COUNT ? D().rs[state].value : 0; }
uint32_t GxGraphics::GetTextureStageState(uint32_t stage, uint32_t state) {
  return (stage < kStages && state < GXTSS_COUNT) ? D().tss[stage][state].value : 0;
}
uint32_t GxGraphics::GetSamplerState(uint32_t sampler, uint32_t state) {
  return (sampler < kSamplers && state < GXSAMP_COUNT) ? D().samp[sampler][state].value : 0;
}

void GxGraphics::RestoreStates() {
  // every flagged value goes to the device again (here: the GL state is
  // rebuilt from the cache before the next draw)
  Device& d = D();
  FlushBatch();
  d.statesDirty = true;
  d.viewportDirty = true;
}

// Turns a numbered blend mode into stage ops and blend states. Mode 0 applies the recorded mode
// again, a positive mode is recorded, a negative one is applied without recording. With a the
// source alpha: 1 draws opaque; 2, 8 and unknown modes give src*a + dst*(1-a); 3 src*a + dst; 4
// doubles the modulation; 5 dst*(1-a) - src*a; 6 dst*src; 7 src*(1-dst) + dst*(1-src); 9
// src*(1-dst) + dst; 10 src - dst. The blend render states are global, so the last stage set
// decides them for all.
void GxGraphics::SetBlendMode(int stage, int mode) {
  Device& d = D();
  if (stage < 0 || stage >= kStages) return;
  if (mode == 0) mode = d.blendMode[stage];
  else if (mode > 0) d.blendMode[stage] = mode;
  const uint32_t s = static_cast<uint32_t>(stage);
  uint32_t top = GXTOP_MODULATE, op = GXBLENDOP_ADD, src = GXBLEND_SRCALPHA, dst = GXBLEND_INVSRCALPHA;
  bool blend = true;
  switch (mode) {
    case 1: blend = false; break;
    case 2: case 8: break;
    case 3: dst = GXBLEND_ONE; break;
    case 4: top = GXTOP_MODULATE2X; break;
    case 5: op = GXBLENDOP_REVSUBTRACT; break;
    case 6: src = GXBLEND_ZERO; dst = GXBLEND_SRCCOLOR; break;
    case 7: src = GXBLEND_INVDESTCOLOR; dst = GXBLEND_INVSRCCOLOR; break;
    case 9: src = GXBLEND_INVDESTCOLOR; dst = GXBLEND_ONE; break;
    case 10: op = GXBLENDOP_SUBTRACT; src = GXBLEND_ONE; dst = GXBLEND_ONE; break;
    default: break;
  }
  SetTextureStageState(s, GXTSS_COLOROP, top);
  SetTextureStageState(s, GXTSS_COLORARG1, GXTA_TEXTURE);
  SetTextureStageState(s, GXTSS_COLORARG2, GXTA_DIFFUSE);
  SetTextureStageState(s, GXTSS_ALPHAOP, top);
  SetTextureStageState(s, GXTSS_ALPHAARG1, GXTA_TEXTURE);
  SetTextureStageState(s, GXTSS_ALPHAARG2, GXTA_DIFFUSE);
  SetRenderState(GXRS_ALPHABLENDENABLE, blend ? 1 : 0);
  SetRenderState(GXRS_BLENDOP, op);
  SetRenderState(GXRS_SRCBLEND, src);
  SetRenderState(GXRS_DESTBLEND, dst);
}

int GxGraphics::GetBlendMode(int stage) { return (stage >= 0 && stage < kStages) ? D().blendMode[stage] : 0; }

// Sets both filters; ApplyStates turns anything but linear into nearest.
void GxGraphics::SetTextureFilter(uint32_t filter) {
  SetSamplerState(0, GXSAMP_MINFILTER, filter);
  SetSamplerState(0, GXSAMP_MAGFILTER, filter);
}

// Records the stage's texture; only stage 0 changes the batch texture, flushing when it differs.
// Unlike GxQueueFans it does not call PrepareDraw.
void GxGraphics::SetTexture(int stage, GxTextureBase* texture) {
  Device& d = D();
  if (stage < 0 || stage >= kStages) return;
  d.textures[stage] = texture;
  if (stage == 0) {
    GLuint tex = texture ? texture->GetGLTexture() : 0;
    if (tex != d.batchTexture) {
      FlushBatch();
      d.batchTexture = tex;
    }
  }
}

void GxGraphics::SetZEnable(bool on) { SetRenderState(GXRS_ZENABLE, on ? 1 : 0); }
void GxGraphics::SetZWriteEnable(bool on) { SetRenderState(GXRS_ZWRITEENABLE, on ? 1 : 0); }
// Turning the test off leaves the reference and function unchanged; turning it on always selects
// GREATEREQUAL.
void GxGraphics::SetAlphaTest(bool on, uint32_t ref) {
  SetRenderState(GXRS_ALPHATESTENABLE, on ? 1 : 0);
  if (on) {
    SetRenderState(GXRS_ALPHAREF, ref);
    SetRenderState(GXRS_ALPHAFUNC, GXCMP_GREATEREQUAL);
  }
}
void GxGraphics::SetMultiSampleAntialias(bool on) { SetRenderState(GXRS_MULTISAMPLEANTIALIAS, on ? 1 : 0); }
void GxGraphics::SetSpecularEnable(bool on) { SetRenderState(GXRS_SPECULARENABLE, on ? 1 : 0); }
void GxGraphics::SetCullMode(uint32_t mode) { SetRenderState(GXRS_CULLMODE, mode); }
void GxGraphics::SetFillMode(uint32_t mode) { SetRenderState(GXRS_FILLMODE, mode); }
void GxGraphics::SetLighting(bool on) { SetRenderState(GXRS_LIGHTING, on ? 1 : 0); }

// Records and returns software processing when it is forced, when the reference device is used,
// without hardware transform and lighting, or when the device's shader version is below
// major.minor. Example: version 3.0 asked for 2.0 stays in hardware; asked for 3.1 it switches to
// software.
bool GxGraphics::UseSoftwareVertexProcessing(uint32_t major, uint32_t minor) {
  Device& d = D();
  bool on = d.softwareVP || d.reference || !d.hardwareTnL ||
            (d.vsMajor < major || (d.vsMajor == major && d.vsMinor < minor));
  d.softwareVPOn = on;
  return on;
}
bool GxGraphics::IsSoftwareVertexProcessing() { return D().softwareVPOn; }

uint32_t GxGraphics::GetTextureFormat() { return D().textureFormat; }
uint32_t GxGraphics::GetAlphaTextureFormat() { return D().alphaTextureFormat; }
uint32_t GxGraphics::GetDepthStencilFormat() { return D().depthStencilFormat; }
uint32_t GxGraphics::GetMaxTextureWidth() { return D().maxTextureWidth; }
uint32_t GxGraphics::GetMaxTextureHeight() { return D().maxTextureHeight; }
bool GxGraphics::IsSquareTextureOnly() { return D().squareOnly; }
void GxGraphics::GetBackBufferSize(uint32_t& w, uint32_t& h) {
  w = D().backWidth;
  h = D().backHeight;
}
const GxLetterbox& GxGraphics::GetLetterbox() { return D().letterbox; }
// Out-of-range modes are clamped to 0 to 3.
const GxPresentParam& GxGraphics::GetPresentParam(int mode) { return D().present[std::clamp(mode, 0, 3)]; }
uint32_t GxGraphics::GetVramMB() { return D().vramMB; }
GxString GxGraphics::GetCardName() { return D().cardName; }

// Maps a window point to logical screen coordinates: window units to drawable pixels (they differ
// on high-DPI windows), the present rectangle to back-buffer pixels, then the letterbox undone.
// Example: window and drawable 1920x1080, back buffer 1280x720 (present rect is the whole window),
// game screen 800x600 (scale 1.2, OffsetX 160): (960, 540) gives back-buffer (640, 360), then
// logical (400, 300). Returns whether the point lies inside the screen; the coordinates are
// clamped either way.
bool GxGraphics::WindowToLogical(int wx, int wy, float& lx, float& ly) {
  Device& d = D();
  lx = ly = 0;
  if (!d.window || d.backWidth == 0) return false;
  int winW = 0, winH = 0, drW = 0, drH = 0;
  SDL_GetWindowSize(d.window, &winW, &winH);
  SDL_GL_GetDrawableSize(d.window, &drW, &drH);
  if (winW <= 0 || winH <= 0) return false;
  const float px = static_cast<float>(wx) * drW / winW, py = static_cast<float>(wy) * drH / winH;
  const GxGfxRect pr = GetPresentRect();
  if (pr.Width() <= 0 || pr.Height() <= 0) return false;
  const float bx = (px - pr.left) * d.backWidth / pr.Width();
  const float by = (py - pr.top) * d.backHeight / pr.Height();
  const GxLetterbox& lb = d.letterbox;
  lx = (bx - lb.OffsetX) / lb.ScaleX;
  ly = (by - lb.OffsetY) / lb.ScaleY;
  const float sw = static_cast<float>(P().ScreenWidth), sh = static_cast<float>(P().ScreenHeight);
  const bool inside = lx >= 0 && ly >= 0 && lx < sw && ly < sh;
  lx = std::clamp(lx, 0.0f, sw);
  ly = std::clamp(ly, 0.0f, sh);
  return inside;
}

// Reads a target's pixels, by default the current back buffer, resolved first when multisampled.
// The data comes back as BGRA bytes, so each uint32 is 0xAARRGGBB on a little-endian machine, with
// row 0 of the target first. Without a context, target or texture it returns false with empty
// output.
bool GxGraphics::ReadPixels(GxSurfaceBase* target, std::vector<uint32_t>& pixels, uint32_t& w, uint32_t& h) {
  Device& d = D();
  pixels.clear();
  w = h = 0;
  if (!d.context) return false;
  FlushBatch();
  if (!target) target = d.currentChain ? d.currentChain->GetBackBuffer() : nullptr;
  if (!target) return false;
  GLuint tex = target->GetGLTexture();
  if (!tex && d.currentChain && target == d.currentChain->GetBackBuffer()) tex = FrameTexture(d.currentChain);
  if (!tex) return false;
  w = target->GetWidth();
  h = target->GetHeight();
  pixels.resize(static_cast<size_t>(w) * h);
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, d.readFbo);
  gGL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  gGL.ReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  gGL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gGL.BindFramebuffer(GL_FRAMEBUFFER, d.drawFbo);
  return true;
}

bool GxGraphics::ReadLastFrame(std::vector<uint32_t>& pixels, uint32_t& w, uint32_t& h) {
  return ReadPixels(nullptr, pixels, w, h);
}

// Writes the current back buffer as a PNG; a failed read or write is logged with the path.
bool GxGraphics::SaveScreenshot(const GxString& path) {
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  if (!ReadLastFrame(px, w, h)) {
    LogError(u"Error/GxGraphics SaveScreenshot Failed(Name:\"%s\")\n", path);
    return false;
  }
  // the picture on screen is opaque whatever the alpha left in the buffer
  for (auto& p : px) p |= 0xFF000000u;
  if (!PngWriteFile(path, w, h, px.data())) {
    LogError(u"Error/GxGraphics SaveScreenshot Failed(Name:\"%s\")\n", path);
    return false;
  }
  return true;
}

// The write is deferred to Present once the frame is complete, or to PresentUnchanged when no new
// frame is drawn; a second request before then replaces the path.
void GxGraphics::RequestScreenshot(const GxString& path) { D().pendingScreenshot = path; }

// True while lost, and after a reset until a frame is presented.
bool GxGraphics::NeedsRedraw() {
  const Device& d = D();
  return d.context && (d.lost || !d.presentedSinceReset);
}

void GxGraphics::PresentUnchanged() {
  Device& d = D();
  if (!d.context || d.pendingScreenshot.empty()) return;
  // the back buffer still holds the frame on screen
  SaveScreenshot(d.pendingScreenshot);
  d.pendingScreenshot.clear();
}
// The next Present rebuilds the device instead of showing the frame.
void GxGraphics::SimulateDeviceLost() { D().lost = true; }

// Sets the mask used by the draws that follow: the mask picture is stretched over `rect` in target
// pixels, and `progress` from 0 to 1 moves the threshold. A missing mask, an empty texture or an
// empty rect turns masking off. maskRect holds left, top and the texture-coordinate step per
// pixel: a 256-wide picture in a 512-wide texture over a 400-pixel rect steps 0.5 / 400 = 0.00125.
void GxGraphics::SetTransitionMask(GxTextureBase* mask, const GxGfxFRect& rect, float progress, bool arriving) {
  Device& d = D();
  FlushBatch();
  const float w = rect.right - rect.left, h = rect.bottom - rect.top;
  // PrepareDraw runs before the GL name is read.
  const GLuint tex = mask ? (mask->PrepareDraw(), mask->GetGLTexture()) : 0;
  if (!tex || w <= 0 || h <= 0 || mask->GetWidth() == 0 || mask->GetHeight() == 0) {
    d.maskMode = 0;
    return;
  }
  // the picture may sit in the top-left of a larger texture
  const float su = static_cast<float>(mask->GetImageWidth()) / static_cast<float>(mask->GetWidth());
  const float sv = static_cast<float>(mask->GetImageHeight()) / static_cast<float>(mask->GetHeight());
  d.maskTexture = tex;
  d.maskMode = arriving ? 2 : 1;
  d.maskProgress = std::clamp(progress, 0.0f, 1.0f);
  d.maskRect[0] = rect.left;
  d.maskRect[1] = rect.top;
  d.maskRect[2] = su / w;
  d.maskRect[3] = sv / h;
}

void GxGraphics::ClearTransitionMask() {
  Device& d = D();
  // Flushes only when a mask is active, so quads queued under the mask still draw with it.
  if (d.maskMode == 0) return;
  FlushBatch();
  d.maskMode = 0;
}
void GxGraphics::Flush() { FlushBatch(); }
// Also waits until GL has completed every command sent.
void GxGraphics::Finish() {
  FlushBatch();
  if (D().context) gGL.Finish();
}
uint64_t GxGraphics::GetDrawCallCount() { return D().drawCalls; }
