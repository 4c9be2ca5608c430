// The variable dumps of the debug keys: "vardump.txt" (F1, the main
// worker's ordinary variables) and "vardump_extern.txt" (F2, the persistent
// and global store), written into the save folder as UTF-16LE text through a
// temporary file and a rename. See docs/debug.md.
#pragma once

#include <ctime>

#include "base/gxstring.h"

class GxQor;
class GxQorWorker;

enum GxDumpWhich : int {
  DUMP_ORDINARY = 0,  // the worker: GLOBAL, every script's STATIC, the exec stack's LOCAL tables
  DUMP_EXTERN = 1,    // the engine's EXTERN table
};

// The text of a dump: the local time as "%04d/%02d/%02d %02d:%02d:%02d",
// a line feed, then the script engine's own dump of the variables asked for
// (nothing more without an engine or a worker).
GxString GxDumpVariablesText(GxDumpWhich which, const GxQor* qor, const GxQorWorker* worker, std::time_t now);

// Writes the dump of the script engine in GxScript() to `folder` + `fileName`
// and logs "%sに通常変数をダンプしました\n" or
// "%sに永続&広域変数をダンプしました\n" to the debug log. A file that cannot
// be written is logged as an error and the old one stays. True on success.
bool DumpVariables(const GxString& folder, const GxString& fileName, GxDumpWhich which);

// Writes UTF-16LE text with a byte-order mark through a temporary file in
// the same folder and a rename over the target, so a reader never sees a
// half-written file and a failed write keeps the old one.
bool GxWriteUtf16FileAtomic(const GxString& path, const GxString& text);
