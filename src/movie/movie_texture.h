// GxTextureMovie: the double-buffered texture a movie plays into. The
// decoding thread writes each picture into the back buffer under the
// texture's own lock and flips; drawing (main thread) uses the current
// buffer, whose pixels are uploaded to GL on the main thread when a new
// picture has been flipped in. See docs/movie.md.
#pragma once

#include <cstdint>
#include <memory>

#include "base/mutex.h"
#include "graphics/texture.h"

class GxTextureMovie : public GxTextureBase {
 public:
  GxTextureMovie();
  ~GxTextureMovie() override;

  // A movie texture is never a render target: false.
  bool SetToRenderTarget(int stage) override;
  uint32_t GetFormat() override;
  uint32_t GetPool();
  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  uint32_t GetImageWidth() override;
  uint32_t GetImageHeight() override;
  bool IsLocked();
  // The current buffer (drawing) and the other one (the decoder's).
  GxDeviceTexture* GetTexture();
  bool HasTexture();
  float ToU(float x);
  float ToV(float y);
  GxDeviceTexture* GetBackTexture();
  // The current buffer holds a picture of the movie (not only the clear colour).
  bool HasFrame();
  int GetCurrentIndex();
  GxColor GetClearColor();

  // width x height is the picture size asked for; the texture is the next
  // powers of two. Format 0: the device's texture format. The GL device has
  // no lockable dynamic textures, so both kinds live in the managed pool.
  bool Create(GxStringView name, uint32_t width, uint32_t height, uint32_t format = 0, GxColor clearColor = 0,
              bool dynamic = false);
  bool Clear(int buffer, GxColor color);
  bool LockRect(int buffer, const GxGfxRect* rect, uint8_t** bits, uint32_t* pitch, uint32_t* width,
                uint32_t* height, uint32_t* format, bool readOnly);
  bool UnlockRect(int buffer);
  // Makes the back buffer current; returns the previous index.
  int Flip();

  // The lock the decoder holds while it writes and flips.
  GxMutex& GetMovieLock() { return m_MovieLock; }

  // Uploads the current buffer when a new picture came in (main thread).
  void PrepareDraw() override;
  uint32_t GetGLTexture() override;
  void OnLostDevice() override;
  void OnResetDevice() override;
  uint64_t GetUsedMemory() override;

 protected:
  void FreeResource() override;

 private:
  bool ClearLocked(int buffer, GxColor color);

  int m_Current = 0;
  std::unique_ptr<GxDeviceTexture> m_Buffers[2];
  uint8_t m_Shown[2] = {0, 0};     // set when the buffer stops being current
  uint8_t m_HasFrame[2] = {0, 0};  // a picture was flipped into the buffer
  bool m_Upload[2] = {false, false};
  GxGfxRect m_Dirty[2];  // what changed since the last upload
  int m_DrawBuffer = 0;  // the buffer whose GL texture drawing uses
  uint32_t m_Format = 0;
  uint32_t m_Pool = GXPOOL_SCRATCH;
  GxColor m_ClearColor = 0;
  uint32_t m_Width = 0, m_Height = 0;
  uint32_t m_ImageWidth = 0, m_ImageHeight = 0;
  uint32_t m_MipLevels = 1;
  uint8_t m_Locked = 0;
  uint32_t m_Usage = 0;
  GxMutex m_MovieLock;
  // the lock in progress
  int m_LockBuffer = -1;
  bool m_LockReadOnly = false;
  GxGfxRect m_LockRect;
};
