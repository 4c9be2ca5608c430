// Playback, drawing half: the layers' five-vertex fans, last layer first.
#include "graphics/draw_fan.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "motion/image_set.h"
#include "motion/nc_snapshot.h"

void GxNcMotionSnapShotEx::Draw(const GxMatrix& view, float opacity, const GxFColor& c, const GxFColor& c2,
                                int32_t blendOverride, uint32_t filterOverride, GxNcDrawHook* hook) const {
  if (!m_pMotion) return;
  // Only this motion's layers: a snapshot reused for a shorter motion keeps
  // the older entries, which belong to another motion.
  size_t n = m_pMotion->m_LayerList.size();
  if (n > m_LayerSnapShots.size()) n = m_LayerSnapShots.size();
  const GxColor specular = GxNcPackColor(c2);
  for (size_t i = n; i-- > 0;) {
    const GxNcLayerSnapShotEx& s = m_LayerSnapShots[i];
    const GxNcLayer* layer = s.m_pLayer;
    if (!layer) continue;
    if (hook && hook->DrawLayer(*this, s, view, opacity, c, c2, blendOverride)) continue;
    const GxNcImageKey& key = *s.m_pImageKey;
    if (layer->m_EditVisible == 0 || layer->m_LayerType == 1 || layer->m_LayerType == 2) continue;
    if (key.m_ImageSetName.empty() && key.m_MotionGroupName.empty()) continue;
    if (s.m_Visibility.m_Value == 0) continue;
    if (s.m_pChild) {
      s.m_pChild->Draw(view, opacity, c, c2, blendOverride, 0, nullptr);
      continue;
    }
    const GxNcPattern* p = key.m_pOriginImage ? key.m_pOriginImage->GetPattern(key.m_PatternIndex) : nullptr;
    GxTexture* tex = p && p->m_pCrammedImage ? p->m_pCrammedImage->m_pTexture : nullptr;
    if (!tex) continue;  // no drawable pattern
    GxGfxVec2 pos[5], uv[5];
    GxColor diffuse[5];
    for (int k = 0; k < 5; ++k) {
      const GxVector4 v = GxNcTransformPoint(s.m_Vertices[k], view);
      pos[k] = GxGfxVec2{v.x, v.y};
      uv[k] = GxGfxVec2{s.m_TexCoords[k].x, s.m_TexCoords[k].y};
      const GxFColor& col = s.m_Colors[k];
      diffuse[k] = GxNcPackColor(col.r * c.r, col.g * c.g, col.b * c.b, col.a * c.a * opacity);
    }
    const uint32_t filter = filterOverride ? filterOverride : layer->m_FilterMode;
    GxGraphics::SetTextureFilter(filter == GXTEXF_LINEAR ? GXTEXF_LINEAR : GXTEXF_POINT);
    int32_t blend = blendOverride;
    if (blend == 0) blend = s.m_BlendMode;
    // a layer outside the tree has no inherited mode: its own, else opaque
    if (blend == 0) blend = layer->m_BlendMode ? static_cast<int32_t>(layer->m_BlendMode) : 1;
    GxGraphics::SetCullMode(GXCULL_NONE);
    GxDrawFan5(tex, pos, uv, diffuse, specular, blend);
  }
}
