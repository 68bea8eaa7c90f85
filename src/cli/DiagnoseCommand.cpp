#include "cli/DiagnoseCommand.h"

#include <algorithm>
#include <ostream>

#include "core/model/ProviderKind.h"
#include "base/Ascii.h"

namespace meterly::DiagnoseCommand {

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  auto first = std::find(arguments.begin(), arguments.end(), "--diagnose");
  std::vector<std::string> names;
  for (auto it = first == arguments.end() ? first : first + 1; it < arguments.end(); ++it) {
    if (!it->starts_with("-")) names.push_back(*it);
  }
  if (names.size() > 1) {
    err << "用法：--diagnose [gpt|claude|antigravity] [--probe]\n";
    return 2;
  }
  if (names.size() == 1) {
    if (!fromRawValue<Vendor>(asciiLowercased(names.front()))) {
      err << "用法：--diagnose [gpt|claude|antigravity] [--probe]\n";
      return 2;
    }
  }
  out << "诊断功能尚未提供。\n";
  return 0;
}

}  // namespace meterly::DiagnoseCommand
