// Internal to the compiler's build: each script's part of the code file
// (its chunk), the incremental cache that remembers where the chunks of the
// last code file stand, and the link checks over the whole program.
//
// A code file is assembled from pieces: the tables (labels, variables,
// built-ins), one chunk per script in name order, and the end. In the
// compressed form every piece is deflated on its own and ends on a byte
// boundary (a sync flush), so the pieces join into one zlib stream; a chunk
// depends on nothing but its script, and the next build copies the chunks
// of unchanged scripts out of the code file it wrote before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qorc.h"

namespace qorc {

struct Chunk {
  std::string bytes;    // the stored bytes of a fresh chunk
  uint64_t offset = 0;  // where a stored chunk stands in the code file
  uint32_t stored = 0;  // length in the code file
  uint32_t raw = 0;     // length of the uncompressed stream bytes
  uint32_t adler = 1;   // adler-32 of the uncompressed bytes
  uint32_t crc = 0;     // crc-32 of the stored bytes
};

// The level the compressed form is deflated with: the engine reads any.
constexpr int kChunkLevel = 1;

// Serializes one script (name, local labels, STATIC definitions, lines) the
// way the form stores it ('T', 'B' or 'Z': deflated).
bool MakeChunk(const Unit& unit, char form, Chunk& out);

// Assembles and writes the code file: the tables of the program, then for
// each script its chunk, fresh (bytes) or copied from old (the previous code
// file's bytes, at the chunk's offset). offsets receives where each chunk
// now stands.
bool WriteChunkedCodeFile(const Program& prog, const std::vector<const Chunk*>& chunks, std::string_view old,
                          const std::string& path, char form, std::vector<uint64_t>& offsets, std::string& error);

// --- the cache (modlist.dat)

// What the last build wrote: the code file's size, time and form.
struct OutputStamp {
  uint64_t size = 0;
  int64_t mtime = 0;
  uint8_t form = 0;
  bool operator==(const OutputStamp&) const = default;
};
OutputStamp StampOf(const std::string& path, char form);

struct CacheEntry {
  uint64_t size = 0;
  int64_t mtime = 0;
  uint64_t envHash = 0;
  std::shared_ptr<Unit> unit;  // what the link needs; no lines
  std::shared_ptr<Unit> decl;  // what the declaration pass found
  Chunk chunk;                 // where its chunk stands in the code file
};

using Cache = std::unordered_map<std::string, CacheEntry>;  // by relative path

// Empty when the file is missing, of another version or damaged.
Cache LoadCache(const std::string& path, OutputStamp& stamp);
Cache ParseCache(std::string_view bytes, OutputStamp& stamp);
// The records inside (after inflating), for fuzzing.
Cache ParseCacheRecords(std::string_view raw, OutputStamp& stamp);
bool SaveCache(const std::string& path, const std::vector<std::pair<std::string, const CacheEntry*>>& entries,
               const OutputStamp& stamp);

// --- shared helpers

bool ReadAll(const std::string& path, std::string& out);

// The checks over the whole program (global labels, jump targets,
// variables, media); fills prog's labels and variables and adds the
// messages.
struct LinkInput {
  const Environment* env = nullptr;
  std::vector<const Unit*> units;  // in name order
  std::string gameDir;             // empty: no media checks
};
void Link(const LinkInput& in, Program& prog, std::vector<Diagnostic>& diags);

}  // namespace qorc
