#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::DiagnoseCommand {

// --diagnose [gpt|claude|antigravity] [--probe]. Returns 2 on a usage error, else 0.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace meterly::DiagnoseCommand
