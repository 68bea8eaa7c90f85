#include "platform/Endpoints.h"

#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/JsonText.h"

namespace meterly::Endpoints {
namespace {

// An overrides file is a handful of lines; anything larger is not one.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

std::string withoutTrailingSlash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

// The override for `name` from the file named by $METERLY_ENDPOINTS. The file is read on every
// call, so a change takes effect at once; a missing, unreadable or broken file overrides nothing.
std::optional<std::string> overrideFor(std::string_view name) {
  const char* path = std::getenv("METERLY_ENDPOINTS");
  if (path == nullptr || *path == '\0') return std::nullopt;
  const std::optional<std::string> text = Files::readRegularFile(path, kMaxFileBytes);
  if (!text) return std::nullopt;

  const std::optional<nlohmann::json> object = JsonText::parse(*text);
  if (!object || !object->is_object()) return std::nullopt;
  const auto it = object->find(name);
  if (it == object->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& defaults() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"chatgptBackend", "https://chatgpt.com"},
      {"anthropicApi", "https://api.anthropic.com"},
      {"anthropicConsole", "https://console.anthropic.com"},
      {"openaiStatus", "https://status.openai.com"},
      {"anthropicStatus", "https://status.anthropic.com"},
      {"googleCloudStatus", "https://status.cloud.google.com"},
      {"forecastPrimary", ""},
      {"forecastFallback", ""},
      {"appSite", ""},
      {"topUpShop", ""},
      {"ga4", "https://www.google-analytics.com"},
      // The diagnosis: trace pages of the vendors' web hosts and of Cloudflare, Google's
      // connectivity check, the IP services and the outside benchmark page.
      {"chatgptWeb", "https://chatgpt.com"},
      {"claudeWeb", "https://claude.ai"},
      {"cloudflareResolver", "https://1.1.1.1"},
      {"cloudflareWeb", "https://www.cloudflare.com"},
      {"googleConnectivity", "https://www.gstatic.com"},
      {"ipRiskPrimary", ""},
      {"ipRiskSecondary", "https://api.ipquery.io"},
      {"ipGeoPrimary", "https://ipwho.is"},
      {"ipGeoFallback", "https://ipinfo.io"},
      {"benchmarkSite", ""},
  };
  return table;
}

std::string origin(std::string_view name) {
  if (auto overridden = overrideFor(name)) return withoutTrailingSlash(std::move(*overridden));
  const auto& table = defaults();
  const auto it = table.find(name);
  return it == table.end() ? std::string() : it->second;
}

}  // namespace meterly::Endpoints
