/*
 * Maps a path's extension to a movie subtype and names each subtype, and implements
 * GxMovieSourceFilterFile: a reader over the file layer whose calls all take one lock and that
 * keeps its own byte position. Open can give a rate limit; ReadAt then sleeps until the bytes it
 * returns are due at that rate, counted from Open, and SizeAvailable reports only the bytes due so
 * far.
 */
#include "movie/movie_source.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

struct ExtensionRow {
  const char16_t* extension;
  GxMovieSubtype subtype;
};

// Entries are matched in order against the lowercased extension; the first equal one wins.
const ExtensionRow kExtensions[] = {
    {u".avi", GxMovieSubtype::Avi},
    {u".mpg", GxMovieSubtype::MPEG1System},
    {u".mpeg", GxMovieSubtype::MPEG1System},
    {u".mpv", GxMovieSubtype::MPEG1Video},
    {u".dat", GxMovieSubtype::MPEG1VideoCD},
    {u".mov", GxMovieSubtype::QTMovie},
    {u".mpa", GxMovieSubtype::MPEG1Audio},
    {u".wav", GxMovieSubtype::Wave},
    {u".asf", GxMovieSubtype::Asf},
    {u".wmv", GxMovieSubtype::Asf},
    {u".mpg2", GxMovieSubtype::MPEG2Video},
    // current containers the decoder plays as well
    {u".mp4", GxMovieSubtype::MP4},
    {u".webm", GxMovieSubtype::WebM},
    {u".mkv", GxMovieSubtype::Matroska},
    {u".ogv", GxMovieSubtype::Ogg},
};

}  // namespace

GxString GxMovieExtensionOf(GxStringView path) {
  // Any separator after the last dot means there is no extension: "dir.x/movie" stops at '/' and
  // yields an empty string, while "Clip.MP4" yields ".mp4".
  const size_t at = path.find_last_of(u".\\/:");
  if (at == GxStringView::npos || path[at] != u'.') return GxString();
  return GxToLowerAscii(path.substr(at));
}

GxMovieSubtype GxMovieSubtypeOf(GxStringView path) {
  const GxString ext = GxMovieExtensionOf(path);
  for (const ExtensionRow& row : kExtensions) {
    if (ext == row.extension) return row.subtype;
  }
  return GxMovieSubtype::None;
}

const char16_t* GxMovieSubtypeName(GxMovieSubtype subtype) {
  switch (subtype) {
    case GxMovieSubtype::None: return u"none";
    case GxMovieSubtype::Avi: return u"MEDIASUBTYPE_Avi";
    case GxMovieSubtype::MPEG1System: return u"MEDIASUBTYPE_MPEG1System";
    case GxMovieSubtype::MPEG1Video: return u"MEDIASUBTYPE_MPEG1Video";
    case GxMovieSubtype::MPEG1VideoCD: return u"MEDIASUBTYPE_MPEG1VideoCD";
    case GxMovieSubtype::QTMovie: return u"MEDIASUBTYPE_QTMovie";
    case GxMovieSubtype::MPEG1Audio: return u"MEDIASUBTYPE_MPEG1Audio";
    case GxMovieSubtype::Wave: return u"MEDIASUBTYPE_WAVE";
    case GxMovieSubtype::Asf: return u"MEDIASUBTYPE_Asf";
    case GxMovieSubtype::MPEG2Video: return u"MEDIASUBTYPE_MPEG2_VIDEO";
    case GxMovieSubtype::MP4: return u"MP4";
    case GxMovieSubtype::WebM: return u"WebM";
    case GxMovieSubtype::Matroska: return u"Matroska";
    case GxMovieSubtype::Ogg: return u"Ogg";
  }
  // Reached only by a value outside the enum's named cases.
  return u"none";
}

GxMovieSourceFilterFile::~GxMovieSourceFilterFile() { Close(); }

// Any earlier file is closed first, and the clock restarts, so a reopened file is throttled from
// zero again; a rateLimit of 0 means no limit.
bool GxMovieSourceFilterFile::Open(const GxString& path, uint32_t rateLimit) {
  GxMutexScopedLock l(m_Lock);
  CloseFile(m_File);
  m_Position = 0;
  m_Rate = rateLimit ? rateLimit : kNoRateLimit;
  m_StartTime = GxTimeMs();
  return OpenFile(m_File, path);
}

void GxMovieSourceFilterFile::Close() {
  GxMutexScopedLock l(m_Lock);
  CloseFile(m_File);
  m_Position = 0;
}

bool GxMovieSourceFilterFile::IsOpen() {
  GxMutexScopedLock l(m_Lock);
  return m_File.IsOpen();
}

bool GxMovieSourceFilterFile::SetPointer(int64_t position) {
  GxMutexScopedLock l(m_Lock);
  // Positions from 2^32 up are refused; the file's size itself is accepted and leaves the next
  // read at its end.
  if (!m_File.IsOpen() || position < 0 || position >= (int64_t(1) << 32) || position > int64_t(m_File.GetSize()))
    return false;
  if (!FileSeek(m_File, position, 0)) return false;
  m_Position = uint64_t(position);
  return true;
}

bool GxMovieSourceFilterFile::ReadAt(uint8_t* buffer, uint32_t count, uint32_t* read) {
  GxMutexScopedLock l(m_Lock);
  if (read) *read = 0;
  if (!m_File.IsOpen()) return false;
  const uint64_t size = m_File.GetSize();
  // At or past the end, the read succeeds with zero bytes.
  if (m_Position >= size) return true;
  count = uint32_t(std::min<uint64_t>(count, size - m_Position));
  if (m_Rate != kNoRateLimit) {
    // m_Rate is bytes per millisecond: at 100, reading 1000 bytes from position 0 is due 10 ms
    // after Open, and the loop sleeps in steps of at most 10 ms until then.
    const uint64_t due = (m_Position + count) / m_Rate;
    for (;;) {
      const uint32_t elapsed = GxTimeMs() - m_StartTime;
      if (elapsed >= due) break;
      GxSleepMs(uint32_t(std::min<uint64_t>(due - elapsed, 10)));
    }
  }
  // the layer reads from its own position: keep the two in step
  if (m_File.GetPosition() != m_Position && !FileSeek(m_File, int64_t(m_Position), 0)) return false;
  const uint32_t got = count ? FileRead(buffer, count, m_File) : 0;
  // A short read fails without moving m_Position.
  if (got != count) return false;
  m_Position += got;
  if (read) *read = got;
  return true;
}

int64_t GxMovieSourceFilterFile::SizeAvailable(int64_t* available) {
  GxMutexScopedLock l(m_Lock);
  const int64_t size = m_File.IsOpen() ? int64_t(m_File.GetSize()) : 0;
  if (available) {
    if (m_Rate == kNoRateLimit) {
      *available = size;
    } else {
      *available = std::min<int64_t>(size, int64_t(uint32_t(GxTimeMs() - m_StartTime)) * m_Rate);
    }
  }
  return size;
}

int64_t GxMovieSourceFilterFile::Read(uint8_t* buffer, int64_t count) {
  if (count <= 0) return 0;
  uint32_t got = 0;
  // One call reads at most 2^30 bytes; a failure returns -1.
  if (!ReadAt(buffer, uint32_t(std::min<int64_t>(count, 1 << 30)), &got)) return -1;
  return got;
}
