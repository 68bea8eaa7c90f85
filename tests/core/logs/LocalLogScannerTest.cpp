#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <functional>

#include "../../../bench/LogCorpus.h"
#include "core/logs/Calendar.h"
#include "core/logs/LocalLogScanner.h"
#include "core/logs/LocalLogSummaries.h"
#include "core/logs/LogFileParse.h"
#include "core/logs/LogLineStats.h"
#include "core/logs/LogPaths.h"
#include "core/logs/TokenUsageAnalytics.h"
#include "support/ScopedTimeZone.h"

namespace fs = std::filesystem;

namespace meterly {
namespace {

constexpr double kNow = 1767600000;  // 2026-01-05T08:00:00Z

class ScannerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/meterly-logs-XXXXXX";
    root_ = mkdtemp(pattern);
    home_ = root_ / "home";
    codex_ = home_ / ".codex";
    fs::create_directories(home_ / ".claude/projects");
    fs::create_directories(codex_ / "sessions/2026/01/05");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  LocalLogScanner::Options options(unsigned threads = 0, std::size_t chunk = 8u << 20) {
    return {home_.string(), LocalLogScanner::Environment{}, threads, chunk};
  }
  static void write(const fs::path& p, const std::string& text, double mtime = kNow,
                    bool append = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << text;
    touch(p, mtime);
  }
  static void touch(const fs::path& p, double mtime) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  static std::string claudeLine(const std::string& id, int input, const std::string& time = "2026-01-05T07:00:00Z") {
    return R"({"type":"assistant","timestamp":")" + time + R"(","requestId":"r","message":{"id":")" + id +
           R"(","model":"claude-sonnet-4-5","usage":{"input_tokens":)" + std::to_string(input) + "}}}\n";
  }

  fs::path root_, home_, codex_;
};

TEST_F(ScannerFixture, ClaudeRootsFollowTheConfigDirectory) {
  namespace S = LogPaths;
  EXPECT_EQ(S::claudeProjectRoots("/h", {}),
            (std::vector<std::string>{"/h/.claude/projects", "/h/.config/claude/projects"}));
  EXPECT_EQ(S::claudeProjectRoots("/h", {{"CLAUDE_CONFIG_DIR", " \n"}}).size(), 2u);
  EXPECT_EQ(S::claudeProjectRoots("/h", {{"CLAUDE_CONFIG_DIR", "~/work/claude\n"}}).front(),
            "/h/work/claude/projects");
}

TEST_F(ScannerFixture, DiscoveryKeepsRecentVisibleRegularLogs) {
  const fs::path p = home_ / ".claude/projects/-home-me-app";
  write(p / "a.jsonl", "", kNow - 100);
  write(p / "old.jsonl", "", kNow - 101);
  write(p / "upper.JSONL", "");
  write(p / ".hidden.jsonl", "");
  write(p / ".archive/x.jsonl", "");
  write(p / "notes.txt", "");
  fs::create_symlink(p / "a.jsonl", p / "link.jsonl");
  fs::create_directory_symlink(p, p / "loop");  // a folder link back to itself
  const auto files = LogPaths::recentFiles({(home_ / ".claude/projects").string(),
                                                   (root_ / "missing").string()},
                                                  Date(kNow - 100));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, (p / "a.jsonl").string());
  EXPECT_EQ(files[0].mtime, Date(kNow - 100));
}

TEST_F(ScannerFixture, CacheFollowsDateAndSizeAndForgetsWhatVanished) {
  LocalLogScanner scanner(options());
  const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
  write(file, claudeLine("m1", 10));
  EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 1u);
  // Rewritten with the same size and date: the cached parse stays.
  write(file, claudeLine("m2", 10));
  auto events = scanner.claudeUsageEvents(1, Date(kNow));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key(), "m1:r");
  touch(file, kNow - 5);
  events = scanner.claudeUsageEvents(1, Date(kNow));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key(), "m2:r");
  fs::remove(file);
  EXPECT_TRUE(scanner.claudeUsageEvents(1, Date(kNow)).empty());
  write(file, claudeLine("m2", 10), kNow - 5);  // back with the old date and size
  EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 1u);
}

// A log renamed over by another file of the same size and date is another file: it is read.
TEST_F(ScannerFixture, LogRenamedOverWithSameSizeAndDateIsReadAgain) {
  LocalLogScanner scanner(options());
  const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
  const LocalLogScanner::FileInfo info{file.string(), Date(kNow),
                                       static_cast<std::int64_t>(claudeLine("m1", 10).size())};
  const auto renameOver = [&](const std::string& id) {
    const fs::path next = root_ / "next.jsonl";
    write(next, claudeLine(id, 10));  // same size, same date (utimensat)
    fs::rename(next, file);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    ASSERT_EQ(static_cast<std::int64_t>(st.st_size), info.size);
    ASSERT_EQ(st.st_mtim.tv_sec, static_cast<time_t>(kNow));
  };
  write(file, claudeLine("m1", 10));
  ASSERT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).at(0).key(), "m1:r");
  renameOver("m2");
  auto events = scanner.claudeUsageEvents(1, Date(kNow));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key(), "m2:r");
  EXPECT_EQ(scanner.claudeEntry(info)->events.at(0).key(), "m2:r");
  renameOver("m3");
  EXPECT_EQ(scanner.claudeEntry(info)->events.at(0).key(), "m3:r");
  events = scanner.claudeUsageEvents(1, Date(kNow));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key(), "m3:r");
}

// A file that no call asked for recently is let go; asked for again, it is read again and gives
// the totals a new scanner gives.
TEST_F(ScannerFixture, FileThatLeavesEveryWindowIsForgottenAndReadAgain) {
  const fs::path old = home_ / ".claude/projects/-p-app/old.jsonl";
  const fs::path recent = home_ / ".claude/projects/-p-app/recent.jsonl";
  const double twoDaysAgo = kNow - 2 * 86400;
  write(old, claudeLine("k1", 10, "2026-01-03T07:00:00Z"), twoDaysAgo);
  write(recent, claudeLine("k2", 20), kNow);
  for (const bool forget : {true, false}) {
    LocalLogScanner::Options o = options();
    o.forgetAfterSeconds = forget ? 0 : 1e9;
    LocalLogScanner scanner(o);
    write(old, claudeLine("k1", 10, "2026-01-03T07:00:00Z"), twoDaysAgo);
    ASSERT_EQ(scanner.claudeUsageEvents(7, Date(kNow)).size(), 2u);
    // Only the recent file is asked for now; then the old one changes without a new date or size.
    EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 1u);
    write(old, claudeLine("k3", 30, "2026-01-03T07:00:00Z"), twoDaysAgo);
    const auto events = scanner.claudeUsageEvents(7, Date(kNow));
    ASSERT_EQ(events.size(), 2u);
    // Kept, the cached parse stays; let go, the file is read again.
    EXPECT_EQ(events[0].key(), forget ? "k3:r" : "k1:r") << forget;
    if (forget) {
      LocalLogScanner fresh(options());
      EXPECT_EQ(scanner.claudeUsageEvents(7, Date(kNow)), fresh.claudeUsageEvents(7, Date(kNow)));
      const Date later(kNow + 3 * 86400);
      EXPECT_EQ(scanner.claudeSummary(later), fresh.claudeSummary(later));
    }
  }
}

TEST_F(ScannerFixture, UnreadableFilesAreReadAgainOnceReadable) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  LocalLogScanner scanner(options());
  const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
  write(file, claudeLine("m1", 10));
  write(home_ / ".claude/projects/-p-app/s2.jsonl", claudeLine("m2", 5));
  chmod(file.c_str(), 0);
  EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 1u);
  chmod(file.c_str(), 0600);
  EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 2u);
}

// A log replaced by a FIFO after the folder was listed must not make the scan wait for a writer.
TEST_F(ScannerFixture, FifoInPlaceOfAListedLogIsSkippedWithoutWaiting) {
  const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
  write(file, claudeLine("m1", 10));
  const LocalLogScanner::FileInfo listed{file.string(), Date(kNow),
                                         static_cast<std::int64_t>(fs::file_size(file))};
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  LocalLogScanner scanner(options());
  auto read = std::async(std::launch::async, [&] { return scanner.claudeEntry(listed); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the blocked open go on before failing.
    const int writer = open(file.c_str(), O_WRONLY | O_NONBLOCK);
    read.wait();
    if (writer >= 0) close(writer);
    FAIL() << "the scan waited for a writer of the FIFO";
  }
  EXPECT_TRUE(read.get()->events.empty());
  fs::remove(file);
  write(file, claudeLine("m1", 10));
  EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 1u);
  // A new scanner whose first call reads this one file (on the calling thread).
  const LocalLogScanner::FileInfo regular{file.string(), Date(kNow),
                                          static_cast<std::int64_t>(fs::file_size(file))};
  EXPECT_EQ(LocalLogScanner(options()).claudeEntry(regular)->events.size(), 1u);
}

TEST_F(ScannerFixture, OneFileReachedTwiceIsReadOnce) {
  write(home_ / ".claude/projects/-p-app/s1.jsonl", claudeLine("m1", 10) + R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"usage":{"output_tokens":3}}})" "\n");
  fs::create_hard_link(home_ / ".claude/projects/-p-app/s1.jsonl", home_ / ".claude/projects/-p-app/same.jsonl");
  LocalLogScanner::Options o = options();
  o.environment = LocalLogScanner::Environment{{"CLAUDE_CONFIG_DIR", (home_ / ".claude").string()}};
  LocalLogScanner scanner(o);
  EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)).size(), 2u);
  const auto summary = scanner.claudeSummary(Date(kNow));
  EXPECT_EQ(summary.today, (TokenTally{10, 3, 0, 0, 2}));
}

// More logs than the process may hold open at once, small ones read whole and larger ones in
// pieces, are all read, first time and after they grow.
TEST_F(ScannerFixture, MoreLogsThanOpenDescriptorsAreAllRead) {
  const fs::path dir = home_ / ".claude/projects/-p-app";
  constexpr int kFiles = 300;
  std::int64_t input = 0;
  int requests = 0;
  for (int i = 0; i < kFiles; ++i) {
    std::string lines;
    for (int k = 0; k < (i % 10 == 0 ? 60 : 1); ++k) {
      lines += claudeLine("m" + std::to_string(i) + "-" + std::to_string(k), i + 1);
      input += i + 1;
      ++requests;
    }
    write(dir / ("s" + std::to_string(i) + ".jsonl"), lines, kNow - 9);
  }
  // The soft limit goes back up however the test ends.
  struct LowDescriptorLimit {
    rlimit saved{};
    LowDescriptorLimit() {
      getrlimit(RLIMIT_NOFILE, &saved);
      rlimit low = saved;
      low.rlim_cur = 64;
      setrlimit(RLIMIT_NOFILE, &low);
    }
    ~LowDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
  };
  LocalUsageSummary cold, grown;
  {
    const LowDescriptorLimit low;
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    ASSERT_EQ(now.rlim_cur, 64u);
    LocalLogScanner scanner(options(4, 4096));
    cold = scanner.claudeSummary(Date(kNow));
    for (int i = 0; i < kFiles; i += 2) {
      write(dir / ("s" + std::to_string(i) + ".jsonl"), claudeLine("g" + std::to_string(i), 1), kNow - 8, true);
    }
    grown = scanner.claudeSummary(Date(kNow));
  }
  EXPECT_EQ(cold.today.requests, requests);
  EXPECT_EQ(cold.today.input, input);
  EXPECT_EQ(grown.today.requests, requests + kFiles / 2);
  EXPECT_EQ(grown.today.input, input + kFiles / 2);
}

TEST_F(ScannerFixture, SummariesMetricsAndNewestLimits) {
  write(home_ / ".claude/projects/-p-app/s1.jsonl",
        claudeLine("m1", 1000000, "2026-01-05T07:00:00Z") + claudeLine("m1", 1000000) +
            claudeLine("m0", 2000000, "2025-12-25T07:00:00Z"));
  const std::string limits = R"({"timestamp":"2026-01-05T06:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":2000000,"output_tokens":1000000}},"rate_limits":{"primary":{"used_percent":30}}}})" "\n";
  write(codex_ / "sessions/2026/01/05/a.jsonl", limits);
  write(codex_ / "archived_sessions/b.jsonl", limits);  // same date: the first visited wins
  std::string later = limits;
  later.replace(later.find("T06"), 3, "T07");
  later.replace(later.find("30}"), 2, "80");
  write(codex_ / "sessions/2026/01/05/c.jsonl", later);
  LocalLogScanner scanner(options());
  const auto claude = scanner.claudeSummary(Date(kNow));
  EXPECT_EQ(claude.today, (TokenTally{1000000, 0, 0, 0, 1}));
  EXPECT_EQ(claude.last7Days, claude.today);
  EXPECT_DOUBLE_EQ(claude.todayCostUSD, 3.0);
  const auto rows = LocalLogSummaries::metrics(claude);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "今日 Token（本机日志）");
  EXPECT_EQ(rows[0].value, "1.00M");
  EXPECT_EQ(rows[0].figure, MetricFigure::todayTokens);
  EXPECT_EQ(rows[1].label, "近 7 天 Token（本机日志）");
  EXPECT_EQ(rows[1].figure, MetricFigure::periodTokens);
  EXPECT_TRUE(LocalLogSummaries::metrics({}).empty());

  const auto [codex, pick] = scanner.codexSummary(codex_.string(), Date(kNow));
  EXPECT_EQ(codex.today, (TokenTally{6000000, 3000000, 0, 0, 3}));
  EXPECT_DOUBLE_EQ(codex.todayCostUSD, 3 * 12.5);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->windows.at(0).usedPercent, 80);
}

TEST(LocalUsageSummaryTest, WindowsAndKeys) {
  const test::ScopedTimeZone zone("UTC");
  auto event = [](double t, const char* key, std::int64_t input) {
    return UsageEvent(Date(t), TokenTally{input, 0, 0, 0, 1},
                      key ? std::optional<EventKey>(key) : std::nullopt, "gpt-5");
  };
  const double midnight = 1767571200;  // 2026-01-05T00:00:00Z
  const std::vector<UsageEvent> events{
      event(kNow - 8 * 86400, "old", 1),   // outside the week, still takes its key
      event(kNow, "old", 100),
      event(midnight - 60, nullptr, 10),   // yesterday 23:59
      event(kNow - 604800, nullptr, 20),   // exactly a week ago
      event(kNow + 3600, "k", 1000),       // after now counts in both
      event(midnight, "k", 5000),
  };
  const auto s = LocalLogSummaries::summarize(events, Date(kNow), std::nullopt);
  EXPECT_EQ(s.today.input, 1000);
  EXPECT_EQ(s.last7Days.input, 1030);
  EXPECT_EQ(s.last7Days.requests, 3);
  EXPECT_EQ(s.todayCostUSD, 0);
}

TEST(SessionDiagnosticsTest, RecentAgainstBaseline) {
  auto turn = [](double age, std::int64_t context, std::optional<std::string> key = std::nullopt) {
    DiagnosticTurn t;
    t.date = Date(kNow - age);
    t.key = std::move(key);
    t.model = "m";
    t.contextTokens = context;
    t.cacheReadTokens = context * 2;
    t.outputTokens = 10;
    return t;
  };
  EXPECT_EQ(LocalLogSummaries::analyzeDiagnostics({turn(604801, 1)}, Date(kNow)), SessionDiagnosticsSummary{});
  std::vector<DiagnosticTurn> turns{turn(100000, 15000, "a"), turn(604800, 20000), turn(86400, 14999),
                                    turn(10, 1, "a")};
  turns[1].contextWindow = 400000;
  turns[2].reasoningTokens = 8;
  turns[2].hasThinking = true;
  turns[2].model.reset();
  const auto s = LocalLogSummaries::analyzeDiagnostics(turns, Date(kNow));
  EXPECT_EQ(s.totalTurns7d, 3);
  EXPECT_EQ(s.recentTurns24h, 1);
  EXPECT_EQ(s.latestTurnAt, Date(kNow - 86400));
  EXPECT_EQ(s.latestContextTokens, 14999);
  EXPECT_EQ(s.peakRecentContextTokens, 14999);
  EXPECT_EQ(s.contextWindow, 400000);
  EXPECT_EQ(s.recentModelCounts.size(), 0u);
  EXPECT_EQ(s.baselineModelCounts.at(ShownText::literal("m")), 2);
  EXPECT_EQ(s.recentAvgReasoning, 8);
  EXPECT_EQ(s.baselineAvgReasoning, 8);
  EXPECT_EQ(s.recentThinkingRate, 1);
  EXPECT_EQ(s.recentLongContextTurns, 0);
  EXPECT_EQ(s.recentCacheHitRate, std::nullopt);
  EXPECT_EQ(s.baselineCacheHitRate, 1);
}

TEST(SessionDiagnosticsTest, LoggedNamesAreShownTextsCountedByWhatTheyShow) {
  // Names of 300,000 characters in the logs, and two spellings of one name that differ only in
  // what is not shown: the summary holds them cut, and counts what shows alike together.
  const std::string huge = "gpt-5-" + std::string(300000, 'x');
  auto turn = [&](double age, std::string model) {
    DiagnosticTurn t;
    t.date = Date(kNow - age);
    t.model = std::move(model);
    t.projectName = huge;
    t.effort = huge;
    return t;
  };
  const auto s = LocalLogSummaries::analyzeDiagnostics(
      {turn(30, "gpt-5\x1b"), turn(20, "gpt-5"), turn(10, huge)}, Date(kNow));
  for (const auto& name : {s.latestModel, s.latestProject, s.latestEffort}) {
    ASSERT_TRUE(name);
    const std::string_view text(*name);
    EXPECT_LE(text.size(), 3 * 300u);
    EXPECT_TRUE(text.starts_with("gpt-5-xxxx")) << text.substr(0, 20);
    EXPECT_TRUE(text.ends_with("…"));
  }
  std::map<std::string, int> counts;
  for (const auto& [name, n] : s.recentModelCounts) {
    counts[std::string(std::string_view(name).substr(0, 7))] += n;
    EXPECT_LE(std::string_view(name).size(), 3 * 300u);
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"gpt-5", 2}, {"gpt-5-x", 1}}));
  EXPECT_EQ(s.recentModelCounts.size(), 2u);
}

// The cached, incremental, parallel scan must give what a plain whole-file parse gives.
std::vector<UsageEvent> reference(const fs::path& root, bool claude) {
  std::vector<UsageEvent> all;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file() && it->path().extension() == ".jsonl") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto events = claude ? LogFileParse::parseClaudeDetailed(content, "s", std::nullopt).events
                         : LogFileParse::parseCodexDetailed(content, "s").events;
    all.insert(all.end(), events.begin(), events.end());
  }
  return all;
}

TEST_F(ScannerFixture, IncrementalParallelScanEqualsReferenceParse) {
  LogCorpus::Options corpus;
  corpus.now = kNow;
  corpus.brokenShare = 0.05;
  LogCorpus::Writer writer(42, corpus);
  const fs::path claudeDir = home_ / ".claude/projects/-home-me-code-app";
  for (int i = 0; i < 6; ++i) {
    writer.claudeFile(claudeDir / ("c" + std::to_string(i) + ".jsonl"), 20000 + i * 15000, i % 2 == 0);
    writer.codexFile(codex_ / "sessions/2026/01/05" / ("x" + std::to_string(i) + ".jsonl"), 20000 + i * 15000, i % 3 == 0);
  }
  LocalLogScanner scanner(options(4, 4096));  // small pieces: every file is split
  auto check = [&](const char* step) {
    const auto claude = reference(home_ / ".claude/projects", true);
    const auto codex = reference(codex_ / "sessions", false);
    ASSERT_GT(claude.size(), 20u);
    ASSERT_GT(codex.size(), 20u);
    EXPECT_EQ(scanner.claudeUsageEvents(30, Date(kNow)), claude) << step;
    EXPECT_EQ(scanner.codexUsageEvents(codex_.string(), 30, Date(kNow)), codex) << step;
  };
  check("cold");
  check("warm");
  // Append: finish the unterminated last lines, add whole lines, start a new partial line.
  for (int i = 0; i < 6; ++i) {
    const fs::path c = claudeDir / ("c" + std::to_string(i) + ".jsonl");
    const fs::path x = codex_ / "sessions/2026/01/05" / ("x" + std::to_string(i) + ".jsonl");
    LogCorpus::Writer more(100 + i, corpus);
    const fs::path extra = root_ / "extra.jsonl";
    more.claudeFile(extra, 3000, true);
    std::ifstream in(extra, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    write(c, "\n" + bytes, kNow - i, true);
    more.codexFile(extra, 3000, true);
    std::ifstream in2(extra, std::ios::binary);
    const std::string bytes2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    write(x, bytes2.substr(0, bytes2.size() / 2), kNow - i, true);
  }
  check("appended");
  // Replace one file with other content and cut another short.
  writer.codexFile(codex_ / "sessions/2026/01/05/x1.jsonl", 9000);
  touch(codex_ / "sessions/2026/01/05/x1.jsonl", kNow - 50);
  fs::resize_file(claudeDir / "c3.jsonl", 7000);
  touch(claudeDir / "c3.jsonl", kNow - 50);
  check("replaced");
}

// The summaries come from per-segment totals kept between calls; they must equal summing the
// gathered events, whatever day `now` falls on and after the logs grow.
TEST_F(ScannerFixture, CachedSummariesEqualSummingTheEvents) {
  LogCorpus::Options corpus;
  corpus.now = kNow;
  corpus.spanSeconds = 10 * 86400;  // the 7-day boundary falls inside these files
  LogCorpus::Writer writer(7, corpus);
  corpus.spanSeconds = 2 * 86400;  // and only day boundaries inside these
  LogCorpus::Writer recent(8, corpus);
  const double later = kNow + 20 * 86400;  // every file stays recent for every `now` below
  for (int i = 0; i < 4; ++i) {
    const fs::path c = home_ / ".claude/projects/-p-app" / ("c" + std::to_string(i) + ".jsonl");
    (i % 2 ? recent : writer).claudeFile(c, 30000, i == 1);
    touch(c, later);
    const fs::path x = codex_ / "sessions/2026/01/05" / ("x" + std::to_string(i) + ".jsonl");
    (i % 2 ? recent : writer).codexFile(x, 30000);
    touch(x, later);
  }
  // A negative count and a message logged in two files.
  write(home_ / ".claude/projects/-p-app/c9.jsonl",
        claudeLine("dup", -5, "2026-01-04T23:00:00Z") + claudeLine("m9", 7, "2026-01-05T01:00:00Z"), later);
  write(home_ / ".claude/projects/-p-app/c0b.jsonl", claudeLine("m9", 100, "2026-01-05T02:00:00Z"), later);
  LocalLogScanner scanner(options(3, 8192));
  auto check = [&](const char* step) {
    for (const double shift : {0.0, 1.5, -0.5, 3.3, -1.2, 6.2, 0.1}) {
      const Date now(kNow + shift * 86400);
      EXPECT_EQ(scanner.claudeSummary(now),
                LocalLogSummaries::summarize(scanner.claudeUsageEvents(7, now), now, Vendor::claude))
          << step << " " << shift;
      EXPECT_EQ(scanner.codexSummary(codex_.string(), now).first,
                LocalLogSummaries::summarize(scanner.codexUsageEvents(codex_.string(), 7, now), now, Vendor::gpt))
          << step << " " << shift;
    }
  };
  check("cold");
  write(home_ / ".claude/projects/-p-app/c0.jsonl", claudeLine("m9", 3, "2026-01-05T03:00:00Z"), later + 1, true);
  write(home_ / ".claude/projects/-p-app/c1.jsonl", "\n" + claudeLine("late", 9), later + 1, true);
  check("appended");
  // An append of more keys than the key set has room for: the set is built again, larger.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += claudeLine("many" + std::to_string(i % 2500), i, "2026-01-05T05:00:00Z");
  write(home_ / ".claude/projects/-p-app/c2.jsonl", many, later + 2, true);
  check("appended many");
}

// After one file grows only what changed is counted again; the first record of each key, in
// file order then line order, must still be the one counted.
TEST_F(ScannerFixture, AppendsKeepTheFirstRecordOfEachKey) {
  const fs::path dir = home_ / ".claude/projects/-p-app";
  auto unterminated = [](const std::string& id, int input) {
    std::string line = claudeLine(id, input);
    line.pop_back();  // a whole record without its line feed
    return line;
  };
  write(dir / "a.jsonl", claudeLine("k1", 1) + claudeLine("k2", 2) + unterminated("kT", 5000), kNow - 9);
  write(dir / "b.jsonl", claudeLine("k3", 30) + claudeLine("kT", 40), kNow - 9);
  write(dir / "c.jsonl", claudeLine("kX", 500) + claudeLine("k4", 600) + claudeLine("kY", 700), kNow - 9);
  LocalLogScanner scanner(options(2, 4096));
  const Date now(kNow);
  int codexFiles = 0;
  auto check = [&](const char* step) {
    const auto summary = scanner.claudeSummary(now);
    EXPECT_EQ(summary, LocalLogSummaries::summarize(scanner.claudeUsageEvents(7, now), now, Vendor::claude)) << step;
    // The other tool's summaries, counted afresh for a new file, keep apart.
    write(codex_ / "sessions/2026/01/05" / ("x" + std::to_string(++codexFiles) + ".jsonl"),
          R"({"timestamp":"2026-01-05T07:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":9}}}})" "\n");
    EXPECT_EQ(scanner.codexSummary(codex_.string(), now).first.today.input, 9 * codexFiles) << step;
    return summary.today.input;
  };
  EXPECT_EQ(check("cold"), 1 + 2 + 5000 + 30 + 500 + 600 + 700);
  // The former tail is read again as a whole line; a key that a later file holds now first
  // appears here, and one that an earlier file holds does not count.
  write(dir / "a.jsonl", "\n" + claudeLine("kX", 7000) + claudeLine("k3", 80000), kNow - 8, true);
  EXPECT_EQ(check("first file grew"), 1 + 2 + 5000 + 7000 + 80000 + 600 + 700);
  write(dir / "c.jsonl", claudeLine("k1", 900000) + claudeLine("k5", 3000000), kNow - 7, true);
  EXPECT_EQ(check("last file grew"), 1 + 2 + 5000 + 7000 + 80000 + 600 + 700 + 3000000);
  // A whole last line without a line feed counts before the same key in a later file...
  write(dir / "b.jsonl", unterminated("kY", 10000000), kNow - 6, true);
  EXPECT_EQ(check("tail"), 1 + 2 + 5000 + 7000 + 80000 + 600 + 3000000 + 10000000);
  // ...until it is overwritten by a longer line with another key.
  write(dir / "b.jsonl", claudeLine("k3", 30) + claudeLine("kT", 40) + claudeLine("kZ", 20000000), kNow - 5);
  EXPECT_EQ(check("tail replaced"), 1 + 2 + 5000 + 7000 + 80000 + 600 + 700 + 3000000 + 20000000);
}

// Counts and Codex turn measures are kept in 32 bits when they fit, whole when they do not;
// read in pieces and grown by appends (whose small parses join the last segment), the events
// and turns come out as a parse of the whole file gives them.
TEST_F(ScannerFixture, CountsAndMeasuresOfAnySizeSurviveAppends) {
  const std::int64_t huge = 6000000000;  // beyond 32 bits
  const fs::path codexFile = codex_ / "sessions/2026/01/05/big.jsonl";
  std::int64_t total = 0;
  auto codexLine = [&](std::int64_t grow, std::int64_t last, std::int64_t window) {
    total += grow;
    return R"({"timestamp":"2026-01-05T07:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
           std::to_string(total) + R"(,"output_tokens":3},"last_token_usage":{"input_tokens":)" +
           std::to_string(last) + R"(,"cached_input_tokens":1,"output_tokens":)" + std::to_string(last / 2) +
           R"(,"reasoning_output_tokens":)" + std::to_string(last / 3) + R"(},"model_context_window":)" +
           std::to_string(window) + "}}}\n";
  };
  const fs::path claudeFile = home_ / ".claude/projects/-p-app/big.jsonl";
  int ids = 0;
  auto claudeLine = [&](std::int64_t input, std::int64_t cacheRead) {
    return R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","requestId":"r","message":{"id":"m)" +
           std::to_string(++ids) + R"(","usage":{"input_tokens":)" + std::to_string(input) +
           R"(,"output_tokens":5,"cache_read_input_tokens":)" + std::to_string(cacheRead) + "}}}\n";
  };
  std::string codex, claude;
  for (int i = 0; i < 60; ++i) {
    codex += codexLine(i % 13 == 4 ? huge : 10 + i, i % 7 == 3 ? huge + i : 100 + i, i % 11 == 5 ? huge : 272000);
    claude += claudeLine(i % 7 == 2 ? huge + i : (i % 9 == 4 ? -3 : i), i % 5 == 1 ? 4294967295 + i : 9);
  }
  write(codexFile, codex);
  write(claudeFile, claude);
  LocalLogScanner scanner(options(2, 4096));  // the files are read in pieces
  auto check = [&](const char* step) {
    const auto codexEntry = scanner.codexEntry({codexFile.string(), Date(kNow), static_cast<std::int64_t>(codex.size())});
    const auto codexParse = LogFileParse::parseCodexDetailed(codex, "big");
    const auto claudeEntry = scanner.claudeEntry({claudeFile.string(), Date(kNow), static_cast<std::int64_t>(claude.size())});
    const auto claudeParse = LogFileParse::parseClaudeDetailed(claude, "big", "app");
    EXPECT_EQ(codexEntry->events, codexParse.events) << step;
    EXPECT_EQ(claudeEntry->events, claudeParse.events) << step;
    for (auto [turns, reference] : {std::pair(codexEntry->turns, codexParse.turns),
                                    std::pair(claudeEntry->turns, claudeParse.turns)}) {
      ASSERT_EQ(turns.size(), reference.size()) << step;
      for (std::size_t i = 0; i < reference.size(); ++i) {
        reference[i].sessionID = turns[i].sessionID;
        EXPECT_EQ(turns[i], reference[i]) << step << " turn " << i;
      }
    }
    const Date now(kNow);
    EXPECT_EQ(scanner.claudeSummary(now), LocalLogSummaries::summarize(claudeParse.events, now, Vendor::claude)) << step;
    EXPECT_EQ(scanner.codexSummary(codex_.string(), now).first,
              LocalLogSummaries::summarize(codexParse.events, now, Vendor::gpt)) << step;
  };
  check("cold");
  for (int round = 0; round < 3; ++round) {
    const std::string moreCodex = codexLine(5, huge * (round + 2), round == 1 ? huge * 3 : 128000) + codexLine(6, 50, 128000);
    codex += moreCodex;
    write(codexFile, moreCodex, kNow, true);
    const std::string moreClaude = claudeLine(huge * (round + 1), 1) + claudeLine(7, 8);
    claude += moreClaude;
    write(claudeFile, moreClaude, kNow, true);
    check("appended");
  }
}

// Records that lie before the windows of the last summaries are let go on request, keeping only
// their keys; when `now` moves back, or a list or the file's own parse reaches them, the file is
// read again. Each answer must be what a new scanner gives.
TEST_F(ScannerFixture, RecordsBeforeEveryWindowAreLetGoAndReadAgain) {
  const fs::path claude = home_ / ".claude/projects/-p-app";
  const fs::path codex = codex_ / "sessions/2026/01/05";
  LogCorpus::Options corpus;
  corpus.now = kNow - 10 * 86400;  // wholly before the week
  corpus.spanSeconds = 2 * 86400;
  LogCorpus::Writer old(3, corpus);
  corpus.now = kNow;
  corpus.spanSeconds = 9 * 86400;  // the week's start falls inside these
  LogCorpus::Writer mixed(4, corpus);
  for (int i = 0; i < 3; ++i) {
    old.claudeFile(claude / ("b" + std::to_string(i) + ".jsonl"), 20000);
    mixed.claudeFile(claude / ("c" + std::to_string(i) + ".jsonl"), 20000, i == 1);
    old.codexFile(codex / ("x" + std::to_string(i) + ".jsonl"), 20000);
    mixed.codexFile(codex / ("y" + std::to_string(i) + ".jsonl"), 20000, i == 2);
  }
  // The first record of "dup" lies before the week; a later copy inside it does not count.
  write(claude / "a.jsonl", claudeLine("k1", 10, "2025-12-20T07:00:00Z") + claudeLine("dup", 20, "2025-12-20T08:00:00Z"));
  write(claude / "d.jsonl", claudeLine("dup", 999, "2026-01-05T06:00:00Z"));
  write(claude / "e.jsonl", claudeLine("moved", 7, "2025-12-21T08:00:00Z"));
  for (const auto& dir : {claude, codex}) {
    for (const auto& entry : fs::directory_iterator(dir)) touch(entry.path(), kNow);
  }
  LocalLogScanner::Options o = options(2, 4096);  // files read in pieces: several segments each
  o.forgetAfterSeconds = 0;                      // let go even right after a list
  LocalLogScanner scanner(o);
  // The session statistics and the summaries each may be the first to need records let go.
  auto check = [&](const std::string& step, Date now, bool statisticsFirst = false) {
    LocalLogScanner fresh(options());
    const auto statistics = [&] {
      EXPECT_EQ(scanner.claudeDiagnostics(now), fresh.claudeDiagnostics(now)) << step;
      EXPECT_EQ(scanner.codexDiagnostics(codex_.string(), now), fresh.codexDiagnostics(codex_.string(), now)) << step;
    };
    if (statisticsFirst) statistics();
    EXPECT_EQ(scanner.claudeSummary(now), fresh.claudeSummary(now)) << step;
    auto codexSummary = scanner.codexSummary(codex_.string(), now);
    auto expected = fresh.codexSummary(codex_.string(), now);
    ASSERT_EQ(codexSummary.second.has_value(), expected.second.has_value()) << step;
    if (codexSummary.second && codexSummary.second->windows.size() == expected.second->windows.size()) {
      for (std::size_t i = 0; i < codexSummary.second->windows.size(); ++i) {
        expected.second->windows[i].id = codexSummary.second->windows[i].id;  // each reading has new ids
      }
    }
    EXPECT_EQ(codexSummary, expected) << step;
    if (!statisticsFirst) statistics();
    EXPECT_EQ(scanner.claudeSummary(now),
              LocalLogSummaries::summarize(fresh.claudeUsageEvents(30, now), now, Vendor::claude)) << step;
    scanner.releaseOldRecords();  // as the app does after each refresh
  };
  check("cold", Date(kNow));

  // Rewritten with the same size and date, a file whose records were let go is read again for
  // a list, where a cached parse would still give the old key.
  write(claude / "a.jsonl", claudeLine("k2", 10, "2025-12-20T07:00:00Z") + claudeLine("dup", 20, "2025-12-20T08:00:00Z"));
  const auto events = scanner.claudeUsageEvents(30, Date(kNow));
  EXPECT_EQ(events, LocalLogScanner(options()).claudeUsageEvents(30, Date(kNow)));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].key(), "k2:r");
  const fs::path oldCodex = codex / "x0.jsonl";
  const auto entry = scanner.codexEntry({oldCodex.string(), Date(kNow), static_cast<std::int64_t>(fs::file_size(oldCodex))});
  std::ifstream in(oldCodex, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(entry->events, LogFileParse::parseCodexDetailed(bytes, "x0").events);

  for (const auto& [shift, statisticsFirst] : {std::pair(3.0, false), std::pair(-6.0, false), std::pair(1.0, true),
                                                std::pair(-9.5, true), std::pair(0.0, false)}) {
    check("shift " + std::to_string(shift), Date(kNow + shift * 86400), statisticsFirst);
  }

  // Appends after the records were let go: to a file whose only segment went, and a new first
  // record, in an earlier file, of a key whose first record was let go in a later one.
  write(claude / "a.jsonl", claudeLine("late", 5) + claudeLine("moved", 70), kNow + 1, true);
  write(codex / "x1.jsonl",
        R"({"timestamp":"2026-01-05T07:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":999999}}}})" "\n",
        kNow + 1, true);
  check("appended", Date(kNow));
  check("appended, later", Date(kNow + 2 * 86400));
  check("appended, earlier", Date(kNow - 9 * 86400), true);
}

// What happens to a file between a summary and the release of its old records: an append read by
// another call (not yet counted), a copy put in its place with the same size and date, a list
// that keeps the records for a while.
TEST_F(ScannerFixture, RecordsLetGoAfterAnAppendOrACopyStillGiveWhatANewScannerGives) {
  const fs::path dir = home_ / ".claude/projects/-p-app";
  const Date now(kNow);
  const std::string old = claudeLine("o1", 10, "2025-12-20T07:00:00Z");
  // The first record of "K" comes later in an earlier file, and only the statistics read it
  // before the records are let go.
  for (const bool viaEntry : {false, true}) {
    SCOPED_TRACE(viaEntry ? "read by the file's own parse" : "read by the statistics");
    write(dir / "a.jsonl", old);
    write(dir / "z.jsonl", claudeLine("K", 100, "2026-01-05T07:00:00Z"));
    LocalLogScanner::Options o = options();
    o.forgetAfterSeconds = 0;
    LocalLogScanner scanner(o);
    (void)scanner.claudeSummary(now);
    write(dir / "a.jsonl", claudeLine("K", 5, "2025-12-21T07:00:00Z"), kNow + 1, true);
    if (viaEntry) {
      (void)scanner.claudeEntry({(dir / "a.jsonl").string(), Date(kNow + 1),
                                 static_cast<std::int64_t>(fs::file_size(dir / "a.jsonl"))});
    } else {
      (void)scanner.claudeDiagnostics(now);
    }
    scanner.releaseOldRecords();
    const auto summary = scanner.claudeSummary(now);
    EXPECT_EQ(summary, LocalLogScanner(options()).claudeSummary(now));
    EXPECT_EQ(summary.last7Days.input, 0);
  }

  // The same bytes copied into place keeping the date: another inode, read all the same.
  fs::remove(dir / "z.jsonl");
  const std::string older = claudeLine("n1", 20, "2025-12-20T08:00:00Z");
  write(dir / "a.jsonl", old + older);
  LocalLogScanner scanner(options());
  (void)scanner.claudeSummary(now);
  scanner.releaseOldRecords();
  write(dir / "copy.part", old + older);
  fs::rename(dir / "copy.part", dir / "a.jsonl");
  touch(dir / "a.jsonl", kNow);
  const auto events = scanner.claudeUsageEvents(30, now);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events, LocalLogScanner(options()).claudeUsageEvents(30, now));

  // Listed a moment ago, the file keeps its records: changed without a new date or size, it
  // still gives the cached parse.
  (void)scanner.claudeSummary(now);
  scanner.releaseOldRecords();
  write(dir / "a.jsonl", claudeLine("o2", 10, "2025-12-20T07:00:00Z") + older);
  EXPECT_EQ(scanner.claudeUsageEvents(30, now)[0].key(), "o1:r");
}

// Between refreshes the app lets the key sets go: the next summary counts afresh, and must give
// what a new scanner gives whichever file now holds the first record of a key.
TEST_F(ScannerFixture, SummariesCountAfreshOnceTheKeySetsAreLetGo) {
  const fs::path dir = home_ / ".claude/projects/-p-app";
  write(dir / "a.jsonl", claudeLine("old", 10, "2025-12-20T07:00:00Z") + claudeLine("dup", 20, "2025-12-20T08:00:00Z"));
  write(dir / "b.jsonl", claudeLine("dup", 300) + claudeLine("x", 4000));
  write(dir / "c.jsonl", claudeLine("x", 50000) + claudeLine("y", 6));
  LocalLogScanner scanner(options());
  const Date now(kNow);
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"cold", [] {}},
      {"a later copy in the same file", [&] { write(dir / "c.jsonl", claudeLine("y", 700), kNow, true); }},
      {"a first record in an earlier file", [&] { write(dir / "a.jsonl", claudeLine("x", 80000), kNow, true); }},
      {"the earlier file gone", [&] { fs::remove(dir / "a.jsonl"); }},
  };
  const std::int64_t inputs[] = {4006, 4006, 80006, 4306};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& [step, change] = steps[i];
    change();
    for (const bool letGo : {true, false}) {
      if (letGo) scanner.releaseKeySets();
      const auto summary = scanner.claudeSummary(now);
      EXPECT_EQ(summary, LocalLogScanner(options()).claudeSummary(now)) << step;
      EXPECT_EQ(summary.last7Days.input, inputs[i]) << step;
    }
    scanner.releaseOldRecords();
  }
}

// While a token report is rebuilt at each refresh, the records before its list's window go as
// well: the list then gives their keys alone, without reading the file again, and the report
// stays what a new scanner gives, the old first record of a key still claiming it. Records inside
// the list's window stay while the list is asked for, and go when it no longer is.
TEST_F(ScannerFixture, RecordsBeforeAListsWindowComeAsTheirKeys) {
  const fs::path dir = home_ / ".claude/projects/-p-app";
  const Date now(kNow);
  const auto report = [&](const std::vector<UsageEvent>& events) {
    return TokenUsageAnalytics::makeDetailReport(events, Vendor::claude, ProviderKind::claude, "logs", now,
                                                 Calendar::utc());
  };
  struct Case {
    const char* name;
    bool keepListWindows;
    double forgetAfterSeconds;
    const char* insideKey;  // the key the list gives for the record inside its window
  };
  for (const Case& c : {Case{"the caller keeps the lists' windows", true, 0, "mid:r"},
                        Case{"a list asked for a moment ago", false, 900, "mid:r"},
                        Case{"no list asked for recently", false, 0, "mie:r"}}) {
    SCOPED_TRACE(c.name);
    write(dir / "a.jsonl", claudeLine("k1", 10, "2025-11-20T07:00:00Z") + claudeLine("dup", 20, "2025-11-21T08:00:00Z"));
    write(dir / "b.jsonl", claudeLine("dup", 300) + claudeLine("x", 4000, "2026-01-04T07:00:00Z"));
    write(dir / "c.jsonl", claudeLine("mid", 50, "2025-12-20T07:00:00Z"));
    LocalLogScanner::Options o = options();
    o.forgetAfterSeconds = c.forgetAfterSeconds;
    LocalLogScanner scanner(o);
    (void)scanner.claudeSummary(now);
    const auto before = scanner.claudeUsageEvents(32, now);
    scanner.releaseOldRecords(c.keepListWindows);
    // Changed without a new date or size: a file whose records stayed still gives them.
    write(dir / "c.jsonl", claudeLine("mie", 50, "2025-12-20T07:00:00Z"));

    const auto events = scanner.claudeUsageEvents(32, now);
    const auto fresh = LocalLogScanner(options()).claudeUsageEvents(32, now);
    ASSERT_EQ(events.size(), fresh.size());
    ASSERT_EQ(events.size(), 5u);
    const Date since = now - 32 * 86400.0;
    for (std::size_t i = 0; i < 2; ++i) {  // a.jsonl: its keys alone, dated before the window
      EXPECT_LT(events[i].date(), since) << i;
      EXPECT_EQ(events[i].tally(), TokenTally{}) << i;
      EXPECT_FALSE(events[i].model()) << i;
      ASSERT_TRUE(events[i].key()) << i;
      EXPECT_EQ(*events[i].key(), before[i].key()->compared()) << i;
    }
    for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(events[i], before[i]) << i;
    EXPECT_EQ(events[4].key(), c.insideKey);
    const TokenDetailReport built = report(events);
    EXPECT_EQ(built, report(fresh));
    EXPECT_EQ(built.month.totalTally.input, 4050);  // the later "dup" does not count
    EXPECT_EQ(scanner.claudeSummary(now), LocalLogScanner(options()).claudeSummary(now));
  }
}

// Lines longer than the reading buffer are streamed; the ones that can matter are read whole.
TEST_F(ScannerFixture, LongLinesSpanningPiecesAreReadLikeShortOnes) {
  const std::string bulk(700 * 1024, 'x');
  const std::string claude =
      R"({"type":"user","message":{"content":")" + bulk + R"("},"toolUseResult":{"usage":null}})" "\n" +
      claudeLine("short", 1) +
      R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"id":"long","usage":{"input_tokens":20},"content":[{"type":"text","text":")" + bulk + R"("}]}})" "\n" +
      R"({"type":"\u0061ssistant","timestamp":"2026-01-05T07:00:00Z","message":{"usage":{"input_tokens":300},"content":[{"type":"thinking","thinking":")" + bulk + R"("}]}})" "\n" +
      R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"usage":{"input_tokens":4000},"x":")" + bulk + R"("})" "\n" +
      R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"usage":{"input_tokens":50000},"x":")" + bulk;
  const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
  write(file, claude);
  const std::string codex =
      R"({"timestamp":"2026-01-05T07:00:00Z","type":"turn_context","payload":{"model":"gpt-5","instructions":")" + bulk + R"("}})" "\n" +
      R"({"timestamp":"2026-01-05T07:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":70}},"rate_limits":{"primary":{"used_percent":9}},"note":")" + bulk + R"("}})" "\n";
  write(codex_ / "sessions/2026/01/05/x.jsonl", codex);
  LocalLogScanner scanner(options(4, 300 * 1024));  // pieces end inside the long lines
  auto events = scanner.claudeUsageEvents(1, Date(kNow));
  EXPECT_EQ(events, LogFileParse::parseClaudeDetailed(claude, "s", std::nullopt).events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].key(), "long:");
  EXPECT_EQ(events[2].tally().input, 300);
  const auto turns = scanner.claudeEntry({file.string(), Date(kNow), static_cast<std::int64_t>(claude.size())})->turns;
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_TRUE(turns[2].hasThinking);

  // The unterminated long line completes.
  write(file, "\"}}\n", kNow - 1, true);
  events = scanner.claudeUsageEvents(1, Date(kNow));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].tally().input, 50000);

  const auto codexEvents = scanner.codexUsageEvents(codex_.string(), 1, Date(kNow));
  ASSERT_EQ(codexEvents.size(), 1u);
  EXPECT_EQ(codexEvents[0].model(), "gpt-5");
  EXPECT_EQ(codexEvents[0].tally().input, 70);
  const auto limits = scanner.codexSummary(codex_.string(), Date(kNow)).second;
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->windows.at(0).usedPercent, 9);
}

// Lines longer than the longest line read are skipped without being held whole, on the first
// scan and as the log grows (a last line that grows long, and then ends), whether the file is
// read as one piece or in many; what remains counts as the file without those lines.
TEST_F(ScannerFixture, OverlongLinesAreSkippedWithoutBeingHeldWhole) {
  constexpr std::size_t kLimit = 1u << 20;
  const std::string bulk(kLimit, 'x');
  const auto record = [](const std::string& id, int input, const std::string& pad) {
    return R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","requestId":"r","message":{"id":")" + id +
           R"(","usage":{"input_tokens":)" + std::to_string(input) + R"(},"x":")" + pad + "\"}}\n";
  };
  const std::string overlong = record("long", 1000000, bulk);  // a valid record, too long
  const std::string tailStart = R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"id":"grown","usage":{"input_tokens":7777},"x":")";
  const std::string tailPart(600 * 1024, 'y');
  const auto codexLine = [](int input, const std::string& pad) {
    return R"({"timestamp":"2026-01-05T07:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
           std::to_string(input) + R"(}},"note":")" + pad + "\"}}\n";
  };
  const std::string codexKept = codexLine(100, "") + codexLine(300, "");
  const std::string codex = codexLine(100, "") + codexLine(5000, bulk) + codexLine(300, "");
  std::string codexLast = codexLine(900, bulk);
  codexLast.pop_back();  // a long last line without its line feed
  struct Case {
    unsigned threads;
    std::size_t chunk;
  };
  for (const Case c : {Case{1, 8u << 20}, Case{4, 64 * 1024}}) {
    SCOPED_TRACE(c.chunk);
    TearDown();  // a fresh home for each case
    SetUp();
    LocalLogScanner::Options o = options(c.threads, c.chunk);
    o.maxLineBytes = kLimit;
    LocalLogScanner scanner(o);
    const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
    std::string kept = claudeLine("a", 1) + claudeLine("b", 20);
    write(file, claudeLine("a", 1) + overlong + claudeLine("b", 20) + tailStart);
    write(codex_ / "sessions/2026/01/05/x.jsonl", codex + codexLast);
    LogScan::resetLongestLineReadWhole();
    const auto check = [&](const char* step) {
      EXPECT_EQ(scanner.claudeUsageEvents(1, Date(kNow)),
                LogFileParse::parseClaudeDetailed(kept, "s1", std::nullopt).events)
          << step;
      EXPECT_EQ(scanner.claudeSummary(Date(kNow)),
                LocalLogSummaries::summarize(LogFileParse::parseClaudeDetailed(kept, "s1", std::nullopt).events,
                                           Date(kNow), Vendor::claude))
          << step;
      EXPECT_LE(LogScan::longestLineReadWhole(), kLimit) << step;
    };
    check("cold");
    EXPECT_EQ(scanner.codexUsageEvents(codex_.string(), 1, Date(kNow)),
              LogFileParse::parseCodexDetailed(codexKept, "x").events);
    // The last line grows across refreshes: under the limit, then over it, then on and on.
    for (int i = 0; i < 3; ++i) {
      write(file, tailPart, kNow - 10 + i, true);
      check("grown");
    }
    // It ends, a record after it counts.
    const std::string end = "\"}}\n" + claudeLine("c", 300);
    write(file, end, kNow - 5, true);
    kept += claudeLine("c", 300);
    check("ended");
    // A skipped line claims no key: a later record of its key counts; a record of a key seen
    // before an over-long line still counts once.
    write(file, overlong + claudeLine("long", 5) + claudeLine("a", 1), kNow - 4, true);
    kept += claudeLine("long", 5) + claudeLine("a", 1);
    check("appended");
    // A new scanner reads the file as it is now alike.
    LocalLogScanner fresh(o);
    EXPECT_EQ(fresh.claudeUsageEvents(1, Date(kNow)), scanner.claudeUsageEvents(1, Date(kNow)));
    EXPECT_LE(LogScan::longestLineReadWhole(), kLimit);
  }
}

// At the real limit: sparse lines of 64 MiB and one byte, between records and at the end, cost
// the reader no buffer of their size.
TEST_F(ScannerFixture, LinesOverTheRealLimitAreSkippedUnread) {
  const fs::path file = home_ / ".claude/projects/-p-app/s1.jsonl";
  const std::string head = R"({"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"usage":{"input_tokens":5},"x":")";
  const auto longLineAt = [&](off_t from) {
    const std::size_t length = LocalLogScanner::kMaxLineBytes + 1;
    // The line's first bytes hold the needle and the assistant mark; the rest is a hole.
    const int fd = open(file.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, head.data(), head.size(), from), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(ftruncate(fd, from + static_cast<off_t>(length)), 0);
    close(fd);
    return from + static_cast<off_t>(length);
  };
  write(file, claudeLine("a", 1));
  off_t end = longLineAt(static_cast<off_t>(fs::file_size(file)));
  write(file, "\n" + claudeLine("b", 20), kNow, true);
  end = longLineAt(static_cast<off_t>(fs::file_size(file)));
  touch(file, kNow);
  ASSERT_EQ(static_cast<off_t>(fs::file_size(file)), end);
  LogScan::resetLongestLineReadWhole();
  LocalLogScanner scanner(options());
  const auto events = scanner.claudeUsageEvents(1, Date(kNow));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key(), "a:r");
  EXPECT_EQ(events[1].key(), "b:r");
  EXPECT_EQ(scanner.claudeSummary(Date(kNow)).today.input, 21);
  EXPECT_EQ(LogScan::longestLineReadWhole(), 0u);
}

}  // namespace
}  // namespace meterly
