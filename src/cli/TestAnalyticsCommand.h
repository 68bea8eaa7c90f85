#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::TestAnalyticsCommand {

// --test-analytics (it takes no arguments): prints the analytics configuration self-test.
// Returns 2 on a usage error (anything after the switch), else 0.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace meterly::TestAnalyticsCommand
