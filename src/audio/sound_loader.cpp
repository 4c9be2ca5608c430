/*
 * Reads sound as raw little-endian PCM behind one interface. The WAVE loader parses the RIFF
 * header and finds the data chunk. The Ogg loader hands the file to libvorbisfile through static
 * callbacks and decodes to signed 16-bit samples. The memory loader serves bytes from a GxWavData
 * on which it holds a reference. All three count Seek, Tell and lengths in frames but Read in
 * bytes, and each Open calls Close first so a loader can be reopened; CreateFromFile drains a
 * loader into one buffer that GetSample then reads frame by frame.
 */
#include "audio/sound_loader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "platform/clock.h"

namespace {

// RIFF stores its integers little-endian; assembling them byte by byte gives the same result on
// any host byte order.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// Only name is lower-cased, so ending must already be lower-case: "Music.OGG" matches u".ogg", but
// no name matches u".OGG".
bool GxSoundNameEndsWith(const GxString& name, const char16_t* ending) {
  GxString lower = GxToLowerAscii(name);
  GxStringView e(ending);
  return lower.size() >= e.size() && GxStringView(lower).substr(lower.size() - e.size()) == e;
}

// ---------------------------------------------------------------- WAVE

bool GxSoundLoaderWav::Open(const GxString& name) {
  // Close first so that reopening drops the previous file and resets the counters before anything
  // new is read.
  Close();
  if (!OpenFile(m_File, name)) {
    LogWarning(u"Error/GxSoundLoaderWav::Open riffヘッダが見つかりません(%s)\n", name);
    return false;
  }
  // Every later error logs with the name and closes the file opened above, so a failed Open always
  // leaves the loader closed.
  auto fail = [&](const char16_t* message) {
    LogWarning(message, name);
    Close();
    return false;
  };
  // The 20 bytes are "RIFF", its size, "WAVE", "fmt " and the fmt size; a file whose first chunk
  // is not "fmt " is refused.
  uint8_t head[20];
  if (FileRead(head, 20, m_File) != 20 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0 || std::memcmp(head + 12, "fmt ", 4) != 0) {
    return fail(u"Error/GxSoundLoaderWav::Open riffヘッダが見つかりません(%s)\n");
  }
  // riffSize counts the bytes after the first 8. fmtSize is used only to find the next chunk, so
  // longer fmt records are skipped past.
  const uint64_t riffSize = Le32(head + 4);
  const uint64_t fmtSize = Le32(head + 16);
  uint8_t fmt[16];
  const char16_t* kUnsupported =
      u"Error/GxSoundLoaderWav::Open PCMWAVEFORMATヘッダが読み込めませんでした。未対応の形式です(%s)\n";
  // Only the first 16 fmt bytes are read, and only tag 1 (integer PCM) is accepted.
  if (FileRead(fmt, 16, m_File) != 16 || Le16(fmt) != 1) return fail(kUnsupported);
  m_Format.wFormatTag = 1;
  m_Format.nChannels = Le16(fmt + 2);
  m_Format.nSamplesPerSec = Le32(fmt + 4);
  m_Format.nAvgBytesPerSec = Le32(fmt + 8);
  m_Format.nBlockAlign = Le16(fmt + 12);
  m_Format.wBitsPerSample = Le16(fmt + 14);
  m_Format.cbSize = 0;
  // A format without channels, rate or frame size cannot be played or measured.
  if (m_Format.nChannels == 0 || m_Format.nBlockAlign == 0 || m_Format.nSamplesPerSec == 0) {
    return fail(kUnsupported);
  }

  const uint64_t fileSize = m_File.GetSize();
  // The next chunk begins after the 12-byte RIFF header, the 8-byte fmt header and the fmt body:
  // with fmtSize 16 the walk starts at 36.
  uint64_t offset = 20 + fmtSize;
  bool found = false;
  // The walk ends at the end of the RIFF payload (riffSize + 8 bytes into the file), or earlier if
  // a seek or header read fails.
  while (offset < riffSize + 8) {
    uint8_t chunk[8];
    if (!FileSeek(m_File, int64_t(offset), 0) || FileRead(chunk, 8, m_File) != 8) break;
    const uint64_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      m_DataOffset = uint32_t(offset + 8);
      // A truncated file plays what it holds, in whole frames.
      uint64_t avail = fileSize > offset + 8 ? fileSize - (offset + 8) : 0;
      uint64_t dataSize = std::min(size, avail);
      dataSize -= dataSize % m_Format.nBlockAlign;
      m_DataSize = uint32_t(dataSize);
      found = true;
      break;
    }
    // Each chunk takes 8 header bytes plus its size.
    offset += size + 8;
  }
  if (!found) {
    return fail(u"Error/GxSoundLoaderWav::Open dataチャンクが見つかりません。ファイルが壊れています(%s)\n");
  }
  m_Remaining = m_DataSize;
  m_LoopStart = 0;
  // Leaves the file positioned on the first sample, where Read begins.
  FileSeek(m_File, m_DataOffset, 0);
  return true;
}

void GxSoundLoaderWav::Close() {
  if (m_File.IsOpen()) CloseFile(m_File);
  m_DataOffset = m_DataSize = m_Remaining = 0;
}

// Returns true even at the end, with *read 0; false only when no file is open. A short read from
// the file sets m_Remaining to 0, so IsEnd turns true.
bool GxSoundLoaderWav::Read(void* dest, uint32_t bytes, uint32_t* read) {
  if (read) *read = 0;
  if (!m_File.IsOpen()) return false;
  uint32_t n = std::min(m_Remaining, bytes);
  uint32_t got = n ? FileRead(dest, n, m_File) : 0;
  m_Remaining -= got;
  if (got < n) m_Remaining = 0;  // the file ended early
  if (read) *read = got;
  return true;
}

// sample is a frame index. Seeking exactly to the end is allowed and leaves nothing to read.
bool GxSoundLoaderWav::Seek(uint32_t sample) {
  if (!m_File.IsOpen()) return false;
  uint64_t bytes = uint64_t(sample) * m_Format.nBlockAlign;
  if (bytes > m_DataSize) return false;
  if (!FileSeek(m_File, int64_t(m_DataOffset + bytes), 0)) return false;
  m_Remaining = m_DataSize - uint32_t(bytes);
  return true;
}

// Tell is derived from the bytes already consumed: 4000 bytes of 4-byte frames give 1000.
uint32_t GxSoundLoaderWav::Tell() {
  return m_Format.nBlockAlign ? (m_DataSize - m_Remaining) / m_Format.nBlockAlign : 0;
}

uint32_t GxSoundLoaderWav::GetLength() const {
  return m_Format.nBlockAlign ? m_DataSize / m_Format.nBlockAlign : 0;
}

// The product is widened to 64 bits before the multiplication by 1000: 176400 bytes of 4-byte
// frames at 44100 Hz give 1000 ms.
uint32_t GxSoundLoaderWav::GetLengthMs() const {
  if (!m_Format.nSamplesPerSec || !m_Format.nBlockAlign) return 0;
  return uint32_t(uint64_t(m_DataSize) * 1000 / m_Format.nBlockAlign / m_Format.nSamplesPerSec);
}

// ---------------------------------------------------------------- Ogg Vorbis

GxSoundLoaderOgg::GxSoundLoaderOgg() = default;
GxSoundLoaderOgg::~GxSoundLoaderOgg() { Close(); }

// size*count is capped at 2^31-1 to fit FileRead's 32-bit count. The division returns whole items,
// as fread does, dropping the bytes of a partial item from the count.
size_t GxSoundLoaderOgg::CallbackRead(void* ptr, size_t size, size_t count, void* source) {
  auto* file = static_cast<GxFileHandle*>(source);
  if (!file || !file->IsOpen() || size == 0) return 0;
  uint64_t want = uint64_t(size) * count;
  if (want > 0x7fffffff) want = 0x7fffffff;
  return FileRead(ptr, uint32_t(want), *file) / size;
}

// The decoder passes origins 0 to 2 (set, current, end), and it expects 0 on success and -1 on
// failure.
int GxSoundLoaderOgg::CallbackSeek(void* source, int64_t offset, int origin) {
  auto* file = static_cast<GxFileHandle*>(source);
  if (!file || !file->IsOpen() || origin < 0 || origin > 2 || !FileSeek(*file, offset, origin)) {
    LogWarning(u"Error/GxSoundLoaderOgg::CallbackSeek Failed\n");
    return -1;
  }
  return 0;
}

// ov_clear calls this, so the file is already closed when Close reaches its own IsOpen check.
int GxSoundLoaderOgg::CallbackClose(void* source) {
  auto* file = static_cast<GxFileHandle*>(source);
  if (!file || !file->IsOpen()) return -1;
  CloseFile(*file);
  return 0;
}

long GxSoundLoaderOgg::CallbackTell(void* source) {
  auto* file = static_cast<GxFileHandle*>(source);
  if (!file || !file->IsOpen()) return -1;
  return long(file->GetPosition());
}

namespace {
// Adapts the ogg_int64_t offset that ov_callbacks expects to CallbackSeek's int64_t parameter.
int SeekThunk(void* source, ogg_int64_t offset, int origin) {
  return GxSoundLoaderOgg::CallbackSeek(source, offset, origin);
}
}  // namespace

bool GxSoundLoaderOgg::Open(const GxString& name) {
  Close();
  if (!OpenFile(m_File, name)) {
    LogWarning(u"Error/GxSoundLoaderOgg::Open ファイルのオープンに失敗しました(%s)\n", name);
    return false;
  }
  return OpenStream();
}

bool GxSoundLoaderOgg::OpenStream() {
  // m_Opened is set only after ov_open_callbacks succeeds, so Close calls ov_clear only on an
  // initialised decoder.
  m_pVorbis = std::make_unique<OggVorbis_File>();
  ov_callbacks callbacks{&GxSoundLoaderOgg::CallbackRead, &SeekThunk, &GxSoundLoaderOgg::CallbackClose,
                         &GxSoundLoaderOgg::CallbackTell};
  if (ov_open_callbacks(&m_File, m_pVorbis.get(), nullptr, 0, callbacks) != 0) {
    // on failure the decoder does not close the source
    m_pVorbis.reset();
    if (m_File.IsOpen()) CloseFile(m_File);
    LogWarning(u"Error/GxSoundLoaderOgg::OpenStream ファイルのオープンに失敗しました\n");
    return false;
  }
  m_Opened = true;
  // -1 asks for the info of the current logical bitstream.
  vorbis_info* info = ov_info(m_pVorbis.get(), -1);
  // A non-seekable stream cannot give a total length through ov_pcm_total, nor serve Seek.
  if (!ov_seekable(m_pVorbis.get())) {
    LogWarning(u"Error/GxSoundLoaderOgg::OpenStream シーク可能なファイルではありません\n");
    Close();
    return false;
  }
  // Channels are capped to fit the 16-bit nChannels field.
  if (!info || info->channels <= 0 || info->channels > 0xffff || info->rate <= 0) {
    LogWarning(u"Error/GxSoundLoaderOgg::OpenStream ファイルのオープンに失敗しました\n");
    Close();
    return false;
  }
  m_Format.wFormatTag = 1;
  m_Format.nChannels = uint16_t(info->channels);
  m_Format.nSamplesPerSec = uint32_t(info->rate);
  m_Format.wBitsPerSample = 16;
  // The decoded output is always 16-bit, so a frame holds two bytes per channel: stereo at 44100
  // Hz gives 4-byte frames and 176400 bytes a second.
  m_Format.nBlockAlign = uint16_t(m_Format.nChannels * 2);
  m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
  m_Format.cbSize = 0;
  ogg_int64_t total = ov_pcm_total(m_pVorbis.get(), -1);
  // The total is counted in frames over the whole stream and capped to 31 bits. A negative error
  // code gives length 0.
  m_Length = total > 0 ? uint32_t(std::min<ogg_int64_t>(total, 0x7fffffff)) : 0;
  m_End = false;
  m_LoopStart = 0;
  return true;
}

void GxSoundLoaderOgg::Close() {
  if (m_pVorbis) {
    if (m_Opened) ov_clear(m_pVorbis.get());  // closes the file through the callback
    m_pVorbis.reset();
  }
  if (m_File.IsOpen()) CloseFile(m_File);
  m_Opened = false;
  m_Length = 0;
  m_End = false;
}

bool GxSoundLoaderOgg::Read(void* dest, uint32_t bytes, uint32_t* read) {
  if (read) *read = 0;
  // The size is rounded down to whole frames. A request smaller than one frame returns true with 0
  // bytes.
  if (!m_Opened) return false;
  // Only whole frames: a block never splits a sample across two reads.
  bytes -= bytes % m_Format.nBlockAlign;
  char* out = static_cast<char*>(dest);
  uint32_t done = 0;
  while (done < bytes) {
    int bitstream = 0;
    // The flags ask for little-endian (0), 2-byte words (2) and signed samples (1), at most 1 MiB
    // per call. One call may return less than asked, so the loop keeps going until the buffer is
    // full. A result of 0 (end of stream) or a negative error code both mark the end.
    long got = ov_read(m_pVorbis.get(), out + done, int(std::min<uint32_t>(bytes - done, 1 << 20)), 0, 2, 1,
                       &bitstream);
    if (got < 1) {
      m_End = true;
      break;
    }
    done += uint32_t(got);
  }
  if (read) *read = done;
  return true;
}

bool GxSoundLoaderOgg::Seek(uint32_t sample) {
  // sample may equal m_Length, which places the read position at the end.
  if (!m_Opened || sample > m_Length) return false;
  if (ov_pcm_seek(m_pVorbis.get(), sample) != 0) return false;
  m_End = false;
  return true;
}

uint32_t GxSoundLoaderOgg::Tell() {
  if (!m_Opened) return 0;
  ogg_int64_t pos = ov_pcm_tell(m_pVorbis.get());
  return pos > 0 ? uint32_t(pos) : 0;
}

uint32_t GxSoundLoaderOgg::GetLengthMs() const {
  return m_Format.nSamplesPerSec ? uint32_t(uint64_t(m_Length) * 1000 / m_Format.nSamplesPerSec) : 0;
}

// ---------------------------------------------------------------- memory

bool GxSoundLoaderMemory::Open(GxWavData* data) {
  // Empty data or a zero frame size is refused, so the later divisions by nBlockAlign are defined.
  // The loader takes a reference, which Close releases.
  Close();
  if (!data || !data->GetData() || data->GetSize() == 0 || data->GetFormat().nBlockAlign == 0) return false;
  m_pData = data;
  m_pData->AddRef();
  m_Format = data->GetFormat();
  m_Position = 0;
  m_Remaining = m_Total = data->GetSize();
  m_LoopStart = 0;
  data->Touch();
  return true;
}

void GxSoundLoaderMemory::Close() {
  if (m_pData) m_pData->DecRef();
  m_pData = nullptr;
  m_Position = m_Remaining = m_Total = 0;
}

bool GxSoundLoaderMemory::Read(void* dest, uint32_t bytes, uint32_t* read) {
  if (read) *read = 0;
  if (!m_pData) return false;
  uint32_t n = std::min(m_Remaining, bytes);
  // Each read also calls Touch on the data, so a sound being played keeps a fresh last-use time.
  if (n) std::memcpy(dest, m_pData->GetData() + m_Position, n);
  m_Position += n;
  m_Remaining -= n;
  m_pData->Touch();
  if (read) *read = n;
  return true;
}

bool GxSoundLoaderMemory::Seek(uint32_t sample) {
  if (!m_pData) return false;
  uint64_t bytes = uint64_t(sample) * m_Format.nBlockAlign;
  if (bytes > m_Total) return false;
  m_Position = uint32_t(bytes);
  m_Remaining = m_Total - m_Position;
  return true;
}

uint32_t GxSoundLoaderMemory::Tell() { return m_Format.nBlockAlign ? m_Position / m_Format.nBlockAlign : 0; }

uint32_t GxSoundLoaderMemory::GetLength() const {
  return m_Format.nBlockAlign ? m_Total / m_Format.nBlockAlign : 0;
}

uint32_t GxSoundLoaderMemory::GetLengthMs() const {
  if (!m_Format.nSamplesPerSec || !m_Format.nBlockAlign) return 0;
  return uint32_t(uint64_t(m_Total) * 1000 / m_Format.nBlockAlign / m_Format.nSamplesPerSec);
}

// Only the loader that matches the ending is tried. On a failed open it is destroyed here and null
// is returned.
std::unique_ptr<GxSoundLoaderBase> GxCreateSoundLoader(const GxString& name) {
  if (GxSoundNameEndsWith(name, u".wav")) {
    auto loader = std::make_unique<GxSoundLoaderWav>();
    if (loader->Open(name)) return loader;
  } else if (GxSoundNameEndsWith(name, u".ogg")) {
    auto loader = std::make_unique<GxSoundLoaderOgg>();
    if (loader->Open(name)) return loader;
  }
  return nullptr;
}

// ---------------------------------------------------------------- GxWavData

void GxWavData::Release() {
  // Clears everything, the reference count included. The destructor calls it.
  Free();
  m_LastUse = 0;
  m_Format = GxWaveFormat{};
  m_Name.clear();
  m_RefCount = 0;
  m_Length = 0;
  m_Resident = 0;
}

// Allocates a zero-filled buffer, catching bad_alloc and returning false. The reference count
// starts at 1 for the creator, and the length is counted in whole frames.
bool GxWavData::Allocate(const GxString& name, const GxWaveFormat& format, uint32_t bytes) {
  Free();
  m_Format = format;
  try {
    m_Data.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    LogWarning(u"Error/GxWavData::Create バッファの確保に失敗しました(%s)\n", name);
    m_Data.clear();
    return false;
  }
  m_Size = bytes;
  m_Length = format.nBlockAlign ? bytes / format.nBlockAlign : 0;
  m_RefCount = 1;
  return true;
}

// Reads until the buffer is full or the loader yields nothing. A short source leaves zero bytes at
// the tail and still succeeds. The name is stored lower-cased.
bool GxWavData::FillFrom(GxSoundLoaderBase& loader, const GxString& name, uint32_t bytes) {
  if (!Allocate(name, loader.GetFormat(), bytes)) return false;
  uint32_t done = 0;
  while (done < bytes) {
    uint32_t got = 0;
    if (!loader.Read(m_Data.data() + done, bytes - done, &got) || got == 0) break;
    done += got;
  }
  m_Name = GxToLowerAscii(name);
  Touch();
  return true;
}

bool GxWavData::CreateFromFile(const GxString& name) {
  if (GxSoundNameEndsWith(name, u".wav")) {
    GxSoundLoaderWav loader;
    if (!loader.Open(name)) return false;
    return FillFrom(loader, name, loader.GetDataSize());
  }
  if (GxSoundNameEndsWith(name, u".ogg")) {
    GxSoundLoaderOgg loader;
    if (!loader.Open(name)) return false;
    // For Ogg, GetDataSize is frames × channels × 2, the size of the decoded 16-bit data.
    return FillFrom(loader, name, loader.GetDataSize());
  }
  LogWarning(u"Error/GxWavData::Create 未対応の形式です(%s)\n", name);
  return false;
}

uint32_t GxWavData::GetLengthMs() const {
  if (!m_Format.nSamplesPerSec || !m_Format.nBlockAlign) return 0;
  return uint32_t(uint64_t(m_Size) * 1000 / m_Format.nBlockAlign / m_Format.nSamplesPerSec);
}

// Writes one frame as left and right. Mono goes to both sides, and only the first two channels of
// a wider format are read. An index past the data, or frames too small for the samples read, give
// silence (0, 0).
void GxWavData::GetSample(int16_t* left, int16_t* right, uint32_t index) const {
  int16_t l = 0, r = 0;
  const uint32_t align = m_Format.nBlockAlign;
  const bool eight = m_Format.wBitsPerSample <= 8;
  // the bytes one frame must hold for the samples read here
  const uint32_t needed = (eight ? 1u : 2u) * (m_Format.nChannels >= 2 ? 2u : 1u);
  if (align >= needed && (uint64_t(index) + 1) * align <= m_Size) {
    const uint8_t* p = m_Data.data() + uint64_t(index) * align;
    // 8-bit PCM is unsigned around 128; scaled to the 16-bit range.
    auto from8 = [](uint8_t b) { return int16_t(std::clamp((int(b) - 128) * 257, -32768, 32767)); };
    auto from16 = [](const uint8_t* q) { return int16_t(Le16(q)); };
    if (m_Format.nChannels <= 1) {
      l = r = eight ? from8(p[0]) : from16(p);
    } else {
      l = eight ? from8(p[0]) : from16(p);
      r = eight ? from8(p[1]) : from16(p + 2);
    }
  }
  if (left) *left = l;
  if (right) *right = r;
}

// The last-use stamp is the clock reading in milliseconds.
void GxWavData::Touch() { m_LastUse = GxTimeMs(); }
