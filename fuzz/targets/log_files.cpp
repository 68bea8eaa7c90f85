// A whole session log of Claude Code or Codex, parsed at once and by the scanner, which reads
// it in pieces of 4 KiB on several threads: the pieces must give exactly what the whole gives,
// wherever a piece ends.
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "core/logs/LocalLogScanner.h"
#include "core/logs/LocalLogSummaries.h"
#include "core/logs/LogFileParse.h"
#include "core/logs/LogPaths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meterly;
  const std::string_view content = fuzz::text(data, size);

  // Every run writes files of new names: a scanner that knew a file would take a longer file
  // that starts alike for an appended one. A scanner keeps every file it parsed, so a new one
  // takes over now and then (making one for every run would cost more than the parse).
  static std::unique_ptr<LocalLogScanner> scanner;
  static unsigned runs = 0;
  if (runs++ % 64 == 0) {
    scanner = std::make_unique<LocalLogScanner>(LocalLogScanner::Options{
        .home = fuzz::scratchFolder(),
        .environment = LocalLogScanner::Environment{},
        .threads = 3,
        .chunkBytes = 4096});
    std::error_code ignored;
    std::filesystem::remove_all(fuzz::scratchFolder() + "/logs", ignored);
  }
  const std::string session = "s" + std::to_string(runs);
  const auto info = [&](const std::string& path) {
    return LocalLogScanner::FileInfo{path, fuzz::now, static_cast<std::int64_t>(size)};
  };

  const std::string claudePath =
      fuzz::writeScratchFile("logs/claude/-p-app/" + session + ".jsonl", content);
  const auto claude = LogFileParse::parseClaudeDetailed(
      content, session, LogPaths::friendlyProjectName("-p-app"));
  const auto claudePieces = scanner->claudeEntry(info(claudePath));
  FUZZ_CHECK(claudePieces->events == claude.events);
  FUZZ_CHECK(claudePieces->turns == claude.turns);

  const std::string codexPath = fuzz::writeScratchFile("logs/codex/" + session + ".jsonl", content);
  const auto codex = LogFileParse::parseCodexDetailed(content, session);
  const auto codexPieces = scanner->codexEntry(info(codexPath));
  FUZZ_CHECK(codexPieces->events == codex.events);
  FUZZ_CHECK(codexPieces->turns == codex.turns);
  // Windows compare without their identities, which are new for every window built.
  const auto sameLimits = [](const std::optional<LimitSnapshot>& a,
                             const std::optional<LimitSnapshot>& b) {
    if (!a || !b) return !a && !b;
    if (a->date != b->date || a->windows.size() != b->windows.size()) return false;
    for (std::size_t i = 0; i < a->windows.size(); ++i) {
      QuotaWindow same = b->windows[i];
      same.id = a->windows[i].id;
      if (!(same == a->windows[i])) return false;
    }
    return true;
  };
  FUZZ_CHECK(sameLimits(codexPieces->limits, codex.limits));

  LocalLogSummaries::summarize(claude.events, fuzz::now, Vendor::claude);
  LocalLogSummaries::analyzeDiagnostics(codex.turns, fuzz::now);
  return 0;
}
