/*
 * Turns the Google Cloud incidents feed into one service status for its AI products. The whole
 * feed is rejected unless it is an array of objects. Each ongoing incident whose texts mention an
 * AI keyword is kept in feed order, and up to four of them become degraded components. The first
 * kept incident alone sets the indicator, summary and incident title.
 */
#include "core/diagnosis/GoogleCloudStatus.h"

#include <array>
#include <vector>

#include "base/Ascii.h"
#include "core/diagnosis/DiagnosisText.h"
#include "core/util/LooseJson.h"

namespace meterly::DegradationDiagnostics {
namespace {

constexpr std::array<std::string_view, 6> kAIKeywords{"gemini",    "vertex",      "generative",
                                                      "ai studio", "ai platform", "antigravity"};
constexpr std::size_t kMaxComponents = 4;

// Ongoing when "end" is absent, null or an empty string; any other value, a non-string included,
// counts as ended.
bool isOngoing(const Json& incident) {
  const Json* end = member(incident, "end");
  if (end == nullptr) return true;
  return end->is_null() || (end->is_string() && end->get_ref<const std::string&>().empty());
}

// Product titles join the searched text only when every entry of "affected_products" is an object;
// keywords match as lowercase substrings anywhere in that text.
bool concernsAI(const Json& incident) {
  std::string text = str(incident, "service_name").value_or("") + " " +
                     str(incident, "external_desc").value_or("") + " ";
  const Json* products = member(incident, "affected_products");
  if (products != nullptr && products->is_array()) {
    bool allObjects = true;
    for (const Json& product : *products) allObjects = allObjects && product.is_object();
    if (allObjects) {
      std::vector<std::string> titles;
      for (const Json& product : *products) {
        if (auto title = str(product, "title")) titles.push_back(asciiLowercased(*title));
      }
      text += DiagnosisText::joined(titles, " ");
    }
  }
  text = asciiLowercased(text);
  for (std::string_view keyword : kAIKeywords) {
    if (text.find(keyword) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<OfficialServiceStatus> parseGoogleCloudAIIncidents(std::string_view text,
                                                                 const std::string& pageURL) {
  const auto feed = parseJson(text);
  if (!feed || !feed->is_array()) return std::nullopt;
  for (const Json& incident : *feed) {
    // One non-object entry makes the whole feed unusable instead of being skipped.
    if (!incident.is_object()) return std::nullopt;
  }

  std::vector<const Json*> matching;
  for (const Json& incident : *feed) {
    if (isOngoing(incident) && concernsAI(incident)) matching.push_back(&incident);
  }

  OfficialServiceStatus status;
  status.pageURL = pageURL;
  if (matching.empty()) {
    status.indicator = ShownText::literal("none");
    status.summary = ShownText::literal("Google Cloud AI 服务正常");
    return status;
  }
  for (const Json* incident : matching) {
    // The cap counts only names actually added; an incident with neither a service name nor a
    // description adds nothing and takes no slot.
    if (status.degradedComponents.size() >= kMaxComponents) break;
    auto name = shownStr(*incident, "service_name");
    if (!name) name = shownStr(*incident, "external_desc");
    if (name) status.degradedComponents.push_back(ShownText::clean(*name + "（故障中）"));
  }
  const Json& first = *matching.front();
  // A missing severity reads as "medium", so only an explicit "high" in any case gives major.
  if (asciiLowercased(str(first, "severity").value_or("medium")) == "high") {
    status.indicator = ShownText::literal("major");
    status.summary = ShownText::literal("Google AI 部分故障");
  } else {
    status.indicator = ShownText::literal("minor");
    status.summary = ShownText::literal("Google AI 轻微异常");
  }
  status.incidentTitle = shownStr(first, "external_desc");
  return status;
}

}  // namespace meterly::DegradationDiagnostics
