/*
 * Allocate replaces the heap block, Release frees it when the count reaches zero, and Free drops
 * it whatever the count.
 */
#include "content/bin_buffer.h"

#include <cstdlib>
#include <cstring>

uint8_t* GxBinBuffer::Allocate(uint32_t size) {
  Free();
  if (size == 0) {
    // Size 0 still counts one owner, but holds no block.
    m_RefCount = 1;
    return nullptr;
  }
  m_pData = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!m_pData) return nullptr;
  m_Size = size;
  m_RefCount = 1;
  return m_pData;
}

void GxBinBuffer::Release() {
  if (m_RefCount <= 0) return;
  if (--m_RefCount == 0) {
    std::free(m_pData);
    m_pData = nullptr;
    m_Size = 0;
  }
}

void GxBinBuffer::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_Size = 0;
  m_RefCount = 0;
}
