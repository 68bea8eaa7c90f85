#pragma once

// Joining the parsed pieces of a log file into its cached parse, and telling an append from a
// rewrite. Not a public header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/UniqueFd.h"
#include "core/logs/CachedLogFile.h"
#include "core/logs/LogFolderWalk.h"
#include "core/logs/LogChunkReader.h"

namespace meterly::LogScan {

namespace slp = SessionLogParser;

// One file of a scan: where its pieces are and what came of them.
struct Job {
  const Found* file = nullptr;
  std::shared_ptr<CachedFile> previous;  // resumed from when it only grew
  std::shared_ptr<CachedFile> result;
  std::int64_t start = 0;
  UniqueFd fd;
  bool failed = false;
  bool shortRead = false;
  std::size_t firstPiece = 0;
  std::size_t pieceCount = 0;
  std::atomic<std::size_t> remaining{0};
};

// Whether the cheap signs allow that the file only grew (same file, larger, something committed);
// onlyGrew then compares the bytes.
bool mayOnlyHaveGrown(const CachedFile& cached, const Found& now);
// Whether the file still begins with the cached bytes and holds the cached bytes before the
// committed end, so that it only grew.
bool onlyGrew(int fd, const CachedFile& cached, const Found& now);

// Appends a parse to a file's segments; a small one joins the last segment when that is small
// too, so a log that grows line by line does not pile up segments.
void appendSegment(std::vector<slp::Segment>& into, slp::Segment&& segment);

// Claude Code records of a piece with the file's name ids; a line without a project of its own
// takes the project of the file's folder. The records are moved out, or copied at their exact
// size when `lines` is a thread's scratch that keeps its room.
slp::Segment adoptClaude(CachedFile& file, slp::ClaudeLines& lines, bool copy = false);

// Runs the Codex lines of a piece through the session's running state.
void applyCodex(CachedFile& file, CodexState& state, const slp::CodexLines& lines,
                slp::Segment& into);

// The bytes [0, size) of a file, when a thread's buffer holds them.
struct HeldBytes {
  const char* data = nullptr;
  std::int64_t size = 0;
};

// Joins the pieces of one file, in order, into its cached parse (job.result). `scratch` tells
// that the pieces are a thread's reused scratch; `held`, when given, holds the file's first bytes.
void join(LocalTool tool, Job& job, Piece* pieces, std::size_t count, bool scratch = false,
          HeldBytes held = {});

}  // namespace meterly::LogScan
