#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/logs/LocalUsageSummary.h"
#include "core/logs/LogFileInfo.h"
#include "core/logs/SessionDiagnosticsSummary.h"
#include "core/logs/UsageEvent.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/ProviderSnapshot.h"
#include "core/util/LooseJson.h"

namespace meterly {

// The scanner of the JSONL session logs that Claude Code and Codex write. One object keeps the
// parse of every file it was recently asked for until the file changes; its public operations run one at a
// time (a caller waits while another caller's scan runs). Inside one scan the changed files are
// read and parsed in parallel. It only reads: nothing is written or persisted, and no operation
// fails (what cannot be read adds nothing).
class LocalLogScanner {
 public:
  using Environment = std::map<std::string, std::string>;

  // A longer session-log line is no real record: it is skipped unread, so that it costs no more
  // memory than the reading buffer.
  static constexpr std::size_t kMaxLineBytes = 64u << 20;

  struct Options {
    std::string home;                        // the user's home folder
    std::optional<Environment> environment;  // absent: the process environment at each call
    unsigned threads = 0;                    // parse threads; 0: one per core
    std::size_t chunkBytes = 8u << 20;       // large files are split into pieces of this size
    // A cached file that no call asked for in this long is let go (read again when asked for).
    double forgetAfterSeconds = 900;
    // Lines longer than this many bytes (line feed not counted) are skipped.
    std::size_t maxLineBytes = kMaxLineBytes;
  };

  // One discovered log file.
  using FileInfo = LogFileInfo;

  // The parse of one file.
  struct Entry {
    Date mtime;
    std::int64_t size = 0;
    std::vector<UsageEvent> events;
    std::vector<DiagnosticTurn> turns;
    std::optional<LimitSnapshot> limits;  // Codex only: the last record with a window
  };

  // The one scanner of the process, for the current user's home and environment.
  static LocalLogScanner& shared();

  explicit LocalLogScanner(Options options);
  ~LocalLogScanner();
  LocalLogScanner(const LocalLogScanner&) = delete;
  LocalLogScanner& operator=(const LocalLogScanner&) = delete;

  // Summaries of the files modified within 604800 s before now.
  LocalUsageSummary claudeSummary(Date now);
  std::pair<LocalUsageSummary, std::optional<LimitSnapshot>> codexSummary(
      const std::string& codexHome, Date now);

  // Every event of the files modified since now − max(days, 1) × 86400 s, in file order then
  // line order; not sorted, not de-duplicated, not filtered by the events' own dates. A record
  // let go (releaseOldRecords) that lies before that time comes as its key alone: an event with
  // no counts and no model, dated at the latest record let go with it. A report that keeps the
  // first event of each key and counts only events after that time gives the same result.
  std::vector<UsageEvent> claudeUsageEvents(int days, Date now);
  std::vector<UsageEvent> codexUsageEvents(const std::string& codexHome, int days, Date now);

  // Session statistics of the files modified within 604800 s before now.
  SessionDiagnosticsSummary claudeDiagnostics(Date now);
  SessionDiagnosticsSummary codexDiagnostics(const std::string& codexHome, Date now);

  // For a long-running caller, between scans: lets go of the records of cached files that lie
  // wholly before the windows of the last summaries and of the last lists, keeping what finding
  // the first record of each key needs. The window of a list counts for forgetAfterSeconds after
  // it was asked for, or for as long as `keepListWindows` is passed (for a caller that asks for
  // the same lists again after each refresh). A later call that reaches back to them reads the
  // file again; results stay the same.
  void releaseOldRecords(bool keepListWindows = false);
  // For a long-running caller, between scans: lets go of the sets of keys that tell which
  // records the summaries count (the first of each key). The next summary makes them again, at
  // the cost of going over every cached record once; results stay the same.
  void releaseKeySets();

  // The cached parse of one file (parsed again when its date or size differs from the cache).
  std::shared_ptr<const Entry> claudeEntry(const FileInfo& file);
  std::shared_ptr<const Entry> codexEntry(const FileInfo& file);

  // The windows of a logged "rate_limits" object: CodexRateLimits::localWindows, under the name
  // the session-log line parser calls.
  static std::vector<QuotaWindow> codexLocalWindows(const Json& rateLimits, Date eventDate);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::mutex mutex_;
};

}  // namespace meterly
