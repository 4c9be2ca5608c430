/*
 * Reads image headers, decodes PNG (through libpng, fed from memory) and DDS data into 32-bit
 * 0xAARRGGBB pixel vectors, and encodes such pixels back to PNG. The probes GetInfoFromMemory and
 * GetInfoFromFile read sizes from the same header offsets the decoders use. For other extensions,
 * GetInfoFromFile instead loads the whole file and runs ImageDecodeMemory, which picks the decoder
 * by signature. libpng errors leave through PngErrorFn's longjmp to the setjmp in each PNG
 * routine, which frees the libpng structs and empties the outputs. The remaining helpers blend,
 * resample and convert between 32-bit pixels and 16-bit texel formats.
 */
#include "graphics/image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "content/file.h"
#include "base/log.h"
#include "graphics/gfx_defs.h"

namespace {

const uint8_t kPngSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Reads a big-endian 32-bit value, the byte order of the PNG header fields; Le32 and Le16 read the
// little-endian fields of the DDS header and DXT blocks.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Case-insensitive ASCII suffix test. A name shorter than the suffix never matches, which also
// keeps substr in range.
bool EndsWithNoCase(const GxString& s, const char16_t* ext) {
  GxString e(ext);
  if (s.size() < e.size()) return false;
  return GxEqualsNoCaseAscii(GxStringView(s).substr(s.size() - e.size()), e);
}

// Checks only the signature, so PngDecodeMemory still refuses data without IHDR right after it.
bool IsPng(const uint8_t* b, uint32_t n) { return n >= 8 && std::memcmp(b, kPngSig, 8) == 0; }
// A PNG starts with its IHDR chunk, which the probes read the size from; the
// decoder turns down files that put anything else first, so that probe and
// decoder always agree on the size.
bool IsPngWithHeader(const uint8_t* b, uint32_t n) { return n >= 24 && IsPng(b, n) && std::memcmp(b + 12, "IHDR", 4) == 0; }
// Checks only the four magic bytes; each caller checks that the 128-byte header is present before
// reading fields from it.
bool IsDds(const uint8_t* b, uint32_t n) { return n >= 4 && b[0] == 0x44 && b[1] == 0x44 && b[2] == 0x53 && b[3] == 0x20; }

// Cursor over the caller's buffer for PngReadFn; pos only grows and never passes size.
struct PngReadState {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// libpng read callback that copies the next count bytes. A read past the end calls png_error,
// which ends in PngErrorFn's longjmp, so a truncated file fails the decode instead of reading
// beyond the buffer.
void PngReadFn(png_structp png, png_bytep out, png_size_t count) {
  auto* st = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (st->pos + count > st->size) png_error(png, "read past end");
  std::memcpy(out, st->data + st->pos, count);
  st->pos += count;
}
// Logs the message, then jumps back to the setjmp in PngDecodeMemory or PngEncodeMemory; libpng
// requires its error handler not to return.
void PngErrorFn(png_structp png, png_const_charp msg) {
  LogDebug(u"PNG: %s\n", msg);
  longjmp(png_jmpbuf(png), 1);
}
// libpng warnings are dropped.
void PngWarnFn(png_structp, png_const_charp) {}

}  // namespace

// info is zeroed first, so every failure leaves all fields zero. A PNG gives width and height from
// offsets 16 and 20 and leaves Depth 0. A DDS needs the full 128-byte header and gives height at
// 12, width at 16 and the field at 24 as Depth.
bool GetInfoFromMemory(const uint8_t* bytes, uint32_t size, GxImageInfo& info) {
  info = GxImageInfo();
  if (bytes && IsPngWithHeader(bytes, size)) {
    info.Width = Be32(bytes + 16);
    info.Height = Be32(bytes + 20);
    return true;
  }
  if (bytes && IsDds(bytes, size) && size >= 128) {
    info.Width = Le32(bytes + 16);
    info.Height = Le32(bytes + 12);
    info.Depth = Le32(bytes + 24);
    return true;
  }
  LogError(u"Error/GetInfoFromMemory Failed(Addr:%08x,size:%u,%s)\n",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(bytes)), size,
           GxResultText(GXERR_INVALIDDATA));
  return false;
}

// Chooses by extension, not content: .png and .dds read only a header, while other names are
// decoded in full just to learn the size, with Depth left 0. A DDS file named .png is therefore
// refused rather than probed as DDS.
bool GetInfoFromFile(const GxString& name, GxImageInfo& info) {
  info = GxImageInfo();
  const bool png = EndsWithNoCase(name, u".png");
  const bool dds = EndsWithNoCase(name, u".dds");
  if (png || dds) {
    GxFileHandle h;
    if (!OpenFile(h, name)) {
      LogError(u"Error/GetInfoFromFile Open error(Name:%s)\n", name);
      return false;
    }
    uint8_t head[128] = {};
    const uint32_t want = png ? 32 : 128;
    uint32_t got = FileRead(head, want, h);
    CloseFile(h);
    // A PNG shorter than 32 bytes is still accepted once the 24 bytes up to the end of the size
    // fields arrived; a DDS needs all 128.
    if (got != want && !(png && got >= 24)) {
      LogError(u"Error/GetInfoFromFile Read error(Name:%s)\n", name);
      return false;
    }
    if (png) {
      if (!IsPngWithHeader(head, got)) {
        LogError(u"Error/GetInfoFromFile This file is not PNG image(Name:%s)\n", name);
        return false;
      }
      info.Width = Be32(head + 16);
      info.Height = Be32(head + 20);
      return true;
    }
    if (!IsDds(head, got)) {
      LogError(u"Error/GetInfoFromFile This file is not DDS image(Name:%s)\n", name);
      return false;
    }
    info.Width = Le32(head + 16);
    info.Height = Le32(head + 12);
    info.Depth = Le32(head + 24);
    return true;
  }
  GxBinBuffer buf;
  if (!LoadFile(buf, name, false, true) || !buf.GetData()) {
    LogError(u"Error/GetInfoFromFile Open error(Name:%s)\n", name);
    return false;
  }
  std::vector<uint32_t> px;
  uint32_t w = 0, hgt = 0;
  if (!ImageDecodeMemory(buf.GetData(), buf.GetSize(), px, w, hgt)) {
    LogError(u"Error/GetInfoFromFile Failed(Name:%s)\n", name);
    return false;
  }
  info.Width = w;
  info.Height = hgt;
  return true;
}

// Outputs are cleared on entry and again on every failure path, so callers see either a complete
// image or nothing.
bool PngDecodeMemory(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>& pixels, uint32_t& width,
                     uint32_t& height) {
  pixels.clear();
  width = height = 0;
  if (!bytes || !IsPngWithHeader(bytes, size)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarnFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngReadState st{bytes, size, 0};
  std::vector<png_bytep> rows;
  // Every png_error, including PngReadFn's and the size checks below, lands here; the branch frees
  // both libpng structs and resets the outputs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    pixels.clear();
    width = height = 0;
    return false;
  }
  png_set_read_fn(png, &st, PngReadFn);
  // libpng refuses, inside png_read_info, a header wider or taller than 16384 pixels, the same
  // limit DdsDecodeMemory applies.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
  // Deflate packs at most 1032 bytes into one, so the file cannot hold more
  // image data than that; a header that claims more is broken, and would
  // have the pixels below allocated for nothing.
  const uint64_t rowBytes = (static_cast<uint64_t>(w) * png_get_channels(png, info) * depth + 7) / 8 + 1;
  // rowBytes is channels times bit depth per pixel, rounded up to bytes, plus the filter byte: 100
  // pixels of 8-bit RGBA give (3200+7)/8+1 = 401. With h = 1000 that is 401000 bytes, so a file of
  // 388 bytes or fewer is refused.
  if (rowBytes * h > static_cast<uint64_t>(size) * 1032) png_error(png, "more image data than the file can hold");
  // These transforms bring every colour type to 8-bit B,G,R,A bytes. Palette and low-depth gray
  // expand to 8 bits, tRNS becomes alpha, 16-bit samples lose their low byte and gray becomes RGB.
  // Images without alpha get 0xFF filler, and the BGR order makes each little-endian uint32 read
  // as 0xAARRGGBB. Interlaced images are assembled by png_read_image.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // After the transforms each row must be exactly four bytes per pixel; anything else is refused,
  // since the rows below hold exactly that much.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row size");
  pixels.resize(static_cast<size_t>(w) * h);
  rows.resize(h);
  // Row pointers aim into pixels, so libpng writes straight into the output, top row first.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * w);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  width = w;
  height = h;
  return true;
}

namespace {

struct PngWriteState {
  std::vector<uint8_t>* out;
};
// libpng write callback that appends each chunk to the caller's vector, so the encoded file
// accumulates in out.
void PngWriteFn(png_structp png, png_bytep data, png_size_t count) {
  auto* st = static_cast<PngWriteState*>(png_get_io_ptr(png));
  st->out->insert(st->out->end(), data, data + count);
}
// Output goes to memory, so there is nothing to flush.
void PngFlushFn(png_structp) {}

}  // namespace

// Encodes rows of width pixels, top to bottom, as 8-bit RGBA. out stays empty unless encoding
// succeeds, and null pixels or a zero size fail before libpng is created.
bool PngEncodeMemory(uint32_t width, uint32_t height, const uint32_t* pixels, std::vector<uint8_t>& out) {
  out.clear();
  if (!pixels || width == 0 || height == 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarnFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  PngWriteState st{&out};
  png_set_write_fn(png, &st, PngWriteFn, PngFlushFn);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // sBIT records that every channel uses all 8 bits.
  png_color_8 sig{};
  sig.red = sig.green = sig.blue = sig.alpha = 8;
  png_set_sBIT(png, info, &sig);
  // -1 gives zlib's default compression level; memory level 9 is its largest.
  png_set_compression_level(png, -1);
  png_set_compression_mem_level(png, 9);
  png_write_info(png, info);
  // In memory each pixel's bytes are B,G,R,A, and the BGR swap writes them in the file's R,G,B,A
  // order.
  png_set_bgr(png);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pixels + static_cast<size_t>(y) * width));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Encoding happens in memory first, so a failed encode never touches the file. The file write
// succeeds only when fwrite reports every byte written.
bool PngWriteFile(const GxString& path, uint32_t width, uint32_t height, const uint32_t* pixels) {
  std::vector<uint8_t> bytes;
  if (!PngEncodeMemory(width, height, pixels, bytes)) return false;
  // thumbnails are player files: whole or not at all
  return GxWriteFileAtomic(path, [&bytes](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

namespace {

// Widens 5- and 6-bit channels to 8 by copying the top bits into the low bits, so 0 stays 0 and
// full scale becomes 255. For example, r = 31 gives 248|7 = 255 and g = 32 gives 128|2 = 130;
// alpha is left 0 for the caller to set.
uint32_t Expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
  return (r << 16) | (g << 8) | b;
}

// Decodes one 4x4 block from two 565 endpoints and 32 bits of 2-bit indices, where pixel i uses
// bits 2i and 2i+1 in row-major order. DXT3/5, and DXT1 when c0 > c1, add colours at 1/3 and 2/3
// between the endpoints: red 255 and 0 give 170 and 85. Other DXT1 blocks add the midpoint and
// transparent black.
void DecodeColorBlock(const uint8_t* blk, uint32_t out[16], bool dxt1) {
  uint16_t c0 = Le16(blk), c1 = Le16(blk + 2);
  uint32_t col[4];
  col[0] = Expand565(c0) | 0xFF000000u;
  col[1] = Expand565(c1) | 0xFF000000u;
  auto ch = [](uint32_t c, int s) { return (c >> s) & 0xFF; };
  if (!dxt1 || c0 > c1) {
    uint32_t c2 = 0xFF000000u, c3 = 0xFF000000u;
    // s takes 0, 8 and 16 (blue, green, red); the alpha byte was set to 0xFF beforehand.
    for (int s = 0; s <= 16; s += 8) {
      c2 |= ((2 * ch(col[0], s) + ch(col[1], s)) / 3) << s;
      c3 |= ((ch(col[0], s) + 2 * ch(col[1], s)) / 3) << s;
    }
    col[2] = c2;
    col[3] = c3;
  } else {
    uint32_t c2 = 0xFF000000u;
    for (int s = 0; s <= 16; s += 8) c2 |= ((ch(col[0], s) + ch(col[1], s)) / 2) << s;
    col[2] = c2;
    col[3] = 0;  // transparent black
  }
  uint32_t idx = Le32(blk + 4);
  for (int i = 0; i < 16; ++i) out[i] = col[(idx >> (2 * i)) & 3];
}

// Position of the lowest set bit, 0 for an empty mask; MaskBits counts the set bits.
int MaskShift(uint32_t mask) {
  if (!mask) return 0;
  int s = 0;
  while (!(mask & 1)) { mask >>= 1; ++s; }
  return s;
}
uint32_t MaskBits(uint32_t mask) {
  uint32_t n = 0;
  while (mask) { n += mask & 1; mask >>= 1; }
  return n;
}
// Scales the masked field to 0..255 with rounding: with a 5-bit mask (maxv 31), x = 16 gives
// (16*255+15)/31 = 132. An empty mask gives 0, and the bit count sets the full-scale value.
uint32_t Extract(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  uint32_t bits = MaskBits(mask);
  uint32_t x = (v & mask) >> MaskShift(mask);
  uint32_t maxv = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
  return maxv ? static_cast<uint32_t>((static_cast<uint64_t>(x) * 255 + maxv / 2) / maxv) : 0;
}

}  // namespace

// Decodes the top-level image only. The header must be at least 128 bytes with its size field 124,
// and each side must be 1..16384. A four-character code selects DXT1, DXT3/DXT2 or DXT5/DXT4;
// otherwise the RGB flag with 16, 24 or 32 bits selects the masked path, and any other layout
// fails.
bool DdsDecodeMemory(const uint8_t* b, uint32_t size, std::vector<uint32_t>& pixels, uint32_t& width,
                     uint32_t& height) {
  pixels.clear();
  width = height = 0;
  if (!b || size < 128 || !IsDds(b, size) || Le32(b + 4) != 124) return false;
  const uint32_t h = Le32(b + 12), w = Le32(b + 16);
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
  const uint32_t pfFlags = Le32(b + 80), fourcc = Le32(b + 84), bitCount = Le32(b + 88);
  const uint32_t rMask = Le32(b + 92), gMask = Le32(b + 96), bMask = Le32(b + 100), aMask = Le32(b + 104);
  const uint8_t* data = b + 128;
  // The size checks compare against these bytes after the header in 64 bits, so the products of
  // the dimensions cannot wrap.
  const uint64_t avail = size - 128;
  // the pixels are allocated only once the data for them is known to be there
  std::vector<uint32_t> px;
  if (pfFlags & 0x4) {  // four-character code
    int kind = fourcc == GXFMT_DXT1 ? 1 : (fourcc == GXFMT_DXT3 || fourcc == GXFMT_DXT2) ? 3
               : (fourcc == GXFMT_DXT5 || fourcc == GXFMT_DXT4) ? 5 : 0;
    if (!kind) return false;
    // Blocks cover 4x4 pixels, rounded up: a 10x6 image needs 3x2 blocks, 48 bytes in DXT1 or 96
    // in DXT3/5. In DXT3/5, 8 alpha bytes precede each colour block.
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4, blockBytes = kind == 1 ? 8 : 16;
    if (static_cast<uint64_t>(bw) * bh * blockBytes > avail) return false;
    px.resize(static_cast<size_t>(w) * h);
    uint32_t block[16];
    for (uint32_t by = 0; by < bh; ++by) {
      for (uint32_t bx = 0; bx < bw; ++bx) {
        const uint8_t* blk = data + (static_cast<size_t>(by) * bw + bx) * blockBytes;
        DecodeColorBlock(kind == 1 ? blk : blk + 8, block, kind == 1);
        if (kind == 3) {
          for (int i = 0; i < 16; ++i) {
            // Explicit 4-bit alpha, two pixels per byte with the low nibble first; multiplying by
            // 17 spreads 15 to 255.
            uint32_t a = (blk[i / 2] >> ((i & 1) * 4)) & 0xF;
            block[i] = (block[i] & 0x00FFFFFFu) | ((a * 17) << 24);
          }
        } else if (kind == 5) {
          uint32_t a[8];
          a[0] = blk[0];
          a[1] = blk[1];
          // When a0 > a1, six values lie between the endpoints: a0 = 200 and a1 = 60 give code 2 =
          // (6*200+60)/7 = 180. Otherwise four lie between them, and codes 6 and 7 give 0 and 255.
          if (a[0] > a[1]) {
            for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
          } else {
            for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
            a[6] = 0;
            a[7] = 255;
          }
          uint64_t bits = 0;
          // Gathers 48 bits of 3-bit codes, little-endian from byte 2, where pixel i uses bits 3i
          // to 3i+2.
          for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(blk[2 + i]) << (8 * i);
          for (int i = 0; i < 16; ++i) block[i] = (block[i] & 0x00FFFFFFu) | (a[(bits >> (3 * i)) & 7] << 24);
        }
        // Edge blocks are clipped, so only pixels inside w by h are written.
        for (int i = 0; i < 16; ++i) {
          uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
          if (x < w && y < h) px[static_cast<size_t>(y) * w + x] = block[i];
        }
      }
    }
  } else if ((pfFlags & 0x40) && (bitCount == 16 || bitCount == 24 || bitCount == 32)) {
    // Rows are packed at w*bpp bytes with no padding, and each pixel is read little-endian into v.
    const uint32_t bpp = bitCount / 8;
    const uint32_t pitch = w * bpp;
    if (static_cast<uint64_t>(pitch) * h > avail) return false;
    px.resize(static_cast<size_t>(w) * h);
    // Alpha comes from the data only when both the alpha flag and an alpha mask are set; otherwise
    // every pixel is opaque.
    const bool hasAlpha = (pfFlags & 0x1) && aMask;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = data + static_cast<size_t>(y) * pitch;
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < bpp; ++k) v |= uint32_t(row[x * bpp + k]) << (8 * k);
        uint32_t a = hasAlpha ? Extract(v, aMask) : 255;
        px[static_cast<size_t>(y) * w + x] = (a << 24) | (Extract(v, rMask) << 16) | (Extract(v, gMask) << 8) | Extract(v, bMask);
      }
    }
  } else {
    return false;
  }
  // Outputs change only here, after a full decode; the swap hands over the buffer without copying.
  pixels.swap(px);
  width = w;
  height = h;
  return true;
}

bool ImageDecodeMemory(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>& pixels, uint32_t& width,
                       uint32_t& height) {
  // A PNG signature always goes to the PNG decoder, with no DDS attempt even if that decode fails;
  // unrecognised data clears the outputs.
  if (bytes && IsPng(bytes, size)) return PngDecodeMemory(bytes, size, pixels, width, height);
  if (bytes && IsDds(bytes, size)) return DdsDecodeMemory(bytes, size, pixels, width, height);
  pixels.clear();
  width = height = 0;
  return false;
}

// Composites only the overlapping top-left region; base pixels outside it keep their values. With
// layer alpha 128 over an opaque base, c = 255*255, result alpha is 255 and each colour is (l*128
// + b*127)/255. When both alphas are 0, c is 0 and the colour becomes 0.
void ImageBlendOver(std::vector<uint32_t>& base, uint32_t baseW, uint32_t baseH,
                    const std::vector<uint32_t>& layer, uint32_t layerW, uint32_t layerH) {
  const uint32_t w = std::min(baseW, layerW), h = std::min(baseH, layerH);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t& d = base[static_cast<size_t>(y) * baseW + x];
      const uint32_t s = layer[static_cast<size_t>(y) * layerW + x];
      const uint32_t o = s >> 24, m = d >> 24;
      const uint32_t c = 255 * o + m * (255 - o);
      uint32_t r = c / 255 << 24;
      for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t lv = (s >> sh) & 0xFF, bv = (d >> sh) & 0xFF;
        uint32_t v = c ? (lv * o * 255 + bv * m * (255 - o)) / c : 0;
        r |= (v & 0xFF) << sh;
      }
      d = r;
    }
  }
}

void ImageResizeLinear(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, std::vector<uint32_t>& dst,
                       uint32_t dw, uint32_t dh) {
  // dst is resized and zeroed first, so a zero source or target size yields zeros or an empty
  // vector.
  dst.assign(static_cast<size_t>(dw) * dh, 0);
  if (!sw || !sh || !dw || !dh) return;
  for (uint32_t y = 0; y < dh; ++y) {
    // Target pixel centres map to source coordinates with neighbours clamped at the edges. Scaling
    // 2 pixels to 4, x = 0 gives fx = -0.25 with x0 and x1 both clamped to 0. x = 1 gives 75% of
    // pixel 0 and 25% of pixel 1.
    float fy = (y + 0.5f) * sh / dh - 0.5f;
    int y0 = static_cast<int>(std::floor(fy));
    float ty = fy - y0;
    int y1 = std::min<int>(y0 + 1, sh - 1);
    y0 = std::clamp<int>(y0, 0, sh - 1);
    for (uint32_t x = 0; x < dw; ++x) {
      float fx = (x + 0.5f) * sw / dw - 0.5f;
      int x0 = static_cast<int>(std::floor(fx));
      float tx = fx - x0;
      int x1 = std::min<int>(x0 + 1, sw - 1);
      x0 = std::clamp<int>(x0, 0, sw - 1);
      uint32_t p00 = src[static_cast<size_t>(y0) * sw + x0], p01 = src[static_cast<size_t>(y0) * sw + x1];
      uint32_t p10 = src[static_cast<size_t>(y1) * sw + x0], p11 = src[static_cast<size_t>(y1) * sw + x1];
      uint32_t out = 0;
      // All four channels, alpha included, are interpolated separately, without premultiplying,
      // and rounded.
      for (int s = 0; s <= 24; s += 8) {
        float a = ((p00 >> s) & 0xFF) * (1 - tx) + ((p01 >> s) & 0xFF) * tx;
        float b = ((p10 >> s) & 0xFF) * (1 - tx) + ((p11 >> s) & 0xFF) * tx;
        uint32_t v = static_cast<uint32_t>(a * (1 - ty) + b * ty + 0.5f);
        out |= std::min<uint32_t>(v, 255) << s;
      }
      dst[static_cast<size_t>(y) * dw + x] = out;
    }
  }
}

// Keeps each channel's top bits, and the X formats still store alpha's top bits. Formats not
// listed return the value unchanged. For example, 0xFF80C0FF in R5G6B5 gives r = 16, g = 48, b =
// 31, that is 0x861F.
uint32_t GxArgbToTexel(uint32_t c, uint32_t format) {
  const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (format) {
    case GXFMT_A4R4G4B4:
    case GXFMT_X4R4G4B4:
      return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case GXFMT_R5G6B5:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case GXFMT_A1R5G5B5:
    case GXFMT_X1R5G5B5:
      return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    default:
      return c;
  }
}

// Widens 4-bit channels by multiplying by 17 and 5- or 6-bit channels by bit copying, so 0x861F in
// R5G6B5 gives 0xFF84C3FF. R5G6B5 and the X formats come back opaque, and X8R8G8B8 gets alpha
// forced to 255.
uint32_t GxTexelToArgb(uint32_t t, uint32_t format) {
  switch (format) {
    case GXFMT_A4R4G4B4:
    case GXFMT_X4R4G4B4: {
      uint32_t a = format == GXFMT_X4R4G4B4 ? 0xF : (t >> 12) & 0xF;
      return (a * 17 << 24) | (((t >> 8) & 0xF) * 17 << 16) | (((t >> 4) & 0xF) * 17 << 8) | ((t & 0xF) * 17);
    }
    case GXFMT_R5G6B5:
      return 0xFF000000u | Expand565(static_cast<uint16_t>(t));
    case GXFMT_A1R5G5B5:
    case GXFMT_X1R5G5B5: {
      uint32_t a = (format == GXFMT_X1R5G5B5 || (t & 0x8000)) ? 255 : 0;
      uint32_t r = (t >> 10) & 31, g = (t >> 5) & 31, b = t & 31;
      return (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    case GXFMT_X8R8G8B8:
      return t | 0xFF000000u;
    default:
      return t;
  }
}
