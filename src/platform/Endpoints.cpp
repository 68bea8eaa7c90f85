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

namespace detail {

void nameIsNotInEndpointsTable() {}

}  // namespace detail

const std::map<std::string, std::string, std::less<>>& defaults() {
  static const std::map<std::string, std::string, std::less<>> byName = [] {
    std::map<std::string, std::string, std::less<>> map;
    for (const Entry& entry : table) map.emplace(entry.name, entry.origin);
    return map;
  }();
  return byName;
}

std::string origin(Name name) {
  if (auto overridden = overrideFor(name.text())) {
    return withoutTrailingSlash(std::move(*overridden));
  }
  return std::string(name.defaultOrigin());
}

}  // namespace meterly::Endpoints
