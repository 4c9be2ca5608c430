/*
 * Builds test sounds in memory and captures log output for the audio tests. MakeWav writes a
 * RIFF/WAVE file byte by byte, and MakeOgg encodes interleaved 16-bit samples to Ogg Vorbis
 * through libvorbisenc. IndexSignal writes each frame's own index into its samples, and FrameIndex
 * reads it back, so a test can check exactly which frame reached an output. LogCapture installs
 * itself as the log listener for its lifetime and restores the previous listener and slight-error
 * setting when it is destroyed.
 */
#include "sound_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace tess_audio_test {
namespace {
// Little-endian, lowest byte first, as RIFF requires: 16 becomes the bytes 10 00 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char(v >> 8));
}
}  // namespace

// The sample payload is built first so that its size is known for the "data" header. With no extra
// chunks, the format tag sits at byte 20, the channels at 22, the rate at 24, the block align at
// 32 and the bits at 34, and "data" starts at 36; the loader tests patch and cut files at these
// offsets.
std::string MakeWav(const std::vector<int16_t>& samples, const WavOptions& o) {
  std::string data;
  for (int16_t v : samples) {
    if (o.bits == 8) {
      // Keeps the high byte and shifts it to unsigned: 0x7f00 gives 127 + 128 = 255, and -0x8000
      // gives 0.
      data.push_back(char(uint8_t((v >> 8) + 128)));
    } else {
      Put16(data, uint16_t(v));
    }
  }
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, 16);
  // Bytes per frame: 2 channels * 16 bits / 8 = 4, so the byte rate written next is 44100 * 4 =
  // 176400.
  const int align = o.channels * o.bits / 8;
  Put16(body, uint16_t(o.formatTag));
  Put16(body, uint16_t(o.channels));
  Put32(body, uint32_t(o.rate));
  Put32(body, uint32_t(o.rate * align));
  Put16(body, uint16_t(align));
  Put16(body, uint16_t(o.bits));
  // Each payload is written as given, with no pad byte after an odd size, so the 3-byte chunk in
  // the loader test leaves the next chunk at an odd offset.
  for (const auto& [id, payload] : o.extraChunks) {
    body += id;
    Put32(body, uint32_t(payload.size()));
    body += payload;
  }
  body += "data";
  Put32(body, uint32_t(data.size()));
  body += data;
  // The RIFF size counts everything after the size field, which is exactly body.
  std::string out = "RIFF";
  Put32(out, uint32_t(body.size()));
  return out + body;
}

// Samples are interleaved, and a trailing partial frame is dropped by the division below. Header
// packets go out on pages of their own. Audio is then fed in blocks until the encoder emits a page
// marked end of stream.
std::string MakeOgg(const std::vector<int16_t>& samples, int channels, int rate, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, quality);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  std::string out;
  auto writePage = [&](const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
  };
  ogg_packet header, comm, code;
  // The three Vorbis header packets are flushed to pages before any audio, so the first audio
  // packet begins on a new page.
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  while (ogg_stream_flush(&os, &og) != 0) writePage(og);

  const size_t frames = samples.size() / size_t(channels);
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    // At most 1024 frames per pass: 30000 frames take 29 full passes and one of 304, and then a
    // pass with n == 0 ends the input.
    const size_t n = std::min<size_t>(1024, frames - pos);
    if (n == 0) {
      // Writing zero frames tells the encoder the input is over, so it emits its last packets and
      // the final page carries the eos flag.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i) {
        // Converts de-interleaved samples to floats in [-1, 1): -32768 becomes -1.0.
        for (int c = 0; c < channels; ++c) buf[c][i] = samples[(pos + i) * size_t(channels) + size_t(c)] / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, int(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // If the last pass produced no eos page through pageout, whatever is buffered is flushed and
    // the loop stops, so it cannot spin forever.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) writePage(og);
      eos = true;
    }
  }
  // State is released in the reverse order of initialisation.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// For frame i, left = (i & 0x3fff) + 1 and right = (i >> 14) + 1. Both are at least 1, so no frame
// is all zeros. For example, i = 777 gives (778, 1), and i = 20000 gives (3617, 2).
std::vector<int16_t> IndexSignal(uint32_t frames, uint32_t first) {
  std::vector<int16_t> s;
  s.reserve(size_t(frames) * 2);
  for (uint32_t i = first; i < first + frames; ++i) {
    s.push_back(int16_t((i & 0x3fff) + 1));
    s.push_back(int16_t((i >> 14) + 1));
  }
  return s;
}

// Undoes IndexSignal: (2, 3617) gives (1 << 14) | 3616 = 20000. A zero or negative sample, such as
// silence or a mixed-down value, gives -1.
int64_t FrameIndex(const int16_t* frame) {
  if (frame[0] <= 0 || frame[1] <= 0) return -1;
  return (int64_t(frame[1] - 1) << 14) | int64_t(frame[0] - 1);
}

std::vector<int16_t> Constant(uint32_t frames, int16_t left, int16_t right) {
  std::vector<int16_t> s;
  s.reserve(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    s.push_back(left);
    s.push_back(right);
  }
  return s;
}

// Writes the same rounded value to both channels. Amplitude is in sample units; the tests pass
// 5000 to 12000.
std::vector<int16_t> Sine(uint32_t frames, double hz, int rate, double amplitude) {
  std::vector<int16_t> s;
  s.reserve(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lrint(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

}  // namespace tess_audio_test

namespace tess_audio_test {

// The previous listener and flag are read before they are replaced, so nested captures unwind
// correctly only when destroyed in reverse order.
LogCapture::LogCapture() : m_pOld(GetListener()), m_OldSuppress(GetSuppressSlightErrors()) {
  SetSuppressSlightErrors(false);
  SetListener(this);
}

// Restores both settings, so lines logged after destruction go back to the previous listener.
LogCapture::~LogCapture() {
  SetListener(m_pOld);
  SetSuppressSlightErrors(m_OldSuppress);
}

// Matches a substring within a single captured entry, so an expected message must arrive in one
// OnLogText call.
bool LogCapture::Contains(const std::string& utf8) const {
  for (const auto& l : m_Lines) {
    if (l.find(utf8) != std::string::npos) return true;
  }
  return false;
}

// Joins the entries with no separator; the tests use it only as a failure message.
std::string LogCapture::All() const {
  std::string s;
  for (const auto& l : m_Lines) s += l;
  return s;
}

}  // namespace tess_audio_test
