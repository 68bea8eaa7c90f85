#include "support/FakeExecutable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace meterly::test {

FakeExecutable::FakeExecutable(bool prepend) {
  if (prepend) requireNoOtherThreads("FakeExecutable");
  dir_ = makeTempFolder("meterly-bin");
  if (prepend) prependToPath();
}

FakeExecutable::FakeExecutable(InFolder folder) : dir_(std::move(folder.dir)), owned_(false) {
  std::filesystem::create_directories(dir_);
}

FakeExecutable::~FakeExecutable() {
  if (!owned_) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string FakeExecutable::script(const std::string& name, const std::string& body, mode_t mode) {
  std::string full = dir_ + "/" + name;
  std::string text = "#!/bin/sh\n" + body;
  if (text.back() != '\n') text.push_back('\n');
  // Written aside and renamed, with close-on-exec, so that no child started meanwhile holds the
  // file open for writing (exec would then fail with "text file busy").
  std::string temp = full + ".tmp";
  writeWholeFile(temp, text, mode);
  if (::rename(temp.c_str(), full.c_str()) != 0) throw std::runtime_error("cannot rename " + temp);
  return full;
}

void FakeExecutable::prependToPath() {
  const char* old = std::getenv("PATH");
  std::string path = dir_;
  if (old && *old) path += std::string(":") + old;
  env_.set("PATH", path);
}

}  // namespace meterly::test
