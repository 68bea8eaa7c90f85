#include "cli/CheckUpdateCommand.h"

#include <ostream>

namespace meterly::CheckUpdateCommand {

int run(std::ostream& out) {
  out << "更新检查尚未提供。\n";
  return 0;
}

}  // namespace meterly::CheckUpdateCommand
