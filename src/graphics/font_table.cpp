/*
 * Keeps the process-wide font table in one function-local static: a fixed array of bitmap-font
 * slots, a fixed array of glyph maps and one message font, each owned by a unique_ptr. The Get
 * methods range-check the index and return a raw pointer, or null for an index out of range or an
 * empty entry. Each Create method builds the new object first and installs it only when it loads;
 * a failed load also empties the entry, so a failed reload never leaves the previous font in
 * place. Release calls each object's own Release before freeing it.
 */
#include "graphics/font_table.h"

#include <array>
#include <memory>

#include "graphics/font.h"

namespace {
struct Table {
  std::array<std::unique_ptr<GxFontData>, GxFontTable::kFontDataSlots> data;
  std::array<std::unique_ptr<GxGDIFontMap>, GxFontTable::kFontMaps> maps;
  std::unique_ptr<GxFontData> message;
};
// Function-local static, so the table is built on first use whatever the order of static
// initialisation.
Table& T() {
  static Table t;
  return t;
}
}  // namespace

GxFontData* GxFontTable::GetFontData(int slot) {
  return slot >= 0 && slot < kFontDataSlots ? T().data[static_cast<size_t>(slot)].get() : nullptr;
}

GxGDIFontMap* GxFontTable::GetFontMap(int index) {
  return index >= 0 && index < kFontMaps ? T().maps[static_cast<size_t>(index)].get() : nullptr;
}

GxFontData* GxFontTable::GetMessageFont() { return T().message.get(); }

bool GxFontTable::CreateFontData(int slot, const GxString& name, const GxString& image, uint32_t first,
                                 uint32_t last, uint32_t cellWidth, uint32_t cellHeight, uint32_t columns) {
  if (slot < 0 || slot >= kFontDataSlots) return false;
  auto font = std::make_unique<GxFontData>();
  auto& to = T().data[static_cast<size_t>(slot)];
  if (!font->CreateFromGrid(name, image, first, last, cellWidth, cellHeight, columns)) {
    to.reset();
    return false;
  }
  to = std::move(font);
  return true;
}

bool GxFontTable::CreateFontMap(int index, int32_t size) {
  if (index < 0 || index >= kFontMaps) return false;
  auto map = std::make_unique<GxGDIFontMap>();
  auto& to = T().maps[static_cast<size_t>(index)];
  if (!map->Create(size)) {
    to.reset();
    return false;
  }
  to = std::move(map);
  return true;
}

bool GxFontTable::CreateMessageFont(const GxString& fontFile, const GxString& imageFile) {
  auto font = std::make_unique<GxFontData>();
  if (!font->CreateFromFile(fontFile, imageFile)) {
    T().message.reset();
    return false;
  }
  T().message = std::move(font);
  return true;
}

void GxFontTable::Release() {
  Table& t = T();
  for (auto& f : t.data) {
    // The object's own Release runs while it is still alive; only then is the owning pointer
    // emptied.
    if (f) f->Release();
    f.reset();
  }
  for (auto& m : t.maps) {
    if (m) m->Release();
    m.reset();
  }
  if (t.message) t.message->Release();
  t.message.reset();
}
