#include "core/logs/LocalLogScanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "core/logs/CachedLogFile.h"
#include "core/logs/Calendar.h"
#include "core/logs/CodexRateLimits.h"
#include "core/logs/LocalLogSummaries.h"
#include "core/logs/LogBatchRead.h"
#include "core/logs/LogFolderWalk.h"
#include "core/logs/LogKeySet.h"
#include "core/logs/LogLineExtractor.h"
#include "core/logs/LogPaths.h"
#include "core/logs/LogRecordCount.h"
#include "core/logs/LogRecordLists.h"
#include "core/logs/LogWindowSums.h"
#include "core/logs/ScanThreads.h"
#include "platform/Paths.h"

extern char** environ;

namespace meterly {

namespace slp = SessionLogParser;
using namespace LogScan;
using LogPaths::claudeProjectRoots;
using LogPaths::codexRoots;
using LocalLogSummaries::analyzeDiagnostics;

namespace {

constexpr double kWeek = 604800;
constexpr double kDay = 86400;

// Whether a found file is the one a cached parse was made of, unchanged: the same file (device
// and inode: a log renamed over by another is a new file), date and size.
bool isCachedFile(const CachedFile& cached, const Found& found) {
  return cached.device == found.device && cached.inode == found.inode &&
         cached.mtime == found.info.mtime && cached.size == found.info.size;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct LocalLogScanner::Impl {
  explicit Impl(Options o) : options(std::move(o)), threads(options.threads) {}

  Options options;
  // By path; the key is the entry's own copy of its path.
  std::unordered_map<std::string_view, std::shared_ptr<CachedFile>> cache;
  std::uint32_t walks = 0;
  ScanThreads threads;
  // Per tool: the keys of the last summary's records and the files (with their versions) whose
  // `counted` flags it set.
  struct Counted {
    KeySet keys;
    FileVersions files;
  };
  PerTool<Counted> counted;
  static constexpr std::int64_t kLargeScan = 16 << 20;  // bytes read

  static double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  // Lets go of the cached files of a tool that no call asked for recently; true when any went.
  bool forgetUnasked(LocalTool tool, double now) {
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
  Files gather(LocalTool tool, const std::vector<std::string>& roots, Date since);
  // Reads the files (from where their cached parse ends when they only grew); returns the bytes
  // read.
  std::int64_t parse(LocalTool tool, std::vector<ParseInput>& input) {
    return readBatch(tool, input, ReadLimits{options.chunkBytes, options.maxLineBytes}, threads);
  }
  // Keeps a new parse in the cache, or forgets the file when it could not be read whole.
  void remember(const std::string& path, const std::shared_ptr<CachedFile>& parsed) {
    cache.erase(path);  // the old key may be the old entry's path
    if (parsed && parsed->size >= 0) cache.emplace(parsed->path, parsed);
  }
  // Reads again, whole, the files with a released segment whose latest record is at or after
  // `since` (every one with a released segment when -infinity), in place of their cached parse.
  void restore(LocalTool tool, Files& files, double since);
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Where the windows of each tool's last summary start.
  PerTool<double> windowStart = PerTool<double>::filled(-kInfinity);
  // Where the window of each tool's last list starts, and when it was asked for (steady clock).
  PerTool<double> listStart = PerTool<double>::filled(kInfinity);
  PerTool<double> listedAt = PerTool<double>::filled(-kInfinity);
  std::shared_ptr<const Entry> entryFor(LocalTool tool, const FileInfo& info);
  LocalUsageSummary summary(LocalTool tool, Files& files, Date now);
  std::vector<UsageEvent> events(LocalTool tool, Files files, Date since);
  std::vector<DiagnosticTurn> turns(LocalTool tool, Files files, Date since);
};

Files LocalLogScanner::Impl::gather(LocalTool tool, const std::vector<std::string>& roots,
                                    Date since) {
  std::vector<std::shared_ptr<const std::string>> rootKeys;
  const std::vector<Found> all = enumerate(roots, &rootKeys, &threads.team());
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
  if (forgot || read > 0) threads.releaseScratch(forgot || read >= kLargeScan);
  return result;
}

// Today's and the 7-day sums, as LocalLogSummaries::summarize gives them for the gathered
// events, straight from the cached records. Which keyed records count (the first of each key in
// file order, then line order), and each segment's totals over them, are worked out again only
// when the files or their contents changed.
LocalUsageSummary LocalLogScanner::Impl::summary(LocalTool tool, Files& files, Date now) {
  const Vendor vendor = vendorOf(tool);
  Counted& marked = counted[tool];
  const Date todayStart = Calendar::current().startOfDay(now);
  const double week = (now - kWeek).seconds;
  const double today = todayStart.seconds;
  // Records let go because they lay before the windows are needed again when `now` moved back.
  const double windowStart = std::min(week, today);
  restore(tool, files, windowStart);
  this->windowStart[tool] = windowStart;
  FileVersions signature;
  signature.reserve(files.size());
  for (const auto& f : files) signature.emplace_back(f.get(), f->version);
  if (signature != marked.files) {
    if (!countAppended(marked.keys, files, marked.files, signature)) {
      countAll(marked.keys, files);
    }
    marked.files = std::move(signature);
  }
  return sumWindows(files, vendor, week, today);
}

void LocalLogScanner::Impl::restore(LocalTool tool, Files& files, double since) {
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
  threads.releaseScratch(read >= kLargeScan);
}

// The events of the files in file order then line order; those of released segments, which all
// lie before `since`, stand for their keys alone.
std::vector<UsageEvent> LocalLogScanner::Impl::events(LocalTool tool, Files files, Date since) {
  restore(tool, files, since.seconds);
  listStart[tool] = since.seconds;
  listedAt[tool] = steadySeconds();
  return eventList(files, threads.team());
}

// The turns of the files in file order then line order, but for those of released segments,
// which all lie before `since`.
std::vector<DiagnosticTurn> LocalLogScanner::Impl::turns(LocalTool tool, Files files, Date since) {
  restore(tool, files, since.seconds);
  return turnList(files, threads.team());
}

// ---------------------------------------------------------------------------------------------

LocalLogScanner& LocalLogScanner::shared() {
  // Never destroyed: at exit, freeing the cached parse of thousands of logs one block at a time
  // would take a good part of what the scan that made it took.
  static auto* scanner = new LocalLogScanner(Options{Paths::home(), std::nullopt, 0, 8u << 20});
  return *scanner;
}

LocalLogScanner::LocalLogScanner(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

LocalLogScanner::~LocalLogScanner() = default;

LocalUsageSummary LocalLogScanner::claudeSummary(Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(LocalTool::claudeCode,
                             claudeProjectRoots(impl_->options.home, impl_->environment()),
                             now - kWeek);
  return impl_->summary(LocalTool::claudeCode, files, now);
}

std::pair<LocalUsageSummary, std::optional<LimitSnapshot>> LocalLogScanner::codexSummary(
    const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(LocalTool::codex, codexRoots(codexHome), now - kWeek);
  auto summary = impl_->summary(LocalTool::codex, files, now);  // may read some files again
  const CachedFile* pick = nullptr;
  for (const auto& f : files) {
    if (f->limits() && (!pick || f->limits()->date > pick->limits()->date)) pick = f.get();
  }
  return {std::move(summary), pick ? pick->limits() : std::nullopt};
}

std::vector<UsageEvent> LocalLogScanner::claudeUsageEvents(int days, Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  const auto roots = claudeProjectRoots(impl_->options.home, impl_->environment());
  return impl_->events(LocalTool::claudeCode, impl_->gather(LocalTool::claudeCode, roots, since),
                       since);
}

std::vector<UsageEvent> LocalLogScanner::codexUsageEvents(const std::string& codexHome, int days,
                                                          Date now) {
  std::lock_guard lock(mutex_);
  const Date since = now - static_cast<double>(std::max(days, 1)) * kDay;
  return impl_->events(LocalTool::codex,
                       impl_->gather(LocalTool::codex, codexRoots(codexHome), since), since);
}

SessionDiagnosticsSummary LocalLogScanner::claudeDiagnostics(Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(LocalTool::claudeCode,
                             claudeProjectRoots(impl_->options.home, impl_->environment()),
                             now - kWeek);
  return analyzeDiagnostics(impl_->turns(LocalTool::claudeCode, std::move(files), now - kWeek),
                            now);
}

SessionDiagnosticsSummary LocalLogScanner::codexDiagnostics(const std::string& codexHome, Date now) {
  std::lock_guard lock(mutex_);
  auto files = impl_->gather(LocalTool::codex, codexRoots(codexHome), now - kWeek);
  return analyzeDiagnostics(impl_->turns(LocalTool::codex, std::move(files), now - kWeek), now);
}

void LocalLogScanner::releaseOldRecords(bool keepListWindows) {
  std::lock_guard lock(mutex_);
  const double listedSince = Impl::steadySeconds() - impl_->options.forgetAfterSeconds;
  PerTool<double> windows;
  for (const LocalTool tool : allCases<LocalTool>()) {
    windows[tool] = impl_->windowStart[tool];
    if (keepListWindows || !(impl_->listedAt[tool] < listedSince)) {
      windows[tool] = std::min(windows[tool], impl_->listStart[tool]);
    }
  }
  for (auto& [path, file] : impl_->cache) {
    const double windowStart = windows[file->tool];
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
  return impl_->entryFor(LocalTool::claudeCode, file);
}

std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::codexEntry(const FileInfo& file) {
  std::lock_guard lock(mutex_);
  return impl_->entryFor(LocalTool::codex, file);
}

std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::Impl::entryFor(
    LocalTool tool, const FileInfo& info) {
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
    threads.releaseScratch(read >= kLargeScan);
  }
  if (!file) return entry;
  file->lastAsked = steadySeconds();
  appendRecords(*file, entry->events, entry->turns);
  entry->limits = file->limits();
  return entry;
}

}  // namespace meterly
