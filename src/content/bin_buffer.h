// A reference-counted byte block: whole file contents, decompressed data and
// binary content values.
#pragma once

#include <cstdint>

class GxBinBuffer {
 public:
  GxBinBuffer() = default;
  virtual ~GxBinBuffer() { Free(); }
  GxBinBuffer(const GxBinBuffer&) = delete;
  GxBinBuffer& operator=(const GxBinBuffer&) = delete;

  // Frees the old block, allocates size zeroed bytes, sets the count to 1.
  // Returns the data (null for size 0 or when memory is short).
  uint8_t* Allocate(uint32_t size);
  uint8_t* GetData() const { return m_pData; }
  uint32_t GetSize() const { return m_Size; }
  uint8_t GetFirstByte() const { return (m_pData && m_Size) ? m_pData[0] : 0; }
  int32_t GetRefCount() const { return m_RefCount; }
  void AddRef() { ++m_RefCount; }
  // Does nothing at count 0; frees the block when the count reaches 0.
  void Release();
  void Free();

 private:
  uint8_t* m_pData = nullptr;
  uint32_t m_Size = 0;
  int32_t m_RefCount = 0;
};
