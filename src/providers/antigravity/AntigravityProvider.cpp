#include "providers/antigravity/AntigravityProvider.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <re2/re2.h>

#include "core/model/ProviderError.h"
#include "core/util/Secrets.h"
#include "core/util/Shell.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "base/Ascii.h"
#include "base/Whitespace.h"
#include "providers/antigravity/AntigravityText.h"

namespace meterly::AntigravityProvider {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kNoProcessList = "无法读取进程列表";
const char* const kNotRunning = "未检测到运行中的 Antigravity（请先打开 Antigravity 并登录）";
const char* const kReadFailed = "已找到 Antigravity 进程，但读取额度失败";
const char* const kInstallTool =
    "已检测到 Antigravity 桌面版。请安装官方命令行工具 agy（放到 ~/.local/bin 或 PATH "
    "中的目录）后刷新额度。";

// The language server inside an install folder of the desktop app.
constexpr std::string_view kLanguageServerPaths[] = {
    "resources/bin/language_server",
    "resources/app/extensions/antigravity/bin/language_server_linux_x64",
    "resources/app/extensions/antigravity/bin/language_server_linux_arm",
};

constexpr std::string_view kHintPortNames[] = {"https_server_port", "extension_server_port",
                                               "hub_port", "server_port"};

bool isInside(const std::string& path, const std::string& root) {
  return !root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// A decimal integer with an optional sign and nothing else.
std::optional<int> parseInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

ProviderSnapshot fromLanguageServer(const std::vector<ServerProcess>& servers, Date now,
                                    const ProcessTable& table, const Options& options) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(options.discoverySeconds));
  std::optional<ProviderSnapshot> remembered;
  std::optional<std::string> lastError;
  bool timeUp = false;
  for (auto server = servers.begin(); server != servers.end() && !timeUp; ++server) {
    // Only ports this very process listens on are called: a port merely named on its command
    // line could belong to anyone, and the token must not reach anyone else. The hint ports
    // therefore add nothing to the listening ones.
    const std::vector<int> ports = table.listeningPorts(server->pid);
    for (auto port = ports.begin(); port != ports.end() && !timeUp; ++port) {
      for (const char* scheme : {"https", "http"}) {
        if ((timeUp = Clock::now() >= deadline)) break;
        auto result = probeEndpoint(scheme, *port, server->csrf, now, options.session, deadline);
        if (result.snapshot) {
          if (!result.snapshot->windows.empty()) return std::move(*result.snapshot);
          if (!remembered) remembered = std::move(result.snapshot);
        } else if (result.error) {
          lastError = std::move(result.error);
        }
      }
    }
  }
  if (remembered) return std::move(*remembered);
  throw ProviderError::failed(lastError ? std::string(kReadFailed) + "：" + *lastError
                                        : std::string(kReadFailed));
}

}  // namespace

std::vector<std::string> Options::defaultDesktopAppRoots() {
  std::vector<std::string> roots = {"/usr/share/antigravity", "/opt/antigravity",
                                    "/opt/Antigravity"};
  const std::string home = Paths::home();
  if (!home.empty() && home.front() == '/') roots.push_back(Paths::joinPath(home, ".local/share/antigravity"));
  return roots;
}

HttpSession Options::languageServerSession() {
  HttpSession session;
  session.requestTimeout = 3;
  session.resourceTimeout = 6;
  session.trustLocalhost = true;
  return session;
}

bool desktopAppDetected(const std::vector<ProcessInfo>& processes, std::uint32_t user,
                        const std::vector<std::string>& roots) {
  for (const auto& root : roots) {
    const bool running = std::any_of(processes.begin(), processes.end(), [&](const auto& p) {
      if (!p.belongsTo(user)) return false;
      const std::string& program =
          !p.executable.empty() ? p.executable
                                : (p.arguments.empty() ? p.executable : p.arguments.front());
      return isInside(program, root);
    });
    if (!running) continue;
    for (auto relative : kLanguageServerPaths) {
      if (Files::isExecutableFile(Paths::joinPath(root, relative))) return true;
    }
  }
  return false;
}

std::optional<std::string> argValue(std::string_view commandLine, std::string_view name) {
  const std::string pattern = "--" + RE2::QuoteMeta(re2::StringPiece(name.data(), name.size())) +
                              R"re((?:=|\s+)(?:"([^"]+)"|'([^']+)'|([^\s"']+)))re";
  const RE2 re(pattern);
  if (!re.ok()) return std::nullopt;
  re2::StringPiece groups[4];
  if (!re.Match(re2::StringPiece(commandLine.data(), commandLine.size()), 0, commandLine.size(),
                RE2::UNANCHORED, groups, 4)) {
    return std::nullopt;
  }
  for (int i = 1; i <= 3; ++i) {
    if (groups[i].data() != nullptr) return std::string(groups[i].data(), groups[i].size());
  }
  return std::nullopt;
}

bool isWellFormedToken(std::string_view token) {
  if (token.empty() || token.size() > 256) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=';
  });
}

std::vector<ServerProcess> parseProcessList(const std::vector<ProcessInfo>& processes,
                                            std::uint32_t user) {
  std::vector<ServerProcess> servers;
  for (const auto& process : processes) {
    if (!process.belongsTo(user) || process.pid <= 0) continue;
    const std::string line = trimWhitespace(process.commandLine);
    const std::string lowered = asciiLowercased(line);
    if (!AntigravityText::contains(lowered, "language_server") ||
        AntigravityText::contains(lowered, "windsurf")) {
      continue;
    }
    auto csrf = argValue(line, "csrf_token");
    if (!csrf || !isWellFormedToken(*csrf)) continue;

    ServerProcess server;
    server.pid = process.pid;
    server.csrf = std::move(*csrf);
    server.isExplicitAntigravity = AntigravityText::contains(lowered, "antigravity") ||
                                   AntigravityText::contains(lowered, "/agy") ||
                                   AntigravityText::contains(lowered, "gemini");
    for (auto name : kHintPortNames) {
      if (auto value = argValue(line, name)) {
        // Only what can be a TCP port is one.
        if (auto port = parseInt(*value); port && *port >= 1 && *port <= 65535) {
          server.hintPorts.push_back(*port);
        }
      }
    }
    servers.push_back(std::move(server));
  }
  std::stable_partition(servers.begin(), servers.end(),
                        [](const ServerProcess& s) { return s.isExplicitAntigravity; });
  return servers;
}

namespace {

// The Connect calls of one probe (one server port over one scheme), keeping the text of the first
// failure that counts, with the token masked.
struct EndpointCalls {
  const std::string& scheme;
  int port;
  const std::string& csrf;
  const HttpSession& session;
  Clock::time_point deadline;
  std::optional<std::string> error;

  // One Connect call; absent when it failed or could not start before the deadline.
  std::optional<Json> call(const char* method, const Json& body, bool keepError) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    HttpSession bounded = session;
    bounded.resourceTimeout = std::min(session.resourceTimeout, left);
    HttpRequest request;
    request.method = "POST";
    request.url = scheme + "://127.0.0.1:" + std::to_string(port) +
                  "/exa.language_server_pb.LanguageServerService/" + method;
    request.headers = {{"Content-Type", "application/json"},
                       {"Connect-Protocol-Version", "1"},
                       {"X-Codeium-Csrf-Token", csrf}};
    request.body = body.dump();
    try {
      return HTTP::json(request, bounded);
    } catch (const std::exception& failure) {
      // Error texts never carry the token, whatever a server echoes back.
      if (keepError && !error) error = maskSecret(failure.what(), csrf);
    } catch (...) {
      if (keepError && !error) error = "未知错误";
    }
    return std::nullopt;
  }
};

// The windows of a probe: the summary's, else the status's, else the model configurations'
// (asked only then). With the summary's windows come the status's credit windows they lack.
std::vector<QuotaWindow> probedWindows(const std::optional<QuotaSummary>& summary,
                                       const std::optional<UserStatus>& status, EndpointCalls& calls,
                                       const Json& metadata) {
  std::vector<QuotaWindow> windows;
  if (summary && !summary->windows.empty()) {
    windows = summary->windows;
  } else if (status) {
    windows = status->windows;
  }
  if (windows.empty()) {
    if (auto answer = calls.call("GetCommandModelConfigs", metadata, false)) {
      const Json* configs = member(*answer, "clientModelConfigs");
      windows = configs ? parseModelConfigs(*configs) : std::vector<QuotaWindow>{};
    }
  }
  if (summary && status && !summary->windows.empty()) {
    std::vector<std::string> before;
    for (const auto& window : windows) before.push_back(window.title);
    for (const auto& window : status->windows) {
      if (AntigravityText::contains(window.title, "Credits") &&
          std::find(before.begin(), before.end(), window.title) == before.end()) {
        windows.push_back(window);
      }
    }
  }
  return windows;
}

// The snapshot of a probe; absent when it has no window, no headline and no expiry to show.
std::optional<ProviderSnapshot> probedSnapshot(const std::optional<QuotaSummary>& summary,
                                               const std::optional<UserStatus>& status,
                                               std::vector<QuotaWindow> windows, Date now) {
  ProviderSnapshot snapshot;
  snapshot.kind = ProviderKind::antigravity;
  if (status && status->headline) {
    snapshot.headline = status->headline;
  } else if (summary && summary->tier && !summary->tier->empty()) {
    snapshot.headline = ShownText::clean("套餐：" + formatTierName(*summary->tier));
  }
  if (status && status->planType) {
    snapshot.planType = status->planType;
  } else if (summary) {
    snapshot.planType = summary->tier;
  }
  if (status) {
    snapshot.expiries = status->expiries;
    snapshot.metrics = status->metrics;
  }
  if (windows.empty()) {
    if (snapshot.metrics.empty()) {
      Metric metric;
      metric.label = ShownText::literal("额度");
      metric.value = ShownText::literal("未返回额度信息");
      snapshot.metrics.push_back(std::move(metric));
    }
    if (!snapshot.headline && snapshot.expiries.empty()) return std::nullopt;
  }
  snapshot.windows = std::move(windows);
  snapshot.state = SnapshotState::ok;
  snapshot.updatedAt = now;
  return snapshot;
}

}  // namespace

ProbeResult probeEndpoint(const std::string& scheme, int port, const std::string& csrf, Date now,
                          const HttpSession& session, Clock::time_point deadline) {
  EndpointCalls calls{scheme, port, csrf, session, deadline, std::nullopt};
  const Json metadata = {
      {"metadata", {{"ideName", "antigravity"}, {"extensionName", "antigravity"}, {"locale", "en"}}}};

  std::optional<QuotaSummary> summary;
  if (auto answer = calls.call("RetrieveUserQuotaSummary", Json::object(), true)) {
    summary = parseQuotaSummary(*answer);
  }
  std::optional<UserStatus> status;
  if (auto answer = calls.call("GetUserStatus", metadata, true)) status = parseUserStatus(*answer);
  if (!summary && !status) return {std::nullopt, calls.error};

  auto snapshot = probedSnapshot(summary, status, probedWindows(summary, status, calls, metadata), now);
  if (!snapshot) return {std::nullopt, calls.error};
  return {std::move(snapshot), std::nullopt};
}

ProviderSnapshot fetch(Date now, const Options& options) {
  const ProcessTable& table = options.processTable ? *options.processTable : ProcessTable::system();
  const std::uint32_t user = options.user.value_or(::getuid());
  const auto processes = table.processes();

  const bool appDetected =
      processes && desktopAppDetected(*processes, user, options.desktopAppRoots);
  const char* pathVariable = std::getenv("PATH");
  const auto tool = AntigravityCLI::executable(options.home.value_or(Paths::home()),
                                               options.path.value_or(pathVariable ? pathVariable : ""));
  if (appDetected && tool) return AntigravityCLI::fetch(*tool, now, options.cli);

  try {
    if (!processes) throw ProviderError::failed(kNoProcessList);
    const auto servers = parseProcessList(*processes, user);
    if (servers.empty()) throw ProviderError::notConfigured(kNotRunning);
    return fromLanguageServer(servers, now, table, options);
  } catch (const ProviderError& error) {
    if (tool) return AntigravityCLI::fetch(*tool, now, options.cli);
    if (appDetected && error.kind() == ProviderError::Kind::notConfigured) {
      throw ProviderError::notConfigured(kInstallTool);
    }
    throw;
  }
}

}  // namespace meterly::AntigravityProvider
