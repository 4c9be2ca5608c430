/*
 * Loads effects written in a line-based "gxeffect 1" text format, compiles their passes into GL
 * programs and draws quads with them. CreateFromFile picks the .fx or .fxbin file, and Parse fills
 * the parameter list, the default values and the raw GLSL of each technique. Build compiles the
 * techniques named in a .tcl list, or every technique, and the fixed scene and material names are
 * then mapped to handles before Activate. Values set through a handle go to the effect's own
 * storage, or to the process-wide pool for shared parameters, and UploadValues copies them into
 * the program before each draw. GxShaderFactory shares one effect per lower-cased name with
 * reference counts, and lights and light tables pass through the content reader and writer.
 */
#include "graphics/shader.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "content/content.h"
#include "content/file.h"
#include "base/log.h"
#include "graphics/draw_internal.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "platform/gl/gl_api.h"

// The order must follow GxShaderScene, because CreateFromFile stores the handle for name i in
// m_Scene[i].
const char* const kGxShaderSceneNames[SHADER_SCENE_COUNT] = {
    "MatWorld", "MatInvWorld", "MatViewProj", "MatWorldViewProj", "MatBones", "CameraPos", "CameraDir",
    "LocalCenter", "LocalTime", "GlobalTime", "FogParam", "FogColor", "GroundToSkyDir", "SkyColor", "GroundColor",
    "DirLightDir", "DirLightColor", "PointLightPos", "PointLightColor", "SpotLightPos", "SpotLightDir",
    "SpotLightColor"};
const char* const kGxShaderMaterialNames[SHADER_MATERIAL_COUNT] = {
    "UVChannel", "MaterialAlpha", "MaterialDiffuse", "MaterialSpecular", "MaterialAmbient", "MaterialEmissive",
    "MaterialPower", "MaterialOffsetU", "MaterialOffsetV", "PatternIndex"};

// Draws with a foreign program; defined by the device.
bool GxDrawFansWithProgram(uint32_t program, GxTextureBase* texture, const GxVertex2D* v, size_t fans);

namespace {

// Get returns null before Create and after Destroy.
std::unique_ptr<GxShaderPool>& PoolPtr() {
  static std::unique_ptr<GxShaderPool> pool;
  return pool;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  // Whitespace-only input gives an empty string; "  end\r" gives "end".
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

struct TypeInfo {
  const char* name;
  const char* glsl;
  uint32_t cls, type, rows, cols;
};
// Each row gives the effect's type word, its GLSL spelling and the class, type, rows and columns
// of its description; Build finds the GLSL spelling again by matching those four numbers.
const TypeInfo kTypes[] = {
    {"float", "float", 0, 0, 1, 1},   {"float2", "vec2", 1, 0, 1, 2}, {"float3", "vec3", 1, 0, 1, 3},
    {"float4", "vec4", 1, 0, 1, 4},   {"float4x4", "mat4", 2, 0, 4, 4}, {"int", "int", 0, 1, 1, 1},
};

// The most elements a parameter array may have.
constexpr long long kMaxElements = 65536;

GxString DirOf(const GxString& path) {
  size_t p = path.find_last_of(u"/\\");
  // The trailing separator is kept so include names can be appended directly: "fx/a.fx" gives
  // "fx/", and a name without a separator gives an empty directory.
  return p == GxString::npos ? GxString() : path.substr(0, p + 1);
}

GxString WithExt(const GxString& name, const char16_t* ext) {
  size_t slash = name.find_last_of(u"/\\");
  size_t dot = name.find_last_of(u'.');
  // A dot counts only after the last slash: "dir.v2/a" becomes "dir.v2/a.fx", while "a.b.fx"
  // becomes "a.b" plus the new extension.
  GxString base = (dot != GxString::npos && (slash == GxString::npos || dot > slash)) ? name.substr(0, dot) : name;
  return base + ext;
}

// Returns 0 on failure, with the info log appended to messages and the shader already deleted; on
// success the caller owns the shader.
uint32_t Compile(GLenum type, const std::string& src, std::string& messages) {
  GLuint s = gGL.CreateShader(type);
  const char* p = src.c_str();
  gGL.ShaderSource(s, 1, &p, nullptr);
  gGL.CompileShader(s);
  GLint ok = 0;
  gGL.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[4096] = {};
    // One byte less than the buffer leaves room for the terminator that the zero-fill provides.
    gGL.GetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
    messages += buf;
    gGL.DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

std::vector<float> GxShaderDefaultValue(const std::string& name, size_t floats) {
  // The light and material a scene starts with, before anything sets them:
  // identity transforms, a camera looking into the screen (+z), an even grey
  // hemisphere and a grey directional light along the view, so that a lit
  // surface facing the camera shows its texture at full brightness (0.5 +
  // 0.5); no point or spot light, no fog; a white, opaque material without
  // specular or emissive light. Arrays repeat the value per element.
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Names not listed below leave unit empty, so their values stay all zeros.
  std::vector<float> unit;
  if (name == "MatWorld" || name == "MatInvWorld" || name == "MatViewProj" || name == "MatWorldViewProj" ||
      name == "MatBones") {
    unit.assign(kIdentity, kIdentity + 16);
  } else if (name == "CameraDir" || name == "DirLightDir") {
    unit = {0, 0, 1, 0};
  } else if (name == "GroundToSkyDir") {
    unit = {0, 1, 0, 0};
  } else if (name == "SkyColor" || name == "GroundColor" || name == "DirLightColor") {
    unit = {0.5f, 0.5f, 0.5f, 1};
  } else if (name == "MaterialDiffuse" || name == "MaterialAmbient") {
    unit = {1, 1, 1, 1};
  } else if (name == "MaterialAlpha" || name == "MaterialPower") {
    unit = {1};
  }
  std::vector<float> v(floats, 0.0f);
  if (!unit.empty())
    for (size_t i = 0; i < floats; ++i) v[i] = unit[i % unit.size()];
  return v;
}

GxShaderPool* GxShaderPool::Get() { return PoolPtr().get(); }
bool GxShaderPool::Create(GxStringView name) {
  // Any earlier pool is replaced, and every shared value it held is lost.
  PoolPtr() = std::make_unique<GxShaderPool>();
  PoolPtr()->m_Name = GxString(name);
  PoolPtr()->SetDefaultLightAndMaterial();
  return true;
}

void GxShaderPool::SetDefaultLightAndMaterial() {
  // the single (non-array) values; arrays take theirs, sized, from the
  // effect that declares them
  for (const char* n : kGxShaderSceneNames) {
    const std::string name = n;
    // Calling rfind at position 0 tests whether the name starts with "Mat".
    const bool matrix = name.rfind("Mat", 0) == 0;
    // Names skipped here get their entry, empty, the first time Value asks for them; SetFloats
    // then sizes that entry from the declaring parameter.
    if (name == "MatBones" || name.find("PointLight") == 0 || name.find("SpotLight") == 0) continue;
    m_Values[name] = GxShaderDefaultValue(name, matrix ? 16 : 4);
  }
  for (const char* n : kGxShaderMaterialNames) {
    const std::string name = n;
    // The four colours take 4 floats, and every other material value takes 1.
    const bool scalar = name != "MaterialDiffuse" && name != "MaterialSpecular" && name != "MaterialAmbient" &&
                        name != "MaterialEmissive";
    m_Values[name] = GxShaderDefaultValue(name, scalar ? 1 : 4);
  }
}
void GxShaderPool::Destroy() { PoolPtr().reset(); }

bool GxShaderInclude::Open(const GxString& name, std::string& bytes) {
  bytes.clear();
  GxBinBuffer buf;
  // The open fails when the file cannot be loaded or comes back with no data.
  if (!LoadFile(buf, m_Directory + name, false, true) || !buf.GetData()) return false;
  bytes.assign(reinterpret_cast<const char*>(buf.GetData()), buf.GetSize());
  return true;
}

GxShaderEffect::GxShaderEffect() = default;
GxShaderEffect::~GxShaderEffect() { FreeResource(); }

void GxShaderEffect::FreeResource() {
  // GL programs are deleted only on the device thread; on any other thread only the lists below
  // are cleared.
  if (GxGraphics::IsDeviceThread())
    for (auto& t : m_All)
      for (auto& p : t.passes)
        if (p.program) gGL.DeleteProgram(p.program);
  m_All.clear();
  m_Techniques.clear();
  m_Params.clear();
  m_Values.clear();
  // Zeroed handles make GetSceneHandle and GetMaterialHandle report 0, meaning none.
  m_Scene.fill(0);
  m_Material.fill(0);
}

// The parse is a line state machine. The header must be the first line that is not blank and not a
// comment; technique, pass and end then nest. While body is set, raw lines go into the current
// vertex or fragment source until a line that trims to "end".
bool GxShaderEffect::Parse(const std::string& text, GxShaderInclude& include, std::string& messages) {
  std::istringstream in(text);
  std::string line;
  bool header = false;
  Technique* tech = nullptr;
  bool inPass = false;
  std::string* body = nullptr;
  int lineNo = 0;
  auto expand = [&](std::string& src, const std::string& l) {
    // #include "name" inside program text reads the file beside the effect
    std::string t = Trim(l);
    if (t.rfind("#include", 0) == 0) {
      size_t a = t.find('"'), b = t.rfind('"');
      std::string bytes;
      // The name lies between the first and last quote; a line with only one quote gives b == a
      // and counts as a failed include.
      if (a != std::string::npos && b > a && include.Open(GxUtf8ToUtf16(t.substr(a + 1, b - a - 1)), bytes)) {
        src += bytes + "\n";
        return true;
      }
      messages += "line " + std::to_string(lineNo) + ": cannot include " + t + "\n";
      return false;
    }
    src += l + "\n";
    return true;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (body) {
      // Inside a body, only a line that trims to "end" is special, so blank lines and // lines
      // become part of the GLSL.
      if (Trim(line) == "end") {
        body = nullptr;
        continue;
      }
      if (!expand(*body, line)) return false;
      continue;
    }
    std::string t = Trim(line);
    if (t.empty() || t.rfind("//", 0) == 0) continue;
    std::istringstream ws(t);
    std::string kw;
    ws >> kw;
    if (!header) {
      int version = 0;
      // For example, "gxeffect 2" or a missing number stops the parse with the format message.
      if (kw != "gxeffect" || !(ws >> version) || version != 1) {
        messages += "not an effect in the GLSL effect format (\"gxeffect 1\" expected); Direct3D effects cannot run on this device\n";
        return false;
      }
      header = true;
      continue;
    }
    if (kw == "param") {
      std::string a, b, c;
      ws >> a >> b;
      bool shared = false;
      // "param shared float4 Tint COLOR" shifts the words so that a is the type, b the name and c
      // the semantic.
      if (a == "shared") {
        shared = true;
        a = b;
        ws >> b;
      }
      ws >> c;  // optional semantic
      const TypeInfo* ti = nullptr;
      for (const auto& k : kTypes)
        if (a == k.name) ti = &k;
      if (!ti || b.empty()) {
        messages += "line " + std::to_string(lineNo) + ": bad parameter\n";
        return false;
      }
      uint32_t elements = 0;
      std::string name = b;
      size_t br = b.find('[');
      if (br != std::string::npos) {
        name = b.substr(0, br);
        // counts past kMaxElements would overflow the byte size below (and
        // atoi has no defined result past int)
        const long long n = std::strtoll(b.c_str() + br + 1, nullptr, 10);
        if (n > kMaxElements) {
          messages += "line " + std::to_string(lineNo) + ": too many elements in " + name + "\n";
          return false;
        }
        // Elements stays 0 for a plain value; "Foo[0]", "Foo[]" or a negative count all give an
        // array of 1.
        elements = static_cast<uint32_t>(std::max(1LL, n));
      }
      GxShaderParameter p;
      // Handles are positions plus one, so handle h indexes m_Params[h-1] and m_Values[h-1]
      // together.
      p.m_Handle = static_cast<GxShaderHandle>(m_Params.size() + 1);
      p.m_Name = GxUtf8ToUtf16(name);
      p.m_Semantic = GxUtf8ToUtf16(c);
      p.m_Desc = {ti->cls, ti->type, ti->rows, ti->cols, elements, 0, 0, shared ? 1u : 0u,
                  4 * ti->rows * ti->cols * std::max(1u, elements)};
      m_Params.push_back(p);
      m_Values.push_back(GxShaderDefaultValue(name, p.m_Desc.Bytes / 4));
    } else if (kw == "technique") {
      m_All.emplace_back();
      tech = &m_All.back();
      ws >> tech->name;
      inPass = false;
    } else if (kw == "annotation" && tech) {
      std::string n;
      int32_t v = 0;
      ws >> n >> v;
      tech->annotations.emplace_back(n, v);
    } else if (kw == "pass" && tech) {
      // Each pass adds a vertex and fragment slot as a pair, so index i of both lists belongs to
      // pass i; a missing block leaves its source empty.
      tech->vertexSources.emplace_back();
      tech->fragmentSources.emplace_back();
      inPass = true;
    } else if ((kw == "vertex" || kw == "fragment") && tech && inPass) {
      body = kw == "vertex" ? &tech->vertexSources.back() : &tech->fragmentSources.back();
    } else if (kw == "end") {
      // The first end after a pass closes the pass, and the next one closes the technique.
      if (inPass) inPass = false;
      else tech = nullptr;
    } else {
      messages += "line " + std::to_string(lineNo) + ": unknown word " + kw + "\n";
      return false;
    }
  }
  if (!header) messages += "empty effect\n";
  // Without a header line this fails with "empty effect"; a header alone succeeds with no
  // parameters or techniques.
  return header;
}

bool GxShaderEffect::Build(Technique& t, std::string& messages) {
  // Every pass of every technique gets the same preamble plus one uniform per parameter; "param
  // float4 Tint" adds "uniform vec4 Tint;", and an array adds "[n]".
  std::string decl = "#version 330 core\nuniform vec2 gxInvTargetSize;\nuniform sampler2D gxTexture0;\n";
  for (const auto& p : m_Params) {
    const char* glsl = "float";
    for (const auto& k : kTypes)
      if (k.cls == p.m_Desc.Class && k.type == p.m_Desc.Type && k.rows == p.m_Desc.Rows && k.cols == p.m_Desc.Columns)
        glsl = k.glsl;
    decl += std::string("uniform ") + glsl + " " + GxUtf16ToUtf8(p.m_Name);
    if (p.m_Desc.Elements) decl += "[" + std::to_string(p.m_Desc.Elements) + "]";
    decl += ";\n";
  }
  for (size_t i = 0; i < t.vertexSources.size(); ++i) {
    uint32_t vs = Compile(GL_VERTEX_SHADER, decl + t.vertexSources[i], messages);
    // The fragment shader is compiled only when the vertex shader succeeded.
    uint32_t fs = vs ? Compile(GL_FRAGMENT_SHADER, decl + t.fragmentSources[i], messages) : 0;
    if (!vs || !fs) {
      if (vs) gGL.DeleteShader(vs);
      return false;
    }
    GLuint prog = gGL.CreateProgram();
    gGL.AttachShader(prog, vs);
    gGL.AttachShader(prog, fs);
    gGL.LinkProgram(prog);
    // The shaders can be deleted once linked; the program keeps what it needs.
    gGL.DeleteShader(vs);
    gGL.DeleteShader(fs);
    GLint ok = 0;
    gGL.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[4096] = {};
      gGL.GetProgramInfoLog(prog, sizeof(buf) - 1, nullptr, buf);
      messages += buf;
      gGL.DeleteProgram(prog);
      // A failed pass ends the build; passes linked before it stay in t.passes and are deleted by
      // FreeResource.
      return false;
    }
    t.passes.push_back({prog});
  }
  // A technique with no passes counts as not linked.
  t.linked = !t.passes.empty();
  return t.linked;
}

bool GxShaderEffect::CreateFromFile(GxStringView nameView, bool preferCompiled) {
  GxMutexScopedLock l(m_Mutex);
  // Creating again over a live effect first releases all its references and content.
  if (m_ObjType != OBJTYPE_NONE) ReleaseAll();
  const GxString name(nameView);
  const GxString fx = WithExt(name, u".fx"), fxbin = WithExt(name, u".fxbin");
  GxString path;
  // With preferCompiled the .fxbin is used when present, otherwise the .fx; without it the order
  // is reversed. When neither exists the fallback path fails to load and gives GXERR_NOTFOUND.
  if (preferCompiled) path = FileExists(fxbin) ? fxbin : fx;
  else path = FileExists(fx) ? fx : fxbin;
  m_ObjType = OBJTYPE_SHADEREFFECT;
  SetName(name);
  GxBinBuffer buf;
  std::string messages;
  uint32_t hr = GX_OK;
  // The GL calls in Build need the device thread, so any other thread fails before loading.
  if (!GxGraphics::IsDeviceThread()) hr = GXERR_INVALIDCALL;
  else if (!LoadFile(buf, path, false, false) || !buf.GetData()) hr = GXERR_NOTFOUND;
  else {
    std::string text(reinterpret_cast<const char*>(buf.GetData()), buf.GetSize());
    // This drops a UTF-8 byte-order mark so the header word parses.
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB) text.erase(0, 3);
    GxShaderInclude include(DirOf(path));
    if (!Parse(text, include, messages)) hr = GXERR_INVALIDDATA;
  }
  // On failure the effect is left empty, marked failed and not registered.
  if (hr != GX_OK) {
    LogError(u"Error/GxShaderEffect CreateFromFile Failed(Name:\"%s\" %s)\n", name, GxResultText(hr));
    if (!messages.empty()) LogError(u"%s\n", messages);
    FreeResource();
    m_ObjType = OBJTYPE_NONE;
    m_Name.clear();
    m_Failed = 1;
    return false;
  }
  auto describe = [&](uint32_t index) {
    GxShaderTechnique rec;
    Technique& t = m_All[index];
    // The handle is the m_All index plus one, which DrawFans uses to find the technique again.
    rec.m_Handle = index + 1;
    rec.m_Name = GxUtf8ToUtf16(t.name);
    rec.m_PassCount = static_cast<uint32_t>(t.passes.size());
    rec.m_AnnotationCount = static_cast<uint32_t>(t.annotations.size());
    for (const auto& a : t.annotations) {
      if (a.first == "MaxPointLight") rec.m_MaxPointLight = a.second;
      else if (a.first == "MaxSpotLight") rec.m_MaxSpotLight = a.second;
      else if (a.first == "MaxMultiRT") rec.m_MaxMultiRT = a.second;
      else if (a.first == "OptionFlags") rec.m_OptionFlags = a.second;
    }
    m_Techniques.push_back(rec);
  };
  GxBinBuffer tcl;
  const GxString tclPath = WithExt(name, u".tcl");
  // The list gives one technique name per line, and its order becomes the technique index order.
  // With duplicate technique names, the last one in the file wins; names not found, or that fail
  // to build, are logged and skipped.
  if (FileExists(tclPath) && LoadTextFile(tcl, tclPath, true) && tcl.GetData()) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(tcl.GetData())));
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.empty()) continue;
      uint32_t handle = 0;
      for (uint32_t i = 0; i < m_All.size(); ++i)
        if (m_All[i].name == line) handle = i + 1;
      std::string msg;
      if (handle == 0 || !Build(m_All[handle - 1], msg)) {
        LogError(u"CreateTechniqueList/GetTechniqueDesc failed %x\n", handle);
        if (!msg.empty()) LogError(u"%s\n", msg);
        continue;
      }
      describe(handle - 1);
    }
  } else {
    // Without a list, techniques are tried in file order, and failed ones are left out, so there
    // may be fewer indices than techniques.
    for (uint32_t i = 0; i < m_All.size(); ++i) {
      std::string msg;
      if (Build(m_All[i], msg)) describe(i);
      else LogDebug(u"GxShaderEffect %s: technique %s does not validate\n%s\n", m_Name, m_All[i].name, msg);
    }
  }
  for (const auto& p : m_Params) {
    const std::string n = GxUtf16ToUtf8(p.m_Name);
    for (int i = 0; i < SHADER_SCENE_COUNT; ++i)
      if (n == kGxShaderSceneNames[i]) m_Scene[i] = p.m_Handle;
    for (int i = 0; i < SHADER_MATERIAL_COUNT; ++i)
      if (n == kGxShaderMaterialNames[i]) m_Material[i] = p.m_Handle;
  }
  // Only a successful load registers the effect and takes its first reference.
  Activate();
  return true;
}

const GxShaderTechnique* GxShaderEffect::GetTechnique(uint32_t index) const {
  // This index is the position in the built technique list, counting from 0, not a 1-based handle.
  return index < m_Techniques.size() ? &m_Techniques[index] : nullptr;
}

GxShaderHandle GxShaderEffect::GetParameterByName(const std::string& name) const {
  const GxString n = GxUtf8ToUtf16(name);
  for (const auto& p : m_Params)
    if (p.m_Name == n) return p.m_Handle;
  return 0;
}

bool GxShaderEffect::SetFloats(GxShaderHandle h, const float* v, uint32_t count) {
  // 0 and anything past the last parameter are rejected.
  if (h == 0 || h > m_Params.size()) return false;
  const GxShaderParameter& p = m_Params[h - 1];
  std::vector<float>* dst = &m_Values[h - 1];
  // A shared parameter writes the pool entry of its name and creates it when absent. For example,
  // an empty "MatBones" entry and a parameter float4x4 MatBones[2] grow it to 32 floats filled
  // from this effect's identity defaults before the copy.
  if ((p.m_Desc.Flags & 1) && GxShaderPool::Get()) {
    dst = &GxShaderPool::Get()->Value(GxUtf16ToUtf8(p.m_Name));
    // the pool's value takes this parameter's size; what it lacks keeps the
    // parameter's default
    const std::vector<float>& fallback = m_Values[h - 1];
    const size_t had = dst->size();
    dst->resize(fallback.size());
    for (size_t i = had; i < dst->size(); ++i) (*dst)[i] = fallback[i];
  }
  // Extra input values are ignored; when fewer are given, the rest keep their values.
  std::copy(v, v + std::min<size_t>(count, dst->size()), dst->begin());
  return true;
}

bool GxShaderEffect::SetInt(GxShaderHandle h, int32_t value) {
  // Integers are stored as floats, and UploadValues converts them back for int uniforms.
  const float f = static_cast<float>(value);
  return SetFloats(h, &f, 1);
}

bool GxShaderEffect::GetFloats(GxShaderHandle h, std::vector<float>& out) const {
  if (h == 0 || h > m_Params.size()) return false;
  const GxShaderParameter& p = m_Params[h - 1];
  // The effect's own value is the base, so when the pool holds 16 floats for a 32-float parameter,
  // the last 16 come from the effect.
  out = m_Values[h - 1];
  if ((p.m_Desc.Flags & 1) && GxShaderPool::Get()) {
    // never more or fewer values than the parameter holds (the pool may hold
    // one element of a name another effect declares as an array)
    const auto& v = GxShaderPool::Get()->Value(GxUtf16ToUtf8(p.m_Name));
    std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), out.size())), out.begin());
  }
  return true;
}

void GxShaderEffect::UploadValues(uint32_t prog) {
  for (const auto& p : m_Params) {
    const GLint loc = gGL.GetUniformLocation(prog, GxUtf16ToUtf8(p.m_Name).c_str());
    // Uniforms that the GLSL compiler removed report -1 and are skipped.
    if (loc < 0) continue;
    std::vector<float> v;
    GetFloats(p.m_Handle, v);
    // Plain values upload as one element and arrays as all of theirs, matching the size GetFloats
    // returned.
    const GLsizei n = static_cast<GLsizei>(std::max(1u, p.m_Desc.Elements));
    if (p.m_Desc.Type == 1) {
      std::vector<GLint> iv(v.begin(), v.end());
      gGL.Uniform1iv(loc, n, iv.data());
    } else if (p.m_Desc.Class == 2) {
      gGL.UniformMatrix4fv(loc, n, GL_TRUE, v.data());  // row-major engine matrices
    } else if (p.m_Desc.Columns == 1) {
      gGL.Uniform1fv(loc, n, v.data());
    } else if (p.m_Desc.Columns == 2) {
      gGL.Uniform2fv(loc, n, v.data());
    } else if (p.m_Desc.Columns == 3) {
      gGL.Uniform3fv(loc, n, v.data());
    } else {
      gGL.Uniform4fv(loc, n, v.data());
    }
  }
}

bool GxShaderEffect::DrawFans(uint32_t technique, uint32_t pass, GxTextureBase* texture, const GxVertex2D* v,
                              size_t fans) {
  if (technique >= m_Techniques.size()) return false;
  // The list index maps back to the stored technique through its handle.
  Technique& t = m_All[m_Techniques[technique].m_Handle - 1];
  if (pass >= t.passes.size()) return false;
  GxGraphics::Flush();
  gGL.UseProgram(t.passes[pass].program);
  UploadValues(t.passes[pass].program);
  return GxDrawFansWithProgram(t.passes[pass].program, texture, v, fans);
}

// ---- factory -------------------------------------------------------------------------------

GxShaderFactory& GxShaderFactory::Instance() {
  static GxShaderFactory f;
  return f;
}

GxShaderEffect* GxShaderFactory::Create(GxStringView name, bool preferCompiled) {
  GxMutexScopedLock l(m_Mutex);
  // Names are folded the same way SetName stores them, so "FX/Blur" and "fx/blur" share one effect
  // and the second request only adds a reference.
  const GxString key = GxResourceName(name);
  for (GxShaderEffect* e : m_List)
    if (e->GetName() == key) {
      e->AddRef();
      return e;
    }
  auto* e = new GxShaderEffect();
  if (!e->CreateFromFile(name, preferCompiled)) {
    // A failed load leaves no factory entry.
    delete e;
    return nullptr;
  }
  m_List.push_back(e);
  return e;
}

GxShaderEffect* GxShaderFactory::Create(const std::string& name, bool preferCompiled) {
  // The narrow name is converted from Shift_JIS before the lookup.
  return Create(GxSjisToUtf16(name), preferCompiled);
}

void GxShaderFactory::Release(GxShaderEffect* effect) {
  GxMutexScopedLock l(m_Mutex);
  auto it = std::find(m_List.begin(), m_List.end(), effect);
  if (it == m_List.end()) {
    LogWarning(u"Warning/GxShaderFactory You tried to release the shader does not exist(0x%x)\n",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(effect)));
    return;
  }
  effect->Release();
  // The effect stays listed and alive while references remain.
  if (effect->GetRefCount() > 0) return;
  m_List.erase(it);
  delete effect;
}

void GxShaderFactory::Release(GxStringView name) {
  GxMutexScopedLock l(m_Mutex);
  const GxString key = GxResourceName(name);
  for (GxShaderEffect* e : m_List) {
    if (e->GetName() != key) continue;
    e->Release();
    if (e->GetRefCount() == 0) {
      // The loop returns right after removing, so it never steps past the erased element.
      m_List.remove(e);
      delete e;
    }
    return;
  }
  LogWarning(u"Warning/GxShaderFactory You tried to release the shader does not exist(%s)\n", GxString(name));
}

int32_t GxShaderFactory::GetCount() {
  GxMutexScopedLock l(m_Mutex);
  return static_cast<int32_t>(m_List.size());
}

void GxShaderFactory::Clear() {
  GxMutexScopedLock l(m_Mutex);
  for (GxShaderEffect* e : m_List) {
    // Every reference is dropped whatever the count, and the effect is deleted.
    e->ReleaseAll();
    delete e;
  }
  m_List.clear();
}

void GxShaderFactory::Finalize() {
  // The count is taken before Clear empties the list.
  if (int32_t n = GetCount()) LogWarning(u"Warning/GxShaderFactory is not Released(count=%d)\n", n);
  Clear();
  // The pool goes after the effects, so none of them reads it during Clear.
  GxShaderPool::Destroy();
}

// ---- lights ------------------------------------------------------------------------------------

bool GxLight::Write(GxContentWriterBase& w) const {
  bool ok = w.Write("m_Visible", static_cast<GxBool>(m_Visible));
  // The write comes before && ok, so every field is still written after an earlier failure.
  ok = w.Write("m_Type", static_cast<GxS32>(m_Type)) && ok;
  ok = w.Write("m_LightSphere_Pos", m_LightSphere_Pos) && ok;
  ok = w.Write("m_LightSphere_Radius", static_cast<GxF32>(m_LightSphere_Radius)) && ok;
  ok = w.Write("m_Dir", m_Dir) && ok;
  ok = w.Write("m_LightColor0", m_LightColor0) && ok;
  ok = w.Write("m_LightColor1", m_LightColor1) && ok;
  ok = w.Write("m_ConeAngle", static_cast<GxF32>(m_ConeAngle)) && ok;
  ok = w.Write("m_Intensity", static_cast<GxF32>(m_Intensity)) && ok;
  return ok;
}

bool GxLight::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxBool visible = false;
  r.Read("m_Visible", visible);
  m_Visible = visible;
  GxS32 type = 0;
  r.Read("m_Type", type);
  m_Type = type;
  r.Read("m_LightSphere_Pos", m_LightSphere_Pos);
  r.Read("m_LightSphere_Radius", m_LightSphere_Radius);
  r.Read("m_Dir", m_Dir);
  r.Read("m_LightColor0", m_LightColor0);
  r.Read("m_LightColor1", m_LightColor1);
  r.Read("m_ConeAngle", m_ConeAngle);
  r.Read("m_Intensity", m_Intensity);
  // Success means the reader logged no new errors while this light was read.
  return r.GetErrorCount() == before;
}

bool GxLightTable::Write(GxContentWriterBase& w) const {
  // Both counts are capped at kMaxLights so each written count matches the items that follow.
  const uint32_t np = std::min(m_PointLightCount, kMaxLights), ns = std::min(m_SpotLightCount, kMaxLights);
  bool ok = w.Write("m_PointLightCount", static_cast<GxU32>(np));
  ok = w.Write("m_SpotLightCount", static_cast<GxU32>(ns)) && ok;
  ok = w.WriteListBegin("m_PointLights", "GxLight", np) && ok;
  for (uint32_t i = 0; i < np; ++i) {
    ok = w.WriteListItemBegin() && ok;
    ok = m_PointLights[i].Write(w) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  ok = w.WriteListBegin("m_SpotLights", "GxLight", ns) && ok;
  for (uint32_t i = 0; i < ns; ++i) {
    ok = w.WriteListItemBegin() && ok;
    ok = m_SpotLights[i].Write(w) && ok;
    ok = w.WriteListItemEnd() && ok;
  }
  ok = w.WriteListEnd() && ok;
  return ok;
}

bool GxLightTable::Read(GxContentReaderBase& r) {
  const int before = r.GetErrorCount();
  GxU32 np = 0, ns = 0;
  r.Read("m_PointLightCount", np);
  r.Read("m_SpotLightCount", ns);
  uint32_t count = 0;
  r.ReadListBegin("m_PointLights", count);
  for (uint32_t i = 0; i < count; ++i) {
    GxLight dummy;
    r.ReadListItemBegin();
    (i < kMaxLights ? m_PointLights[i] : dummy).Read(r);
    r.ReadListItemEnd();
  }
  r.ReadListEnd();
  // The stored count, not the list length, sets how many lights are used, capped at kMaxLights.
  m_PointLightCount = std::min(np, kMaxLights);
  r.ReadListBegin("m_SpotLights", count);
  for (uint32_t i = 0; i < count; ++i) {
    GxLight dummy;
    r.ReadListItemBegin();
    (i < kMaxLights ? m_SpotLights[i] : dummy).Read(r);
    r.ReadListItemEnd();
  }
  r.ReadListEnd();
  m_SpotLightCount = std::min(ns, kMaxLights);
  return r.GetErrorCount() == before;
}
