// The movie decoder interface: demuxes and decodes one movie file, read
// through a byte source that the caller supplies (the engine's file layer,
// so movies may lie inside packs), into BGR pictures and 44.1 kHz stereo
// sound, each with its time stamp. The FFmpeg backend lives in ffmpeg/; the
// movie library (src/movie) drives it from its worker thread. See
// docs/movie.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the decoder reads. Called only from the thread that decodes.
class GxMovieByteSource {
 public:
  virtual ~GxMovieByteSource() = default;
  // Bytes read into buffer (0 at the end), or -1 on a read error.
  virtual int64_t Read(uint8_t* buffer, int64_t count) = 0;
  // Moves the read position; false when the position is refused.
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Size() = 0;
};

// The sound format every decoder delivers: the engine's output rate,
// interleaved stereo, signed 16-bit.
constexpr int kGxMovieAudioRate = 44100;
constexpr int kGxMovieAudioChannels = 2;

struct GxMovieInfo {
  bool hasVideo = false;
  bool hasAudio = false;
  int width = 0, height = 0;
  double frameRate = 0;  // nominal pictures per second, 0 when unknown
  double duration = 0;   // seconds, 0 when the container does not say
  std::string container;  // demuxer name, for messages
  std::string videoCodec, audioCodec;
};

// One picture: B, G, R byte triples, rows top to bottom, each row padded to
// a multiple of 4 bytes (stride = (width x 3 + 3) with the two low bits
// cleared).
struct GxMovieVideoFrame {
  double pts = 0;       // seconds from the start of the movie
  double duration = 0;  // seconds until the next picture is due
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bgr;
};

// A run of sound frames (interleaved stereo, 16-bit).
struct GxMovieAudioChunk {
  double pts = 0;  // seconds from the start of the movie of the first frame
  uint32_t frames = 0;
  std::vector<int16_t> samples;
};

enum class GxMovieDecodeResult { Video, Audio, End, Error };

// Why a call failed: the library's error code (negative, 0 when none) and
// its text, for the log.
struct GxMovieDecoderError {
  int32_t code = 0;
  std::string text;
};

class GxMovieDecoder {
 public:
  virtual ~GxMovieDecoder() = default;

  // Opens the container and the decoders of its first video and first audio
  // stream. False with a reason (for the log) when nothing playable is found.
  virtual bool Open(GxMovieByteSource* source, GxMovieDecoderError* error) = 0;
  virtual const GxMovieInfo& GetInfo() const = 0;

  // Positions the demuxer at or before the time; pictures and sound before
  // it still come out (the caller shows what is due at its clock).
  virtual bool Seek(double seconds) = 0;
  // The sound is resampled so that it plays `ratio` times as fast (and as
  // high) at the output rate: playback rates other than 1.
  virtual void SetAudioSpeed(double ratio) = 0;

  // Decodes until one picture or one run of sound is ready. Video fills
  // video, Audio fills audio (the buffers are reused); End after the last
  // one; Error on damaged data that stops the movie (the reason is in
  // error). Never blocks on anything but the byte source.
  virtual GxMovieDecodeResult Decode(GxMovieVideoFrame& video, GxMovieAudioChunk& audio,
                                     GxMovieDecoderError* error) = 0;

  // Makes a Decode running on another thread return soon (with Error or
  // End); safe from any thread. Used when a channel closes mid-decode.
  virtual void Interrupt() = 0;
};

// The FFmpeg decoder (libavformat, libavcodec, libswscale, libswresample).
std::unique_ptr<GxMovieDecoder> GxCreateMovieDecoder();
// The decoding library's version, for the device log.
const char* GxMovieDecoderVersion();
