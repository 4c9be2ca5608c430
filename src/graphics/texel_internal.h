// Texel access shared by the texture and surface classes: reading a GL
// texture back, loading and storing 16- and 32-bit texels. Not part of the
// public graphics API (docs/graphics.md).
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "platform/gl/gl_api.h"

// Reads a GL texture's level 0 into memory of the texture's format.
inline bool GxReadGLTexture(uint32_t glTex, uint32_t w, uint32_t h, uint32_t format, uint8_t* out) {
  GxGLFormat g;
  if (!glTex || !GxGetGLFormat(format, g) || !GxGraphics::IsDeviceThread()) return false;
  GxGraphics::Flush();
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, GxGraphics::GetReadFramebuffer());
  gGL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTex, 0);
  gGL.ReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), g.format, g.type, out);
  gGL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  return gGL.GetError() == GL_NO_ERROR;
}

inline uint32_t GxLoadTexel(const uint8_t* p, uint32_t bpp) {
  if (bpp == 2) return static_cast<uint32_t>(p[0] | (p[1] << 8));
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void GxStoreTexel(uint8_t* p, uint32_t bpp, uint32_t v) {
  if (bpp == 2) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  } else {
    std::memcpy(p, &v, 4);
  }
}
inline bool GxIs32BitFormat(uint32_t f) { return f == GXFMT_A8R8G8B8 || f == GXFMT_X8R8G8B8; }
inline bool GxIs16BitFormat(uint32_t f) { return f == GXFMT_A4R4G4B4 || f == GXFMT_X4R4G4B4; }

