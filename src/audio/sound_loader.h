// Sound loaders: one interface over PCM WAVE files, Ogg Vorbis files and
// sounds already decoded into memory (GxWavData). Files are opened through
// the file layer, so sounds may lie loose or inside pack archives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "content/file.h"
#include "base/gxstring.h"

struct OggVorbis_File;

// The 18-byte wave format record.
struct GxWaveFormat {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  // Frames per second.
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  // Bytes per frame. Every loader divides positions by it and refuses a zero value when it opens.
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// The values are distinct bits; GetType returns one of them.
enum GxSoundLoaderType { kSoundLoaderMemory = 1, kSoundLoaderWav = 2, kSoundLoaderOgg = 4 };

class GxSoundLoaderBase {
 public:
  virtual ~GxSoundLoaderBase() = default;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // bytes is a byte count. Returns false only when the loader is closed; *read receives the bytes
  // delivered.
  virtual bool Read(void* dest, uint32_t bytes, uint32_t* read) = 0;
  virtual bool Seek(uint32_t sample) = 0;
  virtual uint32_t Tell() = 0;
  virtual bool IsEnd() const = 0;
  virtual const GxWaveFormat& GetFormat() const { return m_Format; }
  virtual uint32_t GetLength() const = 0;
  // The size of the sound's PCM in bytes, as Read delivers it.
  virtual uint32_t GetDataSize() const = 0;
  virtual void SetLoopStart(uint32_t sample) { m_LoopStart = sample; }
  // The loop start, or 0 when it lies beyond the loop end.
  virtual uint32_t GetLoopStart() const { return m_LoopStart > GetLoopEnd() ? 0 : m_LoopStart; }
  // By default the loop ends at the full length in frames.
  virtual uint32_t GetLoopEnd() const { return GetLength(); }
  virtual uint32_t GetLengthMs() const = 0;
  virtual int GetType() const = 0;

 protected:
  GxWaveFormat m_Format;
  uint32_t m_LoopStart = 0;
};

class GxSoundLoaderWav : public GxSoundLoaderBase {
 public:
  ~GxSoundLoaderWav() override { Close(); }
  bool Open(const GxString& name);
  void Close() override;
  bool IsOpen() const override { return m_File.IsOpen(); }
  bool Read(void* dest, uint32_t bytes, uint32_t* read) override;
  bool Seek(uint32_t sample) override;
  uint32_t Tell() override;
  // True once no data bytes remain, which also follows a short file read.
  bool IsEnd() const override { return m_Remaining == 0; }
  uint32_t GetLength() const override;
  uint32_t GetDataSize() const override { return m_DataSize; }
  uint32_t GetLengthMs() const override;
  int GetType() const override { return kSoundLoaderWav; }

 private:
  GxFileHandle m_File;
  // The file offset of the first sample. m_DataSize is trimmed to whole frames and to what the
  // file holds.
  uint32_t m_DataOffset = 0;
  uint32_t m_DataSize = 0;
  uint32_t m_Remaining = 0;
};

class GxSoundLoaderOgg : public GxSoundLoaderBase {
 public:
  GxSoundLoaderOgg();
  ~GxSoundLoaderOgg() override;
  bool Open(const GxString& name);
  void Close() override;
  bool IsOpen() const override { return m_Opened; }
  bool Read(void* dest, uint32_t bytes, uint32_t* read) override;
  bool Seek(uint32_t sample) override;
  uint32_t Tell() override;
  bool IsEnd() const override { return m_End; }
  uint32_t GetLength() const override { return m_Length; }
  // Example: 44100 stereo frames give 176400 bytes of 16-bit PCM.
  uint32_t GetDataSize() const override { return m_Length * m_Format.nChannels * 2u; }
  uint32_t GetLengthMs() const override;
  int GetType() const override { return kSoundLoaderOgg; }

  // The decoder's callbacks over a file handle (public for the fuzz target).
  static size_t CallbackRead(void* ptr, size_t size, size_t count, void* source);
  static int CallbackSeek(void* source, int64_t offset, int origin);
  static int CallbackClose(void* source);
  static long CallbackTell(void* source);

 private:
  bool OpenStream();

  GxFileHandle m_File;
  // Held on the heap, so this header needs only the forward declaration of OggVorbis_File.
  std::unique_ptr<OggVorbis_File> m_pVorbis;
  // True only between a successful ov_open_callbacks and Close.
  bool m_Opened = false;
  uint32_t m_Length = 0;
  // Set when ov_read yields nothing more; Seek clears it.
  bool m_End = false;
};

class GxWavData;

class GxSoundLoaderMemory : public GxSoundLoaderBase {
 public:
  ~GxSoundLoaderMemory() override { Close(); }
  bool Open(GxWavData* data);
  void Close() override;
  bool IsOpen() const override { return m_pData != nullptr; }
  bool Read(void* dest, uint32_t bytes, uint32_t* read) override;
  bool Seek(uint32_t sample) override;
  uint32_t Tell() override;
  bool IsEnd() const override { return m_Remaining == 0; }
  uint32_t GetLength() const override;
  uint32_t GetDataSize() const override { return m_Total; }
  uint32_t GetLengthMs() const override;
  int GetType() const override { return kSoundLoaderMemory; }

 private:
  GxWavData* m_pData = nullptr;  // holds one reference while open
  // A byte offset into the data; m_Remaining is always m_Total − m_Position.
  uint32_t m_Position = 0;
  uint32_t m_Remaining = 0;
  uint32_t m_Total = 0;
};

// Opens a loader chosen by the name's ending (".wav", ".ogg", any case);
// null for another ending or a failed open.
std::unique_ptr<GxSoundLoaderBase> GxCreateSoundLoader(const GxString& name);

// A whole sound decoded into memory, shared by name through GxSoundCache.
class GxWavData {
 public:
  GxWavData() = default;
  // The buffer is released here whatever the reference count is.
  virtual ~GxWavData() { Release(); }
  GxWavData(const GxWavData&) = delete;
  GxWavData& operator=(const GxWavData&) = delete;

  virtual void Release();
  virtual void AddRef() { ++m_RefCount; }
  // Stops at zero and frees nothing; the buffer stays until Free or Release.
  virtual void DecRef() {
    if (m_RefCount > 0) --m_RefCount;
  }
  virtual int32_t GetRefCount() const { return m_RefCount; }
  // shrink_to_fit hands the emptied vector's memory back.
  virtual void Free() { m_Data.clear(); m_Data.shrink_to_fit(); m_Size = 0; }
  virtual bool Allocate(const GxString& name, const GxWaveFormat& format, uint32_t bytes);
  virtual bool CreateFromFile(const GxString& name);
  bool CreateFromFile(const char* name) { return CreateFromFile(GxUtf8ToUtf16(name)); }
  virtual const GxWaveFormat& GetFormat() const { return m_Format; }
  virtual const uint8_t* GetData() const { return m_Data.data(); }
  uint8_t* GetData() { return m_Data.data(); }
  virtual uint32_t GetSize() const { return m_Size; }
  virtual uint32_t GetLength() const { return m_Length; }
  virtual uint32_t GetLengthMs() const;
  virtual void GetSample(int16_t* left, int16_t* right, uint32_t index) const;
  virtual void Touch();
  virtual const GxString& GetName() const { return m_Name; }
  virtual uint32_t GetSizeBytes() const { return m_Size; }
  virtual void SetResident(bool resident) { m_Resident = resident ? 1 : 0; }
  virtual bool IsResident() const { return m_Resident != 0; }
  virtual uint32_t GetLastUse() const { return m_LastUse; }

 private:
  bool FillFrom(GxSoundLoaderBase& loader, const GxString& name, uint32_t bytes);

  uint32_t m_Size = 0;
  std::vector<uint8_t> m_Data;
  // Milliseconds from GxTimeMs, stamped by Touch.
  uint32_t m_LastUse = 0;
  GxWaveFormat m_Format;
  GxString m_Name;
  int32_t m_RefCount = 0;
  // The length in frames, fixed at Allocate.
  uint32_t m_Length = 0;
  uint8_t m_Resident = 0;
};

// Lower-cased ending test used by the loaders and the players.
bool GxSoundNameEndsWith(const GxString& name, const char16_t* ending);
