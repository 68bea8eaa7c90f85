#include "providers/antigravity/AntigravityCli.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/model/ProviderError.h"
#include "support/FakeExecutable.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

namespace fs = std::filesystem;
const Date kNow(1'750'000'000);

TEST(AntigravityCliVersion, AcceptsThreePartVersionsFrom1_1_11) {
  struct Case {
    const char* text;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"1.1.11\n", true},
                                         {"  1.1.12 ", true},
                                         {"1.2.0", true},
                                         {"2.0.0", true},
                                         {"1.1.011", true},
                                         {"99999999999999999999.0.0", true},
                                         {"1.1.10", false},
                                         {"1.1.9", false},
                                         {"0.9.99", false},
                                         {"agy 1.2.0", false},
                                         {"1.2.0 (build 7)", false},
                                         {"1.2", false},
                                         {"1.2.0.1", false},
                                         {"1..2", false},
                                         {"", false}}) {
    EXPECT_EQ(AntigravityCLI::supportsUsageReport(c.text), c.accepted) << c.text;
  }
}

TEST(AntigravityCliLookup, PrefersFixedPlacesThenAbsolutePathEntries) {
  test::TempHome home;
  test::FakeExecutable bin;
  const std::string h = home.home();
  EXPECT_EQ(AntigravityCLI::candidates(h, "/usr/local/bin::relative/bin:" + bin.dir() + ":" + bin.dir()),
            (std::vector<std::string>{h + "/.local/bin/agy", "/home/linuxbrew/.linuxbrew/bin/agy",
                                      "/usr/local/bin/agy", bin.dir() + "/agy"}));

  const std::string inPath = bin.script("agy", "exit 0");
  EXPECT_EQ(AntigravityCLI::executable(h, bin.dir()), inPath);

  // A folder or a file without the execute bit named agy is passed over.
  fs::create_directories(h + "/.local/bin/agy");
  EXPECT_EQ(AntigravityCLI::executable(h, bin.dir()), inPath);
  fs::remove(h + "/.local/bin/agy");
  home.writeFile(".local/bin/agy", "#!/bin/sh\n", 0644);
  EXPECT_EQ(AntigravityCLI::executable(h, bin.dir()), inPath);

  ::chmod((h + "/.local/bin/agy").c_str(), 0755);
  EXPECT_EQ(AntigravityCLI::executable(h, bin.dir()), h + "/.local/bin/agy");
  EXPECT_FALSE(AntigravityCLI::executable("/nonexistent-home", "relative"));
}

TEST(AntigravityCliLookup, PassesOverAToolInAFolderAnyoneMayWriteTo) {
  // Anyone could have put an agy into a folder on the PATH that everyone may write to: it is never
  // run; the next place on the PATH is looked at.
  test::TempHome home;
  test::FakeExecutable open;
  test::FakeExecutable closed;
  open.script("agy", "exit 0");
  const std::string trusted = closed.script("agy", "exit 0");
  ASSERT_EQ(::chmod(open.dir().c_str(), 0777), 0);
  EXPECT_EQ(AntigravityCLI::executable(home.home(), open.dir() + ":" + closed.dir()), trusted);
  EXPECT_FALSE(AntigravityCLI::executable(home.home(), open.dir()));
  ASSERT_EQ(::chmod(open.dir().c_str(), 0700), 0);
}

std::string report(const std::string& groups, const std::string& status = "SUCCESS") {
  return R"({"status": ")" + status + R"(", "command": {"name": "usage", "data": {"groups": )" +
         groups + "}}}";
}

TEST(AntigravityCliReport, TurnsGroupsAndBucketsIntoWindows) {
  const auto snapshot = AntigravityCLI::parseReport(report(R"([
    {"name": "Gemini Models", "buckets": [
      {"window": "weekly", "remaining_fraction": 0.4, "reset_time": "2025-01-01T00:00:00Z"},
      {"window": "5h", "remaining_fraction": 1, "reset_time": 0},
      {"window": "weekly", "remaining_fraction": 0.5, "disabled": true},
      {"window": "weekly", "remaining_fraction": 0.5, "disabled": 1},
      {"name": "Flash", "remaining_fraction": 0, "disabled": "yes"},
      {"name": "", "id": "bucket-7", "remaining_fraction": 0.75},
      {"remaining_fraction": 0.5},
      {"name": "x", "remaining_fraction": 1.2},
      {"name": "x", "remaining_fraction": -0.1},
      {"name": "x", "remaining_fraction": true},
      {"name": "x", "remaining_fraction": "0.5"}
    ]},
    {"name": "CLAUDE AND GPT MODELS", "buckets": [{"window": "5h", "remaining_fraction": 0.9}]},
    {"name": 42, "buckets": [{"id": "n", "remaining_fraction": 0.5}]},
    {"name": "מודלים ניסיוניים", "buckets": [{"window": "5h", "remaining_fraction": 0.5}]},
    {"name": "", "buckets": [{"window": "5h", "remaining_fraction": 0.5}]},
    {"name": "No buckets", "buckets": {"window": "5h"}}
  ])"),
                                                    kNow);
  EXPECT_EQ(snapshot.kind, ProviderKind::antigravity);
  EXPECT_EQ(snapshot.state, SnapshotState::ok);
  EXPECT_EQ(snapshot.headline, "Antigravity CLI");
  EXPECT_EQ(snapshot.updatedAt, kNow);
  EXPECT_TRUE(snapshot.metrics.empty());
  struct Row {
    std::string title;
    double used;
    std::optional<double> reset;
  };
  const std::vector<Row> expected = {{"Gemini · 每周", 60, 1735689600},
                                     {"Gemini · 5 小时窗口", 0, std::nullopt},
                                     {"Gemini · Flash", 100, std::nullopt},
                                     {"Gemini · bucket-7", 25, std::nullopt},
                                     {"Claude / GPT · 5 小时窗口", 10, std::nullopt},
                                     // A group named by the answer is kept apart from
                                     // the label after it (U+2068 ... U+2069).
                                     {"\u206842\u2069 · n", 50, std::nullopt},
                                     {"\u2068מודלים ניסיוניים\u2069 · 5 小时窗口", 50, std::nullopt}};
  ASSERT_EQ(snapshot.windows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(snapshot.windows[i].title, expected[i].title);
    EXPECT_NEAR(snapshot.windows[i].usedPercent, expected[i].used, 1e-9) << expected[i].title;
    EXPECT_EQ(snapshot.windows[i].resetsAt ? std::optional(snapshot.windows[i].resetsAt->seconds)
                                           : std::nullopt,
              expected[i].reset)
        << expected[i].title;
  }
}

TEST(AntigravityCliReport, RefusesReportsOfTheWrongShape) {
  const std::string invalid = "Antigravity CLI 未返回有效的额度报告。";
  const std::string empty = "Antigravity CLI 暂未返回可用额度。";
  struct Case {
    std::string text, message;
  };
  for (const auto& c : std::vector<Case>{
           {"not json", invalid},
           {"[]", invalid},
           {"", invalid},
           {report("[]", "ERROR"), invalid},
           {R"({"status": "SUCCESS", "command": {"name": "usage"}, "data": {"groups": []}})", invalid},
           {R"({"status": "SUCCESS", "command": {"name": "status", "data": {"groups": []}}})", invalid},
           {R"({"status": "SUCCESS", "command": "usage"})", invalid},
           {report(R"({"name": "g"})"), invalid},
           {report(R"([{"name": "g"}, 7])"), invalid},
           {report("[]"), empty},
           {report(R"([{"buckets": [{"window": "5h", "remaining_fraction": 0.5}]}])"), empty},
           {report(R"([{"name": "g", "buckets": [{"window": "5h", "disabled": true}]}])"), empty},
       }) {
    try {
      AntigravityCLI::parseReport(c.text, kNow);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ProviderError& error) {
      EXPECT_EQ(error.kind(), ProviderError::Kind::failed) << c.text;
      EXPECT_EQ(error.message(), c.message) << c.text;
    }
  }
}

// A fake agy that records what it saw into $AGY_TEST_LOG and answers as the test says.
class FakeAgy : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("AGY_TEST_LOG", log_.root() + "/seen");
    env_.set("ANTHROPIC_ADMIN_KEY", "sk-ant-admin-secret");
    options_.workRoot = log_.root() + "/work";
    fs::create_directories(options_.workRoot);
    options_.versionTimeout = 10;
    options_.reportTimeout = 10;
  }

  std::string agy(const std::string& version, const std::string& usage) {
    return bin_.script("agy", R"sh(
if [ "$1" = "--version" ]; then
)sh" + version + R"sh(
fi
{
  echo "cwd=$(pwd)"
  echo "args=$*"
  echo "path=$PATH"
  echo "browser=$BROWSER"
  echo "update=$AGY_CLI_DISABLE_AUTO_UPDATE"
  echo "admin=${ANTHROPIC_ADMIN_KEY-unset}"
  echo "open=$(readlink open)"
  echo "mode=$(stat -c %a .)"
} > "$AGY_TEST_LOG"
)sh" + usage);
  }

  std::string seen() const { return log_.readFile(log_.root() + "/seen").value_or(""); }
  bool workFolderEmpty() const { return fs::is_empty(options_.workRoot); }

  ProviderError fetchError(const std::string& tool) {
    try {
      AntigravityCLI::fetch(tool, kNow, options_);
    } catch (const ProviderError& error) {
      return error;
    }
    ADD_FAILURE() << "no error";
    return ProviderError::failed("");
  }

  test::TempHome log_;
  test::ScopedEnv env_;
  test::FakeExecutable bin_;
  AntigravityCLI::Options options_;
};

TEST_F(FakeAgy, RunsSealedOffAndReadsTheReport) {
  const std::string tool = agy("echo 1.2.0; exit 0", "cat <<'EOF'\n" + report(R"([
    {"name": "Gemini Models", "buckets": [{"window": "weekly", "remaining_fraction": 0.4}]}])") +
                                                         "\nEOF\n");
  const auto snapshot = AntigravityCLI::fetch(tool, kNow, options_);
  ASSERT_EQ(snapshot.windows.size(), 1u);
  EXPECT_EQ(snapshot.windows[0].title, "Gemini · 每周");
  EXPECT_EQ(snapshot.headline, "Antigravity CLI");

  const std::string text = seen();
  std::istringstream lines(text);
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  const std::string cwd = fields["cwd"];
  EXPECT_EQ(fs::path(cwd).parent_path(), fs::canonical(options_.workRoot)) << text;
  EXPECT_EQ(fields["args"],
            "--disable-slash-commands=false --print /usage --output-format json --print-timeout 20s");
  EXPECT_EQ(fields["path"], cwd + ":/usr/bin:/bin:/usr/sbin:/sbin");
  EXPECT_EQ(fields["browser"], "/usr/bin/false");
  EXPECT_EQ(fields["update"], "true");
  EXPECT_EQ(fields["admin"], "unset");
  EXPECT_EQ(fields["open"], "/usr/bin/false");
  EXPECT_EQ(fields["mode"], "700");
  EXPECT_TRUE(workFolderEmpty());
}

TEST_F(FakeAgy, FailuresHaveTheirTextsAndLeaveNothingBehind) {
  const std::string newer = "查看额度需要 Antigravity CLI 1.1.11 或更高版本。请更新 agy 后刷新。";
  const std::string failed =
      "Antigravity CLI 未能读取额度。请在终端打开 agy，确认账号和网络后刷新。";
  struct Case {
    const char* name;
    std::string version, usage;
    ProviderError::Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"old version", "echo 1.1.10; exit 0", "", ProviderError::Kind::notConfigured, newer},
      {"version fails", "echo 1.2.0; exit 3", "", ProviderError::Kind::notConfigured, newer},
      {"version hangs", "exec sleep 30", "", ProviderError::Kind::notConfigured, newer},
      {"report exits non-zero", "echo 1.2.0; exit 0", "echo '{}'; exit 1",
       ProviderError::Kind::failed, failed},
      {"report hangs", "echo 1.2.0; exit 0", "exec sleep 30", ProviderError::Kind::failed, failed},
      {"report is not json", "echo 1.2.0; exit 0", "echo 'Please log in'; exit 0",
       ProviderError::Kind::failed, "Antigravity CLI 未返回有效的额度报告。"},
      // Leaves a file and a link to a folder behind in its working folder.
      {"report litters", "echo 1.2.0; exit 0",
       "mkdir -p sub && touch sub/f && ln -s " + log_.root() + " keep && echo '[]'",
       ProviderError::Kind::failed, "Antigravity CLI 未返回有效的额度报告。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a tool that hangs meets its time limit; keep that one short.
    options_.versionTimeout = std::string_view(c.name) == "version hangs" ? 0.3 : 10;
    options_.reportTimeout = std::string_view(c.name) == "report hangs" ? 0.3 : 10;
    const ProviderError error = fetchError(agy(c.version, c.usage));
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_TRUE(workFolderEmpty());
  }
  // The link was removed, not followed.
  EXPECT_TRUE(fs::exists(log_.root() + "/seen"));
}

TEST_F(FakeAgy, MissingToolOrWorkFolder) {
  EXPECT_EQ(fetchError(bin_.dir() + "/absent").kind(), ProviderError::Kind::notConfigured);
  EXPECT_TRUE(workFolderEmpty());

  options_.workRoot = log_.root() + "/no/such/folder";
  EXPECT_THROW(AntigravityCLI::fetch(agy("echo 1.2.0", ""), kNow, options_), std::system_error);
  EXPECT_FALSE(fs::exists(options_.workRoot));
}

}  // namespace
}  // namespace meterly
