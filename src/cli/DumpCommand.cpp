#include "cli/DumpCommand.h"

#include <algorithm>
#include <ostream>

#include "base/OutsideText.h"
#include "cli/CommandSettings.h"
#include "cli/DumpText.h"
#include "providers/Providers.h"
#include "providers/Sources.h"
#include "providers/radar/RadarProvider.h"

namespace meterly::DumpCommand {

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  auto first = std::find(arguments.begin(), arguments.end(), "--dump");
  std::vector<std::string> rest(first == arguments.end() ? first : first + 1, arguments.end());

  std::vector<ProviderKind> kinds(allCases<ProviderKind>().begin(),
                                  allCases<ProviderKind>().end());
  const bool named = !rest.empty();
  if (named) {
    auto kind = rest.size() == 1 ? fromRawValue<ProviderKind>(rest.front()) : std::nullopt;
    if (!kind) {
      err << "用法：--dump [" << rawValuesJoined<ProviderKind>("|") << "]\n";
      return 2;
    }
    kinds = {*kind};
  }

  ProviderContext ctx;
  // The keyring is asked only for the secrets of the sources dumped.
  for (ProviderKind kind : kinds) {
    if (!sourceTraits(kind).hasSecret()) continue;
    if (std::optional<std::string> secret = Sources::lookupSecret(kind).value) {
      ctx.secrets[kind] = std::move(*secret);
    }
  }
  ctx.anthropicBudget = CommandSettings::anthropicBudget();

  // The texts hold outside text, cleaned where it entered; cleaned once more for the terminal.
  for (ProviderKind kind : kinds) {
    const ProviderSnapshot snapshot = Providers::snapshot(kind, ctx);
    out << cleanOutsideLines(DumpText::snapshot(snapshot, Date::now())) << "\n\n" << std::flush;
    if (named) return snapshot.state == SnapshotState::ok ? 0 : 1;
  }

  // Without a kind the radar of every vendor follows.
  const std::optional<std::string> customURL = CommandSettings::customRadarURL();
  for (Vendor vendor : allCases<Vendor>()) {
    out << cleanOutsideLines(DumpText::radar(RadarProvider::fetch(vendor, customURL))) << "\n\n"
        << std::flush;
  }
  return 0;
}

}  // namespace meterly::DumpCommand
