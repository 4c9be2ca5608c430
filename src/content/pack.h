// Pack archives: many game files behind one directory, optionally scrambled
// per unit (each directory entry and each stored file) with a fixed 23-byte
// table. All numbers little-endian.
//
// Header (48 bytes): 0 "TESSPACK", 8 format version (1) -- the 12 bytes
// that mark a pack written by gxpack --, 12 name encoding
// (0 code page 932, else UTF-16LE), 16 reserved, 20 scrambled flag, 24 entry
// count, 28 directory size, 32 total pack size, 40 data base offset (u64).
// Entry: 0 entry size (including name and terminator), 4 stored size,
// 8 CRC-32 of the file (u32; only in packs that carry the mark, other tools
// fill bytes 8..15 as they like) and 4 reserved bytes, 16 last-write time
// (100 ns since 1601), 24 data offset relative to the base, 32 the path with
// '/' separators, 0-terminated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/gxstring.h"

constexpr uint32_t kPackHeaderSize = 48;
constexpr uint32_t kPackEntryFixedSize = 32;
// Longest entry path in characters (the name buffer holds 522 with the 0).
constexpr uint32_t kPackMaxNameChars = 521;

// XORs bytes with the mask of their position within their unit; applying
// it twice restores the bytes.
void GxPackScramble(uint8_t* bytes, uint32_t count, uint64_t startPosition);

// Upper-cases a path the way pack lookups compare names (ASCII, full-width
// Latin, Latin-1, Greek and Cyrillic letters).
GxString GxPackUpper(GxStringView s);
// The lookup key of a requested path: '\' becomes '/', then upper-cased.
GxString GxPackKey(GxStringView path);

// Header bytes 0..11 of a pack that gxpack wrote: its entries carry CRC-32s.
inline constexpr char kPackToolMarker[12] = {'T', 'E', 'S', 'S', 'P', 'A', 'C', 'K', 1, 0, 0, 0};

struct GxPackHeader {
  bool toolMarked = false;  // header bytes 0..11 are kPackToolMarker
  uint32_t encoding = 1;
  uint32_t scrambled = 0;
  uint32_t count = 0;
  uint32_t dirSize = 0;
  uint64_t base = 0;
};

struct GxPackEntry {
  GxString name;  // as stored
  uint32_t size = 0;
  uint32_t crc = 0;
  uint64_t fileTime = 0;
  uint64_t offset = 0;  // relative to the data base offset
};

void GxParsePackHeader(const uint8_t* raw48, GxPackHeader& out);

// Reads the directory (as stored; unscrambled in place when the pack is
// scrambled) and checks it against the pack's size: every entry inside the
// directory, names 0-terminated, at most 521 characters and not empty, the
// sizes adding up to the directory size, the data inside the pack. False with
// a reason on the first fault.
bool GxParsePackDirectory(const GxPackHeader& header, std::vector<uint8_t>& dir, uint64_t packSize,
                          std::vector<GxPackEntry>& out, std::string& error);

// One registered pack.
class GxPackFileHeaderCache {
 public:
  virtual ~GxPackFileHeaderCache() = default;

  // Loads header and directory; false with a reason when the file cannot be
  // read or is malformed.
  bool Load(const std::string& nativePath, std::string& error);
  // The entry for an upper-cased key, or null.
  const GxPackEntry* Find(const GxString& key) const;

  const GxPackHeader& Header() const { return m_Header; }
  const std::string& NativePath() const { return m_Path; }
  const std::vector<GxPackEntry>& Entries() const { return m_Entries; }
  bool IsScrambled() const { return m_Header.scrambled != 0; }
  bool IsLoaded() const { return m_Loaded; }

 private:
  GxPackHeader m_Header;
  std::vector<GxPackEntry> m_Entries;
  std::unordered_map<GxString, size_t> m_Names;  // first entry of a name wins
  std::string m_Path;
  bool m_Loaded = false;
};

// Building packs (the pack tool, tests, benchmarks).
struct GxPackInput {
  GxString name;            // relative path with '/' separators
  std::string sourcePath;   // file to read, or empty to use data
  std::string data;
  uint64_t fileTime = 0;
};

struct GxPackBuildOptions {
  bool scramble = false;
  bool sjisNames = false;  // else UTF-16
};

bool GxWritePack(const std::string& outPath, const std::vector<GxPackInput>& inputs, const GxPackBuildOptions& options,
                 std::string& error);

// Windows file time of a POSIX time.
uint64_t GxUnixToFileTime(int64_t seconds, int64_t nanoseconds);
uint32_t GxCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Reads one entry's stored bytes (unscrambled). False when the pack cannot
// be read.
bool GxReadPackEntry(const GxPackFileHeaderCache& pack, const GxPackEntry& entry, std::string& out);
