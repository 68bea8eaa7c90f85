#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnosis/GlobalBenchmark.h"
#include "core/diagnosis/NetworkProbeResult.h"
#include "core/diagnosis/ItemText.h"
#include "core/model/Date.h"
#include "core/model/ProviderKind.h"
#include "core/model/RawEnum.h"

namespace meterly {

struct LiveProbeResult;
enum class LiveProbeStatus;

// How bad a finding is; ordered (pass < info < warning < danger).
enum class DiagnosticSeverity : int { pass = 0, info = 1, warning = 2, danger = 3 };

// Accepts 0 to 3.
std::optional<DiagnosticSeverity> severityFromRawValue(int raw);
std::string_view mark(DiagnosticSeverity severity);  // "✅", "ℹ️", "⚠️", "❌"

// What a live probe's grade stands for beside the diagnosis: passed pass, slow warning, a wrong
// answer (fast or not) danger, no tool or a failed run info.
DiagnosticSeverity severity(LiveProbeStatus status);

// The block an item belongs to, in the order every view lists them.
enum class DiagnosticCategory { network, config, session, service };

template <>
struct EnumTraits<DiagnosticCategory> {
  static constexpr std::array cases{DiagnosticCategory::network, DiagnosticCategory::config,
                                    DiagnosticCategory::session, DiagnosticCategory::service};
  static constexpr auto names =
      std::to_array<std::string_view>({"network", "config", "session", "service"});
};
static_assert(enumTraitsAgree<DiagnosticCategory>(),
              "DiagnosticReport.h: EnumTraits<DiagnosticCategory> needs one case and one name per "
              "enumerator, in declaration order");

std::string_view title(DiagnosticCategory category);  // "网络与 IP 纯净度", ...

// How firmly a finding is established.
enum class DiagnosticEvidence { confirmed, suspected, normal, note };

template <>
struct EnumTraits<DiagnosticEvidence> {
  static constexpr std::array cases{DiagnosticEvidence::confirmed, DiagnosticEvidence::suspected,
                                    DiagnosticEvidence::normal, DiagnosticEvidence::note};
  static constexpr auto names =
      std::to_array<std::string_view>({"confirmed", "suspected", "normal", "note"});
};
static_assert(enumTraitsAgree<DiagnosticEvidence>(),
              "DiagnosticReport.h: EnumTraits<DiagnosticEvidence> needs one case and one name per "
              "enumerator, in declaration order");

std::string_view label(DiagnosticEvidence evidence);  // "实锤", "风险", "正常", "参考"

// The overall verdict.
enum class DiagnosticVerdictLevel { healthy, mild, degraded };

template <>
struct EnumTraits<DiagnosticVerdictLevel> {
  static constexpr std::array cases{DiagnosticVerdictLevel::healthy, DiagnosticVerdictLevel::mild,
                                    DiagnosticVerdictLevel::degraded};
  static constexpr auto names = std::to_array<std::string_view>({"healthy", "mild", "degraded"});
};
static_assert(enumTraitsAgree<DiagnosticVerdictLevel>(),
              "DiagnosticReport.h: EnumTraits<DiagnosticVerdictLevel> needs one case and one name "
              "per enumerator, in declaration order");

std::string_view dot(DiagnosticVerdictLevel level);  // "🟢", "🟡", "🔴"

// One finding. `id` is an area and a name ("net.region"), unique within a report. Its texts are
// made of our sentences and shown texts only (ItemText), so each stays short whatever the
// outside names it quotes.
struct DiagnosticCheckItem {
  std::string id;
  DiagnosticCategory category = DiagnosticCategory::network;
  ItemText title;
  DiagnosticSeverity severity = DiagnosticSeverity::pass;
  DiagnosticEvidence evidence = DiagnosticEvidence::normal;
  ItemText value;    // short badge text
  ItemText summary;  // always present
  std::optional<ItemText> advice;

  bool operator==(const DiagnosticCheckItem&) const = default;
};

// One diagnosis of one vendor.
struct DiagnosticReport {
  Vendor vendor = Vendor::gpt;
  int score = 100;  // 0 to 100
  DiagnosticVerdictLevel level = DiagnosticVerdictLevel::healthy;
  std::string verdictTitle;
  std::string verdictSubtitle;
  Date checkedAt;
  std::vector<DiagnosticCheckItem> items;  // network, config, session, service items
  std::optional<NetworkProbeResult> network;
  std::optional<GlobalBenchmarkSnapshot> benchmark;

  bool operator==(const DiagnosticReport&) const = default;

  int dangerCount() const;
  int warningCount() const;
  int passCount() const;
  // The highest item severity; pass without items.
  DiagnosticSeverity highestSeverity() const;

  // The plain-text report: header, the items by category, the probe block when given, and the
  // footer naming the application's site; lines joined by a line feed, none after the last. The
  // check time is shown in the local time zone. Control characters of outside text are dropped.
  std::string exportText(const LiveProbeResult* probe = nullptr) const;
  std::string exportText(const std::optional<LiveProbeResult>& probe) const;
};

namespace DegradationDiagnostics {

// The host named in the report's footer: the host of the application's site, or "Meterly" when
// no site is configured.
std::string reportFooterHost();

}  // namespace DegradationDiagnostics
}  // namespace meterly
