// Small generated sounds for the audio tests: WAVE files built byte by byte
// and Ogg Vorbis files encoded with libvorbisenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tess_audio_test {

struct WavOptions {
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  int formatTag = 1;
  // chunks put between "fmt " and "data" (identifier + payload)
  std::vector<std::pair<std::string, std::string>> extraChunks;
};

// interleaved 16-bit samples (8-bit files take the high byte + 128)
std::string MakeWav(const std::vector<int16_t>& samples, const WavOptions& options = {});
std::string MakeOgg(const std::vector<int16_t>& samples, int channels, int rate, float quality = 0.4f);

// A stereo signal whose frames name their own index: left = index & 0x7fff,
// right = index >> 15 (plus an offset so that no frame is silent).
std::vector<int16_t> IndexSignal(uint32_t frames, uint32_t first = 0);
// Decodes the index of a stereo output frame made by IndexSignal (-1: silence).
int64_t FrameIndex(const int16_t* frame);
// A constant stereo signal.
std::vector<int16_t> Constant(uint32_t frames, int16_t left, int16_t right);
// A stereo sine.
std::vector<int16_t> Sine(uint32_t frames, double hz, int rate, double amplitude);

}  // namespace tess_audio_test

#include "base/log.h"

namespace tess_audio_test {

// Collects the error and warning lines written while it lives (slight
// errors included).
class LogCapture : public GxDebugListenerBase {
 public:
  LogCapture();
  ~LogCapture() override;
  void OnLogText(const char16_t* text, int level) override { m_Lines.push_back(GxUtf16ToUtf8(text)); }
  bool Contains(const std::string& utf8) const;
  std::string All() const;
  void Clear() { m_Lines.clear(); }

 private:
  std::vector<std::string> m_Lines;
  GxDebugListenerBase* m_pOld;
  bool m_OldSuppress;
};

}  // namespace tess_audio_test
