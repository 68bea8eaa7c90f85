#pragma once

// Reading the pieces of a log file into a thread's bounded buffer and parsing their lines. Not
// a public header.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/UniqueFd.h"
#include "core/logs/CachedLogFile.h"
#include "core/logs/LogLineExtractor.h"

namespace meterly::LogScan {

namespace slp = SessionLogParser;

inline constexpr std::size_t kBlock = 256u << 10;  // bytes asked for by one read

// Opens a log for reading without waiting: a FIFO or device put where the walk found a file
// must not block the scan, and a link is not followed. With an inode, the file must still be the
// one the walk found. Returns the descriptor of a regular file, or none (the descriptor is closed
// when the file is of another kind or another file).
UniqueFd openLog(const std::string& path, dev_t device = 0, ino_t inode = 0);
// The same, for a file named in an open folder.
UniqueFd openLogAt(int folder, const char* name, dev_t device = 0, ino_t inode = 0);

// Reads [offset, offset + length) of a file; returns the bytes read (short at end of file), or
// -1 on a read error.
std::int64_t readAt(int fd, char* into, std::size_t length, std::int64_t offset);

// A reading buffer with the line reader's padding (slp::kLinePadding) always readable after its
// capacity. It keeps its size: a line longer than the buffer is read into a buffer of its own.
struct ReadBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;

  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { std::free(data); }

  bool resize(std::size_t n) {
    void* p = std::realloc(data, n + slp::kLinePadding);
    if (!p) return false;
    data = static_cast<char*>(p);
    capacity = n;
    return true;
  }
  const char* end() const { return data + capacity + slp::kLinePadding; }
};

// One piece of a file to read: the lines that start in [begin, end).
struct Piece {
  std::size_t job = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  // The unterminated last line of the file, made only for the piece where it starts.
  struct Tail {
    slp::ClaudeLines claude;
    slp::CodexLines codex;
  };
  // Results: the complete lines, and the tail.
  slp::ClaudeLines claude;
  slp::CodexLines codex;
  std::unique_ptr<Tail> tail;
  std::int64_t tailStart = -1;
  bool tailTooLong = false;  // the tail is longer than the longest line read: skipped
  // Where a line too long to be read starts when it runs on past the piece's end (the pieces
  // after it find where it ends), or -1.
  std::int64_t openLine = -1;
  bool insideLine = false;  // no line starts in the piece: it lies inside one begun before it
  bool failed = false;
  bool shortRead = false;
  // The bytes of the file that the reading thread's buffer holds once the piece is read.
  std::int64_t heldFrom = 0;
  std::int64_t heldTo = 0;

  // Ready for another piece, keeping the room its results had.
  void reset() {
    claude.segment.clear();
    claude.names.clear();
    codex.lines.clear();
    codex.names.clear();
    codex.limits.reset();
    tail.reset();
    tailStart = -1;
    tailTooLong = insideLine = false;
    openLine = -1;
    failed = shortRead = false;
    heldFrom = heldTo = 0;
  }
};

// What one thread keeps between pieces and between scans: its buffer, its parser, and the
// results of the small file it is reading (a small file is read whole, as one piece).
struct ThreadState {
  ReadBuffer buffer;
  slp::Extractor extractor;
  Piece small;
};

// Finds the lines of [begin, end) that hold the tool's needles and parses them into `claude` or
// `codex`, skipping those longer than `maxLine` bytes; `bufferEnd` is the end of the readable
// bytes after `end`.
void parseLines(LocalTool tool, slp::Extractor& extractor, const char* begin, const char* end,
                const char* bufferEnd, std::size_t maxLine, slp::ClaudeLines& claude,
                slp::CodexLines& codex);

// Reads one piece with ordinary reads into the thread's bounded buffer and parses the lines
// that start inside it; the last of them may run past the piece's end. A line longer than the
// buffer is streamed to find its end and whether it can matter; only then, and only when it is
// at most `maxLine` bytes long, is it read whole.
void readPiece(LocalTool tool, int fd, std::int64_t fileSize, std::size_t maxLine, Piece& piece,
               ThreadState& thread);

}  // namespace meterly::LogScan
