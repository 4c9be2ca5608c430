// Feeds arbitrary bytes to the DDS decoder. Inputs shorter than a header
// are used as they are; longer ones get the "DDS " magic and the header
// size so that most reach the pixel-format code.
#include <cstring>

#include "fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietLog();
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= 128 && (data[0] & 1)) {
    std::memcpy(bytes.data(), "DDS ", 4);
    const uint8_t headerSize[4] = {124, 0, 0, 0};
    std::memcpy(bytes.data() + 4, headerSize, 4);
  }
  const uint32_t n = static_cast<uint32_t>(bytes.size());

  GxImageInfo info;
  const bool probed = GetInfoFromMemory(bytes.data(), n, info);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  if (DdsDecodeMemory(bytes.data(), n, px, w, h)) {
    if (!probed || w != info.Width || h != info.Height) std::abort();
    FuzzDecoded(px, w, h);
  }
  std::vector<uint32_t> px2;
  uint32_t w2 = 0, h2 = 0;
  const bool decoded = ImageDecodeMemory(bytes.data(), n, px2, w2, h2);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0 && (decoded != !px.empty() || px2 != px))
    std::abort();
  return 0;
}
