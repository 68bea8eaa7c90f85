#include "cli/TestAnalyticsCommand.h"

#include <ostream>

#include "core/analytics/Analytics.h"

namespace meterly::TestAnalyticsCommand {

int run(std::ostream& out) {
  out << Analytics::shared().validateConfiguration() << "\n" << std::flush;
  return 0;
}

}  // namespace meterly::TestAnalyticsCommand
