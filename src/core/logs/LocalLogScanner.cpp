#include "core/logs/LocalLogScanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/UniqueFd.h"
#include "core/logs/CachedLogFile.h"
#include "core/logs/Calendar.h"
#include "core/logs/LogFolderWalk.h"
#include "core/logs/LogKeySet.h"
#include "core/logs/LogChunkReader.h"
#include "core/logs/LogSegmentJoin.h"
#include "core/logs/LogLineExtractor.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/ThreadTeam.h"
#include "platform/MemoryAdvice.h"
#include "platform/Paths.h"

extern char** environ;

namespace meterly {

namespace slp = SessionLogParser;
using namespace LogScan;

namespace {

constexpr double kWeek = 604800;
constexpr double kDay = 86400;
constexpr std::size_t kSpan = 8192;  // records per unit of work when building lists

UsageEvent toEvent(const CachedFile& file, const slp::Segment& s, std::size_t i) {
  if (s.released) {
    // Let go before the list's window: only its key can still matter.
    return UsageEvent(Date(s.releasedLatest), TokenTally{},
                      s.hasKey(i) ? std::optional<EventKey>(s.key(i)) : std::nullopt);
  }
  const slp::Record& r = s.records[i];
  const slp::Counts c = s.counts(r);
  return UsageEvent(
      Date(r.date), TokenTally{c.input, c.output, c.cacheRead, c.cacheWrite, 1},
      r.hasKey() ? std::optional<EventKey>(r.key()) : std::nullopt,
      r.model != 0 ? std::optional<SharedName>(file.sharedName(r.model)) : std::nullopt);
}

DiagnosticTurn toTurn(const CachedFile& file, const slp::Segment& seg, std::size_t i) {
  const slp::Record& r = seg.records[i];
  DiagnosticTurn t;
  t.date = Date(r.date);
  if (r.hasKey()) t.key = r.key();
  t.sessionID = std::string(file.sessionID());
  t.projectName = file.names.optionalText(r.project);
  t.model = file.names.optionalText(r.model);
  if (file.tool == Tool::claude) {
    const slp::Counts c = seg.counts(r);
    t.contextTokens = slp::satAdd(slp::satAdd(c.input, c.cacheRead), c.cacheWrite);
    t.cacheReadTokens = c.cacheRead;
    t.outputTokens = c.output;
    t.reasoningTokens = 0;
  } else {
    const slp::TurnDetail d = seg.detail(i);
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

// Released segments lie before the caller's window: left out, unless `released` is true.
std::vector<Span> spansOf(const Files& files, std::size_t& total, bool released = false) {
  std::vector<Span> spans;
  total = 0;
  for (const auto& f : files) {
    f->forEachSegment([&](const slp::Segment& s) {
      if (s.released && !released) return;
      for (std::size_t b = 0; b < s.size(); b += kSpan) {
        const std::size_t e = std::min(s.size(), b + kSpan);
        spans.push_back(Span{f.get(), &s, b, e, total});
        total += e - b;
      }
    });
  }
  return spans;
}

// Whether a found file is the one a cached parse was made of, unchanged: the same file (device
// and inode: a log renamed over by another is a new file), date and size.
bool isCachedFile(const CachedFile& cached, const Found& found) {
  return cached.device == found.device && cached.inode == found.inode &&
         cached.mtime == found.info.mtime && cached.size == found.info.size;
}

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void addTally(TokenTally& into, const slp::Counts& c) {
  into.input = addSaturating(into.input, c.input);
  into.output = addSaturating(into.output, c.output);
  into.cacheRead = addSaturating(into.cacheRead, c.cacheRead);
  into.cacheWrite = addSaturating(into.cacheWrite, c.cacheWrite);
  into.requests = addSaturating(into.requests, 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// A file to parse, and its cached parse: the previous one, then the new one.
struct ParseInput {
  const Found* file;
  std::shared_ptr<CachedFile> cached;
};

struct LocalLogScanner::Impl {
  Options options;
  // By path; the key is the entry's own copy of its path.
  std::unordered_map<std::string_view, std::shared_ptr<CachedFile>> cache;
  std::uint32_t walks = 0;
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

  // The scratch of a thread of the team; slot 0 is also the calling thread's, used before the
  // team is made when a call reads a single file.
  ThreadState& thread(unsigned slot) {
    if (slot >= threads.size()) threads.resize(slot + 1);
    auto& t = threads[slot];
    if (!t) t = std::make_unique<ThreadState>();
    return *t;
  }

  // After a scan that read something the threads' parsers and buffers go (an append made again
  // minutes later takes a moment to set up a buffer and a parser for its few lines), and after a
  // large one, or when files were let go, the allocator returns what is free (that takes some
  // milliseconds, too many for each append).
  void releaseScratch(bool large) {
    for (auto& t : threads) t.reset();
    if (large) MemoryAdvice::releaseFreeMemory();
  }
  static constexpr std::int64_t kLargeScan = 16 << 20;  // bytes read

  static double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  // Lets go of the cached files of a tool that no call asked for recently; true when any went.
  bool forgetUnasked(Tool tool, double now) {
    bool any = false;
    for (auto it = cache.begin(); it != cache.end();) {
      const bool stale = it->second->tool == tool && it->second->lastAsked < now - options.forgetAfterSeconds;
      any = any || stale;
      it = stale ? cache.erase(it) : std::next(it);
    }
    return any;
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
  // Reads the files (from where their cached parse ends when they only grew); returns the bytes
  // read.
  std::int64_t parse(Tool tool, std::vector<ParseInput>& input);
  // Keeps a new parse in the cache, or forgets the file when it could not be read whole.
  void remember(const std::string& path, const std::shared_ptr<CachedFile>& parsed) {
    cache.erase(path);  // the old key may be the old entry's path
    if (parsed && parsed->size >= 0) cache.emplace(parsed->path, parsed);
  }
  // Reads again, whole, the files with a released segment whose latest record is at or after
  // `since` (every one with a released segment when -infinity), in place of their cached parse.
  void restore(Tool tool, Files& files, double since);
  // Where the windows of each tool's last summary start (Tool::claude, Tool::codex).
  double windowStart[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  // Where the window of each tool's last list starts, and when it was asked for (steady clock).
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double listStart[2] = {kInfinity, kInfinity};
  double listedAt[2] = {-kInfinity, -kInfinity};
  std::shared_ptr<const Entry> entryFor(Tool tool, const FileInfo& info);
  LocalUsageSummary summary(Tool tool, Files& files, Date now);
  static void countAll(KeySet& seen, const Files& files);
  static bool countAppended(KeySet& seen, const Files& files,
                            const std::vector<std::pair<const CachedFile*, std::uint64_t>>& before,
                            const std::vector<std::pair<const CachedFile*, std::uint64_t>>& now);
  std::vector<UsageEvent> events(Tool tool, Files files, Date since);
  std::vector<DiagnosticTurn> turns(Tool tool, Files files, Date since);
};

std::int64_t LocalLogScanner::Impl::parse(Tool tool, std::vector<ParseInput>& input) {
  std::vector<Job> jobs(input.size());
  const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(options.chunkBytes, 4096));
  std::size_t pieceCount = 0;
  std::int64_t bytes = 0;
  for (std::size_t j = 0; j < input.size(); ++j) {
    Job& job = jobs[j];
    job.file = input[j].file;
    const auto& previous = input[j].cached;
    if (previous && previous->tool == tool && mayOnlyHaveGrown(*previous, *job.file)) {
      const UniqueFd fd(openLog(job.file->info.path, job.file->device, job.file->inode));
      if (!fd) {
        job.failed = true;
        continue;
      }
      if (onlyGrew(fd.get(), *previous, *job.file)) {
        job.previous = previous;
        job.start = std::max(previous->committed, previous->longTailTo);
      }
    }
    const std::int64_t size = job.file->info.size;
    if (job.start < size) job.pieceCount = static_cast<std::size_t>((size - job.start + chunk - 1) / chunk);
    if (job.pieceCount > 1) {
      job.firstPiece = pieceCount;
      job.remaining = job.pieceCount;
      pieceCount += job.pieceCount;
    }
    bytes += std::max<std::int64_t>(size - job.start, 0);
  }
  // Work items: each piece of a large file, then runs of whole small files (a run holds up to
  // kRunBytes, so that opening, reading and joining many small logs costs one item, not one
  // each).
  constexpr std::int64_t kRunBytes = 1 << 20;
  struct Item {
    std::size_t first;
    std::size_t count;  // 0: the piece `first`
  };
  std::vector<Piece> pieces(pieceCount);
  std::vector<Item> items;
  items.reserve(pieceCount + 1);
  for (std::size_t i = 0; i < pieceCount; ++i) items.push_back({i, 0});
  std::int64_t runBytes = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Job& job = jobs[j];
    if (job.failed) continue;
    if (job.pieceCount > 1) {
      for (std::size_t k = 0; k < job.pieceCount; ++k) {
        Piece& p = pieces[job.firstPiece + k];
        p.job = j;
        p.begin = job.start + static_cast<std::int64_t>(k) * chunk;
        p.end = std::min(job.file->info.size, p.begin + chunk);
      }
      continue;
    }
    const std::int64_t size = job.file->info.size - job.start;
    if (items.empty() || items.back().count == 0 || runBytes + size > kRunBytes) {
      items.push_back({j, 0});
      runBytes = 0;
    }
    // A run covers the jobs from `first` on; it skips the ones read in pieces.
    items.back().count = j - items.back().first + 1;
    runBytes += size;
  }

  // A file is opened by the thread that reads it (the first of its pieces to start opens it for
  // all), and closed once joined: a scan of many files holds few descriptors at a time.
  const auto openJob = [](Job& job) {
    job.fd = openLog(job.file->info.path, job.file->device, job.file->inode);
    if (job.fd < 0) job.failed = true;
  };
  const auto finish = [](Job& job) {
    if (job.fd >= 0) close(job.fd);
    job.fd = -1;
  };
  // The folder of the files of a run, open while the run's files in it are read: a file is then
  // opened by its name in the folder, without looking up its whole path again.
  struct Folder {
    std::string_view path;
    UniqueFd fd;
    int at(const std::string& file) {
      const auto slash = file.find_last_of('/');
      const std::string_view folder = std::string_view(file).substr(0, slash == std::string::npos ? 0 : slash);
      if (!fd || folder != path) {
        path = folder;
        fd.reset(open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      }
      return fd.get();
    }
  };
  // Reads, parses and joins one small file on a thread, with the thread's scratch.
  const auto readWhole = [&](Job& job, unsigned slot, Folder& folder) {
    const std::string& path = job.file->info.path;
    const auto slash = path.find_last_of('/');
    const int at = slash == std::string::npos || slash == 0 ? -1 : folder.at(path);
    job.fd = at >= 0 ? openLogAt(at, path.c_str() + slash + 1, job.file->device, job.file->inode)
                     : openLog(path, job.file->device, job.file->inode);
    if (job.fd < 0) {
      job.failed = true;
      return;
    }
    ThreadState& ts = thread(slot);
    Piece& p = ts.small;
    p.reset();
    if (job.pieceCount == 0) {
      join(tool, job, nullptr, 0, true);
    } else {
      p.begin = job.start;
      p.end = job.file->info.size;
      readPiece(tool, job.fd, job.file->info.size, options.maxLineBytes, p, ts);
      HeldBytes held;
      if (p.heldFrom == 0) held = {ts.buffer.data, p.heldTo};
      join(tool, job, &p, 1, true, held);
    }
    finish(job);
  };
  std::vector<std::once_flag> opened(jobs.size());
  const auto runItem = [&](std::size_t i, unsigned slot) {
    const Item& item = items[i];
    if (item.count == 0) {
      Piece& p = pieces[item.first];
      Job& job = jobs[p.job];
      std::call_once(opened[p.job], openJob, job);
      if (job.fd < 0) {
        p.failed = true;
      } else {
        readPiece(tool, job.fd, job.file->info.size, options.maxLineBytes, p, thread(slot));
      }
      if (job.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (job.fd >= 0) join(tool, job, &pieces[job.firstPiece], job.pieceCount);
        finish(job);
      }
      return;
    }
    Folder folder;
    for (std::size_t j = item.first; j < item.first + item.count; ++j) {
      Job& job = jobs[j];
      if (!job.failed && job.pieceCount <= 1) readWhole(job, slot, folder);
    }
  };
  // Read and parse on all threads; a single item (an append) stays on the calling thread, whose
  // scratch is kept.
  if (items.size() == 1) {
    runItem(0, 0);
  } else if (!items.empty()) {
    workers().run(items.size(), runItem);
  }
  // Lines too long for the threads' usual parsers had parsers of their own: let them go.
  for (auto& t : threads) {
    if (t) t->extractor.releaseLongParser();
  }
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Job& job = jobs[j];
    input[j].cached = job.failed ? nullptr : job.result;
    // A file that shrank while we read it is used this time but not kept: it is read again.
    if (job.shortRead && input[j].cached) input[j].cached->size = -1;
  }
  return bytes;
}

Files LocalLogScanner::Impl::gather(Tool tool, const std::vector<std::string>& roots, Date since) {
  std::vector<std::shared_ptr<const std::string>> rootKeys;
  const std::vector<Found> all = enumerate(roots, &rootKeys, &workers());
  const std::uint32_t walk = ++walks;

  Files result;
  result.reserve(all.size());
  std::vector<ParseInput> toParse;
  std::int64_t read = 0;
  std::vector<std::size_t> slots;
  for (const auto& f : all) {
    auto it = cache.find(f.info.path);
    if (it != cache.end()) it->second->seen = walk;
    if (f.info.mtime < since) continue;
    if (it != cache.end() && it->second->tool == tool && isCachedFile(*it->second, f)) {
      result.push_back(it->second);
      continue;
    }
    slots.push_back(result.size());
    result.push_back(nullptr);
    toParse.push_back({&f, it != cache.end() ? it->second : nullptr});
  }
  // Forget files that are gone from these roots.
  for (auto it = cache.begin(); it != cache.end();) {
    const auto& entry = *it->second;
    bool gone = false;
    if (entry.tool == tool && entry.seen != walk) {
      struct stat st {};
      gone = (entry.rootKey && std::any_of(rootKeys.begin(), rootKeys.end(),
                                           [&](const auto& key) { return *key == *entry.rootKey; })) ||
             stat(entry.path.c_str(), &st) != 0;
    }
    it = gone ? cache.erase(it) : std::next(it);
  }
  if (!toParse.empty()) {
    read = parse(tool, toParse);
    cache.reserve(cache.size() + toParse.size());
    for (std::size_t i = 0; i < toParse.size(); ++i) {
      remember(toParse[i].file->info.path, toParse[i].cached);  // a failed read is not kept
      result[slots[i]] = toParse[i].cached;
    }
  }
  result.erase(std::remove(result.begin(), result.end(), nullptr), result.end());
  const double clock = steadySeconds();
  for (const auto& f : result) f->lastAsked = clock;
  const bool forgot = forgetUnasked(tool, clock);
  if (forgot || read > 0) releaseScratch(forgot || read >= kLargeScan);
  return result;
}

namespace {

// A segment's totals over the records that the `counted` flags mark, and the latest date of all.
void updateTotals(slp::Segment& s) {
  slp::SegmentTotals t;
  t.minDate = std::numeric_limits<double>::infinity();
  t.maxDate = -std::numeric_limits<double>::infinity();
  t.latest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    const auto& r = s.records[i];
    if (!(t.latest >= r.date)) t.latest = std::isnan(t.latest) ? t.latest : r.date;  // NaN stays
    if (!r.counted) continue;
    t.minDate = std::min(t.minDate, r.date);
    t.maxDate = std::max(t.maxDate, r.date);
    t.all.add(s.counts(r));
  }
  s.totals = std::move(t);
}

}  // namespace

// Decides afresh which records count: the first of each key in file order, then line order.
void LocalLogScanner::Impl::countAll(KeySet& seen, const Files& files) {
  std::size_t keyed = 0;
  for (const auto& f : files) {
    f->forEachSegment([&](const slp::Segment& s) {
      if (s.released) {
        if (s.releasedKeyed.empty()) keyed += s.releasedKeys.size();
        keyed += static_cast<std::size_t>(std::count(s.releasedKeyed.begin(), s.releasedKeyed.end(), true));
        return;
      }
      keyed += static_cast<std::size_t>(std::count_if(s.records.begin(), s.records.end(),
                                                      [](const slp::Record& r) { return r.hasKey(); }));
    });
  }
  seen.reset(keyed);
  const auto keyOf = [&files](std::uint32_t file, std::uint32_t ordinal) { return files[file]->key(ordinal); };
  constexpr std::size_t kAhead = 16;  // the set is far larger than the caches
  // Small logs hold fewer records than that: the first keys of the logs a few places ahead are
  // fetched too.
  constexpr std::size_t kFilesAhead = 4;
  const auto prefetchFile = [&](std::size_t n) {
    if (n >= files.size() || files[n]->segments.empty()) return;
    const slp::Segment& s = files[n]->segments.front();
    if (s.released) return;
    for (std::size_t i = 0; i < std::min(kAhead, s.records.size()); ++i) {
      if (s.records[i].hasKey()) seen.prefetch(s.records[i].key());
    }
  };
  for (std::uint32_t n = 0; n < files.size(); ++n) {
    CachedFile& file = *files[n];
    prefetchFile(n + kFilesAhead);
    const auto count = [&](slp::Segment& s, std::uint32_t first) {
      if (s.released) {
        // Its records count for nothing in any window now, but their keys still come first.
        for (std::uint32_t i = 0; i < s.releasedCount; ++i) {
          if (s.hasKey(i)) seen.insert(s.key(i), n, first + i, keyOf);
        }
        return;
      }
      for (std::size_t i = 0; i < s.records.size(); ++i) {
        if (i + kAhead < s.records.size() && s.records[i + kAhead].hasKey()) {
          seen.prefetch(s.records[i + kAhead].key());
        }
        auto& r = s.records[i];
        r.counted = !r.hasKey() ||
                    seen.insert(r.key(), n, first + static_cast<std::uint32_t>(i), keyOf);
      }
      updateTotals(s);
    };
    for (std::uint32_t k = 0; k < file.segments.size(); ++k) count(file.segments[k], file.first(k));
    if (file.tail) count(*file.tail, file.tailFirst);
  }
}

// When the only change since the last pass is that one file grew (the same files in the same
// order), decides only for what changed: the records its append added and the tail it replaced,
// and the records of later files that shared their keys. False when that does not apply.
bool LocalLogScanner::Impl::countAppended(
    KeySet& seen, const Files& files,
    const std::vector<std::pair<const CachedFile*, std::uint64_t>>& before,
    const std::vector<std::pair<const CachedFile*, std::uint64_t>>& now) {
  if (before.size() != now.size() || before.empty()) return false;
  std::size_t grown = 0;
  for (std::size_t n = 0; n < now.size(); ++n) {
    if (before[n].first != now[n].first) return false;
    if (before[n].second == now[n].second) continue;
    if (!files[n]->growth || files[n]->growth->from != before[n].second || ++grown > 1) return false;
  }
  const auto keyOf = [&files](std::uint32_t file, std::uint32_t ordinal) { return files[file]->key(ordinal); };
  for (std::uint32_t n = 0; n < files.size(); ++n) {
    if (before[n].second == now[n].second) continue;
    CachedFile& file = *files[n];
    const Growth& growth = *file.growth;
    // Records that came with the growth and were let go before any summary counted them (a
    // list or the statistics read the append): only counting afresh reads their keys.
    for (std::size_t k = growth.newSegment; k < file.segments.size(); ++k) {
      const slp::Segment& s = file.segments[k];
      if (s.released && s.size() > (k == growth.newSegment ? growth.newIndex : 0)) return false;
    }
    std::size_t added = file.tail ? file.tail->records.size() : 0;
    for (std::size_t k = growth.newSegment; k < file.segments.size(); ++k) added += file.segments[k].records.size();
    if (!seen.hasRoom(added)) return false;
    // The first record number the append gave out; the replaced tail was numbered from there.
    const std::uint32_t firstNew =
        file.segments.empty()
            ? 0
            : file.first(static_cast<std::uint32_t>(growth.newSegment)) + static_cast<std::uint32_t>(growth.newIndex);
    // The replaced tail's counted keys lose their first record; each must be found again among
    // the new records, or a later file may now hold the first one.
    std::vector<EventKey> orphans;
    for (std::uint32_t i = 0; i < growth.formerTail.size(); ++i) {
      const auto& r = growth.formerTail[i];
      if (!r.hasKey() || !r.counted) continue;
      // Until they are erased, the set's records of this file from firstNew on are the former tail.
      const auto formerKey = [&](std::uint32_t f, std::uint32_t ordinal) {
        if (f != n || ordinal < firstNew) return keyOf(f, ordinal);
        return growth.formerTail[ordinal - firstNew].key();
      };
      KeySet::Slot* slot = seen.find(r.key(), formerKey);
      if (!slot || slot->file != n || slot->ordinal != firstNew + i) return false;
      KeySet::erase(*slot);
      orphans.push_back(r.key());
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
        KeySet::Slot* slot = seen.find(r.key(), keyOf);
        if (!slot) {
          seen.insert(r.key(), n, here, keyOf);
          r.counted = true;
          const auto orphan = std::find(orphans.begin(), orphans.end(), r.key());
          if (orphan != orphans.end()) orphans.erase(orphan);
        } else if (slot->file <= n) {
          r.counted = false;
        } else {
          // A later file held the first record of this key until now.
          CachedFile& later = *files[slot->file];
          const auto [segmentOfLater, index] = later.locate(slot->ordinal);
          slp::Segment& held = later.segment(segmentOfLater);
          if (!held.released) {
            held.records[index].counted = false;
            touched.emplace_back(slot->file, segmentOfLater);
          }
          slot->file = n;
          slot->ordinal = here;
          r.counted = true;
        }
      }
      updateTotals(s);
    };
    for (std::size_t k = growth.newSegment; k < file.segments.size(); ++k) {
      count(static_cast<std::uint32_t>(k), k == growth.newSegment ? growth.newIndex : 0);
    }
    if (file.tail) count(CachedFile::kTail, 0);
    if (!orphans.empty()) return false;
    for (const auto& [f, segment] : touched) updateTotals(files[f]->segment(segment));
  }
  return true;
}

// Today's and the 7-day sums, as summarize() gives them for the gathered events, straight from
// the cached records. Which keyed records count (the first of each key in file order, then
// line order), and each segment's totals over them, are worked out again only when the files or
// their contents changed. A segment wholly inside or outside a window then adds its summed counts,
// or nothing; only segments that the week's boundary cuts are summed record by record. Costs are
// kept nowhere: they are worked out and added one record at a time in list order, so the sums are
// the same to the last bit.
LocalUsageSummary LocalLogScanner::Impl::summary(Tool tool, Files& files, Date now) {
  const Vendor vendor = tool == Tool::claude ? Vendor::claude : Vendor::gpt;
  Counted& marked = counted[tool == Tool::claude ? 0 : 1];
  const Date todayStart = Calendar::current().startOfDay(now);
  const double week = (now - kWeek).seconds;
  const double today = todayStart.seconds;
  // Records let go because they lay before the windows are needed again when `now` moved back.
  const double windowStart = std::min(week, today);
  restore(tool, files, windowStart);
  this->windowStart[tool == Tool::claude ? 0 : 1] = windowStart;
  std::vector<std::pair<const CachedFile*, std::uint64_t>> signature;
  signature.reserve(files.size());
  for (const auto& f : files) signature.emplace_back(f.get(), f->version);
  if (signature != marked.files) {
    if (!countAppended(marked.keys, files, marked.files, signature)) {
      countAll(marked.keys, files);
    }
    marked.files = std::move(signature);
  }
  LocalUsageSummary summary;
  PriceCache prices(vendor);
  const auto addSums = [](TokenTally& into, const slp::RecordSums& sums) {
    into.input = addSaturating(into.input, sums.input);
    into.output = addSaturating(into.output, sums.output);
    into.cacheRead = addSaturating(into.cacheRead, sums.cacheRead);
    into.cacheWrite = addSaturating(into.cacheWrite, sums.cacheWrite);
    into.requests = addSaturating(into.requests, sums.requests);
  };
  for (const auto& f : files) {
    f->forEachSegment([&](slp::Segment& s) {
      slp::SegmentTotals& t = s.totals;
      if (t.all.count == 0 || t.maxDate < week) return;
      if (t.all.exact && !(t.minDate < week)) {
        // The whole segment is in the week: its counts are added at once, its records' costs
        // one by one in line order (today's too, when the day starts before or inside it).
        addSums(summary.last7Days, t.all);
        const bool wholeToday = !(t.minDate < today);
        const bool partToday = !wholeToday && !(t.maxDate < today);
        if (wholeToday) {
          addSums(summary.today, t.all);
        } else if (partToday) {
          if (!t.split || t.boundary != today) {
            t.fromBoundary = slp::RecordSums{};
            for (const auto& r : s.records) {
              if (r.counted && !(r.date < today)) t.fromBoundary.add(s.counts(r));
            }
            t.boundary = today;
            t.split = true;
          }
          addSums(summary.today, t.fromBoundary);
        }
        for (const auto& r : s.records) {
          if (!r.counted) continue;
          const double cost = f->cost(s, r, prices);
          summary.last7DaysCostUSD += cost;
          if (wholeToday || (partToday && !(r.date < today))) summary.todayCostUSD += cost;
        }
        return;
      }
      for (const auto& r : s.records) {
        if (!r.counted) continue;
        if (r.date < week && r.date < today) continue;
        const double cost = f->cost(s, r, prices);
        const slp::Counts c = s.counts(r);
        if (!(r.date < week)) {
          addTally(summary.last7Days, c);
          summary.last7DaysCostUSD += cost;
        }
        if (!(r.date < today)) {
          addTally(summary.today, c);
          summary.todayCostUSD += cost;
        }
      }
    });
  }
  return summary;
}

void LocalLogScanner::Impl::restore(Tool tool, Files& files, double since) {
  std::vector<Found> found;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CachedFile& f = *files[i];
    if (std::none_of(f.segments.begin(), f.segments.end(), [since](const slp::Segment& s) {
          return s.released && !(s.releasedLatest < since);
        })) {
      continue;
    }
    Found again;
    again.info = FileInfo{f.path, f.mtime, f.size};
    again.device = f.device;
    again.inode = f.inode;
    // The file now at the path (replaced since the walk, it is another inode).
    struct stat st {};
    if (lstat(f.path.c_str(), &st) == 0) {
      again.device = st.st_dev;
      again.inode = st.st_ino;
    }
    again.rootKey = f.rootKey;
    found.push_back(std::move(again));
    at.push_back(i);
  }
  if (found.empty()) return;
  std::vector<ParseInput> input;
  input.reserve(found.size());
  for (const Found& f : found) input.push_back({&f, nullptr});  // no previous parse: read whole
  const std::int64_t read = parse(tool, input);
  const double clock = steadySeconds();
  for (std::size_t k = 0; k < found.size(); ++k) {
    remember(found[k].info.path, input[k].cached);
    if (input[k].cached) input[k].cached->lastAsked = clock;
    files[at[k]] = input[k].cached;  // null when it can no longer be read
  }
  files.erase(std::remove(files.begin(), files.end(), nullptr), files.end());
  releaseScratch(read >= kLargeScan);
}

// The events of the files in file order then line order, built on all threads; those of released
// segments, which all lie before `since`, stand for their keys alone.
std::vector<UsageEvent> LocalLogScanner::Impl::events(Tool tool, Files files, Date since) {
  restore(tool, files, since.seconds);
  const int t = tool == Tool::claude ? 0 : 1;
  listStart[t] = since.seconds;
  listedAt[t] = steadySeconds();
  std::size_t total = 0;
  const auto spans = spansOf(files, total, true);
  std::vector<UsageEvent> out;
  out.reserve(total);
  MemoryAdvice::touchWithHugePages(out.data(), total * sizeof(UsageEvent), [&] { out.resize(total); });
  workers().run(spans.size(), [&](std::size_t i, unsigned) {
    const Span& sp = spans[i];
    for (std::size_t k = sp.begin; k < sp.end; ++k) {
      out[sp.out + k - sp.begin] = toEvent(*sp.file, *sp.segment, k);
    }
  });
  return out;
}

// The turns of the files in file order then line order, but for those of released segments,
// which all lie before `since`.
std::vector<DiagnosticTurn> LocalLogScanner::Impl::turns(Tool tool, Files files, Date since) {
  restore(tool, files, since.seconds);
  std::size_t total = 0;
  const auto spans = spansOf(files, total);
  std::vector<DiagnosticTurn> out;
  out.reserve(total);
  MemoryAdvice::touchWithHugePages(out.data(), total * sizeof(DiagnosticTurn), [&] { out.resize(total); });
  workers().run(spans.size(), [&](std::size_t i, unsigned) {
    const Span& sp = spans[i];
    for (std::size_t k = sp.begin; k < sp.end; ++k) out[sp.out + k - sp.begin] = toTurn(*sp.file, *sp.segment, k);
  });
  return out;
}

// ---------------------------------------------------------------------------------------------

LocalLogScanner& LocalLogScanner::shared() {
  // Never destroyed: at exit, freeing the cached parse of thousands of logs one block at a time
  // would take a good part of what the scan that made it took.
  static auto* scanner = new LocalLogScanner(Options{Paths::home(), std::nullopt, 0, 8u << 20});
  return *scanner;
}

LocalLogScanner::LocalLogScanner(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

LocalLogScanner::~LocalLogScanner() = default;

LocalUsageSummary LocalLogScanner::claudeSummary(Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(
      Tool::claude, claudeProjectRoots(impl_->options.home, impl_->environment()), now - kWeek);
  return impl_->summary(Tool::claude, files, now);
}

std::pair<LocalUsageSummary, std::optional<LimitSnapshot>> LocalLogScanner::codexSummary(
    const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(Tool::codex, codexRoots(codexHome), now - kWeek);
  auto summary = impl_->summary(Tool::codex, files, now);  // may read some files again
  const CachedFile* pick = nullptr;
  for (const auto& f : files) {
    if (f->limits() && (!pick || f->limits()->date > pick->limits()->date)) pick = f.get();
  }
  return {std::move(summary), pick ? pick->limits() : std::nullopt};
}

std::vector<UsageEvent> LocalLogScanner::claudeUsageEvents(int days, Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return impl_->events(Tool::claude, impl_->gather(Tool::claude, claudeProjectRoots(impl_->options.home,
                                                                                     impl_->environment()),
                                                   since),
                       since);
}

std::vector<UsageEvent> LocalLogScanner::codexUsageEvents(const std::string& codexHome, int days,
                                                          Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return impl_->events(Tool::codex, impl_->gather(Tool::codex, codexRoots(codexHome), since), since);
}

SessionDiagnosticsSummary LocalLogScanner::claudeDiagnostics(Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(
      Tool::claude, claudeProjectRoots(impl_->options.home, impl_->environment()), now - kWeek);
  return analyzeDiagnostics(impl_->turns(Tool::claude, std::move(files), now - kWeek), now);
}

SessionDiagnosticsSummary LocalLogScanner::codexDiagnostics(const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(Tool::codex, codexRoots(codexHome), now - kWeek);
  return analyzeDiagnostics(impl_->turns(Tool::codex, std::move(files), now - kWeek), now);
}

void LocalLogScanner::releaseOldRecords(bool keepListWindows) {
  std::lock_guard lock(mutex_);
  const double listedSince = Impl::steadySeconds() - impl_->options.forgetAfterSeconds;
  double windows[2];
  for (int t = 0; t < 2; ++t) {
    windows[t] = impl_->windowStart[t];
    if (keepListWindows || !(impl_->listedAt[t] < listedSince)) {
      windows[t] = std::min(windows[t], impl_->listStart[t]);
    }
  }
  for (auto& [path, file] : impl_->cache) {
    const double windowStart = windows[file->tool == Tool::claude ? 0 : 1];
    for (slp::Segment& s : file->segments) {
      // The totals of the last summary pass tell most segments apart at once; a segment that
      // grew since is checked record by record.
      if (!s.released && !s.records.empty() && s.totals.latest < windowStart &&
          s.latestDate() < windowStart) {
        s.release();
      }
    }
  }
}

void LocalLogScanner::releaseKeySets() {
  std::lock_guard lock(mutex_);
  for (auto& c : impl_->counted) c = Impl::Counted{};  // the next summary counts afresh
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
  Found found;
  found.info = info;
  struct stat st {};
  if (stat(info.path.c_str(), &st) == 0) {
    found.device = st.st_dev;
    found.inode = st.st_ino;
  }
  // A cached parse serves unless it changed or let some records go.
  if (it != cache.end() && it->second->tool == tool && isCachedFile(*it->second, found) &&
      !it->second->anyReleased()) {
    file = it->second;
  } else {
    if (it != cache.end()) found.rootKey = it->second->rootKey;
    // An append extends the cached parse, unless that let records go: then the file is read whole.
    std::shared_ptr<CachedFile> previous;
    if (it != cache.end() && !it->second->anyReleased()) previous = it->second;
    std::vector<ParseInput> jobs{{&found, previous}};
    const std::int64_t read = parse(tool, jobs);
    file = jobs[0].cached;
    remember(info.path, file);
    releaseScratch(read >= kLargeScan);
  }
  if (!file) return entry;
  file->lastAsked = steadySeconds();
  const std::size_t n = file->recordCount();
  entry->events.reserve(n);
  entry->turns.reserve(n);
  file->forEachSegment([&](const slp::Segment& s) {
    for (std::size_t i = 0; i < s.records.size(); ++i) {
      entry->events.push_back(toEvent(*file, s, i));
      entry->turns.push_back(toTurn(*file, s, i));
    }
  });
  entry->limits = file->limits();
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
  parseLines(tool, extractor, data, data + content.size(), data + padded.size(),
             LocalLogScanner::kMaxLineBytes, claude, codex);
  CachedFile file;
  file.tool = tool;
  file.setPath(sessionID, true);
  if (tool == Tool::claude) {
    if (projectName) file.dirProject = file.names.intern(*projectName);
    appendSegment(file.segments, adoptClaude(file, claude));
  } else {
    file.codex = std::make_unique<CodexPart>();
    slp::Segment segment;
    applyCodex(file, file.codex->state, codex, segment);
    appendSegment(file.segments, std::move(segment));
    file.codex->limits = slp::materialize(file.codex->state.limits);
  }
  file.renumber();
  return file;
}

template <typename Parse>
void fill(const CachedFile& file, Parse& out) {
  const std::size_t n = file.recordCount();
  out.events.reserve(n);
  out.turns.reserve(n);
  file.forEachSegment([&](const slp::Segment& s) {
    for (std::size_t i = 0; i < s.records.size(); ++i) {
      out.events.push_back(toEvent(file, s, i));
      out.turns.push_back(toTurn(file, s, i));
    }
  });
}

}  // namespace

LocalLogScanner::ClaudeParse LocalLogScanner::parseClaudeDetailed(
    std::string_view content, const std::string& sessionID,
    const std::optional<std::string>& projectName) {
  CachedFile file = parseWhole(Tool::claude, content, sessionID, projectName);
  ClaudeParse result;
  fill(file, result);
  return result;
}

LocalLogScanner::CodexParse LocalLogScanner::parseCodexDetailed(std::string_view content,
                                                                const std::string& sessionID) {
  CachedFile file = parseWhole(Tool::codex, content, sessionID, std::nullopt);
  CodexParse result;
  fill(file, result);
  result.limits = file.limits();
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
