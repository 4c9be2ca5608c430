// The demo game's generated media, read with the engine's own loaders from
// the game folder (as the engine runs in it): every picture decodes, the
// transition masks are gray ramps, each standing picture is exactly its body
// layer with its face layer on top (what a STAND block stacks), every sound
// opens and decodes to its end at 44.1 kHz, and the music loops are loops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/sound_loader.h"
#include "base/gxstring.h"
#include "graphics/image.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGame = fs::path(TESS_SOURCE_DIR) / "games/demo";

struct Image {
  std::vector<uint32_t> px;  // 0xAARRGGBB
  uint32_t w = 0, h = 0;
  uint32_t At(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
};

bool Load(const fs::path& file, Image& img) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return PngDecodeMemory(bytes.data(), uint32_t(bytes.size()), img.px, img.w, img.h);
}

// Every file below the game folder's subfolder with the ending, sorted.
std::vector<fs::path> Files(const char* folder, const char* ending) {
  std::vector<fs::path> out;
  if (!fs::exists(kGame / folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(kGame / folder))
    if (e.is_regular_file() && e.path().extension() == ending) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

int Channel(uint32_t px, int shift) { return int((px >> shift) & 0xFF); }

class DemoMedia : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kGame / "cg/bg")) << "build the demo's assets first"; }
};

TEST_F(DemoMedia, EveryPictureDecodes) {
  int count = 0;
  for (const char* folder : {"cg", "parts", "fonts"}) {
    for (const fs::path& f : Files(folder, ".png")) {
      Image img;
      EXPECT_TRUE(Load(f, img)) << f;
      EXPECT_GT(img.w * img.h, 0u) << f;
      ++count;
    }
  }
  EXPECT_GT(count, 300);
}

TEST_F(DemoMedia, MasksAreGrayRampsOfTheScreenSize) {
  const auto masks = Files("cg/tr", ".png");
  ASSERT_GE(masks.size(), 8u);
  for (const fs::path& f : masks) {
    Image img;
    ASSERT_TRUE(Load(f, img)) << f;
    EXPECT_EQ(img.w, 1024u) << f;
    EXPECT_EQ(img.h, 768u) << f;
    int lo = 255, hi = 0;
    for (uint32_t y = 0; y < img.h; y += 7)
      for (uint32_t x = 0; x < img.w; x += 7) {
        const uint32_t p = img.At(x, y);
        ASSERT_EQ(Channel(p, 16), Channel(p, 8)) << f;
        ASSERT_EQ(Channel(p, 16), Channel(p, 0)) << f;
        lo = std::min(lo, Channel(p, 16));
        hi = std::max(hi, Channel(p, 16));
      }
    // a mask must use the whole range, or part of the old scene never fades
    EXPECT_LT(lo, 24) << f;
    EXPECT_GT(hi, 231) << f;
  }
}

TEST_F(DemoMedia, StandingPicturesAreTheirBodyWithTheirFaceOnTop) {
  int checked = 0;
  for (const char* who : {"shiori", "kaho", "makabe"}) {
    const fs::path dir = kGame / "cg/stand" / who;
    Image body;
    ASSERT_TRUE(Load(dir / "body.png", body)) << who;
    for (const fs::path& face : Files((std::string("cg/stand/") + who).c_str(), ".png")) {
      const std::string name = face.filename().string();
      if (name.rfind("face_", 0) != 0) continue;
      Image f, whole;
      ASSERT_TRUE(Load(face, f)) << face;
      ASSERT_TRUE(Load(dir / name.substr(5), whole)) << "no picture for " << face;
      ASSERT_EQ(f.w, body.w);
      ASSERT_EQ(whole.h, body.h);
      std::vector<uint32_t> stacked = body.px;
      ImageBlendOver(stacked, body.w, body.h, f.px, f.w, f.h);
      int worst = 0;
      for (size_t i = 0; i < stacked.size(); i += 3)
        for (int s : {0, 8, 16, 24})
          worst = std::max(worst, std::abs(Channel(stacked[i], s) - Channel(whole.px[i], s)));
      EXPECT_LE(worst, 3) << face << " does not stack into " << name.substr(5);
      // transparent around the figure, solid in the face
      EXPECT_EQ(whole.At(2, 2) >> 24, 0u) << name;
      EXPECT_EQ(whole.At(220, 200) >> 24, 255u) << name;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 11);
}

struct Decoded {
  uint32_t rate = 0, channels = 0, frames = 0;
  std::vector<int16_t> samples;
};

bool Decode(const fs::path& rel, Decoded& d) {
  auto loader = GxCreateSoundLoader(GxUtf8ToUtf16(rel.generic_string()));
  if (!loader) return false;
  d.rate = loader->GetFormat().nSamplesPerSec;
  d.channels = loader->GetFormat().nChannels;
  if (loader->GetFormat().wBitsPerSample != 16 || d.channels == 0) return false;
  std::vector<int16_t> buf(8192);
  for (int guard = 0; guard < 100000 && !loader->IsEnd(); ++guard) {
    uint32_t got = 0;
    if (!loader->Read(buf.data(), uint32_t(buf.size() * 2), &got)) return false;
    if (got == 0) break;
    d.samples.insert(d.samples.end(), buf.begin(), buf.begin() + got / 2);
  }
  d.frames = uint32_t(d.samples.size() / d.channels);
  return d.frames > 0 && d.frames + 64 >= loader->GetLength();
}

double Rms(const Decoded& d, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from * d.channels; i < to * d.channels; ++i) sum += double(d.samples[i]) * d.samples[i];
  return std::sqrt(sum / double(std::max<size_t>(1, (to - from) * d.channels)));
}

TEST_F(DemoMedia, EverySoundDecodesToItsEnd) {
  ASSERT_EQ(chdir(kGame.c_str()), 0);  // the engine runs in the game folder
  int count = 0;
  for (const char* folder : {"bgms", "sounds", "voices"}) {
    for (const char* ending : {".ogg", ".wav"}) {
      for (const fs::path& f : Files(folder, ending)) {
        Decoded d;
        const fs::path rel = fs::relative(f, kGame);
        ASSERT_TRUE(Decode(rel, d)) << rel;
        EXPECT_EQ(d.rate, 44100u) << rel;
        EXPECT_GT(Rms(d, 0, d.frames), 100.0) << rel << " is silent";
        ++count;
      }
    }
  }
  EXPECT_GT(count, 100);
}

TEST_F(DemoMedia, MusicLoopsRunOnThroughTheLoopPoint) {
  ASSERT_EQ(chdir(kGame.c_str()), 0);
  for (const char* name : {"bgms/title.ogg", "bgms/daily.ogg", "bgms/sad.ogg", "bgms/ending.ogg"}) {
    Decoded d;
    ASSERT_TRUE(Decode(name, d)) << name;
    EXPECT_EQ(d.channels, 2u) << name;
    const double seconds = double(d.frames) / d.rate;
    EXPECT_GE(seconds, 30.0) << name;
    EXPECT_LE(seconds, 90.0) << name;
    // a loop whose last moments fade to silence would gap at every repeat;
    // the folded-back tail keeps the sound going into the first bar again
    const double whole = Rms(d, 0, d.frames);
    const size_t quarter = d.rate / 4;
    EXPECT_GT(Rms(d, d.frames - quarter, d.frames), whole * 0.25) << name << " fades out before its loop point";
    EXPECT_GT(Rms(d, 0, quarter), whole * 0.25) << name << " starts in silence";
  }
}

}  // namespace
