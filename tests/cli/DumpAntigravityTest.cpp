#include <gtest/gtest.h>

#include "core/util/Shell.h"
#include "support/FakeExecutable.h"
#include "support/TempHome.h"

namespace meterly {
namespace {

// `meterly --dump antigravity` as a new user runs it: a fresh home, a plain PATH, maybe an agy.
class DumpAntigravity : public ::testing::Test {
 protected:
  Shell::Result dump(const std::string& path) {
    const Shell::Environment environment = {{"HOME", home_.home()},
                                            {"XDG_CONFIG_HOME", home_.configHome()},
                                            {"PATH", path},
                                            {"LANG", "C.UTF-8"}};
    auto result = Shell::run(METERLY_BINARY, {"--dump", "antigravity"}, 30, std::nullopt,
                             environment);
    EXPECT_TRUE(result);
    return result.value_or(Shell::Result{});
  }

  test::TempHome home_;
  test::FakeExecutable bin_;
};

TEST_F(DumpAntigravity, PrintsTheToolsReport) {
  bin_.script("agy", R"(
[ "$1" = "--version" ] && { echo 1.1.11; exit 0; }
cat <<'EOF'
{"status": "SUCCESS", "command": {"name": "usage", "data": {"groups": [
  {"name": "Gemini Models", "buckets": [{"window": "weekly", "remaining_fraction": 0.4}]},
  {"name": "Claude and GPT Models", "buckets": [{"window": "5h", "remaining_fraction": 0.75}]}
]}}}
EOF
)");
  const auto result = dump(bin_.dir() + ":/usr/bin:/bin");
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText,
            "== Antigravity 模型额度 [ok] Antigravity CLI\n"
            "  Gemini · 每周: 60.0% 已用  (-) \n"
            "  Claude / GPT · 5 小时窗口: 25.0% 已用  (-) \n\n");
}

TEST_F(DumpAntigravity, ToolFailuresAndNothingInstalled) {
  struct Case {
    const char* name;
    std::optional<std::string> agy;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"nothing installed", std::nullopt,
       "== Antigravity 模型额度 [notConfigured] \n"
       "  ! 未检测到运行中的 Antigravity（请先打开 Antigravity 并登录）\n\n"},
      {"report is not JSON", "[ \"$1\" = --version ] && echo 1.2.0 || echo 'not json'",
       "== Antigravity 模型额度 [error] \n  ! Antigravity CLI 未返回有效的额度报告。\n\n"},
      {"report fails", "[ \"$1\" = --version ] && echo 1.2.0 || exit 4",
       "== Antigravity 模型额度 [error] \n"
       "  ! Antigravity CLI 未能读取额度。请在终端打开 agy，确认账号和网络后刷新。\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeExecutable bin;
    if (c.agy) bin.script("agy", *c.agy);
    const auto result = dump(bin.dir() + ":/usr/bin:/bin");
    EXPECT_EQ(result.status, 1) << result.stderrText;
    EXPECT_EQ(result.stdoutText, c.output);
  }
}

}  // namespace
}  // namespace meterly
