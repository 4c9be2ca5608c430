// Names the motion description uses for numbers of the project records
// (blend modes, filters, loop modes, interpolation), both ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/nc_project.h"

namespace gnc {

class NameTable {
 public:
  struct Entry {
    uint32_t number;
    const char* name;
  };
  explicit NameTable(std::vector<Entry> entries) : m_Entries(std::move(entries)) {}
  bool ToNumber(const std::string& name, uint32_t& out) const;
  // The name of a number, or empty when it has none.
  std::string ToName(uint32_t number) const;
  std::string List() const;

 private:
  std::vector<Entry> m_Entries;
};

const NameTable& BlendNames();
// The blend mode of a layer that names none: "alpha" (the stored default of
// the project records is "opaque").
inline constexpr uint32_t kDefaultBlend = 2;
const NameTable& FilterNames();
const NameTable& LoopNames();
const NameTable& InterpNames();

// White, opaque on all five vertices: what a layer without colour keys gets.
GxNcVertexKey NeutralColours();

}  // namespace gnc
