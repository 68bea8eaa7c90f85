/*
 * Fetches the Google Cloud incidents feed and the benchmark site's home page on the diagnosis
 * session, and reads the local Codex and Claude Code configuration files. Each fetch catches every
 * exception and turns it, or a non-2xx status, into an empty answer plus a reason written to the
 * caller's string, prefixed with the endpoint host.
 */
#include "providers/diagnosis/DiagnosisSources.h"

#include <filesystem>

#include "base/Utf8.h"
#include "core/diagnosis/GoogleCloudStatus.h"
#include "platform/Endpoints.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace meterly::DegradationDiagnostics {
namespace {

// Google's whole incident history is a few MiB, a benchmark site's home page less; a larger
// answer is a failed request, so that a hostile one costs a bounded amount of memory.
constexpr std::size_t kMaxIncidentsFeedBytes = 32u * 1024 * 1024;
constexpr std::size_t kMaxBenchmarkPageBytes = 16u * 1024 * 1024;

// The error_code overload does not throw; a path that cannot be checked counts as absent.
bool entryExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::optional<OfficialServiceStatus> fetchGoogleCloudAIStatus(const HttpSession& session,
                                                              std::string* whyNot) {
  const auto url = endpointURL("googleCloudStatus", "/incidents.json");
  // With no configured origin this returns before any request and leaves whyNot untouched.
  if (!url) return std::nullopt;
  std::string reason;
  try {
    const HTTP::TextResult answer = HTTP::text(
        diagnosisRequest(*url, "application/json", kMaxIncidentsFeedBytes), session);
    if (answer.status >= 200 && answer.status <= 299) {
      // A 2xx body the parser cannot use still counts as a failure and gets its own reason.
      auto status = parseGoogleCloudAIIncidents(answer.body, Endpoints::origin("googleCloudStatus"));
      if (status) return status;
      reason = "答复中没有可用的信息";
    } else {
      reason = "HTTP " + std::to_string(answer.status);
    }
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "发生未知网络错误。";
  }
  if (whyNot != nullptr) *whyNot = endpointHost("googleCloudStatus") + "：" + reason;
  return std::nullopt;
}

std::vector<GlobalBenchmarkModel> fetchGlobalBenchmark(Vendor vendor, const HttpSession& session,
                                                       std::string* whyNot) {
  const auto url = endpointURL("benchmarkSite", "/");
  if (!url) return {};
  std::string reason;
  try {
    const HTTP::TextResult answer = HTTP::text(
        diagnosisRequest(*url, "text/html,application/xhtml+xml", kMaxBenchmarkPageBytes), session);
    // A 2xx page goes straight to the parser and its result is returned even when empty, so whyNot
    // is set only for a non-2xx status or an exception.
    if (answer.status >= 200 && answer.status <= 299) return parseBenchmarkPage(answer.body, vendor);
    reason = "HTTP " + std::to_string(answer.status);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "发生未知网络错误。";
  }
  if (whyNot != nullptr) *whyNot = endpointHost("benchmarkSite") + "：" + reason;
  return {};
}

LocalCodexConfig readLocalCodexConfig(const std::string& codexHome,
                                      const DiagnosisEnvironment& env) {
  const std::string configPath = Paths::joinPath(codexHome, "config.toml");
  std::optional<std::string> text = Files::readRegularFile(configPath);
  // Text that is not valid UTF-8 is treated as unread, yet the file's existence is passed
  // separately, so a present but garbled file differs from a missing one.
  if (text && !isValidUtf8(*text)) text.reset();
  LocalCodexConfig config = parseCodexConfig(text.value_or(""), entryExists(configPath), env);
  // A missing or unreadable auth.json leaves isAPIKeyMode as parseCodexConfig set it.
  if (const auto auth = Files::readRegularFile(Paths::joinPath(codexHome, "auth.json"))) {
    config.isAPIKeyMode = isCodexAPIKeyLogin(*auth);
  }
  return config;
}

LocalClaudeConfig readLocalClaudeConfig(const std::string& home, const DiagnosisEnvironment& env) {
  for (const std::string& folder : Paths::claudeCodeFolders(home, env)) {
    const std::string path = Paths::joinPath(folder, "settings.json");
    // The first folder holding a settings.json wins even if reading it fails; the parser then gets
    // no text but exists set to true.
    if (entryExists(path)) return parseClaudeConfig(Files::readRegularFile(path), true, env);
  }
  return parseClaudeConfig(std::nullopt, false, env);
}

}  // namespace meterly::DegradationDiagnostics
