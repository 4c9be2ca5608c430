/*
 * Shared fixtures for the movie tests. A table of test movies is built lazily, and each movie file
 * is made on first request into a cache folder that separate test processes share. The decoder
 * measures each movie's timing once, a single window and graphics device serve the whole program,
 * and helpers read a movie texture's current buffer or step a player. MoviePath makes files from
 * the table's recipes, and MeasureTiming opens the made file and decodes it to the end. The global
 * Env starts the device before any test, and after the last test it finalizes movies, then
 * graphics, then the window.
 */
#include "movie_test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "graphics/graphics.h"
#include "movie/movie_source.h"
#include "platform/window.h"
#include "test_support.h"

namespace movie_test {
namespace {

// The window the graphics device is built on; StartDevice creates it at most once, and
// Env::TearDown drops it only after graphics are finalized.
std::unique_ptr<GxWindowSystem> gWindow;

// Only the container and the two codecs are set; every other recipe field keeps its default unless
// Table overrides it.
MovieRecipe Recipe(const char* format, const char* video, const char* audio) {
  MovieRecipe s;
  s.format = format;
  s.videoCodec = video;
  s.audioCodec = audio;
  return s;
}

const MovieFile* Table() {
  // Indexed by MovieId, so the entries must stay in the enum's order; silent.avi is the one entry
  // with an empty audio codec.
  static MovieFile table[kMovieCount] = {
      {"bars.mpg", Recipe("mpeg", "mpeg1video", "mp2")},
      {"bars.avi", Recipe("avi", "mpeg4", "mp2")},
      {"bars.wmv", Recipe("asf", "wmv2", "wmav2")},
      {"bars.webm", Recipe("webm", "libvpx", "libvorbis")},
      {"bars.ogv", Recipe("ogg", "libtheora", "libvorbis")},
      {"bars.mp4", Recipe("mp4", "libx264", "aac")},
      {"bars.mkv", Recipe("matroska", "libaom-av1", "libvorbis")},
      {"silent.avi", Recipe("avi", "mpeg4", "")},
      {"large.avi", Recipe("avi", "mpeg4", "mp2")},
  };
  // A static initializer runs only on the first call, giving kLargeAvi its larger size and length
  // on top of the shared recipe.
  static bool once = [] {
    table[kLargeAvi].recipe.width = 640;
    table[kLargeAvi].recipe.height = 480;
    table[kLargeAvi].recipe.frames = 300;
    return true;
  }();
  (void)once;
  return table;
}

}  // namespace

// No range check: id must be below kMovieCount.
const MovieFile& Movie(MovieId id) { return Table()[id]; }

const std::string& MovieDir() {
  // made at test time, kept in the build folder so that the test processes
  // (one per test under CTest) share them; the version in the name changes
  // whenever the pictures or the table change
  static const std::string path = std::string(TESS_MOVIE_CACHE) + "/movies-v3";
  // create_directories runs once per process and does not fail when the folder already exists.
  static std::once_flag made;
  std::call_once(made, [] { std::filesystem::create_directories(path); });
  return path;
}

std::string MoviePath(MovieId id) {
  // Serializes threads of this process, so two callers never make the same file at once; other
  // processes are kept apart by the pid in the temporary name.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const MovieFile& m = Movie(id);
  const std::string file = MovieDir() + "/" + m.name;
  if (!std::filesystem::exists(file)) {
    // another process may be making the same file: each writes its own and
    // renames it into place
    const std::string tmp = file + ".part" + std::to_string(getpid()) + std::filesystem::path(m.name).extension().string();
    std::string error;
    // A failed build only records a test failure; the path is still returned, so the caller's
    // later open fails on the missing file.
    if (!MakeMovie(tmp, m.recipe, &error)) {
      ADD_FAILURE() << "cannot make " << m.name << ": " << error;
    } else {
      std::filesystem::rename(tmp, file);
    }
  }
  return file;
}

GxString MoviePathW(MovieId id) { return GxUtf8ToUtf16(MoviePath(id)); }

// Returns the highest index whose time is at most t plus 1 ms, or 0 if none is. With times 0, 1/30
// and 2/30, t = 0.05 gives 1.
int Timing::Due(double t) const {
  int n = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (pts[i] <= t + 0.001) n = int(i);
  return n;
}

// Update k runs at (k-1) frames of time. The smallest k whose time plus 1 ms reaches end is
// returned; an end of 1.0 s gives 61, since update 60 sits at 0.98329 s.
int Timing::EndUpdate() const {
  int k = 1;
  while ((k - 1) * kFrameUs / 1e6 + 0.001 < end) ++k;
  return k;
}

const Timing& MeasureTiming(MovieId id) {
  static Timing timings[kMovieCount];
  static bool done[kMovieCount] = {};
  // Results are cached per movie, and done is set first, so a failed open or decoder start leaves
  // an empty Timing that later calls keep returning.
  if (done[id]) return timings[id];
  done[id] = true;
  Timing& t = timings[id];
  GxMovieSourceFilterFile source;
  if (!source.Open(MoviePathW(id))) return t;
  auto decoder = GxCreateMovieDecoder();
  if (!decoder->Open(&source, nullptr)) return t;
  GxMovieVideoFrame v;
  GxMovieAudioChunk a;
  // Decoding runs until a result is neither video nor audio. The end is the latest picture end or
  // sound end, with sound lengths counted at 44100 frames per second.
  for (;;) {
    const GxMovieDecodeResult r = decoder->Decode(v, a, nullptr);
    if (r == GxMovieDecodeResult::Video) {
      t.pts.push_back(v.pts);
      t.end = std::max(t.end, v.pts + v.duration);
    } else if (r == GxMovieDecodeResult::Audio) {
      t.end = std::max(t.end, a.pts + a.frames / 44100.0);
    } else {
      break;
    }
  }
  return t;
}

bool StartDevice() {
  if (!gWindow) {
    gWindow = GxCreateSdlWindowSystem(true);
    if (!gWindow) return false;
    GxWindowDesc desc;
    desc.title = u"tess movie test";
    if (!gWindow->CreateMainWindow(desc)) return false;
  }
  // Calls after the first reuse the window and skip initialization once graphics are up.
  if (GxGraphics::IsInitialized()) return true;
  return GxGraphics::Initialize(gWindow.get());
}

Picture ReadCurrent(GxTextureMovie& texture, int width, int height) {
  Picture p;
  // The movie lock is held across the buffer lock, so the current index read here cannot change
  // during the copy.
  GxMutexScopedLock lock(texture.GetMovieLock());
  uint8_t* bits = nullptr;
  uint32_t pitch = 0, w = 0, h = 0, format = 0;
  if (!texture.LockRect(texture.GetCurrentIndex(), nullptr, &bits, &pitch, &w, &h, &format, true)) return p;
  p.w = width ? width : int(texture.GetImageWidth());
  p.h = height ? height : int(texture.GetImageHeight());
  // The requested or image size is clamped to the locked buffer, and each row is copied as 32-bit
  // texels using the buffer's pitch.
  p.w = std::min(p.w, int(w));
  p.h = std::min(p.h, int(h));
  p.px.resize(size_t(p.w) * p.h);
  for (int y = 0; y < p.h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * pitch);
    std::copy(row, row + p.w, p.px.begin() + ptrdiff_t(y) * p.w);
  }
  texture.UnlockRect(texture.GetCurrentIndex());
  return p;
}

// Each update advances exactly one 60 Hz frame, and the frame shown is read back after it; a
// failed read records -1.
std::vector<int> Run(GxMoviePlayerFile& player, GxTextureMovie& texture, int updates) {
  std::vector<int> shown;
  for (int i = 0; i < updates; ++i) {
    player.Update(kFrameUs);
    shown.push_back(ReadCurrent(texture).Frame());
  }
  return shown;
}

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
  }
  void TearDown() override {
    MovieFinalize();
    GxGraphics::Finalize();
    gWindow.reset();
  }
};

// Registered during static initialization so that it runs around every test; gtest takes ownership
// of the Env.
static ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

}  // namespace movie_test
