#pragma once

#include <iosfwd>

namespace meterly::CheckUpdateCommand {

// --check-update: prints the running version and the result of an update check; returns 0.
int run(std::ostream& out);

}  // namespace meterly::CheckUpdateCommand
