#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace meterly::Endpoints {

// One remote origin: its name (the key of the overrides file and of docs/reference.md) and its
// built-in default. Defaults are the real public origins of named vendor services, or empty (the
// source then asks nothing). Origins carry no trailing slash.
struct Entry {
  std::string_view name;
  std::string_view origin;
};

// Every remote origin by name.
inline constexpr Entry table[] = {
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

namespace detail {

constexpr const Entry* find(std::string_view name) {
  for (const Entry& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

constexpr bool namesAreUnique() {
  for (const Entry& entry : table) {
    if (find(entry.name) != &entry) return false;
  }
  return true;
}
static_assert(namesAreUnique(), "Endpoints::table: every name once");

// Deliberately not constexpr: a Name made from a string that is not in Endpoints::table reaches
// this call while compiling, and the build stops naming it.
void nameIsNotInEndpointsTable();

}  // namespace detail

// A name of `table`. It is made only from a constant string that the compiler finds in the
// table, so a misspelt name does not build:
//   Endpoints::origin("chatgptBackend")   // fine
//   Endpoints::origin("chatgptBackand")   // error: ... nameIsNotInEndpointsTable()
class Name {
 public:
  consteval Name(const char* name) : text_(name) {  // NOLINT: implicit on purpose
    if (detail::find(text_) == nullptr) detail::nameIsNotInEndpointsTable();
  }

  // The table's name equal to `text`, for names read at run time; absent for any other text.
  static constexpr std::optional<Name> find(std::string_view text) {
    const Entry* entry = detail::find(text);
    if (entry == nullptr) return std::nullopt;
    return Name(entry->name);
  }

  constexpr std::string_view text() const { return text_; }
  constexpr std::string_view defaultOrigin() const { return detail::find(text_)->origin; }

  constexpr bool operator==(const Name&) const = default;

 private:
  // Only from an entry of the table.
  constexpr explicit Name(std::string_view tableName) : text_(tableName) {}

  std::string_view text_;
};

// The origin of `name`: its entry in the JSON object of the file named by $METERLY_ENDPOINTS
// when there is one, else its default. The file maps names to origins, e.g.
//   {"chatgptBackend": "http://127.0.0.1:8123"}
// and is read on every call; names it has that are not in the table are never asked for, and a
// missing, unreadable or broken file overrides nothing. An empty origin switches a source off.
std::string origin(Name name);

// The built-in defaults by name, for docs/reference.md and tests.
const std::map<std::string, std::string, std::less<>>& defaults();

}  // namespace meterly::Endpoints
