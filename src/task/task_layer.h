// GxTaskLayer: the picture holder of the scenario. A background, a standing
// character, an event picture, a movie, a solid colour or a motion is always
// shown through a layer. It has two content slots so that it can cross-fade
// from its old content to a new one by itself (the local transition, plain
// or wiped with a mask picture), can shake, can hold sub-layers and can play
// a movie that disappears when it ends. See docs/tasks.md.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "task/layer_content.h"
#include "task/seq_base.h"
#include "task/task_actor.h"

class GxTexture;

class GxTaskLayer : public GxTaskActor {
 public:
  static constexpr int kContentSlots = 2;

  GxTaskLayer(GxTaskManage* manager, GxTaskBase* parent, GxStringView name = {}, GxStringView localName = {},
              int32_t localIndex = 0);
  ~GxTaskLayer() override;

  int Update(int step, int64_t delta) override;
  // render list 5, insertion mode 3, z = m_OrderZ, parameter 0
  int PostUpdate(int step, int64_t delta) override;
  int Render(int param, int list) override;
  bool Save(GxContentWriterBase& writer) override;
  bool Load(GxContentReaderBase& reader) override;
  int32_t GetContentWidth() const override;
  int32_t GetContentHeight() const override;

  int32_t GetLayerType() const { return m_LayerType; }
  void SetLayerType(int32_t type) { m_LayerType = type; }

  // --- contents: each finishes the running actions, switches to the other
  // slot, releases what it held, loads the new content and, with a time of
  // 1 ms or more, cross-fades from the old one (else the old one goes now).
  bool SetContentMotion(const GxString& project, const GxString& imageFolder, const GxString& group,
                        const GxString& motion, int32_t start, int32_t transitMs);
  bool SetContentImageSet(const GxString& imageSet, const GxString& image, int32_t pattern, int32_t transitMs);
  // a missing picture shows the error picture with the file's name on it
  bool SetContentPicture(const GxString& file, int32_t transitMs);
  bool SetContentColor(uint32_t argb, int32_t transitMs);
  bool SetContentMovie(const GxString& file, int32_t width, int32_t height, int32_t playCount, double startSec,
                       int32_t volume, bool playNow, int32_t transitMs);
  bool SetContentRenderTarget(int32_t width, int32_t height, int32_t transitMs);
  bool SetContentTexture(const GxString& file, int32_t transitMs);
  // the pictures drawn over each other in list order, as one texture
  bool SetContentTextures(const std::vector<GxString>& files, int32_t transitMs);
  bool ClearContent(int32_t transitMs);

  // --- sub-layers (of the current content; their number is the layer's) ---
  void SetSubLayerCount(int count);
  int GetSubLayerCount() const { return static_cast<int>(m_Content[m_IndexPos].m_pSubLayerList.size()); }
  bool LoadSubLayer(const GxString& file, int index);
  bool ShowSubLayer(int index);
  bool HideSubLayer(int index);
  GxSubLayerContent* GetSubLayer(int index);
  // position relative to the layer, and opacity (0..255) of a sub-layer of
  // the current content
  bool SetSubLayerOffset(int index, float x, float y);
  bool SetSubLayerAlpha(int index, int32_t alpha);

  // stop shaking, clear m_ActionPause, the auto-disappear time, the error
  // flag and the mask, transition mode 1, both slots emptied
  void ResetLayer();
  GxLayerContent& GetCurrentContent() { return m_Content[m_IndexPos]; }
  GxLayerContent& GetOtherContent() { return m_Content[m_IndexPos ^ 1]; }
  int32_t GetIndexPos() const { return m_IndexPos; }

  // --- movies (through the movie content kind) ---
  void StopMovie();
  void PlayMovie(bool start);
  GxLayerContentKind* GetMoviePlayer();
  bool IsMoviePlaying();
  double GetMovieTime();
  void SetMovieAutoDisappear(bool on) { GetCurrentContent().m_MovieAutoDisappear = on; }
  // The fade with which a self-disappearing movie clears the layer once it
  // stops. A movie set while it is above 0 disappears by itself; 0 (after
  // ResetLayer) keeps the movies set from then on.
  void SetMovieAutoDisappearTime(int32_t ms) { m_MovieAutoDisappearTime = ms; }
  int32_t GetMovieAutoDisappearTime() const { return m_MovieAutoDisappearTime; }

  // --- shaking and the local transition ---
  // amplitude in x and y; a negative time shakes until StopShake
  void StartShake(const GxVector3& amplitude, int32_t timeMs);
  void StopShake();
  bool IsShaking() const { return m_Shake; }
  bool IsLocalTransiting() const { return m_LocalTransit.m_Transit; }
  void CancelLocalTransit();
  const GxTransitParam& GetLocalTransit() const { return m_LocalTransit; }
  void SetLocalTransitMode(int32_t mode);
  int32_t GetLocalTransitMode() const { return m_LocalTransitMode; }
  // A mask picture for the following local transitions ("" for none): the
  // old content is wiped away where the mask is dark first.
  bool SetLocalTransitMask(const GxString& file);
  const GxString& GetLocalTransitMask() const { return m_LocalTransitMask; }
  bool IsErrorPicture() const { return m_ErrorPicture; }
  // ((1024 - width) / 2, (768 - height) / 2, 0), truncated
  void CenterOnScreen();

  // After Load: makes the textures, kinds and sub-layer pictures the read
  // fields name (the objects are not part of the saved state).
  bool RestoreContents();

  // The alphas of the old and the new content at progress p for a mode.
  static void TransitAlphas(int32_t mode, float p, float& oldAlpha, float& newAlpha);

 protected:
  // Steps 1 to 5 of setting a content; `fill` fills the new slot.
  template <typename Fill>
  bool ChangeContent(int32_t transitMs, Fill fill);
  bool LoadInto(GxLayerContent& c);
  void DrawContent(GxLayerContent& c, float transitAlpha, bool maskOld);
  GxLayerDrawParam Placement(float alpha, const GxLayerContent& c) const;
  void ReleaseMask();

  std::array<GxLayerContent, kContentSlots> m_Content;
  int32_t m_LayerType = 0;
  int32_t m_IndexPos = 0;
  GxTransitParam m_LocalTransit;
  bool m_Shake = false;
  GxVector3 m_ShakeAmplitude;
  int32_t m_ShakeTimeLeft = 0;
  int32_t m_ShakeTimeTotal = 0;
  int32_t m_MovieAutoDisappearTime = 0;
  int32_t m_LocalTransitMode = 1;
  bool m_ErrorPicture = false;
  GxString m_LocalTransitMask;
  GxTexture* m_pMask = nullptr;
};
