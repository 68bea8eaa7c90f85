#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::CheckUpdateCommand {

// --check-update (it takes no arguments): prints the running version and the result of an update
// check. Returns 2 on a usage error (anything after the switch), else 0.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace meterly::CheckUpdateCommand
