/*
 * Helpers for the tool tests. RunTool runs a shell command and returns its exit status, with
 * stdout and stderr captured as one string. Q quotes a path for that command line, and DocExample
 * takes the json block out of the docs. WriteTitlePictures draws the example's pictures through
 * Png, which fills a row-major 0xAARRGGBB buffer from a callback. ReadPng decodes a written PNG
 * back for comparison.
 */
#include "tool_runner.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>

#include "graphics/image.h"
#include "motion_fixtures.h"
#include "test_support.h"

namespace motion_test {

int RunTool(const std::string& cmdline, std::string* out) {
  FILE* p = popen((cmdline + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int rc = pclose(p);
  if (out) *out = text;
  // A tool ended by a signal gives -1, the same value as a failed popen.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string DocExample() {
  const std::string doc = tess_test::ReadFile(tess_test::SourceDir() / "docs/gncbuild.md");
  const size_t start = doc.find("```json\n");
  if (start == std::string::npos) return std::string();
  const size_t end = doc.find("\n```", start + 8);
  // The 8 is the length of the opening fence line with its newline, and the + 1 keeps the newline
  // that ends the block.
  return doc.substr(start + 8, end - start - 8 + 1);
}

namespace {

void Png(const std::filesystem::path& path, uint32_t w, uint32_t h, uint32_t (*f)(int, int, int, int)) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[y * w + x] = f(static_cast<int>(x), static_cast<int>(y), w, h);
  std::filesystem::create_directories(path.parent_path());
  PngWriteFile(GxUtf8ToUtf16(path.string()), w, h, px.data());
}

uint32_t Argb(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

}  // namespace

void WriteTitlePictures(const std::filesystem::path& dir) {
  // a panel with an 8-pixel transparent margin, blue to purple downwards, a light frame
  Png(dir / "panel.png", 160, 96, [](int x, int y, int w, int h) {
    // The outer 8 pixels are transparent and the next 3 form the frame. Inside, y runs from 11 to
    // 84, so red climbs from 51 to 124 while blue falls from 189 to 116.
    if (x < 8 || y < 8 || x >= w - 8 || y >= h - 8) return 0u;
    const bool frame = x < 11 || y < 11 || x >= w - 11 || y >= h - 11;
    if (frame) return Argb(255, 230, 230, 250);
    return Argb(255, 40 + y, 60, 200 - y);
  });
  // a four-pointed star, yellow fading to orange
  Png(dir / "star.png", 48, 48, [](int x, int y, int, int) {
    const float dx = std::fabs(x - 23.5f), dy = std::fabs(y - 23.5f);
    const bool in = dx * dy < 40 && dx + dy < 24;
    return in ? Argb(255, 255, 230 - static_cast<int>((dx + dy) * 4), 40) : 0u;
  });
  // a soft white glow
  Png(dir / "glow.png", 64, 64, [](int x, int y, int, int) {
    const float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
    // Alpha falls with the square of the distance from the centre: 63 at half the radius, 0 at the
    // edge.
    const int a = d >= 1 ? 0 : static_cast<int>((1 - d) * (1 - d) * 255);
    return Argb(a, 255, 255, 220);
  });
  Png(dir / "white.png", 32, 32, [](int, int, int, int) { return 0xFFFFFFFFu; });
  // four lamps: red, green, blue, yellow discs
  Png(dir / "lamp.png", 64, 16, [](int x, int y, int, int) {
    static const uint32_t colours[4] = {0xFFFF3030u, 0xFF30FF30u, 0xFF3030FFu, 0xFFFFFF30u};
    const float dx = (x % 16) - 7.5f, dy = y - 7.5f;
    // Each 16-pixel cell holds one disc of radius 7, in the colour picked by x / 16. lamp.cut cuts
    // the strip into these four cells.
    return dx * dx + dy * dy < 49 ? colours[x / 16] : 0u;
  });
  WriteBytes(dir / "lamp.cut", "# four lamps\ngrid 4 1\n");
}

std::vector<uint32_t> ReadPng(const std::filesystem::path& path, uint32_t& w, uint32_t& h) {
  const std::string bytes = tess_test::ReadFile(path);
  std::vector<uint32_t> px;
  // Sizes are zeroed first, so a failed decode leaves 0 x 0 and an empty vector.
  w = h = 0;
  if (!PngDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), px, w, h))
    px.clear();
  return px;
}

}  // namespace motion_test
