#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::DumpCommand {

// --dump [codex|claude|anthropicAPI|antigravity]: prints the snapshot text of one kind or of all
// four. Returns 2 on a usage error, 1 when a named kind's snapshot is not ok, else 0.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace meterly::DumpCommand
