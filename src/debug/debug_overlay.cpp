/*
 * Builds the overlay's rows as plain data, then draws them: GatherInput reads the error count,
 * device memory, wait flags, the main worker and the console lines, and BuildDebugOverlayRows
 * turns that into a text, colour and band width per row. CurrentDebugOverlayRows and
 * DrawDebugOverlay share the builder and the line height of glyph map 1, so the rows compared for
 * a redraw are the rows drawn. GxDebugFrameLine maps a stack frame's position to a 1-based line.
 */
#include "debug/debug_overlay.h"

#include <algorithm>

#include "base/log.h"
#include "debug/debug_console.h"
#include "graphics/draw2d.h"
#include "graphics/font.h"
#include "graphics/font_table.h"
#include "graphics/graphics.h"
#include "graphics/resource.h"
#include "script/qor.h"
#include "script/qor_worker.h"
#include "script/script_context.h"

namespace {

constexpr GxColor kWhite = 0xFFFFFFFFu;
constexpr GxColor kYellow = 0xFFFFFF00u;
constexpr GxColor kBand = 0x80000050u;  // half-transparent dark blue
constexpr int kBlend = 2;               // alpha blending

// Half the line height per half-width unit: at h=16, ten half-width characters give 80 pixels.
float HalfWidthBand(GxStringView text, int h) {
  return static_cast<float>(h) * static_cast<float>(GxDebugHalfWidthUnits(text)) / 2.0f;
}

}  // namespace

int32_t GxDebugHalfWidthUnits(GxStringView text) {
  int32_t units = 0;
  for (char16_t c : text) units += GxIsHalfWidthChar(c) ? 1 : 2;
  return units;
}

int32_t GxDebugFrameLine(const GxQorWorker& worker, const GxQorExecStackElement& frame, bool stopped) {
  const int32_t line = frame.m_Pos.m_Line;
  if (line < 0) return 1;
  // A stopped worker stands on the failing line, so only the 0-based to 1-based shift applies.
  if (stopped) return line + 1;
  const GxQorScriptEntity* entity = frame.m_pEntity ? frame.m_pEntity : worker.FindEntity(frame.m_Pos.m_ScriptName);
  const GxQorScript* script = entity ? entity->GetScript() : nullptr;
  // Only a position at the start of a line is moved back; one inside the line already names it.
  if (script && frame.m_Pos.m_Pos <= 0) {
    const auto& lines = script->m_Lines;
    const size_t at = static_cast<size_t>(line);
    const bool onLabel = at < lines.size() && !lines[at].m_Tokens.empty() &&
                         lines[at].m_Tokens.front().GetType() == QOR_TK_LABEL;
    if (!onLabel) {
      int32_t k = static_cast<int32_t>(std::min(at, lines.size())) - 1;
      while (k >= 0 && lines[static_cast<size_t>(k)].m_Tokens.empty()) --k;
      if (k >= 0) return k + 1;
    }
  }
  return line + 1;
}

std::vector<GxDebugOverlayRow> BuildDebugOverlayRows(const GxDebugOverlayInput& in, int h) {
  std::vector<GxDebugOverlayRow> rows;
  const float H = static_cast<float>(h);
  // 1. the error state; without errors, device memory and what the adventure layer waits for
  if (in.errorCount > 0) {
    // Any error replaces the memory and wait readout with this one yellow row.
    rows.push_back({u"※エラー発生。error.logを確認してください", kYellow, 800.0f});
  } else {
    const GxDebugWaitStates& w = in.waits;
    const double vram = static_cast<double>(in.usedMemory) / 1024.0 / 1024.0 + 6.0;
    rows.push_back({GxFormat(u"※エラー無し/VRAM %3.1fMB/Clk(%d) Time(%d) Mov(%d) AA(%d) AS(%d:%s) BGM(%d) BGV(%d) SE(%d) "
                             u"VO(%d)",
                             vram, w.m_Hold_WaitClick, w.m_Hold_WaitTime, w.m_Hold_EndOfMovie,
                             w.m_Hold_EndOfLayerActionAll, w.m_Hold_EndOfLayerActionSeparate,
                             w.m_Hold_EndOfLayerActionSeparate_LayerName, w.m_Hold_EndOfBGM, w.m_Hold_EndOfBGV,
                             w.m_Hold_EndOfSE, w.m_Hold_EndOfVoice),
                    kWhite, 800.0f});
  }
  // 2. the call stack, outermost caller first, then where the script stands
  GxQorWorker* worker = in.worker;
  // While the worker runs, its stack must be non-empty, as back() is read below.
  if (worker && worker->IsRunning()) {
    const GxQorExecStack& stack = worker->GetExecStack();
    // Every frame but the innermost; i + 1 < size keeps an empty stack from underflowing.
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
      const GxQorExecStackElement& f = stack[i];
      rows.push_back({GxFormat(u"呼出し元:%s/Line=%d/%s", f.m_Pos.m_ScriptName, GxDebugFrameLine(*worker, f),
                               GxQorBlockTypeName(f.m_BlockType)),
                      kWhite, 24.0f * H});
    }
    const GxQorExecStackElement& top = stack.back();
    GxString here = GxFormat(u"実行位置:%s/Line=%d/%s", top.m_Pos.m_ScriptName,
                             GxDebugFrameLine(*worker, top, in.scriptStopped),
                             GxQorBlockTypeName(top.m_BlockType));
    if (in.scriptStopped) here += u"/エラー停止中";
    const float band = HalfWidthBand(here, h);
    rows.push_back({std::move(here), kWhite, band});
  } else {
    rows.push_back({u"Script:実行していません", kWhite, 12.0f * H});
  }
  // 3. the console, oldest first; a log text's own line feeds make rows of their own
  for (const GxString& entry : in.console) {
    size_t start = 0;
    // Splits at line feeds: "a\n" gives one row, "a\n\nb" gives an empty row between, and an empty
    // entry gives none.
    while (start < entry.size()) {
      size_t end = entry.find(u'\n', start);
      if (end == GxString::npos) end = entry.size();
      GxString text = entry.substr(start, end - start);
      // CR LF text splits like LF text.
      if (!text.empty() && text.back() == u'\r') text.pop_back();
      // At least 24 line heights wide: at h=15 the minimum is 360 pixels, and 60 half-width units
      // widen it to 450.
      const float band = std::max(24.0f * H, HalfWidthBand(text, h));
      rows.push_back({std::move(text), kWhite, band});
      start = end + 1;
    }
  }
  return rows;
}

namespace {

GxDebugOverlayInput GatherInput(const GxDebugConsoleOutputEx& console, const GxDebugWaitStates& waits) {
  GxDebugOverlayInput in;
  in.errorCount = GetErrorCount();
  in.usedMemory = GxD3DResourceManage::Instance().GetUsedMemory();
  in.waits = waits;
  in.worker = GxScript().m_pMainWorker;
  in.scriptStopped = GxScript().m_pQor && GxScript().m_pQor->IsStopped();
  in.console = console.GetLines();
  return in;
}

// Falls back to 15 pixels when glyph map 1 is missing or has no positive size, so rows still
// advance.
int LineHeight(GxGDIFontMap* map) { return map && map->GetSize() > 0 ? map->GetSize() : 15; }

}  // namespace

std::vector<GxDebugOverlayRow> CurrentDebugOverlayRows(const GxDebugConsoleOutputEx& console,
                                                       const GxDebugWaitStates& waits) {
  return BuildDebugOverlayRows(GatherInput(console, waits), LineHeight(GxFontTable::GetFontMap(1)));
}

void DrawDebugOverlay(const GxDebugConsoleOutputEx& console, int x, int y, const GxDebugWaitStates& waits) {
  GxGDIFontMap* map = GxFontTable::GetFontMap(1);
  const int h = LineHeight(map);
  const std::vector<GxDebugOverlayRow> rows = BuildDebugOverlayRows(GatherInput(console, waits), h);
  GxGraphics::SetBlendMode(0, kBlend);
  const GxColor band[5] = {kBand, kBand, kBand, kBand, kBand};
  const GxColor none[5] = {};
  float top = static_cast<float>(y);
  const float left = static_cast<float>(x);
  for (const GxDebugOverlayRow& row : rows) {
    GxDraw2D::DrawColorRect(GxGfxFRect{left, top, left + row.m_BandWidth, top + static_cast<float>(h)}, band, none,
                            kBlend);
    // Without a glyph map only the bands are drawn, still h apart.
    if (map) GxDraw2D::DrawGlyphText(map, row.m_Text, left, top, GxGfxVec2{1, 1}, row.m_Color, 0, kBlend, u'\n');
    top += static_cast<float>(h);
  }
}
