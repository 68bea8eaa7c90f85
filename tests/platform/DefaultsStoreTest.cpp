#include "platform/DefaultsStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/UniqueFd.h"
#include "platform/Files.h"

#include "support/Processes.h"
#include "support/ReadOnlyFolder.h"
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
    // The name it was kept under is told once.
    EXPECT_EQ(store.takeKeptAside(), std::vector<std::string>{copies[0].string()});
    EXPECT_TRUE(store.takeKeptAside().empty());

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
  const std::vector<std::string> kept = store.takeKeptAside();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0], file + ".corrupt-1");
  EXPECT_EQ(home.readFile(kept[0]), "{oops");
  EXPECT_EQ(home.readFile(file + ".corrupt-1"), "an older copy");
}

TEST_F(DefaultsStoreTest, MakesAPrivateFileInAPrivateFolder) {
  std::string nested = home.path("a/b/defaults.json");
  mode_t oldMask = ::umask(022);
  DefaultsStore store(nested);
  const bool stored = static_cast<bool>(store.set("flag", true));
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

TEST_F(DefaultsStoreTest, AFailedWriteSaysWhy) {
  using Failure = DefaultsStore::Failure;
  DefaultsStore store(file);
  ASSERT_TRUE(store.set("vendor", "gpt"));
  EXPECT_EQ(store.set("pad", std::string(Files::configFileLimit, 'x')).failure, Failure::tooLarge);
  EXPECT_EQ(store.set("budget", std::nan("")).failure, Failure::notStorable);
  home.writeFile("blocker", "a file where a folder should be");
  EXPECT_EQ(DefaultsStore(home.path("blocker/defaults.json")).set("flag", true).failure, Failure::other);

  // A folder the user may not write (root may write anywhere, so a plain user tries).
  const std::string folder = Files::parentOf(file);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  for (std::string up = Files::parentOf(folder); up.size() >= home.root().size(); up = Files::parentOf(up)) {
    ASSERT_EQ(::chmod(up.c_str(), 0755), 0) << up;
  }
  const int outcome = [&] {
    if (::geteuid() != 0) return static_cast<int>(store.set("vendor", "claude").failure);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      ::_exit(static_cast<int>(DefaultsStore(file).set("vendor", "claude").failure));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }();
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(outcome, static_cast<int>(Failure::permission));
  EXPECT_EQ(store.string("vendor"), "gpt");
}

TEST_F(DefaultsStoreTest, OversizedFileIsKeptAsideUnreadAndWritesStayUnderTheCap) {
  const std::string big = R"({"vendor": "claude", "pad": ")" +
                          std::string(Files::configFileLimit, 'x') + "\"}";
  home.writeFile(file, big);
  DefaultsStore store(file);
  EXPECT_EQ(store.string("vendor"), std::nullopt);
  ASSERT_EQ(corruptCopies().size(), 1u);
  EXPECT_EQ(fs::file_size(corruptCopies()[0]), big.size());
  EXPECT_FALSE(fs::exists(file));

  // A sparse file of gigabytes is set aside as fast, without being read into memory.
  fs::remove(corruptCopies()[0]);
  {
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::ftruncate(fd.get(), off_t{3} << 30), 0);
  }
  EXPECT_EQ(DefaultsStore(file).string("vendor"), std::nullopt);
  ASSERT_EQ(corruptCopies().size(), 1u);
  EXPECT_EQ(fs::file_size(corruptCopies()[0]), std::uintmax_t{3} << 30);

  // A value that would make the file too big to read back is not stored.
  ASSERT_TRUE(store.set("vendor", "gpt"));
  EXPECT_FALSE(store.set("pad", std::string(Files::configFileLimit, 'x')));
  EXPECT_EQ(json::parse(*home.readFile(file)), (json{{"vendor", "gpt"}}));
}

TEST_F(DefaultsStoreTest, TemporaryFilesOfInterruptedWritesAreRemoved) {
  const std::string folder = fs::path(file).parent_path();
  home.writeFile(file, R"({"vendor": "claude"})");
  const std::string ours = file + std::string(Files::temporaryInfix);
  const std::vector<std::string> stale = {ours + "a1B2c3", ours + "ZZZZZZ"};
  // Only names with our mark are ours: not the user's backup, nor another program's file.
  const std::string otherFile = folder + "/other.json" + std::string(Files::temporaryInfix);
  const std::vector<std::string> others = {
      ours + "short",      ours + "toolong7",    ours + "a_b-c.",     otherFile + "a1B2c3",
      file + ".corrupt-1", file + ".tmp-a1B2c3", file + ".tmp-backup"};
  for (const auto& path : stale) home.writeFile(path, "{\"half\": ");
  for (const auto& path : others) home.writeFile(path, "not ours");

  // While another program holds the lock, a write may be under way: its file stays.
  {
    const UniqueFd held(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    DefaultsStore early(file);
    for (const auto& path : stale) EXPECT_TRUE(fs::exists(path)) << path;
  }
  DefaultsStore store(file);  // at start
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : others) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(store.string("vendor"), "claude");

  home.writeFile(stale[0], "{");
  ASSERT_TRUE(store.set("vendor", "gpt"));  // before a write
  EXPECT_FALSE(fs::exists(stale[0]));
}

// Files beside the file written that only look like our temporary files (the user's own
// "defaults.json.tmp-backup", another program's "defaults.json.tmp-ABC123") stay byte for byte,
// in the dotfiles folder a link leads to as in our own; one left by our own interrupted write
// goes.
TEST_F(DefaultsStoreTest, AWriteRemovesNoFileBesideItThatIsNotOurs) {
  fs::create_directories(fs::path(file).parent_path());
  struct Case {
    const char* name;
    std::string target;  // the file written: the settings file, or the one its link leads to
  };
  const Case cases[] = {
      {"a link into dotfiles", home.path("dotfiles/defaults.json")},
      {"the settings file", file},
  };
  static constexpr char raw[] = "{\"vendor\": \"gpt\"}\n\0\xff\r\n";
  const std::string bytes(raw, sizeof raw - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home.path("dotfiles"));
    fs::remove_all(fs::path(file).parent_path());
    fs::create_directories(fs::path(file).parent_path());
    home.writeFile(c.target, R"({"vendor": "claude"})", 0644);
    if (c.target != file) fs::create_symlink(c.target, file);
    const std::vector<std::string> neighbours = {c.target + ".tmp-backup",
                                                 c.target + ".tmp-ABC123"};
    for (const auto& path : neighbours) home.writeFile(path, bytes, 0600);
    const std::string leftover = c.target + std::string(Files::temporaryInfix) + "a1B2c3";
    home.writeFile(leftover, "{\"half\": ");

    DefaultsStore store(file);
    ASSERT_TRUE(store.set("minutes", 7));
    EXPECT_EQ(json::parse(*home.readFile(c.target)), (json{{"vendor", "claude"}, {"minutes", 7}}));
    for (const auto& path : neighbours) EXPECT_EQ(home.readFile(path), bytes) << path;
    EXPECT_FALSE(fs::exists(leftover));
  }
}

// An editor or a shell rewriting the file in place (`cat > defaults.json`, an editor that keeps
// the link) leaves it empty for a moment. The store looks once more before it calls the file
// unreadable: a file whole by then keeps its link and every setting, and a write adds its key to
// them. One still unreadable then is kept aside as before.
TEST_F(DefaultsStoreTest, AFileCaughtWhileItIsRewrittenIsReadAgainBeforeItCountsAsUnreadable) {
  const std::string settings = R"({"vendor": "claude", "minutes": 7})";
  struct Case {
    const char* name;
    bool linked;      // the settings file is a link into dotfiles
    bool write;       // the first use is a write rather than a read
    bool wholeLater;  // the rewrite is over at the second look
  };
  const Case cases[] = {
      {"a link, read", true, false, true},
      {"a link, written", true, true, true},
      {"a plain file, read", false, false, true},
      {"a plain file, written", false, true, true},
      {"a link, still empty", true, false, false},
      {"a plain file, still empty", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home.path("dotfiles"));
    fs::remove_all(fs::path(file).parent_path());
    fs::create_directories(fs::path(file).parent_path());
    const std::string target = c.linked ? home.path("dotfiles/meterly.json") : file;
    home.writeFile(target, "", 0644);  // truncated, not yet written again
    if (c.linked) fs::create_symlink(target, file);

    int looks = 0;
    DefaultsStore store(file, [&] {
      ++looks;
      if (c.wholeLater) test::writeWholeFile(file, settings, 0644);  // in place, through the link
    });
    if (c.write) {
      ASSERT_TRUE(store.set("flag", true));
    } else {
      EXPECT_EQ(store.string("vendor"),
                c.wholeLater ? std::optional<std::string>("claude") : std::nullopt);
    }
    EXPECT_EQ(looks, 1);
    if (!c.wholeLater) {
      const std::vector<fs::path> kept = corruptCopies();
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(kept[0])), c.linked);
      EXPECT_EQ(home.readFile(kept[0]), "");
      continue;
    }
    EXPECT_TRUE(corruptCopies().empty());
    EXPECT_TRUE(store.takeKeptAside().empty());
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), c.linked);
    if (c.linked) {
      EXPECT_EQ(fs::read_symlink(file), target);
    }
    json expected = json::parse(settings);
    if (c.write) expected["flag"] = true;
    EXPECT_EQ(json::parse(*home.readFile(target)), expected);
    EXPECT_EQ(store.integer("minutes"), 7);
    EXPECT_EQ(looks, 1);
  }
}

// The settings folder, or the folder its link leads to, on a read-only file system: a write says
// that, not that permission is missing, and changes nothing.
TEST_F(DefaultsStoreTest, AWriteOnAReadOnlyFileSystemSaysSo) {
  struct Case {
    const char* name;
    bool linked;
  };
  for (const Case& c :
       {Case{"the settings folder", false}, Case{"the folder a link leads to", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home.path("dotfiles"));
    fs::remove_all(fs::path(file).parent_path());
    fs::create_directories(fs::path(file).parent_path());
    const std::string target = c.linked ? home.path("dotfiles/meterly.json") : file;
    home.writeFile(target, R"({"vendor": "claude"})", 0644);
    if (c.linked) fs::create_symlink(target, file);
    DefaultsStore store(file);
    ASSERT_TRUE(store.set("minutes", 7));  // the lock file is there already

    const test::ReadOnlyFolder readOnly(Files::parentOf(target));
    if (!readOnly.made()) GTEST_SKIP() << "no mount namespace here (it takes CAP_SYS_ADMIN)";
    EXPECT_EQ(store.set("vendor", "gpt").failure, DefaultsStore::Failure::readOnly);
    EXPECT_EQ(store.string("vendor"), "claude");
    EXPECT_EQ(json::parse(*home.readFile(target)), (json{{"vendor", "claude"}, {"minutes", 7}}));
  }
}

// Settings kept with other dotfiles: the link is read and written through. A write replaces the
// file it finally leads to, in that file's own folder, keeping its permissions; every link stays
// the same link, and two stores on the link keep each other's keys.
TEST_F(DefaultsStoreTest, ALinkIsReadAndWrittenThroughAndStaysTheSameLink) {
  const std::string dotfiles = home.path("dotfiles");
  const std::string folder = fs::path(file).parent_path();
  fs::create_directories(folder);
  struct Case {
    const char* name;
    std::string target;  // as written in the link
    std::string real;    // the file it finally leads to
    std::string chain;   // a link between the two, "" for none
  };
  const Case cases[] = {
      {"absolute link", dotfiles + "/meterly.json", dotfiles + "/meterly.json", ""},
      {"relative link", "../../dotfiles/rel.json", dotfiles + "/rel.json", ""},
      {"link to a link", file + ".chain", dotfiles + "/chained.json", file + ".chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dotfiles);
    fs::remove(file);
    fs::remove(file + ".chain");
    home.writeFile(c.real, R"({"vendor": "claude", "minutes": 7})", 0644);
    if (!c.chain.empty()) fs::create_symlink(c.real, c.chain);
    fs::create_symlink(c.target, file);

    DefaultsStore store(file);
    DefaultsStore other(file);
    EXPECT_EQ(store.string("vendor"), "claude");
    ASSERT_TRUE(store.set("vendor", "gpt"));
    ASSERT_TRUE(other.set("minutes", 8));
    EXPECT_EQ(store.integer("minutes"), 8);
    EXPECT_EQ(other.string("vendor"), "gpt");

    // The same links, and the file behind them holds the old keys and the new.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(fs::read_symlink(file), c.target);
    if (!c.chain.empty()) {
      EXPECT_EQ(fs::read_symlink(c.chain), c.real);
    }
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(c.real)));
    EXPECT_EQ(json::parse(*home.readFile(c.real)), (json{{"vendor", "gpt"}, {"minutes", 8}}));
    struct stat st {};
    ASSERT_EQ(::stat(c.real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(DefaultsStore(file).string("vendor"), "gpt");

    // Nothing else stands beside either end: no temporary file, nothing kept aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    EXPECT_TRUE(corruptCopies().empty());
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "defaults.json" || name == "defaults.json.lock" ||
                  name == "defaults.json.chain")
          << name;
    }
  }
}

// A link that leads nowhere: nothing is made at its other end. Reads find nothing and leave it;
// the first write keeps the link aside, as one to an unreadable file, and makes a file of ours.
TEST_F(DefaultsStoreTest, ALinkThatLeadsNowhereIsKeptAsideAtTheFirstWrite) {
  const std::string target = home.path("dotfiles/new/later.json");
  fs::create_directories(fs::path(file).parent_path());
  fs::create_symlink(target, file);

  DefaultsStore store(file);
  EXPECT_EQ(store.string("vendor"), std::nullopt);
  ASSERT_TRUE(store.remove("vendor"));  // nothing to write: nothing moves
  EXPECT_EQ(fs::read_symlink(file), target);
  EXPECT_TRUE(corruptCopies().empty());

  ASSERT_TRUE(store.set("vendor", "gpt"));
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(json::parse(*home.readFile(file)), (json{{"vendor", "gpt"}}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(home.path("dotfiles")));

  const std::vector<fs::path> kept = corruptCopies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::read_symlink(kept[0]), target);
  EXPECT_EQ(store.takeKeptAside(), std::vector<std::string>{kept[0].string()});
}

// A link that cannot be followed, or leads to a file its owner made read-only: the write is
// refused, saying why, and the link, the file and the folders stay as they are.
TEST_F(DefaultsStoreTest, ALinkThatCannotBeWrittenThroughIsLeftAsItIs) {
  using Failure = DefaultsStore::Failure;
  const std::string dotfiles = home.path("dotfiles");
  fs::create_directories(fs::path(file).parent_path());
  struct Case {
    const char* name;
    std::function<std::string()> make;  // makes the link's other end, gives what the link holds
    Failure failure;
  };
  const Case cases[] = {
      {"a loop of links",
       [&] {
         fs::create_symlink(file, dotfiles + "/loop.json");
         return dotfiles + "/loop.json";
       },
       Failure::other},
      {"a read-only file",
       [&] { return home.writeFile(dotfiles + "/meterly.json", R"({"vendor": "claude"})", 0444); },
       Failure::permission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dotfiles);
    fs::remove(file);
    fs::create_directories(dotfiles);
    const std::string target = c.make();
    fs::create_symlink(target, file);
    const auto before = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dotfiles)) names.push_back(entry.path());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> dotfilesBefore = before();
    const std::optional<std::string> content = home.readFile(dotfiles + "/meterly.json");

    const test::WithoutPermissionOverride asAnyUser;
    EXPECT_EQ(DefaultsStore(file).set("vendor", "gpt").failure, c.failure);
    EXPECT_EQ(fs::read_symlink(file), target);
    EXPECT_EQ(before(), dotfilesBefore);
    EXPECT_EQ(home.readFile(dotfiles + "/meterly.json"), content);
    EXPECT_TRUE(corruptCopies().empty());
  }
}

// A folder, a FIFO or a device where the file should be, or behind its link: neither read (a FIFO
// never holds a read or a write up) nor replaced, and a write says the file is not a regular one.
TEST_F(DefaultsStoreTest, SomethingThatIsNoRegularFileIsLeftAsItIsAndAWriteSaysSo) {
  const std::string dotfiles = home.path("dotfiles");
  fs::create_directories(fs::path(file).parent_path());
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const auto fifoAt = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const Case cases[] = {
      {"a FIFO", [&] { fifoAt(file); }},
      {"a folder", [&] { fs::create_directory(file); }},
      {"a link to a FIFO",
       [&] {
         fifoAt(dotfiles + "/fifo");
         fs::create_symlink(dotfiles + "/fifo", file);
       }},
      {"a link to a folder", [&] { fs::create_symlink(dotfiles, file); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dotfiles);
    fs::remove_all(file);
    fs::create_directories(dotfiles);
    c.make();
    const fs::file_status status = fs::symlink_status(file);

    DefaultsStore store(file);
    EXPECT_EQ(store.string("vendor"), std::nullopt);
    EXPECT_EQ(store.set("vendor", "gpt").failure, DefaultsStore::Failure::notRegular);
    EXPECT_EQ(store.remove("vendor").failure, DefaultsStore::Failure::notRegular);
    EXPECT_EQ(fs::symlink_status(file).type(), status.type());
    EXPECT_TRUE(corruptCopies().empty());
    EXPECT_TRUE(store.takeKeptAside().empty());
  }
  fs::remove_all(file);
}

// An unreadable file behind the link: the link itself is kept aside beside it, still leading to
// the same file, which keeps its name and content; the store starts empty and says so.
TEST_F(DefaultsStoreTest, AnUnreadableFileBehindALinkIsKeptAsideAsTheLinkItself) {
  const std::string dotfiles = home.path("dotfiles");
  fs::create_directories(fs::path(file).parent_path());
  const std::string notes = "# my notes, not JSON\n";
  const std::string big(Files::configFileLimit + 1, ' ');
  struct Case {
    const char* name;
    std::string content;
    bool writeFirst;  // the first call is a write rather than a read
  };
  const Case cases[] = {
      {"not JSON, read", notes, false},
      {"not JSON, written", notes, true},
      {"a JSON list", "[1, 2]", false},
      {"too large", big, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dotfiles);
    for (const fs::path& copy : corruptCopies()) fs::remove(copy);
    fs::remove(file);
    const std::string target = home.writeFile(dotfiles + "/notes.txt", c.content, 0644);
    fs::create_symlink(target, file);

    DefaultsStore store(file);
    if (c.writeFirst) {
      ASSERT_TRUE(store.set("vendor", "claude"));
      EXPECT_EQ(json::parse(*home.readFile(file)), (json{{"vendor", "claude"}}));
    } else {
      EXPECT_EQ(store.string("vendor"), std::nullopt);
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
    EXPECT_EQ(home.readFile(target), c.content);
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);

    const std::vector<fs::path> kept = corruptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(kept[0]));
    EXPECT_EQ(fs::read_symlink(kept[0]), target);
    EXPECT_EQ(store.takeKeptAside(), std::vector<std::string>{kept[0].string()});
  }
}

TEST_F(DefaultsStoreTest, ALinkAtTheLockFileIsNeverFollowed) {
  fs::create_directories(fs::path(file).parent_path());
  const std::string victim = home.path("victim");
  fs::create_symlink(victim, file + ".lock");
  DefaultsStore store(file);
  EXPECT_FALSE(store.set("vendor", "gpt"));
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_FALSE(fs::exists(file));
}

// How many requests wait for a lock on the file with inode `inode`, as /proc/locks lists them.
int lockWaiters(ino_t inode) {
  const auto text = Files::read("/proc/locks", {.maxBytes = 1 << 20, .cutAtLimit = true}).text;
  const std::string mark = ":" + std::to_string(inode) + " ";
  int count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    if (line.find("->") != std::string_view::npos && line.find(mark) != std::string_view::npos) {
      ++count;
    }
    at = end + 1;
  }
  return count;
}

// Waits (up to a few seconds) until `count` requests wait for the lock.
void awaitLockWaiters(ino_t inode, int count) {
  for (int i = 0; i < 500 && lockWaiters(inode) < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(DefaultsStoreTest, WritersAreServedInTurn) {
  // Another program holds the lock; our writer comes, then a third program. When the lock is
  // let go, the writer that came first goes first. (A writer that only looks now and then loses
  // to everyone who waits in the queue, for as long as others keep writing.)
  DefaultsStore store(file);
  ASSERT_TRUE(store.set("vendor", "claude"));
  const std::string lockFile = file + ".lock";
  struct stat st {};
  ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);

  UniqueFd holder(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
  bool written = false;
  std::thread writer([&] { written = static_cast<bool>(store.set("vendor", "gpt")); });
  awaitLockWaiters(st.st_ino, 1);

  std::optional<std::string> seenByLater;
  std::thread later([&] {
    const UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC));
    if (::flock(fd.get(), LOCK_EX) != 0) return;
    seenByLater = DefaultsStore(file).string("vendor");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  awaitLockWaiters(st.st_ino, 2);
  holder.reset();
  writer.join();
  later.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(seenByLater, "gpt");
}

TEST_F(DefaultsStoreTest, AWriterGivesUpWhenTheLockIsNeverFreed) {
  DefaultsStore store(file);
  ASSERT_TRUE(store.set("vendor", "claude"));
  {
    const UniqueFd held(::open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    EXPECT_EQ(store.set("vendor", "gpt").failure, DefaultsStore::Failure::busy);  // after its 5 s
    EXPECT_EQ(store.string("vendor"), "claude");
  }
  // The waiter it left lets go of the lock once it gets it: the next write goes through.
  EXPECT_TRUE(store.set("vendor", "gpt"));
  EXPECT_EQ(store.string("vendor"), "gpt");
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
