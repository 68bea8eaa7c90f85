#include "cli/TestAnalyticsCommand.h"

#include <ostream>

namespace meterly::TestAnalyticsCommand {

int run(std::ostream& out) {
  out << "统计自检尚未提供。\n";
  return 0;
}

}  // namespace meterly::TestAnalyticsCommand
