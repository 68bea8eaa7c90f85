// Benchmark of the session-log scanner, and the generator of its synthetic corpus.
//
//   meterly-logbench --generate DIR [--claude-mb N] [--codex-mb N] [--now EPOCH]
//                    [--big-file-mb N] [--codex-big-file-mb N] [--long-line-mb N]
//                    [--max-file-kb N] [--claude-files N --claude-file-kb K]
//       writes DIR/claude/projects/... and DIR/codex/sessions/...; with --claude-files, that many
//       Claude Code logs of K KB each instead of the usual spread of sizes
//   meterly-logbench --claude-root DIR --codex-home DIR --days N --now EPOCH [--threads N]
//                    [--lists-first 1] [--tools claude|codex|both] [--release-key-sets 1]
//       DIR of --claude-root is a Claude Code configuration folder (its projects/ is read).
//       Steps: a cold scan (claudeSummary + codexSummary on a new scanner), warm re-scans with
//       nothing changed, the N-day usage-event lists (claudeUsageEvents + codexUsageEvents) once
//       the scan is cached and again, a re-scan after appending one line to the largest Claude
//       Code log and the lists after appending another (the log is cut back at the end). With
//       --lists-first 1 the first step builds the lists on the new scanner instead; with
//       --release-key-sets 1 the key sets are let go before the appended line is scanned, as the
//       tray app does a second after each refresh, so appendScan makes them again. Prints the
//       number of events and the per-day token totals of the lists and, for each step, its wall
//       time, the CPU time of all threads, the page faults and the peak memory as JSON.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "LogCorpus.h"
#include "core/logs/Calendar.h"
#include "core/logs/LocalLogScanner.h"

namespace fs = std::filesystem;
using namespace meterly;

namespace {

// Peak resident memory since the last reset, in MiB.
double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::uintmax_t treeBytes(const fs::path& root) {
  std::uintmax_t total = 0;
  std::error_code ec;
  if (!fs::exists(root, ec)) return 0;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file(ec) && it->path().extension() == ".jsonl") total += it->file_size(ec);
  }
  return total;
}

// CPU time of all threads and minor page faults since the process started.
struct Usage {
  double cpuMs = 0;
  long faults = 0;
};

Usage usage() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {ms(ru.ru_utime) + ms(ru.ru_stime), ru.ru_minflt};
}

int generate(const fs::path& dir, double claudeMB, double codexMB, double now, double bigMB,
             double codexBigMB, double longMB, double maxFileKB, int claudeFiles, double claudeFileKB) {
  LogCorpus::Options options;
  options.now = now;
  LogCorpus::Writer writer(7, options);
  std::mt19937_64 rng(11);
  const auto mb = [](double v) { return static_cast<std::size_t>(v * 1024 * 1024); };
  auto fill = [&](bool claude, std::size_t total, std::size_t big) {
    std::size_t written = 0;
    int n = 0;
    auto path = [&](int i) {
      return claude ? dir / "claude/projects" / ("-home-me-code-p" + std::to_string(i % 40)) /
                          ("s" + std::to_string(i) + ".jsonl")
                    : dir / "codex/sessions/2026/01" / ("rollout-" + std::to_string(i) + ".jsonl");
    };
    auto file = [&](std::size_t bytes, std::size_t longLine) {
      LogCorpus::Options o = options;
      o.longLineBytes = longLine;
      LogCorpus::Writer w(rng(), o);
      if (claude) {
        w.claudeFile(path(n), bytes, n % 5 == 0);
      } else {
        w.codexFile(path(n), bytes, n % 5 == 0);
      }
      written += fs::file_size(path(n));
      ++n;
    };
    if (big > 0) file(big, claude ? mb(longMB) : 0);
    for (int i = 0; i < 3 && written < total; ++i) file(total / 20, claude && i == 0 ? mb(4) : 0);
    while (written < total) {
      const auto spread = std::max<std::size_t>(1, static_cast<std::size_t>(maxFileKB * 1024) - 4096);
      const std::size_t size = 4096 + static_cast<std::size_t>(rng() % spread);
      file(std::min(size, total - written + 1024), 0);
    }
    return n;
  };
  // Many files of one size instead: `claudeFiles` Claude Code logs of `claudeFileKB` each.
  auto same = [&](int count, std::size_t bytes) {
    LogCorpus::Writer w(rng(), options);
    for (int i = 0; i < count; ++i) {
      w.claudeFile(dir / "claude/projects" / ("-home-me-code-p" + std::to_string(i % 40)) /
                       ("s" + std::to_string(i) + ".jsonl"),
                   bytes, i % 5 == 0);
    }
    return count;
  };
  const int claudeCount = claudeFiles > 0 ? same(claudeFiles, static_cast<std::size_t>(claudeFileKB * 1024))
                                          : fill(true, mb(claudeMB), mb(bigMB));
  const int codexCount = fill(false, mb(codexMB), mb(codexBigMB));
  std::printf("{\"claudeFiles\": %d, \"codexFiles\": %d, \"claudeBytes\": %ju, \"codexBytes\": %ju}\n",
              claudeCount, codexCount, treeBytes(dir / "claude"), treeBytes(dir / "codex"));
  return 0;
}

struct DayTotals {
  TokenTally tally;
};

std::map<std::string, TokenTally> perDay(const std::vector<UsageEvent>& events) {
  std::map<std::string, TokenTally> days;
  std::unordered_set<EventKey> seen;
  const Calendar calendar = Calendar::current();
  for (const auto& e : events) {
    if (const auto key = e.key(); key && !seen.insert(*key).second) continue;
    const TokenTally tally = e.tally();
    if (tally.totalTokens() == 0 && tally.requests == 0) continue;
    days[calendar.format(e.date(), "yyyy-MM-dd")] += tally;
  }
  return days;
}

void printDays(const char* name, const std::map<std::string, TokenTally>& days, bool comma) {
  std::printf("  \"%s\": [\n", name);
  std::size_t i = 0;
  for (const auto& [day, t] : days) {
    std::printf("    {\"date\": \"%s\", \"input\": %lld, \"output\": %lld, \"cacheRead\": %lld, "
                "\"cacheWrite\": %lld, \"requests\": %lld}%s\n",
                day.c_str(), static_cast<long long>(t.input), static_cast<long long>(t.output),
                static_cast<long long>(t.cacheRead), static_cast<long long>(t.cacheWrite),
                static_cast<long long>(t.requests), ++i < days.size() ? "," : "");
  }
  std::printf("  ]%s\n", comma ? "," : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  auto number = [&](const char* key, double fallback) {
    return args.count(key) ? std::stod(args[key]) : fallback;
  };
  if (args.count("--generate")) {
    const double big = number("--big-file-mb", 300);
    return generate(args["--generate"], number("--claude-mb", 1024), number("--codex-mb", 512),
                    number("--now", 1767600000), big, number("--codex-big-file-mb", big / 2),
                    number("--long-line-mb", 20), number("--max-file-kb", 2052),
                    static_cast<int>(number("--claude-files", 0)), number("--claude-file-kb", 20));
  }
  if (!args.count("--claude-root") || !args.count("--codex-home")) {
    std::fprintf(stderr, "usage: %s --claude-root DIR --codex-home DIR --days N --now EPOCH [--threads N]\n"
                         "         [--lists-first 1] [--tools claude|codex|both] [--release-key-sets 1]\n"
                         "       %s --generate DIR [--claude-mb N] [--codex-mb N] [--now EPOCH]\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string claudeRoot = args["--claude-root"];
  const std::string codexHome = args["--codex-home"];
  const int days = static_cast<int>(number("--days", 32));
  const Date now(number("--now", 1767600000));
  LocalLogScanner::Options options;
  options.home = "/nonexistent";
  options.environment = LocalLogScanner::Environment{{"CLAUDE_CONFIG_DIR", claudeRoot}};
  options.threads = static_cast<unsigned>(number("--threads", 0));
  LocalLogScanner scanner(options);

  struct Step {
    std::string name;
    double ms = 0;
    double cpuMs = 0;
    long faults = 0;
    double peak = 0;
  };
  std::vector<Step> steps;
  std::vector<UsageEvent> claude, codex;
  auto measure = [&](const std::string& name, const std::function<void()>& body) {
    resetPeak();
    const Usage before = usage();
    const auto start = std::chrono::steady_clock::now();
    body();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Usage after = usage();
    steps.push_back({name, ms, after.cpuMs - before.cpuMs, after.faults - before.faults, peakMiB()});
  };
  const std::string tools = args.count("--tools") ? args["--tools"] : "both";
  const bool withClaude = tools != "codex";
  const bool withCodex = tools != "claude";
  auto lists = [&](const std::string& name) {
    // The previous lists are let go first, as a caller that has built its reports does.
    claude = {};
    codex = {};
    measure(name, [&] {
      if (withClaude) claude = scanner.claudeUsageEvents(days, now);
      if (withCodex) codex = scanner.codexUsageEvents(codexHome, days, now);
    });
  };
  // The summaries of each scan step, costs included, for the same-result check.
  std::vector<std::pair<std::string, LocalUsageSummary>> summaries;
  auto scan = [&](const std::string& name) {
    LocalUsageSummary claudeSum, codexSum;
    measure(name, [&] {
      if (withClaude) claudeSum = scanner.claudeSummary(now);
      if (withCodex) codexSum = scanner.codexSummary(codexHome, now).first;
    });
    if (name != "warmScanAgain") {
      summaries.emplace_back(name + " claude", claudeSum);
      summaries.emplace_back(name + " codex", codexSum);
    }
  };

  const std::uintmax_t claudeBytes = withClaude ? treeBytes(fs::path(claudeRoot) / "projects") : 0;
  const std::uintmax_t codexBytes = withCodex ? treeBytes(fs::path(codexHome) / "sessions") +
                                                    treeBytes(fs::path(codexHome) / "archived_sessions")
                                              : 0;
  std::size_t files = 0;
  for (const auto& root : {fs::path(claudeRoot) / "projects", fs::path(codexHome) / "sessions"}) {
    std::error_code ec;
    if (!fs::exists(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
      files += it->path().extension() == ".jsonl";
    }
  }
  if (args.count("--lists-first") && args["--lists-first"] == "1") {
    lists("coldLists");
    lists("warmLists");
    scan("warmScan");
  } else {
    scan("coldScan");
    scan("warmScan");
    // Later warm re-scans; the median shows the steady cost once first-use allocations are done.
    std::vector<Step> again;
    for (int i = 0; i < 9; ++i) {
      scan("warmScanAgain");
      again.push_back(steps.back());
      steps.pop_back();
    }
    std::sort(again.begin(), again.end(), [](const Step& a, const Step& b) { return a.ms < b.ms; });
    again[again.size() / 2].name = "warmScanMedianOf9";
    steps.push_back(again[again.size() / 2]);
    lists("coldLists");
    lists("warmLists");
  }
  const auto claudeDays = perDay(claude);
  const auto codexDays = perDay(codex);
  const std::size_t claudeEvents = claude.size();
  const std::size_t codexEvents = codex.size();
  // Append one line to the largest Claude Code log.
  fs::path largest;
  std::uintmax_t largestSize = 0;
  for (auto it = fs::recursive_directory_iterator(fs::path(claudeRoot) / "projects");
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file() && it->file_size() > largestSize) {
      largestSize = it->file_size();
      largest = it->path();
    }
  }
  if (!largest.empty()) {
    std::ofstream(largest, std::ios::app | std::ios::binary)
        << "\n" R"({"type":"assistant","timestamp":"2026-01-05T07:59:00Z","requestId":"req_bench","message":{"id":"msg_bench","model":"claude-sonnet-4-5","usage":{"input_tokens":1,"output_tokens":2}}})" "\n";
  }
  if (args.count("--release-key-sets") && args["--release-key-sets"] == "1") {
    scanner.releaseKeySets();
  }
  scan("appendScan");
  if (!largest.empty()) {
    std::ofstream(largest, std::ios::app | std::ios::binary)
        << R"({"type":"assistant","timestamp":"2026-01-05T07:59:30Z","requestId":"req_bench","message":{"id":"msg_bench2","model":"claude-sonnet-4-5","usage":{"input_tokens":3,"output_tokens":4}}})" "\n";
  }
  lists("appendLists");
  // Leave the corpus as it was.
  if (!largest.empty()) fs::resize_file(largest, largestSize);

  const unsigned threads = options.threads > 0 ? options.threads : std::thread::hardware_concurrency();
  std::printf("{\n  \"files\": %zu, \"claudeBytes\": %ju, \"codexBytes\": %ju, \"threads\": %u,\n",
              files, claudeBytes, codexBytes, threads);
  std::printf("  \"claudeEvents\": %zu, \"codexEvents\": %zu,\n", claudeEvents, codexEvents);
  const Step& cold = steps.front();
  std::printf("  \"coldGBps\": %.3f, \"coldGBPerCpuSecond\": %.3f,\n",
              static_cast<double>(claudeBytes + codexBytes) / 1e9 / (cold.ms / 1000.0),
              static_cast<double>(claudeBytes + codexBytes) / 1e9 / (cold.cpuMs / 1000.0));
  std::printf("  \"steps\": [\n");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::printf("    {\"step\": \"%s\", \"wallMs\": %.2f, \"cpuMs\": %.1f, \"pageFaults\": %ld, "
                "\"peakMiB\": %.1f}%s\n",
                steps[i].name.c_str(), steps[i].ms, steps[i].cpuMs, steps[i].faults, steps[i].peak,
                i + 1 < steps.size() ? "," : "");
  }
  std::printf("  ],\n");
  printDays("claude", claudeDays, true);
  printDays("codex", codexDays, false);
  // Costs as exact binary fractions: any change in the order of the additions shows.
  std::printf(",\n  \"summaries\": [\n");
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const auto& [name, s] = summaries[i];
    const auto tally = [](const TokenTally& t) {
      return std::to_string(t.input) + "/" + std::to_string(t.output) + "/" + std::to_string(t.cacheRead) +
             "/" + std::to_string(t.cacheWrite) + "/" + std::to_string(t.requests);
    };
    std::printf("    {\"step\": \"%s\", \"today\": \"%s\", \"todayCost\": \"%a\", \"week\": \"%s\", "
                "\"weekCost\": \"%a\"}%s\n",
                name.c_str(), tally(s.today).c_str(), s.todayCostUSD, tally(s.last7Days).c_str(),
                s.last7DaysCostUSD, i + 1 < summaries.size() ? "," : "");
  }
  std::printf("  ]\n}\n");
  return 0;
}
