#include "cli/CheckUpdateCommand.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "core/update/UpdateChecker.h"

namespace meterly::CheckUpdateCommand {

// The feed's texts were cleaned where they entered (UpdateChecker::evaluate) and the failures'
// descriptions are our own texts or cleaned snippets: all are printed as they are.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const auto first = std::find(arguments.begin(), arguments.end(), "--check-update");
  if (first != arguments.end() && first + 1 != arguments.end()) {
    err << "用法：--check-update\n";
    return 2;
  }
  out << "当前版本: v" << UpdateChecker::currentVersion() << " (Build "
      << UpdateChecker::currentBuild() << ")\n";
  // Without a site there is nothing to ask: the check is not available, which is no failure.
  if (!UpdateChecker::siteConfigured()) {
    out << "检查地址: " << UpdateChecker::noSiteText << "\n暂不可用\n" << std::flush;
    return 0;
  }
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
