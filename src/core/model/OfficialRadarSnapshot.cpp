/*
 * Renders a radar snapshot as multi-line debug text. The first line holds the vendor's title and
 * the verdict, and each optional field that is set adds one indented line, in a fixed order.
 */
#include "core/model/OfficialRadarSnapshot.h"

#include "core/util/DateUtil.h"
#include "core/util/Fmt.h"

namespace meterly {

std::string OfficialRadarSnapshot::debugText() const {
  std::string text = "== [官方重置雷达] " + std::string(title(vendor)) + ": " + verdict;
  if (prob24hPercent) text += "\n  24h 重置概率: " + Fmt::fixed(*prob24hPercent, 0) + "%";
  if (prob48hPercent) text += "\n  48h 重置概率: " + Fmt::fixed(*prob48hPercent, 0) + "%";
  if (lastResetAt) text += "\n  上次官方重置: " + DateUtil::iso8601UTC(*lastResetAt);
  if (signalNote) text += "\n  信号: " + *signalNote;
  if (serviceStatus) {
    // A missing incident title appends an empty string, so the line then ends in a space after the
    // summary.
    text += "\n  官方服务: [" + serviceStatus->indicator + "] " + serviceStatus->summary + " " +
            serviceStatus->incidentTitle.value_or("");
  }
  if (sourceName) text += "\n  来源: " + *sourceName;
  if (errorMessage) text += "\n  ! " + *errorMessage;
  return text;
}

}  // namespace meterly
