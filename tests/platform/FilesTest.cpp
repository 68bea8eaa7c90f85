#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TempHome.h"

namespace meterly {
namespace {

TEST(FilesTest, ReadsRegularFilesUpToTheLimit) {
  test::TempHome home;
  const std::string text = "{\"k\": \"值\"}\n";
  EXPECT_EQ(Files::readRegularFile(home.writeFile("a.json", text)), text);
  EXPECT_EQ(Files::readRegularFile(home.writeFile("empty", "")), "");

  const std::string limit(Files::configFileLimit, 'x');
  EXPECT_EQ(Files::readRegularFile(home.writeFile("limit", limit))->size(), limit.size());
  EXPECT_FALSE(Files::readRegularFile(home.writeFile("larger", limit + "x")));
  EXPECT_FALSE(Files::readRegularFile(home.writeFile("small-limit", "12345"), 4));
}

TEST(FilesTest, AnythingElseReadsAsAbsent) {
  test::TempHome home;
  EXPECT_FALSE(Files::readRegularFile(home.path("missing")));
  EXPECT_FALSE(Files::readRegularFile(home.home()));  // a folder
  EXPECT_FALSE(Files::readRegularFile("/dev/null"));  // a device

  // A FIFO nobody writes to would block a plain open() for ever.
  const std::string fifo = home.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Files::readRegularFile(fifo));
}

TEST(FilesTest, ReadTellsWhatItFound) {
  test::TempHome home;
  using Status = Files::ReadResult::Status;
  const std::string file = home.writeFile("a.txt", "0123456789");
  const std::string link = home.path("link");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const std::string fifo = home.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::string path;
    Files::ReadOptions options;
    Status status;
    std::string text;
  };
  const Case cases[] = {
      {"whole file", file, {}, Status::ok, "0123456789"},
      {"through a link", link, {}, Status::ok, "0123456789"},
      {"link refused", link, {.followLinks = false}, Status::failed, ""},
      {"too large", file, {.maxBytes = 9}, Status::tooLarge, ""},
      {"cut at the limit", file, {.maxBytes = 4, .cutAtLimit = true}, Status::ok, "0123"},
      {"missing", home.path("missing"), {}, Status::missing, ""},
      {"folder", home.home(), {}, Status::notRegular, ""},
      {"FIFO", fifo, {}, Status::notRegular, ""},
      {"device", "/dev/zero", {.cutAtLimit = true}, Status::notRegular, ""},
  };
  for (const Case& c : cases) {
    const Files::ReadResult read = Files::read(c.path, c.options);
    EXPECT_EQ(read.status, c.status) << c.name;
    EXPECT_EQ(read.text, c.text) << c.name;
  }
  EXPECT_EQ(Files::read(file).info.st_size, 10);
}

}  // namespace
}  // namespace meterly
