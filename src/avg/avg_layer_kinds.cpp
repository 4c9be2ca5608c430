/*
 * Defines two layer content kinds and registers a factory for each. MotionKind opens a motion file
 * and plays the chosen motion at the layer's frame counter. ImageSetKind fetches a packed image
 * set from the factory and draws one pattern of a named origin image. Both split the layer's
 * packed diffuse colour into an opacity and an opaque tint, and pass the specular colour and blend
 * mode through.
 */
#include "avg/avg_layer_kinds.h"

#include <memory>

#include "motion/image_set.h"
#include "motion/motion_player.h"
#include "task/layer_content.h"

namespace {

// Unpacks 0xAARRGGBB into channels from 0 to 1; for example, 0x80FF0000 gives r 1, g 0, b 0 and a
// 128/255 ≈ 0.502.
GxFColor ToFColor(GxColor c) {
  return GxFColor{static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f};
}

// A motion plays at the layer's frame counter from its start frame.
class MotionKind : public GxLayerContentKind {
 public:
  bool Load(GxLayerContent& c, GxTaskManage*) override {
    m_Start = c.m_MotionStart;
    if (!m_Player.Open(c.m_ContentFileName, c.m_ImageFolder)) return false;
    return m_Player.SetMotion(c.m_MotionGroupName, c.m_MotionName);
  }
  bool Update(GxLayerContent&, const GxLayerDrawParam&) override { return m_Player.GetLoopLength() > 1; }
  void Draw(GxLayerContent& c, const GxLayerDrawParam& p) override {
    const GxFColor diffuse = ToFColor(p.m_Diffuse);
    // The layer's frame count is offset by the start frame read at Load; for example, frame 10
    // with start 30 evaluates motion frame 40.
    m_Player.Evaluate(static_cast<int64_t>(c.m_FrameCount) + m_Start, GxLayerWorldMatrix(p));
    // The diffuse alpha goes in as the opacity argument, and the tint is given alpha 1.
    m_Player.Draw(GxMatrix{}, diffuse.a, GxFColor{diffuse.r, diffuse.g, diffuse.b, 1.0f}, ToFColor(p.m_Specular),
                  p.m_BlendMode);
  }

 private:
  GxNcMotionPlayer m_Player;
  int32_t m_Start = 0;
};

// One pattern of an origin image of an image set.
class ImageSetKind : public GxLayerContentKind {
 public:
  ~ImageSetKind() override {
    // The set is released only if Load obtained one, and it goes back to the factory that handed
    // it out.
    if (m_pSet) GxNcCrammedImageSetFactory::Instance().Release(m_pSet);
  }
  bool Load(GxLayerContent& c, GxTaskManage*) override {
    m_pSet = GxNcCrammedImageSetFactory::Instance().GetCrammedImageSet(c.m_ContentFileName, true);
    // A failed set lookup leaves the image null, so Load fails and GetWidth and GetHeight report
    // 0.
    m_pImage = m_pSet ? m_pSet->FindOriginImage(c.m_ImageName) : nullptr;
    return m_pImage != nullptr;
  }
  void Draw(GxLayerContent& c, const GxLayerDrawParam& p) override {
    const GxFColor diffuse = ToFColor(p.m_Diffuse);
    DrawPattern(c.m_PatternIndex, m_pImage, GxLayerWorldMatrix(p), diffuse.a,
                GxFColor{diffuse.r, diffuse.g, diffuse.b, 1.0f}, ToFColor(p.m_Specular), p.m_BlendMode);
  }
  int32_t GetWidth() const override { return m_pImage ? m_pImage->m_ImageWidth : 0; }
  int32_t GetHeight() const override { return m_pImage ? m_pImage->m_ImageHeight : 0; }

 private:
  GxNcCrammedImageSet* m_pSet = nullptr;
  const GxNcOriginImage* m_pImage = nullptr;
};

}  // namespace

void AvgRegisterLayerContentKinds() {
  GxRegisterLayerContentKind(LAYERCONTENT_MOTION, [] { return std::make_unique<MotionKind>(); });
  GxRegisterLayerContentKind(LAYERCONTENT_IMAGESET, [] { return std::make_unique<ImageSetKind>(); });
}
