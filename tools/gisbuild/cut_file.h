// The side file of a picture ("hero.cut" next to "hero.png"): how the
// picture is cut into patterns and where each pattern's anchor lies.
// The format is described in docs/gisbuild.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool_support.h"

namespace gis {

struct CutPattern {
  int32_t left = 0, top = 0, width = 0, height = 0;  // in the picture
  float anchorX = 0, anchorY = 0;                    // in pattern pixels
};

struct CutSpec {
  std::vector<CutPattern> patterns;
  bool trim = true;  // cut transparent borders off before packing
};

// The anchor of a w x h pattern by name ("center", "top-left", "bottom", ...).
bool NamedAnchor(const std::string& name, int32_t w, int32_t h, float& x, float& y);

// Without a side file: the whole picture is pattern 0, anchored as given.
CutSpec WholePicture(int32_t width, int32_t height, const std::string& anchor, bool trim);
// Parses a side file for a picture of that size. Errors go to diag with
// their line and column; false when there were any.
bool ParseCutFile(const std::string& path, const std::string& text, int32_t width, int32_t height,
                  const std::string& defaultAnchor, bool defaultTrim, CutSpec& out, tool::Diag& diag);

}  // namespace gis
