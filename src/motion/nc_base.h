// Small pieces shared by image sets and motion projects: the reference count
// that never deletes its owner (the factories do that), the path rules of the
// two registries, and the row-vector matrix and colour helpers of playback.
// See docs/motion.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"
#include "content/types.h"
#include "graphics/gfx_defs.h"

// A reference count whose Release never deletes the object: at zero the
// owner empties itself and its factory destroys it. A new object holds one
// reference.
class GxObjectRefCountNotAutoDelete {
 public:
  GxObjectRefCountNotAutoDelete() = default;
  virtual ~GxObjectRefCountNotAutoDelete() = default;
  GxObjectRefCountNotAutoDelete(const GxObjectRefCountNotAutoDelete&) = delete;
  GxObjectRefCountNotAutoDelete& operator=(const GxObjectRefCountNotAutoDelete&) = delete;

  virtual void AddRef() { ++m_RefCount; }
  virtual int32_t GetRefCount() const { return m_RefCount; }
  // Count - 1 unless already 0.
  virtual void Release() {
    if (m_RefCount > 0) --m_RefCount;
  }
  // Release until the count is 0.
  virtual void ReleaseAll() {
    while (GetRefCount() > 0) Release();
  }

 protected:
  int32_t m_RefCount = 1;
};

// Path rules of both registries: only A-Z are lower-cased; a folder is
// everything up to and including the last '\', '/' or ':'; a folder gets a
// trailing '/' unless it is empty or already ends in a separator; the
// extension is everything from a '.' after the last separator.
GxString GxNcLowerPath(GxStringView path);
GxString GxNcFolderOf(GxStringView path);
GxString GxNcWithSlash(GxStringView folder);
GxString GxNcFileNameOf(GxStringView path);
GxString GxNcReplaceExtension(GxStringView path, GxStringView extension);

// --- matrices (row vectors: p' = p x M) ----------------------------------------
GxMatrix GxNcMatMul(const GxMatrix& a, const GxMatrix& b);
GxMatrix GxNcTranslation(float x, float y, float z);
// (x, y, z, 1) x M with w = 0 in the result.
GxVector4 GxNcTransformPoint(const GxVector4& p, const GxMatrix& m);
// The local transform of a motion layer: scale, then rotate about x, y and z
// (degrees), all about the pivot, then move.
GxMatrix GxNcLocalMatrix(const GxVector4& pivot, float sx, float sy, float sz, const GxVector4& rotationDeg,
                         const GxVector4& position);

// --- colours ----------------------------------------------------------------------
// 0.0-1.0 components to 0xAARRGGBB, each clamped and rounded (NaN gives 0).
GxColor GxNcPackColor(float r, float g, float b, float a);
inline GxColor GxNcPackColor(const GxFColor& c) { return GxNcPackColor(c.r, c.g, c.b, c.a); }
