// Effects in the GLSL effect format: sharing by name, technique lists and
// annotations, the fixed handles, shared parameters, drawing, includes,
// Direct3D files refused, shutdown warning; light tables through content.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "content/content.h"
#include "base/log.h"
#include "gfx_test_env.h"
#include "graphics/draw2d.h"
#include "graphics/draw_internal.h"
#include "graphics/shader.h"
#include "test_support.h"

using namespace gfx_test;

namespace {

// Parameters are declared in the order GlobalTime, MaterialDiffuse, MatWorld, PointLightPos, which
// makes PointLightPos index 3; the first technique has a vertex shader that cannot compile, while
// the second carries two annotations and pulls Tinted from an included file.
const char* kTint = R"(gxeffect 1
// a flat colour plus the shared time in red
param shared float4 GlobalTime
param float4 MaterialDiffuse
param float4x4 MatWorld
param float4 PointLightPos[4]
technique Broken
  pass
    vertex
void main() { this is not a shader }
    end
    fragment
void main() {}
    end
  end
end
technique Tint
  annotation MaxPointLight 4
  annotation OptionFlags 3
  pass
    vertex
layout(location = 0) in vec4 aPos;
void main() {
  gl_Position = vec4((aPos.x + 0.5) * gxInvTargetSize.x - 1.0, (aPos.y + 0.5) * gxInvTargetSize.y - 1.0, 0.0, 1.0);
}
    end
    fragment
#include "common.glsl"
out vec4 o;
void main() { o = Tinted(MaterialDiffuse); }
    end
  end
end
)";

// A second effect that declares the same shared GlobalTime and outputs it directly, used to show
// the value is held once for both effects.
const char* kOther = R"(gxeffect 1
param shared float4 GlobalTime
technique Only
  pass
    vertex
void main() { gl_Position = vec4(0.0); }
    end
    fragment
out vec4 o;
void main() { o = GlobalTime; }
    end
  end
end
)";

// Runs each test in its own temporary folder with the error log inside it and slight errors
// logged, creates the shared parameter pool and writes the effect files the tests load.
struct Folder {
  Folder() : cwd(dir.path()) {
    SetErrorLogPath(GxUtf8ToUtf16((dir.path() / "error.log").string()));
    SetSuppressSlightErrors(false);
    GxShaderPool::Create();
    dir.Write("fx/tint.fx", kTint);
    dir.Write("fx/common.glsl", "vec4 Tinted(vec4 c) { return c + vec4(GlobalTime.x, 0.0, 0.0, 0.0); }\n");
    dir.Write("fx/other.fx", kOther);
  }
  // Clears every effect left in the factory and detaches the error log so later tests start from
  // an empty factory.
  ~Folder() {
    GxShaderFactory::Instance().Clear();
    SetErrorLogPath(u"");
  }
  std::string Error() const { return tess_test::ReadUtf16File(dir.path() / "error.log"); }
  // dir is declared before cwd, so the folder exists when the constructor enters it and is still
  // there when cwd is destroyed first.
  tess_test::TempDir dir;
  tess_test::ScopedCwd cwd;
};

}  // namespace

TEST(Effect, LoadsTechniquesAnnotationsAndHandles) {
  Folder f;
  auto& fac = GxShaderFactory::Instance();
  GxShaderEffect* e = fac.Create(u"fx/Tint.fx");
  ASSERT_NE(e, nullptr) << f.Error();
  // Names match without regard to case, so this returns the same effect and raises its count to 2
  // while the factory still holds one entry.
  EXPECT_EQ(fac.Create(u"FX/TINT.FX"), e);
  EXPECT_EQ(e->GetRefCount(), 2);
  EXPECT_EQ(fac.GetCount(), 1);
  EXPECT_EQ(e->GetObjType(), OBJTYPE_SHADEREFFECT);
  // Only one technique remains because the one with the broken vertex shader is dropped.
  ASSERT_EQ(e->GetTechniqueCount(), 1u);  // "Broken" does not validate
  const GxShaderTechnique* t = e->GetTechnique(0);
  EXPECT_EQ(t->m_Name, u"Tint");
  EXPECT_EQ(t->m_PassCount, 1u);
  EXPECT_EQ(t->m_AnnotationCount, 2u);
  EXPECT_EQ(t->m_MaxPointLight, 4);
  EXPECT_EQ(t->m_OptionFlags, 3);
  EXPECT_EQ(t->m_MaxSpotLight, 0);
  EXPECT_NE(e->GetMaterialHandle(SHADER_MaterialDiffuse), 0u);
  EXPECT_NE(e->GetSceneHandle(SHADER_GlobalTime), 0u);
  EXPECT_NE(e->GetSceneHandle(SHADER_PointLightPos), 0u);
  // PatternIndex is not declared in the file, so its handle is 0.
  EXPECT_EQ(e->GetMaterialHandle(SHADER_PatternIndex), 0u);
  EXPECT_EQ(e->GetParameters()[3].m_Desc.Elements, 4u);
  // One release by pointer and one by name bring the count to zero; the third release finds
  // nothing and only logs a warning.
  fac.Release(e);
  fac.Release(u"fx/tint.fx");
  EXPECT_EQ(fac.GetCount(), 0);
  fac.Release(u"fx/tint.fx");
  EXPECT_NE(f.Error().find("Warning/GxShaderFactory You tried to release the shader does not exist(fx/tint.fx)"),
            std::string::npos);
}

TEST(Effect, SharedParametersLiveInThePoolAndDrawingUsesThem) {
  Folder f;
  auto& fac = GxShaderFactory::Instance();
  GxShaderEffect* tint = fac.Create(u"fx/tint.fx");
  GxShaderEffect* other = fac.Create(u"fx/other.fx");
  ASSERT_NE(tint, nullptr);
  ASSERT_NE(other, nullptr);
  const float time[4] = {1.0f, 0.25f, 0, 0};
  // The time is set through the other effect and read through tint, which works only because the
  // shared value lives in the pool.
  ASSERT_TRUE(other->SetFloats(other->GetSceneHandle(SHADER_GlobalTime), time, 4));
  std::vector<float> seen;
  ASSERT_TRUE(tint->GetFloats(tint->GetSceneHandle(SHADER_GlobalTime), seen));
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.25f, 0, 0}));
  const float blue[4] = {0, 0, 1, 1};
  ASSERT_TRUE(tint->SetFloats(tint->GetMaterialHandle(SHADER_MaterialDiffuse), blue, 4));
  Fresh();
  GxGraphics::SetBlendMode(0, 1);
  const GxVertex2D v[4] = {{10, 10, 0, 1, 0, 0, 0, 0}, {10, 20, 0, 1, 0, 0, 0, 1}, {30, 20, 0, 1, 0, 0, 1, 1},
                           {30, 10, 0, 1, 0, 0, 1, 0}};
  // Index 0 is Tint once Broken has been dropped, and index 1 does not exist, so that call fails.
  ASSERT_TRUE(tint->DrawFans(0, 0, nullptr, v, 1));
  EXPECT_FALSE(tint->DrawFans(1, 0, nullptr, v, 1));
  Picture p = Read();
  // Blue from MaterialDiffuse plus GlobalTime.x of 1 in red gives magenta inside the quad; outside
  // it the cleared black stays.
  EXPECT_EQ(p.at(15, 15), 0xFFFF00FFu);
  EXPECT_EQ(p.at(35, 15), 0xFF000000u);
  // ordinary 2D drawing carries on with its own program afterwards
  const GxColor c[5] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  const GxColor s[5] = {};
  GxDraw2D::DrawColorRect(GxGfxFRect{40, 10, 50, 20}, c, s, 1);
  EXPECT_EQ(Read().at(45, 15), 0xFF00FF00u);
}

// More fans than one index buffer holds (16,383) are all drawn, in order.
TEST(Effect, DrawingMoreFansThanOneBatchDrawsThemAll) {
  Folder f;
  GxShaderEffect* tint = GxShaderFactory::Instance().Create(u"fx/tint.fx");
  ASSERT_NE(tint, nullptr);
  const float zero[4] = {0, 0, 0, 0}, green[4] = {0, 1, 0, 1};
  tint->SetFloats(tint->GetSceneHandle(SHADER_GlobalTime), zero, 4);
  tint->SetFloats(tint->GetMaterialHandle(SHADER_MaterialDiffuse), green, 4);
  // 20,000 one-pixel fans on a 200 x 100 grid; the last ones lie past the
  // first batch
  std::vector<GxVertex2D> v;
  // 20,000 exceeds the 16,383 fans one batch holds, so exactly two draw calls are expected: 16,383
  // then 3,617.
  const int kFans = 20000;
  for (int i = 0; i < kFans; ++i) {
    // Fan i sits at column i % 200 and row i / 200, so fan 16,382 is at 182,81 and fan 16,383 at
    // 183,81.
    const float x = float(i % 200), y = float(i / 200);
    v.push_back({x - 0.5f, y - 0.5f, 0, 1, 0, 0, 0, 0});
    v.push_back({x - 0.5f, y + 0.5f, 0, 1, 0, 0, 0, 1});
    v.push_back({x + 0.5f, y + 0.5f, 0, 1, 0, 0, 1, 1});
    v.push_back({x + 0.5f, y - 0.5f, 0, 1, 0, 0, 1, 0});
  }
  Fresh();
  GxGraphics::SetBlendMode(0, 1);
  const uint64_t calls = GxGraphics::GetDrawCallCount();
  ASSERT_TRUE(tint->DrawFans(0, 0, nullptr, v.data(), kFans));
  // The count difference checks that the fans were split into two batches and not one or more than
  // two.
  EXPECT_EQ(GxGraphics::GetDrawCallCount() - calls, 2u);
  Picture p = Read();
  EXPECT_EQ(p.at(0, 0), 0xFF00FF00u);
  EXPECT_EQ(p.at(182, 81), 0xFF00FF00u);  // fan 16,382: the end of the first batch
  EXPECT_EQ(p.at(183, 81), 0xFF00FF00u);  // fan 16,383: the start of the second
  EXPECT_EQ(p.at(199, 99), 0xFF00FF00u);  // the last fan
  // Row 100 lies just below the last of the 100 rows drawn.
  EXPECT_EQ(p.at(0, 100), 0xFF000000u);   // nothing past it
}

// From start-up the shared light and material have their default values
// (identity transforms, a white opaque material, a grey hemisphere and
// directional light, no point or spot light); effects that declare them
// unshared start with the same values, arrays with one per element.
TEST(Effect, DefaultLightAndMaterialFromStartUp) {
  Folder f;  // creates the pool as the core does at start-up
  GxShaderPool* pool = GxShaderPool::Get();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->Value("MaterialDiffuse"), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(pool->Value("MaterialAlpha"), (std::vector<float>{1}));
  EXPECT_EQ(pool->Value("MaterialSpecular"), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(pool->Value("DirLightDir"), (std::vector<float>{0, 0, 1, 0}));
  EXPECT_EQ(pool->Value("DirLightColor"), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
  const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(pool->Value("MatWorld"), identity);
  // The effect has no technique yet still loads; it mixes shared and unshared parameters, arrays
  // and a name the pool does not know.
  f.dir.Write("fx/lit.fx",
              "gxeffect 1\nparam float4 MaterialDiffuse\nparam shared float4x4 MatWorld\n"
              "param shared float4 PointLightColor[3]\nparam float4x4 MatBones[2]\nparam float4 Custom\n");
  GxShaderEffect* e = GxShaderFactory::Instance().Create(u"fx/lit.fx");
  ASSERT_NE(e, nullptr) << f.Error();
  std::vector<float> v;
  ASSERT_TRUE(e->GetFloats(e->GetParameterByName("MaterialDiffuse"), v));
  EXPECT_EQ(v, (std::vector<float>{1, 1, 1, 1}));
  ASSERT_TRUE(e->GetFloats(e->GetParameterByName("MatWorld"), v));
  EXPECT_EQ(v, identity);
  ASSERT_TRUE(e->GetFloats(e->GetParameterByName("PointLightColor"), v));
  // Three shared point light colours read back as twelve zeros, since no point light is set from
  // start-up.
  EXPECT_EQ(v, std::vector<float>(12, 0.0f));
  ASSERT_TRUE(e->GetFloats(e->GetParameterByName("MatBones"), v));
  ASSERT_EQ(v.size(), 32u);
  // The second bone matrix is identity as well, showing defaults are repeated for each array
  // element.
  EXPECT_EQ(std::vector<float>(v.begin() + 16, v.end()), identity);
  ASSERT_TRUE(e->GetFloats(e->GetParameterByName("Custom"), v));
  // A parameter whose name has no default starts as zeros.
  EXPECT_EQ(v, std::vector<float>(4, 0.0f));
  // a shared value set through one element keeps the defaults of the rest
  const float red[4] = {1, 0, 0, 1};
  // Four floats fill only the first row of the 4 x 4 matrix; the check below expects the remaining
  // twelve values still to be identity.
  ASSERT_TRUE(e->SetFloats(e->GetParameterByName("MatWorld"), red, 4));
  ASSERT_TRUE(e->GetFloats(e->GetParameterByName("MatWorld"), v));
  EXPECT_EQ(std::vector<float>(v.begin() + 4, v.end()), std::vector<float>(identity.begin() + 4, identity.end()));
}

TEST(Effect, TechniqueListChoosesAndOrders) {
  Folder f;
  // The list names Tint and a technique the file lacks, with blank lines around them; the missing
  // name is logged and the effect keeps only Tint.
  f.dir.Write("fx/tint.tcl", "\nTint\n\nMissing\n");
  GxShaderEffect* e = GxShaderFactory::Instance().Create(u"fx/tint.fx");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetTechniqueCount(), 1u);
  EXPECT_EQ(e->GetTechnique(0)->m_Name, u"Tint");
  EXPECT_NE(f.Error().find("CreateTechniqueList/GetTechniqueDesc failed 0\n"), std::string::npos) << f.Error();
}

TEST(Effect, SourceOrCompiledFileAndFailures) {
  Folder f;
  f.dir.Write("fx/both.fx", kOther);
  f.dir.Write("fx/both.fxbin", std::string("\x01\x09\xFF\xFE\x00\x00\x00\x00", 8));  // a Direct3D effect binary
  f.dir.Write("fx/bad.fx", "gxeffect 1\nparam float5 Nope\n");
  auto& fac = GxShaderFactory::Instance();
  // Without an extension the name resolves to the source file, which loads.
  GxShaderEffect* src = fac.Create(u"fx/both");
  ASSERT_NE(src, nullptr);
  fac.Release(src);
  // The second argument asks for the compiled file, and the Direct3D binary beside the source is
  // refused with two logged errors.
  EXPECT_EQ(fac.Create(u"fx/both.fx", true), nullptr);
  EXPECT_NE(f.Error().find("Error/GxShaderEffect CreateFromFile Failed(Name:\"fx/both.fx\" データが無効です。)\n"),
            std::string::npos) << f.Error();
  EXPECT_NE(f.Error().find("Direct3D effects cannot run on this device"), std::string::npos);
  EXPECT_EQ(fac.Create(u"fx/none.fx"), nullptr);
  EXPECT_NE(f.Error().find("Error/GxShaderEffect CreateFromFile Failed(Name:\"fx/none.fx\" 要求された項目が見つかりませんでした。)"),
            std::string::npos);
  EXPECT_EQ(fac.Create(u"fx/bad.fx"), nullptr);
  EXPECT_NE(f.Error().find("line 2: bad parameter"), std::string::npos);
  // None of the failures leaves an entry in the factory.
  EXPECT_EQ(fac.GetCount(), 0);
}

TEST(Effect, ArrayParametersWithTooManyElementsAreRefused) {
  // The element count made the parameter's byte size, which wrapped around
  // 32 bits, and its storage: a one-line file had gigabytes allocated. A
  // count past int was read by atoi, which has no result for it.
  Folder f;
  // 300,000,000 elements of 64 bytes is refused, while 65,536 elements, 4,194,304 bytes, still
  // load.
  f.dir.Write("fx/big.fx", "gxeffect 1\nparam float4x4 Big[300000000]\n");
  f.dir.Write("fx/past_int.fx", "gxeffect 1\n// no technique\nparam float Huge[99999999999999999999]\n");
  f.dir.Write("fx/most.fx", "gxeffect 1\nparam float4x4 Most[65536]\n");
  auto& fac = GxShaderFactory::Instance();
  EXPECT_EQ(fac.Create(u"fx/big.fx"), nullptr);
  EXPECT_NE(f.Error().find("line 2: too many elements in Big"), std::string::npos) << f.Error();
  EXPECT_EQ(fac.Create(u"fx/past_int.fx"), nullptr);
  EXPECT_NE(f.Error().find("line 3: too many elements in Huge"), std::string::npos) << f.Error();
  GxShaderEffect* most = fac.Create(u"fx/most.fx");
  ASSERT_NE(most, nullptr);
  ASSERT_EQ(most->GetParameters().size(), 1u);
  EXPECT_EQ(most->GetParameters()[0].m_Desc.Elements, 65536u);
  EXPECT_EQ(most->GetParameters()[0].m_Desc.Bytes, 64u * 65536u);
  fac.Release(most);
  EXPECT_EQ(fac.GetCount(), 0);
}

TEST(Effect, FinalizeWarnsAboutEffectsLeft) {
  Folder f;
  ASSERT_NE(GxShaderFactory::Instance().Create(u"fx/other.fx"), nullptr);
  // Finalize logs the one effect still loaded, destroys the pool and empties the factory.
  GxShaderFactory::Instance().Finalize();
  EXPECT_NE(f.Error().find("Warning/GxShaderFactory is not Released(count=1)\n"), std::string::npos);
  EXPECT_EQ(GxShaderPool::Get(), nullptr);
  EXPECT_EQ(GxShaderFactory::Instance().GetCount(), 0);
}

TEST(Effect, LightTableWritesOnlyTheUsedLights) {
  GxLightTable table;
  table.m_PointLightCount = 3;
  table.m_SpotLightCount = 1;
  for (int i = 0; i < 3; ++i) {
    table.m_PointLights[i].m_Visible = true;
    table.m_PointLights[i].m_Type = i + 1;
    table.m_PointLights[i].m_LightSphere_Pos = {1.0f * i, 2, 3};
    table.m_PointLights[i].m_Intensity = 0.5f * i;
  }
  table.m_SpotLights[0].m_ConeAngle = 0.75f;
  // Index 5 lies past the point light count of 3, so this type must not appear in the output.
  table.m_PointLights[5].m_Type = 99;  // beyond the count: not written
  char* mem = nullptr;
  size_t size = 0;
  // open_memstream collects the text in a growing buffer that is valid after fclose and must be
  // freed with free.
  FILE* fp = open_memstream(&mem, &size);
  {
    GxContentTextWriter w(fp);
    ASSERT_TRUE(w.WriteHeader("LGT", 1));
    ASSERT_TRUE(table.Write(w));
    w.Flush();
  }
  std::fclose(fp);
  std::string text(mem, size);
  std::free(mem);
  size_t types = 0;
  for (size_t p = 0; (p = text.find("m_Type", p)) != std::string::npos; ++p) ++types;
  // Three point lights and one spot light give four m_Type entries; a fifth would mean the light
  // at index 5 was written.
  EXPECT_EQ(types, 4u) << text;
  GxContentTextReader r(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), false);
  uint32_t version = 0;
  ASSERT_TRUE(r.ReadHeader("LGT", version));
  GxLightTable back;
  ASSERT_TRUE(back.Read(r));
  EXPECT_EQ(back.m_PointLightCount, 3u);
  EXPECT_EQ(back.m_SpotLightCount, 1u);
  EXPECT_EQ(back.m_PointLights[2].m_Type, 3);
  // Light 2 was written with position 2,2,3 and intensity 0.5 times 2, so 1.0.
  EXPECT_EQ(back.m_PointLights[2].m_LightSphere_Pos, (GxVector3{2, 2, 3}));
  EXPECT_FLOAT_EQ(back.m_PointLights[2].m_Intensity, 1.0f);
  EXPECT_FLOAT_EQ(back.m_SpotLights[0].m_ConeAngle, 0.75f);
  // Index 5 was never written, so the fresh table keeps its default type 0.
  EXPECT_EQ(back.m_PointLights[5].m_Type, 0);
}
