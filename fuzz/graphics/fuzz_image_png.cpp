// Feeds arbitrary bytes to the PNG decoder (the signature is put in front
// when the input lacks it, so that libpng sees every input), then to the
// probes and the by-signature decoder.
#include <cstring>

#include "fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietLog();
  if (size > (1 << 20)) return 0;
  static const uint8_t kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<uint8_t> bytes;
  if (size < 8 || std::memcmp(data, kSig, 8) != 0) bytes.assign(kSig, kSig + 8);
  bytes.insert(bytes.end(), data, data + size);
  const uint32_t n = static_cast<uint32_t>(bytes.size());

  GxImageInfo info;
  GetInfoFromMemory(bytes.data(), n, info);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  if (PngDecodeMemory(bytes.data(), n, px, w, h)) {
    if (w != info.Width || h != info.Height) std::abort();
    FuzzDecoded(px, w, h);
  }
  std::vector<uint32_t> px2;
  uint32_t w2 = 0, h2 = 0;
  if (ImageDecodeMemory(bytes.data(), n, px2, w2, h2) != !px.empty() || px2 != px) std::abort();
  return 0;
}
