#include "cli/CheckUpdateCommand.h"

#include <exception>
#include <ostream>

#include "core/update/UpdateChecker.h"

namespace meterly::CheckUpdateCommand {

int run(std::ostream& out) {
  out << "当前版本: v" << UpdateChecker::currentVersion() << " (Build "
      << UpdateChecker::currentBuild() << ")\n";
  out << "检查地址: " << UpdateChecker::feedURL() << "\n" << std::flush;
  try {
    const auto update = UpdateChecker::check();
    if (!update) {
      out << "已是最新版本\n";
    } else {
      out << "发现新版本: v" << update->version << " (build: "
          << (update->build ? std::to_string(*update->build) : "-")
          << ", force: " << (update->force ? "true" : "false") << ")\n";
      out << "下载地址: " << update->downloadURL << "\n";
      if (update->releaseNotes) out << "更新说明:\n" << *update->releaseNotes << "\n";
    }
  } catch (const std::exception& error) {
    out << "检查失败: " << error.what() << "\n";
  }
  out << std::flush;
  return 0;
}

}  // namespace meterly::CheckUpdateCommand
