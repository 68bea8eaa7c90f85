/*
 * Turns the --diagnose arguments into a list of vendors, then handles each vendor in turn: its
 * main provider snapshot and its radar snapshot are fetched concurrently, the degradation
 * diagnostics run on both, and the report is printed and flushed before the next vendor starts.
 * The live probe, which spends tokens, runs only when --probe is given.
 */
#include "cli/DiagnoseCommand.h"

#include <algorithm>
#include <future>
#include <optional>
#include <ostream>

#include "base/Ascii.h"
#include "cli/CommandSettings.h"
#include "core/probe/LiveProbeResult.h"
#include "core/util/Shell.h"
#include "platform/Paths.h"
#include "providers/Providers.h"
#include "providers/diagnosis/DiagnosisRun.h"
#include "providers/probe/LiveIQProbe.h"
#include "providers/radar/RadarProvider.h"

namespace meterly::DiagnoseCommand {
namespace {

std::string usage() { return "用法：--diagnose [" + rawValuesJoined<Vendor>("|") + "] [--probe]\n"; }

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const bool probeWanted =
      std::find(arguments.begin(), arguments.end(), "--probe") != arguments.end();
  auto first = std::find(arguments.begin(), arguments.end(), "--diagnose");
  std::vector<std::string> names;
  // Every argument after --diagnose that does not start with a dash is taken as a vendor name, so
  // --probe may stand anywhere; when --diagnose is absent, the loop starts at the end and finds no
  // names.
  for (auto it = first == arguments.end() ? first : first + 1; it < arguments.end(); ++it) {
    if (!it->starts_with("-")) names.push_back(*it);
  }
  std::vector<Vendor> vendors(allCases<Vendor>().begin(), allCases<Vendor>().end());
  if (names.size() > 1) {
    err << usage();
    return 2;
  }
  if (names.size() == 1) {
    // Names are lowercased (ASCII) before matching, so "Claude" picks the same vendor as "claude".
    const auto vendor = fromRawValue<Vendor>(asciiLowercased(names.front()));
    if (!vendor) {
      err << usage();
      return 2;
    }
    vendors = {*vendor};
  }

  const std::optional<std::string> customURL = CommandSettings::customRadarURL();
  const std::string home = Paths::home();
  const Shell::Environment environment = Shell::childEnvironment();

  for (Vendor vendor : vendors) {
    auto snapshot = std::async(std::launch::async, [vendor] {
      return Providers::snapshot(mainKind(vendor), ProviderContext{});
    });
    // The radar task holds customURL by reference; both futures are waited on with get before the
    // iteration ends, so the referenced value outlives the task.
    auto radar = std::async(std::launch::async, [vendor, &customURL] {
      return RadarProvider::fetch(vendor, customURL);
    });
    const ProviderSnapshot fetched = snapshot.get();
    const OfficialRadarSnapshot fetchedRadar = radar.get();

    const auto diagnosis = DegradationDiagnostics::run(
        vendor, fetched, fetchedRadar, {}, std::nullopt, Date::now(), home, environment);
    // The live probe spends the user's tokens: only when asked, after the read-only checks.
    std::optional<LiveProbeResult> probe;
    if (probeWanted) {
      probe = LiveIQProbe::run(vendor, Date::now(),
                               LiveIQProbe::RunOptions{.home = home, .environment = environment});
    }
    out << diagnosis.report.exportText(probe) << "\n\n" << std::flush;
  }
  return 0;
}

}  // namespace meterly::DiagnoseCommand
