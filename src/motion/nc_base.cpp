/*
 * Implements the path rules of the image set and project registries, together with the row-vector
 * matrix and colour helpers that playback uses to build its quads.
 */
#include "motion/nc_base.h"

#include <cmath>

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/' || c == u':'; }

// Index just past the last separator, or 0 when there is none: "gnc/gis/a.gis" gives 8, so
// GxNcFolderOf yields "gnc/gis/" and GxNcFileNameOf yields "a.gis".
size_t AfterLastSeparator(GxStringView path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

}  // namespace

GxString GxNcLowerPath(GxStringView path) { return GxToLowerAscii(path); }

GxString GxNcFolderOf(GxStringView path) { return GxString(path.substr(0, AfterLastSeparator(path))); }

GxString GxNcWithSlash(GxStringView folder) {
  GxString out(folder);
  // An empty folder stays empty, so it never becomes "/".
  if (!out.empty() && out.back() != u'/' && out.back() != u'\\') out.push_back(u'/');
  return out;
}

GxString GxNcFileNameOf(GxStringView path) { return GxString(path.substr(AfterLastSeparator(path))); }

GxString GxNcReplaceExtension(GxStringView path, GxStringView extension) {
  const size_t start = AfterLastSeparator(path);
  // The extension starts at the first dot after the last separator, so "my.dir/a.b.png" with
  // ".gis" becomes "my.dir/a.gis".
  const size_t dot = path.find(u'.', start);
  GxString out(path.substr(0, dot == GxStringView::npos ? path.size() : dot));
  out += extension;
  return out;
}

GxMatrix GxNcMatMul(const GxMatrix& a, const GxMatrix& b) {
  GxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i * 4 + j] = a.m[i * 4 + 0] * b.m[0 * 4 + j] + a.m[i * 4 + 1] * b.m[1 * 4 + j] +
                       a.m[i * 4 + 2] * b.m[2 * 4 + j] + a.m[i * 4 + 3] * b.m[3 * 4 + j];
  return r;
}

GxMatrix GxNcTranslation(float x, float y, float z) {
  GxMatrix m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

GxVector4 GxNcTransformPoint(const GxVector4& p, const GxMatrix& m) {
  // The point is read as (x, y, z, 1), so row 3 adds the translation. The fourth column is not
  // used.
  return GxVector4{p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                   p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                   p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14], 0.0f};
}

GxMatrix GxNcLocalMatrix(const GxVector4& pivot, float sx, float sy, float sz, const GxVector4& rot,
                         const GxVector4& pos) {
  constexpr float kDegToRad = 0.017453292f;
  // Each factor is multiplied on the right, so it applies after the ones before it: pivot out,
  // scale, rotation about x, then y, then z.
  GxMatrix m = GxNcTranslation(-pivot.x, -pivot.y, -pivot.z);
  GxMatrix s;
  s.m[0] = sx;
  s.m[5] = sy;
  s.m[10] = sz;
  m = GxNcMatMul(m, s);
  if (rot.x != 0.0f) {  // rows (1, 0, 0), (0, c, s), (0, -s, c)
    const float a = rot.x * kDegToRad, c = std::cos(a), sn = std::sin(a);
    GxMatrix r;
    r.m[5] = c;
    r.m[6] = sn;
    r.m[9] = -sn;
    r.m[10] = c;
    m = GxNcMatMul(m, r);
  }
  if (rot.y != 0.0f) {  // rows (c, 0, -s), (0, 1, 0), (s, 0, c)
    const float a = rot.y * kDegToRad, c = std::cos(a), sn = std::sin(a);
    GxMatrix r;
    r.m[0] = c;
    r.m[2] = -sn;
    r.m[8] = sn;
    r.m[10] = c;
    m = GxNcMatMul(m, r);
  }
  if (rot.z != 0.0f) {  // rows (c, s, 0), (-s, c, 0), (0, 0, 1)
    const float a = rot.z * kDegToRad, c = std::cos(a), sn = std::sin(a);
    GxMatrix r;
    r.m[0] = c;
    r.m[1] = sn;
    r.m[4] = -sn;
    r.m[5] = c;
    m = GxNcMatMul(m, r);
  }
  // the pivot back, then the position: one translation
  m.m[12] += pivot.x + pos.x;
  m.m[13] += pivot.y + pos.y;
  m.m[14] += pivot.z + pos.z;
  return m;
}

GxColor GxNcPackColor(float r, float g, float b, float a) {
  auto byte = [](float v) -> uint32_t {
    // Examples: 0.5 gives 128 (127.5 rounded up), 1.2 gives 255 and -0.1 gives 0.
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
  };
  return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}
