// The movie content of layers (type 6): a movie channel playing into a
// movie texture (src/movie), drawn like a picture.
#include "graphics/draw2d.h"
#include "movie/movie.h"
#include "task/layer_content.h"

namespace {

class MovieKind : public GxLayerContentKind {
 public:
  bool Load(GxLayerContent& c, GxTaskManage*) override {
    m_LoopCount = c.m_LoopCount;
    m_Volume = c.m_MovieVolume;
    m_Movie.SetAutoDisappear(c.m_MovieAutoDisappear);
    // the channel is the content slot's (slot index + 1)
    return m_Movie.Open(static_cast<int>(c.m_MyChannel), c.m_ContentFileName, c.m_Width, c.m_Height, c.m_LoopCount,
                        c.m_MovieCurrentTime, c.m_MovieVolume, c.m_MoviePlayNow, c.m_LoopStartPos);
  }
  bool Update(GxLayerContent& c, const GxLayerDrawParam&) override {
    m_Movie.SetAutoDisappear(c.m_MovieAutoDisappear);
    // a playing movie changes its picture: every frame is drawn while it plays
    GxTextureMovie* t = m_Movie.GetTexture();
    const int index = t ? t->GetCurrentIndex() : -1;
    const bool changed = index != m_LastIndex || m_Movie.IsPlaying();
    m_LastIndex = index;
    return changed;
  }
  // The movie fills the width and height the layer was given, placed where
  // the layer places pictures: the part of the texture its pictures take
  // (the video's size) is stretched over that area.
  void Draw(GxLayerContent& c, const GxLayerDrawParam& p) override {
    GxTextureMovie* t = m_Movie.GetTexture();
    if (!t) return;
    const float w = static_cast<float>(c.m_Width > 0 ? c.m_Width : m_Movie.GetWidth());
    const float h = static_cast<float>(c.m_Height > 0 ? c.m_Height : m_Movie.GetHeight());
    float sw = static_cast<float>(m_Movie.GetPictureWidth()), sh = static_cast<float>(m_Movie.GetPictureHeight());
    if (sw <= 0 || sh <= 0) {
      // no video size known: the texture's clear colour over the area
      sw = static_cast<float>(t->GetImageWidth());
      sh = static_cast<float>(t->GetImageHeight());
    }
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    constexpr float kDegToRad = 0.017453292f;
    GxDraw2D::DrawSprite(t, p.m_WorldPos.x + p.m_Center.x, p.m_WorldPos.y + p.m_Center.y, GxGfxFRect{0, 0, sw, sh},
                         GxGfxVec2{p.m_Scale.x * w / sw, p.m_Scale.y * h / sh},
                         GxGfxVec3{p.m_Rot.x * kDegToRad, p.m_Rot.y * kDegToRad, p.m_Rot.z * kDegToRad},
                         GxGfxVec2{p.m_Center.x / w, p.m_Center.y / h}, GxGfxVec2{p.m_UVOffset.x, p.m_UVOffset.y},
                         p.m_Diffuse, p.m_Specular, p.m_BlendMode);
  }
  // the size the movie is drawn at (its texture may be larger)
  int32_t GetWidth() const override { return m_Movie.GetWidth(); }
  int32_t GetHeight() const override { return m_Movie.GetHeight(); }
  bool IsPlaying() const override { return const_cast<GxMovieLayerContent&>(m_Movie).IsPlaying(); }
  bool HasEnded() const override { return const_cast<GxMovieLayerContent&>(m_Movie).HasEnded(); }
  bool HasStopped() const override { return const_cast<GxMovieLayerContent&>(m_Movie).HasStopped(); }
  void Play(bool start) override {
    if (start) m_Movie.Play(m_LoopCount, m_Volume);
    else m_Movie.Stop();
  }
  void Stop() override { m_Movie.Stop(); }
  double GetTime() const override { return const_cast<GxMovieLayerContent&>(m_Movie).GetPosition(); }
  void StoreState(GxLayerContent& c) override {
    c.m_MovieCurrentTime = m_Movie.GetPosition();
    c.m_LoopStartPos = m_Movie.GetLoopStart();
  }

 private:
  GxMovieLayerContent m_Movie;
  int m_LoopCount = 0;
  int m_Volume = 0;
  int m_LastIndex = -2;
};

}  // namespace

std::unique_ptr<GxLayerContentKind> GxMakeMovieContentKind() { return std::make_unique<MovieKind>(); }
