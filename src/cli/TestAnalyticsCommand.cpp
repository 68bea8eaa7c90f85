#include "cli/TestAnalyticsCommand.h"

#include <ostream>

#include "base/OutsideText.h"
#include "core/analytics/Analytics.h"

namespace meterly::TestAnalyticsCommand {

int run(std::ostream& out) {
  // Holds the collector's answer: cleaned for the terminal, its lines kept.
  out << cleanOutsideLines(Analytics::shared().validateConfiguration()) << "\n" << std::flush;
  return 0;
}

}  // namespace meterly::TestAnalyticsCommand
