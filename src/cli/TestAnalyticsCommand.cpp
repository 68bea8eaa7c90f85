#include "cli/TestAnalyticsCommand.h"

#include <algorithm>
#include <ostream>

#include "base/OutsideText.h"
#include "core/analytics/Analytics.h"

namespace meterly::TestAnalyticsCommand {

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const auto first = std::find(arguments.begin(), arguments.end(), "--test-analytics");
  if (first != arguments.end() && first + 1 != arguments.end()) {
    err << "用法：--test-analytics\n";
    return 2;
  }
  // Holds the collector's answer: cleaned for the terminal, its lines kept.
  out << cleanOutsideLines(Analytics::shared().validateConfiguration()) << "\n" << std::flush;
  return 0;
}

}  // namespace meterly::TestAnalyticsCommand
