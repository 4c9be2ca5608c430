// Feeds arbitrary bytes to the scripted-input parser. Every parsed event
// must be in range and the events in frame order; the events are written
// back as a script, which must parse to the same events; then the script
// is played with no window and no input devices attached (so pad events
// plug in no pad).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/log.h"
#include "input/input_script.h"
#include "input/key_codes.h"

namespace {

// Gives the script keyword for each event kind; a value outside the enumeration falls out of the
// switch to abort.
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
    case GxInputScriptEvent::Pad: return "pad";
    case GxInputScriptEvent::PadDown: return "paddown";
    case GxInputScriptEvent::PadUp: return "padup";
    case GxInputScriptEvent::PadHat: return "padhat";
    case GxInputScriptEvent::PadAxis: return "padaxis";
  }
  std::abort();
}

// SDL's hat bits by name (null for a value no name gives).
const char* HatName(int hat) {
  // Single directions and the four diagonals have names; opposing pairs such as 5 (up and down)
  // give null, and Write aborts on them.
  switch (hat) {
    case 0: return "centre";
    case 1: return "up";
    case 2: return "right";
    case 3: return "upright";
    case 4: return "down";
    case 6: return "downright";
    case 8: return "left";
    case 9: return "upleft";
    case 12: return "downleft";
    default: return nullptr;
  }
}

// Writes one event as a script line of frame, keyword and the kind's arguments. For example, a
// Down at frame 12, x 3, y 4, button 1 gives "12 down 3 4 1".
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
      // A key code without a name aborts, since the written text could not be read back.
      s += " " + GxUtf16ToUtf8(name);
      break;
    }
    // The file name is not among the fields compared after reparsing, so a fixed name serves.
    case GxInputScriptEvent::Screenshot: s += " shot.png"; break;
    case GxInputScriptEvent::Quit: break;
    case GxInputScriptEvent::Pad:
    case GxInputScriptEvent::PadDown:
    case GxInputScriptEvent::PadUp: s += " " + std::to_string(e.padButton); break;
    case GxInputScriptEvent::PadHat: {
      const char* name = HatName(e.padHat);
      if (!name) std::abort();
      s += std::string(" ") + name;
      break;
    }
    case GxInputScriptEvent::PadAxis: {
      static const char* const kAxes[] = {"x", "y", "z", "rx", "ry", "rz"};
      // Axis indexes outside 0 to 5 would read past kAxes, so they abort.
      if (e.padAxis < 0 || e.padAxis > 5) std::abort();
      s += std::string(" ") + kAxes[e.padAxis] + " " + std::to_string(e.padValue);
      break;
    }
  }
  return s + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Quiet logging is set once, on the first input.
  static const bool quiet = [] {
    SetSuppressSlightErrors(true);
    return true;
  }();
  (void)quiet;
  if (size > (1 << 16)) return 0;
  GxInputScript script;
  const bool ok = script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  // Parse's result must agree with whether any errors were recorded.
  if (ok != script.Errors().empty()) std::abort();

  std::string text;
  // last starts at 0, so an event with a negative frame also aborts.
  int64_t last = 0;
  for (const GxInputScriptEvent& e : script.Events()) {
    // Events must come in nondecreasing frame order and carry a source line of at least 1.
    if (e.frame < last || e.line < 1) std::abort();
    last = e.frame;
    // This range check applies to every kind, so events of kinds without a position or button must
    // still hold values inside it.
    if (e.x < 0 || e.x >= 1024 || e.y < 0 || e.y >= 768 || e.button < 1 || e.button > 8) std::abort();
    if (e.kind == GxInputScriptEvent::Wheel && (e.delta == 0 || e.delta < -1000 || e.delta > 1000)) std::abort();
    if ((e.kind == GxInputScriptEvent::Key || e.kind == GxInputScriptEvent::KeyDown ||
         e.kind == GxInputScriptEvent::KeyUp) && (e.keyCode < 1 || e.keyCode > 255)) std::abort();
    if ((e.kind == GxInputScriptEvent::Pad || e.kind == GxInputScriptEvent::PadDown ||
         e.kind == GxInputScriptEvent::PadUp) && (e.padButton < 1 || e.padButton > 16)) std::abort();
    if (e.kind == GxInputScriptEvent::PadAxis && (e.padValue < -1000 || e.padValue > 1000)) std::abort();
    text += Write(e);
  }
  GxInputScript again;
  // The written text must parse without failure to as many events.
  if (!again.Parse(text, "again") || again.Events().size() != script.Events().size()) std::abort();
  for (size_t i = 0; i < again.Events().size(); ++i) {
    const GxInputScriptEvent &a = script.Events()[i], &b = again.Events()[i];
    // A Click's button is left out of the comparison because Write emits no button for clicks.
    if (a.frame != b.frame || a.kind != b.kind || a.x != b.x || a.y != b.y || a.delta != b.delta ||
        a.keyCode != b.keyCode || (a.kind != GxInputScriptEvent::Click && a.button != b.button) ||
        a.padButton != b.padButton || a.padHat != b.padHat || a.padAxis != b.padAxis || a.padValue != b.padValue)
      std::abort();
  }

  GxInputScriptPlayer player;
  int shots = 0;
  player.SetScreenshotCallback([&](const GxString&) { ++shots; });
  player.SetScript(script);
  if (!script.Events().empty()) {
    // Feeds the first event's frame, then half the last frame, which may lie before it; feeding
    // INT64_MAX must then leave the player done.
    player.Feed(script.Events().front().frame);
    player.Feed(last / 2);
  }
  player.Feed(INT64_MAX);
  if (!player.Done()) std::abort();
  return 0;
}
