/*
 * Builds the `--dump` texts for a provider snapshot and for an official reset radar: a header
 * line, then one "\n  "-prefixed line per present item. Values Plausible rejects print as "-" or
 * are left out, as missing ones are, and absent optional texts fall back to empty through textOr.
 */
#include "cli/DumpText.h"

#include "base/ShownTextForms.h"
#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/util/Plausible.h"
#include "core/model/SourceTraits.h"

namespace meterly::DumpText {

std::string snapshot(const ProviderSnapshot& s, Date now) {
  std::string text = "== " + std::string(title(s.kind)) + " [" + rawString(s.state) + "] " +
                     textOr(s.headline, "");
  if (s.message) text += "\n  ! " + *s.message;
  if (s.membershipExpired) text += "\n  [状态] 会员已到期";
  if (s.isQuotaExhausted()) text += "\n  [状态] 额度已用完";
  // A value no one could mean is printed as a missing one is: "-".
  for (const ExpiryInfo& e : s.expiries) {
    // Both texts stay "-" unless Plausible::date accepts the date; Fmt::expiry's second argument
    // is true for every kind but token.
    Fmt::ExpiryDisplay shown{.dateText = "-", .remainingText = "-"};
    if (Plausible::date(e.date, now)) shown = Fmt::expiry(e.date, e.kind != ExpiryKind::token, now);
    text += "\n  [到期] " + e.label + ": " + shown.dateText + "（" + shown.remainingText + "）";
  }
  for (const QuotaWindow& w : s.windows) {
    // Usage and reset time fall back to "-" each on its own, so one can print while the other
    // shows "-".
    const std::optional<Date> resetsAt = Plausible::date(w.resetsAt, now);
    const std::optional<double> used = Plausible::usedPercent(w);
    // A terminal gets no bidirectional control: our title's isolates are left out.
    text += "\n  " + withoutIsolates(w.title) + ": " +
            (used ? Fmt::fixed(*used, 1) : std::string("-")) + "% 已用  (" +
            (resetsAt ? Fmt::resetText(*resetsAt, now) : std::string("-")) + ") " +
            textOr(w.note, "");
  }
  for (const Metric& m : s.metrics) {
    text += "\n  " + m.label + ": " + m.value + " " + textOr(m.detail, "");
  }
  for (const Metric& m : s.accountNotes) {
    text += "\n  [账号] " + m.label + ": " + m.value + " " + textOr(m.detail, "");
  }
  return text;
}

std::string radar(const OfficialRadarSnapshot& r) {
  // The verdict is printed as given; each later line appears only when its optional value is set.
  std::string text = "== [官方重置雷达] " + std::string(title(r.vendor)) + ": " + r.verdict;
  // A probability no one could mean is left out, as a missing one is.
  if (const auto p24 = Plausible::percent(r.prob24hPercent)) {
    text += "\n  24h 重置概率: " + Fmt::fixed(*p24, 0) + "%";
  }
  if (const auto p48 = Plausible::percent(r.prob48hPercent)) {
    text += "\n  48h 重置概率: " + Fmt::fixed(*p48, 0) + "%";
  }
  if (r.lastResetAt) text += "\n  上次官方重置: " + DateUtil::iso8601UTC(*r.lastResetAt);
  if (r.signalNote) text += "\n  信号: " + *r.signalNote;
  // An absent incident title leaves a trailing space after the summary.
  if (r.serviceStatus) {
    text += "\n  官方服务: [" + r.serviceStatus->indicator + "] " + r.serviceStatus->summary + " " +
            textOr(r.serviceStatus->incidentTitle, "");
  }
  if (r.sourceName) text += "\n  来源: " + *r.sourceName;
  if (r.errorMessage) text += "\n  ! " + *r.errorMessage;
  return text;
}

}  // namespace meterly::DumpText
