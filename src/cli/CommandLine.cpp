/*
 * Picks the command-line mode from the arguments and dispatches to the command that runs it;
 * signal handling is installed first for every mode except the tray app.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <utility>

#include "cli/CheckUpdateCommand.h"
#include "cli/DiagnoseCommand.h"
#include "cli/DumpCommand.h"
#include "cli/TestAnalyticsCommand.h"
#include "core/util/Interruption.h"

namespace meterly::CommandLine {

Mode chooseMode(const std::vector<std::string>& arguments) {
  static constexpr std::array<std::pair<const char*, Mode>, 4> switches{{
      {"--dump", Mode::dump},
      {"--diagnose", Mode::diagnose},
      {"--test-analytics", Mode::testAnalytics},
      {"--check-update", Mode::checkUpdate},
  }};
  for (const auto& [name, mode] : switches) {
    // The table's order decides, not the order of the arguments: with "--diagnose --dump" on the
    // line, dump is still chosen.
    if (std::find(arguments.begin(), arguments.end(), name) != arguments.end()) return mode;
  }
  return Mode::app;
}

int run(Mode mode, const std::vector<std::string>& arguments, std::ostream& out,
        std::ostream& err) {
  // Before any worker thread exists, so that every thread leaves the signals to the handler.
  if (mode != Mode::app) Interruption::handleTerminationSignals();
  switch (mode) {
    case Mode::dump: return DumpCommand::run(arguments, out, err);
    case Mode::diagnose: return DiagnoseCommand::run(arguments, out, err);
    case Mode::testAnalytics: return TestAnalyticsCommand::run(arguments, out, err);
    case Mode::checkUpdate: return CheckUpdateCommand::run(arguments, out, err);
    // The tray app is not run from here; it falls through to exit status 0.
    case Mode::app: break;
  }
  return 0;
}

}  // namespace meterly::CommandLine
