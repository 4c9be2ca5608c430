// Shader effects in the engine's GLSL effect format (docs/effect-format.md),
// shared by name through GxShaderFactory, with one process-wide pool
// "gx_default" holding the values of shared parameters; technique lists
// (".tcl"); the 32 fixed parameter handles; lights and light tables.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/types.h"
#include "base/gxstring.h"
#include "graphics/resource.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxTextureBase;
struct GxVertex2D;

using GxShaderHandle = uint32_t;  // 1-based index into the effect's parameters; 0 = none

enum GxShaderScene {
  SHADER_MatWorld, SHADER_MatInvWorld, SHADER_MatViewProj, SHADER_MatWorldViewProj, SHADER_MatBones,
  SHADER_CameraPos, SHADER_CameraDir, SHADER_LocalCenter, SHADER_LocalTime, SHADER_GlobalTime, SHADER_FogParam,
  SHADER_FogColor, SHADER_GroundToSkyDir, SHADER_SkyColor, SHADER_GroundColor, SHADER_DirLightDir,
  SHADER_DirLightColor, SHADER_PointLightPos, SHADER_PointLightColor, SHADER_SpotLightPos, SHADER_SpotLightDir,
  SHADER_SpotLightColor, SHADER_SCENE_COUNT
};
enum GxShaderMaterial {
  SHADER_UVChannel, SHADER_MaterialAlpha, SHADER_MaterialDiffuse, SHADER_MaterialSpecular, SHADER_MaterialAmbient,
  SHADER_MaterialEmissive, SHADER_MaterialPower, SHADER_MaterialOffsetU, SHADER_MaterialOffsetV,
  SHADER_PatternIndex, SHADER_MATERIAL_COUNT
};
extern const char* const kGxShaderSceneNames[SHADER_SCENE_COUNT];
extern const char* const kGxShaderMaterialNames[SHADER_MATERIAL_COUNT];
// The value a parameter starts with (floats of its size): the default light
// and material for the fixed names (docs/effect-format.md), 0 otherwise.
std::vector<float> GxShaderDefaultValue(const std::string& name, size_t floats);

struct GxShaderTechnique {
  uint32_t m_Handle = 0;  // 1-based technique index, 0 = none
  GxString m_Name;
  uint32_t m_PassCount = 0;
  uint32_t m_AnnotationCount = 0;
  int32_t m_MaxPointLight = 0, m_MaxSpotLight = 0, m_MaxMultiRT = 0, m_OptionFlags = 0;
};

// Parameter description: class 0 scalar, 1 vector, 2 matrix; type 0 float, 1 int.
struct GxShaderParamDesc {
  uint32_t Class = 0, Type = 0, Rows = 1, Columns = 1, Elements = 0, Annotations = 0, StructMembers = 0;
  uint32_t Flags = 0;  // 1 = shared through the pool
  uint32_t Bytes = 4;
};
struct GxShaderParameter {
  GxShaderHandle m_Handle = 0;
  GxString m_Name, m_Semantic;
  GxShaderParamDesc m_Desc;
};

// The effect pool: values of shared parameters by name.
class GxShaderPool {
 public:
  static GxShaderPool* Get();  // null while not created
  // Creates the pool with the default light and material values in place.
  static bool Create(GxStringView name = u"gx_default");
  static void Destroy();
  void SetDefaultLightAndMaterial();
  const GxString& GetName() const { return m_Name; }
  std::vector<float>& Value(const std::string& name) { return m_Values[name]; }

 private:
  GxString m_Name;
  std::map<std::string, std::vector<float>> m_Values;
};

// Include handler: files named by an effect, relative to its folder.
class GxShaderInclude {
 public:
  explicit GxShaderInclude(GxString directory) : m_Directory(std::move(directory)) {}
  bool Open(const GxString& name, std::string& bytes);
  void Close(std::string& bytes) { bytes.clear(); }

 private:
  GxString m_Directory;
};

class GxShaderEffect : public GxD3DResourceBase {
 public:
  GxShaderEffect();
  ~GxShaderEffect() override;
  bool CreateFromFile(GxStringView name, bool preferCompiled = false);
  uint32_t GetTechniqueCount() const { return static_cast<uint32_t>(m_Techniques.size()); }
  const GxShaderTechnique* GetTechnique(uint32_t index) const;
  GxShaderHandle GetSceneHandle(GxShaderScene s) const { return m_Scene[s]; }
  GxShaderHandle GetMaterialHandle(GxShaderMaterial m) const { return m_Material[m]; }
  const std::vector<GxShaderParameter>& GetParameters() const { return m_Params; }
  GxShaderHandle GetParameterByName(const std::string& name) const;

  // Values: shared parameters write the pool, others the effect.
  bool SetFloats(GxShaderHandle h, const float* values, uint32_t count);
  bool SetInt(GxShaderHandle h, int32_t value);
  bool GetFloats(GxShaderHandle h, std::vector<float>& out) const;

  // Draws fans of four vertices with one pass of a technique (index from the
  // technique list), the texture on unit 0 and the device's current states.
  bool DrawFans(uint32_t technique, uint32_t pass, GxTextureBase* texture, const GxVertex2D* vertices,
                size_t fanCount);

  void OnLostDevice() override {}
  void OnResetDevice() override {}

 protected:
  void FreeResource() override;

 private:
  struct Pass {
    uint32_t program = 0;
  };
  struct Technique {
    std::string name;
    std::vector<std::pair<std::string, int32_t>> annotations;
    std::vector<std::string> vertexSources, fragmentSources;
    std::vector<Pass> passes;
    bool linked = false;
  };
  bool Parse(const std::string& text, GxShaderInclude& include, std::string& messages);
  bool Build(Technique& t, std::string& messages);
  void UploadValues(uint32_t program);

  std::vector<Technique> m_All;
  std::vector<GxShaderTechnique> m_Techniques;
  std::vector<GxShaderParameter> m_Params;
  std::vector<std::vector<float>> m_Values;  // non-shared values, by parameter
  std::array<GxShaderHandle, SHADER_SCENE_COUNT> m_Scene{};
  std::array<GxShaderHandle, SHADER_MATERIAL_COUNT> m_Material{};
};

class GxShaderFactory {
 public:
  static GxShaderFactory& Instance();
  GxShaderEffect* Create(GxStringView name, bool preferCompiled = false);
  GxShaderEffect* Create(const std::string& name, bool preferCompiled = false);
  void Release(GxShaderEffect* effect);
  void Release(GxStringView name);
  int32_t GetCount();
  void Clear();
  // Shutdown: warns about effects left, clears, releases the pool.
  void Finalize();

 private:
  GxMutex m_Mutex;
  std::list<GxShaderEffect*> m_List;
};

class GxLight {
 public:
  virtual ~GxLight() = default;
  virtual bool Write(GxContentWriterBase& w) const;
  virtual bool Read(GxContentReaderBase& r);

  bool m_Visible = false;
  int32_t m_Type = 0;
  GxVector3 m_LightSphere_Pos;
  float m_LightSphere_Radius = 0;
  GxVector3 m_Dir;
  GxFColor m_LightColor0;
  GxFColor m_LightColor1;
  float m_ConeAngle = 0;
  float m_Intensity = 0;
};

class GxLightTable {
 public:
  static constexpr uint32_t kMaxLights = 256;
  virtual ~GxLightTable() = default;
  virtual bool Write(GxContentWriterBase& w) const;
  virtual bool Read(GxContentReaderBase& r);

  uint32_t m_PointLightCount = 0;
  uint32_t m_SpotLightCount = 0;
  std::array<GxLight, kMaxLights> m_PointLights;
  std::array<GxLight, kMaxLights> m_SpotLights;
};
