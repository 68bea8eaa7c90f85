#include "support/FakeExecutable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace meterly::test {

FakeExecutable::FakeExecutable(bool prepend) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  std::string pattern = base + "/meterly-bin-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  dir_ = buffer.data();
  if (prepend) prependToPath();
}

FakeExecutable::~FakeExecutable() {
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
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + temp);
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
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
