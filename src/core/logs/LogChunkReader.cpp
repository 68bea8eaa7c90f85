#include "core/logs/LogChunkReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/logs/LogLineStats.h"
#include "core/logs/NeedleSet.h"

namespace meterly::LogScan {

namespace {
std::atomic<std::size_t> longestWhole{0};
}  // namespace

std::size_t longestLineReadWhole() { return longestWhole.load(std::memory_order_relaxed); }

void resetLongestLineReadWhole() { longestWhole.store(0, std::memory_order_relaxed); }

void noteLineReadWhole(std::size_t length) {
  std::size_t seen = longestWhole.load(std::memory_order_relaxed);
  while (seen < length && !longestWhole.compare_exchange_weak(seen, length, std::memory_order_relaxed)) {
  }
}

UniqueFd openLog(const std::string& path, dev_t device, ino_t inode) {
  return openLogAt(AT_FDCWD, path.c_str(), device, inode);
}

UniqueFd openLogAt(int folder, const char* name, dev_t device, ino_t inode) {
  UniqueFd fd(openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return fd;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (inode != 0 && (st.st_ino != inode || st.st_dev != device))) {
    return UniqueFd();
  }
  return fd;
}

std::int64_t readAt(int fd, char* into, std::size_t length, std::int64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

namespace {

// The needles of which a tool's record lines hold at least one.
const slp::NeedleSet& needlesOf(LocalTool tool) {
  switch (tool) {
    case LocalTool::codex: return slp::codexNeedles();
    case LocalTool::claudeCode: return slp::claudeNeedles();
  }
  return slp::codexNeedles();
}

// Whether a tool's record lines also hold a mark of an assistant line.
bool marksAssistantLines(LocalTool tool) {
  switch (tool) {
    case LocalTool::codex: return false;
    case LocalTool::claudeCode: return true;
  }
  return false;
}

}  // namespace

void parseLines(LocalTool tool, slp::Extractor& extractor, const char* begin, const char* end,
                const char* bufferEnd, std::size_t maxLine, slp::ClaudeLines& claude,
                slp::CodexLines& codex) {
  slp::forEachNeedleLine(begin, end, needlesOf(tool), [&](const char* b, const char* e) {
    const auto length = static_cast<std::size_t>(e - b);
    if (length > maxLine) return;
    const auto capacity = static_cast<std::size_t>(bufferEnd - b);
    switch (tool) {
      case LocalTool::codex: extractor.codex(b, length, capacity, codex); break;
      case LocalTool::claudeCode: extractor.claude(b, length, capacity, claude); break;
    }
  });
}

namespace {

class PieceReader {
 public:
  PieceReader(LocalTool tool, int fd, std::int64_t fileSize, std::size_t maxLine, Piece& piece,
              ThreadState& ts)
      : tool_(tool), fd_(fd), size_(fileSize), maxLine_(maxLine), piece_(piece), ts_(ts), buf_(ts.buffer) {}

  void run() {
    if (buf_.capacity < kBlock && !buf_.resize(kBlock)) {
      piece_.failed = true;
      return;
    }
    // The first line of a piece after the first starts after the first line feed at or after
    // begin - 1.
    bool seeking = piece_.begin > 0;
    base_ = readPos_ = seeking ? piece_.begin - 1 : piece_.begin;
    while (true) {
      if (!fill()) return;
      char* data = buf_.data;
      if (seeking) {
        const void* lf = std::memchr(data, '\n', held_);
        if (!lf) {
          if (atEnd_ || base_ + static_cast<std::int64_t>(held_) >= piece_.end) {
            piece_.insideLine = true;
            return;
          }
          cur_ = scanned_ = held_;
          continue;
        }
        cur_ = scanned_ = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
        seeking = false;
      }
      if (owned() == false) return;
      // The last line of the piece is the one that holds its last byte.
      const auto limit = static_cast<std::size_t>(piece_.end - 1 - base_);
      if (limit < held_) {
        const std::size_t from = std::max(limit, scanned_);
        if (const void* lf = std::memchr(data + from, '\n', held_ - from)) {
          parse(data + cur_, static_cast<const char*>(lf), buf_.end(), false);
          return;
        }
      }
      if (const void* last = memrchr(data + scanned_, '\n', held_ - scanned_)) {
        const char* e = static_cast<const char*>(last);
        parse(data + cur_, e, buf_.end(), false);
        cur_ = static_cast<std::size_t>(e - data) + 1;
      }
      scanned_ = held_;
      if (atEnd_) {
        // What remains is the unterminated last line (or nothing).
        if (held_ > cur_) {
          piece_.tailStart = base_ + static_cast<std::int64_t>(cur_);
          parse(data + cur_, data + held_, buf_.end(), true);
        }
        return;
      }
      if (cur_ == 0 && held_ == buf_.capacity) {
        if (!longLine() || !owned()) return;
      }
    }
  }

  // The bytes of the file the buffer holds.
  void held(std::int64_t& from, std::int64_t& to) const {
    from = base_;
    to = base_ + static_cast<std::int64_t>(held_);
  }

 private:
  static constexpr std::size_t kKeep = 16;  // more than the longest needle

  bool owned() const { return base_ + static_cast<std::int64_t>(cur_) < piece_.end; }

  // Drops the consumed bytes and reads on; false after a read error.
  bool fill() {
    if (cur_ > 0) {
      std::memmove(buf_.data, buf_.data + cur_, held_ - cur_);
      base_ += static_cast<std::int64_t>(cur_);
      held_ -= cur_;
      scanned_ -= cur_;
      cur_ = 0;
    }
    return readMore();
  }

  bool readMore() {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buf_.capacity - held_), size_ - readPos_));
    std::int64_t got = 0;
    if (want > 0) {
      got = readAt(fd_, buf_.data + held_, want, readPos_);
      if (got < 0) {
        piece_.failed = true;
        return false;
      }
      if (static_cast<std::size_t>(got) < want) piece_.shortRead = true;  // the file shrank
    }
    held_ += static_cast<std::size_t>(got);
    readPos_ += got;
    atEnd_ = readPos_ >= size_ || static_cast<std::size_t>(got) < want;
    return true;
  }

  void parse(const char* begin, const char* end, const char* bufferEnd, bool tail) {
    if (tail && !piece_.tail) piece_.tail = std::make_unique<Piece::Tail>();
    parseLines(tool_, ts_.extractor, begin, end, bufferEnd, maxLine_,
               tail ? piece_.tail->claude : piece_.claude, tail ? piece_.tail->codex : piece_.codex);
  }

  // The buffer is full with the start of one line. Streams to its end, noting whether it holds
  // a needle (and, for Claude Code, a mark of an assistant line); such a line, unless it is too
  // long to be a record, is then read whole into a buffer of its own and parsed. Leaves the bytes
  // after it in the buffer. A line too long to be read is streamed only to the piece's end: the
  // next pieces find where it ends. False when the piece is done or after a read error.
  bool longLine() {
    const std::int64_t start = base_;
    const slp::NeedleSet& needles = needlesOf(tool_);
    bool needle = false;
    bool mark = !marksAssistantLines(tool_);
    bool tooLong = false;
    auto look = [&](std::size_t upto) {
      // Past the limit only the line's end is looked for.
      tooLong = tooLong || static_cast<std::uint64_t>(base_ - start) + upto > maxLine_;
      if (tooLong) return;
      const char* data = buf_.data;
      if (!needle) needle = needles.find(data, data + upto) != data + upto;
      if (!mark) mark = slp::assistantMarks().find(data, data + upto) != data + upto;
    };
    look(held_);
    const char* lf = nullptr;
    while (!atEnd_) {
      if (tooLong && base_ + static_cast<std::int64_t>(held_) >= piece_.end) {
        piece_.openLine = start;
        cur_ = scanned_ = held_;
        return false;
      }
      std::memmove(buf_.data, buf_.data + held_ - kKeep, kKeep);
      base_ += static_cast<std::int64_t>(held_ - kKeep);
      held_ = kKeep;
      if (!readMore()) return false;
      lf = static_cast<const char*>(std::memchr(buf_.data + kKeep, '\n', held_ - kKeep));
      const std::size_t upto = lf ? static_cast<std::size_t>(lf - buf_.data) : held_;
      look(upto);
      if (lf) break;
    }
    const std::int64_t end = base_ + static_cast<std::int64_t>(lf ? lf - buf_.data : static_cast<std::ptrdiff_t>(held_));
    const bool tail = lf == nullptr;
    if (tail) {
      piece_.tailStart = start;
      piece_.tailTooLong = tooLong;
    }
    if (needle && mark && !tooLong) {
      const auto length = static_cast<std::size_t>(end - start);
      noteLineReadWhole(length);
      ReadBuffer line;
      if (!line.resize(length)) {
        piece_.failed = true;
        return false;
      }
      const std::int64_t got = readAt(fd_, line.data, length, start);
      if (got < 0) {
        piece_.failed = true;
        return false;
      }
      if (static_cast<std::size_t>(got) < length) {
        piece_.shortRead = true;
      } else {
        parse(line.data, line.data + length, line.end(), tail);
      }
    }
    if (tail) {
      cur_ = scanned_ = held_;
      return false;
    }
    cur_ = scanned_ = static_cast<std::size_t>(lf - buf_.data) + 1;
    return true;
  }

  LocalTool tool_;
  int fd_;
  std::int64_t size_;
  std::size_t maxLine_;
  Piece& piece_;
  ThreadState& ts_;
  ReadBuffer& buf_;
  // The buffer holds the file's bytes [base_, base_ + held_); the next line starts at cur_, and
  // [cur_, scanned_) is known to hold no line feed.
  std::int64_t base_ = 0;
  std::int64_t readPos_ = 0;
  std::size_t held_ = 0;
  std::size_t cur_ = 0;
  std::size_t scanned_ = 0;
  bool atEnd_ = false;
};

}  // namespace

void readPiece(LocalTool tool, int fd, std::int64_t fileSize, std::size_t maxLine, Piece& piece,
               ThreadState& thread) {
  PieceReader reader(tool, fd, fileSize, maxLine, piece, thread);
  reader.run();
  reader.held(piece.heldFrom, piece.heldTo);
}

}  // namespace meterly::LogScan
