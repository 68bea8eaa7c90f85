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

#include "core/logs/SessionLogParser.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "platform/Paths.h"

extern char** environ;

namespace meterly {

namespace slp = SessionLogParser;

namespace {

constexpr double kWeek = 604800;
constexpr double kDay = 86400;
constexpr std::size_t kFingerprint = 256;

enum class Tool { claude, codex };

// One usage event and its turn, kept compactly: texts are indices into the file's text table
// (0: absent) or a range of its key arena.
struct Record {
  double date = 0;
  std::int64_t input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
  // Codex turn measures (Claude Code derives them from the counters).
  std::int64_t turnContext = 0, turnCacheRead = 0, turnOutput = 0, turnReasoning = 0;
  std::int64_t contextWindow = 0;  // 0: absent
  std::uint64_t keyHash = 0;
  std::uint32_t keyOffset = 0, keyLength = slp::TextRef::kAbsent;
  std::uint32_t model = 0, project = 0, effort = 0;
  bool thinking = false;
};

// The running state of the Codex parser between lines.
struct CodexState {
  std::uint32_t project = 0, model = 0, effort = 0;
  std::int64_t contextWindow = 0;
  std::int64_t prevUncached = 0, prevOutput = 0, prevCached = 0;
  std::optional<LimitSnapshot> limits;
};

// Texts of one file: interned names and an arena of keys.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct TextTable {
  std::vector<std::string> texts{std::string()};
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> index;
  std::string keys;

  std::uint32_t intern(std::string_view text) {
    auto it = index.find(text);
    if (it != index.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(texts.size());
    texts.emplace_back(text);
    index.emplace(texts.back(), id);
    return id;
  }
  std::optional<std::string> text(std::uint32_t id) const {
    if (id == 0 || id >= texts.size()) return std::nullopt;
    return texts[id];
  }
  std::string_view key(const Record& r) const {
    return std::string_view(keys).substr(r.keyOffset, r.keyLength);
  }
};

std::uint64_t hashKey(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a, then a final mix
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// The cached parse of one file. Records up to `committed` bytes (the end of the last complete
// line) are final; the unterminated last line, if any, is parsed into `tail` on a copy of the
// running state, so an append resumes from `committed` with the state found there.
struct CachedFile {
  Tool tool = Tool::claude;
  std::size_t root = 0;  // index of the root (by canonical path) it was found under
  std::string rootKey;
  Date mtime;
  std::int64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t committed = 0;
  std::string head;         // the first bytes of the file
  std::string beforeEnd;    // the bytes just before `committed`
  std::string sessionID;
  std::uint32_t dirProject = 0;
  TextTable texts;
  std::vector<Record> records;
  std::vector<Record> tail;
  CodexState state;                     // Codex: at `committed`
  std::optional<LimitSnapshot> limits;  // Codex: after the tail
};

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
// hidden names skipped, symbolic links never followed.
void walk(int dirFd, const std::string& path, int depth, const std::string& rootKey,
          std::vector<Found>& out) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  std::vector<std::pair<std::string, unsigned char>> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    names.emplace_back(e->d_name, e->d_type);
  }
  std::sort(names.begin(), names.end());
  for (const auto& [name, type] : names) {
    const std::string child = path + "/" + name;
    if (type == DT_DIR || type == DT_UNKNOWN || type == DT_REG) {
      struct stat st {};
      if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        if (!hasJsonlExtension(name)) continue;
        Found f;
        f.info.path = child;
        f.info.mtime = mtimeOf(st);
        f.info.size = static_cast<std::int64_t>(st.st_size);
        f.device = st.st_dev;
        f.inode = st.st_ino;
        f.rootKey = rootKey;
        out.push_back(std::move(f));
      } else if (S_ISDIR(st.st_mode) && depth < 64) {
        const int fd = openat(dirfd(dir), name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) walk(fd, child, depth + 1, rootKey, out);
      }
    }
  }
  closedir(dir);
}

// Every log file under the roots, each file once (by device and inode) and each root once (by
// its canonical path); the canonical paths of the roots that exist are returned in `rootKeys`.
std::vector<Found> enumerate(const std::vector<std::string>& roots,
                             std::vector<std::string>* rootKeys) {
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
    walk(fd, path, 0, key, found);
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

// One piece of a file to read: the lines that start in [begin, end) of a file of `size` bytes.
struct Piece {
  std::size_t job = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool last = false;  // the piece that holds the end of the file
  // Results.
  slp::ClaudeLines claude;
  slp::CodexLines codex;
  slp::ClaudeLines claudeTail;
  slp::CodexLines codexTail;
  std::int64_t tailStart = -1;  // start of an unterminated last line, parsed into the tail
  bool failed = false;
  bool shortRead = false;
};

// A per-thread reading buffer, with simdjson's padding always available after the data.
struct Buffer {
  std::vector<char> bytes;
  void reserve(std::size_t n) {
    if (bytes.size() < n + simdjson::SIMDJSON_PADDING) bytes.resize(n + simdjson::SIMDJSON_PADDING);
  }
  std::size_t capacity() const {
    return bytes.size() > simdjson::SIMDJSON_PADDING ? bytes.size() - simdjson::SIMDJSON_PADDING : 0;
  }
  void shrink(std::size_t n) {
    if (bytes.size() > 2 * (n + simdjson::SIMDJSON_PADDING)) {
      std::vector<char>(n + simdjson::SIMDJSON_PADDING).swap(bytes);
    }
  }
};

void parseLines(Tool tool, slp::Extractor& extractor, const char* begin, const char* end,
                const char* bufferEnd, slp::ClaudeLines& claude, slp::CodexLines& codex) {
  const std::string_view* needles = tool == Tool::claude ? slp::kClaudeNeedles : slp::kCodexNeedles;
  const std::size_t count = tool == Tool::claude ? std::size(slp::kClaudeNeedles)
                                                 : std::size(slp::kCodexNeedles);
  slp::forEachNeedleLine(begin, end, needles, count, [&](const char* b, const char* e) {
    const auto length = static_cast<std::size_t>(e - b);
    const auto capacity = static_cast<std::size_t>(bufferEnd - b);
    if (tool == Tool::claude) {
      extractor.claude(b, length, capacity, claude);
    } else {
      extractor.codex(b, length, capacity, codex);
    }
  });
}

// Reads one piece with ordinary reads into a bounded buffer (grown only for a line longer than
// it) and parses the lines that start inside it.
void readPiece(Tool tool, int fd, std::int64_t fileSize, Piece& piece, Buffer& buffer,
               slp::Extractor& extractor, std::size_t blockBytes) {
  buffer.reserve(blockBytes);
  std::int64_t pos = piece.begin;
  // Find the first line that starts in the piece.
  if (pos > 0) {
    std::int64_t probe = pos - 1;
    bool found = false;
    while (probe < piece.end) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
          static_cast<std::int64_t>(buffer.capacity()), piece.end - probe));
      const std::int64_t got = readAt(fd, buffer.bytes.data(), want, probe);
      if (got < 0) {
        piece.failed = true;
        return;
      }
      if (got == 0) {
        piece.shortRead = probe < fileSize;
        return;
      }
      const void* lf = std::memchr(buffer.bytes.data(), '\n', static_cast<std::size_t>(got));
      if (lf) {
        pos = probe + (static_cast<const char*>(lf) - buffer.bytes.data()) + 1;
        found = true;
        break;
      }
      probe += got;
    }
    if (!found || pos >= piece.end) return;
  }
  // Stream the lines that start before piece.end; the last of them may run past it.
  std::size_t held = 0;           // bytes in the buffer, starting at file offset `base`
  std::int64_t base = pos;
  std::int64_t readPos = pos;
  while (true) {
    if (held == buffer.capacity()) buffer.reserve(buffer.capacity() * 2);
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(buffer.capacity() - held), fileSize - readPos));
    std::int64_t got = 0;
    if (want > 0) {
      got = readAt(fd, buffer.bytes.data() + held, want, readPos);
      if (got < 0) {
        piece.failed = true;
        return;
      }
      if (static_cast<std::size_t>(got) < want) piece.shortRead = true;
    }
    held += static_cast<std::size_t>(got);
    readPos += got;
    char* data = buffer.bytes.data();
    const bool atEnd = readPos >= fileSize || got == 0 || piece.shortRead;
    // Complete lines in the buffer: up to the last line feed.
    const void* lastLf = memrchr(data, '\n', held);
    std::size_t complete = lastLf ? static_cast<std::size_t>(static_cast<const char*>(lastLf) - data) + 1 : 0;
    // Lines starting at or after piece.end belong to the next piece.
    const std::int64_t ownedLimit = piece.end - base;  // buffer offset where ownership ends
    std::size_t stop = complete;
    bool done = false;
    if (static_cast<std::int64_t>(complete) >= ownedLimit) {
      // The line that holds offset ownedLimit - 1 ends at the first line feed at or after it.
      const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(ownedLimit - 1, 0));
      const void* lf = std::memchr(data + from, '\n', held - from);
      stop = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
      done = true;
    }
    if (stop > 0) {
      parseLines(tool, extractor, data, data + stop - 1, data + buffer.bytes.size(), piece.claude,
                 piece.codex);
    }
    if (done) return;
    if (atEnd) {
      // What remains is the unterminated last line (or nothing).
      if (held > stop) {
        piece.tailStart = base + static_cast<std::int64_t>(stop);
        if (piece.tailStart < piece.end || piece.last) {
          parseLines(tool, extractor, data + stop, data + held, data + buffer.bytes.size(),
                     piece.claudeTail, piece.codexTail);
        } else {
          piece.tailStart = -1;
        }
      }
      return;
    }
    // Keep the partial line and read on.
    std::memmove(data, data + stop, held - stop);
    held -= stop;
    base += static_cast<std::int64_t>(stop);
  }
}

// Runs fn(i) for i in [0, count) on up to `threads` threads.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& fn) {
  if (count == 0) return;
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count));
  std::atomic<std::size_t> next{0};
  auto worker = [&](unsigned slot) {
    for (std::size_t i = next++; i < count; i = next++) fn(i, slot);
  };
  if (n == 1) {
    worker(0);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(n - 1);
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(worker, t);
  worker(0);
  for (auto& t : pool) t.join();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct LocalLogScanner::Impl {
  Options options;
  std::unordered_map<std::string, std::shared_ptr<CachedFile>> cache;

  unsigned threadCount() const {
    if (options.threads > 0) return options.threads;
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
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
  std::vector<std::shared_ptr<CachedFile>> gather(Tool tool, const std::vector<std::string>& roots,
                                                  Date since);
  void parse(Tool tool, std::vector<std::pair<Found, std::shared_ptr<CachedFile>>>& jobs);
  std::shared_ptr<const Entry> entryFor(Tool tool, const FileInfo& info);
};

namespace {

struct Job {
  Found file;
  std::shared_ptr<CachedFile> previous;  // resumed from when it only grew
  std::shared_ptr<CachedFile> result;
  std::int64_t start = 0;
  int fd = -1;
  bool failed = false;
  bool shortRead = false;
  std::vector<std::size_t> pieces;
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

std::uint32_t internRef(CachedFile& file, const slp::Arena& arena, slp::TextRef ref) {
  return ref.present() ? file.texts.intern(arena.view(ref)) : 0;
}

void addClaude(CachedFile& file, const slp::ClaudeLines& lines, std::vector<Record>& into) {
  for (const auto& line : lines.lines) {
    Record r;
    r.date = line.date;
    r.input = line.input;
    r.output = line.output;
    r.cacheRead = line.cacheRead;
    r.cacheWrite = line.cacheWrite;
    if (line.key.present()) {
      const auto key = lines.arena.view(line.key);
      r.keyOffset = static_cast<std::uint32_t>(file.texts.keys.size());
      r.keyLength = static_cast<std::uint32_t>(key.size());
      r.keyHash = hashKey(key);
      file.texts.keys.append(key);
    }
    r.model = internRef(file, lines.arena, line.model);
    r.project = line.project.present() ? internRef(file, lines.arena, line.project) : file.dirProject;
    r.thinking = line.thinking;
    into.push_back(r);
  }
}

void applyCodex(CachedFile& file, CodexState& state, const slp::CodexLines& lines,
                std::vector<Record>& into) {
  for (const auto& line : lines.lines) {
    switch (line.kind) {
      case slp::CodexLine::Kind::sessionMeta:
        if (line.project.present()) state.project = internRef(file, lines.arena, line.project);
        if (state.model == 0 && line.model.present()) state.model = internRef(file, lines.arena, line.model);
        break;
      case slp::CodexLine::Kind::turnContext:
        if (line.model.present()) state.model = internRef(file, lines.arena, line.model);
        if (line.effort.present()) state.effort = internRef(file, lines.arena, line.effort);
        if (line.project.present()) state.project = internRef(file, lines.arena, line.project);
        break;
      case slp::CodexLine::Kind::counter: {
        if (line.hasInfo) {
          if (line.contextWindow > 0) state.contextWindow = line.contextWindow;
          if (line.hasTotals) {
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
              Record r;
              r.date = line.date;
              r.input = dIn;
              r.output = dOut;
              r.cacheRead = dCached;
              r.model = state.model;
              r.project = state.project;
              r.effort = state.effort;
              r.contextWindow = state.contextWindow;
              if (line.hasLast) {
                r.turnContext = line.lastInput;
                r.turnCacheRead = line.lastCached;
                r.turnOutput = line.lastOutput;
                r.turnReasoning = line.lastReasoning;
              } else {
                r.turnContext = slp::satAdd(dIn, dCached);
                r.turnCacheRead = dCached;
                r.turnOutput = dOut;
                r.turnReasoning = 0;
              }
              r.turnContext = std::max<std::int64_t>(r.turnContext, 0);
              r.turnCacheRead = std::max<std::int64_t>(r.turnCacheRead, 0);
              r.turnOutput = std::max<std::int64_t>(r.turnOutput, 0);
              r.turnReasoning = std::max<std::int64_t>(r.turnReasoning, 0);
              r.thinking = r.turnReasoning > 0;
              into.push_back(r);
            }
            state.prevUncached = uncached;
            state.prevOutput = output;
            state.prevCached = cached;
          }
        }
        if (line.windows >= 0) {
          state.limits = LimitSnapshot{Date(line.date), lines.windows[static_cast<std::size_t>(line.windows)]};
        }
        break;
      }
    }
  }
}

}  // namespace

void LocalLogScanner::Impl::parse(Tool tool,
                                  std::vector<std::pair<Found, std::shared_ptr<CachedFile>>>& input) {
  std::vector<Job> jobs(input.size());
  std::vector<Piece> pieces;
  const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(options.chunkBytes, 4096));
  for (std::size_t j = 0; j < input.size(); ++j) {
    Job& job = jobs[j];
    job.file = input[j].first;
    job.fd = open(job.file.info.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (job.fd < 0) {
      job.failed = true;
      continue;
    }
    struct stat st {};
    if (fstat(job.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      job.failed = true;
      continue;
    }
    const auto& previous = input[j].second;
    if (previous && previous->tool == tool && onlyGrew(job.fd, *previous, job.file)) {
      job.previous = previous;
      job.start = previous->committed;
    }
    const std::int64_t size = job.file.info.size;
    if (job.start >= size) continue;
    for (std::int64_t b = job.start; b < size; b += chunk) {
      Piece p;
      p.job = j;
      p.begin = b;
      p.end = std::min(size, b + chunk);
      p.last = p.end >= size;
      job.pieces.push_back(pieces.size());
      pieces.push_back(std::move(p));
    }
  }

  // Read and parse every piece on all threads.
  const unsigned threads = threadCount();
  std::vector<Buffer> buffers(threads);
  std::vector<slp::Extractor> extractors(threads);
  const auto block = static_cast<std::size_t>(std::min<std::int64_t>(chunk, 4 << 20));
  parallelFor(pieces.size(), threads, [&](std::size_t i, unsigned slot) {
    Piece& p = pieces[i];
    readPiece(tool, jobs[p.job].fd, jobs[p.job].file.info.size, p, buffers[slot], extractors[slot],
              block);
    buffers[slot].shrink(block);
  });
  buffers.clear();
  extractors.clear();

  // Join the pieces of each file in order and apply the running state.
  parallelFor(jobs.size(), threads, [&](std::size_t j, unsigned) {
    Job& job = jobs[j];
    // An append extends the cached parse in place: the scanner runs one operation at a time,
    // and a failed read drops the entry altogether.
    auto file = job.previous ? job.previous : std::make_shared<CachedFile>();
    file->tail.clear();
    file->tool = tool;
    file->rootKey = job.file.rootKey;
    file->mtime = job.file.info.mtime;
    file->size = job.file.info.size;
    file->device = job.file.device;
    file->inode = job.file.inode;
    if (!job.previous) {
      file->sessionID = fileStem(job.file.info.path);
      if (tool == Tool::claude) {
        if (auto name = friendlyProjectName(parentName(job.file.info.path))) {
          file->dirProject = file->texts.intern(*name);
        }
      }
    }
    std::int64_t committed = job.file.info.size;
    const slp::ClaudeLines* claudeTail = nullptr;
    const slp::CodexLines* codexTail = nullptr;
    for (std::size_t idx : job.pieces) {
      const Piece& p = pieces[idx];
      job.failed = job.failed || p.failed;
      job.shortRead = job.shortRead || p.shortRead;
      if (tool == Tool::claude) {
        addClaude(*file, p.claude, file->records);
      } else {
        applyCodex(*file, file->state, p.codex, file->records);
      }
      if (p.tailStart >= 0) {
        committed = p.tailStart;
        claudeTail = &p.claudeTail;
        codexTail = &p.codexTail;
      }
    }
    if (job.pieces.empty()) committed = std::max(job.start, std::int64_t{0});
    if (job.pieces.empty() && job.previous) committed = job.previous->committed;
    file->committed = committed;
    if (tool == Tool::claude) {
      if (claudeTail) addClaude(*file, *claudeTail, file->tail);
    } else {
      CodexState tailState = file->state;
      if (codexTail) applyCodex(*file, tailState, *codexTail, file->tail);
      file->limits = tailState.limits;
    }
    if (job.fd >= 0 && !job.failed) {
      // Remember the bytes that tell an append from a rewrite.
      file->head.assign(static_cast<std::size_t>(std::min<std::int64_t>(kFingerprint, committed)), '\0');
      if (readAt(job.fd, file->head.data(), file->head.size(), 0) !=
          static_cast<std::int64_t>(file->head.size())) {
        job.shortRead = true;
      }
      const std::int64_t n = std::min<std::int64_t>(kFingerprint, committed);
      file->beforeEnd.assign(static_cast<std::size_t>(n), '\0');
      if (readAt(job.fd, file->beforeEnd.data(), file->beforeEnd.size(), committed - n) != n) {
        job.shortRead = true;
      }
    }
    job.result = file;
  });
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j].fd >= 0) close(jobs[j].fd);
    input[j].second = jobs[j].failed ? nullptr : jobs[j].result;
    // A file that shrank while we read it is used this time but not kept: it is read again.
    if (jobs[j].shortRead && input[j].second) {
      auto copy = std::make_shared<CachedFile>(*input[j].second);
      copy->size = -1;  // never matches a discovered size
      input[j].second = copy;
    }
  }
}

std::vector<std::shared_ptr<CachedFile>> LocalLogScanner::Impl::gather(
    Tool tool, const std::vector<std::string>& roots, Date since) {
  std::vector<std::string> rootKeys;
  const std::vector<Found> all = enumerate(roots, &rootKeys);

  // Forget files that are gone from these roots.
  std::unordered_set<std::string> present;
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

  std::vector<std::shared_ptr<CachedFile>> result;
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

// ---------------------------------------------------------------------------------------------

namespace {

template <typename Fn>
void forEachRecord(const std::vector<std::shared_ptr<CachedFile>>& files, Fn&& fn) {
  for (const auto& file : files) {
    for (const auto& r : file->records) fn(*file, r);
    for (const auto& r : file->tail) fn(*file, r);
  }
}

UsageEvent toEvent(const CachedFile& file, const Record& r) {
  UsageEvent e;
  e.date = Date(r.date);
  e.tally = TokenTally{r.input, r.output, r.cacheRead, r.cacheWrite, 1};
  if (r.keyLength != slp::TextRef::kAbsent) e.key = std::string(file.texts.key(r));
  e.model = file.texts.text(r.model);
  return e;
}

DiagnosticTurn toTurn(const CachedFile& file, const Record& r) {
  DiagnosticTurn t;
  t.date = Date(r.date);
  if (r.keyLength != slp::TextRef::kAbsent) t.key = std::string(file.texts.key(r));
  t.sessionID = file.sessionID;
  t.projectName = file.texts.text(r.project);
  t.model = file.texts.text(r.model);
  t.effort = file.texts.text(r.effort);
  if (file.tool == Tool::claude) {
    t.contextTokens = slp::satAdd(slp::satAdd(r.input, r.cacheRead), r.cacheWrite);
    t.cacheReadTokens = r.cacheRead;
    t.outputTokens = r.output;
    t.reasoningTokens = 0;
  } else {
    t.contextTokens = r.turnContext;
    t.cacheReadTokens = r.turnCacheRead;
    t.outputTokens = r.turnOutput;
    t.reasoningTokens = r.turnReasoning;
    if (r.contextWindow > 0) t.contextWindow = r.contextWindow;
  }
  t.hasThinking = r.thinking;
  return t;
}

std::vector<UsageEvent> eventsOf(const std::vector<std::shared_ptr<CachedFile>>& files) {
  std::size_t n = 0;
  for (const auto& f : files) n += f->records.size() + f->tail.size();
  std::vector<UsageEvent> events;
  events.reserve(n);
  forEachRecord(files, [&](const CachedFile& f, const Record& r) { events.push_back(toEvent(f, r)); });
  return events;
}

}  // namespace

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
  return summarize(eventsOf(files), now, Vendor::claude);
}

std::pair<LocalUsageSummary, std::optional<LimitSnapshot>> LocalLogScanner::codexSummary(
    const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(Tool::codex, codexRoots(codexHome), now - kWeek);
  std::optional<LimitSnapshot> pick;
  for (const auto& f : files) {
    if (f->limits && (!pick || f->limits->date > pick->date)) pick = f->limits;
  }
  return {summarize(eventsOf(files), now, Vendor::gpt), pick};
}

std::vector<UsageEvent> LocalLogScanner::claudeUsageEvents(int days, Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return eventsOf(impl_->gather(Tool::claude,
                                claudeProjectRoots(impl_->options.home, impl_->environment()), since));
}

std::vector<UsageEvent> LocalLogScanner::codexUsageEvents(const std::string& codexHome, int days,
                                                          Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return eventsOf(impl_->gather(Tool::codex, codexRoots(codexHome), since));
}

SessionDiagnosticsSummary LocalLogScanner::claudeDiagnostics(Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(
      Tool::claude, claudeProjectRoots(impl_->options.home, impl_->environment()), now - kWeek);
  std::vector<DiagnosticTurn> turns;
  forEachRecord(files, [&](const CachedFile& f, const Record& r) { turns.push_back(toTurn(f, r)); });
  return analyzeDiagnostics(turns, now);
}

SessionDiagnosticsSummary LocalLogScanner::codexDiagnostics(const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  const auto files = impl_->gather(Tool::codex, codexRoots(codexHome), now - kWeek);
  std::vector<DiagnosticTurn> turns;
  forEachRecord(files, [&](const CachedFile& f, const Record& r) { turns.push_back(toTurn(f, r)); });
  return analyzeDiagnostics(turns, now);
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
  Impl& impl = *this;
  auto entry = std::make_shared<LocalLogScanner::Entry>();
  entry->mtime = info.mtime;
  entry->size = info.size;
  std::shared_ptr<CachedFile> file;
  auto it = impl.cache.find(info.path);
  if (it != impl.cache.end() && it->second->tool == tool && it->second->mtime == info.mtime &&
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
    found.rootKey = it != impl.cache.end() ? it->second->rootKey : std::string();
    std::vector<std::pair<Found, std::shared_ptr<CachedFile>>> jobs{
        {found, it != impl.cache.end() ? it->second : nullptr}};
    impl.parse(tool, jobs);
    file = jobs[0].second;
    if (file && file->size >= 0) {
      impl.cache[info.path] = file;
    } else {
      impl.cache.erase(info.path);
    }
  }
  if (!file) return entry;
  forEachRecord({file}, [&](const CachedFile& f, const Record& r) {
    entry->events.push_back(toEvent(f, r));
    entry->turns.push_back(toTurn(f, r));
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
  for (auto& f : enumerate(roots, nullptr)) {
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

template <typename Out>
void parseWhole(Tool tool, std::string_view content, Out& claude, slp::CodexLines& codex) {
  std::string padded(content);
  padded.append(simdjson::SIMDJSON_PADDING, ' ');
  slp::Extractor extractor;
  const char* data = padded.data();
  parseLines(tool, extractor, data, data + content.size(), data + padded.size(), claude, codex);
}

}  // namespace

LocalLogScanner::ClaudeParse LocalLogScanner::parseClaudeDetailed(
    std::string_view content, const std::string& sessionID,
    const std::optional<std::string>& projectName) {
  slp::ClaudeLines lines;
  slp::CodexLines unused;
  parseWhole(Tool::claude, content, lines, unused);
  CachedFile file;
  file.tool = Tool::claude;
  file.sessionID = sessionID;
  if (projectName) file.dirProject = file.texts.intern(*projectName);
  addClaude(file, lines, file.records);
  ClaudeParse result;
  for (const auto& r : file.records) {
    result.events.push_back(toEvent(file, r));
    result.turns.push_back(toTurn(file, r));
  }
  return result;
}

LocalLogScanner::CodexParse LocalLogScanner::parseCodexDetailed(std::string_view content,
                                                                const std::string& sessionID) {
  slp::ClaudeLines unused;
  slp::CodexLines lines;
  parseWhole(Tool::codex, content, unused, lines);
  CachedFile file;
  file.tool = Tool::codex;
  file.sessionID = sessionID;
  applyCodex(file, file.state, lines, file.records);
  CodexParse result;
  for (const auto& r : file.records) {
    result.events.push_back(toEvent(file, r));
    result.turns.push_back(toTurn(file, r));
  }
  result.limits = file.state.limits;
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
