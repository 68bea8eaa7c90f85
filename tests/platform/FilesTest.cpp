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

}  // namespace
}  // namespace meterly
