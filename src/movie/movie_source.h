// What a movie is read from and how its type is told: the file-type table
// by extension, and GxMovieSourceFilterFile, the byte source over the
// engine's file layer (loose files and pack entries alike) that the decoder
// reads on the movie's worker thread. See docs/movie.md.
#pragma once

#include <cstdint>

#include "base/gxstring.h"
#include "base/mutex.h"
#include "content/file.h"
#include "platform/movie_decoder.h"

// The media subtypes of the file-type table (the names say what the
// extension promises; the decoder looks at the bytes themselves).
enum class GxMovieSubtype {
  None,
  Avi,
  MPEG1System,
  MPEG1Video,
  MPEG1VideoCD,
  QTMovie,
  MPEG1Audio,
  Wave,
  Asf,
  MPEG2Video,
  // beyond the classic table: current containers
  MP4,
  WebM,
  Matroska,
  Ogg,
};

// The extension: the text from the last '.', '\', '/' or ':' to the end when
// that character is a dot, else empty; A-Z lower-cased.
GxString GxMovieExtensionOf(GxStringView path);
// The subtype of a file name; None refuses the file.
GxMovieSubtype GxMovieSubtypeOf(GxStringView path);
const char16_t* GxMovieSubtypeName(GxMovieSubtype subtype);

class GxMovieSourceFilterFile : public GxMovieByteSource {
 public:
  static constexpr uint32_t kNoRateLimit = 0xFFFFFFFFu;

  GxMovieSourceFilterFile() = default;
  ~GxMovieSourceFilterFile() override;

  // Opens the file through the file layer; false when it exists nowhere.
  bool Open(const GxString& path, uint32_t rateLimit = kNoRateLimit);
  void Close();
  bool IsOpen();

  // Refused when the file is not open, the position is negative, 2^32 or
  // more, beyond the file size, or the seek fails.
  bool SetPointer(int64_t position);
  // Reads count bytes at the position (cut at the end); false on a read
  // error. A rate limit (bytes per millisecond) holds reads back to that
  // pace since the source was opened.
  bool ReadAt(uint8_t* buffer, uint32_t count, uint32_t* read);
  // The file size; available: what the rate limit has let through so far.
  int64_t SizeAvailable(int64_t* available);
  uint32_t Alignment() const { return 1; }
  void Lock() { m_Lock.Lock(); }
  void Unlock() { m_Lock.Unlock(); }

  // The decoder's view (GxMovieByteSource).
  int64_t Read(uint8_t* buffer, int64_t count) override;
  bool Seek(int64_t position) override { return SetPointer(position); }
  int64_t Size() override { return SizeAvailable(nullptr); }

 private:
  GxFileHandle m_File;
  GxMutex m_Lock;
  uint64_t m_Position = 0;
  uint32_t m_Rate = kNoRateLimit;
  uint32_t m_StartTime = 0;
};
