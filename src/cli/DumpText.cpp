#include "cli/DumpText.h"

#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"
#include "core/model/SourceTraits.h"

namespace meterly::DumpText {

std::string snapshot(const ProviderSnapshot& s, Date now) {
  std::string text = "== " + std::string(title(s.kind)) + " [" + rawString(s.state) + "] " +
                     textOr(s.headline, "");
  if (s.message) text += "\n  ! " + *s.message;
  if (s.membershipExpired) text += "\n  [状态] 会员已到期";
  if (s.isQuotaExhausted()) text += "\n  [状态] 额度已用完";
  for (const ExpiryInfo& e : s.expiries) {
    const Fmt::ExpiryDisplay shown = Fmt::expiry(e.date, e.kind != ExpiryKind::token, now);
    text += "\n  [到期] " + e.label + ": " + shown.dateText + "（" + shown.remainingText + "）";
  }
  for (const QuotaWindow& w : s.windows) {
    text += "\n  " + w.title + ": " + Fmt::fixed(w.usedPercent, 1) + "% 已用  (" +
            (w.resetsAt ? Fmt::resetText(*w.resetsAt, now) : std::string("-")) + ") " +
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
  std::string text = "== [官方重置雷达] " + std::string(title(r.vendor)) + ": " + r.verdict;
  if (r.prob24hPercent) text += "\n  24h 重置概率: " + Fmt::fixed(*r.prob24hPercent, 0) + "%";
  if (r.prob48hPercent) text += "\n  48h 重置概率: " + Fmt::fixed(*r.prob48hPercent, 0) + "%";
  if (r.lastResetAt) text += "\n  上次官方重置: " + DateUtil::iso8601UTC(*r.lastResetAt);
  if (r.signalNote) text += "\n  信号: " + *r.signalNote;
  if (r.serviceStatus) {
    text += "\n  官方服务: [" + r.serviceStatus->indicator + "] " + r.serviceStatus->summary + " " +
            textOr(r.serviceStatus->incidentTitle, "");
  }
  if (r.sourceName) text += "\n  来源: " + *r.sourceName;
  if (r.errorMessage) text += "\n  ! " + *r.errorMessage;
  return text;
}

}  // namespace meterly::DumpText
