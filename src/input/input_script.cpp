/*
 * Reads input scripts into frame-stamped events and plays them back into the engine.
 * GxInputScript::Parse checks each line against the event grammar, records at most one error
 * string per bad line, and keeps the good events sorted by frame; LoadFile reads a bounded regular
 * file and hands its text to Parse. GxInputScriptPlayer::SetScript expands those events into
 * primitive actions, so a click, key tap or pad tap becomes a press plus a release one frame
 * later. Feed, reached each main-loop pass through PassHook, runs every action that is due. Each
 * action is either pushed into SDL's event queue when the window system is SDL's, or posted as a
 * window event and injected into GxInput directly; pad actions drive one virtual SDL joystick made
 * on first use and removed in the destructor.
 */
#include "input/input_script.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "base/log.h"
#include "input/input.h"
#include "input/key_codes.h"
#include "platform/sdl/sdl_scancodes.h"
#include "platform/sdl/sdl_window.h"

namespace {

// The logical screen that script coordinates are written in; MoveTo scales them to the real client
// size.
constexpr int kLogicalW = 1024, kLogicalH = 768;
// Upper bound for a frame number (10^12), so frame + 1 in SetScript cannot overflow int64_t.
constexpr long long kMaxFrame = 1000000000000LL;

// Splits on spaces and tabs only, dropping empty runs: "  10\tclick 5 6" gives "10", "click", "5",
// "6". The views point into s, so they stay valid only while the caller's text lives.
std::vector<std::string_view> SplitWords(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Accepts only a whole decimal integer. "12x" fails because end stops at 'x', and overflow fails
// through errno. The first-character test rejects leading whitespace that strtoll would otherwise
// skip.
bool ParseInt(std::string_view s, long long& out) {
  if (s.empty() || s.size() > 19) return false;
  std::string t(s);
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(t.c_str(), &end, 10);
  return errno == 0 && end && *end == 0 && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+');
}

std::string Lower(std::string_view s) {
  std::string t(s);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// Names map to mouse button numbers: x1 is 4 and x2 is 5. A single digit 1..8 stands for itself,
// and anything else gives 0, which the caller reports.
int ParseButton(std::string_view s) {
  const std::string t = Lower(s);
  if (t == "left") return 1;
  if (t == "right") return 2;
  if (t == "middle") return 3;
  if (t == "x1") return 4;
  if (t == "x2") return 5;
  if (t.size() == 1 && t[0] >= '1' && t[0] <= '8') return t[0] - '0';
  return 0;
}

// The name is upper-cased, then looked up as given ("KC_KEYB_A") and, failing that, with the
// KC_KEYB_ prefix added ("a" becomes "KC_KEYB_A"). Codes outside 1..255 count as unknown and give
// 0.
int ParseKeyName(std::string_view s) {
  std::string t(s);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  GxString name = GxUtf8ToUtf16(t);
  int code = GxLookupKeyCode(name);
  if (code == 0) code = GxLookupKeyCode(u"KC_KEYB_" + name);
  return code >= 1 && code <= 255 ? code : 0;
}

// Hat positions by name, as SDL's hat bits; -1 for a name not known.
int ParseHat(std::string_view s) {
  static const std::pair<const char*, int> kHats[] = {
      {"centre", SDL_HAT_CENTERED}, {"center", SDL_HAT_CENTERED},  {"up", SDL_HAT_UP},
      {"down", SDL_HAT_DOWN},       {"left", SDL_HAT_LEFT},        {"right", SDL_HAT_RIGHT},
      {"upleft", SDL_HAT_LEFTUP},   {"upright", SDL_HAT_RIGHTUP},  {"downleft", SDL_HAT_LEFTDOWN},
      {"downright", SDL_HAT_RIGHTDOWN}};
  const std::string t = Lower(s);
  for (const auto& [name, bits] : kHats)
    if (t == name) return bits;
  return -1;
}

// Axes in the order a plain pad reports them; -1 for a name not known.
int ParseAxis(std::string_view s) {
  static const char* const kAxes[] = {"x", "y", "z", "rx", "ry", "rz"};
  const std::string t = Lower(s);
  for (int i = 0; i < 6; ++i)
    if (t == kAxes[i]) return i;
  return -1;
}

// The virtual pad's shape, shared by the attach call in EnsurePad and the button range check in
// Parse.
constexpr int kPadAxes = 6, kPadButtons = 16, kPadHats = 2;

}  // namespace

// Both lists are cleared first, so a second Parse replaces the first. Good lines are kept even
// when others fail.
bool GxInputScript::Parse(std::string_view text, const std::string& source) {
  m_Events.clear();
  m_Errors.clear();
  int lineNo = 0;
  size_t pos = 0;
  // The <= lets a final line without a newline be read. Each path breaks once eol reaches the end
  // of the text, so a trailing newline ends the loop after one empty line.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A UTF-8 byte-order mark is stripped from the first line only, so the frame number that
    // follows still parses.
    if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    auto words = SplitWords(line);
    if (words.empty() || words[0][0] == '#') {
      if (eol == text.size()) break;
      continue;
    }
    auto fail = [&](const std::string& msg) {
      m_Errors.push_back(source + ":" + std::to_string(lineNo) + ": error: " + msg);
    };
    GxInputScriptEvent ev;
    ev.line = lineNo;
    long long frame = 0;
    if (!ParseInt(words[0], frame) || frame < 0 || frame > kMaxFrame) {
      fail("the line must start with a frame number (0 to " + std::to_string(kMaxFrame) + "), got '" +
           std::string(words[0]) + "'");
      if (eol == text.size()) break;
      continue;
    }
    ev.frame = frame;
    if (words.size() < 2) {
      fail("an event name must follow the frame number");
      if (eol == text.size()) break;
      continue;
    }
    const std::string name(words[1]);
    const size_t nargs = words.size() - 2;
    auto expectArgs = [&](size_t n, const char* usage) {
      if (nargs == n) return true;
      fail("'" + name + "' expects " + usage);
      return false;
    };
    // Runs only after expectArgs has confirmed the argument count, which is why reading words[2]
    // and words[3] is in range. The && in each caller keeps that order.
    auto position = [&]() {
      long long x = 0, y = 0;
      if (!ParseInt(words[2], x) || !ParseInt(words[3], y)) {
        fail("'" + name + "' needs whole-number coordinates, got '" + std::string(words[2]) + " " +
             std::string(words[3]) + "'");
        return false;
      }
      // Coordinates must lie inside the logical screen: x in 0..1023 and y in 0..767.
      if (x < 0 || x >= kLogicalW || y < 0 || y >= kLogicalH) {
        fail("position " + std::to_string(x) + " " + std::to_string(y) + " is outside the 1024 x 768 screen");
        return false;
      }
      ev.x = static_cast<int>(x);
      ev.y = static_cast<int>(y);
      return true;
    };
    bool ok = false;
    if (name == "click" || name == "move") {
      ev.kind = name == "click" ? GxInputScriptEvent::Click : GxInputScriptEvent::Move;
      ok = expectArgs(2, "X Y") && position();
    } else if (name == "down" || name == "up") {
      ev.kind = name == "down" ? GxInputScriptEvent::Down : GxInputScriptEvent::Up;
      // For down and up, the button is words[4], read only after the position has passed.
      ok = expectArgs(3, "X Y BUTTON") && position();
      if (ok) {
        ev.button = ParseButton(words[4]);
        if (ev.button == 0) {
          fail("unknown mouse button '" + std::string(words[4]) + "' (left, right, middle, x1, x2 or 1 to 8)");
          ok = false;
        }
      }
    } else if (name == "wheel") {
      ev.kind = GxInputScriptEvent::Wheel;
      long long d = 0;
      ok = expectArgs(1, "DELTA");
      if (ok && (!ParseInt(words[2], d) || d == 0 || d < -1000 || d > 1000)) {
        fail("'wheel' needs a non-zero number of notches, got '" + std::string(words[2]) + "'");
        ok = false;
      }
      ev.delta = static_cast<int>(d);
    } else if (name == "key" || name == "keydown" || name == "keyup") {
      ev.kind = name == "key" ? GxInputScriptEvent::Key
                : name == "keydown" ? GxInputScriptEvent::KeyDown : GxInputScriptEvent::KeyUp;
      ok = expectArgs(1, "a key name");
      if (ok) {
        ev.keyCode = ParseKeyName(words[2]);
        if (ev.keyCode == 0) {
          fail("unknown key name '" + std::string(words[2]) + "'");
          ok = false;
        }
      }
    } else if (name == "screenshot") {
      ev.kind = GxInputScriptEvent::Screenshot;
      if (nargs == 0) {
        fail("'screenshot' expects a file name");
      } else {
        // the rest of the line, so that names may contain blanks
        size_t start = static_cast<size_t>(words[2].data() - line.data());
        std::string_view rest = line.substr(start);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        ev.file = GxUtf8ToUtf16(rest);
        ok = true;
      }
    } else if (name == "quit") {
      ev.kind = GxInputScriptEvent::Quit;
      ok = expectArgs(0, "no arguments");
    } else if (name == "pad" || name == "paddown" || name == "padup") {
      ev.kind = name == "pad" ? GxInputScriptEvent::Pad
                : name == "paddown" ? GxInputScriptEvent::PadDown : GxInputScriptEvent::PadUp;
      long long b = 0;
      ok = expectArgs(1, "a pad button number (1 to 16)");
      if (ok && (!ParseInt(words[2], b) || b < 1 || b > kPadButtons)) {
        fail("unknown pad button '" + std::string(words[2]) + "' (1 to 16)");
        ok = false;
      }
      ev.padButton = static_cast<int>(b);
    } else if (name == "padhat") {
      ev.kind = GxInputScriptEvent::PadHat;
      ok = expectArgs(1, "a direction");
      // The assignment stores the hat bits; -1 marks an unknown name.
      if (ok && (ev.padHat = ParseHat(words[2])) < 0) {
        fail("unknown hat direction '" + std::string(words[2]) +
             "' (up, down, left, right, upleft, upright, downleft, downright or centre)");
        ok = false;
      }
    } else if (name == "padaxis") {
      ev.kind = GxInputScriptEvent::PadAxis;
      long long v = 0;
      ok = expectArgs(2, "AXIS VALUE");
      if (ok && (ev.padAxis = ParseAxis(words[2])) < 0) {
        fail("unknown pad axis '" + std::string(words[2]) + "' (x, y, z, rx, ry or rz)");
        ok = false;
      }
      if (ok && (!ParseInt(words[3], v) || v < -1000 || v > 1000)) {
        fail("'padaxis' needs a whole number from -1000 to 1000, got '" + std::string(words[3]) + "'");
        ok = false;
      }
      ev.padValue = static_cast<int>(v);
    } else {
      fail("unknown event '" + name + "'");
    }
    if (ok) m_Events.push_back(ev);
    if (eol == text.size()) break;
  }
  // The stable sort lets lines appear out of frame order, while events sharing a frame keep their
  // order in the file.
  std::stable_sort(m_Events.begin(), m_Events.end(),
                   [](const GxInputScriptEvent& a, const GxInputScriptEvent& b) { return a.frame < b.frame; });
  return m_Errors.empty();
}

bool GxInputScript::LoadFile(const std::string& path) {
  m_Events.clear();
  // Only a regular file of a bounded size: a folder, a FIFO or /dev/zero
  // is refused with a message instead of being read without end.
  FILE* f = GxOpenRegularFile(path, "rb");
  if (!f) {
    // GxOpenRegularFile signals a file that is not regular with EINVAL; any other errno is
    // reported through strerror.
    const bool notRegular = errno == EINVAL;
    m_Errors.assign(1, path + (notRegular ? ": error: the input file is not a regular file"
                                          : ": error: cannot open the input file: " + std::string(std::strerror(errno))));
    return false;
  }
  std::string text;
  char buf[65536];
  size_t got;
  // Reads in 64 KiB chunks and stops as soon as the running total would pass kMaxFileBytes (16
  // MiB), so an endless source is never read in full.
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (text.size() + got > kMaxFileBytes) {
      std::fclose(f);
      m_Errors.assign(1, path + ": error: the input file is larger than " + std::to_string(kMaxFileBytes / 1048576) +
                             " MiB");
      return false;
    }
    text.append(buf, got);
  }
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) {
    m_Errors.assign(1, path + ": error: cannot read the input file");
    return false;
  }
  return Parse(text, path);
}

// Rebuilds the action list and rewinds m_Next, so a new script plays from its first action.
void GxInputScriptPlayer::SetScript(const GxInputScript& script) {
  m_Actions.clear();
  m_Next = 0;
  for (const GxInputScriptEvent& e : script.Events()) {
    Action a{};
    a.frame = e.frame;
    a.x = e.x;
    a.y = e.y;
    a.button = e.button;
    a.delta = e.delta;
    a.keyCode = e.keyCode;
    // push copies a as it stands at the call, so changes made between two pushes (button 1 for
    // click, padDown false for a tap) reach only the later action.
    auto push = [&](Action::Kind kind, int64_t frame) {
      Action b = a;
      b.kind = kind;
      b.frame = frame;
      m_Actions.push_back(b);
    };
    switch (e.kind) {
      case GxInputScriptEvent::Click:
        // A click always uses the left button: a click at frame 10 gives Down at 10 and Up at 11.
        a.button = 1;
        push(Action::Down, e.frame);
        push(Action::Up, e.frame + 1);
        break;
      case GxInputScriptEvent::Move: push(Action::Move, e.frame); break;
      case GxInputScriptEvent::Down: push(Action::Down, e.frame); break;
      case GxInputScriptEvent::Up: push(Action::Up, e.frame); break;
      case GxInputScriptEvent::Wheel: push(Action::Wheel, e.frame); break;
      case GxInputScriptEvent::Key:
        push(Action::KeyDown, e.frame);
        push(Action::KeyUp, e.frame + 1);
        break;
      case GxInputScriptEvent::KeyDown: push(Action::KeyDown, e.frame); break;
      case GxInputScriptEvent::KeyUp: push(Action::KeyUp, e.frame); break;
      case GxInputScriptEvent::Screenshot:
        a.file = e.file;
        push(Action::Screenshot, e.frame);
        break;
      // Quit is moved one frame later so that every event of its own frame runs first. A quit at
      // frame 5 runs at Feed(6), ahead of any frame-6 actions because those come later in the
      // sorted order.
      case GxInputScriptEvent::Quit: push(Action::Quit, e.frame + 1); break;
      case GxInputScriptEvent::Pad:
      case GxInputScriptEvent::PadDown:
      case GxInputScriptEvent::PadUp:
        a.padButton = e.padButton;
        a.padDown = e.kind != GxInputScriptEvent::PadUp;
        push(Action::PadButton, e.frame);
        if (e.kind == GxInputScriptEvent::Pad) {
          a.padDown = false;
          push(Action::PadButton, e.frame + 1);
        }
        break;
      case GxInputScriptEvent::PadHat:
        a.padHat = e.padHat;
        push(Action::PadHat, e.frame);
        break;
      case GxInputScriptEvent::PadAxis:
        a.padAxis = e.padAxis;
        a.padValue = e.padValue;
        push(Action::PadAxis, e.frame);
        break;
    }
  }
  std::stable_sort(m_Actions.begin(), m_Actions.end(), [](const Action& a, const Action& b) { return a.frame < b.frame; });
}

// Unplugs the virtual pad, if one was made, and drops this player's hold on the joystick
// subsystem.
GxInputScriptPlayer::~GxInputScriptPlayer() { UnplugPad(); }

bool GxInputScriptPlayer::EnsurePad() {
  if (m_Pad) return true;
  // m_PadFailed keeps a failed plug-in from being retried on every later pad action.
  if (m_PadFailed || !m_pInput) return false;
  // The joystick subsystem is counted: ours keeps it up until the pad is
  // unplugged, whichever of the player and the input devices goes first.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    m_PadFailed = true;
    LogWarning(u"Warning/GxInputScript 仮想パッドを接続できません(%s)\n", GxUtf8ToUtf16(SDL_GetError()));
    return false;
  }
  // The returned value is a device index, which can shift as joysticks come and go; the instance
  // ID saved below is what UnplugPad searches by.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, kPadAxes, kPadButtons, kPadHats);
  SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!pad) {
    LogWarning(u"Warning/GxInputScript 仮想パッドを接続できません(%s)\n", GxUtf8ToUtf16(SDL_GetError()));
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    // On failure the joystick subsystem reference taken above is released, keeping SDL's init
    // count balanced.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    m_PadFailed = true;
    return false;
  }
  m_Pad = pad;
  m_PadId = SDL_JoystickInstanceID(pad);
  // a pad at rest: the axes centred, the hats centred, no button down
  for (int a = 0; a < kPadAxes; ++a) SDL_JoystickSetVirtualAxis(pad, a, 0);
  return true;
}

void GxInputScriptPlayer::UnplugPad() {
  if (!m_Pad) return;
  SDL_JoystickClose(m_Pad);
  // The device index is looked up again from the instance ID, because the index at attach time may
  // no longer hold.
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == m_PadId) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  m_Pad = nullptr;
  m_PadId = -1;
  // Releases the reference taken by SDL_InitSubSystem in EnsurePad.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Runs, in order, every action whose frame is at or before frame; a skipped frame delivers its
// actions late rather than losing them. A smaller frame than before runs nothing.
void GxInputScriptPlayer::Feed(int64_t frame) {
  while (m_Next < m_Actions.size() && m_Actions[m_Next].frame <= frame) Run(m_Actions[m_Next++]);
}

// player must be the GxInputScriptPlayer registered alongside this hook.
void GxInputScriptPlayer::PassHook(GxCore&, int64_t frame, void* player) {
  static_cast<GxInputScriptPlayer*>(player)->Feed(frame);
}

namespace {

// Gives null for any window system other than SDL's; that null selects the post-and-inject path in
// MoveTo, Button, Key and Run.
SDL_Window* SdlWindowOf(GxWindowSystem* windows) {
  if (!dynamic_cast<GxSdlWindowSystem*>(windows)) return nullptr;
  return static_cast<SDL_Window*>(windows->GetNativeWindow());
}

// Only buttons 1 to 3 (bits 0..2) have key-state flags; higher buttons leave no trace in keyState.
uint32_t ButtonFlags(uint32_t buttons) {
  uint32_t f = 0;
  if (buttons & 1) f |= kMkLButton;
  if (buttons & 2) f |= kMkRButton;
  if (buttons & 4) f |= kMkMButton;
  return f;
}

// Scales a logical coordinate to the client area: 512 with a 1280-wide client gives 512 * 1280 /
// 1024 = 640. A size of 0 or less falls back to the logical size, which maps 1:1.
int ToClient(int logical, int clientSize, int logicalSize) {
  if (clientSize <= 0) clientSize = logicalSize;
  return static_cast<int>(std::lround(static_cast<double>(logical) * clientSize / logicalSize));
}

}  // namespace

void GxInputScriptPlayer::MoveTo(int lx, int ly) {
  if (!m_pWindows) return;
  int w = 0, h = 0;
  m_pWindows->GetClientSize(w, h);
  const int cx = ToClient(lx, w, kLogicalW), cy = ToClient(ly, h, kLogicalH);
  // Nothing is sent when the pointer is already at the same client point.
  if (m_HasPosition && cx == m_ClientX && cy == m_ClientY) return;  // already there
  m_HasPosition = true;
  if (SDL_Window* win = SdlWindowOf(m_pWindows)) {
    // a warp moves SDL's pointer and queues the motion event like a real move
    SDL_WarpMouseInWindow(win, cx, cy);
  } else {
    GxWindowEvent e;
    e.type = GxWindowEventType::MouseMove;
    e.x = cx;
    e.y = cy;
    e.keyState = ButtonFlags(m_Buttons);
    m_pWindows->PostEvent(e);
    // The relative motion is measured from the last client position; on the first move that
    // position is (0, 0), so moving to (640, 480) injects (640, 480).
    if (m_pInput) m_pInput->InjectMouseMotion(cx - m_ClientX, cy - m_ClientY);
  }
  m_ClientX = cx;
  m_ClientY = cy;
}

void GxInputScriptPlayer::Button(int button, bool down) {
  // button is 1..8 from the parser, so the shift is 0..7 and kSdlButton[button] stays in range.
  const uint32_t bit = 1u << (button - 1);
  m_Buttons = down ? (m_Buttons | bit) : (m_Buttons & ~bit);
  if (SDL_Window* win = SdlWindowOf(m_pWindows)) {
    static constexpr Uint8 kSdlButton[9] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, 4, 5, 6, 7, 8};
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.windowID = SDL_GetWindowID(win);
    e.button.which = 0;
    e.button.button = kSdlButton[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = m_ClientX;
    e.button.y = m_ClientY;
    SDL_PushEvent(&e);
    // On SDL the pushed event reaches GxInput through the raw event hook, so nothing is injected
    // here.
    return;
  }
  // Only buttons 1 to 3 become window events, numbered 0, 1 and 2; every button still goes to
  // GxInput below.
  if (button <= 3 && m_pWindows) {
    GxWindowEvent e;
    e.type = down ? GxWindowEventType::ButtonDown : GxWindowEventType::ButtonUp;
    e.button = button == 1 ? 0 : button == 2 ? 1 : 2;
    e.x = m_ClientX;
    e.y = m_ClientY;
    e.keyState = ButtonFlags(m_Buttons);
    m_pWindows->PostEvent(e);
  }
  if (m_pInput) m_pInput->InjectMouseButton(button, down);
}

void GxInputScriptPlayer::Key(int code, bool down) {
  SDL_Keysym sym{};
  sym.scancode = GxKeyCodeToSdlScancode(code);
  sym.sym = SDL_GetKeyFromScancode(sym.scancode);
  if (SDL_Window* win = SdlWindowOf(m_pWindows)) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = SDL_GetWindowID(win);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym = sym;
    SDL_PushEvent(&e);
    return;
  }
  if (m_pWindows) {
    GxWindowEvent e;
    e.type = down ? GxWindowEventType::KeyDown : GxWindowEventType::KeyUp;
    e.virtualKey = GxSdlVirtualKey(sym);
    e.keyData = GxSdlKeyData(sym, down, false);
    // A key with no virtual key produces no window event but is still injected into GxInput.
    if (e.virtualKey != 0) m_pWindows->PostEvent(e);
  }
  if (m_pInput) m_pInput->InjectKey(code, down);
}

void GxInputScriptPlayer::Run(const Action& a) {
  switch (a.kind) {
    case Action::Move:
      MoveTo(a.x, a.y);
      break;
    case Action::Down:
    case Action::Up:
      // The pointer moves first so that the button event carries the new position.
      MoveTo(a.x, a.y);
      Button(a.button, a.kind == Action::Down);
      break;
    case Action::Wheel:
      if (SDL_Window* win = SdlWindowOf(m_pWindows)) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.timestamp = SDL_GetTicks();
        e.wheel.windowID = SDL_GetWindowID(win);
        e.wheel.y = a.delta;
        e.wheel.preciseY = static_cast<float>(a.delta);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
      } else {
        if (m_pWindows) {
          GxWindowEvent e;
          e.type = GxWindowEventType::Wheel;
          // One notch is 120 wheel units here, the unit InjectWheel expects: 2 notches give 240.
          e.wheelDelta = a.delta * 120;
          m_pWindows->PostEvent(e);
        }
        if (m_pInput) m_pInput->InjectWheel(a.delta * 120);
      }
      break;
    case Action::KeyDown:
    case Action::KeyUp:
      Key(a.keyCode, a.kind == Action::KeyDown);
      break;
    case Action::Screenshot:
      if (m_Screenshot) m_Screenshot(a.file);
      else LogWarning(u"Warning/GxInputScript スクリーンショットは保存できません(%s)\n", a.file);
      break;
    case Action::PadButton:
      // Script buttons 1..16 map to SDL's zero-based buttons 0..15.
      if (EnsurePad()) SDL_JoystickSetVirtualButton(m_Pad, a.padButton - 1, a.padDown ? SDL_PRESSED : SDL_RELEASED);
      break;
    case Action::PadHat:
      // Hat positions always go to the first hat, index 0.
      if (EnsurePad()) SDL_JoystickSetVirtualHat(m_Pad, 0, static_cast<Uint8>(a.padHat));
      break;
    case Action::PadAxis:
      if (EnsurePad())
        SDL_JoystickSetVirtualAxis(m_Pad, a.padAxis,
                                   static_cast<Sint16>(std::lround(a.padValue * 32767.0 / 1000.0)));
      break;
    case Action::Quit:
      if (m_pWindows) {
        GxWindowEvent e;
        // Quit closes the engine by posting a Destroy window event.
        e.type = GxWindowEventType::Destroy;
        m_pWindows->PostEvent(e);
      }
      break;
  }
}
