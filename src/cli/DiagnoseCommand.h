#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace meterly::DiagnoseCommand {

// --diagnose [gpt|claude|antigravity] [--probe]: diagnoses each vendor in turn (its snapshot and
// radar fetched at the same time, an empty IP history, nothing stored) and prints each report
// followed by an empty line. Returns 2 on a usage error, else 0.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace meterly::DiagnoseCommand
