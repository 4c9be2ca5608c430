/*
 * Writes a small test game to disk and drives the real core headless over it. WriteTestGame lays
 * down the config, solid-colour pictures, short tone WAVs, data tables and scripts, then compiles
 * the scripts with qorc. AvgEngine owns the window system, devices and core, and installs its own
 * clock, which the core's pass hook advances each frame; that same hook feeds any input script.
 * Start must succeed before Play, Frames or the input helpers are used, and the destructor tears
 * down in reverse order. LogCapture puts itself in as the log listener for as long as it exists.
 */
#include "avg_test_env.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "app/engine_devices.h"
#include "core/core.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "platform/window.h"
#include "qorc.h"
#include "script/qor.h"
#include "script/script_context.h"
#include "task/task_layer.h"
#include "task/task_manage.h"
#include "ui/ui_text_widgets.h"

namespace fs = std::filesystem;

namespace avg_test {

namespace {

// The UTF-8 byte order mark, put in front of the ini and table files written below.
const std::string kBom = "\xEF\xBB\xBF";

// Sets the alpha byte to full on a 0xRRGGBB colour.
uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// Fills a row-major w by h buffer by calling `pixel(x, y)` for each pixel, makes the parent
// folders, then writes the PNG.
void Png(const fs::path& file, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = pixel(x, y);
  fs::create_directories(file.parent_path());
  PngWriteFile(GxUtf8ToUtf16(file.string()), static_cast<uint32_t>(w), static_cast<uint32_t>(h), px.data());
}

void Solid(const fs::path& file, int w, int h, uint32_t rgb) {
  Png(file, w, h, [rgb](int, int) { return Opaque(rgb); });
}

// A RIFF WAVE of a quiet tone: 22 050 Hz mono 16-bit, `ms` long.
void Wav(const fs::path& file, int ms, double hz) {
  // Sample count from the length: for example, 200 ms gives 22050 * 200 / 1000 = 4410 samples,
  // which is 8820 data bytes.
  const uint32_t rate = 22050, n = rate * static_cast<uint32_t>(ms) / 1000u;
  std::string d;
  auto u32 = [&d](uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&d](uint16_t v) { d.append(reinterpret_cast<const char*>(&v), 2); };
  d += "RIFF";
  // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
  // data chunk header (8), which is 36, plus the samples.
  u32(36 + n * 2);
  d += "WAVEfmt ";
  // The fmt chunk: 16 bytes long, PCM (1), one channel, the sample rate, the byte rate (rate * 2
  // for mono 16-bit), a block align of 2 and 16 bits a sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  d += "data";
  u32(n * 2);
  // An amplitude of 3000 out of 32767 keeps the tone quiet.
  for (uint32_t i = 0; i < n; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(2 * 3.14159265 * hz * i / rate))));
  fs::create_directories(file.parent_path());
  // If the file cannot be opened, nothing is written and no error is reported to the caller.
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f) {
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
  }
}

void Text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace

// Two draws from the random device are appended to the base, so games written in one run get
// different titles.
std::string UniqueTitle(const char* base) {
  std::random_device rd;
  return base + std::to_string(rd()) + std::to_string(rd());
}

bool WriteTestGame(const fs::path& dir, const std::map<std::string, std::string>& scripts,
                   const std::string& settingIni, std::string* errors) {
  // The system config: a title unique to this game, the save folder, black.png as the default
  // background, and the two colours of choice text.
  Text(dir / "system/sysconf.ini", kBom + "APP_TITLE = " + UniqueTitle("AvgTest") +
                                       "\nAPP_SAVEDIR = SAVE\nFILE_CG_BG_DEFAULT = cg/bg/black.png\n"
                                       "SELECT_TEXT_COLOR0 = 0xFFFFFFFF\nSELECT_TEXT_COLOR1 = 0xFFFFC040\n");
  // setting.ini is written only when the caller gives one.
  if (!settingIni.empty()) Text(dir / "setting.ini", settingIni);

  // pictures
  Solid(dir / "cg/bg/black.png", 1024, 768, 0);
  Solid(dir / "cg/bg/room.png", 1024, 768, kRoom);
  Solid(dir / "cg/bg/street.png", 1024, 768, kStreet);
  Solid(dir / "cg/error.png", 64, 64, 0xFF00FF);
  Solid(dir / "cg/ev/ev01.png", 1024, 768, kEvent);
  Solid(dir / "cg/ev/ev01_w.png", 1024, 768, 0x102030);
  // a left-to-right wipe: dark on the left goes first
  Png(dir / "cg/tr/wipe.png", 256, 64, [](int x, int) {
    const uint32_t v = static_cast<uint32_t>(x);
    return 0xFF000000u | (v << 16) | (v << 8) | v;
  });
  Solid(dir / "cg/stand/aoi/normal.png", 400, 600, kAoi);
  Solid(dir / "cg/stand/aoi/normal_w.png", 400, 600, 0x202020);
  Solid(dir / "cg/stand/ren/smile.png", 300, 500, kRen);
  // Body and face split the 500-pixel height at row 250 and are transparent elsewhere, so stacking
  // them shows both halves.
  Png(dir / "cg/stand/ren/body.png", 300, 500, [](int, int y) { return y >= 250 ? Opaque(kBody) : 0u; });
  Png(dir / "cg/stand/ren/face.png", 300, 500, [](int, int y) { return y < 250 ? Opaque(kFace) : 0u; });
  Solid(dir / "cg/name/葵.png", 160, 36, 0xF0C0D0);
  Png(dir / "cg/ui/meswin.png", 1000, 200, [](int, int) { return 0xC0101828u; });
  Png(dir / "cg/ui/namewin.png", 240, 44, [](int, int) { return 0xE0283048u; });
  Solid(dir / "cg/ui/wait.png", 24, 24, 0xFFFFFF);
  Png(dir / "cg/ui/select.png", 620, 54, [](int, int) { return 0xE0304060u; });

  // sounds: a second of music, a short effect, voices
  Wav(dir / "bgms/theme.wav", 1000, 220);
  Wav(dir / "sounds/se/door.wav", 200, 660);
  Wav(dir / "sounds/bgvs/wind.wav", 500, 110);
  Wav(dir / "voices/aoi/a001.wav", 500, 440);
  Wav(dir / "voices/aoi/a002.wav", 300, 440);
  Wav(dir / "voices/ren/r001.wav", 400, 330);

  // tables
  Text(dir / "data/db_avgchar.txt", kBom +
                                        "# ID\tCharName\tSubLayerNum\tStandPath\tNCProjFileName\tVoicePath\tVoiceVolumeID\tComment\n"
                                        "0\t語り\t0\t\t\t\t0\tnarration\n"
                                        "1\t葵\t1\tcg/stand/aoi/\taoi.gnc\tvoices/aoi/\t1\tAoi\n"
                                        "2\t蓮\t1\tcg/stand/ren/\t\tvoices/ren/\t2\tRen\n"
                                        "3\t*\t0\t\t\t*\t0\tnobody\n");
  Text(dir / "data/db_cgmode.txt", kBom + "0\t1\tth_ev01.png\tev01\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t1\n");
  Text(dir / "data/db_rpmode.txt", kBom + "0\t1\tth_rp1.png\tRP_ONE\tthe first scene\n1\t1\tth_rp2.png\tRP_TWO\tthe second\n");
  Text(dir / "data/db_bgmmode.txt", kBom + "1\tbgm01\ttheme.wav\t250\t1\n");
  Text(dir / "data/db_uimodule.txt",
       kBom +
           "# ID\tUIType\tName\tImageSetName\tImageName\tWidth\tHeight\tClientLeft\tClientTop\tClientWidth\tClientHeight\tShapeType\tFontIndex\tAnimeSpeed\n"
           "1\t9\ttip_msgwindow\tcg/ui\tmeswin\t1000\t200\t40\t36\t920\t140\t0\t2\t0\n"
           "2\t11\ttip_namewindow\tcg/ui\tnamewin\t240\t44\t12\t8\t216\t28\t0\t2\t0\n"
           "3\t8\ticon_wait\tcg/ui\twait\t24\t24\t0\t0\t0\t0\t0\t0\t0\n"
           "4\t11\tbtn_select0\tcg/ui\tselect\t620\t54\t20\t12\t580\t30\t0\t2\t0\n");
  Text(dir / "data/db_uilayout.txt",
       kBom +
           "# ID\tParentName\tParentIndex\tModuleName\tTaskName\tTaskIndex\tCreate\tVisible\tEnabled\tLeft\tTop\tOrderZ\tGroupID\tText\tLabel\tSystemSoundID\tValue\tMin\tMax\tAutoHelpTime\tDescript\n"
           "1\t$UI:SeqAvgMain\t0\ttip_msgwindow\t$MESWIN:SeqAvgMain\t0\t0\t1\t1\t12\t556\t15000\t0\t\t\t0\t0\t0\t0\t-1\t\n"
           "2\t$UI:SeqAvgMain\t0\ttip_namewindow\t$NAMEWIN:SeqAvgMain\t0\t0\t0\t1\t24\t508\t15001\t0\t\t\t0\t0\t0\t0\t-1\t\n"
           "3\t$MESWIN:SeqAvgMain\t0\ticon_wait\ticon_wait\t-1\t1\t0\t1\t950\t160\t1\t0\t\t\t0\t0\t0\t0\t-1\t\n");

  // scripts
  for (const auto& [name, text] : scripts) Text(dir / "scripts" / (name + ".qor"), text);
  // Compiles every script in the scripts folder into bincode/qorcode.mwb on a single job.
  qorc::BuildOptions o;
  o.scriptDir = (dir / "scripts").string();
  o.output = (dir / "bincode/qorcode.mwb").string();
  o.form = 'B';
  o.jobs = 1;
  const qorc::BuildResult r = qorc::Build(o);
  // `errors` is replaced with every diagnostic, warnings included; success needs zero errors and a
  // written output.
  if (errors) {
    errors->clear();
    for (const qorc::Diagnostic& d : r.diags) *errors += qorc::FormatDiagnostic(d) + "\n";
  }
  return r.errors == 0 && r.written;
}

// --- the log ------------------------------------------------------------------------------------------

LogCapture::LogCapture() : m_Old(GetListener()) { SetListener(this); }
// Puts back the listener that was active at construction, so captures must end in the reverse
// order of their creation.
LogCapture::~LogCapture() { SetListener(m_Old); }

bool LogCapture::Has(const std::string& part) const {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Joins the lines with no separator between them.
std::string LogCapture::All() const {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

// --- the engine ------------------------------------------------------------------------------------

AvgEngine::AvgEngine(const fs::path& game) : m_Game(game) {}

// Exit runs only if Initialize succeeded. The core is released before the devices and windows it
// uses, and the clock is detached last, once nothing can read it.
AvgEngine::~AvgEngine() {
  if (m_Started) {
    Screen().SetObserver(nullptr);
    m_Core->Exit();
  }
  m_Core.reset();
  m_Devices.reset();
  m_Windows.reset();
  GxSetClock(nullptr);
}

void AvgEngine::AdvanceClock(GxCore&, int64_t frame, void* self) {
  // one sixtieth of a second a frame, never backwards (start-up may have slept)
  auto* e = static_cast<AvgEngine*>(self);
  // Each frame's step is the difference of two rounded-down totals, so steps go 16, 17, 17, 16,
  // and so on, and 60 frames add up to exactly 1000 ms.
  const uint32_t step = static_cast<uint32_t>((frame + 1) * 1000 / 60 - frame * 1000 / 60);
  e->m_Clock.Advance(step);
  // Input script frames count from the frame at which SetInput was called.
  if (e->m_Input) e->m_Input->Feed(frame - e->m_InputBase);
}

// Parse errors are appended to `errors`, not replacing its contents. A successful call replaces
// any earlier input player.
bool AvgEngine::SetInput(const std::string& script, std::string* errors) {
  GxInputScript parsed;
  if (!parsed.Parse(script, "input")) {
    if (errors)
      for (const std::string& err : parsed.Errors()) *errors += err + "\n";
    return false;
  }
  m_Input = std::make_unique<GxInputScriptPlayer>(m_Windows.get(), &m_Devices->Input());
  m_Input->SetScript(parsed);
  m_Input->SetScreenshotCallback([](const GxString& file) { GxGraphics::RequestScreenshot(file); });
  m_InputBase = m_Core->GetFrameCounter();
  return true;
}

bool AvgEngine::Start() {
  // The clock is installed before anything else so the core never reads the real time. The working
  // directory stays on the game folder for as long as the engine lives.
  GxSetClock(&m_Clock);
  m_Cwd = std::make_unique<tess_test::ScopedCwd>(m_Game);
  m_Windows = GxCreateSdlWindowSystem(true);
  if (!m_Windows) return false;
  GxEngineDeviceOptions options;
  // Audio timed by the frame clock, deterministic movies, a fixed step and seed 1 make repeated
  // runs give the same frames and sounds.
  options.audioOnClock = true;
  options.deterministicMovies = true;
  m_Devices = std::make_unique<GxEngineDevices>(options);
  m_Core = std::make_unique<GxCore>();
  m_Core->SetPassHook(&AvgEngine::AdvanceClock, this);
  m_Core->SetWindowSystem(m_Windows.get());
  m_Core->SetDevices(m_Devices.get());
  GxCoreOptions o;
  o.saveDirOverride = m_Save.path().u16string();
  o.fixedStep = true;
  o.hasSeed = true;
  o.seed = 1;
  m_Core->SetOptions(o);
  if (!m_Core->Initialize(nullptr)) return false;
  // Set only after Initialize succeeds, so the destructor calls Exit only on a core that started.
  m_Started = true;
  // Fails if the core did not create a SeqAvgMain task; Screen() below dereferences this lookup
  // without checking it.
  if (!SeqAvgMain::Find(m_Core->GetTaskManage())) return false;
  Screen().SetObserver(&recorder);
  return true;
}

SeqAvgMain& AvgEngine::Screen() { return *SeqAvgMain::Find(m_Core->GetTaskManage()); }
GxUserData& AvgEngine::Data() { return *m_Core->GetUserData(); }
GxUserDataPerman& AvgEngine::Perman() { return *m_Core->GetUserDataPerman(); }

// Clears the adventure state and the recorder, starts the label, then runs up to 10 passes until
// the scenario slot is running.
bool AvgEngine::Play(const std::string& label) {
  Screen().ResetAdventureState(true);
  recorder.lines.clear();
  recorder.selects = 0;
  if (!Screen().StartScenario(GxUtf8ToUtf16(label), 0)) return false;
  for (int i = 0; i < 10 && !Screen().IsSlotRunning(); ++i) m_Core->RunPass();
  return Screen().IsSlotRunning();
}

void AvgEngine::Frames(int n) {
  for (int i = 0; i < n; ++i) m_Core->RunPass();
}

void AvgEngine::Post(int type, float x, float y, int button, int wheel, uint32_t key) {
  GxWindowEvent e;
  e.type = static_cast<GxWindowEventType>(type);
  // The float coordinates are truncated to whole pixels.
  e.x = static_cast<int>(x);
  e.y = static_cast<int>(y);
  e.button = button;
  e.wheelDelta = wheel;
  e.virtualKey = key;
  m_Windows->PostEvent(e);
}

// Both button events are queued before a single pass, so the press and the release are handled in
// the same frame.
void AvgEngine::Click(float x, float y) {
  Post(static_cast<int>(GxWindowEventType::ButtonDown), x, y, 0);
  Post(static_cast<int>(GxWindowEventType::ButtonUp), x, y, 0);
  m_Core->RunPass();
}

void AvgEngine::RightClick(float x, float y) {
  Post(static_cast<int>(GxWindowEventType::ButtonDown), x, y, 1);
  Post(static_cast<int>(GxWindowEventType::ButtonUp), x, y, 1);
  m_Core->RunPass();
}

void AvgEngine::Wheel(int delta) {
  Post(static_cast<int>(GxWindowEventType::Wheel), 0, 0, 0, delta);
  m_Core->RunPass();
}

void AvgEngine::Key(uint32_t vk) {
  Post(static_cast<int>(GxWindowEventType::KeyDown), 0, 0, 0, 0, vk);
  Post(static_cast<int>(GxWindowEventType::KeyUp), 0, 0, 0, 0, vk);
  m_Core->RunPass();
}

// Checks before each pass, so it returns at once if a click is already awaited. It runs at most
// `limit` passes and then checks one last time.
bool AvgEngine::UntilClickWait(int limit) {
  for (int i = 0; i < limit; ++i) {
    if (Screen().GetMessageWindow()->IsClickWaiting()) return true;
    m_Core->RunPass();
  }
  return Screen().GetMessageWindow()->IsClickWaiting();
}

bool AvgEngine::UntilFadedIn(int limit) {
  for (int i = 0; i < limit && !Screen().GetFadeLayer()->HasNoActions(); ++i) m_Core->RunPass();
  return Screen().GetFadeLayer()->HasNoActions();
}

// True only while the main worker exists and is running and the qor interpreter has not stopped.
bool AvgEngine::ScriptRunning() const {
  return GxScript().m_pMainWorker && GxScript().m_pMainWorker->IsRunning() && !GxScript().m_pQor->IsStopped();
}

// Reads the last rendered frame and fails unless it is 1024 x 768.
bool AvgEngine::Screenshot(std::vector<uint32_t>& pixels) {
  uint32_t w = 0, h = 0;
  return GxGraphics::ReadLastFrame(pixels, w, h) && w == 1024 && h == 768;
}

uint32_t AvgEngine::Pixel(int x, int y) {
  std::vector<uint32_t> px;
  // Returned when no frame can be read. Its top byte is nonzero, so it differs from every real
  // result, which has its alpha masked off.
  if (!Screenshot(px)) return 0xDEADBEEF;
  return px[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)] & 0xFFFFFFu;
}

}  // namespace avg_test
