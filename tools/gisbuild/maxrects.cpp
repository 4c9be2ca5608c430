/*
 * Packs rectangles onto one page with the MaxRects method. m_Free holds maximal free rectangles,
 * which may overlap. Find scores each free rectangle that can hold a piece by the chosen Fit and
 * returns its top-left corner. Place then cuts the piece out of every free rectangle it touches,
 * drops free rectangles lying inside others and grows the used extent. Call Find first, then Place
 * with the rectangle it returned.
 */
#include "maxrects.h"

#include <algorithm>

namespace gis {

MaxRectsPage::MaxRectsPage(int32_t width, int32_t height, Fit fit) : m_Fit(fit) {
  m_Free.push_back(Rect{0, 0, width, height});
}

bool MaxRectsPage::Find(int32_t w, int32_t h, Rect& place) const {
  bool found = false;
  int64_t best1 = 0, best2 = 0;
  for (const Rect& f : m_Free) {
    if (f.w < w || f.h < h) continue;
    // Leftover width and height: a 10x6 piece in a 16x8 free rectangle leaves dw 6 and dh 2, so
    // ShortSide scores 2, then 6.
    const int64_t dw = f.w - w, dh = f.h - h;
    int64_t s1 = 0, s2 = 0;
    switch (m_Fit) {
      case Fit::ShortSide:
        s1 = std::min(dw, dh);
        s2 = std::max(dw, dh);
        break;
      case Fit::Area:
        s1 = int64_t(f.w) * f.h - int64_t(w) * h;
        s2 = std::min(dw, dh);
        break;
      case Fit::BottomLeft:
        s1 = int64_t(f.y) + h;
        s2 = f.x;
        break;
    }
    // then the top-left-most place, for a stable order
    const bool better = !found || s1 < best1 || (s1 == best1 && s2 < best2) ||
                        (s1 == best1 && s2 == best2 && (f.y < place.y || (f.y == place.y && f.x < place.x)));
    if (better) {
      best1 = s1;
      best2 = s2;
      place = Rect{f.x, f.y, w, h};
      found = true;
    }
  }
  return found;
}

void MaxRectsPage::Place(const Rect& used) {
  SplitAround(used);
  Prune();
  m_UsedW = std::max(m_UsedW, used.x + used.w);
  m_UsedH = std::max(m_UsedH, used.y + used.h);
}

void MaxRectsPage::SplitAround(const Rect& u) {
  std::vector<Rect> next;
  next.reserve(m_Free.size() + 4);
  for (const Rect& f : m_Free) {
    const bool overlaps = u.x < f.x + f.w && u.x + u.w > f.x && u.y < f.y + f.h && u.y + u.h > f.y;
    if (!overlaps) {
      next.push_back(f);
      continue;
    }
    // Each strip keeps the full height or width of f, so the strips overlap each other and stay
    // maximal.
    if (u.x > f.x) next.push_back(Rect{f.x, f.y, u.x - f.x, f.h});                                // left
    if (u.x + u.w < f.x + f.w) next.push_back(Rect{u.x + u.w, f.y, f.x + f.w - (u.x + u.w), f.h});  // right
    if (u.y > f.y) next.push_back(Rect{f.x, f.y, f.w, u.y - f.y});                                // above
    if (u.y + u.h < f.y + f.h) next.push_back(Rect{f.x, u.y + u.h, f.w, f.y + f.h - (u.y + u.h)});  // below
  }
  m_Free.swap(next);
}

void MaxRectsPage::Prune() {
  auto inside = [](const Rect& a, const Rect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
  };
  std::vector<Rect> kept;
  kept.reserve(m_Free.size());
  // Every pair is compared, so the cost grows with the square of the free list.
  for (size_t i = 0; i < m_Free.size(); ++i) {
    bool contained = false;
    for (size_t j = 0; j < m_Free.size() && !contained; ++j) {
      if (i == j) continue;
      // of two equal rectangles the later one goes
      contained = inside(m_Free[i], m_Free[j]) &&
                  (!inside(m_Free[j], m_Free[i]) || j < i);
    }
    if (!contained) kept.push_back(m_Free[i]);
  }
  m_Free.swap(kept);
}

}  // namespace gis
