#pragma once

// Reading a batch of log files on the scanner's threads into their cached parses. Not a public
// header.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/logs/CachedLogFile.h"
#include "core/logs/LogFolderWalk.h"
#include "core/logs/ScanThreads.h"

namespace meterly::LogScan {

// A file to read, and its cached parse: the previous one, then the new one.
struct ParseInput {
  const Found* file;
  std::shared_ptr<CachedFile> cached;
};

struct ReadLimits {
  std::size_t chunkBytes;    // large files are split into pieces of this size (at least 4 KiB)
  std::size_t maxLineBytes;  // longer lines are skipped
};

// Reads the files, from where their previous parse ends when they only grew, else whole, and
// puts each one's new parse in its `cached` (null when it could not be read; a parse of a file
// that shrank while it was read has size -1, to be used once but not kept). Returns the bytes
// read.
std::int64_t readBatch(LocalTool tool, std::vector<ParseInput>& input, const ReadLimits& limits,
                       ScanThreads& threads);

}  // namespace meterly::LogScan
