// What a layer shows: a content slot (GxLayerContent) with its sub-layers
// (GxSubLayerContent), and the seam through which content kinds that live in
// other subsystems (image-set pieces and motions, movies) plug into layers
// (GxLayerContentKind). See docs/tasks.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/gxstring.h"
#include "content/types.h"
#include "graphics/gfx_defs.h"

class GxContentReaderBase;
class GxContentWriterBase;
class GxTexture;
class GxTextureFlex;
class GxTaskManage;

// Content types (m_ContentType).
enum GxLayerContentType : int32_t {
  LAYERCONTENT_NONE = 0,
  LAYERCONTENT_MOTION = 1,        // a motion of a motion project (".gnc")
  LAYERCONTENT_IMAGESET = 2,      // one image of an image set (".gis")
  LAYERCONTENT_PICTURE = 3,       // a picture file as flexible texture
  LAYERCONTENT_COLOR = 5,         // a solid colour of the screen size
  LAYERCONTENT_MOVIE = 6,         // a movie
  LAYERCONTENT_RENDERTARGET = 7,  // an empty render-target texture
  LAYERCONTENT_TEXTURE = 8,       // a texture of one file, or stacked from several
};

// How a content is placed and coloured when drawn.
struct GxLayerDrawParam {
  GxVector3 m_WorldPos;   // the layer's world position (shake included)
  GxVector3 m_Scale{1, 1, 1};
  GxVector3 m_Rot;        // degrees
  GxVector3 m_Center;     // centre of scaling and rotation, relative to the layer
  GxVector2 m_UVOffset;
  GxColor m_Diffuse = 0xFFFFFFFF;  // colour 0 with the alpha of layer, content and transition
  GxColor m_Specular = 0;          // colour 1
  int32_t m_BlendMode = 2;
  int32_t m_ScreenWidth = 1024, m_ScreenHeight = 768;
};

class GxLayerContent;

// A content kind supplied by another subsystem. The layer keeps one per
// content slot and calls it for loading, every update, drawing and saving;
// everything else (the slot's fields, transitions, shakes, sub-layers,
// saving the fields) stays with the layer.
class GxLayerContentKind {
 public:
  virtual ~GxLayerContentKind() = default;
  // Loads what the slot's fields name (file, image name, motion names,
  // channel, loop count ...); false leaves the slot typed but empty.
  virtual bool Load(GxLayerContent& content, GxTaskManage* manager) = 0;
  // Once per layer update, before the frame count is raised; the world
  // matrix of the update is in content.m_MatWorld. True when the picture
  // changed (the frame is drawn again).
  virtual bool Update(GxLayerContent& content, const GxLayerDrawParam& place) { return false; }
  virtual void Draw(GxLayerContent& content, const GxLayerDrawParam& place) = 0;
  virtual int32_t GetWidth() const { return 0; }
  virtual int32_t GetHeight() const { return 0; }
  // Movies: playing, start or stop, the current time in seconds.
  virtual bool IsPlaying() const { return false; }
  // It played and stopped by itself (its end).
  virtual bool HasEnded() const { return !IsPlaying(); }
  // It played and plays no more, at its end or stopped (a wait for it that
  // the player skipped): what a self-disappearing movie waits for.
  virtual bool HasStopped() const { return HasEnded(); }
  virtual void Play(bool start) {}
  virtual void Stop() {}
  virtual double GetTime() const { return 0; }
  // Before a save: the current time and loop start go into the fields.
  virtual void StoreState(GxLayerContent& content) {}
};

using GxLayerContentKindMaker = std::function<std::unique_ptr<GxLayerContentKind>()>;
// Makes `contentType` available to every layer (at start-up, by the code
// that links the subsystem in); a null maker removes it.
void GxRegisterLayerContentKind(int32_t contentType, GxLayerContentKindMaker maker);
// The kind of a content type: the registered one, else the engine's own
// (movies, from src/movie); null when there is none.
std::unique_ptr<GxLayerContentKind> GxMakeLayerContentKind(int32_t contentType);
// The engine's movie kind.
std::unique_ptr<GxLayerContentKind> GxMakeMovieContentKind();

class GxSubLayerContent {
 public:
  GxSubLayerContent() = default;
  GxSubLayerContent(const GxSubLayerContent&) = delete;
  GxSubLayerContent& operator=(const GxSubLayerContent&) = delete;
  virtual ~GxSubLayerContent();
  virtual bool Save(GxContentWriterBase& writer) const;
  virtual bool Load(GxContentReaderBase& reader);
  // Loads the picture (an empty name only empties the sub-layer).
  bool LoadPicture(const GxString& file);
  void Release();  // empties it; visibility and offset stay
  GxTexture* GetTexture() const { return m_pTexture; }

  bool m_Visible = true;
  int32_t m_Alpha = 255;
  GxString m_ContentFileName;
  int32_t m_Width = 0, m_Height = 0;
  GxVector2 m_OffsetPos;  // relative to the layer

 private:
  GxTexture* m_pTexture = nullptr;  // from the texture factory
};

class GxLayerContent {
 public:
  GxLayerContent() = default;
  GxLayerContent(const GxLayerContent&) = delete;
  GxLayerContent& operator=(const GxLayerContent&) = delete;
  virtual ~GxLayerContent();
  virtual bool Save(GxContentWriterBase& writer) const;
  // The fields only; the loaded objects come back with Restore.
  virtual bool Load(GxContentReaderBase& reader);
  // Releases what the slot holds and puts every field back to its default;
  // the number of sub-layers stays (they are emptied).
  void Release();
  bool IsEmpty() const { return m_ContentType == LAYERCONTENT_NONE; }

  // --- the loaded objects (runtime only) ---
  GxTexture* m_pTexture = nullptr;         // type 8 from one file (shared by name)
  std::unique_ptr<GxTexture> m_pOwnTexture;  // types 7, and 8 stacked from several files
  GxTextureFlex* m_pFlexTexture = nullptr; // type 3
  std::unique_ptr<GxLayerContentKind> m_pKind;  // types 1, 2, 6
  GxTexture* GetDrawTexture() const { return m_pTexture ? m_pTexture : m_pOwnTexture.get(); }

  // --- saved fields ---
  int32_t m_ContentType = LAYERCONTENT_NONE;
  int32_t m_Alpha = 255;
  GxString m_ContentFileName;
  std::vector<GxString> m_MultiContentFileName;
  int32_t m_Width = 0, m_Height = 0;
  GxString m_ImageName;
  int32_t m_PatternIndex = 0;
  int32_t m_FrameCount = 0;
  GxString m_MotionGroupName, m_MotionName;
  GxMatrix m_MatWorld;
  GxFColor m_SolidColor{1, 1, 1, 1};
  uint32_t m_MyChannel = 0;
  int32_t m_LoopCount = 0;
  double m_LoopStartPos = 0;
  double m_MovieCurrentTime = 0;
  bool m_MovieAutoDisappear = false;
  std::vector<std::unique_ptr<GxSubLayerContent>> m_pSubLayerList;
  // runtime only: the movie's volume and whether it starts at once, and
  // the motion's start value (for a kind that loads them)
  int32_t m_MovieVolume = 0;
  bool m_MoviePlayNow = true;
  int32_t m_MotionStart = 0;
  GxString m_ImageFolder;
};

// The world matrix of a content: centre, scale, rotation (z, x, y; degrees
// to radians with 0.017453292) and translation to world position + centre,
// in the row-vector convention of the engine's matrices.
GxMatrix GxLayerWorldMatrix(const GxLayerDrawParam& place);
