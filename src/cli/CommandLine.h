#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::CommandLine {

enum class Mode { dump, diagnose, testAnalytics, checkUpdate, app };

// The first switch present decides, in the order --dump, --diagnose, --test-analytics,
// --check-update; each is matched as a whole argument at any position. None: the tray app.
Mode chooseMode(const std::vector<std::string>& arguments);

// Runs a command-line mode (not Mode::app) and returns the process exit status.
int run(Mode mode, const std::vector<std::string>& arguments, std::ostream& out,
        std::ostream& err);

}  // namespace meterly::CommandLine
