// WAVE, Ogg Vorbis and memory loaders, and decoded sounds.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/sound_loader.h"
#include "sound_fixtures.h"
#include "test_support.h"

using namespace tess_audio_test;

namespace {

// m_Dir is declared before m_Cwd, so the directory exists before the working directory changes to
// it, and the working directory is restored before the directory is removed.
class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() : m_Cwd(m_Dir.path()) {}
  void Write(const std::string& name, const std::string& bytes) { m_Dir.Write(name, bytes); }
  tess_test::TempDir m_Dir;
  tess_test::ScopedCwd m_Cwd;
};

// Each call asks for a full step, so the result can pass bytes by part of the last step. It stops
// early when a read yields nothing. A failed read is recorded but does not stop the test.
std::vector<uint8_t> ReadAll(GxSoundLoaderBase& loader, uint32_t bytes, uint32_t step = 4096) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(step);
  while (out.size() < bytes) {
    uint32_t got = 0;
    EXPECT_TRUE(loader.Read(buf.data(), step, &got));
    if (got == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return out;
}

std::string Bytes(const std::vector<int16_t>& s) {
  // Raw memory of the samples, two bytes each, for comparison against decoded output in host byte
  // order.
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

}  // namespace

TEST_F(LoaderTest, WavReadsFormatDataAndSkipsOtherChunks) {
  const auto signal = IndexSignal(1000);
  WavOptions o;
  // The 3-byte "odd " payload puts the "data" chunk at an odd offset, so the loader must find it
  // by walking chunk sizes.
  o.extraChunks = {{"LIST", std::string(26, 'x')}, {"odd ", std::string(3, 'y')}};
  Write("a.wav", MakeWav(signal, o));
  GxSoundLoaderWav wav;
  ASSERT_TRUE(wav.Open(u"a.wav"));
  EXPECT_EQ(wav.GetType(), kSoundLoaderWav);
  EXPECT_EQ(wav.GetFormat().nChannels, 2);
  EXPECT_EQ(wav.GetFormat().nSamplesPerSec, 44100u);
  EXPECT_EQ(wav.GetFormat().nBlockAlign, 4);
  EXPECT_EQ(wav.GetLength(), 1000u);
  EXPECT_EQ(wav.GetDataSize(), 4000u);
  // 1000 * 1000 / 44100 = 22.67, truncated to 22.
  EXPECT_EQ(wav.GetLengthMs(), 22u);
  // Steps of 1332 bytes do not divide 4000: three full reads, then a 4-byte read.
  auto data = ReadAll(wav, 4000, 333 * 4);
  EXPECT_EQ(std::string(data.begin(), data.end()), Bytes(signal));
  EXPECT_TRUE(wav.IsEnd());
}

TEST_F(LoaderTest, WavSeekIsSampleAccurateUpToTheLength) {
  const auto signal = IndexSignal(1000);
  Write("a.wav", MakeWav(signal));
  GxSoundLoaderWav wav;
  ASSERT_TRUE(wav.Open(u"a.wav"));
  ASSERT_TRUE(wav.Seek(777));
  EXPECT_EQ(wav.Tell(), 777u);
  int16_t frame[2];
  uint32_t got = 0;
  ASSERT_TRUE(wav.Read(frame, 4, &got));
  EXPECT_EQ(FrameIndex(frame), 777);
  // Seeking to exactly the length is accepted and leaves nothing to read. One frame past it is
  // refused.
  EXPECT_TRUE(wav.Seek(1000));  // exactly the length: nothing left
  EXPECT_TRUE(wav.IsEnd());
  ASSERT_TRUE(wav.Read(frame, 4, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(wav.Seek(1001));
}

TEST_F(LoaderTest, LoopStartBeyondTheEndCountsAsZero) {
  Write("a.wav", MakeWav(IndexSignal(1000)));
  GxSoundLoaderWav wav;
  ASSERT_TRUE(wav.Open(u"a.wav"));
  wav.SetLoopStart(400);
  EXPECT_EQ(wav.GetLoopStart(), 400u);
  wav.SetLoopStart(1000);
  EXPECT_EQ(wav.GetLoopStart(), 1000u);
  wav.SetLoopStart(1001);
  // A loop start past the length resets to 0, while a start equal to the length is kept.
  EXPECT_EQ(wav.GetLoopStart(), 0u);
  EXPECT_EQ(wav.GetLoopEnd(), 1000u);
}

TEST_F(LoaderTest, DamagedWavFilesAreRefusedWithTheirMessage) {
  const std::string good = MakeWav(IndexSignal(100));
  WavOptions adpcm;
  adpcm.formatTag = 2;
  // 36 bytes hold the RIFF header and the full fmt chunk but no data chunk.
  std::string noData = good.substr(0, 36);  // RIFF, fmt, no data chunk
  std::string wrongMagic = good;
  // Byte 8 is the first letter of "WAVE".
  wrongMagic[8] = 'X';
  std::string zeroChannels = good;
  // Zeroes the low bytes of the channel count (byte 22) and the block align (byte 32).
  zeroChannels[22] = 0;
  zeroChannels[32] = 0;
  const std::string riff = "riffヘッダが見つかりません";
  const std::string pcm = "PCMWAVEFORMATヘッダが読み込めませんでした。未対応の形式です";
  const std::string data = "dataチャンクが見つかりません。ファイルが壊れています";
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty.wav", "", riff},
      {"short.wav", good.substr(0, 11), riff},
      {"magic.wav", wrongMagic, riff},
      {"adpcm.wav", MakeWav(IndexSignal(100), adpcm), pcm},
      {"fmtcut.wav", good.substr(0, 26), pcm},
      {"nochannels.wav", zeroChannels, pcm},
      {"nodata.wav", noData, data},
  };
  // A fresh LogCapture for each case keeps earlier messages from satisfying a later case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.bytes);
    LogCapture log;
    GxSoundLoaderWav wav;
    EXPECT_FALSE(wav.Open(GxUtf8ToUtf16(c.name)));
    EXPECT_FALSE(wav.IsOpen());
    EXPECT_TRUE(log.Contains("Error/GxSoundLoaderWav::Open " + c.message + "(" + c.name + ")\n")) << log.All();
  }
}

TEST_F(LoaderTest, TruncatedWavDataPlaysWhatItHoldsInWholeFrames) {
  const std::string good = MakeWav(IndexSignal(100));
  Write("cut.wav", good.substr(0, good.size() - 50));  // 12.5 frames short
  GxSoundLoaderWav wav;
  ASSERT_TRUE(wav.Open(u"cut.wav"));
  // 444 bytes minus 50 leave 350 data bytes, and 350 / 4 = 87.5, rounded down to 87 whole frames,
  // although the header still declares 400.
  EXPECT_EQ(wav.GetLength(), 87u);
  EXPECT_EQ(ReadAll(wav, 400).size(), 87u * 4);
}

TEST_F(LoaderTest, OggDecodesWithExactLengthAndSampleAccurateSeek) {
  const uint32_t frames = 30000;
  Write("s.ogg", MakeOgg(Sine(frames, 440.0, 44100, 12000), 2, 44100));
  GxSoundLoaderOgg ogg;
  ASSERT_TRUE(ogg.Open(u"s.ogg"));
  EXPECT_EQ(ogg.GetType(), kSoundLoaderOgg);
  EXPECT_EQ(ogg.GetLength(), frames);
  EXPECT_EQ(ogg.GetDataSize(), frames * 4);
  // 30000 * 1000 / 44100 = 680.
  EXPECT_EQ(ogg.GetLengthMs(), frames * 1000 / 44100);
  EXPECT_EQ(ogg.GetFormat().wBitsPerSample, 16);
  EXPECT_EQ(ogg.GetFormat().nBlockAlign, 4);
  const auto all = ReadAll(ogg, frames * 4, 1000 * 4);
  ASSERT_EQ(all.size(), frames * 4);
  EXPECT_TRUE(ogg.IsEnd() || ogg.Tell() == frames);
  // Each seek is checked against the bytes of the full decode at the same frame. This covers the
  // first frame, the second frame, a middle frame and the last frame.
  for (uint32_t at : {0u, 1u, 12345u, 29999u}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(ogg.Seek(at));
    EXPECT_EQ(ogg.Tell(), at);
    EXPECT_FALSE(ogg.IsEnd());
    const auto part = ReadAll(ogg, (frames - at) * 4, 777 * 4);
    ASSERT_EQ(part.size(), size_t(frames - at) * 4);
    EXPECT_EQ(0, std::memcmp(part.data(), all.data() + size_t(at) * 4, part.size()));
  }
  EXPECT_TRUE(ogg.Seek(frames));
  EXPECT_FALSE(ogg.Seek(frames + 1));
}

TEST_F(LoaderTest, DamagedOggFilesAreRefusedAndNeverCrash) {
  const std::string good = MakeOgg(Sine(20000, 300.0, 22050, 8000), 2, 22050);
  std::string badHeader = good;
  // Flipping bits inside the header packet makes the file unreadable as Vorbis without changing
  // its length.
  badHeader[30] ^= 0x55;  // inside the identification header packet
  Write("empty.ogg", "");
  Write("garbage.ogg", std::string(5000, '\x5a'));
  Write("header.ogg", badHeader);
  for (const char* name : {"empty.ogg", "garbage.ogg", "header.ogg"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    GxSoundLoaderOgg ogg;
    EXPECT_FALSE(ogg.Open(GxUtf8ToUtf16(name)));
    EXPECT_FALSE(ogg.IsOpen());
    EXPECT_TRUE(log.Contains("Error/GxSoundLoaderOgg::OpenStream ファイルのオープンに失敗しました\n")) << log.All();
  }
  {
    LogCapture log;
    GxSoundLoaderOgg ogg;
    // A file that cannot be opened logs through Open with its name. Files that exist but are not
    // valid Vorbis log through OpenStream without a name.
    EXPECT_FALSE(ogg.Open(u"missing.ogg"));
    EXPECT_TRUE(log.Contains("Error/GxSoundLoaderOgg::Open ファイルのオープンに失敗しました(missing.ogg)\n"));
  }
  // Cut anywhere: either refused or decodable to its end without a crash.
  for (size_t cut : {size_t(60), good.size() / 3, good.size() / 2, good.size() - 7}) {
    SCOPED_TRACE(cut);
    Write("cut.ogg", good.substr(0, cut));
    GxSoundLoaderOgg ogg;
    // A cut file may be refused; only opened ones are exercised.
    if (!ogg.Open(u"cut.ogg")) continue;
    const auto data = ReadAll(ogg, ogg.GetDataSize() + 4096);
    // The reader must stop at its own declared size even when asked for 4096 bytes more.
    EXPECT_LE(data.size(), size_t(ogg.GetDataSize()));
    EXPECT_TRUE(ogg.IsEnd());
    // The seek result and the data are ignored; this step only has to run without crashing.
    ogg.Seek(ogg.GetLength() / 2);
    ReadAll(ogg, 4096);
  }
}

TEST_F(LoaderTest, LoaderChosenByEndingInAnyCase) {
  Write("a.WAV", MakeWav(IndexSignal(10)));
  Write("b.Ogg", MakeOgg(Sine(5000, 200, 44100, 5000), 2, 44100));
  // This file holds valid WAVE data, yet it is refused: the loader is chosen by the file name's
  // ending, not by its content.
  Write("c.mp3", MakeWav(IndexSignal(10)));
  auto a = GxCreateSoundLoader(u"a.WAV");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetType(), kSoundLoaderWav);
  auto b = GxCreateSoundLoader(u"b.Ogg");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetType(), kSoundLoaderOgg);
  EXPECT_FALSE(GxCreateSoundLoader(u"c.mp3"));
}

TEST_F(LoaderTest, WavDataDecodesWholeSoundsAndFeedsTheMemoryLoader) {
  const auto signal = IndexSignal(3000);
  Write("Sounds/A.wav", MakeWav(signal));
  GxWavData data;
  ASSERT_TRUE(data.CreateFromFile(u"Sounds/A.wav"));
  // The stored name is the given path in lower case.
  EXPECT_EQ(data.GetName(), u"sounds/a.wav");
  EXPECT_EQ(data.GetRefCount(), 1);
  EXPECT_EQ(data.GetLength(), 3000u);
  EXPECT_EQ(data.GetSize(), 12000u);
  // 3000 * 1000 / 44100 = 68.03, truncated to 68.
  EXPECT_EQ(data.GetLengthMs(), 68u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()), Bytes(signal));

  GxSoundLoaderMemory mem;
  ASSERT_TRUE(mem.Open(&data));
  EXPECT_EQ(data.GetRefCount(), 2);  // the open loader holds the sound
  EXPECT_EQ(mem.GetLength(), 3000u);
  ASSERT_TRUE(mem.Seek(2999));
  int16_t frame[2];
  uint32_t got = 0;
  ASSERT_TRUE(mem.Read(frame, 4, &got));
  EXPECT_EQ(FrameIndex(frame), 2999);
  // Reading the last frame after Seek(2999) reaches the end.
  EXPECT_TRUE(mem.IsEnd());
  EXPECT_TRUE(mem.Seek(3000));
  EXPECT_FALSE(mem.Seek(3001));
  mem.Close();
  EXPECT_EQ(data.GetRefCount(), 1);

  GxSoundLoaderMemory empty;
  GxWavData nothing;
  // Sound data that was never created, and a null pointer, are both refused.
  EXPECT_FALSE(empty.Open(&nothing));
  EXPECT_FALSE(empty.Open(nullptr));
}

TEST_F(LoaderTest, WavDataFromOggAndUnsupportedEndings) {
  Write("s.ogg", MakeOgg(Sine(10000, 500, 44100, 9000), 2, 44100));
  GxWavData ogg;
  // Accepts a narrow path here, and decodes Ogg to 10000 frames * 4 bytes = 40000.
  ASSERT_TRUE(ogg.CreateFromFile("s.ogg"));
  EXPECT_EQ(ogg.GetSize(), 40000u);
  EXPECT_EQ(ogg.GetLength(), 10000u);
  LogCapture log;
  GxWavData other;
  EXPECT_FALSE(other.CreateFromFile(u"x.aiff"));
  EXPECT_TRUE(log.Contains("Error/GxWavData::Create 未対応の形式です(x.aiff)\n"));
}

TEST_F(LoaderTest, GetSampleForEachLayout) {
  struct Case {
    int channels, bits;
    std::vector<int16_t> samples;
    int16_t left, right;
  } cases[] = {
      {1, 16, {1234, -5}, -5, -5},
      {2, 16, {0, 0, 300, -300}, 300, -300},
      {1, 8, {0x4000, 0x7f00}, 32639, 32639},          // byte 255
      {2, 8, {0, 0, -0x8000, 0x0100}, -32768, 257},  // bytes 0 and 129
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    WavOptions o;
    o.channels = c.channels;
    o.bits = c.bits;
    const std::string name = "g" + std::to_string(n++) + ".wav";
    Write(name, MakeWav(c.samples, o));
    GxWavData d;
    ASSERT_TRUE(d.CreateFromFile(GxUtf8ToUtf16(name)));
    int16_t l = 0, r = 0;
    // Reads frame 1. In mono that is the second sample, copied to both sides. In stereo it is the
    // second pair. The 8-bit rows expect the values listed for those bytes.
    d.GetSample(&l, &r, 1);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(r, c.right);
    d.GetSample(&l, &r, 99);  // beyond the data: silence
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
  }
}

// A header whose frame size is too small for its channels and sample size
// (found by fuzzing) reads no sample instead of past the data.
TEST_F(LoaderTest, GetSampleNeverReadsPastAFrameOfAnInconsistentHeader) {
  std::string bytes = MakeWav(IndexSignal(4));
  bytes[32] = 2;  // block align 2 for two 16-bit channels
  Write("bad.wav", bytes);
  GxWavData d;
  ASSERT_TRUE(d.CreateFromFile(u"bad.wav"));
  // 16 data bytes divided by a block align of 2 give 8 frames.
  EXPECT_EQ(d.GetLength(), 8u);
  int16_t l = 1, r = 1;
  // Frame 7 starts at byte 14, and two 16-bit channels would need bytes 14 to 17, past the 16-byte
  // data, so both sides come back as 0.
  d.GetSample(&l, &r, 7);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 0);
}
