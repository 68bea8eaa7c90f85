#include "core/util/Shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/FakeExecutable.h"
#include "support/Processes.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  test::FakeExecutable bin;
};

TEST_F(ShellTest, ReturnsExitStatusAndBothStreams) {
  auto tool = bin.script("tool", "echo \"out $1 $2\"\necho 'err' >&2\nexit 3\n");
  auto result = Shell::run(tool, {"a b", "$HOME"}, 5);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 3);
  EXPECT_EQ(result->stdoutText, "out a b $HOME\n");  // arguments are passed as they are
  EXPECT_EQ(result->stderrText, "err\n");
  EXPECT_FALSE(result->timedOut);
}

TEST_F(ShellTest, StandardInputIsAtEndOfFile) {
  auto tool = bin.script("reader", "cat\necho done\n");
  auto result = Shell::run(tool, {}, 5);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdoutText, "done\n");
}

TEST_F(ShellTest, DrainsAMegabyteOnEachStreamWithoutDeadlock) {
  auto tool = bin.script("loud", "head -c 1048576 /dev/zero | tr '\\0' o\n"
                                 "head -c 1048576 /dev/zero | tr '\\0' e >&2\n"
                                 "head -c 1048576 /dev/zero | tr '\\0' O\n");
  auto result = Shell::run(tool, {}, 30);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(result->stdoutText, std::string(1048576, 'o') + std::string(1048576, 'O'));
  EXPECT_EQ(result->stderrText, std::string(1048576, 'e'));
}

TEST_F(ShellTest, KeepsOnlyTheCapOfAHugeStreamAndStillFinishes) {
  auto tool = bin.script("flood", "head -c 6291456 /dev/zero | tr '\\0' x\necho tail >&2\n");
  auto result = Shell::run(tool, {}, 30);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(result->stdoutText.size(), Shell::outputCap);
  EXPECT_EQ(result->stderrText, "tail\n");
}

TEST_F(ShellTest, InvalidUtf8IsReplaced) {
  auto tool = bin.script("bytes", "printf 'a\\377b\\342\\202c\\342\\202\\254'\n");
  auto result = Shell::run(tool, {}, 5);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdoutText, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xE2\x82\xAC");
}

TEST_F(ShellTest, ChildPastTheLimitIsTerminated) {
  auto tool = bin.script("slow", "echo started\nsleep 30\necho never\n");
  auto result = Shell::run(tool, {}, 1);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->status, SIGTERM);
  EXPECT_EQ(result->stdoutText, "started\n");  // what came before the limit is kept
}

TEST_F(ShellTest, ChildIgnoringTerminationIsKilled) {
  auto tool = bin.script("stubborn", "trap '' TERM\nsleep 30\n");
  auto result = Shell::run(tool, {}, 0.5);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->status, SIGKILL);
}

TEST_F(ShellTest, WhatTheChildLeftRunningEndsWithIt) {
  // Background jobs that hold the pipes, one of them deaf to SIGTERM: the call neither waits for
  // them (its limit is far off) nor leaves them running.
  struct Case {
    const char* name;
    const char* job;
  };
  const Case cases[] = {
      {"plain", "sleep 300"},
      {"ignoring SIGTERM", "sh -c \"trap '' TERM; exec sleep 300\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tool = bin.script("spawner", std::string(c.job) + " &\necho $!\n");
    auto result = Shell::run(tool, {}, 20);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->timedOut);
    EXPECT_EQ(result->status, 0);
    const pid_t job = std::atoi(result->stdoutText.c_str());
    ASSERT_GT(job, 0);
    EXPECT_TRUE(test::endsWithin(job, std::chrono::seconds(60)));  // it would sleep 300 s
    ::kill(job, SIGKILL);
  }
}

TEST_F(ShellTest, ChildThatCannotStartGivesNoResult) {
  auto plainFile = bin.script("not-executable", "echo hi\n", 0644);
  auto noInterpreter = bin.dir() + "/bare";
  std::ofstream(noInterpreter) << "no interpreter line\n";
  std::filesystem::permissions(noInterpreter, std::filesystem::perms::owner_all);
  for (const auto& path : {std::string("/nonexistent/tool"), plainFile, bin.dir(), noInterpreter}) {
    EXPECT_FALSE(Shell::run(path, {}, 5)) << path;
  }
  EXPECT_FALSE(Shell::run(bin.script("ok", "exit 0\n"), {}, 5, "/nonexistent/dir"));
}

TEST_F(ShellTest, GivenEnvironmentIsExactlyWhatTheChildSees) {
  auto result = Shell::run("/usr/bin/env", {}, 5, std::nullopt, Shell::Environment{{"ONLY", "one"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdoutText, "ONLY=one\n");  // no PATH, nothing of ours
}

TEST_F(ShellTest, InheritedEnvironmentLeavesOutOurSecrets) {
  test::ScopedEnv env;
  env.set("ANTHROPIC_ADMIN_KEY", "sk-ant-admin-secret");
  env.set("GA4_API_SECRET", "ga4-secret");
  env.set("METERLY_SHELL_PROBE", "seen");
  auto tool = bin.script(
      "env", "echo \"${ANTHROPIC_ADMIN_KEY-absent} ${GA4_API_SECRET-absent} $METERLY_SHELL_PROBE\"\n");
  auto result = Shell::run(tool, {}, 5);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdoutText, "absent absent seen\n");
  EXPECT_FALSE(Shell::childEnvironment().contains("ANTHROPIC_ADMIN_KEY"));
  EXPECT_FALSE(Shell::childEnvironment().contains("GA4_API_SECRET"));
}

TEST_F(ShellTest, RunsInTheGivenDirectory) {
  test::TempHome home;
  auto tool = bin.script("where", "pwd\n");
  auto result = Shell::run(tool, {}, 5, home.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdoutText, std::filesystem::canonical(home.root()).string() + "\n");
}

TEST_F(ShellTest, RunAsyncDeliversTheResult) {
  auto tool = bin.script("hello", "echo \"hi $1\"\n");
  auto first = Shell::runAsync(tool, {"one"}, 5);
  auto second = Shell::runAsync(tool, {"two"}, 5);
  auto a = first.get(), b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->stdoutText, "hi one\n");
  EXPECT_EQ(b->stdoutText, "hi two\n");
  EXPECT_FALSE(Shell::runAsync("/nonexistent/tool", {}, 5).get());
}

TEST_F(ShellTest, FoldersOthersCouldWriteAreNotSearched) {
  // The folder bin.dir() lies in one of our own 0700 folders; only its own mode and owner count.
  bin.script("tool", "exit 0\n");
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
    bool searched;
  };
  const Case cases[] = {
      {"ours", 0755, false, true},
      {"group-writable", 0775, false, true},
      {"world-writable", 0777, false, false},
      {"world-writable with the sticky bit", 01777, false, true},
      {"another user's", 0755, true, false},
      {"another user's with the sticky bit", 01777, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && ::chown(bin.dir().c_str(), 65534, 65534) != 0) {
      std::cout << "skipped (cannot give a folder away here): " << c.name << "\n";
      continue;
    }
    ASSERT_EQ(::chmod(bin.dir().c_str(), c.mode), 0);
    EXPECT_EQ(Shell::trustedFolder(bin.dir()), c.searched);
    EXPECT_EQ(Shell::findExecutable("tool", bin.dir()).has_value(), c.searched);
    ASSERT_EQ(::chown(bin.dir().c_str(), ::geteuid(), ::getegid()), 0);
  }
  ASSERT_EQ(::chmod(bin.dir().c_str(), 0700), 0);
  EXPECT_FALSE(Shell::trustedFolder(bin.dir() + "/tool"));  // no folder
  EXPECT_FALSE(Shell::trustedFolder(bin.dir() + "/missing"));
}

TEST_F(ShellTest, WhereOthersMayWriteOnlyOurOrRootsProgramsAreTaken) {
  // Anyone may add a file to a folder like /tmp (world-writable with the sticky bit): one put
  // there by another user is never taken, one of ours or root's is. Where only we may write,
  // whoever owns a file there, we put it there. (The tests run as root: the files of "ours" and
  // "root's" are the same; "another user's" are given away, which only root may do.)
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* name;
    mode_t folderMode;
    bool otherFile;  // the tool belongs to another user
    bool link;       // the tool is a link (of that owner) to a system program
    bool found;
  };
  const Case cases[] = {
      {"ours, sticky world-writable folder", 01777, false, false, true},
      {"another user's, sticky world-writable folder", 01777, true, false, false},
      {"another user's link to a system program, sticky world-writable folder", 01777, true, true,
       false},
      {"our link to a system program, sticky world-writable folder", 01777, false, true, true},
      {"another user's, a folder only we may write", 0755, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeExecutable open;
    const std::string tool = open.dir() + "/tool";
    if (c.link) {
      ASSERT_EQ(::symlink("/bin/true", tool.c_str()), 0);
    } else {
      open.script("tool", "exit 0\n");
    }
    if (c.otherFile && ::lchown(tool.c_str(), kOther, kOther) != 0) {
      std::cout << "skipped (cannot give a file away here): " << c.name << "\n";
      continue;
    }
    ASSERT_EQ(::chmod(open.dir().c_str(), c.folderMode), 0);
    EXPECT_TRUE(Shell::trustedFolder(open.dir()));
    EXPECT_EQ(Shell::findExecutable("tool", open.dir()).has_value(), c.found);
    EXPECT_EQ(Shell::trustedProgram(tool), c.found);
    ASSERT_EQ(::chmod(open.dir().c_str(), 0700), 0);
  }
  EXPECT_FALSE(Shell::trustedProgram(bin.dir() + "/missing"));
  EXPECT_TRUE(Shell::trustedProgram("/bin/sh"));
}

TEST_F(ShellTest, FindExecutableUsesOnlyAbsoluteEntriesAndExecutableFiles) {
  test::FakeExecutable other;
  bin.script("tool", "exit 0\n", 0644);  // not executable: skipped
  std::filesystem::create_directory(bin.dir() + "/dir-tool");
  auto found = other.script("tool", "exit 0\n");
  other.script("dir-tool", "exit 0\n");

  EXPECT_EQ(Shell::findExecutable("tool", bin.dir() + ":" + other.dir()), found);
  EXPECT_EQ(Shell::findExecutable("dir-tool", bin.dir() + "::" + other.dir() + "/"),
            other.dir() + "/dir-tool");
  EXPECT_EQ(Shell::findExecutable("missing", bin.dir() + ":" + other.dir()), std::nullopt);

  // A relative entry is never searched, even when it names the right folder.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(other.dir());
  EXPECT_EQ(Shell::findExecutable("tool", "."), std::nullopt);
  EXPECT_EQ(Shell::findExecutable("tool", "relative/bin:."), std::nullopt);
  std::filesystem::current_path(cwd);

  EXPECT_EQ(Shell::findExecutable("../tool", other.dir() + "/x"), std::nullopt);
  EXPECT_EQ(Shell::findExecutable("", other.dir()), std::nullopt);
}

}  // namespace
}  // namespace meterly
