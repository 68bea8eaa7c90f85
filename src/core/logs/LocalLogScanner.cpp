#include "core/logs/LocalLogScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/logs/Calendar.h"
#include "core/logs/SessionLogParser.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/ThreadTeam.h"
#include "platform/MemoryAdvice.h"
#include "platform/Paths.h"

extern char** environ;

namespace meterly {

namespace slp = SessionLogParser;

namespace {

constexpr double kWeek = 604800;
constexpr double kDay = 86400;
constexpr std::size_t kFingerprint = 256;
constexpr std::size_t kBlock = 256u << 10;     // bytes asked for by one read
constexpr std::size_t kSmallSegment = 4096;    // records; smaller parses are merged on append
constexpr std::size_t kSpan = 8192;            // records per unit of work when building lists

enum class Tool { claude, codex };

// The running state of the Codex parser between lines; names are ids of the file's table.
struct CodexState {
  std::uint32_t project = 0, model = 0, effort = 0;
  std::int64_t contextWindow = 0;
  std::int64_t prevUncached = 0, prevOutput = 0, prevCached = 0;
  std::optional<slp::PendingLimits> limits;
};

std::atomic<std::uint64_t> nextVersion{1};

// The cached parse of one file. Records up to `committed` bytes (the end of the last complete
// line) are final; the unterminated last line, if any, is parsed into `tail` on a copy of the
// running state, so an append resumes from `committed` with the state found there.
struct CachedFile {
  Tool tool = Tool::claude;
  std::uint64_t version = 0;  // changes whenever the records change
  std::string rootKey;
  Date mtime;
  std::int64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t committed = 0;
  std::string head;       // the first bytes of the file
  std::string beforeEnd;  // the bytes just before `committed`
  std::string sessionID;
  std::uint32_t dirProject = 0;
  slp::NameTable names;
  std::vector<slp::Segment> segments;
  slp::Segment tail;
  CodexState state;                     // Codex: at `committed`
  std::optional<LimitSnapshot> limits;  // Codex: after the tail
  std::vector<ModelPricing> prices;     // by name id, for the tool's vendor; filled on use
  // When the last parse appended to version `grewFrom` (0 otherwise): where its first new record
  // is (segment, index) and the tail it replaced.
  std::uint64_t grewFrom = 0;
  std::size_t newSegment = 0;
  std::size_t newIndex = 0;
  slp::Segment formerTail;

  // Records are numbered in file order: segment k's first is starts[k], the tail's first is
  // starts.back().
  std::vector<std::uint32_t> starts{0};

  static constexpr std::uint32_t kTail = 0xfffffffeu;  // segment number of the tail
  slp::Segment& segment(std::uint32_t n) { return n == kTail ? tail : segments[n]; }
  std::uint32_t first(std::uint32_t segment) const {
    return segment == kTail ? starts.back() : starts[segment];
  }
  void renumber() {
    starts.assign(1, 0);
    for (const auto& s : segments) starts.push_back(starts.back() + static_cast<std::uint32_t>(s.records.size()));
  }
  // The segment and index of a record number.
  std::pair<std::uint32_t, std::uint32_t> locate(std::uint32_t ordinal) const {
    if (ordinal >= starts.back()) return {kTail, ordinal - starts.back()};
    const auto k = static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), ordinal) - starts.begin() - 1);
    return {k, ordinal - starts[k]};
  }
  slp::Record& record(std::uint32_t ordinal) {
    const auto [k, i] = locate(ordinal);
    return segment(k).records[i];
  }
  std::string_view key(std::uint32_t ordinal) {
    const auto [k, i] = locate(ordinal);
    slp::Segment& s = segment(k);
    return s.key(s.records[i]);
  }

  std::size_t recordCount() const {
    std::size_t n = tail.records.size();
    for (const auto& s : segments) n += s.records.size();
    return n;
  }
  template <typename Fn>
  void forEachSegment(Fn&& fn) const {
    for (const auto& s : segments) fn(s);
    fn(tail);
  }
  template <typename Fn>
  void forEachSegment(Fn&& fn) {
    for (auto& s : segments) fn(s);
    fn(tail);
  }
  const ModelPricing& price(std::uint32_t model, Vendor vendor) {
    while (prices.size() < names.size()) {
      const auto id = static_cast<std::uint32_t>(prices.size());
      prices.push_back(TokenUsageAnalytics::pricing(
          id == 0 ? std::nullopt : std::optional<std::string_view>(names.text(id)), vendor));
    }
    return prices[model];
  }
};

using Files = std::vector<std::shared_ptr<CachedFile>>;

struct Found {
  LocalLogScanner::FileInfo info;
  dev_t device = 0;
  ino_t inode = 0;
  std::string rootKey;
};

bool hasJsonlExtension(std::string_view name) {
  return name.size() > 6 && name.substr(name.size() - 6) == ".jsonl";
}

Date mtimeOf(const struct stat& st) {
  return Date(static_cast<double>(st.st_mtim.tv_sec) +
              static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
}

// Recursive walk of one root: names in byte order, a folder's content right after the folder,
// hidden names skipped, symbolic links never followed. With a thread team, the subfolders of the
// first folder that has several are walked in parallel (each subtree by one thread), and their
// results are put back in order.
void walk(int dirFd, const std::string& path, int depth, const std::string& rootKey,
          std::vector<Found>& out, ThreadTeam* team) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  struct Name {
    std::string name;
    unsigned char type;
    bool operator<(const Name& o) const { return name < o.name; }
  };
  std::vector<Name> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_REG && !hasJsonlExtension(e->d_name)) continue;
    if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && e->d_type != DT_REG) continue;
    names.push_back({e->d_name, e->d_type});
  }
  std::sort(names.begin(), names.end());
  const int fd = dirfd(dir);
  // The folders of this level, walked after the files are placed: (position in out, result).
  struct Sub {
    std::size_t at;
    std::string name;
    std::vector<Found> found;
  };
  std::vector<Sub> subs;
  for (const auto& [name, type] : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (!hasJsonlExtension(name)) continue;
      Found f;
      f.info.path = path + "/" + name;
      f.info.mtime = mtimeOf(st);
      f.info.size = static_cast<std::int64_t>(st.st_size);
      f.device = st.st_dev;
      f.inode = st.st_ino;
      f.rootKey = rootKey;
      out.push_back(std::move(f));
    } else if (S_ISDIR(st.st_mode) && depth < 64) {
      subs.push_back({out.size(), name, {}});
    }
  }
  auto walkSub = [&](Sub& sub, ThreadTeam* inner) {
    const int child = openat(fd, sub.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) walk(child, path + "/" + sub.name, depth + 1, rootKey, sub.found, inner);
  };
  if (team && subs.size() >= 2) {
    team->run(subs.size(), [&](std::size_t i, unsigned) { walkSub(subs[i], nullptr); });
  } else {
    for (auto& sub : subs) walkSub(sub, team);
  }
  if (!subs.empty()) {
    // Put each folder's files right after the entries that sort before it.
    std::vector<Found> merged;
    std::size_t total = out.size();
    for (const auto& sub : subs) total += sub.found.size();
    merged.reserve(total);
    std::size_t next = 0;
    for (auto& sub : subs) {
      for (; next < sub.at; ++next) merged.push_back(std::move(out[next]));
      for (auto& f : sub.found) merged.push_back(std::move(f));
    }
    for (; next < out.size(); ++next) merged.push_back(std::move(out[next]));
    out = std::move(merged);
  }
  closedir(dir);
}

// Every log file under the roots, each file once (by device and inode) and each root once (by
// its canonical path); the canonical paths of the roots that exist are returned in `rootKeys`.
std::vector<Found> enumerate(const std::vector<std::string>& roots,
                             std::vector<std::string>* rootKeys, ThreadTeam* team) {
  std::vector<Found> found;
  std::unordered_set<std::string> seenRoots;
  for (const auto& root : roots) {
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) continue;
    char* real = realpath(root.c_str(), nullptr);
    std::string key = real ? real : root;
    std::free(real);
    if (rootKeys) rootKeys->push_back(key);
    if (!seenRoots.insert(key).second) continue;
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    walk(fd, path, 0, key, found, team);
  }
  std::vector<Found> unique;
  unique.reserve(found.size());
  std::unordered_set<std::uint64_t> seen;
  for (auto& f : found) {
    const std::uint64_t id = (static_cast<std::uint64_t>(f.device) << 40) ^ f.inode;
    if (seen.insert(id).second) {
      unique.push_back(std::move(f));
    } else {
      // A hash clash must not drop a distinct file: compare exactly.
      bool same = false;
      for (const auto& u : unique) {
        if (u.device == f.device && u.inode == f.inode) {
          same = true;
          break;
        }
      }
      if (!same) unique.push_back(std::move(f));
    }
  }
  return unique;
}

std::string fileStem(const std::string& path) {
  const auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string parentName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  const auto prev = path.find_last_of('/', slash - 1);
  return path.substr(prev == std::string::npos ? 0 : prev + 1,
                     prev == std::string::npos ? slash : slash - prev - 1);
}

// Reads [offset, offset + length) of a file; returns the bytes read (short at end of file), or
// -1 on a read error.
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

// A reading buffer with simdjson's padding always readable after its capacity. It grows only
// for a line longer than itself and goes back to its usual size after the piece.
struct ReadBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;

  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { std::free(data); }

  bool resize(std::size_t n) {
    void* p = std::realloc(data, n + simdjson::SIMDJSON_PADDING);
    if (!p) return false;
    data = static_cast<char*>(p);
    capacity = n;
    return true;
  }
  const char* end() const { return data + capacity + simdjson::SIMDJSON_PADDING; }
};

// What one thread keeps between pieces and between scans.
struct ThreadState {
  ReadBuffer buffer;
  slp::Extractor extractor;
};

// One piece of a file to read: the lines that start in [begin, end).
struct Piece {
  std::size_t job = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  // Results: the complete lines, and the unterminated last line of the file if it starts here.
  slp::ClaudeLines claude;
  slp::CodexLines codex;
  slp::ClaudeLines claudeTail;
  slp::CodexLines codexTail;
  std::int64_t tailStart = -1;
  bool failed = false;
  bool shortRead = false;
};

struct Job {
  Found file;
  std::shared_ptr<CachedFile> previous;  // resumed from when it only grew
  std::shared_ptr<CachedFile> result;
  std::int64_t start = 0;
  int fd = -1;
  bool failed = false;
  bool shortRead = false;
  std::size_t firstPiece = 0;
  std::size_t pieceCount = 0;
  std::atomic<std::size_t> remaining{0};
};

void parseLines(Tool tool, slp::Extractor& extractor, const char* begin, const char* end,
                const char* bufferEnd, slp::ClaudeLines& claude, slp::CodexLines& codex) {
  const slp::NeedleSet& needles = tool == Tool::claude ? slp::claudeNeedles() : slp::codexNeedles();
  slp::forEachNeedleLine(begin, end, needles, [&](const char* b, const char* e) {
    const auto length = static_cast<std::size_t>(e - b);
    const auto capacity = static_cast<std::size_t>(bufferEnd - b);
    if (tool == Tool::claude) {
      extractor.claude(b, length, capacity, claude);
    } else {
      extractor.codex(b, length, capacity, codex);
    }
  });
}

// Reads one piece with ordinary reads into the thread's bounded buffer and parses the lines
// that start inside it; the last of them may run past the piece's end. A line longer than the
// buffer is streamed to find its end and whether it can matter; only then is it read whole.
class PieceReader {
 public:
  PieceReader(Tool tool, int fd, std::int64_t fileSize, Piece& piece, ThreadState& ts)
      : tool_(tool), fd_(fd), size_(fileSize), piece_(piece), ts_(ts), buf_(ts.buffer) {}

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
          if (atEnd_ || base_ + static_cast<std::int64_t>(held_) >= piece_.end) return;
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
    parseLines(tool_, ts_.extractor, begin, end, bufferEnd, tail ? piece_.claudeTail : piece_.claude,
               tail ? piece_.codexTail : piece_.codex);
  }

  // The buffer is full with the start of one line. Streams to its end, noting whether it holds
  // a needle (and, for Claude Code, a mark of an assistant line); such a line is then read whole
  // into a buffer of its own and parsed. Leaves the bytes after it in the buffer. False after a
  // read error.
  bool longLine() {
    const std::int64_t start = base_;
    const slp::NeedleSet& needles = tool_ == Tool::claude ? slp::claudeNeedles() : slp::codexNeedles();
    bool needle = false;
    bool mark = tool_ != Tool::claude;
    auto look = [&](std::size_t upto) {
      const char* data = buf_.data;
      if (!needle) needle = needles.find(data, data + upto) != data + upto;
      if (!mark) mark = slp::assistantMarks().find(data, data + upto) != data + upto;
    };
    look(held_);
    const char* lf = nullptr;
    while (!atEnd_) {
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
    if (tail) piece_.tailStart = start;
    if (needle && mark) {
      const auto length = static_cast<std::size_t>(end - start);
      ReadBuffer line;
      if (!line.resize(length)) {
        piece_.failed = true;
        return false;
      }
      MemoryAdvice::preferHugePages(line.data, length);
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

  Tool tool_;
  int fd_;
  std::int64_t size_;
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

// Whether the file still begins with the cached bytes and holds the cached bytes before the
// committed end, so that it only grew.
bool onlyGrew(int fd, const CachedFile& cached, const Found& now) {
  if (cached.device != now.device || cached.inode != now.inode) return false;
  if (now.info.size <= cached.size || cached.committed <= 0) return false;
  std::string probe(cached.head.size(), '\0');
  if (readAt(fd, probe.data(), probe.size(), 0) != static_cast<std::int64_t>(probe.size()) ||
      probe != cached.head) {
    return false;
  }
  probe.assign(cached.beforeEnd.size(), '\0');
  const std::int64_t at = cached.committed - static_cast<std::int64_t>(probe.size());
  return readAt(fd, probe.data(), probe.size(), at) == static_cast<std::int64_t>(probe.size()) &&
         probe == cached.beforeEnd;
}

// Appends a parse to a file's segments; a small one joins the last segment when that is small
// too, so a log that grows line by line does not pile up segments.
void appendSegment(std::vector<slp::Segment>& into, slp::Segment&& segment) {
  if (segment.empty()) return;
  if (!into.empty() && segment.records.size() < kSmallSegment &&
      into.back().records.size() < kSmallSegment &&
      into.back().keys.size() + segment.keys.size() < (1u << 31)) {
    slp::Segment& back = into.back();
    const auto shift = static_cast<std::uint32_t>(back.keys.size());
    for (auto r : segment.records) {
      if (r.hasKey()) r.keyOffset += shift;
      back.records.push_back(r);
    }
    back.details.insert(back.details.end(), segment.details.begin(), segment.details.end());
    back.keys += segment.keys;
    return;
  }
  into.push_back(std::move(segment));
}

// The file-table ids of a piece's names.
std::vector<std::uint32_t> mapNames(CachedFile& file, const slp::NameTable& names) {
  std::vector<std::uint32_t> map(names.size(), 0);
  for (std::uint32_t id = 1; id < names.size(); ++id) map[id] = file.names.intern(names.text(id));
  return map;
}

// Claude Code records of a piece, moved into the file with the file's name ids; a line without
// a project of its own takes the project of the file's folder.
slp::Segment adoptClaude(CachedFile& file, slp::ClaudeLines& lines) {
  const auto map = mapNames(file, lines.names);
  for (auto& r : lines.segment.records) {
    r.model = map[r.model];
    r.project = (r.project != 0 ? map[r.project] : file.dirProject) & 0x3fffffffu;
  }
  return std::move(lines.segment);
}

// Runs the Codex lines of a piece through the session's running state.
void applyCodex(CachedFile& file, CodexState& state, const slp::CodexLines& lines,
                slp::Segment& into) {
  const auto map = mapNames(file, lines.names);
  into.records.reserve(into.records.size() + lines.lines.size());
  into.details.reserve(into.details.size() + lines.lines.size());
  for (const auto& line : lines.lines) {
    switch (line.kind) {
      case slp::CodexLine::Kind::sessionMeta:
        if (line.project != 0) state.project = map[line.project];
        if (state.model == 0 && line.model != 0) state.model = map[line.model];
        break;
      case slp::CodexLine::Kind::turnContext:
        if (line.model != 0) state.model = map[line.model];
        if (line.effort != 0) state.effort = map[line.effort];
        if (line.project != 0) state.project = map[line.project];
        break;
      case slp::CodexLine::Kind::counter: {
        if (!line.hasInfo) break;
        if (line.contextWindow > 0) state.contextWindow = line.contextWindow;
        if (!line.hasTotals) break;
        const std::int64_t cached = line.totalCached;
        const std::int64_t uncached = std::max<std::int64_t>(slp::satSub(line.totalInput, cached), 0);
        const std::int64_t output = line.totalOutput;
        std::int64_t dIn = slp::satSub(uncached, state.prevUncached);
        std::int64_t dOut = slp::satSub(output, state.prevOutput);
        std::int64_t dCached = slp::satSub(cached, state.prevCached);
        if (dIn < 0 || dOut < 0 || dCached < 0) {
          dIn = uncached;
          dOut = output;
          dCached = cached;
        }
        if (slp::satAdd(slp::satAdd(dIn, dOut), dCached) >= 1) {
          slp::Record r;
          r.date = line.date;
          r.input = dIn;
          r.output = dOut;
          r.cacheRead = dCached;
          r.model = state.model;
          r.project = state.project & 0x3fffffffu;
          slp::TurnDetail d;
          d.effort = state.effort;
          d.contextWindow = state.contextWindow;
          if (line.hasLast) {
            d.context = line.lastInput;
            d.cacheRead = line.lastCached;
            d.output = line.lastOutput;
            d.reasoning = line.lastReasoning;
          } else {
            d.context = slp::satAdd(dIn, dCached);
            d.cacheRead = dCached;
            d.output = dOut;
            d.reasoning = 0;
          }
          d.context = std::max<std::int64_t>(d.context, 0);
          d.cacheRead = std::max<std::int64_t>(d.cacheRead, 0);
          d.output = std::max<std::int64_t>(d.output, 0);
          d.reasoning = std::max<std::int64_t>(d.reasoning, 0);
          r.thinking = d.reasoning > 0;
          into.records.push_back(r);
          into.details.push_back(d);
        }
        state.prevUncached = uncached;
        state.prevOutput = output;
        state.prevCached = cached;
        break;
      }
    }
  }
  if (lines.limits) state.limits = lines.limits;
}

// Joins the pieces of one file in order into its cached parse.
void join(Tool tool, Job& job, std::vector<Piece>& pieces) {
  // An append extends the cached parse in place: the scanner runs one operation at a time,
  // and a failed read drops the entry altogether.
  auto file = job.previous ? job.previous : std::make_shared<CachedFile>();
  file->grewFrom = job.previous ? file->version : 0;
  file->formerTail = std::move(file->tail);
  file->tail.clear();
  file->newSegment = file->segments.empty() ? 0 : file->segments.size() - 1;
  file->newIndex = file->segments.empty() ? 0 : file->segments.back().records.size();
  file->tool = tool;
  file->version = nextVersion++;
  file->rootKey = job.file.rootKey;
  file->mtime = job.file.info.mtime;
  file->size = job.file.info.size;
  file->device = job.file.device;
  file->inode = job.file.inode;
  if (!job.previous) {
    file->sessionID = fileStem(job.file.info.path);
    if (tool == Tool::claude) {
      if (auto name = LocalLogScanner::friendlyProjectName(parentName(job.file.info.path))) {
        file->dirProject = file->names.intern(*name);
      }
    }
  }
  std::int64_t committed = job.file.info.size;
  Piece* tailPiece = nullptr;
  for (std::size_t k = job.firstPiece; k < job.firstPiece + job.pieceCount; ++k) {
    Piece& p = pieces[k];
    job.failed = job.failed || p.failed;
    job.shortRead = job.shortRead || p.shortRead;
    if (tool == Tool::claude) {
      appendSegment(file->segments, adoptClaude(*file, p.claude));
    } else {
      slp::Segment segment;
      applyCodex(*file, file->state, p.codex, segment);
      appendSegment(file->segments, std::move(segment));
      std::vector<slp::CodexLine>().swap(p.codex.lines);
    }
    if (p.tailStart >= 0) {
      committed = p.tailStart;
      tailPiece = &p;
    }
  }
  if (job.pieceCount == 0) {
    committed = job.previous ? job.previous->committed : std::max(job.start, std::int64_t{0});
  }
  file->committed = committed;
  file->renumber();
  if (tool == Tool::claude) {
    if (tailPiece) file->tail = adoptClaude(*file, tailPiece->claudeTail);
  } else {
    CodexState tailState = file->state;
    if (tailPiece) applyCodex(*file, tailState, tailPiece->codexTail, file->tail);
    file->limits = slp::materialize(tailState.limits);
  }
  if (job.fd >= 0 && !job.failed) {
    // Remember the bytes that tell an append from a rewrite.
    const std::int64_t n = std::min<std::int64_t>(kFingerprint, committed);
    file->head.assign(static_cast<std::size_t>(n), '\0');
    if (readAt(job.fd, file->head.data(), file->head.size(), 0) != n) job.shortRead = true;
    file->beforeEnd.assign(static_cast<std::size_t>(n), '\0');
    if (readAt(job.fd, file->beforeEnd.data(), file->beforeEnd.size(), committed - n) != n) {
      job.shortRead = true;
    }
  }
  job.result = std::move(file);
}

// An open-addressing set of de-duplication keys, each with the record that holds its first
// occurrence (its file's place in the gathered list and its number in the file); the key texts
// are read through that record. Kept between passes.
class KeySet {
 public:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t file;
    std::uint32_t ordinal;
  };
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  static constexpr std::uint32_t kErased = 0xfffffffeu;

  void reset(std::size_t expected) {
    std::size_t want = 64;
    while (want * 7 < expected * 10) want <<= 1;
    if (slots_.size() < want || slots_.size() > 8 * want) {
      std::vector<Slot>().swap(slots_);
      slots_.reserve(want);
      MemoryAdvice::preferHugePages(slots_.data(), want * sizeof(Slot));
      slots_.resize(want);
    }
    std::fill(slots_.begin(), slots_.end(), Slot{0, kEmpty, 0});
    mask_ = slots_.size() - 1;
    used_ = 0;
  }
  // Whether `more` keys still fit without crowding the table.
  bool hasRoom(std::size_t more) const { return (used_ + more) * 10 <= slots_.size() * 7; }
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // The slot of the key, or nullptr. textOf(file, ordinal) gives the key text of a record.
  template <typename TextOf>
  Slot* find(std::uint64_t hash, std::string_view key, const TextOf& textOf) {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.file == kEmpty) return nullptr;
      if (s.file != kErased && s.hash == hash && textOf(s.file, s.ordinal) == key) return &s;
    }
  }
  // Adds the key with its first record; false (and nothing added) when it was there already.
  template <typename TextOf>
  bool insert(std::uint64_t hash, std::string_view key, std::uint32_t file, std::uint32_t ordinal,
              const TextOf& textOf) {
    Slot* free = nullptr;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.file == kEmpty) {
        if (!free) {
          free = &s;
          ++used_;
        }
        break;
      }
      if (s.file == kErased) {
        if (!free) free = &s;
        continue;
      }
      if (s.hash == hash && textOf(s.file, s.ordinal) == key) return false;
    }
    *free = Slot{hash, file, ordinal};
    return true;
  }
  static void erase(Slot& s) { s.file = kErased; }

 private:
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

// Fills a default-built event.
void fillEvent(UsageEvent& e, const CachedFile& file, const slp::Segment& seg, const slp::Record& r) {
  e.date = Date(r.date);
  e.tally = TokenTally{r.input, r.output, r.cacheRead, r.cacheWrite, 1};
  if (r.hasKey()) e.key.emplace(seg.key(r));
  if (r.model != 0) e.model.emplace(file.names.text(r.model));
}

UsageEvent toEvent(const CachedFile& file, const slp::Segment& seg, const slp::Record& r) {
  UsageEvent e;
  fillEvent(e, file, seg, r);
  return e;
}

DiagnosticTurn toTurn(const CachedFile& file, const slp::Segment& seg, std::size_t i) {
  const slp::Record& r = seg.records[i];
  DiagnosticTurn t;
  t.date = Date(r.date);
  if (r.hasKey()) t.key.emplace(seg.key(r));
  t.sessionID = file.sessionID;
  t.projectName = file.names.optionalText(r.project);
  t.model = file.names.optionalText(r.model);
  if (file.tool == Tool::claude) {
    t.contextTokens = slp::satAdd(slp::satAdd(r.input, r.cacheRead), r.cacheWrite);
    t.cacheReadTokens = r.cacheRead;
    t.outputTokens = r.output;
    t.reasoningTokens = 0;
  } else {
    const slp::TurnDetail& d = seg.details[i];
    t.effort = file.names.optionalText(d.effort);
    t.contextTokens = d.context;
    t.cacheReadTokens = d.cacheRead;
    t.outputTokens = d.output;
    t.reasoningTokens = d.reasoning;
    if (d.contextWindow > 0) t.contextWindow = d.contextWindow;
  }
  t.hasThinking = r.thinking;
  return t;
}

// A run of records of one segment and where its items go in a gathered list.
struct Span {
  const CachedFile* file;
  const slp::Segment* segment;
  std::size_t begin, end, out;
};

std::vector<Span> spansOf(const Files& files, std::size_t& total) {
  std::vector<Span> spans;
  total = 0;
  for (const auto& f : files) {
    f->forEachSegment([&](const slp::Segment& s) {
      for (std::size_t b = 0; b < s.records.size(); b += kSpan) {
        const std::size_t e = std::min(s.records.size(), b + kSpan);
        spans.push_back(Span{f.get(), &s, b, e, total});
        total += e - b;
      }
    });
  }
  return spans;
}

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void addTally(TokenTally& into, const slp::Record& r) {
  into.input = addSaturating(into.input, r.input);
  into.output = addSaturating(into.output, r.output);
  into.cacheRead = addSaturating(into.cacheRead, r.cacheRead);
  into.cacheWrite = addSaturating(into.cacheWrite, r.cacheWrite);
  into.requests = addSaturating(into.requests, 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct LocalLogScanner::Impl {
  Options options;
  std::unordered_map<std::string, std::shared_ptr<CachedFile>> cache;
  std::unique_ptr<ThreadTeam> team;
  std::vector<std::unique_ptr<ThreadState>> threads;
  // Per tool: the keys of the last summary's records and the files (with their versions) whose
  // `counted` flags it set.
  struct Counted {
    KeySet keys;
    std::vector<std::pair<const CachedFile*, std::uint64_t>> files;
  } counted[2];

  unsigned threadCount() const {
    if (options.threads > 0) return options.threads;
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
  }

  ThreadTeam& workers() {
    if (!team) {
      team = std::make_unique<ThreadTeam>(threadCount());
      threads.resize(team->size());
    }
    return *team;
  }

  ThreadState& thread(unsigned slot) {
    auto& t = threads[slot];
    if (!t) t = std::make_unique<ThreadState>();
    return *t;
  }

  Environment environment() const {
    if (options.environment) return *options.environment;
    Environment env;
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      const auto eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
  }

  // The files of a tool modified at or after `since`, parsed and cached.
  Files gather(Tool tool, const std::vector<std::string>& roots, Date since);
  void parse(Tool tool, std::vector<std::pair<Found, std::shared_ptr<CachedFile>>>& jobs);
  std::shared_ptr<const Entry> entryFor(Tool tool, const FileInfo& info);
  LocalUsageSummary summary(Tool tool, const Files& files, Date now);
  static void countAll(KeySet& seen, const Files& files, Vendor vendor);
  static bool countAppended(KeySet& seen, const Files& files, Vendor vendor,
                            const std::vector<std::pair<const CachedFile*, std::uint64_t>>& before,
                            const std::vector<std::pair<const CachedFile*, std::uint64_t>>& now);
  std::vector<UsageEvent> events(const Files& files);
  std::vector<DiagnosticTurn> turns(const Files& files);
};

void LocalLogScanner::Impl::parse(Tool tool,
                                  std::vector<std::pair<Found, std::shared_ptr<CachedFile>>>& input) {
  std::vector<Job> jobs(input.size());
  const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(options.chunkBytes, 4096));
  std::size_t pieceCount = 0;
  for (std::size_t j = 0; j < input.size(); ++j) {
    Job& job = jobs[j];
    job.file = input[j].first;
    job.fd = open(job.file.info.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (job.fd < 0 || fstat(job.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      job.failed = true;
      continue;
    }
    const auto& previous = input[j].second;
    if (previous && previous->tool == tool && onlyGrew(job.fd, *previous, job.file)) {
      job.previous = previous;
      job.start = previous->committed;
    }
    const std::int64_t size = job.file.info.size;
    job.firstPiece = pieceCount;
    if (job.start < size) job.pieceCount = static_cast<std::size_t>((size - job.start + chunk - 1) / chunk);
    job.remaining = job.pieceCount;
    pieceCount += job.pieceCount;
  }
  std::vector<Piece> pieces(pieceCount);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const Job& job = jobs[j];
    for (std::size_t k = 0; k < job.pieceCount; ++k) {
      Piece& p = pieces[job.firstPiece + k];
      p.job = j;
      p.begin = job.start + static_cast<std::int64_t>(k) * chunk;
      p.end = std::min(job.file.info.size, p.begin + chunk);
    }
  }

  // Read and parse every piece on all threads; whoever finishes a file's last piece joins it.
  ThreadTeam& team = workers();
  team.run(pieces.size(), [&](std::size_t i, unsigned slot) {
    Piece& p = pieces[i];
    Job& job = jobs[p.job];
    ThreadState& ts = thread(slot);
    PieceReader(tool, job.fd, job.file.info.size, p, ts).run();
    if (job.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) join(tool, job, pieces);
  });
  for (auto& job : jobs) {
    if (!job.failed && job.pieceCount == 0) join(tool, job, pieces);
  }
  // Lines too long for the threads' usual parsers had parsers of their own: let them go.
  for (auto& t : threads) {
    if (t) t->extractor.releaseLongParser();
  }
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Job& job = jobs[j];
    if (job.fd >= 0) close(job.fd);
    input[j].second = job.failed ? nullptr : job.result;
    // A file that shrank while we read it is used this time but not kept: it is read again.
    if (job.shortRead && input[j].second) input[j].second->size = -1;
  }
}

Files LocalLogScanner::Impl::gather(Tool tool, const std::vector<std::string>& roots, Date since) {
  std::vector<std::string> rootKeys;
  const std::vector<Found> all = enumerate(roots, &rootKeys, &workers());

  // Forget files that are gone from these roots.
  std::unordered_set<std::string_view> present;
  present.reserve(all.size());
  for (const auto& f : all) present.insert(f.info.path);
  for (auto it = cache.begin(); it != cache.end();) {
    const auto& entry = it->second;
    bool gone = false;
    if (entry->tool == tool && !present.count(it->first)) {
      struct stat st {};
      gone = std::find(rootKeys.begin(), rootKeys.end(), entry->rootKey) != rootKeys.end() ||
             stat(it->first.c_str(), &st) != 0;
    }
    it = gone ? cache.erase(it) : std::next(it);
  }

  Files result;
  std::vector<std::pair<Found, std::shared_ptr<CachedFile>>> toParse;
  std::vector<std::size_t> slots;
  for (const auto& f : all) {
    if (f.info.mtime < since) continue;
    auto it = cache.find(f.info.path);
    if (it != cache.end() && it->second->tool == tool && it->second->mtime == f.info.mtime &&
        it->second->size == f.info.size) {
      result.push_back(it->second);
      continue;
    }
    slots.push_back(result.size());
    result.push_back(nullptr);
    toParse.emplace_back(f, it != cache.end() ? it->second : nullptr);
  }
  if (!toParse.empty()) {
    parse(tool, toParse);
    for (std::size_t i = 0; i < toParse.size(); ++i) {
      const auto& path = toParse[i].first.info.path;
      auto& parsed = toParse[i].second;
      if (parsed && parsed->size >= 0) {
        cache[path] = parsed;
      } else {
        cache.erase(path);  // a failed read is not remembered as an empty file
      }
      result[slots[i]] = parsed;
    }
  }
  result.erase(std::remove(result.begin(), result.end(), nullptr), result.end());
  return result;
}

namespace {

// The costs of a segment's records that have none yet, and its totals over the records that the
// `counted` flags mark.
void updateTotals(CachedFile& file, slp::Segment& s, Vendor vendor) {
  for (std::size_t i = s.costs.size(); i < s.records.size(); ++i) {
    const auto& r = s.records[i];
    s.costs.push_back(TokenUsageAnalytics::cost(
        TokenTally{r.input, r.output, r.cacheRead, r.cacheWrite, 1}, file.price(r.model, vendor)));
  }
  slp::SegmentTotals t;
  t.minDate = std::numeric_limits<double>::infinity();
  t.maxDate = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    const auto& r = s.records[i];
    if (!r.counted) continue;
    t.minDate = std::min(t.minDate, r.date);
    t.maxDate = std::max(t.maxDate, r.date);
    t.all.add(r, s.costs[i]);
  }
  s.totals = std::move(t);
}

}  // namespace

// Decides afresh which records count: the first of each key in file order, then line order.
void LocalLogScanner::Impl::countAll(KeySet& seen, const Files& files, Vendor vendor) {
  std::size_t keyed = 0;
  for (const auto& f : files) {
    f->forEachSegment([&](const slp::Segment& s) { keyed += s.keys.empty() ? 0 : s.records.size(); });
  }
  seen.reset(keyed);
  const auto textOf = [&files](std::uint32_t file, std::uint32_t ordinal) { return files[file]->key(ordinal); };
  constexpr std::size_t kAhead = 16;  // the set is far larger than the caches
  for (std::uint32_t n = 0; n < files.size(); ++n) {
    CachedFile& file = *files[n];
    const auto count = [&](slp::Segment& s, std::uint32_t first) {
      for (std::size_t i = 0; i < s.records.size(); ++i) {
        if (i + kAhead < s.records.size() && s.records[i + kAhead].hasKey()) {
          seen.prefetch(s.records[i + kAhead].keyHash);
        }
        auto& r = s.records[i];
        r.counted = !r.hasKey() ||
                    seen.insert(r.keyHash, s.key(r), n, first + static_cast<std::uint32_t>(i), textOf);
      }
      updateTotals(file, s, vendor);
    };
    for (std::uint32_t k = 0; k < file.segments.size(); ++k) count(file.segments[k], file.starts[k]);
    count(file.tail, file.starts.back());
  }
}

// When the only change since the last pass is that one file grew (the same files in the same
// order), decides only for what changed: the records its append added and the tail it replaced,
// and the records of later files that shared their keys. False when that does not apply.
bool LocalLogScanner::Impl::countAppended(
    KeySet& seen, const Files& files, Vendor vendor,
    const std::vector<std::pair<const CachedFile*, std::uint64_t>>& before,
    const std::vector<std::pair<const CachedFile*, std::uint64_t>>& now) {
  if (before.size() != now.size() || before.empty()) return false;
  std::size_t grown = 0;
  for (std::size_t n = 0; n < now.size(); ++n) {
    if (before[n].first != now[n].first) return false;
    if (before[n].second == now[n].second) continue;
    if (files[n]->grewFrom != before[n].second || ++grown > 1) return false;
  }
  const auto textOf = [&files](std::uint32_t file, std::uint32_t ordinal) { return files[file]->key(ordinal); };
  for (std::uint32_t n = 0; n < files.size(); ++n) {
    if (before[n].second == now[n].second) continue;
    CachedFile& file = *files[n];
    std::size_t added = file.tail.records.size();
    for (std::size_t k = file.newSegment; k < file.segments.size(); ++k) added += file.segments[k].records.size();
    if (!seen.hasRoom(added)) return false;
    // The first record number the append gave out; the replaced tail was numbered from there.
    const std::uint32_t firstNew =
        file.segments.empty() ? 0 : file.starts[file.newSegment] + static_cast<std::uint32_t>(file.newIndex);
    // The replaced tail's counted keys lose their first record; each must be found again among
    // the new records, or a later file may now hold the first one.
    std::vector<std::pair<std::uint64_t, std::string_view>> orphans;
    for (std::uint32_t i = 0; i < file.formerTail.records.size(); ++i) {
      const auto& r = file.formerTail.records[i];
      if (!r.hasKey() || !r.counted) continue;
      // Until they are erased, the set's records of this file from firstNew on are the former tail.
      const auto formerText = [&](std::uint32_t f, std::uint32_t ordinal) {
        if (f != n || ordinal < firstNew) return textOf(f, ordinal);
        return file.formerTail.key(file.formerTail.records[ordinal - firstNew]);
      };
      KeySet::Slot* slot = seen.find(r.keyHash, file.formerTail.key(r), formerText);
      if (!slot || slot->file != n || slot->ordinal != firstNew + i) return false;
      KeySet::erase(*slot);
      orphans.emplace_back(r.keyHash, file.formerTail.key(r));
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> touched;  // (file, segment) to total again
    const auto count = [&](std::uint32_t segment, std::size_t from) {
      slp::Segment& s = file.segment(segment);
      for (std::size_t i = from; i < s.records.size(); ++i) {
        auto& r = s.records[i];
        if (!r.hasKey()) {
          r.counted = true;
          continue;
        }
        const std::uint32_t here = file.first(segment) + static_cast<std::uint32_t>(i);
        KeySet::Slot* slot = seen.find(r.keyHash, s.key(r), textOf);
        if (!slot) {
          seen.insert(r.keyHash, s.key(r), n, here, textOf);
          r.counted = true;
          for (auto it = orphans.begin(); it != orphans.end(); ++it) {
            if (it->first == r.keyHash && it->second == s.key(r)) {
              orphans.erase(it);
              break;
            }
          }
        } else if (slot->file <= n) {
          r.counted = false;
        } else {
          // A later file held the first record of this key until now.
          CachedFile& later = *files[slot->file];
          later.record(slot->ordinal).counted = false;
          touched.emplace_back(slot->file, later.locate(slot->ordinal).first);
          slot->file = n;
          slot->ordinal = here;
          r.counted = true;
        }
      }
      updateTotals(file, s, vendor);
    };
    for (std::size_t k = file.newSegment; k < file.segments.size(); ++k) {
      count(static_cast<std::uint32_t>(k), k == file.newSegment ? file.newIndex : 0);
    }
    count(CachedFile::kTail, 0);
    if (!orphans.empty()) return false;
    for (const auto& [f, segment] : touched) updateTotals(*files[f], files[f]->segment(segment), vendor);
  }
  return true;
}

// Today's and the 7-day sums, as summarize() gives them for the gathered events, straight from
// the cached records. Which keyed records count (the first of each key in file order, then
// line order), and each segment's totals over them, are worked out again only when the files or
// their contents changed. A segment wholly inside or outside a window then adds its totals, or
// nothing; only segments that a window boundary cuts are summed record by record. Costs are
// always added one record at a time in list order, so the sums are the same to the last bit.
LocalUsageSummary LocalLogScanner::Impl::summary(Tool tool, const Files& files, Date now) {
  const Vendor vendor = tool == Tool::claude ? Vendor::claude : Vendor::gpt;
  Counted& marked = counted[tool == Tool::claude ? 0 : 1];
  std::vector<std::pair<const CachedFile*, std::uint64_t>> signature;
  signature.reserve(files.size());
  for (const auto& f : files) signature.emplace_back(f.get(), f->version);
  if (signature != marked.files) {
    if (!countAppended(marked.keys, files, vendor, marked.files, signature)) {
      countAll(marked.keys, files, vendor);
    }
    marked.files = std::move(signature);
  }
  const Date todayStart = Calendar::current().startOfDay(now);
  const double week = (now - kWeek).seconds;
  const double today = todayStart.seconds;
  LocalUsageSummary summary;
  const auto addSums = [](TokenTally& into, double& cost, const slp::RecordSums& sums) {
    into.input = addSaturating(into.input, sums.input);
    into.output = addSaturating(into.output, sums.output);
    into.cacheRead = addSaturating(into.cacheRead, sums.cacheRead);
    into.cacheWrite = addSaturating(into.cacheWrite, sums.cacheWrite);
    into.requests = addSaturating(into.requests, sums.requests);
    for (const double c : sums.costs) cost += c;
  };
  for (const auto& f : files) {
    f->forEachSegment([&](slp::Segment& s) {
      slp::SegmentTotals& t = s.totals;
      if (t.all.costs.empty() || t.maxDate < week) return;
      if (t.all.exact && !(t.minDate < week)) {
        addSums(summary.last7Days, summary.last7DaysCostUSD, t.all);
        if (!(t.minDate < today)) {
          addSums(summary.today, summary.todayCostUSD, t.all);
        } else if (!(t.maxDate < today)) {
          if (!t.split || t.boundary != today) {
            t.fromBoundary = slp::RecordSums{};
            for (std::size_t i = 0; i < s.records.size(); ++i) {
              const auto& r = s.records[i];
              if (r.counted && !(r.date < today)) t.fromBoundary.add(r, s.costs[i]);
            }
            t.boundary = today;
            t.split = true;
          }
          addSums(summary.today, summary.todayCostUSD, t.fromBoundary);
        }
        return;
      }
      for (std::size_t i = 0; i < s.records.size(); ++i) {
        const auto& r = s.records[i];
        if (!r.counted) continue;
        if (!(r.date < week)) {
          addTally(summary.last7Days, r);
          summary.last7DaysCostUSD += s.costs[i];
        }
        if (!(r.date < today)) {
          addTally(summary.today, r);
          summary.todayCostUSD += s.costs[i];
        }
      }
    });
  }
  return summary;
}

// The events of the files in file order then line order, built on all threads.
std::vector<UsageEvent> LocalLogScanner::Impl::events(const Files& files) {
  std::size_t total = 0;
  const auto spans = spansOf(files, total);
  std::vector<UsageEvent> out;
  out.reserve(total);
  MemoryAdvice::preferHugePages(out.data(), total * sizeof(UsageEvent));
  out.resize(total);
  workers().run(spans.size(), [&](std::size_t i, unsigned) {
    const Span& sp = spans[i];
    for (std::size_t k = sp.begin; k < sp.end; ++k) {
      fillEvent(out[sp.out + k - sp.begin], *sp.file, *sp.segment, sp.segment->records[k]);
    }
  });
  return out;
}

std::vector<DiagnosticTurn> LocalLogScanner::Impl::turns(const Files& files) {
  std::size_t total = 0;
  const auto spans = spansOf(files, total);
  std::vector<DiagnosticTurn> out;
  out.reserve(total);
  MemoryAdvice::preferHugePages(out.data(), total * sizeof(DiagnosticTurn));
  out.resize(total);
  workers().run(spans.size(), [&](std::size_t i, unsigned) {
    const Span& sp = spans[i];
    for (std::size_t k = sp.begin; k < sp.end; ++k) out[sp.out + k - sp.begin] = toTurn(*sp.file, *sp.segment, k);
  });
  return out;
}

// ---------------------------------------------------------------------------------------------

LocalLogScanner& LocalLogScanner::shared() {
  static LocalLogScanner scanner(Options{Paths::home(), std::nullopt, 0, 8u << 20});
  return scanner;
}

LocalLogScanner::LocalLogScanner(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

LocalLogScanner::~LocalLogScanner() = default;

LocalUsageSummary LocalLogScanner::claudeSummary(Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(
      Tool::claude, claudeProjectRoots(impl_->options.home, impl_->environment()), now - kWeek);
  return impl_->summary(Tool::claude, files, now);
}

std::pair<LocalUsageSummary, std::optional<LimitSnapshot>> LocalLogScanner::codexSummary(
    const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(Tool::codex, codexRoots(codexHome), now - kWeek);
  const CachedFile* pick = nullptr;
  for (const auto& f : files) {
    if (f->limits && (!pick || f->limits->date > pick->limits->date)) pick = f.get();
  }
  return {impl_->summary(Tool::codex, files, now), pick ? pick->limits : std::nullopt};
}

std::vector<UsageEvent> LocalLogScanner::claudeUsageEvents(int days, Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return impl_->events(impl_->gather(
      Tool::claude, claudeProjectRoots(impl_->options.home, impl_->environment()), since));
}

std::vector<UsageEvent> LocalLogScanner::codexUsageEvents(const std::string& codexHome, int days,
                                                          Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return impl_->events(impl_->gather(Tool::codex, codexRoots(codexHome), since));
}

SessionDiagnosticsSummary LocalLogScanner::claudeDiagnostics(Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(
      Tool::claude, claudeProjectRoots(impl_->options.home, impl_->environment()), now - kWeek);
  return analyzeDiagnostics(impl_->turns(files), now);
}

SessionDiagnosticsSummary LocalLogScanner::codexDiagnostics(const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(Tool::codex, codexRoots(codexHome), now - kWeek);
  return analyzeDiagnostics(impl_->turns(files), now);
}

std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::claudeEntry(const FileInfo& file) {
  std::lock_guard lock(mutex_);
  return impl_->entryFor(Tool::claude, file);
}

std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::codexEntry(const FileInfo& file) {
  std::lock_guard lock(mutex_);
  return impl_->entryFor(Tool::codex, file);
}

std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::Impl::entryFor(
    Tool tool, const FileInfo& info) {
  auto entry = std::make_shared<LocalLogScanner::Entry>();
  entry->mtime = info.mtime;
  entry->size = info.size;
  std::shared_ptr<CachedFile> file;
  auto it = cache.find(info.path);
  if (it != cache.end() && it->second->tool == tool && it->second->mtime == info.mtime &&
      it->second->size == info.size) {
    file = it->second;
  } else {
    Found found;
    found.info = info;
    struct stat st {};
    if (stat(info.path.c_str(), &st) == 0) {
      found.device = st.st_dev;
      found.inode = st.st_ino;
    }
    found.rootKey = it != cache.end() ? it->second->rootKey : std::string();
    std::vector<std::pair<Found, std::shared_ptr<CachedFile>>> jobs{
        {found, it != cache.end() ? it->second : nullptr}};
    parse(tool, jobs);
    file = jobs[0].second;
    if (file && file->size >= 0) {
      cache[info.path] = file;
    } else {
      cache.erase(info.path);
    }
  }
  if (!file) return entry;
  const std::size_t n = file->recordCount();
  entry->events.reserve(n);
  entry->turns.reserve(n);
  file->forEachSegment([&](const slp::Segment& s) {
    for (std::size_t i = 0; i < s.records.size(); ++i) {
      entry->events.push_back(toEvent(*file, s, s.records[i]));
      entry->turns.push_back(toTurn(*file, s, i));
    }
  });
  entry->limits = file->limits;
  return entry;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> LocalLogScanner::claudeProjectRoots(const std::string& home,
                                                             const Environment& env) {
  auto join = [](std::string base, std::string_view rest) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + std::string(rest);
  };
  std::vector<std::string> roots{join(home, ".claude/projects"), join(home, ".config/claude/projects")};
  if (auto it = env.find("CLAUDE_CONFIG_DIR"); it != env.end()) {
    std::string value(slp::trim(it->second));
    if (!value.empty()) {
      if (value == "~") {
        value = home;
      } else if (value.rfind("~/", 0) == 0) {
        value = join(home, value.substr(2));
      }
      roots.insert(roots.begin(), join(value, "projects"));
    }
  }
  return roots;
}

std::vector<std::string> LocalLogScanner::codexRoots(const std::string& codexHome) {
  std::string base = codexHome;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return {base + "/sessions", base + "/archived_sessions"};
}

std::vector<LocalLogScanner::FileInfo> LocalLogScanner::recentFiles(
    const std::vector<std::string>& roots, Date since) {
  std::vector<FileInfo> files;
  for (auto& f : enumerate(roots, nullptr, nullptr)) {
    if (!(f.info.mtime < since)) files.push_back(std::move(f.info));
  }
  return files;
}

std::optional<std::string> LocalLogScanner::friendlyProjectName(std::string_view encodedDir) {
  const std::string_view name = slp::trim(encodedDir);
  if (name.empty() || name == "projects") return std::nullopt;
  if (name.front() == '-') {
    std::string_view lastPiece;
    std::size_t start = 0;
    while (start <= name.size()) {
      const std::size_t dash = name.find('-', start);
      const std::size_t end = dash == std::string_view::npos ? name.size() : dash;
      if (end > start) lastPiece = name.substr(start, end - start);
      if (dash == std::string_view::npos) break;
      start = dash + 1;
    }
    return std::string(lastPiece.empty() ? name : lastPiece);
  }
  return std::string(name);
}

std::optional<std::string> LocalLogScanner::basename(std::string_view path) {
  if (auto component = slp::lastPathComponent(path)) return std::string(*component);
  return std::nullopt;
}

namespace {

// Parses a whole file's bytes held in memory, as the scanner parses a file it reads.
CachedFile parseWhole(Tool tool, std::string_view content, const std::string& sessionID,
                      const std::optional<std::string>& projectName) {
  std::string padded(content);
  padded.append(simdjson::SIMDJSON_PADDING, ' ');
  slp::Extractor extractor;
  slp::ClaudeLines claude;
  slp::CodexLines codex;
  const char* data = padded.data();
  parseLines(tool, extractor, data, data + content.size(), data + padded.size(), claude, codex);
  CachedFile file;
  file.tool = tool;
  file.sessionID = sessionID;
  if (tool == Tool::claude) {
    if (projectName) file.dirProject = file.names.intern(*projectName);
    appendSegment(file.segments, adoptClaude(file, claude));
  } else {
    slp::Segment segment;
    applyCodex(file, file.state, codex, segment);
    appendSegment(file.segments, std::move(segment));
    file.limits = slp::materialize(file.state.limits);
  }
  return file;
}

template <typename Parse>
void fill(const CachedFile& file, Parse& out) {
  const std::size_t n = file.recordCount();
  out.events.reserve(n);
  out.turns.reserve(n);
  file.forEachSegment([&](const slp::Segment& s) {
    for (std::size_t i = 0; i < s.records.size(); ++i) {
      out.events.push_back(toEvent(file, s, s.records[i]));
      out.turns.push_back(toTurn(file, s, i));
    }
  });
}

}  // namespace

LocalLogScanner::ClaudeParse LocalLogScanner::parseClaudeDetailed(
    std::string_view content, const std::string& sessionID,
    const std::optional<std::string>& projectName) {
  const CachedFile file = parseWhole(Tool::claude, content, sessionID, projectName);
  ClaudeParse result;
  fill(file, result);
  return result;
}

LocalLogScanner::CodexParse LocalLogScanner::parseCodexDetailed(std::string_view content,
                                                                const std::string& sessionID) {
  const CachedFile file = parseWhole(Tool::codex, content, sessionID, std::nullopt);
  CodexParse result;
  fill(file, result);
  result.limits = file.limits;
  return result;
}

std::vector<QuotaWindow> LocalLogScanner::codexLocalWindows(const Json& rateLimits, Date eventDate) {
  std::vector<QuotaWindow> windows;
  for (const char* name : {"primary", "secondary"}) {
    const Json* window = member(rateLimits, name);
    if (!window || !window->is_object()) continue;
    const auto used = num(*window, "used_percent");
    if (!used) continue;
    QuotaWindow w;
    w.usedPercent = *used;
    w.resetsAt = DateUtil::parseFlexible(member(*window, "resets_at"));
    if (!w.resetsAt) {
      if (auto in = num(*window, "resets_in_seconds")) w.resetsAt = eventDate + *in;
    }
    const auto minutes = num(*window, "window_minutes");
    w.title = Fmt::windowTitle(minutes ? std::optional<double>(*minutes * 60) : std::nullopt);
    windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace meterly
