// Feeds arbitrary bytes to the scripted-input parser. Every parsed event
// must be in range and the events in frame order; the events are written
// back as a script, which must parse to the same events; then the script
// is played with no window and no input devices attached.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/log.h"
#include "input/input_script.h"
#include "input/key_codes.h"

namespace {

const char* KindName(GxInputScriptEvent::Kind k) {
  switch (k) {
    case GxInputScriptEvent::Click: return "click";
    case GxInputScriptEvent::Move: return "move";
    case GxInputScriptEvent::Down: return "down";
    case GxInputScriptEvent::Up: return "up";
    case GxInputScriptEvent::Wheel: return "wheel";
    case GxInputScriptEvent::Key: return "key";
    case GxInputScriptEvent::KeyDown: return "keydown";
    case GxInputScriptEvent::KeyUp: return "keyup";
    case GxInputScriptEvent::Screenshot: return "screenshot";
    case GxInputScriptEvent::Quit: return "quit";
  }
  std::abort();
}

std::string Write(const GxInputScriptEvent& e) {
  std::string s = std::to_string(e.frame) + " " + KindName(e.kind);
  switch (e.kind) {
    case GxInputScriptEvent::Click:
    case GxInputScriptEvent::Move:
      s += " " + std::to_string(e.x) + " " + std::to_string(e.y);
      break;
    case GxInputScriptEvent::Down:
    case GxInputScriptEvent::Up:
      s += " " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.button);
      break;
    case GxInputScriptEvent::Wheel: s += " " + std::to_string(e.delta); break;
    case GxInputScriptEvent::Key:
    case GxInputScriptEvent::KeyDown:
    case GxInputScriptEvent::KeyUp: {
      const char16_t* name = GxKeyCodeName(e.keyCode);
      if (!name) std::abort();
      s += " " + GxUtf16ToUtf8(name);
      break;
    }
    case GxInputScriptEvent::Screenshot: s += " shot.png"; break;
    case GxInputScriptEvent::Quit: break;
  }
  return s + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetSuppressSlightErrors(true);
    return true;
  }();
  (void)quiet;
  if (size > (1 << 16)) return 0;
  GxInputScript script;
  const bool ok = script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  if (ok != script.Errors().empty()) std::abort();

  std::string text;
  int64_t last = 0;
  for (const GxInputScriptEvent& e : script.Events()) {
    if (e.frame < last || e.line < 1) std::abort();
    last = e.frame;
    if (e.x < 0 || e.x >= 1024 || e.y < 0 || e.y >= 768 || e.button < 1 || e.button > 8) std::abort();
    if (e.kind == GxInputScriptEvent::Wheel && (e.delta == 0 || e.delta < -1000 || e.delta > 1000)) std::abort();
    if ((e.kind == GxInputScriptEvent::Key || e.kind == GxInputScriptEvent::KeyDown ||
         e.kind == GxInputScriptEvent::KeyUp) && (e.keyCode < 1 || e.keyCode > 255)) std::abort();
    text += Write(e);
  }
  GxInputScript again;
  if (!again.Parse(text, "again") || again.Events().size() != script.Events().size()) std::abort();
  for (size_t i = 0; i < again.Events().size(); ++i) {
    const GxInputScriptEvent &a = script.Events()[i], &b = again.Events()[i];
    if (a.frame != b.frame || a.kind != b.kind || a.x != b.x || a.y != b.y || a.delta != b.delta ||
        a.keyCode != b.keyCode || (a.kind != GxInputScriptEvent::Click && a.button != b.button))
      std::abort();
  }

  GxInputScriptPlayer player;
  int shots = 0;
  player.SetScreenshotCallback([&](const GxString&) { ++shots; });
  player.SetScript(script);
  if (!script.Events().empty()) {
    player.Feed(script.Events().front().frame);
    player.Feed(last / 2);
  }
  player.Feed(INT64_MAX);
  if (!player.Done()) std::abort();
  return 0;
}
