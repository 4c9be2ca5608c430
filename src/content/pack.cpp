/*
 * Reads and writes pack archives: a fixed-size header, a directory of variable-length entries,
 * then entry data starting at the header's base offset. Load reads the header and directory,
 * GxParsePackDirectory checks every entry against the directory and pack sizes, and an upper-cased
 * name index then serves Find. Data and directory may be XOR-scrambled with a mask that depends
 * only on a byte's position, so the same call scrambles and unscrambles. GxWritePack writes the
 * data first and the header and directory last, once offsets and CRCs are known.
 */
#include "content/pack.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "base/file_io.h"

namespace {

// The pack scramble table.
constexpr uint8_t kScrambleTable[23] = {0x5a, 0xc3, 0x17, 0x8e, 0x2b, 0xf4, 0x61, 0x9d, 0x36, 0xe8, 0x0f, 0xb2,
                                        0x74, 0x4c, 0xd9, 0x25, 0xa7, 0x83, 0x1e, 0x6b, 0xf0, 0x3d, 0xc6};

// Little-endian reads and writes, independent of host byte order; Put32 and Put64 need at + 4 or
// at + 8 bytes to lie within v.
uint32_t LE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t LE64(const uint8_t* p) { return LE32(p) | static_cast<uint64_t>(LE32(p + 4)) << 32; }
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void Put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
  Put32(v, at, static_cast<uint32_t>(x));
  Put32(v, at + 4, static_cast<uint32_t>(x >> 32));
}

// Fixed-offset case mapping for a few alphabets only; any character outside these ranges is
// returned unchanged, with no dependence on locale.
char16_t UpperChar(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);                  // full-width a-z
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);          // Latin-1
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);        // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);                      // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

}  // namespace

namespace {

// The mask repeats every 256 * 23 bytes; one period is precomputed (twice,
// so that any run of up to one period is contiguous in the table).
constexpr uint32_t kMaskPeriod = 256 * 23;

// Entry p is the low byte of p XORed with the scramble byte at p mod 23; both parts repeat,
// together with period 256 * 23. Built once on first use and never freed.
const uint8_t* MaskTable() {
  static const auto* table = [] {
    auto* t = new uint8_t[kMaskPeriod * 2];
    for (uint32_t p = 0; p < kMaskPeriod * 2; ++p)
      t[p] = static_cast<uint8_t>(p & 0xFF) ^ kScrambleTable[p % 23];
    return t;
  }();
  return table;
}

}  // namespace

// pos is the offset of bytes[0] in the scrambled stream. Each chunk is at most one period and
// phase + n stays below twice the period, so the doubled table covers it; phase need not advance
// between chunks because a whole period brings it back. Example: pos 5 means bytes[0] is XORed
// with 5 ^ the table byte at index 5.
void GxPackScramble(uint8_t* bytes, uint32_t count, uint64_t pos) {
  const uint8_t* mask = MaskTable();
  uint32_t phase = static_cast<uint32_t>(pos % kMaskPeriod);
  while (count > 0) {
    uint32_t n = count < kMaskPeriod ? count : kMaskPeriod;
    const uint8_t* m = mask + phase;
    for (uint32_t i = 0; i < n; ++i) bytes[i] ^= m[i];
    bytes += n;
    count -= n;
  }
}

GxString GxPackUpper(GxStringView s) {
  GxString out(s);
  for (char16_t& c : out) c = UpperChar(c);
  return out;
}

// The lookup key for Find: the same upper-casing as the index built with GxPackUpper, plus '\\'
// turned into '/', so backslash paths match the slash names GxWritePack stores.
GxString GxPackKey(GxStringView path) {
  GxString out(path);
  for (char16_t& c : out) c = (c == u'\\') ? u'/' : UpperChar(c);
  return out;
}

// raw must hold kPackHeaderSize bytes. Any nonzero encoding means UTF-16 names and any nonzero
// scrambled value means scrambling. Offset 32, the data end written by GxWritePack, is not read
// here.
void GxParsePackHeader(const uint8_t* raw, GxPackHeader& h) {
  h.toolMarked = std::memcmp(raw, kPackToolMarker, sizeof kPackToolMarker) == 0;
  h.encoding = LE32(raw + 12);
  h.scrambled = LE32(raw + 20);
  h.count = LE32(raw + 24);
  h.dirSize = LE32(raw + 28);
  h.base = LE64(raw + 40);
}

// Descrambles dir in place while walking it, which is why it is not const.
bool GxParsePackDirectory(const GxPackHeader& h, std::vector<uint8_t>& dir, uint64_t packSize,
                          std::vector<GxPackEntry>& out, std::string& error) {
  out.clear();
  if (dir.size() != h.dirSize) {
    error = "directory size mismatch";
    return false;
  }
  const bool wide = h.encoding != 0;
  const uint32_t term = wide ? 2 : 1;
  // Each entry needs at least its fixed part plus a terminator, so a count above dirSize / (fixed
  // + term) cannot fit; this also bounds the reserve below.
  if (h.count > h.dirSize / (kPackEntryFixedSize + term)) {
    error = "entry count does not fit the directory";
    return false;
  }
  out.reserve(h.count);
  uint32_t at = 0;
  for (uint32_t i = 0; i < h.count; ++i) {
    uint32_t left = h.dirSize - at;
    if (left < 4) {
      error = "entry " + std::to_string(i) + " outside the directory";
      return false;
    }
    uint8_t* e = dir.data() + at;
    // The size word is descrambled at position 0 first so the entry's length is known; the rest is
    // then descrambled from position 4, which equals unscrambling the whole entry from 0 as
    // GxWritePack scrambled it.
    if (h.scrambled) GxPackScramble(e, 4, 0);
    uint32_t s = LE32(e);
    if (s < kPackEntryFixedSize + term || s > left) {
      error = "entry " + std::to_string(i) + " has a bad size";
      return false;
    }
    if (h.scrambled) GxPackScramble(e + 4, s - 4, 4);
    GxPackEntry entry;
    entry.size = LE32(e + 4);
    entry.crc = LE32(e + 8);
    entry.fileTime = LE64(e + 16);
    entry.offset = LE64(e + 24);
    const uint8_t* name = e + kPackEntryFixedSize;
    uint32_t nameBytes = s - kPackEntryFixedSize;
    size_t len = 0;  // in units
    bool terminated = false;
    // Wide names are UTF-16LE ending at the first all-zero unit; narrow names are Shift-JIS ending
    // at the first zero byte. Bytes after the terminator are ignored, and a missing terminator or
    // an empty name rejects the pack.
    if (wide) {
      for (; (len + 1) * 2 <= nameBytes; ++len) {
        if (name[len * 2] == 0 && name[len * 2 + 1] == 0) {
          terminated = true;
          break;
        }
      }
      if (terminated) {
        entry.name.resize(len);
        for (size_t k = 0; k < len; ++k)
          entry.name[k] = static_cast<char16_t>(name[k * 2] | name[k * 2 + 1] << 8);
      }
    } else {
      const void* z = std::memchr(name, 0, nameBytes);
      if (z) {
        terminated = true;
        len = static_cast<const uint8_t*>(z) - name;
        entry.name = GxSjisToUtf16(std::string_view(reinterpret_cast<const char*>(name), len));
      }
    }
    if (!terminated || len == 0 || entry.name.size() > kPackMaxNameChars) {
      error = "entry " + std::to_string(i) + " has a bad name";
      return false;
    }
    // The data must lie inside the pack (no overflow in base + offset + size).
    if (h.base > packSize || entry.offset > packSize - h.base || entry.size > packSize - h.base - entry.offset) {
      error = "entry " + std::to_string(i) + " lies outside the pack";
      return false;
    }
    out.push_back(std::move(entry));
    at += s;
  }
  // Rejects bytes left over after the last entry.
  if (at != h.dirSize) {
    error = "entry sizes do not add up to the directory size";
    return false;
  }
  return true;
}

// The exact error "cannot open" is what AddPackFile skips silently; every other message is logged
// there.
bool GxPackFileHeaderCache::Load(const std::string& nativePath, std::string& error) {
  FILE* f = GxOpenRegularFile(nativePath, "rb");  // never blocks on a FIFO
  if (!f) {
    error = "cannot open";
    return false;
  }
  struct stat st {};
  uint8_t raw[kPackHeaderSize];
  bool ok = fstat(fileno(f), &st) == 0 && std::fread(raw, 1, sizeof raw, f) == sizeof raw;
  if (!ok) {
    std::fclose(f);
    error = "cannot read the header";
    return false;
  }
  GxParsePackHeader(raw, m_Header);
  uint64_t packSize = static_cast<uint64_t>(st.st_size);
  // The header read succeeded, so packSize is at least the header size and the subtraction cannot
  // wrap.
  if (m_Header.dirSize > packSize - kPackHeaderSize) {
    std::fclose(f);
    error = "directory larger than the pack";
    return false;
  }
  std::vector<uint8_t> dir(m_Header.dirSize);
  ok = dir.empty() || std::fread(dir.data(), 1, dir.size(), f) == dir.size();
  std::fclose(f);
  if (!ok) {
    error = "cannot read the directory";
    return false;
  }
  if (!GxParsePackDirectory(m_Header, dir, packSize, m_Entries, error)) return false;
  m_Path = nativePath;
  m_Names.clear();
  // Names are indexed upper-cased; when two entries upper-case to the same name, emplace keeps the
  // earlier one.
  for (size_t i = 0; i < m_Entries.size(); ++i) m_Names.emplace(GxPackUpper(m_Entries[i].name), i);
  m_Loaded = true;
  return true;
}

const GxPackEntry* GxPackFileHeaderCache::Find(const GxString& key) const {
  auto it = m_Names.find(key);
  return it == m_Names.end() ? nullptr : &m_Entries[it->second];
}

// Converts seconds and nanoseconds to 100-nanosecond units with an epoch offset added; precision
// finer than 100 ns is dropped.
uint64_t GxUnixToFileTime(int64_t seconds, int64_t nanoseconds) {
  return static_cast<uint64_t>((seconds + 11644473600ll) * 10000000ll + nanoseconds / 100);
}

// zlib's crc32 takes a uInt length, so input is fed in chunks of at most 2^30 bytes; crc carries
// over, so the result equals one pass, and passing an earlier result continues a running checksum.
uint32_t GxCrc32(const uint8_t* data, size_t size, uint32_t crc) {
  while (size > 0) {
    uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, data, n));
    data += n;
    size -= n;
  }
  return crc;
}

// The first pass encodes every name and sums the directory size, so the data base is known before
// any data is written.
bool GxWritePack(const std::string& outPath, const std::vector<GxPackInput>& inputs, const GxPackBuildOptions& opt,
                 std::string& error) {
  // Names in the stored encoding.
  std::vector<std::string> names;
  names.reserve(inputs.size());
  uint64_t dirSize = 0;
  for (const GxPackInput& in : inputs) {
    GxString n = GxSlashes(in.name);
    // Names are slash-normalised; an empty or too long name rejects the whole pack before the
    // output file is created.
    if (n.empty() || n.size() > kPackMaxNameChars) {
      error = "bad entry name: " + GxUtf16ToUtf8(n);
      return false;
    }
    std::string stored;
    if (opt.sjisNames) {
      stored = GxUtf16ToSjis(n);
      // The round trip proves the Shift-JIS form decodes back to the same name, so readers find
      // the entry under the same key.
      if (GxSjisToUtf16(stored) != n) {
        error = "name not representable in Shift-JIS: " + GxUtf16ToUtf8(n);
        return false;
      }
      stored.push_back('\0');
    } else {
      // Wide names are stored as UTF-16LE with a two-byte zero terminator; encoding value 1 in the
      // header marks them.
      for (char16_t c : n) {
        stored.push_back(static_cast<char>(c & 0xFF));
        stored.push_back(static_cast<char>(c >> 8));
      }
      stored.append(2, '\0');
    }
    dirSize += kPackEntryFixedSize + stored.size();
    names.push_back(std::move(stored));
  }
  if (dirSize > 0xFFFFFFFFull) {
    error = "directory too large";
    return false;
  }
  FILE* f = std::fopen(outPath.c_str(), "wb");
  if (!f) {
    error = "cannot create " + outPath;
    return false;
  }
  // Data starts right after the header and directory, and entry offsets are counted from this
  // base.
  const uint64_t base = kPackHeaderSize + dirSize;
  std::vector<uint8_t> dir(dirSize);
  bool ok = fseeko(f, static_cast<off_t>(base), SEEK_SET) == 0;
  uint64_t offset = 0;
  size_t at = 0;
  std::string data;
  for (size_t i = 0; ok && i < inputs.size(); ++i) {
    const GxPackInput& in = inputs[i];
    if (!in.sourcePath.empty()) {
      FILE* src = std::fopen(in.sourcePath.c_str(), "rb");
      if (!src) {
        error = "cannot read " + in.sourcePath;
        ok = false;
        break;
      }
      data.clear();
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, src)) > 0) data.append(buf, n);
      std::fclose(src);
    } else {
      // The input is copied so that scrambling does not change the caller's data.
      data = in.data;
    }
    if (data.size() > 0xFFFFFFFFull) {
      error = "file too large: " + GxUtf16ToUtf8(in.name);
      ok = false;
      break;
    }
    uint32_t size = static_cast<uint32_t>(data.size());
    // The CRC covers the unscrambled bytes.
    uint32_t crc = GxCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    // Each entry is scrambled from position 0, matching FileRead, which unscrambles using the
    // position within the entry.
    if (opt.scramble) GxPackScramble(reinterpret_cast<uint8_t*>(data.data()), size, 0);
    if (size && std::fwrite(data.data(), 1, size, f) != size) {
      error = "write failed";
      ok = false;
      break;
    }
    uint32_t entrySize = static_cast<uint32_t>(kPackEntryFixedSize + names[i].size());
    Put32(dir, at, entrySize);
    Put32(dir, at + 4, size);
    Put32(dir, at + 8, crc);
    Put64(dir, at + 16, in.fileTime);
    Put64(dir, at + 24, offset);
    std::memcpy(dir.data() + at + kPackEntryFixedSize, names[i].data(), names[i].size());
    // The whole directory entry, size word included, is scrambled from position 0;
    // GxParsePackDirectory reverses this in two steps.
    if (opt.scramble) GxPackScramble(dir.data() + at, entrySize, 0);
    at += entrySize;
    offset += size;
  }
  if (ok) {
    std::vector<uint8_t> head(kPackHeaderSize, 0);
    std::memcpy(head.data(), kPackToolMarker, sizeof kPackToolMarker);
    Put32(head, 12, opt.sjisNames ? 0 : 1);
    Put32(head, 20, opt.scramble ? 1 : 0);
    Put32(head, 24, static_cast<uint32_t>(inputs.size()));
    Put32(head, 28, static_cast<uint32_t>(dirSize));
    // Offset 32 records the end of the data: base plus the sum of all sizes.
    Put64(head, 32, base + offset);
    Put64(head, 40, base);
    ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
         (dir.empty() || std::fwrite(dir.data(), 1, dir.size(), f) == dir.size());
    if (!ok) error = "write failed";
  }
  // fclose can report buffered write errors, so its result counts too.
  if (std::fclose(f) != 0 && ok) {
    error = "write failed";
    ok = false;
  }
  // A failed build leaves no partial pack behind.
  if (!ok) std::remove(outPath.c_str());
  return ok;
}

// Reads one whole entry into out through its own FILE and unscrambles it from position 0; false on
// open, seek or short read.
bool GxReadPackEntry(const GxPackFileHeaderCache& pack, const GxPackEntry& entry, std::string& out) {
  FILE* f = std::fopen(pack.NativePath().c_str(), "rb");
  if (!f) return false;
  out.assign(entry.size, '\0');
  bool ok = fseeko(f, static_cast<off_t>(pack.Header().base + entry.offset), SEEK_SET) == 0 &&
            (entry.size == 0 || std::fread(out.data(), 1, entry.size, f) == entry.size);
  std::fclose(f);
  if (ok && pack.IsScrambled()) GxPackScramble(reinterpret_cast<uint8_t*>(out.data()), entry.size, 0);
  return ok;
}
