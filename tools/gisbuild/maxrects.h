// A MaxRects packer for one atlas page: keeps the list of maximal free
// rectangles, places each piece by one of three rules (best short side fit,
// best area fit, bottom-left), splits the free rectangles it overlaps and
// drops those contained in others. Ties go to the topmost, then leftmost
// place, so the same pieces in the same order always pack the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace gis {

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

enum class Fit { ShortSide, Area, BottomLeft };

class MaxRectsPage {
 public:
  MaxRectsPage(int32_t width, int32_t height, Fit fit = Fit::ShortSide);
  // The best place for a w x h piece, or false when it does not fit.
  bool Find(int32_t w, int32_t h, Rect& place) const;
  void Place(const Rect& used);
  int32_t UsedWidth() const { return m_UsedW; }
  int32_t UsedHeight() const { return m_UsedH; }

 private:
  void SplitAround(const Rect& used);
  void Prune();
  std::vector<Rect> m_Free;
  Fit m_Fit;
  int32_t m_UsedW = 0, m_UsedH = 0;
};

}  // namespace gis
