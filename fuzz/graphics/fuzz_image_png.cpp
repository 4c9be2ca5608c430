// Feeds arbitrary bytes to the PNG decoder (the signature is put in front
// when the input lacks it, so that libpng sees every input), then to the
// probes and the by-signature decoder. Inputs whose last byte is odd get
// the check sums of their chunks put right first, so that mutations reach
// the chunk contents rather than stopping at the sums.
#include <zlib.h>

#include <cstring>

#include "fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietLog();
  if (size > (1 << 20)) return 0;
  static const uint8_t kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<uint8_t> bytes;
  if (size < 8 || std::memcmp(data, kSig, 8) != 0) bytes.assign(kSig, kSig + 8);
  bytes.insert(bytes.end(), data, data + size);
  if (size && (data[size - 1] & 1)) {
    for (size_t at = 8; at + 12 <= bytes.size();) {
      const size_t len = (size_t(bytes[at]) << 24) | (size_t(bytes[at + 1]) << 16) | (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
      if (len > bytes.size() - at - 12) break;
      const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + at + 4, static_cast<uInt>(len + 4)));
      for (int i = 0; i < 4; ++i) bytes[at + 8 + len + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
      at += len + 12;
    }
  }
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
