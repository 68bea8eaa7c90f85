#pragma once

#include <iosfwd>

namespace meterly::TestAnalyticsCommand {

// --test-analytics: prints the analytics configuration self-test; returns 0.
int run(std::ostream& out);

}  // namespace meterly::TestAnalyticsCommand
