#include "core/logs/LocalLogScanner.h"

namespace meterly {

struct LocalLogScanner::Impl {
  Options options;
};

LocalLogScanner& LocalLogScanner::shared() {
  static LocalLogScanner scanner(Options{});
  return scanner;
}

LocalLogScanner::LocalLogScanner(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

LocalLogScanner::~LocalLogScanner() = default;

LocalUsageSummary LocalLogScanner::claudeSummary(Date) { return {}; }

std::pair<LocalUsageSummary, std::optional<LimitSnapshot>> LocalLogScanner::codexSummary(
    const std::string&, Date) {
  return {};
}

std::vector<UsageEvent> LocalLogScanner::claudeUsageEvents(int, Date) { return {}; }
std::vector<UsageEvent> LocalLogScanner::codexUsageEvents(const std::string&, int, Date) {
  return {};
}
SessionDiagnosticsSummary LocalLogScanner::claudeDiagnostics(Date) { return {}; }
SessionDiagnosticsSummary LocalLogScanner::codexDiagnostics(const std::string&, Date) {
  return {};
}
std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::claudeEntry(const FileInfo& f) {
  auto e = std::make_shared<Entry>();
  e->mtime = f.mtime;
  e->size = f.size;
  return e;
}
std::shared_ptr<const LocalLogScanner::Entry> LocalLogScanner::codexEntry(const FileInfo& f) {
  return claudeEntry(f);
}
std::vector<std::string> LocalLogScanner::claudeProjectRoots(const std::string&,
                                                             const Environment&) {
  return {};
}
std::vector<std::string> LocalLogScanner::codexRoots(const std::string&) { return {}; }
std::vector<LocalLogScanner::FileInfo> LocalLogScanner::recentFiles(
    const std::vector<std::string>&, Date) {
  return {};
}
std::optional<std::string> LocalLogScanner::friendlyProjectName(std::string_view) { return {}; }
std::optional<std::string> LocalLogScanner::basename(std::string_view) { return {}; }
LocalLogScanner::ClaudeParse LocalLogScanner::parseClaudeDetailed(
    std::string_view, const std::string&, const std::optional<std::string>&) {
  return {};
}
LocalLogScanner::CodexParse LocalLogScanner::parseCodexDetailed(std::string_view,
                                                                const std::string&) {
  return {};
}
std::vector<QuotaWindow> LocalLogScanner::codexLocalWindows(const Json&, Date) { return {}; }
LocalUsageSummary LocalLogScanner::summarize(const std::vector<UsageEvent>&, Date,
                                             std::optional<Vendor>) {
  return {};
}
std::vector<Metric> LocalLogScanner::metrics(const LocalUsageSummary&) { return {}; }
SessionDiagnosticsSummary LocalLogScanner::analyzeDiagnostics(const std::vector<DiagnosticTurn>&,
                                                              Date) {
  return {};
}

}  // namespace meterly
