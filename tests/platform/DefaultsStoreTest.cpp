#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "support/TempHome.h"

namespace meterly {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DefaultsStoreTest : public ::testing::Test {
 protected:
  test::TempHome home;
  std::string file = home.path(".config/meterly/defaults.json");

  std::vector<fs::path> corruptCopies() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
      if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
};

TEST_F(DefaultsStoreTest, TypedValuesSurviveANewStoreOnTheSameFile) {
  {
    DefaultsStore store(file);
    EXPECT_TRUE(store.set("flag", true));
    EXPECT_TRUE(store.set("minutes", 15));
    EXPECT_TRUE(store.set("budget", 12.5));
    EXPECT_TRUE(store.set("vendor", "claude"));
    EXPECT_TRUE(store.set("disabled", json::array({"codex", "antigravity"})));
    EXPECT_TRUE(store.set("states", json{{"codex::每周", {{"level", 2}}}}));
    EXPECT_TRUE(store.set("big", std::numeric_limits<std::int64_t>::max()));
  }
  DefaultsStore store(file);
  EXPECT_EQ(store.boolean("flag"), true);
  EXPECT_EQ(store.integer("minutes"), 15);
  EXPECT_EQ(store.number("minutes"), 15.0);  // integers read as numbers too
  EXPECT_EQ(store.number("budget"), 12.5);
  EXPECT_EQ(store.string("vendor"), "claude");
  EXPECT_EQ(store.stringArray("disabled"), (std::vector<std::string>{"codex", "antigravity"}));
  EXPECT_EQ(store.dictionary("states"), (json{{"codex::每周", {{"level", 2}}}}));
  EXPECT_EQ(store.integer("big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(store.value("vendor"), json("claude"));
}

TEST_F(DefaultsStoreTest, ReadsOfTheWrongTypeAreAbsent) {
  home.writeFile(file, R"({"text": "yes", "one": 1, "fraction": 2.5, "whole": 3.0, "huge": 1e300,
                           "mixed": ["a", 1], "list": [], "flag": false, "nothing": null})");
  DefaultsStore store(file);
  EXPECT_EQ(store.boolean("text"), std::nullopt);
  EXPECT_EQ(store.boolean("one"), std::nullopt);
  EXPECT_EQ(store.integer("text"), std::nullopt);
  EXPECT_EQ(store.integer("fraction"), std::nullopt);
  EXPECT_EQ(store.integer("whole"), 3);
  EXPECT_EQ(store.integer("huge"), std::nullopt);
  EXPECT_EQ(store.number("text"), std::nullopt);
  EXPECT_EQ(store.number("huge"), 1e300);
  EXPECT_EQ(store.string("one"), std::nullopt);
  EXPECT_EQ(store.stringArray("mixed"), std::nullopt);
  EXPECT_EQ(store.stringArray("list"), std::vector<std::string>{});
  EXPECT_EQ(store.dictionary("list"), std::nullopt);
  EXPECT_EQ(store.boolean("flag"), false);
  EXPECT_EQ(store.value("nothing"), json(nullptr));
  EXPECT_EQ(store.value("missing"), std::nullopt);
}

TEST_F(DefaultsStoreTest, TwoStoresOnOneFileKeepEachOthersKeys) {
  DefaultsStore app(file), cli(file);
  ASSERT_TRUE(app.set("a", 1));
  EXPECT_EQ(cli.integer("a"), 1);
  ASSERT_TRUE(cli.set("b", 2));
  ASSERT_TRUE(app.set("a", 10));  // app's view is older than the file: it must re-read
  EXPECT_EQ(app.integer("b"), 2);
  ASSERT_TRUE(cli.remove("a"));
  EXPECT_EQ(app.integer("a"), std::nullopt);
  EXPECT_EQ(json::parse(*home.readFile(file)), (json{{"b", 2}}));

  // Many writers at once, each through its own store.
  constexpr int perWriter = 10;
  auto writer = [&](const std::string& prefix) {
    DefaultsStore store(file);
    for (int i = 0; i < perWriter; ++i) ASSERT_TRUE(store.set(prefix + std::to_string(i), i));
  };
  std::thread first(writer, "x"), second(writer, "y"), third(writer, "z");
  first.join();
  second.join();
  third.join();
  json all = json::parse(*home.readFile(file));
  EXPECT_EQ(all.size(), 1u + 3 * perWriter);
  EXPECT_EQ(all["y9"], 9);
}

TEST_F(DefaultsStoreTest, SeesChangesMadeByAnotherProgram) {
  DefaultsStore store(file);
  ASSERT_TRUE(store.set("vendor", "gpt"));
  EXPECT_EQ(store.string("vendor"), "gpt");
  home.writeFile(file, R"({"vendor": "antigravity, edited by hand"})");
  EXPECT_EQ(store.string("vendor"), "antigravity, edited by hand");
  fs::remove(file);
  EXPECT_EQ(store.string("vendor"), std::nullopt);
}

TEST_F(DefaultsStoreTest, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  // Nesting deeper than any real file would exhaust the stack of whoever copies the value.
  const std::string deep =
      "{\"vendor\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& broken : {std::string("{\"vendor\": \"claude\", "),
                                    std::string("[1, 2, 3]"), std::string("\"text\""),
                                    std::string(), std::string("{\"bad\": \"\xff\"}"), deep}) {
    SCOPED_TRACE(broken.substr(0, 40));
    fs::remove_all(fs::path(file).parent_path());
    home.writeFile(file, broken);
    DefaultsStore store(file);
    EXPECT_EQ(store.string("vendor"), std::nullopt);
    auto copies = corruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(home.readFile(copies[0]), broken);  // nothing is lost
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(store.set("vendor", "gpt"));
    EXPECT_EQ(DefaultsStore(file).string("vendor"), "gpt");
  }
}

TEST_F(DefaultsStoreTest, WriteOverAnUnreadableFileKeepsItAsideFirst) {
  DefaultsStore store(file);
  EXPECT_EQ(store.string("vendor"), std::nullopt);  // read while the file is still missing
  home.writeFile(file, "{oops");
  home.writeFile(file + ".corrupt-1", "an older copy");
  ASSERT_TRUE(store.set("vendor", "claude"));
  EXPECT_EQ(json::parse(*home.readFile(file)), (json{{"vendor", "claude"}}));
  EXPECT_EQ(corruptCopies().size(), 2u);
  EXPECT_EQ(home.readFile(file + ".corrupt-1"), "an older copy");
}

TEST_F(DefaultsStoreTest, MakesAPrivateFileInAPrivateFolder) {
  std::string nested = home.path("a/b/defaults.json");
  mode_t oldMask = ::umask(022);
  DefaultsStore store(nested);
  bool stored = store.set("flag", true);
  ::umask(oldMask);
  ASSERT_TRUE(stored);
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(home.path("a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(home.path("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A file written by hand with wider rights becomes private on the next write.
  home.writeFile(nested, "{}", 0644);
  ASSERT_TRUE(store.set("flag", false));
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DefaultsStoreTest, FailedWritesReportFalseAndChangeNothing) {
  home.writeFile("blocker", "a file where a folder should be");
  DefaultsStore blocked(home.path("blocker/defaults.json"));
  EXPECT_FALSE(blocked.set("flag", true));
  EXPECT_EQ(blocked.boolean("flag"), std::nullopt);

  DefaultsStore store(file);
  ASSERT_TRUE(store.set("budget", 5.0));
  EXPECT_FALSE(store.set("budget", std::nan("")));
  EXPECT_FALSE(store.set("list", json::array({1.0, INFINITY})));
  EXPECT_EQ(store.number("budget"), 5.0);
  EXPECT_EQ(store.value("list"), std::nullopt);

  // A folder at the file's place can be neither read nor replaced.
  DefaultsStore folder(home.path(".config"));
  EXPECT_EQ(folder.value("x"), std::nullopt);
  EXPECT_FALSE(folder.set("x", 1));
}

TEST_F(DefaultsStoreTest, StandardStoreFollowsTheConfigFolder) {
  EXPECT_EQ(DefaultsStore::standardPath(), home.configHome() + "/meterly/defaults.json");
  ASSERT_TRUE(DefaultsStore::standard().set("vendor", "claude"));
  EXPECT_EQ(DefaultsStore(file).string("vendor"), "claude");

  test::TempHome other;
  EXPECT_EQ(DefaultsStore::standard().path(), other.configHome() + "/meterly/defaults.json");
  EXPECT_EQ(DefaultsStore::standard().string("vendor"), std::nullopt);
}

}  // namespace
}  // namespace meterly
