#pragma once

#include <string>

#include "core/model/OfficialRadarSnapshot.h"
#include "core/model/ProviderSnapshot.h"

// The `--dump` texts: a header line, then one line per present item, no trailing line feed.
namespace meterly::DumpText {

std::string snapshot(const ProviderSnapshot& snapshot, Date now);
std::string radar(const OfficialRadarSnapshot& radar);

}  // namespace meterly::DumpText
