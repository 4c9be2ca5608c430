// Safe file access for the files the engine writes or reads in folders the
// player controls (logs, settings, saves): regular files are opened without
// blocking, and player files are replaced through a temporary file and a
// rename. See docs/architecture.md (Files the engine writes).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "base/gxstring.h"

// Opens a regular file with an fopen mode ("rb", "wb", "ab", "r+b"). The
// open itself never blocks (O_NONBLOCK), and anything but a regular file (a
// FIFO, a device, a folder) is refused, so a FIFO named like a log or a save
// cannot hang the engine. "w" modes truncate only after the check. Null on
// failure, with errno set (EINVAL for a file that is not regular).
FILE* GxOpenRegularFile(const std::string& nativePath, const char* mode);
FILE* GxOpenRegularFile(const GxString& path, const char* mode);

// Writes a whole file through a temporary file in the same folder: the
// writer fills the temporary file; then it is flushed, synced to disk and
// renamed over the target, so the old file stays whole until the new one is
// complete. When the writer returns false or any step fails, the temporary
// file is removed, the old file stays, an error line names the file and the
// cause, and the result is false.
bool GxWriteFileAtomic(const GxString& path, const std::function<bool(FILE* file)>& writer);

// The last failure of GxWriteFileAtomic on this thread ("" after success).
const std::string& GxLastFileWriteError();
