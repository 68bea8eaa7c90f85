#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::CommandLine {

enum class Mode { dump, diagnose, testAnalytics, checkUpdate, app };

// The switch present that comes first in the fixed order --dump, --diagnose, --test-analytics,
// --check-update decides, wherever it stands (not the leftmost one); each is matched as a whole
// argument. None: the tray app.
Mode chooseMode(const std::vector<std::string>& arguments);

// Runs a command-line mode (not Mode::app) and returns the process exit status. Call once per
// process, before any other thread starts: SIGINT, SIGTERM and SIGHUP are then handled by
// Interruption, which ends the running child's process group and removes its work folder before
// the signal ends the process.
int run(Mode mode, const std::vector<std::string>& arguments, std::ostream& out,
        std::ostream& err);

}  // namespace meterly::CommandLine
